/*
 * Turns a POSIX locale name into a Windows locale id through a fixed table, and reads the user's
 * locale from the environment unless a test override is set. LcidFromLocaleName splits the name
 * into language, territory and modifier and tries the table from the most exact key down to the
 * bare language, falling back to English (US).
 */
#include "platform/locale.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

struct LocaleRow {
    std::string_view name;  // "ll_CC", "ll_CC@modifier" or "ll" (the language's primary id)
    uint32_t lcid;
};

// Locale names and their Windows locale ids. A bare language gives the id of its main country.
constexpr LocaleRow kLocaleTable[] = {
    {"af", 0x0436},    {"af_ZA", 0x0436}, {"am", 0x045E},          {"am_ET", 0x045E}, {"ar", 0x0401},
    {"ar_SA", 0x0401}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01},       {"ar_LY", 0x1001}, {"ar_DZ", 0x1401},
    {"ar_MA", 0x1801}, {"ar_TN", 0x1C01}, {"ar_OM", 0x2001},       {"ar_YE", 0x2401}, {"ar_SY", 0x2801},
    {"ar_JO", 0x2C01}, {"ar_LB", 0x3001}, {"ar_KW", 0x3401},       {"ar_AE", 0x3801}, {"ar_BH", 0x3C01},
    {"ar_QA", 0x4001}, {"az", 0x042C},    {"az_AZ", 0x042C},       {"be", 0x0423},    {"be_BY", 0x0423},
    {"bg", 0x0402},    {"bg_BG", 0x0402}, {"bn", 0x0445},          {"bn_IN", 0x0445}, {"bn_BD", 0x0845},
    {"bs", 0x141A},    {"bs_BA", 0x141A}, {"ca", 0x0403},          {"ca_ES", 0x0403}, {"cs", 0x0405},
    {"cs_CZ", 0x0405}, {"cy", 0x0452},    {"cy_GB", 0x0452},       {"da", 0x0406},    {"da_DK", 0x0406},
    {"de", 0x0407},    {"de_DE", 0x0407}, {"de_CH", 0x0807},       {"de_AT", 0x0C07}, {"de_LU", 0x1007},
    {"de_LI", 0x1407}, {"el", 0x0408},    {"el_GR", 0x0408},       {"en", 0x0409},    {"en_US", 0x0409},
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},       {"en_NZ", 0x1409}, {"en_IE", 0x1809},
    {"en_ZA", 0x1C09}, {"en_JM", 0x2009}, {"en_BZ", 0x2809},       {"en_TT", 0x2C09}, {"en_ZW", 0x3009},
    {"en_PH", 0x3409}, {"en_IN", 0x4009}, {"en_MY", 0x4409},       {"en_SG", 0x4809}, {"es", 0x0C0A},
    {"es_ES", 0x0C0A}, {"es_MX", 0x080A}, {"es_GT", 0x100A},       {"es_CR", 0x140A}, {"es_PA", 0x180A},
    {"es_DO", 0x1C0A}, {"es_VE", 0x200A}, {"es_CO", 0x240A},       {"es_PE", 0x280A}, {"es_AR", 0x2C0A},
    {"es_EC", 0x300A}, {"es_CL", 0x340A}, {"es_UY", 0x380A},       {"es_PY", 0x3C0A}, {"es_BO", 0x400A},
    {"es_SV", 0x440A}, {"es_HN", 0x480A}, {"es_NI", 0x4C0A},       {"es_PR", 0x500A}, {"es_US", 0x540A},
    {"et", 0x0425},    {"et_EE", 0x0425}, {"eu", 0x042D},          {"eu_ES", 0x042D}, {"fa", 0x0429},
    {"fa_IR", 0x0429}, {"fi", 0x040B},    {"fi_FI", 0x040B},       {"fil", 0x0464},   {"fil_PH", 0x0464},
    {"fr", 0x040C},    {"fr_FR", 0x040C}, {"fr_BE", 0x080C},       {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C},
    {"fr_LU", 0x140C}, {"fr_MC", 0x180C}, {"ga", 0x083C},          {"ga_IE", 0x083C}, {"gl", 0x0456},
    {"gl_ES", 0x0456}, {"he", 0x040D},    {"he_IL", 0x040D},       {"hi", 0x0439},    {"hi_IN", 0x0439},
    {"hr", 0x041A},    {"hr_HR", 0x041A}, {"hr_BA", 0x101A},       {"hu", 0x040E},    {"hu_HU", 0x040E},
    {"hy", 0x042B},    {"hy_AM", 0x042B}, {"id", 0x0421},          {"id_ID", 0x0421}, {"is", 0x040F},
    {"is_IS", 0x040F}, {"it", 0x0410},    {"it_IT", 0x0410},       {"it_CH", 0x0810}, {"ja", 0x0411},
    {"ja_JP", 0x0411}, {"ka", 0x0437},    {"ka_GE", 0x0437},       {"kk", 0x043F},    {"kk_KZ", 0x043F},
    {"km", 0x0453},    {"km_KH", 0x0453}, {"ko", 0x0412},          {"ko_KR", 0x0412}, {"lo", 0x0454},
    {"lo_LA", 0x0454}, {"lt", 0x0427},    {"lt_LT", 0x0427},       {"lv", 0x0426},    {"lv_LV", 0x0426},
    {"mk", 0x042F},    {"mk_MK", 0x042F}, {"mn", 0x0450},          {"mn_MN", 0x0450}, {"ms", 0x043E},
    {"ms_MY", 0x043E}, {"ms_BN", 0x083E}, {"mt", 0x043A},          {"mt_MT", 0x043A}, {"my", 0x0455},
    {"my_MM", 0x0455}, {"nb", 0x0414},    {"nb_NO", 0x0414},       {"ne", 0x0461},    {"ne_NP", 0x0461},
    {"nl", 0x0413},    {"nl_NL", 0x0413}, {"nl_BE", 0x0813},       {"nn", 0x0814},    {"nn_NO", 0x0814},
    {"no", 0x0414},    {"no_NO", 0x0414}, {"pl", 0x0415},          {"pl_PL", 0x0415}, {"pt", 0x0816},
    {"pt_PT", 0x0816}, {"pt_BR", 0x0416}, {"ro", 0x0418},          {"ro_RO", 0x0418}, {"ru", 0x0419},
    {"ru_RU", 0x0419}, {"ru_MD", 0x0819}, {"si", 0x045B},          {"si_LK", 0x045B}, {"sk", 0x041B},
    {"sk_SK", 0x041B}, {"sl", 0x0424},    {"sl_SI", 0x0424},       {"sq", 0x041C},    {"sq_AL", 0x041C},
    {"sr", 0x281A},    {"sr_RS", 0x281A}, {"sr_RS@latin", 0x241A}, {"sr_ME", 0x301A}, {"sv", 0x041D},
    {"sv_SE", 0x041D}, {"sv_FI", 0x081D}, {"sw", 0x0441},          {"sw_KE", 0x0441}, {"ta", 0x0449},
    {"ta_IN", 0x0449}, {"te", 0x044A},    {"te_IN", 0x044A},       {"th", 0x041E},    {"th_TH", 0x041E},
    {"tr", 0x041F},    {"tr_TR", 0x041F}, {"uk", 0x0422},          {"uk_UA", 0x0422}, {"ur", 0x0420},
    {"ur_PK", 0x0420}, {"uz", 0x0443},    {"uz_UZ", 0x0443},       {"vi", 0x042A},    {"vi_VN", 0x042A},
    {"zh", 0x0804},    {"zh_CN", 0x0804}, {"zh_TW", 0x0404},       {"zh_HK", 0x0C04}, {"zh_SG", 0x1004},
    {"zh_MO", 0x1404},
};

