/*
 * Maps language codes and locale ids to indexes into LanguageCodes and picks the start language.
 * LanguageIndexOf and LanguageIndexFromLcid are linear searches with different misses: -1 for an
 * unknown code, 0 for an unknown locale id. ChooseLanguage applies an override code through
 * LanguageIndexOf before it checks the saved index.
 */
#include "core/language_codes.h"

#include <utility>

namespace {

// One table row: a locale id and the LanguageCodes index it gives.
struct LcidRow {
    uint32_t lcid;
    int index;
};

// Locale ids that a first run maps to a language other than English.
constexpr LcidRow kLcidTable[] = {
    {0x0804, 1},  {0x20804, 1}, {0x0411, 2},  {0x0412, 3},  {0x0404, 4},  {0x0C04, 4},  {0x1004, 4},   {0x1404, 4},
    {0x30404, 4}, {0x042A, 5},  {0x040C, 6},  {0x0421, 7},  {0x0410, 8},  {0x0810, 8},  {0x040A, 9},   {0x080A, 9},
    {0x0C0A, 9},  {0x100A, 9},  {0x140A, 9},  {0x180A, 9},  {0x1C0A, 9},  {0x200A, 9},  {0x240A, 9},   {0x280A, 9},
    {0x2C0A, 9},  {0x300A, 9},  {0x340A, 9},  {0x380A, 9},  {0x3C0A, 9},  {0x400A, 9},  {0x440A, 9},   {0x480A, 9},
    {0x4C0A, 9},  {0x500A, 9},  {0x041F, 10}, {0x041E, 11}, {0x0416, 12}, {0x0816, 12}, {0x0801, 13},  {0x0C01, 13},
    {0x1001, 13}, {0x1401, 13}, {0x1801, 13}, {0x2C01, 13}, {0x3001, 13}, {0x3401, 13}, {0x3801, 13},  {0x3C01, 13},
    {0x0419, 14}, {0x0407, 15}, {0x0807, 15}, {0x0C07, 15}, {0x1007, 15}, {0x1407, 15}, {0x10407, 15}, {0x0415, 16},
    {0x043E, 17}, {0x083E, 17},
};

}  // namespace

int LanguageIndexOf(std::string_view code) {
    for (size_t i = 0; i < LanguageCodes.size(); ++i) {
        if (LanguageCodes[i] == code) return static_cast<int>(i);
    }
    return -1;
}

// The first matching row wins, so a duplicated id keeps its first index.
int LanguageIndexFromLcid(uint32_t lcid) {
    for (const LcidRow& row : kLcidTable) {
        if (row.lcid == lcid) return row.index;
    }
    return 0;
}

// Example: saved 2 with override "fr" gives {6, "fr"}; saved 2 without override gives {0, "en"};
// saved 20 gives {20, "en"}; override "xx" finds -1 and is ignored.
LanguageChoice ChooseLanguage(int savedIndex, const std::optional<std::string>& overrideCode) {
    LanguageChoice choice{savedIndex, ""};
    if (overrideCode) {
        int index = LanguageIndexOf(*overrideCode);
        if (index >= 0) choice.languageType = index;
    }
    // The Japanese index is replaced after the override, so an override "ja" ends as index 0 too.
    if (choice.languageType == kLanguageJapanese) choice.languageType = 0;
    // An index outside the table keeps its value but shows "en" rather than reading past the
    // array.
    bool known = choice.languageType >= 0 && choice.languageType < static_cast<int>(LanguageCodes.size());
    choice.languageCode = known ? std::string(LanguageCodes[choice.languageType]) : "en";
    return choice;
}
