#pragma once

#include <string>

namespace platform {

// Opens a web address with the desktop's handler ("xdg-open", or the program named by the setting
// LAUNCHER_URL_OPENER) started through posix_spawn, never a shell. Only "http://" and "https://"
// addresses (scheme case-insensitive) without control characters whose host is a host name (its last
// label not all digits), an IPv4 dotted quad or an IPv6 address in brackets, the addresses as the
// system's own parser takes them, with at most a port and plain user information beside it, are
// opened, as one argument; false for any other or when the handler cannot be started. Does not wait
// for the handler.
bool OpenUrl(const std::string& url);

}  // namespace platform
