/*
 * Turns a request's reply into text and opens it for a state, marking the state failed first so
 * that every early return afterwards counts as failure.
 */
#include "update/reply_text.h"

std::string ReplyText(const char* data, int size) {
    return data == nullptr || size <= 0 ? std::string() : std::string(data, static_cast<size_t>(size));
}

std::optional<std::string> OpenReply(State& state, int code, const std::string& url, const char* data, int size,
                                     const std::string& requestError) {
    state.result = -1;
    if (code < 0) {
        state.error = "Request Failed:" + requestError;
        state.detail = url;
        return std::nullopt;
    }
    return ReplyText(data, size);
}
