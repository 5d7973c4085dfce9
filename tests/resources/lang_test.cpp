// The language tables, the common configuration and the four embedded fonts as the build ships them.

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kit/model/language_table.h"

namespace fs = std::filesystem;

namespace {

// The eighteen language codes; each names resources/lang/<code>.ini and a key in
// common_config.json, and is the parameter of every LanguageFileTest case.
const std::vector<std::string> kLanguageCodes = {"en", "zh_CN", "ja", "ko",    "zh_TW", "vi", "fr", "id", "it",
                                                 "es", "tr",    "th", "pt_BR", "ar",    "ru", "de", "pl", "ms"};

// Every id the launcher's code, its skins and its templates name, each needing a text.
const std::vector<std::string> kRequiredIds = {"STRING_CONFIRM",
                                               "STRING_CANCEL",
                                               "STRING_NOTICE",
                                               "STRING_GAME_TITLE",
                                               "STRING_SELECT_PATH",
                                               "STRING_GET_GAME",
                                               "STRING_SET_PATH",
                                               "STRING_DOWNLOAD_CONTINUE",
                                               "STRING_DOWNLOAD_ASSET",
                                               "STRING_DOWNLOAD_LAUNCHER",
                                               "STRING_DOWNLOAD_TIME",
                                               "STRING_DOWNLOAD_SPEED",
                                               "STRING_CHECK_ASSET",
                                               "STRING_START_GAME",
                                               "STRING_UPDATE_GAME",
                                               "STRING_DLC_PAUSED",
                                               "STRING_SETTING",
                                               "STRING_TAB_NORMAL",
                                               "STRING_TAB_RESOURCE",
                                               "STRING_TAB_VERSION",
                                               "STRING_START_LABEL",
                                               "STRING_START_CHECKBOX",
                                               "STRING_SHUT_LABEL",
                                               "STRING_SHUT_OPTION_TRAYICON",
                                               "STRING_SHUT_OPTION_EXIT",
                                               "STRING_SHUT_OPTION_NOTICE",
                                               "STRING_SHUT_OPTION_BTN_TRAYICON",
                                               "STRING_SHUT_OPTION_BTN_EXIT",
                                               "STRING_DOWNLOAD_LIMIT",
                                               "STRING_DOWNLOAD_NOLIMIT",
                                               "STRING_DOWNLOAD_LIMIT_TIP",
                                               "STRING_DOWNLOAD_LIMIT_SPEED_RANGE",
                                               "STRING_RESOURCE_LOCAL",
                                               "STRING_RESOURCE_LOCAL_TIP",
                                               "STRING_RESOURCE_FIND",
                                               "STRING_RESOURCE_DIR",
                                               "STRING_RESOURCE_REPAIR",
                                               "STRING_RESOURCE_ONCE_REPAIR",
                                               "STRING_RESOURCE_WAITING",
                                               "STRING_VERSION_LABEL",
                                               "STRING_VERSION_LAUNCHER",
                                               "STRING_VERSION_LAUNCHER_UPDATE",
                                               "STRING_VERSION_GAME",
                                               "STRING_VERSION_GAME_UPDATE",
                                               "STRING_ABOUT",
                                               "STRING_AGREEMENT",
                                               "STRING_PRIVACY",
                                               "STRING_COPYRIGHT",
                                               "STRING_ERROR_NOTICE",
                                               "STRING_ERROR_INVALID_GAME_PATH",
                                               "STRING_ERROR_NEED_DISKSPACE",
                                               "STRING_ERROR_INVALID_DISKSPACE",
                                               "STRING_ERROR_LAUNCHER_FOLDER",
                                               "STRING_ERROR_FOLDER_NAME",
                                               "STRING_ERROR_CHECK_GAME_FAILED",
                                               "STRING_ERROR_UPDATE",
                                               "STRING_ERROR_RETRY",
                                               "STRING_UPDATE_NOTICE",
                                               "STRING_UPDATE_LAUNCHER",
                                               "STRING_NOTIFYTRAY_OPEN",
                                               "STRING_NOTIFYTRAY_EXIT",
                                               "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD",
                                               "STRING_INSTALL_GAME",
                                               "STRING_INSTALL_DIRECTORY",
                                               "STRING_INSTALL_CHANGE",
                                               "STRING_INSTALL_NEED_SPACE",
                                               "STRING_INSTALL_FREE_SPACE",
                                               "STRING_INSTALL_INSTALL",
                                               "STRING_PREDLC_TITLE",
                                               "STRING_PREDLC_BEFORE",
                                               "STRING_PREDLC_DOWNLOAD",
                                               "STRING_PREDLC_PAUSE",
                                               "STRING_PREDLC_FINISH",
                                               "STRING_PREDLC_CONTINUE",
                                               "STRING_PREDLC_WND_TITLE",
                                               "STRING_PREDLC_WND_INFO",
                                               "STRING_PREDLC_WND_SIZE",
                                               "STRING_PREDLC_WND_SPACE",
                                               "STRING_PREDLC_TIP_INFO",
                                               "STRING_PREDLC_TIP_SIZE",
                                               "STRING_PREDLC_TIP_TIME",
                                               "STRING_PREDLC_TIP_SPEED",
                                               "STRING_PREDLC_LIMIT",
                                               "STRING_PREDLC_LIMIT_TIP",
                                               "STRING_ERROR_DLC_OCCUPIED",
                                               "STRING_ERROR_DLC_LAST",
                                               "STRING_ERROR_DLC_OUTDATED",
                                               "STRING_ERROR_DLC_FIRST",
                                               "STRING_ERROR_DLC_CLOSE",
                                               "STRING_JUMP_VIEW",
                                               "STRING_JUMP_FAQ",
                                               "STRING_JUMP_ADVISE",
                                               "STRING_JUMP_COMMUNITY",
                                               "STRING_QRCODE_FACEBOOK",
                                               "STRING_QRCODE_GOOGLE"};

// The repair option deliberately has no tip text in any language.
const char kAlwaysEmptyId[] = "STRING_RESOURCE_REPAIR_TIP";

// English texts the code shows as they are written here.
const std::map<std::string, std::string> kEnglishTexts = {
    {"STRING_CONFIRM", "CONFIRM"},
    {"STRING_CANCEL", "CANCEL"},
    {"STRING_NOTICE", "Warning"},
    {"STRING_GAME_TITLE", "Varneth"},
    {"STRING_INSTALL_GAME", "INSTALL VARNETH"},
    {"STRING_SELECT_PATH", "Select Directory"},
    {"STRING_GET_GAME", "DOWNLOAD"},
    {"STRING_DOWNLOAD_CONTINUE", "CONTINUE"},
    {"STRING_START_GAME", "START"},
    {"STRING_UPDATE_GAME", "UPDATE"},
    {"STRING_DLC_PAUSED", "PAUSED"},
    {"STRING_DOWNLOAD_ASSET", "Downloading game resources: %ls"},
    {"STRING_DOWNLOAD_LAUNCHER", "Update Launcher: %ls"},
    {"STRING_DOWNLOAD_TIME", "Time remaining: %ls"},
    {"STRING_DOWNLOAD_SPEED", "Download speed: %ls/S"},
    {"STRING_CHECK_ASSET", "Check Resources"},
    {"STRING_RESOURCE_WAITING", "Resources loading, please wait..."},
    {"STRING_TAB_NORMAL", "General Settings"},
    {"STRING_TAB_RESOURCE", "Game Resources"},
    {"STRING_TAB_VERSION", "Version Info"},
    {"STRING_SHUT_OPTION_NOTICE", "Click the Close button to:"},
    {"STRING_SHUT_OPTION_TRAYICON", "Minimize to system tray"},
    {"STRING_SHUT_OPTION_EXIT", "Exit Launcher"},
    {"STRING_DOWNLOAD_LIMIT_TIP", "Limits the download speed of the game and launcher."},
    {"STRING_DOWNLOAD_LIMIT_SPEED_RANGE", "KB/S (100-10240)"},
    {"STRING_PREDLC_LIMIT_TIP", "Limits the speed of pre-downloads."},
    {"STRING_RESOURCE_LOCAL_TIP", "Navigate to the installation directory to launch the game"},
    {"STRING_VERSION_LABEL", "Current version: %s"},
    {"STRING_ERROR_NOTICE", "NOTICE"},
    {"STRING_ERROR_INVALID_GAME_PATH",
     "Game resources not found. Please check file path, or download the newest game resources."},
    {"STRING_ERROR_INVALID_DISKSPACE", "Unable to calculate available disk space. Select another directory."},
    {"STRING_ERROR_LAUNCHER_FOLDER", "This directory belongs to the launcher itself. Select another directory."},
    {"STRING_ERROR_FOLDER_NAME", "The name of this directory cannot be read. Select another directory."},
    {"STRING_ERROR_CHECK_GAME_FAILED", "File check failed, please try again."},
    {"STRING_ERROR_UPDATE", "Update error. Please try again."},
    {"STRING_ERROR_RETRY", "Retry"},
    {"STRING_UPDATE_NOTICE", "UPDATE NOTICE"},
    {"STRING_UPDATE_LAUNCHER", "A new version of the Launcher has been downloaded. Reset and update?"},
    {"STRING_NOTIFYTRAY_OPEN", "Open main window"},
    {"STRING_NOTIFYTRAY_EXIT", "Exit"},
    {"STRING_CLOSE_CONFIRM_FOR_DOWNLOAD", "Exiting the Launcher will interrupt your download. Proceed?"},
    {"STRING_INSTALL_NEED_SPACE", "Required disk space: %ls"},
    {"STRING_INSTALL_FREE_SPACE", "Available disk space: %ls"},
    {"STRING_PREDLC_BEFORE", "Download"},
    {"STRING_PREDLC_CONTINUE", "Continue"},
    {"STRING_PREDLC_DOWNLOAD", "Downloading"},
    {"STRING_PREDLC_PAUSE", "Paused"},
    {"STRING_ERROR_DLC_OCCUPIED", "Pre-downloading will start once other downloads are complete."},
    {"STRING_ERROR_DLC_LAST", "Your game is up-to-date."},
    {"STRING_ERROR_DLC_OUTDATED", "Pre-download version is too old."},
    {"STRING_ERROR_DLC_FIRST", "Please update the game before commencing pre-download."},
    {"STRING_ERROR_DLC_CLOSE", "Pre-downloads disabled"},
};

// Share of a translated table's texts that may read exactly as the English ones (brand names, units,
// words a language borrows).
constexpr double kMaxShareLikeEnglish = 0.06;

// All paths here start from LAUNCHER_SOURCE_DIR, a macro the build must define.
fs::path SourceDir() { return fs::path(LAUNCHER_SOURCE_DIR); }
// For example "fr" maps to <source>/resources/lang/fr.ini.
fs::path LanguageFile(const std::string& code) { return SourceDir() / "resources" / "lang" / (code + ".ini"); }

// Reads the file as raw bytes; a missing or unreadable file gives an empty string, which callers
// either check for or which then fails their lookups.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Drops leading and trailing spaces and bytes below 30, which covers tabs and the carriage return
// of a CRLF line; for example "\tSTRING_OK = Yes \r" becomes "STRING_OK = Yes", inner spaces kept.
// Text made only of such bytes gives "".
std::string Trim(const std::string& text) {
    auto keep = [](unsigned char c) { return c != ' ' && c >= 30; };
    auto begin = std::find_if(text.begin(), text.end(), keep);
    auto end = std::find_if(text.rbegin(), text.rend(), keep).base();
    return begin < end ? std::string(begin, end) : std::string();
}

// Splits on '\n' only; a final line without a newline is still returned, and CR bytes stay for
// Trim to remove.
std::vector<std::string> Lines(const std::string& content) {
    std::vector<std::string> lines;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A file's definitions in order, as (id, text); every line must be blank, a comment or one definition.
struct ParsedFile {
    std::vector<std::pair<std::string, std::string>> definitions;
    std::vector<std::string> badLines;
};

// Each trimmed line is skipped if blank or starting with ';'; otherwise it must hold exactly one
// '=' with a non-empty trimmed id free of ';' and a non-empty trimmed text. For example "A = b"
// gives ("A", "b"), while "A=b=c", "A=" and "=b" go to badLines.
ParsedFile ParseStrictly(const std::string& content) {
    ParsedFile parsed;
    for (const std::string& raw : Lines(content)) {
        const std::string line = Trim(raw);
        if (line.empty() || line.front() == ';') continue;
        const auto sign = line.find('=');
        const bool oneSign = sign != std::string::npos && line.find('=', sign + 1) == std::string::npos;
        const std::string id = oneSign ? Trim(line.substr(0, sign)) : std::string();
        const std::string text = oneSign ? Trim(line.substr(sign + 1)) : std::string();
        // An empty text counts as bad too, so an id cannot be defined as blank in a file.
        if (id.empty() || text.empty() || id.find(';') != std::string::npos) {
            parsed.badLines.push_back(line);
            continue;
        }
        parsed.definitions.emplace_back(id, text);
    }
    return parsed;
}

// The printf-style and numbered placeholders of a text, sorted (a language may reorder them).
std::vector<std::string> Placeholders(const std::string& text) {
    // Matches %s, %d, %ls, %ld, the escaped %% and numbered {0}-style markers; other % forms are
    // not collected. Sorting lets "%ls of %d" and "%d: %ls" compare equal as ["%d", "%ls"].
    static const std::regex pattern(R"(%l?[sd]|%%|\{[0-9]+\})");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    std::sort(found.begin(), found.end());
    return found;
}

// Every "STRING_..." id the theme's skin and template files name.
std::set<std::string> IdsUsedBySkins() {
    std::set<std::string> ids;
    const fs::path themes = SourceDir() / "resources" / "themes";
    // Without a themes folder the set is empty and the skin checks pass trivially.
    if (!fs::exists(themes)) return ids;
    static const std::regex pattern("STRING_[A-Z0-9_]+");
    for (const auto& entry : fs::recursive_directory_iterator(themes)) {
        // Only .xml files under the themes tree, at any depth, are scanned.
        if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
        const std::string content = ReadFile(entry.path());
        for (auto it = std::sregex_iterator(content.begin(), content.end(), pattern); it != std::sregex_iterator();
             ++it)
            ids.insert(it->str());
    }
    // The always-empty id is removed so the skin check does not demand a text for it.
    ids.erase(kAlwaysEmptyId);
    return ids;
}

std::unique_ptr<kit::LanguageTable> LoadTable(const std::string& code) {
    auto table = std::make_unique<kit::LanguageTable>();
    // The table is loaded from the file's raw bytes; a missing file hands it an empty string.
    table->Load(ReadFile(LanguageFile(code)));
    return table;
}

class LanguageFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LanguageFileTest, EveryLineIsACommentOrOneDefinitionAndNoIdRepeats) {
    const std::string content = ReadFile(LanguageFile(GetParam()));
    // An empty read fails here with the file's path, before the other checks could pass vacuously.
    ASSERT_FALSE(content.empty()) << LanguageFile(GetParam());
    // A signature would stick to the first line's id.
    EXPECT_FALSE(content.starts_with("\xEF\xBB\xBF"));
    const ParsedFile parsed = ParseStrictly(content);
    // The streamed message is evaluated only when the check fails, so front() is reached only when
    // there is at least one bad line.
    EXPECT_TRUE(parsed.badLines.empty()) << parsed.badLines.front();
    std::map<std::string, int> seen;
    // ++seen[id] reaches 2 on the second definition of an id, failing with that id.
    for (const auto& [id, text] : parsed.definitions) EXPECT_EQ(++seen[id], 1) << id << " defined twice";
    // Texts are single lines: an escaped line break would show up inside a one-line label.
    EXPECT_EQ(content.find("\\n"), std::string::npos);
    EXPECT_EQ(content.find("\\r"), std::string::npos);
}

TEST_P(LanguageFileTest, DefinesEveryIdTheCodeAndSkinsUse) {
    const auto table = LoadTable(GetParam());
    // Every required id must resolve to a non-empty text; ids found in skins are checked the same
    // way and tagged "(skin)" in failures.
    for (const std::string& id : kRequiredIds) EXPECT_FALSE(table->GetText(id).empty()) << id;
    for (const std::string& id : IdsUsedBySkins()) EXPECT_FALSE(table->GetText(id).empty()) << id << " (skin)";
    // The repair tip id must stay empty in every language.
    EXPECT_TRUE(table->GetText(kAlwaysEmptyId).empty());
}

TEST_P(LanguageFileTest, HoldsTheSameIdsAndPlaceholdersAsEnglish) {
    // English is the reference, parsed by the same strict rules and compared id by id.
    const ParsedFile english = ParseStrictly(ReadFile(LanguageFile("en")));
    const ParsedFile parsed = ParseStrictly(ReadFile(LanguageFile(GetParam())));
    // Building a map drops repeated ids, keeping the first; the duplicate test reports those
    // separately.
    std::map<std::string, std::string> texts(parsed.definitions.begin(), parsed.definitions.end());
    // Equal counts plus every English id being present mean both files hold the same ids, as long
    // as English has no repeats.
    ASSERT_EQ(texts.size(), english.definitions.size());
    for (const auto& [id, englishText] : english.definitions) {
        ASSERT_TRUE(texts.count(id)) << id;
        // Placeholders must match as sorted lists, so a translation may reorder them but not add,
        // drop or change one; "%ls" against "%s" fails.
        EXPECT_EQ(Placeholders(texts[id]), Placeholders(englishText)) << id << ": " << texts[id];
    }
}

TEST_P(LanguageFileTest, IsATranslationNotAnEnglishCopy) {
    // English would trivially equal itself.
    if (GetParam() == "en") GTEST_SKIP() << "the reference language";
    const auto english = LoadTable("en");
    const auto table = LoadTable(GetParam());
    int same = 0;
    for (const std::string& id : kRequiredIds)
        if (table->GetText(id) == english->GetText(id)) ++same;
    // The limit truncates to an int: with 95 required ids, 0.06 × 95 = 5.7 allows at most 5 texts
    // identical to English.
    EXPECT_LE(same, static_cast<int>(kMaxShareLikeEnglish * kRequiredIds.size()))
        << same << " of " << kRequiredIds.size() << " texts read as in English";
    // The product's name stays as it is.
    EXPECT_NE(table->GetText("STRING_INSTALL_GAME").find_first_of("Vv"), std::string::npos);
}

// Each case is named by its code, e.g. zh_CN, which gtest accepts since it has only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(AllLanguages, LanguageFileTest, ::testing::ValuesIn(kLanguageCodes),
                         [](const auto& info) { return info.param; });

