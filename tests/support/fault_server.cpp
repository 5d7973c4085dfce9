/*
 * Serves scripted HTTP faults from inside the test process using cpp-httplib. One handler serves
 * GET and POST of any path. It records the request, waits while replies are held, then takes the
 * path's next rule under the mutex. It answers with a 404, an error status, a redirect, a 503 when
 * over the concurrency limit, or a body streamed by ServeBody. That body's content provider
 * applies the fault to each piece. The providers share stopping_, so every pause ends when the
 * server is destroyed, and they share each file's sent counter, which SentBytes reads.
 */
#include "tests/support/fault_server.h"

#include <httplib.h>

#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace test {

namespace {

// Parses "bytes=A-B" or "bytes=A-" against a file of size bytes; false when absent or unusable.
bool ParseRange(const std::string& header, int64_t size, int64_t& first, int64_t& last) {
    if (header.rfind("bytes=", 0) != 0) return false;
    const std::string bounds = header.substr(6);
    const size_t dash = bounds.find('-');
    // dash == 0 rejects the suffix form "bytes=-500", which is then served whole.
    if (dash == std::string::npos || dash == 0) return false;
    first = std::stoll(bounds.substr(0, dash));
    // With size 100: "bytes=90-" gives 90..99, "bytes=90-200" is clamped to 90..99, and
    // "bytes=100-" gives 100 > 99 and so false, which means a 200 with the whole file.
    last = dash + 1 < bounds.size() ? std::stoll(bounds.substr(dash + 1)) : size - 1;
    if (last >= size) last = size - 1;
    return first <= last;
}

// The server library sets up its parsing of a Range header on the first one the process gets, in statics that
// later requests read without a lock the race checker sees (the library is not built for it). One ranged
// request of a server of its own, ended before any other server starts its threads, sets them up for all.
void SetUpRangeParsing() {
    static std::once_flag once;
    std::call_once(once, [] {
        httplib::Server server;
        server.Get(
            "/", [](const httplib::Request&, httplib::Response& response) { response.set_content("x", "text/plain"); });
        const int port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) throw std::runtime_error("fault server cannot bind");
        // The thread borrows the local server by reference, so it is joined before the lambda
        // returns.
        std::thread listening([&server] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        httplib::Client client("127.0.0.1", port);
        client.Get("/", {{"Range", "bytes=0-0"}});
        server.stop();
        listening.join();
    });
}

// Sleeps up to millis, in small steps, until the server stops.
void Pause(const std::atomic<bool>& stopping, int millis) {
    // The pause runs in 10 ms steps, so a stop is seen within about 10 ms and millis rounds up:
    // Pause(25) sleeps 30 ms.
    for (int waited = 0; waited < millis && !stopping; waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Answers with the file's bytes (or the requested range of them) as the rule says.
void ServeBody(std::shared_ptr<const std::string> bytes, std::shared_ptr<std::atomic<int64_t>> sent,
               const FaultRule& rule, const std::string& rangeHeader, std::shared_ptr<std::atomic<bool>> stopping,
               httplib::Response& response, std::function<void(bool)> ended) {
    const int64_t size = static_cast<int64_t>(bytes->size());
    int64_t first = 0;
    int64_t last = size - 1;
    if (rule.kind != FaultRule::IgnoreRange && ParseRange(rangeHeader, size, first, last)) {
        response.status = 206;
        // Example: range 0-999 with PartsOf(300) sends bytes 0..299, and Content-Range says "bytes
        // 0-299/size".
        if (rule.kind == FaultRule::Parts) last = std::min(last, first + rule.bytes - 1);
        const int64_t shown = rule.kind == FaultRule::WrongStart ? first + 1 : first;
        int64_t shownEnd = last;
        if (rule.kind == FaultRule::EndBefore) {
            // Example: first 100 with EndBeforeStart(50) sends bytes 100..149 under the header
            // "bytes 100-90/size".
            shownEnd = first - 10;
            last = std::min(last, first + rule.bytes - 1);
        } else if (rule.kind == FaultRule::EndPast) {
            shownEnd = last + 10;
        }
        response.set_header("Content-Range", "bytes " + std::to_string(shown) + "-" + std::to_string(shownEnd) + "/" +
                                                 std::to_string(size));
    } else {
        first = 0;
        last = size - 1;
        response.status = 200;
    }
    // An empty file gives last -1 and so length 0.
    const int64_t length = last - first + 1;
    // A held reply promises one byte more than it sends, so that it never ends.
    const int64_t promised = rule.kind == FaultRule::HoldEnd ? length + 1 : length;
    response.set_content_provider(
        static_cast<size_t>(promised), "application/octet-stream",
        [bytes, sent, rule, first, length, stopping](size_t offset, size_t, httplib::DataSink& sink) {
            const int64_t done = static_cast<int64_t>(offset);
            if (*stopping) return false;
            if (rule.kind == FaultRule::DropAfter && done >= rule.bytes) return false;
            // The pause fires only when done equals exactly rule.bytes. The cap on the previous
            // piece below makes the offset land on that boundary.
            if (rule.kind == FaultRule::Stall && done == rule.bytes) Pause(*stopping, rule.millis);
            int64_t piece = std::min<int64_t>(length - done, 16384);
            if ((rule.kind == FaultRule::DropAfter || rule.kind == FaultRule::Stall) && done < rule.bytes) {
                piece = std::min(piece, rule.bytes - done);
            }
            if (rule.kind == FaultRule::HoldEnd && done >= length) {
                Pause(*stopping, std::numeric_limits<int>::max());
                return false;
            }
            if (rule.kind == FaultRule::HalfStall && done >= length / 2) {
                Pause(*stopping, std::numeric_limits<int>::max());
                return false;
            }
            // Example: length 101 gives half 50; pieces stop at 50 bytes, and the next call waits
            // for the stop.
            if (rule.kind == FaultRule::HalfStall) piece = std::min(piece, length / 2 - done);
            if (rule.kind == FaultRule::Trickle) {
                // Every byte but the first waits first, so 5 bytes at 1000 ms take about 4 s.
                if (done > 0) Pause(*stopping, rule.millis);
                piece = 1;
            }
            if (rule.kind == FaultRule::Slow) {
                // A tenth of the rate every 100 ms: 1000 bytes per second sends 100-byte pieces,
                // with at least 1 byte per piece.
                piece = std::min<int64_t>(piece, std::max<int64_t>(1, rule.bytes / 10));
                Pause(*stopping, 100);
            }
            std::string out = bytes->substr(static_cast<size_t>(first + done), static_cast<size_t>(piece));
            if (rule.kind == FaultRule::WrongBytes) {
                for (char& c : out) c = static_cast<char>(~c);
            }
            *sent += static_cast<int64_t>(out.size());
            // The count was added before this write, so SentBytes includes a piece whose write
            // fails.
            return sink.write(out.data(), out.size());
        },
        std::move(ended));
}

}  // namespace

FaultServer::FaultServer()
    : server_(std::make_unique<httplib::Server>()), stopping_(std::make_shared<std::atomic<bool>>(false)) {
    // This must run before this server starts its own threads.
    SetUpRangeParsing();
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        // The server answers ranges itself, by the script; the library must not slice the body again.
        const_cast<httplib::Request&>(request).ranges.clear();
        // matches[1] is the path without its leading slash, so GET /a/b.bin looks up "a/b.bin" as
        // AddFile's key.
        Answer(request.method, request.matches[1], request.get_header_value("Range"),
               request.get_header_value("Content-Type"), request.body, &response);
    };
    server_->Get(R"(/(.*))", handler);
    server_->Post(R"(/(.*))", handler);
    // Binding happens before the listen thread starts, so port_ is known when the constructor
    // returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("fault server cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the accept loop runs would be lost and the loop would never end.
    for (int waited = 0; !server_->is_running(); ++waited) {
        // The server gets about 10 s (10000 steps of 1 ms) to start.
        if (waited == 10000) throw std::runtime_error("fault server does not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FaultServer::Answer(const std::string& method, const std::string& path, const std::string& rangeHeader,
                         const std::string& contentType, const std::string& body, void* responsePointer) {
    // The response comes as void* because the header only forward-declares httplib, so it is cast
    // back here.
    httplib::Response& response = *static_cast<httplib::Response*>(responsePointer);
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<std::atomic<int64_t>> sent;
    FaultRule rule;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The request is recorded before the hold and before a rule is taken, so held requests
        // already show in Requests.
        requests_.push_back({method, path, rangeHeader, contentType, body});
    }
    while (held_ && !*stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Take(path, bytes, sent, rule)) {
        response.status = 404;
        response.set_content("<html>not found</html>", "text/html");
    } else if (rule.kind == FaultRule::Status) {
        response.status = rule.status;
        response.set_content("<html>error " + std::to_string(rule.status) + "</html>", "text/html");
    } else if (rule.kind == FaultRule::Redirect) {
        response.status = rule.status != 0 ? rule.status : 302;
        response.set_header("Location", rule.location);
    } else if (const int allowed = allowedAtOnce_; allowed > 0 && inFlight_->fetch_add(1) >= allowed) {
        inFlight_->fetch_sub(1);
        ++busyReplies_;
        response.status = 503;
        if (retryAfterSeconds_ >= 0) response.set_header("Retry-After", std::to_string(retryAfterSeconds_));
        response.set_content("<html>busy</html>", "text/html");
    } else {
        std::function<void(bool)> ended;
        // The slot is released when the provider's reply ends. Without a limit no slot was taken,
        // so none is released.
        if (allowed > 0) ended = [inFlight = inFlight_](bool) { inFlight->fetch_sub(1); };
        ServeBody(bytes, sent, rule, rangeHeader, stopping_, response, std::move(ended));
    }
}

void FaultServer::AllowAtOnce(int replies, int retryAfterSeconds) {
    // Retry-After is stored before the limit, so a request that sees the new limit also sees the
    // new Retry-After.
    retryAfterSeconds_ = retryAfterSeconds;
    allowedAtOnce_ = replies;
}

FaultServer::~FaultServer() {
    *stopping_ = true;
    // stopping_ is set first, so held requests and paused providers return and stop can finish.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FaultServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void FaultServer::AddFile(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the bytes change: the rules, the sent counter and the first-request time stay.
    files_[path].bytes = std::make_shared<const std::string>(std::move(bytes));
}

void FaultServer::Script(const std::string& path, std::vector<FaultRule> rules, FaultRule fallback) {
    std::lock_guard<std::mutex> lock(mutex_);
    Entry& entry = files_[path];
    entry.rules = std::move(rules);
    // Rules start over, but the first-request time is kept, so StatusFor still counts from the
    // file's first request.
    entry.used = 0;
    entry.fallback = fallback;
}

bool FaultServer::Take(const std::string& path, std::shared_ptr<const std::string>& bytes,
                       std::shared_ptr<std::atomic<int64_t>>& sent, FaultRule& rule) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) return false;
    Entry& entry = it->second;
    // Rules are used one per request, in the order requests reach this lock.
    rule = entry.used < entry.rules.size() ? entry.rules[entry.used++] : entry.fallback;
    const auto now = std::chrono::steady_clock::now();
    if (!entry.requested) {
        entry.requested = true;
        entry.firstRequest = now;
    }
    if (rule.kind == FaultRule::StatusFor) {
        // Example: ErrorFor(503, 500) answers 503 within 500 ms of the first request, and Normal
        // after that.
        const bool down = now - entry.firstRequest < std::chrono::milliseconds(rule.millis);
        rule.kind = down ? FaultRule::Status : FaultRule::Normal;
    }
    bytes = entry.bytes;
    sent = entry.sent;
    // A path that was scripted but never added serves an empty body: the range check fails and the
    // reply is a 200 with zero bytes.
    if (!bytes) bytes = std::make_shared<const std::string>();
    return true;
}

std::vector<FaultRequest> FaultServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int FaultServer::RequestCount(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    // Paths are compared without a leading slash, as the handler records them.
    for (const FaultRequest& request : requests_) count += request.path == path ? 1 : 0;
    return count;
}

int64_t FaultServer::SentBytes(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = files_.find(path);
    // An unknown path gives 0.
    return it == files_.end() ? 0 : it->second.sent->load();
}

}  // namespace test
