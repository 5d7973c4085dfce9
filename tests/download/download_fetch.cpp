// Downloads files with the engine on this process's main thread and prints one line per file:
// "done <code> <url> <message>". Used by the tests that kill the process or limit its file size.
//   download_fetch --ca FILE --base URL... --out DIR [--limit KBPS] [--fsize BYTES] --file NAME:MD5:SIZE...
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "download/download_manager.h"

namespace {

int reported = 0;
int failed = 0;

void OnFileDone(int, int code, const std::string& url, const std::string& message) {
    std::printf("done %d %s %s\n", code, url.c_str(), message.c_str());
    std::fflush(stdout);
    ++reported;
    failed += code != 0 ? 1 : 0;
}

struct FileArg {
    std::string name;
    std::string md5;
    int64_t size = 0;
};

bool ParseFile(const std::string& text, FileArg& file) {
    const size_t first = text.find(':');
    const size_t second = text.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    file.name = text.substr(0, first);
    file.md5 = text.substr(first + 1, second - first - 1);
    file.size = std::atoll(text.c_str() + second + 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    DownloadConfig config;
    std::vector<std::string> servers;
    std::vector<FileArg> files;
    std::string out = ".";
    SpeedLimitSetting limit;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        FileArg file;
        if (key == "--ca") {
            config.caFile = value;
        } else if (key == "--base") {
            servers.push_back(value);
        } else if (key == "--out") {
            out = value;
        } else if (key == "--limit") {
            limit = {true, std::atoll(value.c_str())};
        } else if (key == "--fsize") {
            // Writes past the limit fail with EFBIG instead of ending the process.
            signal(SIGXFSZ, SIG_IGN);
            const rlim_t bytes = static_cast<rlim_t>(std::atoll(value.c_str()));
            const rlimit fileLimit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &fileLimit);
        } else if (key == "--file" && ParseFile(value, file)) {
            files.push_back(file);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", key.c_str());
            return 2;
        }
    }
    DownloadManager& manager = DownloadManager::Instance();
    DownloadHooks hooks;
    hooks.readSpeedLimit = [limit](int) { return limit; };
    manager.SetHooks(hooks);
    manager.Init(config);
    manager.baseUrls = servers;
    for (const FileArg& file : files) {
        manager.DownloadFile(file.name, out + "/" + file.name, file.md5, file.size, OnFileDone, nullptr, 4);
    }
    while (reported < static_cast<int>(files.size())) manager.Perform();
    manager.Shutdown();
    return failed == 0 ? 0 : 1;
}
