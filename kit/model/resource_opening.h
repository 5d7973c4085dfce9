#pragma once

#include <filesystem>
#include <string_view>

namespace kit {

class ResourceArchive;

enum class OpenedArchive { Override, Embedded, None };

// Opens the launcher's skin archive: a "resources.zip" in the launcher's folder is copied over
// "tmp_resources.zip" in the update folder and the copy is opened; without it, when the copy fails
// or the copy is no archive, the embedded archive, read where it lies (its bytes must stay valid while
// it is open). The archive open before is closed first.
OpenedArchive OpenResourceZip(ResourceArchive& archive, const std::filesystem::path& launcherDir,
                              const std::filesystem::path& updateDir, std::string_view embeddedZip);

}  // namespace kit
