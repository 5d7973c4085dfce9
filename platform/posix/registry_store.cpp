/*
 * Keeps registry keys and values in one text file that is loaded whole and saved whole for each
 * operation. RegistryStore holds keys in insertion order, plus an index from case-folded path to
 * position. FormatStore writes "key", "readonly" and "value" lines with quoted, escaped text, and
 * ParseStore reads them back, skipping lines it cannot read. ReadStore takes a shared flock and
 * ChangeStore an exclusive one on a ".lock" file beside the store; ChangeStore holds its lock from
 * load through save, so concurrent changes never interleave. A missing file reads as the default
 * store of three keys.
 */
#include "platform/posix/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/runtime_paths.h"

namespace platform::detail {
namespace {

// Folding covers ASCII letters only; every other byte is compared as it is.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Other control bytes become \x and two upper-case hex digits, so 0x01 is written
                // as \x01 and a quoted text never holds a raw line break.
                if (c < 0x20 || c == 0x7F) {
                    // Four output characters plus the terminator fill exactly five bytes.
                    char escape[5];
                    std::snprintf(escape, sizeof(escape), "\\x%02X", c);
                    out += escape;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads one quoted text at position; advances past it.
std::optional<std::string> Unquote(const std::string& line, size_t& position) {
    while (position < line.size() && line[position] == ' ') ++position;
    if (position >= line.size() || line[position] != '"') return std::nullopt;
    std::string out;
    for (size_t i = position + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            // position moves just past the closing quote, where the caller reads whatever follows.
            position = i + 1;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the end of the line, like a missing closing quote, makes the whole text
        // fail.
        if (++i >= line.size()) return std::nullopt;
        switch (line[i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'x': {
                if (i + 2 >= line.size()) return std::nullopt;
                int high = HexDigit(line[i + 1]), low = HexDigit(line[i + 2]);
                if (high < 0 || low < 0) return std::nullopt;
                out += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default: out += line[i];
        }
    }
    return std::nullopt;
}

std::string ReadWholeFile(int fd) {
    std::string text;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// The store's lock file beside it; -1 when it cannot be made.
int LockStore(const std::string& file, bool exclusive) {
    std::error_code ignored;
    // The folder is created so the lock file can be opened even before the store is first saved.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ignored);
    int fd = open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    // The call blocks until the lock is granted and is retried when a signal interrupts the wait.
    while (flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

RegistryStore LoadStore(const std::string& file) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing or unopenable file yields the default keys, not an empty store.
    if (fd < 0) return DefaultStore();
    std::string text = ReadWholeFile(fd);
    close(fd);
    return ParseStore(text);
}

bool SaveStore(const std::string& file, const RegistryStore& store) {
    AtomicWriteOptions options;
    options.durability = Durability::FileAndFolder;
    options.mode = 0600;
    return WriteFileAtomically(file, FormatStore(store), options).Ok();
}

}  // namespace

std::string TrimKeyPath(const std::string& path) {
    // Outer backslashes are dropped: "\A\B\" gives "A\B", and a text made only of backslashes
    // gives an empty path.
    size_t begin = path.find_first_not_of('\\');
    if (begin == std::string::npos) return {};
    size_t end = path.find_last_not_of('\\');
    return path.substr(begin, end - begin + 1);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

const StoredValue* StoredKey::FindValue(const std::string& name) const {
    for (const StoredValue& value : values) {
        if (SameName(value.name, name)) return &value;
    }
    return nullptr;
}

StoredValue* StoredKey::FindValue(const std::string& name) {
    // The non-const overload reuses the const search and casts the result back, which is valid
    // because this object is non-const.
    return const_cast<StoredValue*>(static_cast<const StoredKey*>(this)->FindValue(name));
}

std::string FoldName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) c = Lower(c);
    return folded;
}

const StoredKey* RegistryStore::FindTrimmed(const std::string& trimmed) const {
    // The index is keyed by the folded path, so lookups ignore case while each key keeps the
    // casing it was created with.
    auto it = index_.find(FoldName(trimmed));
    return it == index_.end() ? nullptr : &keys_[it->second];
}

const StoredKey* RegistryStore::FindKey(const std::string& path) const { return FindTrimmed(TrimKeyPath(path)); }

StoredKey* RegistryStore::FindKey(const std::string& path) {
    return const_cast<StoredKey*>(static_cast<const RegistryStore*>(this)->FindKey(path));
}

// Adds the key without checking the index; callers first make sure the folded path is not present.
void RegistryStore::Append(const std::string& trimmed) {
    index_.emplace(FoldName(trimmed), keys_.size());
    // New keys start writable and with no values.
    keys_.push_back({trimmed, true, {}});
}

StoredKey& RegistryStore::CreateKey(const std::string& path) {
    std::string trimmed = TrimKeyPath(path);
    // Each backslash marks a parent: for "A\B\C", any missing "A" and "A\B" are appended before
    // the key itself, so parents come before children.
    for (size_t slash = trimmed.find('\\'); slash != std::string::npos; slash = trimmed.find('\\', slash + 1)) {
        std::string parent = trimmed.substr(0, slash);
        if (!parent.empty() && FindTrimmed(parent) == nullptr) Append(parent);
    }
    auto existing = index_.find(FoldName(trimmed));
    if (existing != index_.end()) return keys_[existing->second];
    Append(trimmed);
    return keys_.back();
}

bool RegistryStore::DeleteKey(const std::string& path) {
    std::string trimmed = TrimKeyPath(path);
    // The prefix ends in a backslash, so deleting "A" also removes "A\B" but leaves "AB".
    std::string prefix = trimmed + "\\";
    size_t before = keys_.size();
    std::erase_if(keys_, [&](const StoredKey& key) {
        return SameName(key.path, trimmed) ||
               (key.path.size() > prefix.size() && SameName(key.path.substr(0, prefix.size()), prefix));
    });
    if (keys_.size() == before) return false;
    // Erasing shifts positions, so the whole index is rebuilt.
    index_.clear();
    for (size_t i = 0; i < keys_.size(); ++i) index_.emplace(FoldName(keys_[i].path), i);
    return true;
}

std::string FormatStore(const RegistryStore& store) {
    std::ostringstream out;
    // Each key line is followed by its optional readonly line and then its values, the order
    // ParseStore expects.
    out << "# launcher registry store\n";
    for (const StoredKey& key : store.Keys()) {
        out << "key " << Quote(key.path) << "\n";
        if (!key.writable) out << "readonly\n";
        for (const StoredValue& value : key.values) {
            out << "value " << Quote(value.name);
            if (value.value.type == RegistryType::Dword) {
                out << " dword " << value.value.number << "\n";
            } else {
                out << " sz " << Quote(value.value.text) << "\n";
            }
        }
    }
    return out.str();
}

RegistryStore ParseStore(const std::string& text) {
    RegistryStore store;
    StoredKey* current = nullptr;
    // The current key's values by folded name, so that a key with many values is read in linear time too.
    std::unordered_map<std::string, size_t> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t position = 0;
        if (line.rfind("key ", 0) == 0) {
            position = 4;
            std::optional<std::string> path = Unquote(line, position);
            // A repeated key line reopens the same key, since CreateKey returns an existing one.
            // An unreadable path drops every value line up to the next key line.
            current = path ? &store.CreateKey(*path) : nullptr;
            values.clear();
            if (current == nullptr) continue;
            // Values already read for a reopened key are indexed so that later duplicates merge
            // into them.
            for (size_t i = 0; i < current->values.size(); ++i) values.emplace(FoldName(current->values[i].name), i);
        } else if (line == "readonly" && current != nullptr) {
            current->writable = false;
        } else if (line.rfind("value ", 0) == 0 && current != nullptr) {
            position = 6;
            std::optional<std::string> name = Unquote(line, position);
            if (!name) continue;
            RegistryValue value;
            // Right after the name comes either " dword " and a decimal number, or " sz " and a
            // quoted text; any other line is skipped.
            if (line.compare(position, 7, " dword ") == 0) {
                value.type = RegistryType::Dword;
                value.number = static_cast<uint32_t>(std::strtoul(line.c_str() + position + 7, nullptr, 10));
            } else if (line.compare(position, 4, " sz ") == 0) {
                position += 4;
                std::optional<std::string> textValue = Unquote(line, position);
                if (!textValue) continue;
                value.text = *textValue;
            } else {
                continue;
            }
            auto [existing, added] = values.emplace(FoldName(*name), current->values.size());
            if (added) {
                current->values.push_back({*name, value});
            } else {
                // A repeated value name replaces the earlier content but keeps the first name's
                // casing.
                current->values[existing->second].value = value;
            }
        }
    }
    return store;
}

RegistryStore DefaultStore() {
    RegistryStore store;
    store.CreateKey(kRunKey32);
    store.CreateKey(kRunKey64);
    store.CreateKey(kFontsKey);
    return store;
}

bool ReadStore(const std::function<void(const RegistryStore&)>& action) {
    std::string file = RegistryFilePath();
    // A store nobody may change (no lock file can be made) is still read.
    int lock = LockStore(file, false);
    action(LoadStore(file));
    if (lock >= 0) close(lock);
    return true;
}

bool ChangeStore(const std::function<bool(RegistryStore&)>& action) {
    std::string file = RegistryFilePath();
    int lock = LockStore(file, true);
    if (lock < 0) return false;
    RegistryStore store = LoadStore(file);
    // The store is saved only when action returns true, so an action can decline a change without
    // anything being written.
    bool ok = action(store) && SaveStore(file, store);
    close(lock);
    return ok;
}

}  // namespace platform::detail