TEST(EnglishTable, KeepsTheTextsTheLauncherShows) {
    const auto table = LoadTable("en");
    // Each listed English text must match exactly, including its placeholders and punctuation.
    for (const auto& [id, text] : kEnglishTexts) EXPECT_EQ(table->GetText(id), text) << id;
}

// The Arabic download lines read label first, like every other language; the right-to-left paragraph puts
// the label at the right and the value left of it.
TEST(ArabicTable, ReadsTheDownloadLabelFirst) {
    const auto table = LoadTable("ar");
    for (const char* id :
         {"STRING_DOWNLOAD_ASSET", "STRING_DOWNLOAD_LAUNCHER", "STRING_DOWNLOAD_TIME", "STRING_DOWNLOAD_SPEED"}) {
        std::string text = table->GetText(id);
        // Each text must not open with the value placeholder and must contain ": %ls", that is
        // label, colon, then value.
        EXPECT_FALSE(text.starts_with("%ls")) << id;
        EXPECT_NE(text.find(": %ls"), std::string::npos) << id;
    }
}

// --- common_config.json ---------------------------------------------------------------------------

const std::set<std::string> kCommunityIcons = {"appmedia",      "Bahamut", "cafenaver", "discord", "facebook",
                                               "facebookgroup", "faq",     "Instagram", "mycard",  "Reddit",
                                               "twitter",       "vk",      "youtube"};
