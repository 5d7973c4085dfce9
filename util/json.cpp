#include "util/json.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "util/files.h"

namespace {

// A value's text form: a string unchanged, a number or boolean as its JSON text, null as an empty text.
// Objects and arrays have none.
bool TextForm(const Json::Value& value, std::string& text) {
    if (value.isObject() || value.isArray()) return false;
    text = value.asString();
    return true;
}

void AppendTextForms(const Json::Value& array, std::vector<std::string>& list) {
    std::string text;
    for (const Json::Value& element : array) {
        if (TextForm(element, text)) list.push_back(text);
    }
}

std::string WriteWith(const Json::Value& value, const char* indentation, bool bytesAsTheyStand) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    builder["emitUTF8"] = bytesAsTheyStand;
    return Json::writeString(builder, value);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of the well-formed UTF-8 sequence at text[at] and its length; 0 when none starts there
// (a stray byte, a cut sequence, an overlong form, a surrogate or a value beyond U+10FFFF).
size_t DecodeUtf8(const std::string& text, size_t at, uint32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t smallest = 0;
    if (lead >= 0xC0 && lead < 0xE0) {
        length = 2, smallest = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3, smallest = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        length = 4, smallest = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte)) return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

void AppendUnitEscape(uint32_t unit, std::string& out) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
    out += escape;
}

// Every well-formed character outside ASCII becomes \u escapes of its UTF-16 code units, as the writer makes
// them on its own; bytes that are not UTF-8 stay as they stand, so a path that is not UTF-8 reads back whole.
// Outside ASCII, the writer's text holds bytes only inside strings.
std::string EscapeUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t codePoint = 0;
        const size_t length = static_cast<unsigned char>(text[at]) < 0x80 ? 0 : DecodeUtf8(text, at, codePoint);
        if (length == 0) {
            out += text[at++];
            continue;
        }
        if (codePoint < 0x10000) {
            AppendUnitEscape(codePoint, out);
        } else {
            AppendUnitEscape(0xD800 + ((codePoint - 0x10000) >> 10), out);
            AppendUnitEscape(0xDC00 + ((codePoint - 0x10000) & 0x3FF), out);
        }
        at += length;
    }
    return out;
}

}  // namespace

bool ParseJson(const std::string& text, Json::Value& value, std::string& errors) {
    if (text.empty()) return false;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string messages;
    bool ok = false;
    try {
        ok = reader->parse(text.data(), text.data() + text.size(), &parsed, &messages);
    } catch (const Json::Exception& tooDeep) {
        // The reader throws on nesting beyond its stack limit; that is malformed input like any other.
        messages = tooDeep.what();
    }
    errors = messages;
    if (!ok || !messages.empty()) return false;
    value = std::move(parsed);
    return true;
}

std::string JsonToText(const Json::Value& value) { return EscapeUtf8(WriteWith(value, "\t", true)); }

std::string JsonToCompactText(const Json::Value& value) { return WriteWith(value, "", false); }

bool FindJsonValue(const Json::Value& value, const std::string& key, Json::Value& found) {
    if (!value.isObject()) return false;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.name() == key && !it->isNull()) {
            found = *it;
            return true;
        }
        if (it->isArray()) {
            for (const Json::Value& element : *it) {
                if (FindJsonValue(element, key, found)) return true;
            }
        }
    }
    return false;
}

bool GetJsonStringList(const Json::Value& document, const std::string& key, std::vector<std::string>& list) {
    list.clear();
    Json::Value found;
    if (!FindJsonValue(document, key, found)) return false;
    std::string text;
    if (found.isArray()) {
        AppendTextForms(found, list);
    } else if (TextForm(found, text)) {
        list.push_back(text);
    }
    return !list.empty();
}

bool WriteJsonStringList(const std::string& path, const std::vector<std::string>& list) {
    Json::Value array(Json::arrayValue);
    for (const std::string& name : list) array.append(name);
    return WriteFileAtomic(path, JsonToText(array));
}

bool ReadJsonStringList(const std::string& path, std::vector<std::string>& list) {
    std::string text;
    Json::Value root;
    std::string errors;
    if (!ReadTextFile(path, text) || !ParseJson(text, root, errors) || !root.isArray()) return false;
    AppendTextForms(root, list);
    return true;
}
