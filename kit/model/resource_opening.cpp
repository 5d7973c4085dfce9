#include "kit/model/resource_opening.h"

#include <tinyxml2.h>

#include <cstdio>
#include <optional>
#include <string>

#include "kit/model/resource_archive.h"
#include "kit/model/skin_xml.h"

namespace kit {
namespace {

// The root element's name of a skin entry that builds, else nothing.
std::optional<std::string> SkinRootName(const ResourceArchive& archive, std::string_view entry) {
    auto xml = archive.Read(entry, SkinXmlLimits::kBytes);
    tinyxml2::XMLDocument doc;
    if (!xml || !ParseSkinXml(*xml, doc) || doc.RootElement() == nullptr) return std::nullopt;
    return std::string(doc.RootElement()->Name());
}

void ReportOverrideRefused(const std::filesystem::path& copy, std::string_view why) {
    std::fprintf(stderr, "skin archive %s %.*s: the built-in skin serves\n", copy.string().c_str(),
                 static_cast<int>(why.size()), why.data());
}

}  // namespace

bool ArchiveServesSkin(const ResourceArchive& archive) {
    return SkinRootName(archive, kSkinGlobalsEntry).has_value() &&
           SkinRootName(archive, kMainWindowSkinEntry) == "Window";
}

OpenedArchive OpenResourceZip(ResourceArchive& archive, const std::filesystem::path& launcherDir,
                              const std::filesystem::path& updateDir, std::string_view embeddedZip) {
    archive.Close();
    const std::filesystem::path override = launcherDir / "resources.zip";
    std::error_code status;
    // Only a regular file beside the launcher, never a link or a FIFO, which would hold up the start.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(override, status))) {
        const std::filesystem::path copy = updateDir / "tmp_resources.zip";
        std::error_code ec;
        std::filesystem::copy_file(override, copy, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
            ReportOverrideRefused(copy, "cannot be made");
        } else if (!archive.OpenFile(copy)) {
            ReportOverrideRefused(copy, "does not open");
        } else if (!ArchiveServesSkin(archive)) {
            archive.Close();
            ReportOverrideRefused(copy, "cannot build global.xml and a main window from main/skin.xml");
        } else {
            return OpenedArchive::Override;
        }
    }
    return archive.OpenLastingMemory(embeddedZip) ? OpenedArchive::Embedded : OpenedArchive::None;
}

}  // namespace kit
