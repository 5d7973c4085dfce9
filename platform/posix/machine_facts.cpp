#include "platform/machine_facts.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {
namespace {

struct FactsOverride {
    std::mutex mutex;
    std::optional<MachineFacts> facts;
};

FactsOverride& Override() {
    static FactsOverride value;
    return value;
}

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

}  // namespace

std::optional<std::string> ComputerName() {
    if (std::optional<MachineFacts> facts = OverrideFacts()) return facts->computerName;
    char buffer[1024] = {};
    if (gethostname(buffer, sizeof(buffer) - 1) != 0) return std::nullopt;
    return std::string(buffer);
}

std::array<uint32_t, 4> CpuidLeaf0() {
    if (std::optional<MachineFacts> facts = OverrideFacts()) return facts->cpuidLeaf0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(0, 0, eax, ebx, ecx, edx);
    return {eax, ebx, edx, ecx};
#else
    return {0, Word("NoCp"), Word("uidL"), Word("eaf0")};
#endif
}

std::optional<std::vector<std::vector<uint8_t>>> NetworkAdapterAddresses() {
    if (std::optional<MachineFacts> facts = OverrideFacts()) return facts->adapterAddresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<std::pair<int, std::vector<uint8_t>>> found;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        if (entry->ifa_flags & IFF_LOOPBACK) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
        if (length == 0) continue;
        found.emplace_back(link->sll_ifindex, std::vector<uint8_t>(link->sll_addr, link->sll_addr + length));
    }
    freeifaddrs(list);
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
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
