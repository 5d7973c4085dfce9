#pragma once

#include <string>

// A request's reply as text: empty without data or with a size of zero or less.
std::string ReplyText(const char* data, int size);
