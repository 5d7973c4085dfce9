/*
 * Wraps platform registry keys in helpers for machine-wide values. Setting reads first, so an
 * equal value is not rewritten, and both the read and the write try key and then fallback. Reads
 * hand back text: strings cut at their first NUL and numbers in decimal, with an empty string or
 * "0" when the value is missing or unfit.
 */
#include "util/registry.h"

#include <optional>

#include "platform/process.h"
#include "platform/registry.h"

namespace {

using platform::RegistryAccess;
using platform::RegistryKey;

std::optional<RegistryKey> OpenFirst(const std::string& key, const std::string& fallback, RegistryAccess access) {
    std::optional<RegistryKey> opened = RegistryKey::Open(key, access);
    // The fallback is tried only when the first key cannot be opened; an open first key that lacks
    // the value does not lead on to the fallback.
    if (!opened && !fallback.empty()) opened = RegistryKey::Open(fallback, access);
    return opened;
}

}  // namespace

int SetMachineRegistryString(const std::string& key, const std::string& fallback, const std::string& name,
                             const std::string& value) {
    if (std::optional<RegistryKey> reader = OpenFirst(key, fallback, RegistryAccess::Read)) {
        std::optional<platform::RegistryValue> stored = reader->GetValue(name);
        // An equal text stored under another type is still rewritten; 0 needs both the String type
        // and the same text.
        if (stored && stored->type == platform::RegistryType::String && stored->text == value) return 0;
    }
    // This open tries key first again on its own, so the write can reach the fallback even when
    // the read came from key.
    std::optional<RegistryKey> writer = OpenFirst(key, fallback, RegistryAccess::Write);
    if (!writer) return -1;
    return writer->SetString(name, value) ? 1 : -1;
}

std::string ReadMachineRegistryString(const std::string& key, const std::string& name) {
    constexpr size_t kBufferBytes = 260;
    std::optional<RegistryKey> reader = RegistryKey::Open(key, RegistryAccess::Read);
    if (!reader) return {};
    std::optional<platform::RegistryValue> stored = reader->GetValue(name);
    if (!stored) return {};
    std::string bytes;
    if (stored->type == platform::RegistryType::String) {
        // The stored text with its terminating NUL must fit the buffer.
        if (stored->text.size() + 1 > kBufferBytes) return {};
        bytes = stored->text;
    } else {
        // Any non-String value gives the number's four bytes low byte first; 0x00434241 yields
        // "ABC" after the cut at the NUL below.
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(stored->number >> shift));
    }
    return bytes.substr(0, bytes.find('\0'));
}

std::string ReadMachineRegistryNumber(const std::string& key, const std::string& name) {
    std::optional<RegistryKey> reader = RegistryKey::Open(key, RegistryAccess::Read);
    if (!reader) return "0";
    std::optional<platform::RegistryValue> stored = reader->GetValue(name);
    // Only a Dword value yields its number; any other type reads as "0".
    if (!stored || stored->type != platform::RegistryType::Dword) return "0";
    return std::to_string(stored->number);
}

bool DeleteMachineRegistryValue(const std::string& key, const std::string& name) {
    std::optional<RegistryKey> writer = RegistryKey::Open(key, RegistryAccess::Write);
    return writer && writer->DeleteValue(name);
}

int SetAutostartValue() {
    // The quotes keep a path with blanks as one program text.
    std::string value = "\"" + platform::ExecutablePath() + "\"";
    return SetMachineRegistryString(platform::kRunKey32, platform::kRunKey64, kAutostartValueName, value);
}
