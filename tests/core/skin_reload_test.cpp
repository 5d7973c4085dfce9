// The skin reload after a launcher update, with the common configuration that the new archive carries.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "platform/window_directory.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/isolated_launcher.h"
#include "tests/support/recording_launcher_window.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/update/test_threads.h"

namespace {

namespace fs = std::filesystem;

// A "resources.zip" holding the common configuration and the least skin an archive needs to serve: global.xml
// and a main window.
void WriteSkinArchive(const fs::path& path, const std::string& commonConfig) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    static const std::string globals = "<Global/>";
    static const std::string mainWindow = "<Window size=\"10,10\"><VBox/></Window>";
    const std::pair<const char*, const std::string*> entries[] = {
        {"resources/themes/default/common_config.json", &commonConfig},
        {"resources/themes/default/global.xml", &globals},
        {"resources/themes/default/main/skin.xml", &mainWindow}};
    for (const auto& [name, content] : entries) {
        zip_source_t* source = zip_source_buffer(archive, content->data(), content->size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// A launcher folder as the current folder, the UI thread and the worker, and a main window that keeps what it
// is sent.
class SkinReload : public test::FreshLauncherTest {
protected:
    void SetUp() override {
        FreshLauncherTest::SetUp();
        test::IsolateLauncherPaths(dir_.Path());
        previous_ = fs::current_path();
        fs::current_path(dir_.Path());
        fs::create_directories(dir_.Path() / "update");
        ASSERT_TRUE(applytest::RunOn(kit::kThreadUi, [this] { Data().SetMainWindow(mainWindow_.Register()); }));
    }
    void TearDown() override {
        ASSERT_TRUE(applytest::RunOn(kit::kThreadUi, [] {
            platform::UnregisterWindow(Data().mainWindow);
            Data().SetMainWindow(platform::kNoWindow);
        }));
        fs::current_path(previous_);
        test::ClearLauncherPaths();
    }
    static LauncherData& Data() { return LauncherData::Instance(); }
    // Reloads the skin as the update road does and waits until the worker has its callback.
    void Reload() {
        std::atomic<bool> handedBack{false};
        Data().LoadResources([&] { handedBack = true; });
        ASSERT_TRUE(test::WaitFor([&] { return handedBack.load(); }));
        ASSERT_TRUE(applytest::Drain(kit::kThreadUi));
    }
    bool WasSent(uint32_t message) { return mainWindow_.Count(message) > 0; }

    test::TempDir dir_;
    fs::path previous_;
    applytest::IdThread ui_{kit::kThreadUi};
    applytest::IdThread worker_{kit::kThreadWorker};
    test::RecordingLauncherWindow mainWindow_;
};

TEST_F(SkinReload, AConfigurationThatIsNoObjectEmptiesTheLinksAndAnnouncesThem) {
    WriteSkinArchive(dir_.Path() / "resources.zip", "[{\"Privacy\": {\"en\": \"https://example.invalid/p\"}}]");
    ASSERT_TRUE(applytest::RunOn(kit::kThreadUi, [] {
        Data().titles["title_main"] = "from the old skin";
        Data().links["Privacy"] = "https://example.invalid/old";
        Data().jumpLinks.push_back({"a.png", "b.png", "", "FAQ"});
    }));
    Reload();
    ASSERT_TRUE(applytest::RunOn(kit::kThreadUi, [] {
        EXPECT_TRUE(Data().titles.empty());
        EXPECT_TRUE(Data().links.empty());
        EXPECT_TRUE(Data().jumpLinks.empty());
    }));
    EXPECT_TRUE(WasSent(MSG_LINKS_READY));
}

}  // namespace
