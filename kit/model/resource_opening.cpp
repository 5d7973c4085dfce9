#include "kit/model/resource_opening.h"

#include <fstream>

#include "kit/model/resource_archive.h"

namespace kit {

OpenedArchive OpenResourceZip(ResourceArchive& archive, const std::filesystem::path& launcherDir,
                              const std::filesystem::path& updateDir, std::string_view embeddedZip) {
    archive.Close();
    const std::filesystem::path override = launcherDir / "resources.zip";
    if (std::ifstream(override, std::ios::binary).good()) {
        const std::filesystem::path copy = updateDir / "tmp_resources.zip";
        std::error_code ec;
        std::filesystem::copy_file(override, copy, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec && archive.OpenFile(copy)) return OpenedArchive::Override;
    }
    return archive.OpenLastingMemory(embeddedZip) ? OpenedArchive::Embedded : OpenedArchive::None;
}

}  // namespace kit
