/*
 * Reports facts that identify the machine: the host name, CPUID leaf 0, the hardware addresses of
 * network adapters and the host's first IPv4 address. Each public query first checks a
 * process-wide override guarded by a mutex. While SetMachineFacts has stored one, every query
 * answers from that copy and reads no system source, until ResetMachineFacts clears it. Without an
 * override the values come from gethostname, the cpuid instruction, files under /sys/class/net and
 * getaddrinfo.
 */
#include "platform/machine_facts.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {
namespace {

// Shared override state: the mutex guards facts, which stays empty while the real machine is
// queried.
struct FactsOverride {
    std::mutex mutex;
    std::optional<MachineFacts> facts;
};

FactsOverride& Override() {
    // A function-local static is built on first use, so a caller running during static
    // initialization still finds it constructed.
    static FactsOverride value;
    return value;
}

// Returns a copy taken under the lock, so the caller can use it after the lock is released without
// racing a concurrent Set or Reset.
std::optional<MachineFacts> OverrideFacts() {
    FactsOverride& override = Override();
    std::lock_guard<std::mutex> lock(override.mutex);
    return override.facts;
}

#if !defined(__x86_64__) && !defined(__i386__)
uint32_t Word(const char* four) {
    uint32_t value = 0;
    std::memcpy(&value, four, 4);
    return value;
}
#endif

std::string ReadFirstLine(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string line;
    std::getline(stream, line);
    return line;
}

// "aa:bb:cc" as its bytes; anything that is not such a text gives no bytes.
std::vector<uint8_t> ParseHardwareAddress(const std::string& text) {
    std::vector<uint8_t> bytes;
    // Each byte takes two hex digits plus a separator, three characters in all, so "aa:bb:cc"
    // yields 0xaa, 0xbb, 0xcc. A pair not followed by a colon, as in "aabb", yields no bytes, and
    // an empty text yields an empty vector.
    for (size_t at = 0; at + 1 < text.size(); at += 3) {
        if (!std::isxdigit(static_cast<unsigned char>(text[at])) ||
            !std::isxdigit(static_cast<unsigned char>(text[at + 1])) || (at + 2 < text.size() && text[at + 2] != ':')) {
            return {};
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

}  // namespace

std::optional<std::string> ComputerName() {
    if (std::optional<MachineFacts> facts = OverrideFacts()) return facts->computerName;
    char buffer[1024] = {};
    // One byte is held back so the zeroed buffer still ends in a terminator if the name fills it.
    if (gethostname(buffer, sizeof(buffer) - 1) != 0) return std::nullopt;
    return std::string(buffer);
}

std::array<uint32_t, 4> CpuidLeaf0() {
    if (std::optional<MachineFacts> facts = OverrideFacts()) return facts->cpuidLeaf0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(0, 0, eax, ebx, ecx, edx);
    // The words go in the order EAX, EBX, EDX, ECX, the order in which the last three registers
    // spell the vendor text.
    return {eax, ebx, edx, ecx};
#else
    return {0, Word("NoCp"), Word("uidL"), Word("eaf0")};
#endif
}

std::optional<std::vector<std::vector<uint8_t>>> NetworkAdapterAddresses() {
    if (std::optional<MachineFacts> facts = OverrideFacts()) return facts->adapterAddresses;
    return NetworkAdapterAddressesIn("/sys/class/net");
}

std::optional<std::vector<std::vector<uint8_t>>> NetworkAdapterAddressesIn(const std::string& classFolder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(classFolder, error);
    if (error) return std::nullopt;
    // Device path first, adapter name second: two adapters of one device keep their order too.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> found;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::error_code linkError;
        // An entry whose device link cannot be resolved is skipped, so only adapters backed by a
        // device are listed.
        std::filesystem::path device = std::filesystem::canonical(entry.path() / "device", linkError);
        if (linkError) continue;
        found.emplace_back(device.string() + "\n" + entry.path().filename().string(),
                           ParseHardwareAddress(ReadFirstLine(entry.path() / "address")));
    }
    // Sorting on the joined key orders adapters by device path and then by name. The result
    // follows the devices rather than the order in which the folder is listed.
    std::sort(found.begin(), found.end());
    std::vector<std::vector<uint8_t>> addresses;
    for (auto& item : found) addresses.push_back(std::move(item.second));
    return addresses;
}

std::optional<std::string> HostAddress() {
    if (std::optional<MachineFacts> facts = OverrideFacts()) return facts->hostAddress;
    char name[128] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0 || result == nullptr) return std::nullopt;
    std::optional<std::string> address;
    // The loop stops at the first IPv4 entry that inet_ntop can render; later addresses are never
    // examined.
    for (addrinfo* item = result; item != nullptr && !address; item = item->ai_next) {
        if (item->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(item->ai_addr);
        if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof(text)) != nullptr) address = std::string(text);
    }
    freeaddrinfo(result);
    return address;
}

void SetMachineFacts(const MachineFacts& facts) {
    FactsOverride& override = Override();
    std::lock_guard<std::mutex> lock(override.mutex);
    override.facts = facts;
}

void ResetMachineFacts() {
    FactsOverride& override = Override();
    std::lock_guard<std::mutex> lock(override.mutex);
    override.facts.reset();
}

}  // namespace platform