// Every privacy, service, FAQ and forum address must begin with this prefix.
const char kPlaceholderSite[] = "https://varneth.example/";

// A parse failure is recorded without stopping the case; lookups on the returned value then read
// missing members as null, and the later checks fail on them.
Json::Value LoadCommonConfig() {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(ReadFile(SourceDir() / "resources" / "common_config.json"));
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    return root;
}

// Accepts only a full match of ../menu/img_icon_<name>_<state>.png whose state equals the one
// asked for and whose name is in kCommunityIcons; "../menu/img_icon_discord_hovered.png" passes
// for "hovered" but not for "normal", and a non-string value is rejected.
bool IsIconImage(const Json::Value& value, const std::string& state) {
    if (!value.isString()) return false;
    static const std::regex pattern(R"(\.\./menu/img_icon_(.+)_(normal|hovered)\.png)");
    std::smatch match;
    const std::string image = value.asString();
    return std::regex_match(image, match, pattern) && match[2] == state && kCommunityIcons.count(match[1]);
}

// A non-string, or a string outside the placeholder site, fails.
bool IsPlaceholderAddress(const Json::Value& value) {
    return value.isString() && value.asString().starts_with(kPlaceholderSite);
}

TEST(CommonConfig, GivesTitlesAndLegalLinksInEveryLanguage) {
    const Json::Value config = LoadCommonConfig();
    for (const std::string& code : kLanguageCodes) {
        SCOPED_TRACE(code);
        // config is const, so indexing missing keys yields null values instead of adding members,
        // and the isObject check catches a missing language.
        const Json::Value& titles = config["Titles"][code];
        ASSERT_TRUE(titles.isObject());
        for (const char* key : {"title_main", "title_sub"}) {
            ASSERT_TRUE(titles[key].isString()) << key;
            EXPECT_FALSE(titles[key].asString().empty()) << key;
            if (code != "en") {
                // Apart from English, each title must differ from the English one, so a copied
                // title fails.
                EXPECT_NE(titles[key], config["Titles"]["en"][key]) << key;
            }
        }
        // Privacy and Service must each give an address for every language code.
        EXPECT_TRUE(IsPlaceholderAddress(config["Privacy"][code]));
        EXPECT_TRUE(IsPlaceholderAddress(config["Service"][code]));
    }
}

