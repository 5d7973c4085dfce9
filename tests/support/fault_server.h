#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace test {

// How the fault server answers one request for a file.
struct FaultRule {
    enum Kind {
        Normal,       // 206 with the requested range (200 without Range)
        DropAfter,    // like Normal, but the connection is closed after `bytes` body bytes
        WrongBytes,   // like Normal, every byte inverted
        IgnoreRange,  // 200 with the whole file whatever the Range
        Status,       // `status` with a small error page
        Stall,        // `bytes` body bytes, then silence for `millis`, then the rest
        Slow,         // the body at `bytes` per second
        Redirect,     // `status` (302 unless given) to `location`
        WrongStart,   // 206 whose Content-Range starts one byte after the requested start
        StatusFor,    // `status` until `millis` have passed since the file's first request, then Normal
        Trickle,      // like Normal, but one body byte every `millis`
        HalfStall,    // the first half of the requested bytes, then silence until the server stops
        HoldEnd,      // the requested bytes, then silence before the reply's end until the server stops
        Parts,        // 206 with at most `bytes` of the requested range, its Content-Range saying which
        EndBefore,    // 206 with `bytes` of the range from its start, the Content-Range ending 10 bytes before it
        EndPast,      // 206 with the requested range, the Content-Range ending 10 bytes past it
    };
    Kind kind = Normal;
    int64_t bytes = 0;
    int status = 0;
    int millis = 0;
    std::string location;

    static FaultRule Drop(int64_t afterBytes) { return Make(DropAfter, afterBytes, 0, 0); }
    static FaultRule Wrong() { return Make(WrongBytes, 0, 0, 0); }
    static FaultRule Ignore() { return Make(IgnoreRange, 0, 0, 0); }
    static FaultRule Error(int code) { return Make(Status, 0, code, 0); }
    static FaultRule StallAfter(int64_t afterBytes, int forMillis) { return Make(Stall, afterBytes, 0, forMillis); }
    static FaultRule SlowAt(int64_t bytesPerSecond) { return Make(Slow, bytesPerSecond, 0, 0); }
    static FaultRule BadStart() { return Make(WrongStart, 0, 0, 0); }
    static FaultRule ErrorFor(int code, int forMillis) { return Make(StatusFor, 0, code, forMillis); }
    static FaultRule TrickleEvery(int millis = 1000) { return Make(Trickle, 0, 0, millis); }
    static FaultRule HalfThenStall() { return Make(HalfStall, 0, 0, 0); }
    static FaultRule AllThenHold() { return Make(HoldEnd, 0, 0, 0); }
    static FaultRule PartsOf(int64_t atMostBytes) { return Make(Parts, atMostBytes, 0, 0); }
    static FaultRule EndBeforeStart(int64_t sentBytes) { return Make(EndBefore, sentBytes, 0, 0); }
    static FaultRule EndPastRange() { return Make(EndPast, 0, 0, 0); }
    static FaultRule RedirectTo(std::string to, int code = 302) {
        FaultRule rule = Make(Redirect, 0, code, 0);
        rule.location = std::move(to);
        return rule;
    }

private:
    static FaultRule Make(Kind kind, int64_t bytes, int status, int millis) {
        FaultRule rule;
        rule.kind = kind;
        rule.bytes = bytes;
        rule.status = status;
        rule.millis = millis;
        return rule;
    }
};

// One request the server received.
struct FaultRequest {
    std::string method;
    std::string path;
    std::string range;  // the Range header, empty when absent
    std::string contentType;
    std::string body;
};

// An HTTP server inside the test process on a free loopback port, scripted per request: each file has a list of
// rules used one per request in order; once the list is used up, requests get `fallback` (Normal by default).
// A POST to a file's path is answered like a GET of it, after its body was recorded.
class FaultServer {
public:
    FaultServer();
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    // "http://127.0.0.1:PORT/"
    std::string BaseUrl() const;
    int Port() const { return port_; }

    void AddFile(const std::string& path, std::string bytes);
    void Script(const std::string& path, std::vector<FaultRule> rules, FaultRule fallback = FaultRule{});
    // While held, every request is taken and gets no answer (a silent server); released, they are answered.
    void HoldReplies(bool held) { held_ = held; }
    // At most `replies` file replies at once (0 for no limit); a request beyond them gets 503, with
    // Retry-After when retryAfterSeconds is 0 or more.
    void AllowAtOnce(int replies, int retryAfterSeconds = -1);
    int BusyReplies() const { return busyReplies_.load(); }
    std::vector<FaultRequest> Requests() const;
    int RequestCount(const std::string& path) const;
    // Body bytes of the file sent so far, over all its replies.
    int64_t SentBytes(const std::string& path) const;

private:
    struct Entry {
        std::shared_ptr<const std::string> bytes;
        std::shared_ptr<std::atomic<int64_t>> sent = std::make_shared<std::atomic<int64_t>>(0);
        std::vector<FaultRule> rules;
        size_t used = 0;
        FaultRule fallback;
        bool requested = false;
        std::chrono::steady_clock::time_point firstRequest;
    };
    void Answer(const std::string& method, const std::string& path, const std::string& range,
                const std::string& contentType, const std::string& body, void* response);
    bool Take(const std::string& path, std::shared_ptr<const std::string>& bytes,
              std::shared_ptr<std::atomic<int64_t>>& sent, FaultRule& rule);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> files_;
    std::vector<FaultRequest> requests_;
    std::shared_ptr<std::atomic<bool>> stopping_;
    std::atomic<bool> held_{false};
    std::shared_ptr<std::atomic<int>> inFlight_ = std::make_shared<std::atomic<int>>(0);
    std::atomic<int> allowedAtOnce_{0};
    std::atomic<int> retryAfterSeconds_{-1};
    std::atomic<int> busyReplies_{0};
};

}  // namespace test
