#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/registry.h"

namespace platform::detail {

struct StoredValue {
    std::string name;  // as first written
    RegistryValue value;
};

struct StoredKey {
    std::string path;  // as first written, without leading or trailing backslashes
    bool writable = true;
    std::vector<StoredValue> values;

    StoredValue* FindValue(const std::string& name);
    const StoredValue* FindValue(const std::string& name) const;
};

// The whole store as it stands in its file: keys in the order they were made, found through an index by
// their case-folded paths, so that reading a store is linear in its size.
class RegistryStore {
public:
    const std::vector<StoredKey>& Keys() const { return keys_; }
    StoredKey* FindKey(const std::string& path);
    const StoredKey* FindKey(const std::string& path) const;
    // Creates the key and its missing parents.
    StoredKey& CreateKey(const std::string& path);
    // Removes the key and its sub-keys; true when something was removed.
    bool DeleteKey(const std::string& path);

private:
    const StoredKey* FindTrimmed(const std::string& trimmed) const;
    void Append(const std::string& trimmed);

    std::vector<StoredKey> keys_;
    std::unordered_map<std::string, size_t> index_;
};

// Key paths without their leading and trailing backslashes; names compared ignoring ASCII case.
std::string TrimKeyPath(const std::string& path);
bool SameName(const std::string& a, const std::string& b);
// The name with ASCII letters in lower case: equal for names SameName matches.
std::string FoldName(const std::string& name);

std::string FormatStore(const RegistryStore& store);
RegistryStore ParseStore(const std::string& text);
// The store a new file starts from: the Run and Fonts keys, empty.
RegistryStore DefaultStore();

// Runs an action on the store under the store's lock (shared for reading, exclusive for changing).
// When the action returns true after a change request, the store is written back atomically
// (temporary file, fsync, rename) and the result is whether that write succeeded.
bool ReadStore(const std::function<void(const RegistryStore&)>& action);
bool ChangeStore(const std::function<bool(RegistryStore&)>& action);

}  // namespace platform::detail