TEST(CommonConfig, GivesCommunityButtonsWithKnownIconsInEveryLanguage) {
    const Json::Value config = LoadCommonConfig();
    // The FAQ button has one pair of images for all languages, while url and Tooltips are given
    // per language.
    const Json::Value& faq = config["FAQ"];
    EXPECT_TRUE(IsIconImage(faq["NormalImage"], "normal"));
    EXPECT_TRUE(IsIconImage(faq["HotImage"], "hovered"));
    for (const std::string& code : kLanguageCodes) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(IsPlaceholderAddress(faq[code]["url"]));
        EXPECT_TRUE(faq[code]["Tooltips"].isString());
        const Json::Value& forum = config["Forum"][code];
        ASSERT_TRUE(forum.isArray());
        // Every language needs at least one forum button.
        ASSERT_GT(forum.size(), 0u);
        std::set<std::string> names;
        for (const Json::Value& button : forum) {
            ASSERT_TRUE(button["name"].isString());
            const std::string name = button["name"].asString();
            // insert returns false for a name already seen, so a button listed twice in one
            // language fails.
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
            EXPECT_TRUE(IsIconImage(button["NormalImage"], "normal")) << name;
            EXPECT_TRUE(IsIconImage(button["HotImage"], "hovered")) << name;
            EXPECT_TRUE(IsPlaceholderAddress(button["url"])) << name;
            // Tooltips must be a string but may be empty.
            EXPECT_TRUE(button["Tooltips"].isString()) << name;
        }
    }
}

