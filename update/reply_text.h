#pragma once

#include <optional>
#include <string>

#include "core/state.h"

// A request's reply as text: empty without data or with a size of zero or less.
std::string ReplyText(const char* data, int size);

// Opens a request's reply for the state that asked: the state counts as failed (result -1) until it has read the
// reply through. A failed request has error "Request Failed:" with the request's error text and the request's
// url as detail, and no reply.
std::optional<std::string> OpenReply(State& state, int code, const std::string& url, const char* data, int size,
                                     const std::string& requestError);
