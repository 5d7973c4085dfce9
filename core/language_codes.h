#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The 18 UI language codes; the index is EnvConfig::languageType.
inline constexpr std::array<std::string_view, 18> LanguageCodes = {"en",    "zh_CN", "ja", "ko", "zh_TW", "vi",
                                                                   "fr",    "id",    "it", "es", "tr",    "th",
                                                                   "pt_BR", "ar",    "ru", "de", "pl",    "ms"};

inline constexpr int kLanguageJapanese = 2;

// The index of a code (exact, case-sensitive), or -1.
int LanguageIndexOf(std::string_view code);

// The language index a Windows locale id gives on a first run; every id not in the table gives 0.
int LanguageIndexFromLcid(uint32_t lcid);

// The language the launcher starts with.
struct LanguageChoice {
    int languageType = 0;      // the settings' index after the choice
    std::string languageCode;  // the code shown
};

// From the saved index and the "set_language" code (when given): a known override code wins; "ja"
// becomes "en" with index 0; an index outside the table shows "en" and stays as it was.
LanguageChoice ChooseLanguage(int savedIndex, const std::optional<std::string>& overrideCode);
