#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

inline constexpr uint32_t kLcidEnglishUs = 0x0409;

// The user's default locale as a Windows locale id (LCID): the first non-empty of LC_ALL,
// LC_MESSAGES and LANG, mapped with LcidFromLocaleName. Unknown or missing gives 0x0409.
uint32_t UserDefaultLcid();

// Maps a POSIX locale name ("de_DE.UTF-8", "fr_CA", "sr_RS@latin", "zh_TW.Big5", "ja") to its LCID;
// a language without a country takes that language's primary LCID; unknown names give 0x0409.
uint32_t LcidFromLocaleName(const std::string& name);

// Test seam: a fixed LCID returned by UserDefaultLcid; nullopt restores the environment lookup.
void SetUserDefaultLcidOverride(std::optional<uint32_t> lcid);

}  // namespace platform
