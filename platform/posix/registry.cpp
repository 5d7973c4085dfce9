/*
 * Implements a registry-style key and value API on a file store, and mirrors the Run keys into
 * desktop autostart entries. RegistryKey methods and the free key functions go through
 * detail::ReadStore or detail::ChangeStore, each of which loads the whole store under a file lock
 * for a single call. Setting a string under a Run key also writes a .desktop file whose Exec line
 * is rebuilt from the value's command line; deleting the value, or replacing it with a number,
 * removes that file. Value names match ignoring ASCII case.
 */
#include "platform/registry.h"

#include <unistd.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/posix/registry_store.h"
#include "platform/runtime_paths.h"

namespace platform {
namespace {

using detail::RegistryStore;
using detail::StoredKey;
using detail::StoredValue;

bool IsRunKey(const std::string& path) {
    std::string trimmed = detail::TrimKeyPath(path);
    // Outer backslashes and letter case are ignored, so a Run path with extra leading backslashes
    // or different casing still matches.
    return detail::SameName(trimmed, kRunKey32) || detail::SameName(trimmed, kRunKey64);
}

// Escapes for a Desktop Entry string value.
std::string EscapeDesktopString(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

std::string AutostartFile(const std::string& valueName) {
    std::string name;
    for (char c : valueName) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '-' || c == '.';
        // Characters other than letters, digits, '_', '-' and '.' become '_', so "My App!" gives
        // "My_App_.desktop".
        name += plain ? c : '_';
    }
    // A leading '_' keeps the file name from being empty or hidden: ".x" becomes "_.x".
    if (name.empty() || name[0] == '.') name = "_" + name;
    return AutostartDir() + "/" + name + ".desktop";
}

bool WriteAutostartEntry(const std::string& valueName, const std::string& commandLine) {
    std::string path = AutostartFile(valueName);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // A Run value is a command line (a program path in double quotes may start it); Exec quotes
    // each argument itself.
    std::string text = "[Desktop Entry]\nType=Application\nName=" + EscapeDesktopString(valueName) +
                       "\nExec=" + DesktopExecLine(RunValueCommand(commandLine)) + "\nX-GNOME-Autostart-enabled=true\n";
    AtomicWriteOptions options;
    options.durability = Durability::File;
    options.mode = 0644;
    return WriteFileAtomically(path, text, options).Ok();
}

void RemoveAutostartEntry(const std::string& valueName) { unlink(AutostartFile(valueName).c_str()); }

bool StoreValue(const std::string& path, const std::string& name, const RegistryValue& value) {
    return detail::ChangeStore([&](RegistryStore& store) {
        StoredKey* key = store.FindKey(path);
        // A value is written only into a key that exists and is writable; returning false also
        // means the store is not saved.
        if (key == nullptr || !key->writable) return false;
        if (StoredValue* existing = key->FindValue(name)) {
            // An existing value keeps the casing of its first-stored name; only its content
            // changes.
            existing->value = value;
        } else {
            key->values.push_back({name, value});
        }
        return true;
    });
}

// The name a value is stored under (names match ignoring case); the given name for a new value.
std::string StoredName(const std::string& path, const std::string& name) {
    std::string stored = name;
    detail::ReadStore([&](const RegistryStore& store) {
        const StoredKey* key = store.FindKey(path);
        if (key == nullptr) return;
        if (const StoredValue* value = key->FindValue(name)) stored = value->name;
    });
    return stored;
}

bool KeyOpenable(const std::string& path, RegistryAccess access) {
    bool found = false;
    detail::ReadStore([&](const RegistryStore& store) {
        const StoredKey* key = store.FindKey(path);
        found = key != nullptr && (access == RegistryAccess::Read || key->writable);
    });
    return found;
}

}  // namespace

std::optional<RegistryKey> RegistryKey::Open(const std::string& path, RegistryAccess access) {
    // Open checks existence, and writability for write access, only at call time; the key may be
    // changed or deleted afterwards.
    if (!KeyOpenable(path, access)) return std::nullopt;
    return RegistryKey(detail::TrimKeyPath(path), access);
}

std::optional<RegistryValue> RegistryKey::GetValue(const std::string& name) const {
    std::optional<RegistryValue> result;
    detail::ReadStore([&](const RegistryStore& store) {
        const StoredKey* key = store.FindKey(path_);
        if (key == nullptr) return;
        if (const StoredValue* value = key->FindValue(name)) result = value->value;
    });
    return result;
}

std::vector<std::string> RegistryKey::ValueNames() const {
    std::vector<std::string> names;
    detail::ReadStore([&](const RegistryStore& store) {
        const StoredKey* key = store.FindKey(path_);
        if (key == nullptr) return;
        for (const StoredValue& value : key->values) names.push_back(value.name);
    });
    return names;
}

bool RegistryKey::SetString(const std::string& name, const std::string& value) const {
    if (access_ != RegistryAccess::Write || !KeyOpenable(path_, RegistryAccess::Write)) return false;
    bool run = IsRunKey(path_);
    // Using the stored casing makes a set with different casing overwrite the same autostart file
    // instead of adding a second one.
    std::string entryName = run ? StoredName(path_, name) : name;
    // The autostart file is written before the store. If the store write then fails, the file is
    // removed again so the two do not disagree.
    if (run && !WriteAutostartEntry(entryName, value)) return false;
    RegistryValue stored;
    stored.text = value;
    if (StoreValue(path_, name, stored)) return true;
    if (run) RemoveAutostartEntry(entryName);
    return false;
}

bool RegistryKey::SetDword(const std::string& name, uint32_t value) const {
    if (access_ != RegistryAccess::Write) return false;
    RegistryValue stored;
    stored.type = RegistryType::Dword;
    stored.number = value;
    // The stored name is read before StoreValue, which keeps that casing, so the matching
    // autostart file is the one removed.
    std::string entryName = StoredName(path_, name);
    if (!StoreValue(path_, name, stored)) return false;
    if (IsRunKey(path_)) RemoveAutostartEntry(entryName);  // a number starts nothing
    return true;
}

bool RegistryKey::DeleteValue(const std::string& name) const {
    if (access_ != RegistryAccess::Write) return false;
    std::string storedName;
    bool removed = detail::ChangeStore([&](RegistryStore& store) {
        StoredKey* key = store.FindKey(path_);
        if (key == nullptr || !key->writable) return false;
        StoredValue* value = key->FindValue(name);
        if (value == nullptr) return false;
        storedName = value->name;
        // The value is erased by its address rather than by name, so exactly the matched entry
        // goes.
        std::erase_if(key->values, [&](const StoredValue& item) { return &item == value; });
        return true;
    });
    // The autostart file is removed only after the store change has succeeded.
    if (removed && IsRunKey(path_)) RemoveAutostartEntry(storedName);
    return removed;
}

bool RegistryCreateKey(const std::string& path) {
    if (detail::TrimKeyPath(path).empty()) return false;
    return detail::ChangeStore([&](RegistryStore& store) {
        // CreateKey also creates any missing parents and leaves an existing key unchanged.
        store.CreateKey(path);
        return true;
    });
}

bool RegistryDeleteKey(const std::string& path) {
    bool ok = detail::ChangeStore([&](RegistryStore& store) { return store.DeleteKey(path); });
    // Deleting a key that is absent still counts as success, because afterwards no such key can be
    // opened.
    return ok || !KeyOpenable(path, RegistryAccess::Read);
}

bool RegistrySetKeyWritable(const std::string& path, bool writable) {
    return detail::ChangeStore([&](RegistryStore& store) {
        StoredKey* key = store.FindKey(path);
        if (key == nullptr) return false;
        key->writable = writable;
        return true;
    });
}

// The first quoted part is the program. The rest splits on unquoted blanks, and quote marks toggle
// quoting and are dropped. For example, "/a b/p" -x "c d" "" gives /a b/p, -x, c d and an empty
// argument. A value that does not start with a quote becomes one whole element; an unclosed first
// quote gives the text after it.
std::vector<std::string> RunValueCommand(const std::string& value) {
    if (value.empty() || value[0] != '"') return {value};
    size_t close = value.find('"', 1);
    if (close == std::string::npos) return {value.substr(1)};
    std::vector<std::string> command = {value.substr(1, close - 1)};
    std::string current;
    bool inArgument = false, quoted = false;
    for (size_t i = close + 1; i < value.size(); ++i) {
        char c = value[i];
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) command.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) command.push_back(current);
    return command;
}

std::string DesktopExecLine(const std::vector<std::string>& command) {
    std::string line;
    for (const std::string& argument : command) {
        if (!line.empty()) line += ' ';
        line += DesktopExecQuote(argument);
    }
    return line;
}

std::string DesktopExecQuote(const std::string& argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string withPercents;
    for (char c : quoted) {
        withPercents += c;
        if (c == '%') withPercents += '%';
    }
    return EscapeDesktopString(withPercents);
}

}  // namespace platform
