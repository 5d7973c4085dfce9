// A second process for the platform tests: holds a named lock, lists a window that answers
// messages and records them, reports its arguments, deletes its own executable, or replaces a file
// atomically under limits that only a process of its own can take.
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/atomic_file.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/window_directory.h"
#include "tests/platform/peer_protocol.h"

namespace {

// Writes a file whole under a temporary name first, so a reader never sees half of it.
void WriteFileAtomically(const std::string& path, const std::string& text) {
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::rename(temporary.c_str(), path.c_str());
}

// The peer's own loop: the window's messages run here, in order.
class TaskLoop {
public:
    void Post(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        wake_.notify_one();
    }
    [[noreturn]] void Run() {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
};

int HoldLock(const std::string& name, const std::string& readyFile) {
    platform::NamedLock lock;
    platform::NamedLock::Result result = lock.Acquire(name);
    WriteFileAtomically(readyFile, result == platform::NamedLock::Result::Acquired ? "acquired" : "not");
    if (result != platform::NamedLock::Result::Acquired) return 3;
    while (true) pause();
}

int RunWindow(const std::string& className, const std::string& logFile, const std::string& readyFile) {
    static TaskLoop loop;
    static platform::WindowHandle self = platform::kNoWindow;
    static std::ofstream log(logFile, std::ios::app);
    platform::WindowSpec spec;
    spec.className = className;
    spec.poster = [](std::function<void()> task) { loop.Post(std::move(task)); };
    spec.handler = [](const platform::WindowMessage& message) -> uint64_t {
        log << peer::FormatLogLine(message) << std::endl;
        switch (message.message) {
            case platform::kWindowRequestShow:
            case platform::kWindowRequestRestore: platform::SetWindowVisible(self, true); break;
            case platform::kWindowRequestRaise: platform::MarkWindowRaised(self); break;
            case peer::kMsgHang:
                while (true) pause();
            case peer::kMsgPostSelf:
                platform::PostWindowMessage(self, peer::kMsgFromSelf, message.wParam, message.lParam);
                break;
            case peer::kMsgHide: platform::SetWindowVisible(self, false); break;
            default: break;
        }
        return peer::ExpectedResult(message.message, message.wParam, message.lParam);
    };
    self = platform::RegisterWindow(std::move(spec));
    if (self == platform::kNoWindow) return 4;
    platform::SetWindowProperty(self, platform::kLauncherInstanceName, self);
    WriteFileAtomically(readyFile, std::to_string(self));
    loop.Run();
}

int ReportArguments(int argc, char** argv) {
    std::string text = peer::EncodeField(platform::ExecutablePath());
    char folder[4096] = {};
    text += peer::EncodeField(getcwd(folder, sizeof(folder)) != nullptr ? folder : "");
    for (int i = 3; i < argc; ++i) text += peer::EncodeField(argv[i]);
    WriteFileAtomically(argv[2], text);
    return 0;
}

int SendOnce(int argc, char** argv) {
    if (argc < 7) return 2;
    std::optional<uint64_t> result =
        platform::SendWindowMessage(std::strtoull(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10),
                                    std::strtoull(argv[4], nullptr, 10), std::strtoull(argv[5], nullptr, 10));
    WriteFileAtomically(argv[6], result ? std::to_string(*result) : "none");
    return 0;
}

// Writes count numbered values under the Fonts key, each change its own store update.
int WriteRegistryValues(const std::string& prefix, int count) {
    std::optional<platform::RegistryKey> key =
        platform::RegistryKey::Open(platform::kFontsKey, platform::RegistryAccess::Write);
    if (!key) return 5;
    for (int i = 0; i < count; ++i) {
        if (!key->SetDword(prefix + std::to_string(i), static_cast<uint32_t>(i))) return 6;
    }
    return 0;
}

// Becomes the unprivileged user, so that folder permissions hold for a peer started by root.
bool DropToNobody() {
    if (geteuid() != 0) return true;
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

// Replaces a target with size pattern bytes, under a file-size limit (0: none) and as the unprivileged user
// when asked; records "<step> <errno>" in the result file, which is opened first.
int WriteAtomically(char** argv) {
    const std::string durability = argv[2];
    std::ofstream result(argv[5]);
    const rlim_t sizeLimit = std::strtoull(argv[6], nullptr, 10);
    if (sizeLimit > 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{sizeLimit, sizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 7;
    }
    if (std::string(argv[7]) == "nobody" && !DropToNobody()) return 8;
    platform::AtomicWriteOptions options;
    options.durability = durability == "none"   ? platform::Durability::None
                         : durability == "file" ? platform::Durability::File
                                                : platform::Durability::FileAndFolder;
    platform::AtomicWriteResult written =
        platform::WriteFileAtomically(argv[3], peer::WritePattern(std::strtoull(argv[4], nullptr, 10)), options);
    result << static_cast<int>(written.step) << " " << written.error << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lock" && argc == 4) return HoldLock(argv[2], argv[3]);
    if (mode == "probe" && argc == 3) return platform::NamedLockHeldElsewhere(argv[2]) ? 0 : 1;
    if (mode == "window" && argc == 5) return RunWindow(argv[2], argv[3], argv[4]);
    if (mode == "args" && argc >= 3) return ReportArguments(argc, argv);
    if (mode == "send") return SendOnce(argc, argv);
    if (mode == "atomicwrite" && argc == 8) return WriteAtomically(argv);
    if (mode == "regwrite" && argc == 4) return WriteRegistryValues(argv[2], std::atoi(argv[3]));
    if (mode == "selfdelete" && argc == 3) {
        bool deleted = platform::DeleteOwnExecutable();
        WriteFileAtomically(argv[2], deleted ? "deleted" : "kept");
        return 0;
    }
    return 2;
}
