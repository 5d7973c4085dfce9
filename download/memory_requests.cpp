/*
 * Runs small requests whose replies are kept in memory, and posts telemetry, each on the calling
 * thread with libcurl's easy interface. DownloadMemory tries servers in turn under an attempt
 * budget. A ReplyBuffer gathers the reply through the write, header and progress callbacks, which
 * also end an attempt on a stop, an ended tag or a stall. Each failure is classed as a ServerFault
 * and charged to its server. Every handle is in requests while it runs and is removed and cleaned
 * up right after, and queued telemetry bodies go out one per PostQueuedTelemetry call.
 */
#include <algorithm>
#include <chrono>
#include <thread>

#include "download/download_manager.h"
#include "platform/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// The reply of one in-memory request attempt, and how the attempt went.
struct ReplyBuffer {
    // The owner whose running flag, endedRequestTag and config the callbacks read; it must be set
    // before the handle runs.
    DownloadManager* manager = nullptr;
    int tag = 0;
    std::string bytes;
    bool tooLarge = false;
    // Compared with received plus sent on each progress call; any change restarts lastMove.
    curl_off_t moved = 0;  // bytes sent and received so far
    Clock::time_point lastMove;
    bool stalled = false;   // nothing moved for the stall limit
    bool answered = false;  // a header line came
    // Once set, the attempt's failure is not charged to the server and the request loop stops.
    bool ended = false;     // its tag's requests were ended
};

// Any header line, the status line included, counts as an answer; returning the full size lets
// libcurl go on.
size_t NoteHeader(char*, size_t size, size_t count, void* bufferPointer) {
    static_cast<ReplyBuffer*>(bufferPointer)->answered = true;
    return size * count;
}

// Examples: a stall with no header and no byte moved is Silent; a timeout after headers is
// TooSlow; a 404 reply completes with CURLE_OK and is Refused.
ServerFault RequestFaultOf(CURLcode code, const ReplyBuffer& buffer) {
    // Checked before the code, because an abort from the progress callback gives
    // CURLE_ABORTED_BY_CALLBACK, which would otherwise fall to Cut.
    if (buffer.stalled) return buffer.answered || buffer.moved > 0 ? ServerFault::Cut : ServerFault::Silent;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return buffer.answered ? ServerFault::TooSlow : ServerFault::Silent;
        case CURLE_OK:  // an error reply
        case CURLE_WRITE_ERROR:  // one too large
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST: return ServerFault::Refused;
        default: return ServerFault::Cut;
    }
}

}  // namespace

// Called about once a second even while nothing arrives, so a stop, an ended tag or a stall is seen in time.
int DownloadManager::RequestProgressCallback(void* bufferPointer, curl_off_t, curl_off_t received, curl_off_t,
                                             curl_off_t sent) {
    auto* buffer = static_cast<ReplyBuffer*>(bufferPointer);
    DownloadManager& manager = *buffer->manager;
    // Any nonzero return makes libcurl abort the transfer.
    if (!manager.running) return 1;
    if (manager.endedRequestTag.load() == buffer->tag) {
        buffer->ended = true;
        return 1;
    }
    const Clock::time_point now = Clock::now();
    // With a 30 s limit, a reply that moved 1000 bytes and then nothing for 31 s is stopped; one
    // more byte in either direction restarts the clock.
    if (received + sent != buffer->moved) {
        buffer->moved = received + sent;
        buffer->lastMove = now;
    } else if (now - buffer->lastMove > std::chrono::seconds(manager.config.requestStallSeconds)) {
        buffer->stalled = true;
        return 1;
    }
    return 0;
}

// Only a stop ends a telemetry post early; it has no stall check, only its timeouts.
int DownloadManager::PostProgressCallback(void* managerPointer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<DownloadManager*>(managerPointer)->running ? 0 : 1;
}

