#pragma once

#include <filesystem>
#include <string_view>

namespace kit {

class ResourceArchive;

enum class OpenedArchive { Override, Embedded, None };

// The entries that must build for an archive to serve the launcher's skin: global.xml and the main
// window's skin file, which must be a Window.
inline constexpr std::string_view kSkinGlobalsEntry = "resources/themes/default/global.xml";
inline constexpr std::string_view kMainWindowSkinEntry = "resources/themes/default/main/skin.xml";

// Whether the open archive can serve the skin: both entries are readable within their bounds and
// well-formed skin XML, and the main window's root element is a Window.
bool ArchiveServesSkin(const ResourceArchive& archive);

// Opens the launcher's skin archive: a "resources.zip" in the launcher's folder is copied over
// "tmp_resources.zip" in the update folder (made when it is missing) and the copy is opened; when it is
// over the archive bound, the copy fails, the copy is no archive, it cannot serve the skin or its images
// decode to more than kMaxDecodedImageBytes (the standard error output says why), the embedded archive,
// read where it lies (its bytes must stay valid while it is open). The archive open before is closed first.
OpenedArchive OpenResourceZip(ResourceArchive& archive, const std::filesystem::path& launcherDir,
                              const std::filesystem::path& updateDir, std::string_view embeddedZip);

}  // namespace kit
