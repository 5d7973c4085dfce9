#include "util/json.h"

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

std::string WriteWith(const Json::Value& value, const char* indentation) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = indentation;
    return Json::writeString(builder, value);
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

std::string JsonToText(const Json::Value& value) { return WriteWith(value, "\t"); }

std::string JsonToCompactText(const Json::Value& value) { return WriteWith(value, ""); }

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
