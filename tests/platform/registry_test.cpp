/*
 * Checks the file-backed registry: opening keys, reading and writing values, their persistence,
 * concurrent writers, the writable flag and the mirroring of Run values into desktop autostart
 * entries. Each test sets up IsolatedPlatform first, so the store file and the autostart folder
 * live in a fresh temp folder. ParseExec and ExecLine read a written entry's Exec line back, so
 * the tests can check that quoting round-trips. The last tests call the store's FormatStore and
 * ParseStore text form and RunValueCommand directly.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/posix/registry_store.h"
#include "platform/runtime_paths.h"
#include "tests/platform/platform_test_util.h"

namespace {

using platform::RegistryAccess;
using platform::RegistryKey;
using platform_test::IsolatedPlatform;

// A fresh store has the two Run keys and the fonts key, each openable for writing, and no other
// key, so the Cryptography path does not open even for reading.
TEST(RegistryTest, NewStoreHoldsRunAndFontsKeysOnly) {
    IsolatedPlatform isolated;
    for (const char* path : {platform::kRunKey32, platform::kRunKey64, platform::kFontsKey}) {
        EXPECT_TRUE(RegistryKey::Open(path, RegistryAccess::Write)) << path;
    }
    EXPECT_FALSE(RegistryKey::Open("SOFTWARE\\Microsoft\\Cryptography", RegistryAccess::Read));
    // Nothing is written until something changes.
    EXPECT_FALSE(std::filesystem::exists(platform::RegistryFilePath()));
}

TEST(RegistryTest, ValuesPersistAndMatchIgnoringCase) {
    IsolatedPlatform isolated;
    // The key is created with a trailing backslash and opened with different case and no
    // backslash, so key paths match ignoring both.
    ASSERT_TRUE(platform::RegistryCreateKey("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\"));
    std::optional<RegistryKey> key =
        RegistryKey::Open("software\\microsoft\\windows nt\\currentversion", RegistryAccess::Write);
    ASSERT_TRUE(key);
    // Quotes, a newline and a trailing backslash must survive the store's text file unchanged.
    ASSERT_TRUE(key->SetString("ProductName", "Debian \"bookworm\"\nline two\\"));
    // 4294967295 is the largest 32-bit value, so it checks that the value keeps its full width and
    // loses no sign.
    ASSERT_TRUE(key->SetDword("CurrentMajorVersionNumber", 4294967295u));

    std::optional<RegistryKey> reader =
        RegistryKey::Open("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\", RegistryAccess::Read);
    ASSERT_TRUE(reader);
    std::optional<platform::RegistryValue> text = reader->GetValue("productname");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->type, platform::RegistryType::String);
    EXPECT_EQ(text->text, "Debian \"bookworm\"\nline two\\");
    std::optional<platform::RegistryValue> number = reader->GetValue("CurrentMajorVersionNumber");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->type, platform::RegistryType::Dword);
    EXPECT_EQ(number->number, 4294967295u);
    // Lookups ignore case, but ValueNames returns names as first written and in the order they
    // were added.
    EXPECT_EQ(reader->ValueNames(), (std::vector<std::string>{"ProductName", "CurrentMajorVersionNumber"}));
    EXPECT_FALSE(reader->SetString("x", "y"));  // opened for reading

    // The same value rewritten as another type replaces it.
    ASSERT_TRUE(key->SetString("CURRENTMAJORVERSIONNUMBER", "10"));
    // The reader was opened before this write and still sees the new type, so its reads reflect
    // later changes made through another handle.
    EXPECT_EQ(reader->GetValue("CurrentMajorVersionNumber")->type, platform::RegistryType::String);
    EXPECT_TRUE(key->DeleteValue("productName"));
    // Deleting a value that is already gone returns false.
    EXPECT_FALSE(key->DeleteValue("productName"));
    EXPECT_FALSE(reader->GetValue("ProductName"));
}

TEST(RegistryTest, WritesAreAtomicAndLeaveNoTemporaryFiles) {
    IsolatedPlatform isolated;
    std::optional<RegistryKey> fonts = RegistryKey::Open(platform::kFontsKey, RegistryAccess::Write);
    ASSERT_TRUE(fonts);
    ASSERT_TRUE(fonts->SetString("Loma (TrueType)", "LomaN.ttf"));
    std::filesystem::path file = platform::RegistryFilePath();
    // Only the store file and its lock file may be in the store's folder after a write; any other
    // name, such as a leftover temp file, fails the check.
    for (const auto& item : std::filesystem::directory_iterator(file.parent_path())) {
        std::string name = item.path().filename();
        EXPECT_TRUE(name == "registry.txt" || name == "registry.txt.lock") << name;
    }
    // The file holds the whole store: reading it back gives the value and the default keys.
    platform::detail::RegistryStore store = platform::detail::ParseStore(test::TempDir::Read(file));
    ASSERT_NE(store.FindKey(platform::kFontsKey), nullptr);
    EXPECT_EQ(store.FindKey(platform::kFontsKey)->FindValue("Loma (TrueType)")->value.text, "LomaN.ttf");
    // The Run key was never changed, yet it is in the file, because each write stores the whole
    // store, default keys included.
    EXPECT_NE(store.FindKey(platform::kRunKey32), nullptr);
}

// Two peer processes in "regwrite" mode and two threads each add 25 differently named values at
// the same time. Only the fonts key is counted at the end, so 4 × 25 = 100 names means that no
// writer's change was overwritten by another.
TEST(RegistryTest, ConcurrentWritersFromThreadsAndProcessesLoseNothing) {
    IsolatedPlatform isolated;
    platform_test::PeerProcess first({"regwrite", "p1_", "25"});
    platform_test::PeerProcess second({"regwrite", "p2_", "25"});
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t) {
        writers.emplace_back([t] {
            std::optional<RegistryKey> key = RegistryKey::Open(platform::kFontsKey, RegistryAccess::Write);
            // `&& key` ends the loop when the open fails; the missing names then fail the count.
            for (int i = 0; i < 25 && key; ++i) key->SetDword("v" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    }
    for (std::thread& writer : writers) writer.join();
    // The peers are waited for before counting, so all of their writes are done.
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(RegistryKey::Open(platform::kFontsKey, RegistryAccess::Read)->ValueNames().size(), 100u);
}

// RegistrySetKeyWritable(false) stops new write opens and also refuses changes through a handle
// opened before the flag was set, while reads still work. A refused Run value makes no autostart
// entry.
TEST(RegistryTest, UnwritableKeyRefusesChangesButCanBeRead) {
    IsolatedPlatform isolated;
    std::optional<RegistryKey> early = RegistryKey::Open(platform::kRunKey32, RegistryAccess::Write);
    ASSERT_TRUE(early);
    ASSERT_TRUE(early->SetString("Kept", "value"));
    ASSERT_TRUE(platform::RegistrySetKeyWritable(platform::kRunKey32, false));

    EXPECT_FALSE(RegistryKey::Open(platform::kRunKey32, RegistryAccess::Write));
    std::optional<RegistryKey> reader = RegistryKey::Open(platform::kRunKey32, RegistryAccess::Read);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->GetValue("Kept")->text, "value");
    EXPECT_FALSE(early->SetString("VRNLauncher", "/opt/launcher.exe"));
    EXPECT_FALSE(early->DeleteValue("Kept"));
    EXPECT_FALSE(std::filesystem::exists(platform::AutostartDir() + "/VRNLauncher.desktop"));

    ASSERT_TRUE(platform::RegistrySetKeyWritable(platform::kRunKey32, true));
    // Setting the flag back lets the same earlier handle write again, so the flag is checked on
    // every change rather than at open.
    EXPECT_TRUE(early->SetString("VRNLauncher", "/opt/launcher.exe"));
}

TEST(RegistryTest, MissingKeyAndUnwritableStoreFail) {
    IsolatedPlatform isolated;
    // After the 32-bit Run key is deleted it cannot be opened, the 64-bit one is untouched, and
    // setting the flag on the missing key fails.
    ASSERT_TRUE(platform::RegistryDeleteKey(platform::kRunKey32));
    EXPECT_FALSE(RegistryKey::Open(platform::kRunKey32, RegistryAccess::Read));
    EXPECT_TRUE(RegistryKey::Open(platform::kRunKey64, RegistryAccess::Read));
    EXPECT_FALSE(platform::RegistrySetKeyWritable(platform::kRunKey32, false));

    // A store whose folder cannot exist (its parent is a file) fails every change.
    isolated.temp.Write("blocker", "file");
    // The store path now lies under a regular file, so its folder can never be created.
    setenv("LAUNCHER_REGISTRY_FILE", (isolated.temp / "blocker/registry.txt").c_str(), 1);
    std::optional<RegistryKey> run = RegistryKey::Open(platform::kRunKey64, RegistryAccess::Write);
    // A missing store file still opens as a fresh store with its default keys; only the write that
    // must save it fails.
    ASSERT_TRUE(run);  // a new store's keys are there
    EXPECT_FALSE(run->SetString("VRNLauncher", "/opt/launcher.exe"));
    EXPECT_FALSE(std::filesystem::exists(platform::AutostartDir() + "/VRNLauncher.desktop"));
}

// Reads an Exec value back by the Desktop Entry rules: string escapes, then the quoting, then "%%".
std::vector<std::string> ParseExec(const std::string& value) {
    // The first pass undoes the string escapes: \n, \t, \r and \s become newline, tab, return and
    // space, any other escaped character is kept bare, and a lone trailing backslash stays.
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[++i];
            unescaped += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next == 's' ? ' ' : next;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> args;
    std::string current;
    bool quoted = false, inArg = false;
    // The second pass splits on spaces outside quotes. Inside quotes a backslash keeps the next
    // character and "%%" gives "%". For example, "\"/g/a\\\\\"b/l.exe\"" becomes "/g/a\\\"b/l.exe"
    // after the first pass and /g/a"b/l.exe after this one.
    for (size_t i = 0; i < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
                current += '%';
                ++i;
            } else {
                current += c;
            }
        } else if (c == '"') {
            // inArg is set on the opening quote so that "" yields an empty argument instead of
            // none.
            quoted = inArg = true;
        } else if (c == ' ') {
            // Runs of spaces add nothing, because inArg is false after the first space.
            if (inArg) args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) args.push_back(current);
    return args;
}

std::string ExecLine(const std::string& desktopFile) {
    std::string text = test::TempDir::Read(desktopFile);
    // The leading newline stops this from matching a key that merely ends in "Exec=", and 6 is the
    // length of "\nExec=". When no newline follows, the length becomes huge and substr takes the
    // rest of the text.
    size_t start = text.find("\nExec=");
    if (start == std::string::npos) return {};
    start += 6;
    return text.substr(start, text.find('\n', start) - start);
}

// Each Run value write creates an autostart file named after the value. Its Exec holds the program
// path in double quotes: the characters ", \, $ and ` get a backslash, then every backslash is
// doubled again for the string escapes, and % is doubled. So back\slash is written with four
// backslashes.
TEST(RegistryTest, RunValueKeepsAnAutostartEntryWithQuotedExec) {
    IsolatedPlatform isolated;
    struct Case {
        std::string program;
        std::string exec;
    };
    const Case cases[] = {
        {"/opt/launcher/launcher.exe", "\"/opt/launcher/launcher.exe\""},
        {"/home/p/My Games/launcher.exe", "\"/home/p/My Games/launcher.exe\""},
        {"/g/a\"b/l.exe", "\"/g/a\\\\\"b/l.exe\""},
        {"/g/back\\slash/l.exe", "\"/g/back\\\\\\\\slash/l.exe\""},
        {"/g/$HOME/`x`/l.exe", "\"/g/\\\\$HOME/\\\\`x\\\\`/l.exe\""},
        {"/g/100%/%f.exe", "\"/g/100%%/%%f.exe\""},
    };
    std::string entry = platform::AutostartDir() + "/VRNLauncher.desktop";
    for (const Case& c : cases) {
        std::optional<RegistryKey> run = RegistryKey::Open(platform::kRunKey64, RegistryAccess::Write);
        ASSERT_TRUE(run);
        ASSERT_TRUE(run->SetString("VRNLauncher", c.program)) << c.program;
        EXPECT_EQ(platform::DesktopExecQuote(c.program), c.exec);
        EXPECT_EQ(ExecLine(entry), c.exec) << c.program;
        // Parsing the written line must return exactly the one original path.
        EXPECT_EQ(ParseExec(ExecLine(entry)), std::vector<std::string>{c.program}) << c.program;
    }
    // A value written as a quoted command line starts the program inside the quotes.
    std::optional<RegistryKey> run = RegistryKey::Open(platform::kRunKey64, RegistryAccess::Write);
    // A value that starts with a quote is read as a command line, as RunValueCommand does below,
    // so the program path and its two arguments are kept apart in Exec.
    ASSERT_TRUE(run->SetString("VRNLauncher", "\"/home/p/My Games/launcher.exe\" -a \"b c\""));
    EXPECT_EQ(ParseExec(ExecLine(entry)), (std::vector<std::string>{"/home/p/My Games/launcher.exe", "-a", "b c"}));

    std::string text = test::TempDir::Read(entry);
    // rfind with position 0 matches only at the start, so the file must begin with the group
    // header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);

    std::optional<RegistryKey> run32 = RegistryKey::Open(platform::kRunKey32, RegistryAccess::Write);
    ASSERT_TRUE(run32->SetString("Other", "/x"));
    EXPECT_TRUE(std::filesystem::exists(platform::AutostartDir() + "/Other.desktop"));
    // Deleting with different case still removes the file named with the stored spelling.
    EXPECT_TRUE(RegistryKey::Open(platform::kRunKey64, RegistryAccess::Write)->DeleteValue("vrnlauncher"));
    EXPECT_FALSE(std::filesystem::exists(entry));
    // Values of other keys start nothing.
    ASSERT_TRUE(RegistryKey::Open(platform::kFontsKey, RegistryAccess::Write)->SetString("Font", "/x"));
    EXPECT_FALSE(std::filesystem::exists(platform::AutostartDir() + "/Font.desktop"));
}

// A value without an opening quote is one path, even with spaces in it. A quoted value is split
// into arguments, an unclosed quote takes the rest of the value, and an empty value gives a single
// empty string.
TEST(RegistryTest, RunValuesReadAsCommandLines) {
    struct Case {
        std::string value;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"/opt/My Games/launcher.exe", {"/opt/My Games/launcher.exe"}},
        {"\"/opt/My Games/launcher.exe\"", {"/opt/My Games/launcher.exe"}},
        {"\"/opt/l.exe\" one  \"two words\" \"\"", {"/opt/l.exe", "one", "two words", ""}},
        {"\"/opt/unclosed", {"/opt/unclosed"}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::RunValueCommand(c.value), c.command) << c.value;
}

// FormatStore followed by ParseStore must keep every part of the store: a key path with quotes,
// the cleared writable flag, a value name with a quote and a backslash, and text bytes including
// NUL, control bytes and 0xff.
TEST(RegistryTest, StoreTextRoundTripsAnyBytes) {
    platform::detail::RegistryStore store;
    platform::detail::StoredKey& key = store.CreateKey("A\\B with \"quote\"\\C");
    key.writable = false;
    platform::RegistryValue value;
    // The explicit length of 10 keeps the bytes after the embedded NUL, which would otherwise end
    // the string at "nul".
    value.text = std::string("nul\0and\x01\x7f\xff", 10);
    key.values.push_back({"na\"me\\", value});
    platform::detail::RegistryStore back = platform::detail::ParseStore(platform::detail::FormatStore(store));
    // The lookup uses other case and a trailing backslash, so the parsed store keeps the same
    // matching rules.
    const platform::detail::StoredKey* found = back.FindKey("a\\b WITH \"quote\"\\c\\");
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->writable);
    ASSERT_NE(found->FindValue("NA\"ME\\"), nullptr);
    EXPECT_EQ(found->FindValue("NA\"ME\\")->value.text, value.text);
    EXPECT_NE(back.FindKey("A\\B with \"quote\""), nullptr);  // parents exist
}

}  // namespace
