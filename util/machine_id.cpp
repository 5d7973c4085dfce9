/*
 * Builds a per-machine text id from three parts: the computer name, a sum over the processor's
 * leaf-0 register halves, and a packed pair of checksums of the first two network adapters'
 * addresses. GetMachineId builds it once from the platform's facts and caches it.
 */
#include "util/machine_id.h"

#include <algorithm>

#include "platform/machine_facts.h"

uint16_t GetAdapterChecksum(const std::vector<uint8_t>& address) {
    const size_t n = address.size();
    if (n == 0) return 0;
    if (n == 1) return address[0];
    uint32_t sum = 0;
    size_t i = 0;
    // Each pair of bytes is a little-endian word, and an odd last byte is added alone: {0x01,
    // 0x02, 0x03} gives 0x0201 + 0x03 = 0x0204.
    for (; i + 1 < n; i += 2) sum += address[i] + 256u * address[i + 1];
    if (i < n) sum += address[i];
    return static_cast<uint16_t>(sum % 65536u);
}

bool GetAdapterValue(const std::optional<std::vector<std::vector<uint8_t>>>& adapterAddresses, uint32_t& value) {
    if (!adapterAddresses || adapterAddresses->empty() || adapterAddresses->size() > kMaxAdapterRecords) return false;
    const uint32_t a = GetAdapterChecksum((*adapterAddresses)[0]);
    const uint32_t b = adapterAddresses->size() > 1 ? GetAdapterChecksum((*adapterAddresses)[1]) : 0u;
    // With one adapter b is 0, so the value is just the first checksum. Checksums 516 and 10 give
    // (10 << 16) | 516 = 655876 in either order.
    value = (std::min(a, b) << 16) | std::max(a, b);
    return true;
}

uint32_t ProcessorNumber(const std::array<uint32_t, 4>& cpuidLeaf0) {
    uint32_t sum = 0;
    // Each register adds its low and high 16-bit halves, so 0x00010002 adds 1 + 2 = 3.
    for (uint32_t word : cpuidLeaf0) sum += (word & 0xFFFFu) + (word >> 16);
    return sum;
}

std::string BuildMachineId(const std::optional<std::string>& computerName, const std::array<uint32_t, 4>& cpuidLeaf0,
                           const std::optional<std::vector<std::vector<uint8_t>>>& adapterAddresses) {
    // A computer name that could not be read leaves the id starting with "%". The second "%" and
    // the adapter value are added only when GetAdapterValue succeeds.
    std::string id = computerName.value_or("");
    id += '%';
    id += std::to_string(ProcessorNumber(cpuidLeaf0));
    uint32_t adapterValue = 0;
    if (GetAdapterValue(adapterAddresses, adapterValue)) {
        id += '%';
        id += std::to_string(adapterValue);
    }
    return id;
}

std::string GetMachineId() {
    static const std::string id =
        BuildMachineId(platform::ComputerName(), platform::CpuidLeaf0(), platform::NetworkAdapterAddresses());
    return id;
}