// -1 means no override; a signed 64-bit value holds every 32-bit id and the sentinel, so each set
// and read is one atomic operation.
std::atomic<int64_t> gOverride{-1};

// A linear scan returning the first row whose name matches exactly, case included; the keys built
// below are brought to the table's case first.
std::optional<uint32_t> Lookup(std::string_view key) {
    for (const LocaleRow& row : kLocaleTable) {
        if (row.name == key) return row.lcid;
    }
    return std::nullopt;
}

// ASCII only and independent of the C library's current locale.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// "de_DE.UTF-8" gives language "de", territory "DE", no modifier and key "de_DE"; "sr_RS@latin"
// tries "sr_RS@latin", then "sr_RS", then "sr"; "fr-ca" becomes "fr_CA" through the case changes.
uint32_t LcidFromLocaleName(const std::string& name) {
    // language[_territory][.codeset][@modifier]; "-" is accepted in place of "_".
    size_t languageEnd = name.find_first_of("_-.@");
    // With no separator, languageEnd is npos and the whole name is the language.
    std::string language = name.substr(0, languageEnd);
    for (char& c : language) c = Lower(c);
    std::string territory;
    if (languageEnd != std::string::npos && (name[languageEnd] == '_' || name[languageEnd] == '-')) {
        // The territory stops at a codeset or modifier: "zh_TW.Big5" gives "TW".
        size_t territoryEnd = name.find_first_of(".@", languageEnd + 1);
        territory = name.substr(languageEnd + 1,
                                territoryEnd == std::string::npos ? std::string::npos : territoryEnd - languageEnd - 1);
        for (char& c : territory) c = Upper(c);
    }
    std::string modifier;
    // The modifier is everything after the first "@"; "en@euro" tries "en@euro", then "en".
    size_t at = name.find('@');
    if (at != std::string::npos) modifier = name.substr(at + 1);
    // A name starting with a separator, such as ".UTF-8", has no language and gives English (US).
    if (language.empty()) return kLcidEnglishUs;

    std::string full = territory.empty() ? language : language + "_" + territory;
    if (!modifier.empty()) {
        if (std::optional<uint32_t> lcid = Lookup(full + "@" + modifier)) return *lcid;
    }
    if (std::optional<uint32_t> lcid = Lookup(full)) return *lcid;
    // A known language with an unlisted territory, such as "de_BE", takes the bare language's row;
    // "C" and "POSIX" match nothing and give English (US).
    if (std::optional<uint32_t> lcid = Lookup(language)) return *lcid;
    return kLcidEnglishUs;
}

uint32_t UserDefaultLcid() {
    // Any stored value from 0 up is returned as is; only -1 means none.
    int64_t fixed = gOverride.load(std::memory_order_acquire);
    if (fixed >= 0) return static_cast<uint32_t>(fixed);
    // The first set, non-empty variable decides even when it names an unknown locale; later
    // variables are then not read.
    for (const char* setting : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(setting);
        if (value != nullptr && *value != '\0') return LcidFromLocaleName(value);
    }
    return kLcidEnglishUs;
}

void SetUserDefaultLcidOverride(std::optional<uint32_t> lcid) {
    // nullopt stores the -1 sentinel.
    gOverride.store(lcid ? static_cast<int64_t>(*lcid) : -1, std::memory_order_release);
}

}  // namespace platform
