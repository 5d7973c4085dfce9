#include "update/reply_text.h"

std::string ReplyText(const char* data, int size) {
    return data == nullptr || size <= 0 ? std::string() : std::string(data, static_cast<size_t>(size));
}
