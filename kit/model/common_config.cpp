/*
 * Turns a skin's common configuration JSON into the titles, link addresses and community buttons
 * for one UI language. LoadCommonConfig reads the text from the skin's archive, or else from its
 * built-in archive, and hands it to ParseCommonConfig. The parser builds a fresh CommonConfig and
 * moves it into the caller's only when the text parses. Every lookup goes through FindMember, so a
 * section or field may sit directly in its object or inside an array member of it.
 */
#include "kit/model/common_config.h"

#include <json/json.h>

#include <cstdio>
#include <memory>

#include "kit/model/resource_archive.h"
#include "kit/model/skin.h"

namespace kit {
namespace {

// A three-byte leading marker is dropped so text saved with it still parses; the reader's error
// text is collected but not used, so callers learn only success or failure.
bool ParseJsonText(std::string_view text, Json::Value& out) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const Json::Exception&) {
        // Nesting beyond the reader's stack limit: as unparsable as any other broken text.
        return false;
    }
}

// The first member of the name that is not null, searched in name order, descending into array
// members (not into object members).
bool FindMember(const Json::Value& value, const std::string& key, Json::Value& out) {
    // Arrays and scalars hold no named members, so searching a null value, such as an absent
    // section, finds nothing and leaves `out` as it was.
    if (!value.isObject()) return false;
    for (const std::string& name : value.getMemberNames()) {
        const Json::Value& member = value[name];
        if (name == key && !member.isNull()) {
            out = member;
            return true;
        }
        if (member.isArray()) {
            for (const Json::Value& element : member) {
                if (FindMember(element, key, out)) return true;
            }
        }
    }
    return false;
}

// Empty both when the key is missing and when its value is not a string, for example a number
// given for an image.
std::string StringMember(const Json::Value& value, const std::string& key) {
    Json::Value found;
    return FindMember(value, key, found) && found.isString() ? found.asString() : std::string();
}

// The section's member for the language, else its "en" member; null when neither is there.
Json::Value LanguageMember(const Json::Value& root, const std::string& section, const std::string& language) {
    Json::Value sectionValue;
    Json::Value chosen;
    if (!FindMember(root, section, sectionValue)) return Json::Value();
    // The language code is compared exactly as given, so a code the section lacks falls through to
    // "en".
    if (FindMember(sectionValue, language, chosen)) return chosen;
    if (FindMember(sectionValue, "en", chosen)) return chosen;
    return Json::Value();
}

// Each entry becomes one button keyed "Forum_" plus its name. An entry without a string name or
// without either image is skipped whole, adding neither a button nor an address. Two entries with
// one name both get buttons, and the later url replaces the earlier in links.
void ReadForum(const Json::Value& forum, CommonConfig& config) {
    if (!forum.isArray()) return;
    for (const Json::Value& entry : forum) {
        Json::Value name;
        if (!FindMember(entry, "name", name) || !name.isString()) continue;
        JumpLink link{StringMember(entry, "NormalImage"), StringMember(entry, "HotImage"),
                      StringMember(entry, "Tooltips"), "Forum_" + name.asString()};
        if (link.image.empty() || link.hotImage.empty()) continue;
        config.links[link.key] = StringMember(entry, "url");
        config.jumpLinks.push_back(std::move(link));
    }
}

// The FAQ images come from the FAQ section itself, the tooltip and url from its language member; a
// missing language member leaves those empty but still yields the button when both images are
// there.
void ReadFaq(const Json::Value& root, const std::string& language, CommonConfig& config) {
    Json::Value faq;
    if (!FindMember(root, "FAQ", faq)) return;
    JumpLink link{StringMember(faq, "NormalImage"), StringMember(faq, "HotImage"), {}, "FAQ"};
    Json::Value local = LanguageMember(root, "FAQ", language);
    link.tooltip = StringMember(local, "Tooltips");
    if (link.image.empty() || link.hotImage.empty()) return;
    config.links["FAQ"] = StringMember(local, "url");
    config.jumpLinks.push_back(std::move(link));
}

bool LoadCommonConfigFrom(const ResourceArchive& archive, const Skin& skin, std::string_view languageCode,
                          CommonConfig& config) {
    // The plain name is tried only when the underscored one cannot be read, not when its text
    // fails to parse.
    auto text = archive.Read(skin.ThemeEntry("common_config_.json"), kMaxCommonConfigBytes);
    if (!text) text = archive.Read(skin.ThemeEntry("common_config.json"), kMaxCommonConfigBytes);
    return text && ParseCommonConfig(*text, languageCode, config);
}

}  // namespace

bool ParseCommonConfig(std::string_view json, std::string_view languageCode, CommonConfig& config) {
    Json::Value root;
    // Any other kind of JSON holds no section: the lists come out empty.
    if (!ParseJsonText(json, root)) return false;
    const std::string language(languageCode);
    CommonConfig result;
    Json::Value titles = LanguageMember(root, "Titles", language);
    for (const char* key : {"title_main", "title_sub"}) {
        Json::Value title;
        // Only string titles are kept; a missing or non-string title leaves its key absent rather
        // than empty.
        if (FindMember(titles, key, title) && title.isString()) result.titles[key] = title.asString();
    }
    for (const char* key : {"Privacy", "Service"}) {
        Json::Value address = LanguageMember(root, key, language);
        if (address.isString()) result.links[key] = address.asString();
    }
    // Forum buttons are appended before the FAQ button, which fixes the order of jumpLinks.
    ReadForum(LanguageMember(root, "Forum", language), result);
    ReadFaq(root, language, result);
    config = std::move(result);
    return true;
}

// The built-in archive is a second try only when it exists and is open; the notice is written
// before that try, whatever its outcome.
bool LoadCommonConfig(const Skin& skin, std::string_view languageCode, CommonConfig& config) {
    if (LoadCommonConfigFrom(skin.Archive(), skin, languageCode, config)) return true;
    const ResourceArchive* builtIn = skin.BuiltInArchive();
    if (builtIn == nullptr || !builtIn->IsOpen()) return false;
    std::fprintf(stderr,
                 "common configuration cannot be read within %zu bytes or is no JSON: the built-in one serves\n",
                 kMaxCommonConfigBytes);
    return LoadCommonConfigFrom(*builtIn, skin, languageCode, config);
}

}  // namespace kit
