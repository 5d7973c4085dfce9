// How long a server that answers at once and then sends one byte a second holds the engine, with the real
// default limits: the seconds from the trickling reply to the first request to the next server, for a
// blocking request (the gate's) and for a file transfer, both measured side by side.
//   bench_trickle_failover [OUT_DIR]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "download/download_manager.h"
#include "tests/support/fault_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The engine's callbacks are plain functions; each measurement runs on a thread of its own.
std::atomic<bool> gateAnswered{false};
std::atomic<bool> fileDone{false};

void OnGateReply(int, int code, const std::string&, const char*, int, const std::string&) { gateAnswered = code == 0; }

void OnFileDone(int, int, const std::string&, const std::string&) { fileDone = true; }

// The trickling server is asked first; the time until the good one sees its first request.
double GateSeconds() {
    test::FaultServer trickling;
    test::FaultServer good;
    trickling.AddFile("get/urls", std::string(100000, '{'));
    trickling.Script("get/urls", {}, test::FaultRule::TrickleEvery(1000));
    good.AddFile("get/urls", "{}");
    DownloadManager manager;
    manager.Init(DownloadConfig{});
    manager.baseUrls = {trickling.BaseUrl(), good.BaseUrl()};
    const Clock::time_point start = Clock::now();
    manager.DownloadMemory("get/urls", "", OnGateReply, 2);
    const double seconds = gateAnswered ? SecondsSince(start) : -1;
    manager.Shutdown();
    return seconds;
}

double FileSeconds(const std::string& outDir) {
    test::FaultServer trickling;
    test::FaultServer good;
    const std::string bytes(300000, 'x');
    trickling.AddFile("file.bin", bytes);
    trickling.Script("file.bin", {}, test::FaultRule::TrickleEvery(1000));
    good.AddFile("file.bin", bytes);
    DownloadManager manager;
    manager.Init(DownloadConfig{});
    manager.baseUrls = {trickling.BaseUrl(), good.BaseUrl()};
    manager.DownloadFile("file.bin", outDir + "/file.bin", "", static_cast<int64_t>(bytes.size()), OnFileDone, nullptr,
                         4);
    const Clock::time_point start = Clock::now();
    while (good.RequestCount("file.bin") == 0 && !fileDone) manager.Perform();
    const double seconds = good.RequestCount("file.bin") > 0 ? SecondsSince(start) : -1;
    manager.Shutdown();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string outDir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path().string();
    double file = 0;
    std::thread files([&] { file = FileSeconds(outDir); });
    const double gate = GateSeconds();
    files.join();
    std::printf("gate request: %.1f s from the trickling reply to the next server\n", gate);
    std::printf("file transfer: %.1f s from the trickling reply to the next server\n", file);
    return gate > 0 && file > 0 ? 0 : 1;
}
