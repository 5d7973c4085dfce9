/*
 * Keeps a directory of windows that processes of one user share, and routes messages to those
 * windows. Each process registers its windows with the LocalWindows singleton, which writes one
 * entry file per window into the runtime windows folder and starts a WindowReceiver whose socket
 * name goes into every entry. A handle packs the owner's pid above a 20-bit counter. Deliver and
 * GetWindowInfo use that pid to tell local windows, served from memory and run through their
 * binding, from remote ones, which are found through their live entry file and reached over the
 * owner's socket. Visibility, raise and property changes rewrite the entry file so other processes
 * see them.
 */
#include "platform/window_directory.h"

#include <unistd.h>

#include <future>
#include <thread>

#include "platform/posix/window_entry.h"
#include "platform/posix/window_receiver.h"

namespace platform {
namespace {

using detail::WindowEntry;

// The low bits of a handle hold the per-process counter and the pid sits above them: pid 1234 with
// counter 5 gives (1234 << 20) | 5, and OwnerPid shifts the counter back out to get 1234.
constexpr unsigned kCounterBits = 20;

pid_t OwnerPid(WindowHandle window) { return static_cast<pid_t>(window >> kCounterBits); }

uint64_t NowStamp() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Monotonic nanoseconds, stored as zStamp so that a window raised later sorts in front of
    // older ones.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

// The windows of this process and the receiver that brings them messages from other processes.
class LocalWindows {
public:
    // Never destroyed: windows may be unregistered from other objects' destructors at exit, and
    // the entries of an ended process are cleaned by their readers anyway.
    static LocalWindows& Instance() {
        static LocalWindows* windows = new LocalWindows;
        return *windows;
    }

    WindowHandle Register(WindowSpec spec) {
        // A window without a handler could never run its messages, so it is refused.
        if (!spec.handler) return kNoWindow;
        std::string folder = detail::WindowFolder();
        if (folder.empty()) return kNoWindow;
        // receiverMutex_ stays held until registration returns, so the receiver cannot be replaced
        // between EnsureReceiver and listing the window under the receiver's socket. mutex_ is not
        // held yet because EnsureReceiver takes it itself.
        std::lock_guard<std::mutex> receiverLock(receiverMutex_);
        if (!EnsureReceiver(folder)) return kNoWindow;

        std::lock_guard<std::mutex> lock(mutex_);
        // The counter wraps within 20 bits and skips 0, so the low part of a handle is never zero;
        // after 1048575 registrations a counter value comes round again.
        counter_ = (counter_ + 1) & ((1u << kCounterBits) - 1);
        if (counter_ == 0) counter_ = 1;
        WindowHandle handle = (static_cast<uint64_t>(getpid()) << kCounterBits) | counter_;
        Window window;
        window.folder = folder;
        window.binding = std::make_shared<detail::WindowBinding>(
            detail::WindowBinding{std::move(spec.handler), std::move(spec.poster), std::this_thread::get_id()});
        window.entry.info.handle = handle;
        window.entry.info.className = spec.className;
        window.entry.info.pid = getpid();
        window.entry.info.visible = spec.visible;
        window.entry.info.zStamp = NowStamp();
        // Stored next to the pid so that readers can tell this process from a later one that
        // reuses its pid.
        window.entry.processStart = detail::ProcessStartTime(getpid());
        window.entry.socketName = receiver_->SocketName();
        // The window joins windows_ only after its file is written; when the write fails nothing
        // is listed and kNoWindow is returned.
        if (!detail::WriteEntry(folder, window.entry)) return kNoWindow;
        windows_.emplace(handle, std::move(window));
        return handle;
    }

    void Unregister(WindowHandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = windows_.find(handle);
        if (found == windows_.end()) return;
        // The entry file goes first, then the in-memory record. A handler already running on
        // another thread keeps its own shared copy of the binding.
        detail::RemoveEntry(found->second.folder, handle);
        windows_.erase(found);
    }

    // Change edits the in-memory info and returns whether anything changed, and only then is the
    // entry file rewritten. The edit stays in memory even when the write fails; the result is then
    // false.
    template <typename Change>
    bool Update(WindowHandle handle, Change change) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = windows_.find(handle);
        if (found == windows_.end()) return false;
        if (!change(found->second.entry.info)) return false;
        return detail::WriteEntry(found->second.folder, found->second.entry);
    }