#ifdef LAUNCHER_SKIN_IMAGES_DIR
// Every button image the configuration names is one the theme's image build renders; names resolve
// from the main window's skin folder.
TEST(CommonConfig, NamesOnlyImagesTheThemeHas) {
    const Json::Value config = LoadCommonConfig();
    // Image names are relative to the main window's folder, so "../menu/..." resolves into the
    // sibling menu folder.
    const fs::path mainFolder = fs::path(LAUNCHER_SKIN_IMAGES_DIR) / "main";
    // A set checks each distinct image once, however many languages use it.
    std::set<std::string> images = {config["FAQ"]["NormalImage"].asString(), config["FAQ"]["HotImage"].asString()};
    for (const std::string& code : kLanguageCodes)
        for (const Json::Value& button : config["Forum"][code]) {
            images.insert(button["NormalImage"].asString());
            images.insert(button["HotImage"].asString());
        }
    for (const std::string& image : images)
        EXPECT_TRUE(fs::is_regular_file((mainFolder / image).lexically_normal())) << image;
}
#endif

// --- the four embedded fonts ----------------------------------------------------------------------

struct FontCase {
    const char* fileName;
    const char* family;
    const char* style;
};

// Each file in LAUNCHER_FONT_DIR, with the family and style its Windows English name records must
// give.
const FontCase kFonts[] = {
    {"LomaN.ttf", "Loma", "Regular"},
    {"LomaB.ttf", "Loma", "Bold"},
    {"SourceHanSansCNRegular.ttf", "Noto Sans CJK SC", "Regular"},
    {"SourceHanSansCNBold.ttf", "Noto Sans CJK SC", "Bold"},
};

