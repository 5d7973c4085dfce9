/*
 * Checks the registry helpers against a store of the case's own. SetMachineRegistryString returns
 * 1 after writing, 0 when the value already holds that text as a string, and -1 when no key can be
 * written. When the main key is absent it compares and writes in the fallback key. The read
 * helpers never fail: they give an empty string, or "0" for numbers. SetAutostartValue stores the
 * quoted launcher path in a run key and also writes a desktop autostart entry.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/isolated_launcher.h"
#include "tests/support/temp_dir.h"
#include "util/registry.h"

namespace {

// Every case gets a store file and an autostart folder of its own.
class UtilRegistry : public ::testing::Test {
protected:
    void SetUp() override { test::IsolateLauncherPaths(dir_.Path()); }
    void TearDown() override { test::ClearLauncherPaths(); }
    // Gives nullopt when the key cannot be opened for reading, so cases can check that nothing was
    // stored.
    static std::optional<platform::RegistryValue> Stored(const std::string& key, const std::string& name) {
        auto opened = platform::RegistryKey::Open(key, platform::RegistryAccess::Read);
        return opened ? opened->GetValue(name) : std::nullopt;
    }
    // Creates the key and stores a number. An ASSERT that fails inside this helper returns from
    // the helper only, not from the case.
    static void StoreDword(const std::string& key, const std::string& name, uint32_t number) {
        ASSERT_TRUE(platform::RegistryCreateKey(key));
        ASSERT_TRUE(platform::RegistryKey::Open(key, platform::RegistryAccess::Write)->SetDword(name, number));
    }
    test::TempDir dir_;
};

const std::string kKey = "SOFTWARE\\Vendor\\Test";
const std::string kFallback = "SOFTWARE\\Vendor\\Fallback";

TEST_F(UtilRegistry, SetWritesOnceThenReportsEqual) {
    ASSERT_TRUE(platform::RegistryCreateKey(kKey));
    // This value is 414 characters, longer than the 259 a read keeps, yet the second call still
    // finds it equal and returns 0.
    std::string longPath = "/" + std::string(400, 'p') + "/launcher.exe";
    EXPECT_EQ(SetMachineRegistryString(kKey, "", "value", longPath), 1);
    EXPECT_EQ(SetMachineRegistryString(kKey, "", "value", longPath), 0);
    // A different text is written again and replaces the old one.
    EXPECT_EQ(SetMachineRegistryString(kKey, "", "value", "other"), 1);
    EXPECT_EQ(Stored(kKey, "value")->text, "other");
}

TEST_F(UtilRegistry, NumberIsRewrittenAsString) {
    StoreDword(kKey, "value", 7);
    // The stored number 7 and the text "7" do not count as equal, so the value is rewritten and
    // its type becomes string.
    EXPECT_EQ(SetMachineRegistryString(kKey, "", "value", "7"), 1);
    EXPECT_EQ(Stored(kKey, "value")->type, platform::RegistryType::String);
}

TEST_F(UtilRegistry, FallbackServesComparisonAndWrite) {
    ASSERT_TRUE(platform::RegistryCreateKey(kFallback));
    // Only the fallback key exists, so the write lands there. The next identical call compares
    // against it and returns 0, and the main key stays unwritten.
    EXPECT_EQ(SetMachineRegistryString(kKey, kFallback, "value", "x"), 1);
    EXPECT_EQ(Stored(kFallback, "value")->text, "x");
    EXPECT_EQ(SetMachineRegistryString(kKey, kFallback, "value", "x"), 0);
    EXPECT_FALSE(Stored(kKey, "value"));
}

TEST_F(UtilRegistry, FailsWhenNoKeyCanBeWritten) {
    // With no key at all, and with a fallback that is also absent, the result is -1.
    EXPECT_EQ(SetMachineRegistryString(kKey, "", "value", "x"), -1);
    EXPECT_EQ(SetMachineRegistryString(kKey, kFallback, "value", "x"), -1);
    ASSERT_TRUE(platform::RegistryCreateKey(kKey));
    ASSERT_TRUE(platform::RegistrySetKeyWritable(kKey, false));
    // A key that exists but is not writable also gives -1 and stores nothing.
    EXPECT_EQ(SetMachineRegistryString(kKey, "", "value", "x"), -1);
    EXPECT_FALSE(Stored(kKey, "value"));
}

TEST_F(UtilRegistry, ReadString) {
    ASSERT_TRUE(platform::RegistryCreateKey(kKey));
    auto writer = platform::RegistryKey::Open(kKey, platform::RegistryAccess::Write);
    ASSERT_TRUE(writer->SetString("short", "Intel CPU"));
    ASSERT_TRUE(writer->SetString("fits", std::string(259, 'a')));
    ASSERT_TRUE(writer->SetString("long", std::string(260, 'a')));
    // 259 characters come back whole. 260 gives an empty string, as does an absent value or key,
    // so an empty result cannot tell these cases apart.
    EXPECT_EQ(ReadMachineRegistryString(kKey, "short"), "Intel CPU");
    EXPECT_EQ(ReadMachineRegistryString(kKey, "fits"), std::string(259, 'a'));
    EXPECT_EQ(ReadMachineRegistryString(kKey, "long"), "");
    EXPECT_EQ(ReadMachineRegistryString(kKey, "absent"), "");
    EXPECT_EQ(ReadMachineRegistryString("SOFTWARE\\None", "short"), "");
}

TEST_F(UtilRegistry, ReadNumber) {
    StoreDword(kKey, "major", 10);
    ASSERT_TRUE(platform::RegistryKey::Open(kKey, platform::RegistryAccess::Write)->SetString("text", "19045"));
    // A number comes back as decimal text. A string value, an absent value and an absent key all
    // give "0".
    EXPECT_EQ(ReadMachineRegistryNumber(kKey, "major"), "10");
    EXPECT_EQ(ReadMachineRegistryNumber(kKey, "text"), "0");
    EXPECT_EQ(ReadMachineRegistryNumber(kKey, "absent"), "0");
    EXPECT_EQ(ReadMachineRegistryNumber("SOFTWARE\\None", "major"), "0");
}

TEST_F(UtilRegistry, DeleteValue) {
    ASSERT_TRUE(platform::RegistryCreateKey(kKey));
    EXPECT_EQ(SetMachineRegistryString(kKey, "", "value", "x"), 1);
    EXPECT_TRUE(DeleteMachineRegistryValue(kKey, "value"));
    EXPECT_FALSE(Stored(kKey, "value"));
    // A second delete finds nothing to remove and returns false.
    EXPECT_FALSE(DeleteMachineRegistryValue(kKey, "value"));
}

TEST_F(UtilRegistry, AutostartValueIsTheQuotedLauncherPath) {
    std::string quoted = "\"" + platform::ExecutablePath() + "\"";
    EXPECT_EQ(SetAutostartValue(), 1);
    EXPECT_EQ(Stored(platform::kRunKey32, kAutostartValueName)->text, quoted);
    // The same text is already stored, so the second call returns 0. The desktop entry's Exec line
    // must hold the path quoted by DesktopExecQuote.
    EXPECT_EQ(SetAutostartValue(), 0);
    std::string entry = test::TempDir::Read(dir_.Path() / "autostart" / "VRNLauncher.desktop");
    EXPECT_NE(entry.find("\nExec=" + platform::DesktopExecQuote(platform::ExecutablePath()) + "\n"), std::string::npos)
        << entry;
}

TEST_F(UtilRegistry, AutostartFallsBackToTheOtherRunKey) {
    ASSERT_TRUE(platform::RegistryDeleteKey(platform::kRunKey32));
    ASSERT_TRUE(platform::RegistrySetKeyWritable(platform::kRunKey64, false));
    // With kRunKey32 deleted and kRunKey64 read-only, no key can take the value, giving -1. Once
    // kRunKey64 is writable again, the value goes there.
    EXPECT_EQ(SetAutostartValue(), -1);
    ASSERT_TRUE(platform::RegistrySetKeyWritable(platform::kRunKey64, true));
    EXPECT_EQ(SetAutostartValue(), 1);
    EXPECT_TRUE(Stored(platform::kRunKey64, kAutostartValueName));
}

}  // namespace
