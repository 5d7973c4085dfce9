/*
 * Reads and writes the entry files of the shared windows folder. Each entry is a small line-based
 * text file named after its handle in hexadecimal. FormatEntry and WriteEntry write it atomically,
 * and ParseEntry reads it back, refusing the whole file at the first unknown or malformed line.
 * Readers count an entry as live only while its pid runs with the same start time read from /proc,
 * and they delete the file and socket of any entry whose owner has ended, so whoever reads the
 * folder also cleans it.
 */
#include "platform/posix/window_entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/process.h"
#include "platform/runtime_paths.h"

namespace platform::detail {
namespace {

constexpr const char* kEntrySuffix = ".win";

std::string ReadWholeFile(const std::string& path) {
    // A missing or unreadable file gives empty text, which callers treat as no entry.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    ssize_t length;
    while ((length = read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(length));
    close(fd);
    return text;
}

// Names and classes may hold any byte; blanks, "%" and control bytes are written as %XX.
std::string Encode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        // Escaping blanks keeps every field a single word, which ParseEntry relies on when it
        // splits lines at whitespace; "My App" is written "My%20App".
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            char escape[4];
            std::snprintf(escape, sizeof(escape), "%%%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? std::string("%") : out;  // a lone "%" stands for the empty text
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Decode(const std::string& text) {
    if (text == "%") return std::string();
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" needs two more characters after it; in "ab%4" the escape runs past the end, so the
        // text is rejected.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = HexDigit(text[i + 1]);
        int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // Every character must be used up by the conversion, so "12x" fails.
    value = std::strtoull(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

void RemoveStale(const std::string& folder, const std::string& fileName, const std::string& socketName) {
    // The entry file goes first, then the ended owner's socket; either may already be gone.
    unlink((folder + "/" + fileName).c_str());
    if (!socketName.empty()) unlink((folder + "/" + socketName).c_str());
}

}  // namespace

std::string WindowFolder() { return EnsureRuntimeSubdir("windows"); }

std::string EntryFileName(WindowHandle window) {
    char name[32];
    // Sixteen hex digits plus the suffix fit the buffer; handle 0x4d200005 gives
    // "000000004d200005.win".
    std::snprintf(name, sizeof(name), "%016" PRIx64 "%s", window, kEntrySuffix);
    return name;
}

uint64_t ProcessStartTime(pid_t pid) {
    std::string text = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    // The process name in parentheses may itself hold spaces or ")", so fields are counted from
    // the last ")".
    size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    // Skipping the ")" and the space after it leaves the state, field 3, as the first word.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // After the name come the state (field 3) and more; the start time is field 22.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) return 0;
    }
    uint64_t start = 0;
    return ParseNumber(field, start) ? start : 0;
}

bool EntryOwnerAlive(const WindowEntry& entry) {
    // A pid alone can be reused; matching the start time as well ties the entry to the process
    // that wrote it.
    return ProcessAlive(entry.info.pid) && ProcessStartTime(entry.info.pid) == entry.processStart;
}

std::string FormatEntry(const WindowEntry& entry) {
    std::ostringstream out;
    out << "handle " << entry.info.handle << "\n"
        << "class " << Encode(entry.info.className) << "\n"
        << "pid " << entry.info.pid << "\n"
        << "start " << entry.processStart << "\n"
        << "socket " << Encode(entry.socketName) << "\n"
        << "visible " << (entry.info.visible ? 1 : 0) << "\n"
        << "z " << entry.info.zStamp << "\n";
    // One line per property, the name escaped and the value in decimal.
    for (const auto& [name, value] : entry.info.properties) out << "prop " << Encode(name) << " " << value << "\n";
    // The closing "end" line lets readers reject a file that was cut short.
    out << "end\n";
    return out.str();
}

std::optional<WindowEntry> ParseEntry(const std::string& text) {
    WindowEntry entry;
    bool complete = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, first, second;
        // Each line is split into a key and up to two words; any further words are ignored.
        words >> key >> first >> second;
        uint64_t number = 0;
        if (key == "end") {
            complete = true;
        } else if (key == "handle" && ParseNumber(first, number)) {
            entry.info.handle = number;
        } else if (key == "class") {
            std::optional<std::string> name = Decode(first);
            if (!name) return std::nullopt;
            entry.info.className = *name;
        } else if (key == "pid" && ParseNumber(first, number)) {
            entry.info.pid = static_cast<pid_t>(number);
        } else if (key == "start" && ParseNumber(first, number)) {
            entry.processStart = number;
        } else if (key == "socket") {
            std::optional<std::string> name = Decode(first);
            // A socket name holding "/" would reach outside the folder, so such an entry is
            // refused.
            if (!name || name->find('/') != std::string::npos) return std::nullopt;
            entry.socketName = *name;
        } else if (key == "visible" && ParseNumber(first, number)) {
            entry.info.visible = number != 0;
        } else if (key == "z" && ParseNumber(first, number)) {
            entry.info.zStamp = number;
        } else if (key == "prop" && ParseNumber(second, number)) {
            std::optional<std::string> name = Decode(first);
            if (!name) return std::nullopt;
            entry.info.properties[*name] = number;
        } else {
            // An unknown key, or a number that fails to parse, rejects the whole entry.
            return std::nullopt;
        }
    }
    // Without an end line, a handle and a positive pid the entry counts as incomplete and is
    // ignored.
    if (!complete || entry.info.handle == kNoWindow || entry.info.pid <= 0) return std::nullopt;
    return entry;
}

bool WriteEntry(const std::string& folder, const WindowEntry& entry) {
    std::string target = folder + "/" + EntryFileName(entry.info.handle);
    // The listing lives only as long as the runtime folder: nothing needs to reach the disk.
    AtomicWriteOptions options;
    options.durability = Durability::None;
    options.mode = 0600;
    return WriteFileAtomically(target, FormatEntry(entry), options).Ok();
}

void RemoveEntry(const std::string& folder, WindowHandle window) {
    unlink((folder + "/" + EntryFileName(window)).c_str());
}

std::optional<WindowEntry> ReadLiveEntry(const std::string& folder, WindowHandle window) {
    std::string fileName = EntryFileName(window);
    std::string text = ReadWholeFile(folder + "/" + fileName);
    if (text.empty()) return std::nullopt;
    std::optional<WindowEntry> entry = ParseEntry(text);
    // The handle inside must match the one asked for, so a file holding another window's entry is
    // not taken for this one.
    if (!entry || entry->info.handle != window) return std::nullopt;
    if (!EntryOwnerAlive(*entry)) {
        RemoveStale(folder, fileName, entry->socketName);
        return std::nullopt;
    }
    return entry;
}

std::vector<WindowEntry> ReadLiveEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* item = readdir(dir)) {
            std::string name = item->d_name;
            // Only names longer than the suffix that end in ".win" are read.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, kEntrySuffix) == 0) names.push_back(name);
        }
        closedir(dir);
    }
    std::vector<WindowEntry> entries;
    for (const std::string& name : names) {
        std::optional<WindowEntry> entry = ParseEntry(ReadWholeFile(folder + "/" + name));
        // Files whose name does not match their own handle are skipped but left in place.
        if (!entry || EntryFileName(entry->info.handle) != name) continue;
        if (!EntryOwnerAlive(*entry)) {
            RemoveStale(folder, name, entry->socketName);
            continue;
        }
        entries.push_back(std::move(*entry));
    }
    // Largest zStamp first; equal stamps fall back to the larger handle, so every reader sees the
    // same order.
    std::sort(entries.begin(), entries.end(), [](const WindowEntry& a, const WindowEntry& b) {
        if (a.info.zStamp != b.info.zStamp) return a.info.zStamp > b.info.zStamp;
        return a.info.handle > b.info.handle;
    });
    return entries;
}

}  // namespace platform::detail