// Reads four bytes as a big-endian number, e.g. 00 01 00 00 gives 0x00010000; at() throws if the
// read passes the end, which gtest reports as a failure of the case.
std::uint32_t Be32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}
// Two-byte big-endian read, bounds-checked the same way.
std::uint16_t Be16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes.at(at)) << 8) |
                                      static_cast<unsigned char>(bytes.at(at + 1)));
}

// The tables of one single-face sfnt file by tag, as (offset, length), each checked to lie inside.
std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> SfntTables(const std::string& bytes) {
    std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> tables;
    // The table count sits at byte 4 of the header and the 16-byte table records start at byte 12,
    // each holding tag, checksum, offset and length.
    const std::uint16_t count = Be16(bytes, 4);
    for (std::uint16_t i = 0; i < count; ++i) {
        // For record 2 the record starts at 12 + 32 = 44, its offset is read at 52 and its length
        // at 56.
        const std::size_t record = 12 + 16u * i;
        const std::uint32_t offset = Be32(bytes, record + 8);
        const std::uint32_t length = Be32(bytes, record + 12);
        // The sum is taken in 64 bits so a large offset plus length cannot wrap around and pass.
        EXPECT_LE(std::uint64_t{offset} + length, bytes.size()) << bytes.substr(record, 4);
        // The first four bytes of a record are its tag, e.g. "name" or "OS/2"; a repeated tag
        // keeps the last record.
        tables[bytes.substr(record, 4)] = {offset, length};
    }
    return tables;
}

