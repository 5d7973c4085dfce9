#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What the machine id and telemetry read about this computer. Each reader asks the system on every
// call, unless facts were set for tests.

// The host name (gethostname); nullopt when it cannot be read.
std::optional<std::string> ComputerName();

// The four registers of processor identification leaf 0, sub-leaf 0: EAX (highest basic leaf),
// EBX, EDX, ECX (the vendor text's three words, in text order). On other processors: a fixed value
// made from the text "NoCpuidLeaf0" (0 and its three words).
std::array<uint32_t, 4> CpuidLeaf0();

// The hardware addresses of the network adapters that a device backs, up or down, with or without an
// address (then empty), ordered by their device's place in the device tree, which stays the same from boot
// to boot. Loopback and virtual adapters (bridges, tunnels, containers' pairs), whose addresses may be new
// at every boot, are left out. nullopt when the list cannot be read.
std::optional<std::vector<std::vector<uint8_t>>> NetworkAdapterAddresses();
// The same from a network class folder laid out as the system's "/sys/class/net".
std::optional<std::vector<std::vector<uint8_t>>> NetworkAdapterAddressesIn(const std::string& classFolder);

// The first IPv4 address of the host name's lookup in dotted form; nullopt when the name or the
// lookup fails or gives no IPv4 address.
std::optional<std::string> HostAddress();

// Test seam: fixed facts for all four readers; ResetMachineFacts restores the system's.
struct MachineFacts {
    std::optional<std::string> computerName;
    std::array<uint32_t, 4> cpuidLeaf0{};
    std::optional<std::vector<std::vector<uint8_t>>> adapterAddresses;
    std::optional<std::string> hostAddress;
};
void SetMachineFacts(const MachineFacts& facts);
void ResetMachineFacts();

}  // namespace platform
