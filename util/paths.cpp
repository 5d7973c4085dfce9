/*
 * Gives the launcher's fixed folder texts, each held in a function-local static that is built on
 * its first call, plus small path helpers that treat "/" as the only separator. Derived folders
 * call their parent getter, so the parent's static is built first on demand.
 */
#include "util/paths.h"

#include "platform/process.h"

const std::string& GetBaseDir() {
    static const std::string text = ".";
    return text;
}

const std::string& GetSaveDir() {
    static const std::string text = GetBaseDir() + "/save";
    return text;
}

const std::string& GetUpdateDir() {
    static const std::string text = GetBaseDir() + "/update";
    return text;
}

const std::string& GetExceptionDir() {
    static const std::string text = GetBaseDir() + "/exception";
    return text;
}

const std::string& GetPreDownloadDir() {
    static const std::string text = GetUpdateDir() + "/predownload";
    return text;
}

const std::string& GetDefaultInstallDir() {
    static const std::string text = [] {
        const std::string& executable = platform::ExecutablePath();
        size_t slash = executable.rfind('/');
        // With no "/" in the executable path, the folder becomes "./". For "/opt/x/launcher" it is
        // "/opt/x/", which keeps its trailing slash before the name is appended.
        std::string folder = slash == std::string::npos ? std::string("./") : executable.substr(0, slash + 1);
        return folder + "Varneth Game";
    }();
    return text;
}

std::string NormalizePath(const std::string& path, bool trailing) {
    std::string result = path;
    if (trailing) {
        if (result.empty() || result.back() != '/') result.push_back('/');
        return result;
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
    size_t slash = path.rfind('/');
    // A slash at position 0 is refused, so "/a" fails instead of giving an empty folder.
    if (path.empty() || slash == std::string::npos || slash == 0) return false;
    folder = path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // "a" and "b" give "a/b"; "a/" and "b" also give "a/b", because a slash is added only when
    // missing.
    return NormalizePath(folder, true) + name;
}
