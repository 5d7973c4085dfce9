#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/window_directory.h"
#include "tests/app/app_test_util.h"
#include "tests/support/wait.h"
#include "tests/support/window_message_tool.h"
#include "util/fonts.h"

namespace {

using namespace std::chrono_literals;
using apptest::LauncherFolder;
using apptest::WaitFor;

// The launchers started here run their UI offscreen, with the web engine's sandbox off (the tests run
// as root), and keep their font registrations in the test's runtime folder.
class LauncherUiProcess : public testing::Test {
protected:
    static void SetUpTestSuite() {
        apptest::RuntimeFolder();
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    }

    static std::filesystem::path FontsFolder() { return std::filesystem::path(std::getenv("LAUNCHER_FONTS_DIR")); }

    // Whether the process lists its main window: a window marked with its own handle.
    static bool ShowsItsMainWindow(pid_t pid) {
        for (const platform::WindowInfo& info : platform::EnumerateWindows()) {
            auto mark = info.properties.find("_VRN_LAUNCHER_");
            if (info.pid == pid && mark != info.properties.end() && mark->second == info.handle) return true;
        }
        return false;
    }
    static bool Maps(pid_t pid, std::string_view library) {
        return test::TempDir::Read("/proc/" + std::to_string(pid) + "/maps").find(library) != std::string::npos;
    }
    // Whether the process has Qt's widgets loaded: its thread 0 then runs Qt's event loop.
    static bool RunsQt(pid_t pid) { return Maps(pid, "libQt6Widgets"); }
};

TEST_F(LauncherUiProcess, RunsItsUiInstallsTheFontsStartsTheBrowserRuntimeWithItsFolderAndEndsOnSignal) {
    for (bool browserFolder : {false, true}) {
        LauncherFolder folder;
        if (browserFolder) std::filesystem::create_directories(folder.Path() / "cef");
        pid_t pid = folder.Start();
        ASSERT_TRUE(WaitFor(
            [&] { return folder.StartedUp() && platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName); }));
        EXPECT_TRUE(RunsQt(pid));
        for (std::string_view font : FontFileNames) {
            EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(FontsFolder() / font); })) << font;
        }
        EXPECT_EQ(std::filesystem::is_directory(folder.Path() / "cef_temp"), browserFolder);
        // The signal reaches a UI that has started in full.
        ASSERT_TRUE(WaitFor([&] { return ShowsItsMainWindow(pid); }));
        // The web engine is loaded only for a browser runtime.
        EXPECT_EQ(Maps(pid, "libQt6WebEngineCore"), browserFolder);
        EXPECT_EQ(Maps(pid, "liblauncher_web_engine"), browserFolder);
        kill(pid, SIGTERM);
        EXPECT_EQ(platform::WaitProcess(pid, test::WaitLimit()), 0) << "cef folder " << browserFolder;
        EXPECT_FALSE(platform::NamedLockHeldElsewhere(platform::kLauncherInstanceName));
    }
}

// Writes a registry store of that many keys with a value each, besides the keys a new store holds.
void WriteLargeStore(const std::filesystem::path& file, int keys) {
    const auto quoted = [](std::string path) {
        std::string out;
        for (char c : path) {
            if (c == '\\') out += '\\';
            out += c;
        }
        return "\"" + out + "\"";
    };
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "# launcher registry store\n";
    for (const char* path : {platform::kRunKey32, platform::kRunKey64, platform::kFontsKey}) {
        out << "key " << quoted(path) << "\n";
    }
    for (int i = 0; i < keys; ++i) {
        out << "key " << quoted("SOFTWARE\\Vendor\\Item" + std::to_string(i)) << "\n";
        out << "value \"Name\" sz \"item " << i << "\"\n";
    }
}

TEST_F(LauncherUiProcess, WithALargeRegistryStoreTheWindowAnswersAndAStopEndsIt) {
    const std::filesystem::path store = std::getenv("LAUNCHER_REGISTRY_FILE");
    WriteLargeStore(store, 40000);
    LauncherFolder folder;
    pid_t pid = folder.Start();
    EXPECT_TRUE(WaitFor([&] { return ShowsItsMainWindow(pid); }) && test::SendSentinelFromOutside("Launcher"));
    kill(pid, SIGTERM);
    const std::optional<int> code = platform::WaitProcess(pid, test::WaitLimit());
    EXPECT_EQ(code, 0);
    if (!code) {
        kill(pid, SIGKILL);
        platform::WaitProcess(pid, test::WaitLimit());
    }
    std::filesystem::remove(store);
}

}  // namespace
