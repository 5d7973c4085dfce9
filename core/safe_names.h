#pragma once

#include <string>

// A relative name from a version map, a list file or the network that may be joined to a root folder:
// not empty, no leading "/", no ":" (drive), no backslash, no control character, and no empty, "." or ".."
// segment between "/" separators.
bool IsSafeRelativeName(const std::string& name);

// 32 lowercase hexadecimal digits: an MD5 text that may become a file name.
bool IsMd5Text(const std::string& text);

// A version text (IsVersionText): what may become a folder name.
bool IsVersionFolderName(const std::string& text);
