#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A file-backed stand-in for the machine-wide (HKLM) registry. Key paths are backslash-separated
// ("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"); keys and value names compare
// case-insensitively (ASCII), as on the original platform. Every operation re-reads the store file
// (RegistryFilePath) under an flock, and every change is written atomically (temporary file, fsync,
// rename), so several processes share one store safely.
//
// A new store holds three empty keys:
//   kRunKey32, kRunKey64 and kFontsKey.
// A string value written under either Run key also keeps an XDG autostart entry
// "<AutostartDir>/<value name>.desktop" whose Exec line starts the value read as a command line
// (RunValueCommand); deleting the value removes the entry.

inline constexpr const char* kRunKey32 = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunKey64 = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kFontsKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

enum class RegistryType { String, Dword };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    std::string text;     // String: the UTF-8 text
    uint32_t number = 0;  // Dword: the number
};

enum class RegistryAccess { Read, Write };

// An opened key: opening fails when the key is absent, and opening for Write also fails when the
// key has been made unwritable. The handle only names the key; each call goes to the store.
class RegistryKey {
public:
    static std::optional<RegistryKey> Open(const std::string& path, RegistryAccess access);

    const std::string& Path() const { return path_; }

    // nullopt when the value (or meanwhile the key) is absent.
    std::optional<RegistryValue> GetValue(const std::string& name) const;
    std::vector<std::string> ValueNames() const;

    // False when the key was opened for Read, is gone or unwritable, or the store cannot be written.
    bool SetString(const std::string& name, const std::string& value) const;
    bool SetDword(const std::string& name, uint32_t value) const;
    // False when the value is absent or the change cannot be written.
    bool DeleteValue(const std::string& name) const;

private:
    RegistryKey(std::string path, RegistryAccess access) : path_(std::move(path)), access_(access) {}
    std::string path_;
    RegistryAccess access_;
};

// Creates a key (and its parents); true when it exists afterwards.
bool RegistryCreateKey(const std::string& path);
// Removes a key with its values and sub-keys; true when it is gone afterwards.
bool RegistryDeleteKey(const std::string& path);
// Test seam: an unwritable key refuses Open(Write) and every change (kept in the store file).
bool RegistrySetKeyWritable(const std::string& path, bool writable);

// A Run value as the command it starts: a value that begins with '"' names the program up to the
// next '"' and may go on with blank-separated arguments (double quotes group blanks); any other
// value is the program path alone, blanks included.
std::vector<std::string> RunValueCommand(const std::string& value);

// One Exec argument by the Desktop Entry rules: double-quoted, with '"', '`', '$' and '\' escaped
// by a backslash, "%" doubled, then the string-value escapes applied.
std::string DesktopExecQuote(const std::string& argument);
// The Exec value for a command: its arguments quoted as above, joined by blanks.
std::string DesktopExecLine(const std::vector<std::string>& command);

}  // namespace platform
