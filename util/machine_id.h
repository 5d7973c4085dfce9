#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The machine id: computer name, "%", the processor number and, when the adapters could be read, "%" and
// the adapter value. Sent to the directory server and with telemetry; neither unique nor secret, only stable
// on one machine from run to run.

// The id of this machine, built from the platform's machine facts on the first call (once, also when two
// threads ask at the same time) and returned unchanged for the rest of the process.
std::string GetMachineId();

// The same text built from given facts, without storing anything.
std::string BuildMachineId(const std::optional<std::string>& computerName, const std::array<uint32_t, 4>& cpuidLeaf0,
                           const std::optional<std::vector<std::vector<uint8_t>>>& adapterAddresses);

// The sum of the sixteen-bit halves of the four registers, wrapping at 2^32.
uint32_t ProcessorNumber(const std::array<uint32_t, 4>& cpuidLeaf0);

// The most adapter records the system's list holds (22528 bytes of 704-byte records).
inline constexpr size_t kMaxAdapterRecords = 32;

// The first two adapters' checksums packed: the smaller in the high 16 bits, the larger in the low 16 bits.
// False (value untouched) when there is no list, no adapter, or more than kMaxAdapterRecords of them.
bool GetAdapterValue(const std::optional<std::vector<std::vector<uint8_t>>>& adapterAddresses, uint32_t& value);

// The hardware address read as little-endian 16-bit words (an odd last byte alone), summed modulo 65536.
uint16_t GetAdapterChecksum(const std::vector<uint8_t>& address);
