// The game client's stand-in for tests and the demo. It holds the game's instance lock, lists a window
// of class "UnityWndClass", reports that window to the launcher with MSG_GAME_WINDOW, asks the
// pre-download queries, and records its arguments, working folder and every message it receives.
//
// Settings (environment):
//   VOSK_STUB_RECORD      the record file; it must lie outside the game folder (the working folder),
//                         since tests compare the game folder with a release. Unset: nothing recorded.
//   VOSK_STUB_LIFETIME_MS how long it runs at most (default 120000); SIGTERM and SIGINT end it sooner.
//   VOSK_STUB_LAUNCHER_WAIT_MS how long it looks for the launcher's main window (default 10000).
//   VOSK_STUB_QUERY_MS    asks the three pre-download queries again at this period, as the game does
//                         while its pre-download panel is open (default 0: once, after the window report).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/window_messages.h"
#include "platform/named_lock.h"
#include "platform/window_directory.h"

namespace {

using namespace std::chrono_literals;

std::atomic<bool> quitRequested{false};

void OnQuitSignal(int) { quitRequested.store(true); }

uint64_t SettingNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    return (end != nullptr && *end == '\0') ? value : fallback;
}

class Record {
public:
    Record() {
        const char* path = std::getenv("VOSK_STUB_RECORD");
        if (path == nullptr || *path == '\0') return;
        std::error_code error;
        auto cwd = std::filesystem::current_path(error);
        auto file = std::filesystem::absolute(path, error).lexically_normal();
        auto relative = file.lexically_relative(cwd);
        // A record inside the game folder would change the folder the tests compare.
        if (!relative.empty() && *relative.begin() != "..") return;
        fd_ = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    ~Record() {
        if (fd_ >= 0) close(fd_);
    }
    void Line(const std::string& text) {
        if (fd_ < 0) return;
        std::lock_guard<std::mutex> hold(lock_);
        std::string line = text + "\n";
        [[maybe_unused]] ssize_t written = write(fd_, line.data(), line.size());
    }

private:
    int fd_ = -1;
    std::mutex lock_;
};

// The launcher's main window: it carries the property "_VRN_LAUNCHER_" with its own handle.
platform::WindowHandle FindLauncherWindow() {
    for (const platform::WindowInfo& info : platform::EnumerateWindows()) {
        auto found = info.properties.find("_VRN_LAUNCHER_");
        if (found != info.properties.end() && found->second == info.handle) return info.handle;
    }
    return platform::kNoWindow;
}

void SendAndRecord(Record& record, platform::WindowHandle launcher, uint32_t message, uint64_t wParam,
                   uint64_t lParam) {
    std::optional<uint64_t> result = platform::SendWindowMessage(launcher, message, wParam, lParam, 5s);
    record.Line("sent " + std::to_string(message) + " " + std::to_string(wParam) + " " + std::to_string(lParam) +
                " result " + (result ? std::to_string(*result) : std::string("none")));
}

void SendQueries(Record& record, platform::WindowHandle launcher) {
    SendAndRecord(record, launcher, MSG_GAME_QUERY_PREDLC, 0, 0);
    SendAndRecord(record, launcher, MSG_GAME_QUERY_PROGRESS, 0, 0);
    SendAndRecord(record, launcher, MSG_GAME_QUERY_SPEED, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGTERM, OnQuitSignal);
    signal(SIGINT, OnQuitSignal);
    Record record;
    for (int i = 0; i < argc; ++i) record.Line("arg " + std::to_string(i) + " " + argv[i]);
    std::error_code error;
    record.Line("cwd " + std::filesystem::current_path(error).string());

    platform::NamedLock instance;
    bool holding = instance.Acquire(platform::kGameInstanceName) == platform::NamedLock::Result::Acquired;
    record.Line(holding ? "lock acquired" : "lock busy");

    platform::WindowSpec spec;
    spec.className = "UnityWndClass";
    spec.visible = true;
    spec.handler = [&record](const platform::WindowMessage& message) -> uint64_t {
        record.Line("received " + std::to_string(message.message) + " " + std::to_string(message.wParam) + " " +
                    std::to_string(message.lParam) + " from " + std::to_string(message.senderPid));
        return 1;
    };
    platform::WindowHandle window = platform::RegisterWindow(spec);
    record.Line("window " + std::to_string(window));

    auto start = std::chrono::steady_clock::now();
    auto lifetime = std::chrono::milliseconds(SettingNumber("VOSK_STUB_LIFETIME_MS", 120000));
    auto launcherWait = std::chrono::milliseconds(SettingNumber("VOSK_STUB_LAUNCHER_WAIT_MS", 10000));
    auto queryPeriod = std::chrono::milliseconds(SettingNumber("VOSK_STUB_QUERY_MS", 0));
    platform::WindowHandle launcher = platform::kNoWindow;
    auto lastQuery = start;
    while (!quitRequested.load() && std::chrono::steady_clock::now() - start < lifetime) {
        auto now = std::chrono::steady_clock::now();
        if (launcher == platform::kNoWindow && window != platform::kNoWindow && now - start < launcherWait) {
            launcher = FindLauncherWindow();
            if (launcher != platform::kNoWindow) {
                SendAndRecord(record, launcher, MSG_GAME_WINDOW, 0, window);
                SendQueries(record, launcher);
                lastQuery = now;
            }
        } else if (launcher != platform::kNoWindow && queryPeriod.count() > 0 && now - lastQuery >= queryPeriod) {
            SendQueries(record, launcher);
            lastQuery = now;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (window != platform::kNoWindow) platform::UnregisterWindow(window);
    record.Line("exit");
    return 0;
}
