#pragma once

#include <optional>
#include <string>

// The language code given with "set_language" on the command line; set by the entry before
// LauncherData::Init reads it. Codes of 32 characters or more are ignored.
void SetLanguageOverride(const std::string& code);
std::optional<std::string> GetLanguageOverride();
void ClearLanguageOverride();