// A Windows-platform English name of the font (UTF-16BE, shown here as ASCII).
std::string WindowsName(const std::string& bytes, std::uint32_t nameTable, std::uint16_t nameId) {
    // In the name table, the record count is at byte 2, the offset of the string storage at byte
    // 4, and 12-byte records start at byte 6.
    const std::uint16_t count = Be16(bytes, nameTable + 2);
    const std::uint32_t strings = nameTable + Be16(bytes, nameTable + 4);
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint32_t record = nameTable + 6 + 12u * i;
        // Only the record whose platform, language and name id match the Windows English record
        // asked for is taken; the first such record wins, and none gives an empty string.
        if (Be16(bytes, record) != 3 || Be16(bytes, record + 4) != 0x409 || Be16(bytes, record + 6) != nameId) continue;
        const std::uint16_t length = Be16(bytes, record + 8);
        const std::uint32_t start = strings + Be16(bytes, record + 10);
        std::string name;
        // Each two-byte unit becomes one char holding its low byte, which is exact for ASCII
        // names; a length of 8 gives 4 characters, and an odd last byte is dropped.
        for (std::uint16_t k = 0; k + 1 < length; k += 2) name += static_cast<char>(Be16(bytes, start + k));
        return name;
    }
    return {};
}

TEST(EmbeddedFonts, AreSingleFaceFontsOfTheChosenFamilies) {
    for (const FontCase& font : kFonts) {
        SCOPED_TRACE(font.fileName);
        const std::string bytes = ReadFile(fs::path(LAUNCHER_FONT_DIR) / font.fileName);
        // Rules out a missing or truncated file before any header field is read.
        ASSERT_GT(bytes.size(), 1024u);
        const std::uint32_t version = Be32(bytes, 0);
        // Only the two sfnt version values of a single face are accepted; any other header value
        // fails here.
        EXPECT_TRUE(version == 0x00010000u || version == 0x4F54544Fu) << "not a single TrueType/OpenType face";
        const auto tables = SfntTables(bytes);
        // Tables every usable face needs; a missing one is reported by its tag.
        for (const char* tag : {"cmap", "head", "hhea", "hmtx", "maxp", "name", "OS/2", "post"})
            EXPECT_TRUE(tables.count(tag)) << tag;
        // Outlines must come either as glyf or as CFF data.
        EXPECT_TRUE(tables.count("glyf") || tables.count("CFF ")) << "no outlines";
        // at() below needs the name table, so its absence ends the case here.
        ASSERT_TRUE(tables.count("name"));
        const std::uint32_t nameTable = tables.at("name").first;
        // Name id 1 must give the family and name id 2 the style, as listed in kFonts.
        EXPECT_EQ(WindowsName(bytes, nameTable, 1), font.family);
        EXPECT_EQ(WindowsName(bytes, nameTable, 2), font.style);
    }
}

}  // namespace
