#pragma once

#include <string>

// The path when base is empty; base + path when base ends in "/"; else base + "/" + path.
std::string JoinUrl(const std::string& base, const std::string& path);
// Percent-encodes every byte of text but A-Z a-z 0-9 - . _ ~ and those of alsoKept.
std::string PercentEncode(const std::string& text, const char* alsoKept);
// Percent-encodes each "/"-separated segment of a relative file name (all but A-Z a-z 0-9 - . _ ~),
// keeping the separators.
std::string EncodeUrlPath(const std::string& path);
// True for http:// and https:// URLs (scheme in any case).
bool IsHttpUrl(const std::string& url);
// True for https:// URLs (scheme in any case).
bool IsHttpsUrl(const std::string& url);
// The protocols a redirect from url may go to: https only from https, http and https from http.
const char* RedirectProtocols(const std::string& url);
