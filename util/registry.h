#pragma once

#include <string>

// Machine-wide registry values, kept in the platform's registry store (platform/registry.h names the Run and
// Fonts keys). Key paths are given in full with "\" between their parts, as the launcher's callers name them.
inline constexpr const char* kAutostartValueName = "VRNLauncher";

// Writes a string value unless the stored one (read from key, else from fallback) already equals it.
// 1 written, 0 already equal, -1 failed (neither key writable, or the write failed). fallback may be empty.
int SetMachineRegistryString(const std::string& key, const std::string& fallback, const std::string& name,
                             const std::string& value);

// The stored value as text up to its first NUL within 260 bytes; empty when absent or longer.
std::string ReadMachineRegistryString(const std::string& key, const std::string& name);

// A stored value of at most 4 bytes as an unsigned 32-bit number in decimal; "0" when absent or longer.
std::string ReadMachineRegistryNumber(const std::string& key, const std::string& name);

// Removes one value; false when the key cannot be written or the value was not there.
bool DeleteMachineRegistryValue(const std::string& key, const std::string& name);

// The autostart value: the launcher's full path in double quotes under "VRNLauncher" in the 32-bit view's Run
// key, with the other Run key as the fallback. The result as SetMachineRegistryString gives it.
int SetAutostartValue();
