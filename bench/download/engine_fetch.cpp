// The engine's side of the download benchmark: downloads every file of a list with DownloadManager on this
// thread, each file's MD5 checked by the engine, and exits 0 when all arrived correct.
//   bench_download_fetch CA_FILE BASE_URL OUT_DIR LIST   (LIST lines: "name md5 size")
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "download/download_manager.h"

namespace {

int reported = 0;
int failed = 0;

void OnFileDone(int, int code, const std::string& url, const std::string& message) {
    ++reported;
    if (code != 0) {
        ++failed;
        std::fprintf(stderr, "failed %d %s %s\n", code, url.c_str(), message.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s CA_FILE BASE_URL OUT_DIR LIST\n", argv[0]);
        return 2;
    }
    DownloadConfig config;
    config.caFile = argv[1];
    DownloadManager& manager = DownloadManager::Instance();
    manager.Init(config);
    manager.baseUrls = {argv[2]};
    const std::string out = argv[3];
    std::ifstream list(argv[4]);
    std::string line;
    int queued = 0;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string md5;
        int64_t size = 0;
        if (!(fields >> name >> md5 >> size)) continue;
        manager.DownloadFile(name, out + "/" + name, md5, size, OnFileDone, nullptr, 4);
        ++queued;
    }
    while (reported < queued) manager.Perform();
    manager.Shutdown();
    return failed == 0 ? 0 : 1;
}