    std::optional<WindowInfo> Info(WindowHandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = windows_.find(handle);
        if (found == windows_.end()) return std::nullopt;
        return found->second.entry.info;
    }

    // The binding is returned as a shared pointer, so a handler can run after the lock is released
    // and even after the window is unregistered.
    std::shared_ptr<const detail::WindowBinding> Binding(WindowHandle handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = windows_.find(handle);
        if (found == windows_.end()) return nullptr;
        return found->second.binding;
    }

private:
    struct Window {
        std::string folder;
        WindowEntry entry;
        std::shared_ptr<const detail::WindowBinding> binding;
    };

    LocalWindows() = default;

    // A receiver listens in one folder; it moves to a new runtime folder only while no window is
    // listed in the old one.
    bool EnsureReceiver(const std::string& folder) {
        if (receiver_ && receiver_->Folder() == folder) return true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Every listed window's entry names the current receiver's socket, so the receiver may
            // not move while any window is listed.
            if (!windows_.empty()) return false;
        }
        // Registration that runs on the receiver's own thread may not replace that receiver; it
        // fails instead.
        if (receiver_ && receiver_->OnReceiverThread()) return false;
        receiver_.reset();
        // The receiver looks bindings up through this singleton, which is never destroyed, so
        // capturing this stays valid.
        receiver_ = detail::WindowReceiver::Start(folder, [this](WindowHandle handle) { return Binding(handle); });
        return receiver_ != nullptr;
    }

    std::mutex receiverMutex_;  // taken before mutex_, never by the receiver thread
    std::unique_ptr<detail::WindowReceiver> receiver_;
    std::mutex mutex_;
    std::map<WindowHandle, Window> windows_;
    uint32_t counter_ = 0;
};

// Runs a message on a window of this process, if it is still listed.
std::optional<uint64_t> RunLocal(const WindowMessage& message) {
    auto binding = LocalWindows::Instance().Binding(message.window);
    if (!binding) return std::nullopt;
    return binding->handler(message);
}

std::optional<uint64_t> DeliverLocal(const WindowMessage& message, std::chrono::milliseconds timeout) {
    auto binding = LocalWindows::Instance().Binding(message.window);
    if (!binding) return std::nullopt;
    // A post gives no result. The message goes to the owner's loop when there is a poster and
    // otherwise runs on the calling thread; 0 only reports that it was handed on.
    if (!message.expectsResult) {
        if (binding->poster) {
            binding->poster([message] { RunLocal(message); });
        } else {
            RunLocal(message);
        }
        return 0;
    }
    // Without a poster, or when the caller is the owning thread, the handler runs right here; the
    // owner would otherwise be waiting on a loop it is meant to run itself.
    if (!binding->poster || binding->owner == std::this_thread::get_id()) return RunLocal(message);
    auto promise = std::make_shared<std::promise<std::optional<uint64_t>>>();
    std::future<std::optional<uint64_t>> future = promise->get_future();
    // The task owns the promise alone, so a task the loop drops breaks it at once.
    binding->poster([message, promise = std::move(promise)] { promise->set_value(RunLocal(message)); });
    // On timeout the task stays queued and may still run later; its result is then discarded along
    // with the promise.
    if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
    try {
        return future.get();
    } catch (const std::future_error&) {
        return std::nullopt;  // the owner's loop dropped the task
    }
}

std::optional<uint64_t> Deliver(WindowHandle window, uint64_t message, uint64_t wParam, uint64_t lParam,
                                bool expectsResult, std::chrono::milliseconds timeout) {
    if (window == kNoWindow) return std::nullopt;
    // Because handles carry the owner's pid, a local window skips the folder and the socket
    // entirely.
    if (OwnerPid(window) == getpid()) {
        WindowMessage local{window, message, wParam, lParam, getpid(), expectsResult};
        return DeliverLocal(local, timeout);
    }
    std::string folder = detail::WindowFolder();
    if (folder.empty()) return std::nullopt;
    // Reading the entry also deletes it when its owner has ended, so a dead window gives nullopt
    // here.
    std::optional<WindowEntry> entry = detail::ReadLiveEntry(folder, window);
    if (!entry) return std::nullopt;
    // The send flag is set only when a result is expected, which is what tells a send from a post
    // on the wire.
    detail::WireRequest request{
        detail::kWireMagic, expectsResult ? detail::kWireFlagSend : 0u, window, message, wParam, lParam};
    return detail::SendRequest(folder + "/" + entry->socketName, request, timeout);
}

}  // namespace

