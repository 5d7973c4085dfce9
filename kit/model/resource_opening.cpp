#include "kit/model/resource_opening.h"

#include <tinyxml2.h>

#include <cstdio>
#include <optional>
#include <string>

#include "kit/model/image_budget.h"
#include "kit/model/resource_archive.h"
#include "kit/model/skin_xml.h"
#include "kit/model/zip_bounds.h"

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

// Why the open archive cannot serve the launcher's skin; nothing when it can.
std::optional<std::string> SkinRefusal(const ResourceArchive& archive) {
    if (!ArchiveServesSkin(archive)) return "cannot build global.xml and a main window from main/skin.xml";
    if (ArchiveDecodedImageBytes(archive) > kMaxDecodedImageBytes) {
        return "holds images that decode to more than " + std::to_string(kMaxDecodedImageBytes) + " bytes";
    }
    return std::nullopt;
}

// Copies the archive beside the launcher over `copy` and opens the copy into `archive`; why it does not
// serve (and then none is open), or nothing.
std::optional<std::string> OpenCopy(ResourceArchive& archive, const std::filesystem::path& override,
                                    const std::filesystem::path& copy) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(override, ec);
    // Refused before the copy, which would cost the start its time for nothing.
    if (!ec && size > ZipBounds::kArchiveBytes) return "is over " + std::to_string(ZipBounds::kArchiveBytes) + " bytes";
    // On a first start the update folder may not stand yet: the worker makes it too, in its own time.
    std::error_code ignored;
    std::filesystem::create_directory(copy.parent_path(), ignored);
    // A link where the copy or its folder goes would have the copy written wherever it points.
    for (const std::filesystem::path& step : {copy.parent_path(), copy}) {
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(step, ignored))) return "cannot be made";
    }
    std::filesystem::copy_file(override, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return "cannot be made";
    if (!archive.OpenFile(copy)) return "does not open";
    std::optional<std::string> refusal = SkinRefusal(archive);
    if (refusal) archive.Close();
    return refusal;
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
        const std::optional<std::string> refusal = OpenCopy(archive, override, copy);
        if (!refusal) return OpenedArchive::Override;
        ReportOverrideRefused(copy, *refusal);
    }
    return archive.OpenLastingMemory(embeddedZip) ? OpenedArchive::Embedded : OpenedArchive::None;
}

}  // namespace kit
