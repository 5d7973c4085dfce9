/*
 * Works out where the launcher keeps its runtime sockets, registry file, fonts and autostart
 * entries. Each place comes from an explicit LAUNCHER_ setting first, then an XDG variable, then a
 * fixed place under the home folder or /tmp. Only EnsureRuntimeSubdir touches the disk: it creates
 * the runtime root with mode 0700 and hands out a sub-folder only after checking that the root is
 * a directory owned by the effective user.
 */
#include "platform/runtime_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

std::string Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeDir() {
    std::string home = Setting("HOME");
    return home.empty() ? std::string("/tmp") : WithoutTrailingSlash(home);
}

bool MakeFolder(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) == 0) return true;
    struct stat info {};
    // A folder that already exists counts as made, but only when it is a directory; errno is
    // tested before stat runs, so stat cannot change it first.
    return errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeFolders(const std::string& path, mode_t mode) {
    // The search starts at 1 so a leading "/" gives no empty prefix, and failures on ancestors are
    // ignored because only the last mkdir decides the result. For "/a/b/c" it makes "/a", then
    // "/a/b", then "/a/b/c".
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        MakeFolder(path.substr(0, slash), mode);
    }
    return MakeFolder(path, mode);
}

// The runtime folder may sit in a shared place such as /tmp: only one that this user owns is used.
bool OwnedByUser(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

}  // namespace

std::string RuntimeDir() {
    std::string dir = Setting("LAUNCHER_RUNTIME_DIR");
    if (!dir.empty()) return WithoutTrailingSlash(dir);
    std::string xdg = Setting("XDG_RUNTIME_DIR");
    if (!xdg.empty()) return WithoutTrailingSlash(xdg) + "/launcher";
    // Without either setting the folder is a per-user name in shared /tmp, which is why
    // EnsureRuntimeSubdir checks who owns it.
    return "/tmp/launcher-" + std::to_string(getuid());
}

std::string EnsureRuntimeSubdir(const std::string& name) {
    std::string root = RuntimeDir();
    // An empty result means there is no usable runtime folder, and callers treat it as failure.
    if (!MakeFolders(root, 0700) || !OwnedByUser(root)) return {};
    std::string sub = root + "/" + name;
    return MakeFolder(sub, 0700) ? sub : std::string();
}

std::string RegistryFilePath() {
    std::string file = Setting("LAUNCHER_REGISTRY_FILE");
    if (!file.empty()) return file;
    std::string state = Setting("XDG_STATE_HOME");
    return (state.empty() ? HomeDir() + "/.local/state" : WithoutTrailingSlash(state)) + "/launcher/registry.txt";
}

std::string FontsDir() {
    std::string dir = Setting("LAUNCHER_FONTS_DIR");
    return dir.empty() ? HomeDir() + "/.local/share/fonts" : WithoutTrailingSlash(dir);
}

std::string AutostartDir() {
    std::string dir = Setting("LAUNCHER_AUTOSTART_DIR");
    if (!dir.empty()) return WithoutTrailingSlash(dir);
    std::string config = Setting("XDG_CONFIG_HOME");
    return (config.empty() ? HomeDir() + "/.config" : WithoutTrailingSlash(config)) + "/autostart";
}

}  // namespace platform