WindowHandle RegisterWindow(WindowSpec spec) { return LocalWindows::Instance().Register(std::move(spec)); }

void UnregisterWindow(WindowHandle window) { LocalWindows::Instance().Unregister(window); }

bool SetWindowVisible(WindowHandle window, bool visible) {
    return LocalWindows::Instance().Update(window, [visible](WindowInfo& info) {
        info.visible = visible;
        return true;
    });
}

bool MarkWindowRaised(WindowHandle window) {
    return LocalWindows::Instance().Update(window, [](WindowInfo& info) {
        info.zStamp = NowStamp();
        return true;
    });
}

bool SetWindowProperty(WindowHandle window, const std::string& name, uint64_t value) {
    return LocalWindows::Instance().Update(window, [&](WindowInfo& info) {
        info.properties[name] = value;
        return true;
    });
}

bool RemoveWindowProperty(WindowHandle window, const std::string& name) {
    // Removing a property that is not there reports false and leaves the file untouched.
    return LocalWindows::Instance().Update(window, [&](WindowInfo& info) { return info.properties.erase(name) > 0; });
}

std::vector<WindowInfo> EnumerateWindows() {
    std::vector<WindowInfo> windows;
    std::string folder = detail::WindowFolder();
    if (folder.empty()) return windows;
    // Entries of ended owners are deleted by the read and left out, and the rest come front of the
    // z-order first.
    for (WindowEntry& entry : detail::ReadLiveEntries(folder)) windows.push_back(std::move(entry.info));
    return windows;
}

std::optional<WindowInfo> GetWindowInfo(WindowHandle window) {
    if (window == kNoWindow) return std::nullopt;
    // Local handles are answered from memory, not from the entry file.
    if (OwnerPid(window) == getpid()) return LocalWindows::Instance().Info(window);
    std::string folder = detail::WindowFolder();
    if (folder.empty()) return std::nullopt;
    std::optional<WindowEntry> entry = detail::ReadLiveEntry(folder, window);
    if (!entry) return std::nullopt;
    return std::move(entry->info);
}

WindowHandle FindWindowByClass(const std::string& className) {
    // Returns the frontmost window of that class, since EnumerateWindows lists the most recently
    // raised first.
    for (const WindowInfo& info : EnumerateWindows()) {
        if (info.className == className) return info.handle;
    }
    return kNoWindow;
}

std::optional<uint64_t> GetWindowProperty(WindowHandle window, const std::string& name) {
    std::optional<WindowInfo> info = GetWindowInfo(window);
    if (!info) return std::nullopt;
    auto found = info->properties.find(name);
    if (found == info->properties.end()) return std::nullopt;
    return found->second;
}

bool IsWindowAlive(WindowHandle window) { return GetWindowInfo(window).has_value(); }

bool IsWindowVisible(WindowHandle window) {
    std::optional<WindowInfo> info = GetWindowInfo(window);
    return info && info->visible;
}

bool PostWindowMessage(WindowHandle window, uint64_t message, uint64_t wParam, uint64_t lParam) {
    // Posts pass a fixed two-second limit; success means only that the message was handed over,
    // not that it was handled.
    return Deliver(window, message, wParam, lParam, false, std::chrono::seconds(2)).has_value();
}

std::optional<uint64_t> SendWindowMessage(WindowHandle window, uint64_t message, uint64_t wParam, uint64_t lParam,
                                          std::chrono::milliseconds timeout) {
    return Deliver(window, message, wParam, lParam, true, timeout);
}

// These requests go out as posts, so they return without waiting for the window to act.
bool RequestShowWindow(WindowHandle window) { return PostWindowMessage(window, kWindowRequestShow, 0, 0); }
bool RequestRestoreWindow(WindowHandle window) { return PostWindowMessage(window, kWindowRequestRestore, 0, 0); }
bool RequestRaiseWindow(WindowHandle window) { return PostWindowMessage(window, kWindowRequestRaise, 0, 0); }

}  // namespace platform
