#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window_directory.h"

namespace platform::detail {

// One window's listing in the directory folder, as the owner writes it and every reader reads it.
struct WindowEntry {
    WindowInfo info;
    uint64_t processStart = 0;  // the owner's start time, so a reused pid is not taken for the owner
    std::string socketName;     // the owner's socket, a file name inside the directory folder
};

// "<runtime folder>/windows", created when missing; empty when it cannot be made.
std::string WindowFolder();
std::string EntryFileName(WindowHandle window);

// The start time of a process (clock ticks since boot); 0 when it cannot be read.
uint64_t ProcessStartTime(pid_t pid);
bool EntryOwnerAlive(const WindowEntry& entry);

std::string FormatEntry(const WindowEntry& entry);
std::optional<WindowEntry> ParseEntry(const std::string& text);

// Writes the entry atomically (temporary file and rename).
[[nodiscard]] bool WriteEntry(const std::string& folder, const WindowEntry& entry);
void RemoveEntry(const std::string& folder, WindowHandle window);

// Reads one entry; entries of ended processes are deleted (with their socket) and give nullopt.
std::optional<WindowEntry> ReadLiveEntry(const std::string& folder, WindowHandle window);
// Every live entry, front of the z-order first; the entries of ended processes are deleted.
std::vector<WindowEntry> ReadLiveEntries(const std::string& folder);

}  // namespace platform::detail
