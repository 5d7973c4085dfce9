/*
 * Checks how a machine id is built. BuildMachineId joins with '%' the computer name, a number from
 * a four-word processor identity and a number from the network adapters' addresses.
 * GetAdapterChecksum reduces each adapter to 16 bits, and GetAdapterValue packs two checksums into
 * one 32-bit value. GetMachineId reads the facts given to platform::SetMachineFacts and keeps the
 * first id it builds.
 */
#include <gtest/gtest.h>

#include "platform/machine_facts.h"
#include "util/machine_id.h"

namespace {

using Adapters = std::vector<std::vector<uint8_t>>;

// Every case uses this same array, so every expected id has the same middle part, 160620.
const std::array<uint32_t, 4> kGenuineIntel22 = {22, 0x756E6547, 0x49656E69, 0x6C65746E};

TEST(MachineId, WorkedExampleOfTwoAdapters) {
    const Adapters adapters = {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, {0x0A, 0x00, 0x27, 0x00, 0x00, 0x05}};
    // The checksums are 46200 and 1329 (0x000A + 0x0027 + 0x0500). The smaller one takes the high
    // 16 bits: 1329 << 16 = 87097344, plus 46200, gives 87143544.
    EXPECT_EQ(BuildMachineId("DESKTOP-1", kGenuineIntel22, adapters), "DESKTOP-1%160620%87143544");
}

TEST(MachineId, PartsFollowWhatCouldBeRead) {
    struct Case {
        std::optional<std::string> name;
        std::optional<Adapters> adapters;
        std::string id;
    };
    // An absent adapter list and an empty one both leave out the last part. An absent name leaves
    // an empty first part, so the id starts with '%'. A single adapter leaves the high bits zero,
    // so its value is just its checksum.
    const Case cases[] = {
        {"host", std::nullopt, "host%160620"},
        {"host", Adapters{}, "host%160620"},
        {"host", Adapters{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}, "host%160620%46200"},
        {std::nullopt, Adapters{{0x07}}, "%160620%7"},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildMachineId(c.name, kGenuineIntel22, c.adapters), c.id);
}

TEST(MachineId, AdapterOrderDoesNotMatter) {
    uint32_t forward = 0;
    uint32_t backward = 0;
    // {1, 2} sums to 0x0201 = 513, and {9, 9, 9} sums to 0x0909 + 9 = 2322. The second list is
    // reversed and adds a {5}, yet it gives the same value.
    ASSERT_TRUE(GetAdapterValue(Adapters{{1, 2}, {9, 9, 9}}, forward));
    ASSERT_TRUE(GetAdapterValue(Adapters{{9, 9, 9}, {1, 2}, {5}}, backward));
    EXPECT_EQ(forward, backward);
    EXPECT_EQ(forward, (513u << 16) | 2322u);
}

// The system's adapter list holds about 32 records; a longer one cannot be read and gives no adapter value.
TEST(MachineId, MoreAdaptersThanTheListHoldsGiveNoAdapterValue) {
    uint32_t value = 7;
    // With exactly 32 one-byte adapters every checksum is 1, so both halves of the value are 1.
    EXPECT_TRUE(GetAdapterValue(Adapters(32, std::vector<uint8_t>{1}), value));
    EXPECT_EQ(value, (1u << 16) | 1u);
    value = 7;
    // One record more makes the call return false and leaves the output at its old 7.
    // BuildMachineId then drops the adapter part.
    EXPECT_FALSE(GetAdapterValue(Adapters(33, std::vector<uint8_t>{1}), value));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(BuildMachineId("host", kGenuineIntel22, Adapters(33, std::vector<uint8_t>{1})), "host%160620");
}

TEST(MachineId, AdapterChecksums) {
    struct Case {
        std::vector<uint8_t> address;
        uint16_t sum;
    };
    const Case cases[] = {
        {{}, 0},
        {{0xAB}, 0xAB},
        {{0x01, 0x02, 0x03}, 0x0201 + 0x03},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 65534},
        {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 46200},
    };
    // Bytes are summed as little-endian 16-bit words, an odd last byte is added alone, and only 16
    // bits are kept. For example, 0xFFFF + 0xFFFF = 131070 wraps to 65534.
    for (const Case& c : cases) EXPECT_EQ(GetAdapterChecksum(c.address), c.sum);
}

TEST(MachineId, BuiltOnceFromThePlatformFacts) {
    platform::MachineFacts facts;
    facts.computerName = "first";
    facts.cpuidLeaf0 = kGenuineIntel22;
    facts.adapterAddresses = Adapters{{0x07}};
    platform::SetMachineFacts(facts);
    EXPECT_EQ(GetMachineId(), "first%160620%7");
    facts.computerName = "second";
    facts.adapterAddresses = std::nullopt;
    platform::SetMachineFacts(facts);
    // The name is changed and the adapters are dropped, yet GetMachineId returns the id it built
    // from the first facts.
    EXPECT_EQ(GetMachineId(), "first%160620%7");
    platform::ResetMachineFacts();
}

}  // namespace
