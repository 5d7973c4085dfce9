/*
 * Checks four platform facts. GetDiskSpace falls back to the nearest existing folder. Machine
 * facts can be replaced with SetMachineFacts until ResetMachineFacts. NetworkAdapterAddressesIn
 * reads a network class folder, which FakeNetFolder builds in a temp folder. OpenUrl hands an
 * address to the program named by LAUNCHER_URL_OPENER. UrlOpenerTest points that setting at a
 * shell script that records its first argument in a file.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "platform/disk_space.h"
#include "platform/machine_facts.h"
#include "platform/url_opener.h"
#include "tests/platform/platform_test_util.h"

namespace {

TEST(DiskSpaceTest, MissingSubFolderAsksItsNearestExistingFolder) {
    test::TempDir temp;
    struct statvfs expected {};
    ASSERT_EQ(statvfs(temp.Path().c_str(), &expected), 0);
    uint64_t total = 0, free = 0;
    // The path does not exist, so the figures come from its nearest existing folder; the total
    // must equal statvfs's f_blocks × f_frsize for the temp folder.
    ASSERT_TRUE(platform::GetDiskSpace(temp / "missing/sub/folder", total, free));
    EXPECT_EQ(total, static_cast<uint64_t>(expected.f_blocks) * expected.f_frsize);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);

    uint64_t relativeTotal = 0, relativeFree = 0;
    // A relative path with no existing part still succeeds with a nonzero total.
    EXPECT_TRUE(platform::GetDiskSpace("no/such/relative/path", relativeTotal, relativeFree));
    EXPECT_GT(relativeTotal, 0u);
}

TEST(MachineFactsTest, SetFactsReplaceTheSystemsUntilReset) {
    platform::MachineFacts facts;
    facts.computerName = "DESKTOP-1";
    // These numbers are only compared back below; any four values would do.
    facts.cpuidLeaf0 = {22, 0x756E6547, 0x49656E69, 0x6C65746E};
    facts.adapterAddresses = std::vector<std::vector<uint8_t>>{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}};
    facts.hostAddress = std::nullopt;
    platform::SetMachineFacts(facts);
    EXPECT_EQ(platform::ComputerName(), "DESKTOP-1");
    EXPECT_EQ(platform::CpuidLeaf0(), facts.cpuidLeaf0);
    EXPECT_EQ(platform::NetworkAdapterAddresses(), facts.adapterAddresses);
    EXPECT_EQ(platform::HostAddress(), std::nullopt);
    platform::ResetMachineFacts();
    // After the reset the name comes from the system again, so it has a value.
    EXPECT_TRUE(platform::ComputerName().has_value());
}

TEST(MachineFactsTest, SystemFactsAreReadable) {
    platform::ResetMachineFacts();
    std::optional<std::string> name = platform::ComputerName();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
#if defined(__x86_64__) || defined(__i386__)
    std::array<uint32_t, 4> leaf = platform::CpuidLeaf0();
    std::string vendor;
    // Words 1 to 3 each give four bytes; the test only checks that every byte is printable.
    for (int i = 1; i < 4; ++i) vendor.append(reinterpret_cast<const char*>(&leaf[i]), 4);
    for (char c : vendor) EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << vendor;
#endif
    std::optional<std::vector<std::vector<uint8_t>>> adapters = platform::NetworkAdapterAddresses();
    ASSERT_TRUE(adapters);
    for (const std::vector<uint8_t>& address : *adapters) EXPECT_FALSE(address.empty());
    // A second call must give the same list, so the order does not vary between reads.
    EXPECT_EQ(platform::NetworkAdapterAddresses(), adapters);  // a stable order
}

// A network class folder as the kernel lists it: one folder per adapter; the hardware-backed ones have a
// "device" link into the device tree.
class FakeNetFolder {
public:
    void Add(const std::string& name, const std::string& address, const std::string& device = "") {
        // An empty address writes a lone newline. A device link is made only when a device path is
        // given, which marks the adapter as hardware-backed.
        temp.Write("net/" + name + "/address", address.empty() ? "\n" : address + "\n");
        if (device.empty()) return;
        std::filesystem::create_directories(temp.Path() / "devices" / device);
        std::filesystem::create_symlink(temp.Path() / "devices" / device, temp.Path() / "net" / name / "device");
    }
    std::string Folder() const { return temp / "net"; }
    test::TempDir temp;
};

// lo, docker0 and the veth adapter have no device link and are left out. The others are ordered by
// device path (…02.0, …03.0, …1e.0), not by name, and wwan0's empty address is kept as an empty
// entry.
TEST(MachineFactsTest, OnlyDeviceBackedAdaptersCountInTheOrderOfTheirDevices) {
    using Adapters = std::vector<std::vector<uint8_t>>;
    FakeNetFolder net;
    net.Add("lo", "00:00:00:00:00:00");
    net.Add("docker0", "02:42:9e:11:22:33");
    net.Add("veth7c1", "6a:1f:00:aa:bb:cc");
    net.Add("wwan0", "", "pci0000:00/0000:00:1e.0");
    net.Add("enp3s0", "00:1a:2b:3c:4d:5e", "pci0000:00/0000:00:03.0");
    net.Add("wlp2s0", "0a:00:27:00:00:05", "pci0000:00/0000:00:02.0");
    const Adapters expected = {{0x0A, 0x00, 0x27, 0x00, 0x00, 0x05}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, {}};
    EXPECT_EQ(platform::NetworkAdapterAddressesIn(net.Folder()), expected);

    // A virtual adapter that comes with a new address at every boot changes nothing.
    net.Add("tun0", "de:ad:be:ef:00:01");
    EXPECT_EQ(platform::NetworkAdapterAddressesIn(net.Folder()), expected);
    // A missing folder gives nothing at all, which is different from an empty list.
    EXPECT_EQ(platform::NetworkAdapterAddressesIn(net.temp / "missing"), std::nullopt);
}

class UrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        script = temp / "opener.sh";
        out = temp / "opened.txt";
        // The script writes to a .part file and then renames it, so WaitForFile, which waits for
        // the file to exist and then reads it, never sees half-written text.
        temp.Write("opener.sh",
                   "#!/bin/sh\nprintf '%s' \"$1\" > \"" + out + ".part\"\nmv \"" + out + ".part\" \"" + out + "\"\n");
        chmod(script.c_str(), 0755);
        setenv("LAUNCHER_URL_OPENER", script.c_str(), 1);
    }
    void TearDown() override { unsetenv("LAUNCHER_URL_OPENER"); }
    test::TempDir temp;
    std::string script;
    std::string out;
};

TEST_F(UrlOpenerTest, OpensHttpAddressesAsOneArgument) {
    // Spaces, $( ), backticks and both kinds of quotes must reach the script as one unchanged
    // argument.
    const std::string url = "https://example.test/a b?x=1&y=$(id)`id`;'\"";
    ASSERT_TRUE(platform::OpenUrl(url));
    EXPECT_EQ(platform_test::WaitForFile(out), url);
}

TEST_F(UrlOpenerTest, OnlyHttpAddressesWhoseHostCanExistAreOpened) {
    // These are refused without the script being run: schemes other than http and https, empty
    // hosts, a leading "-", control characters, spaces in the host, ports above 65535, malformed
    // IPv6 or IPv4 forms, a numeric last label and an IPv6 zone.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://host/x", "https://", "-help",
                            "http://host/\nx", "mailto:a@b", "", "https://-x --no-sandbox", "https://-x/",
                            "https://exa mple.test/", "https://a..b/", "https:///x", "https://host:99999/",
                            "https://a b@host/", "https://[zz::1]/", "https://host_name/",
                            // Addresses that no system parser takes, and names whose last label is a number.
                            "https://[:::::]/", "https://[1:2:3:4:5:6:7:8:9]/", "https://[12345::]/", "https://[:1]/",
                            "https://[1::2::3]/", "https://999.999.999.999/", "https://256.0.0.1/",
                            "https://4294967296/", "https://1.2.3.4.5/", "https://1.2.3/", "https://example.123/",
                            "https://[fe80::1%25eth0]/"}) {
        EXPECT_FALSE(platform::OpenUrl(url)) << url;
    }
    // The scheme is matched ignoring case, and the address is passed on exactly as given.
    EXPECT_TRUE(platform::OpenUrl("HTTP://Example.test/"));
    EXPECT_EQ(platform_test::WaitForFile(out), "HTTP://Example.test/");
    // Accepted forms include user info, a trailing dot, ports, IPv4 and IPv6 literals, a space in
    // the query, and labels that start with digits.
    for (const char* url : {"https://127.0.0.1:8080/x?y#z", "https://user:pw@forum.example.test.", "http://[::1]:80",
                            "https://xn--bcher-kva.example?q=a b", "https://255.255.255.255/",
                            "https://[1:2:3:4:5:6:7:8]/", "https://[::ffff:192.0.2.1]:443/", "https://[2001:db8::]/",
                            "https://123.example.test/", "https://3com.example/", "https://a-b.c0m/"}) {
        // The old output is removed so that WaitForFile waits for this address's write and not the
        // one before.
        std::filesystem::remove(out);
        EXPECT_TRUE(platform::OpenUrl(url)) << url;
        EXPECT_EQ(platform_test::WaitForFile(out), url);
    }
}

}  // namespace
