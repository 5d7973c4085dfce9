#include "app/stale_temporaries.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/second_stage.h"
#include "platform/atomic_file.h"
#include "platform/process.h"
#include "platform/runtime_paths.h"
#include "util/fonts.h"
#include "util/files.h"
#include "util/paths.h"

namespace {

std::vector<std::string> WriterPrograms() {
    return {kLauncherExeName, kSecondStageExeName,
            std::filesystem::path(platform::ExecutablePath()).filename().string()};
}

}  // namespace

void RemoveStaleWriteTemporaries() {
    const std::vector<std::string> writers = WriterPrograms();
    const std::string registryFolder = std::filesystem::path(platform::RegistryFilePath()).parent_path().string();
    for (const std::string& folder : {GetBaseDir(), GetSaveDir(), GetUpdateDir(), registryFolder}) {
        platform::RemoveStaleTemporaries(folder, writers);
    }
    // The exit's copy deletes itself when its stage ends; a stage killed before that leaves it, as large as the
    // launcher. One that still runs has its program open already, and the next exit copies it anew.
    if (std::filesystem::path(platform::ExecutablePath()).filename() != kSecondStageExeName) {
        DeleteFileAt(JoinPath(GetBaseDir(), kSecondStageExeName));
    }
    // The second stage places the browser runtime's files in the folders below "cef".
    std::error_code error;
    const std::filesystem::path runtime = JoinPath(GetBaseDir(), "cef");
    if (std::filesystem::is_directory(runtime, error)) platform::RemoveStaleTemporaries(runtime.string(), writers);
    for (auto it = std::filesystem::recursive_directory_iterator(runtime, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            platform::RemoveStaleTemporaries(it->path().string(), writers);
        }
    }
    // The fonts folder holds others' fonts too: only the temporaries of the launcher's own go.
    platform::RemoveStaleTemporaries(platform::FontsDir(), writers,
                                     std::vector<std::string>(FontFileNames.begin(), FontFileNames.end()));
}

void RemoveStaleGameTemporaries(const std::string& gameFolder) {
    if (gameFolder.empty()) return;
    const std::vector<std::string> writers = WriterPrograms();
    platform::RemoveStaleTemporaries(gameFolder, writers, {"version_map.txt", "tmp_version_map.txt"});
    platform::RemoveStaleTemporaries(JoinPath(gameFolder, "VOSK_Data/Resources"), writers, {"unity default resources"});
}