// A real-time wait (the request blocks the worker anyway), cut short by a stop or an ended tag.
void DownloadManager::WaitBeforeRetry(uint32_t pauseMs, int tag) const {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(pauseMs);
    // Polls in 10 ms steps, so a stop or an ended tag cuts the wait within about that long.
    while (running && endedRequestTag.load() != tag && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

size_t DownloadManager::MemoryWriteCallback(char* data, size_t size, size_t count, void* bufferPointer) {
    auto* buffer = static_cast<ReplyBuffer*>(bufferPointer);
    // Returning fewer bytes than given makes libcurl fail with CURLE_WRITE_ERROR.
    if (buffer == nullptr || !buffer->manager->running) return 0;
    const size_t n = size * count;
    // Checked before appending, so the buffer never passes kMaxReplyBytes; a reply of exactly that
    // size still fits.
    if (buffer->bytes.size() + n > static_cast<size_t>(kMaxReplyBytes)) {
        buffer->tooLarge = true;
        return 0;
    }
    buffer->bytes.append(data, n);
    return n;
}

// Same cap as MemoryWriteCallback, but with no flag and no stop check.
size_t DownloadManager::StringWriteCallback(char* data, size_t size, size_t count, void* textPointer) {
    auto* text = static_cast<std::string*>(textPointer);
    const size_t n = size * count;
    if (text->size() + n > static_cast<size_t>(kMaxReplyBytes)) return 0;
    text->append(data, n);
    return n;
}

void DownloadManager::RegisterRequest(CURL* handle) { requests.push_back(handle); }

// A handle not in the list is left alone, so each registered handle is cleaned up once.
void DownloadManager::RemoveRequest(CURL* handle) {
    auto it = std::find(requests.begin(), requests.end(), handle);
    if (it == requests.end()) return;
    requests.erase(it);
    curl_easy_cleanup(handle);
}

bool DownloadManager::DownloadMemory(const std::string& url, const std::string& body, RequestDoneCallback onDone,
                                     int tag) {
    // Only here does it return false; otherwise result is 0 on success, -1 when no handle could be
    // made and -2 after a failed reply.
    if (baseUrls.empty()) {
        if (onDone) onDone(tag, -1, url, nullptr, 0, "DownloadMemory URL is empty");
        return false;
    }
    // A copy, so the budget's server indices keep pointing at the same list for the whole request.
    const std::vector<std::string> servers = baseUrls;
    ReplyBuffer buffer;
    buffer.manager = this;
    buffer.tag = tag;
    int result = 0;
    std::string error;
    // The same attempts and the same lessons about servers as the file transfers, one request at a time.
    AttemptBudget budget(retryCount, 0, 0);
    for (;;) {
        budget.SkipTo(static_cast<int32_t>(
            ChooseServer(servers, static_cast<size_t>(budget.UrlIndex()), platform::TickCount())));
        const std::string& server = servers[static_cast<size_t>(budget.UrlIndex())];
        result = 0;
        error.clear();
        // Reset on each attempt so nothing from a failed one leaks into the next; ended is not
        // reset, since setting it ends the loop.
        buffer.bytes.clear();
        buffer.tooLarge = false;
        buffer.moved = 0;
        buffer.lastMove = Clock::now();
        buffer.stalled = false;
        buffer.answered = false;
        CURL* handle = curl_easy_init();
        if (handle == nullptr) {
            result = -1;
            error = "out of memory";
        } else {
            RegisterRequest(handle);
            const std::string full = JoinUrl(server, url);
            ApplyCommonOptions(handle, full);
            curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DownloadManager::MemoryWriteCallback);
            curl_easy_setopt(handle, CURLOPT_WRITEDATA, &buffer);
            curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &NoteHeader);
            curl_easy_setopt(handle, CURLOPT_HEADERDATA, &buffer);
            curl_easy_setopt(handle, CURLOPT_USERAGENT, "libcurl-agent/1.0");
            curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(config.connectTimeoutSeconds));
            // A reply not complete by the limit is given up even while bytes keep coming; the stall check ends a
            // silent one.
            curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(config.requestTimeoutSeconds));
            curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &DownloadManager::RequestProgressCallback);
            curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &buffer);
            curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
            curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE, 120L);
            curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL, 20L);
            if (!body.empty()) {
                curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
                curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            }
            // A non-HTTP address is never performed: status stays 0 and the fault class is Cut.
            const CURLcode code = IsHttpUrl(full) ? curl_easy_perform(handle) : CURLE_UNSUPPORTED_PROTOCOL;
            long status = 0;
            curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
            RemoveRequest(handle);
            // Only 200 counts as success; any other status becomes the error text, such as "404".
            if (code == CURLE_OK && status == 200) {
                serverRecords.Answered(server);
                break;
            }
            // An attempt cut by its ended tag says nothing about the server.
            if (!buffer.ended) serverRecords.Failed(server, RequestFaultOf(code, buffer), platform::TickCount());
            result = -2;
            if (buffer.tooLarge) {
                error = "reply larger than " + std::to_string(kMaxReplyBytes) + " bytes";
            } else if (buffer.stalled) {
                error = curl_easy_strerror(CURLE_OPERATION_TIMEDOUT);
            } else {
                // The status is shown only when libcurl itself reported no error.
                error = code != CURLE_OK ? curl_easy_strerror(code) : std::to_string(status);
            }
        }
        if (buffer.ended) break;
        budget.ReplyFailed(0);
        // Ends once the budget has moved past the last server, e.g. index 2 with two servers.
        if (static_cast<size_t>(budget.UrlIndex()) >= servers.size() || !running) break;
        WaitBeforeRetry(budget.PauseMs(), tag);
        // Checked again because the wait returns early when the tag ends.
        if (endedRequestTag.load() == tag) buffer.ended = true;
        if (buffer.ended || !running) break;
    }
    // After a stop no callback runs; otherwise it gets the last attempt's result, bytes and error.
    if (onDone && running) {
        onDone(tag, result, url, buffer.bytes.c_str(), static_cast<int>(buffer.bytes.size()), error);
    }
    return true;
}

// Posts to trackUrl and keeps the reply in trackResponse; every failure is ignored.
void DownloadManager::PostTelemetry(const std::string& body) {
    CURL* handle = curl_easy_init();
    if (handle == nullptr) return;
    RegisterRequest(handle);
    // The header list must outlive the perform, so it is freed only after the handle is removed.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type:application/json; charset=UTF-8");
    ApplyCommonOptions(handle, trackUrl);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_HEADER, 0L);
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 0L);
    trackResponse.clear();
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &DownloadManager::StringWriteCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &trackResponse);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(config.telemetryTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(config.telemetryTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &DownloadManager::PostProgressCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    if (IsHttpUrl(trackUrl)) curl_easy_perform(handle);
    RemoveRequest(handle);
    curl_slist_free_all(headers);
}

void DownloadManager::QueueTelemetry(const std::string& body) { telemetryQueue.push_back(body); }

// Sends the oldest body, one per call, and blocks until the post ends.
void DownloadManager::PostQueuedTelemetry() {
    if (telemetryQueue.empty()) return;
    const std::string body = telemetryQueue.front();
    telemetryQueue.pop_front();
    PostTelemetry(body);
}
