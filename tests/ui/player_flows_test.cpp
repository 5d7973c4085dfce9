// The player's roads through the status pages of the launcher in this process, with real clicks and keys,
// against loopback servers and the game stand-in, screenshots of each step in English and Arabic:
// install through the install folder dialog, DOWNLOAD on the game button, and START while the game runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/base/thread_manager.h"
#include "platform/clock.h"
#include "platform/window_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/ui/status_fixture.h"
#include "ui/asset_pages.h"

namespace {

namespace fs = std::filesystem;
using statustest::AssetPageControl;
using statustest::AssetPageText;
using statustest::CurrentAssetPage;

constexpr const char* kSlowFile = "VOSK_Data/level0.bin";
constexpr std::size_t kSlowFileBytes = 3 * 1024 * 1024;
constexpr const char* kRaiseRequest = "received 2147418115 ";  // the window directory's raise request
// The engine reports progress at most once a second; a jump of its clock past that makes each later tick one
// that would report bytes that arrived.
constexpr uint32_t kPastProgressReportMs = 1500;
// Clock readings the worker takes after the jump (each engine tick takes at least two) before the check.
constexpr int kWorkerReadingsWatched = 100;

// The stand-in records into a file of its own; every stand-in of the folder ends with the object.
class GameRecord {
public:
    GameRecord() { setenv("VOSK_STUB_RECORD", (dir_.Path() / "record.txt").c_str(), 1); }
    ~GameRecord() {
        for (pid_t pid : test::ProcessesRunning(game_)) kill(pid, SIGTERM);
        test::WaitFor([&] { return test::ProcessesRunning(game_).empty(); });
    }
    void Watch(const fs::path& gameExe) { game_ = gameExe; }
    std::string Text() const { return test::TempDir::Read(dir_.Path() / "record.txt"); }
    bool Holds(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    test::TempDir dir_;
    fs::path game_;
};

// The engine's clock for the whole process: the real one plus the jumps a test asks for (it never goes back),
// and how many readings the worker has taken since the last jump.
class EngineClock {
public:
    static EngineClock& Instance() {
        static EngineClock clock;
        return clock;
    }
    void JumpAhead(uint32_t ms) {
        offset_ += ms;
        workerReadings_ = 0;
    }
    int WorkerReadings() const { return workerReadings_.load(); }

private:
    // Called under the clock's lock: the real reading is taken here, as the platform takes it.
    EngineClock() {
        platform::SetTickCountSource([this] {
            if (kit::ThreadManager::CurrentThreadId() == kit::kThreadWorker) ++workerReadings_;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
            return static_cast<uint32_t>((static_cast<uint64_t>(ms) + offset_.load()) % 2147483647ULL);
        });
    }
    std::atomic<uint64_t> offset_{0};
    std::atomic<int> workerReadings_{0};
};

// A task to the worker that posts one back to the UI thread, run to its end: what the worker had handed the
// main window before it has been handled by then.
bool RoundTripThroughTheWorker() {
    auto back = std::make_shared<bool>(false);
    kit::ThreadManager::PostTask(kit::kThreadWorker,
                                 [back] { kit::ThreadManager::PostTask(kit::kThreadUi, [back] { *back = true; }); });
    return uitest::SpinUntil([back] { return *back; });
}

class Shots {
public:
    explicit Shots(std::string prefix) : prefix_(std::move(prefix)) {}
    void Take(const MainForm& form, const std::string& step) {
        uitest::SaveScreenshot(uitest::GrabWithDialogs(form), prefix_ + "_" + std::to_string(++count_) + "_" + step);
    }

private:
    std::string prefix_;
    int count_ = 0;
};

kit::Button* PauseButton(const MainForm& form) {
    return dynamic_cast<kit::Button*>(AssetPageControl(form, MainComponents::AssetPageDownload, "btn_download_ctrl"));
}

std::string DownloadInfo(const MainForm& form) {
    return AssetPageText(form, MainComponents::AssetPageDownload, "text_download_info");
}

void ChooseInPicker(const fs::path& folder) {
    QFileDialog* picker = nullptr;
    ASSERT_TRUE(uitest::SpinUntil([&] {
        picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return picker != nullptr && picker->isVisible();
    }));
    auto* name = picker->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(folder.string()));
    QTest::keyClick(name, Qt::Key_Return);
}

void InstallThroughTheDialog(const std::string& language) {
    SCOPED_TRACE(language);
    statustest::LoopbackServers servers;
    servers.ServeGame("1_0_1", statustest::SmallGameRelease(kSlowFileBytes), kSlowFile, 1024 * 1024);
    EngineClock& clock = EngineClock::Instance();
    uitest::LauncherUi launcher(language);
    launcher.Dir().Write("save/setting.json", servers.SettingsJson());
    GameRecord record;
    Shots shots("flow_install_" + language);
    launcher.Run([&](MainForm& form) {
        ASSERT_TRUE(statustest::WaitUntilSettled());
        uitest::DrainUi();
        ASSERT_EQ(CurrentAssetPage(form), MainComponents::AssetPageSetup);
        EXPECT_EQ(form.gameButton->TextId(), "STRING_GET_GAME");
        shots.Take(form, "setup_page");

        uitest::ClickControl(form, "btn_set_path");
        kit::Form* dialog = nullptr;
        ASSERT_TRUE(uitest::SpinUntil([&] { return (dialog = uitest::FindForm("SetupPathForm")) != nullptr; }));
        EXPECT_EQ(statustest::LabelOf(*dialog, "text_set_path")->GetText(), LauncherData::Instance().GameFolder());
        shots.Take(form, "dialog_default_folder");

        fs::path games = launcher.Folder() / "Games";
        fs::create_directories(games);
        fs::path chosen = games / "Varneth Game";
        uitest::ClickControl(*dialog, "btn_change");
        ChooseInPicker(games);
        ASSERT_TRUE(uitest::SpinUntil(
            [&] { return statustest::LabelOf(*dialog, "text_set_path")->GetText() == chosen.string(); }));
        shots.Take(form, "dialog_chosen_folder");

        servers.DelayNextGateReply(1500);
        uitest::ClickControl(*dialog, "btn_ok");
        ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("SetupPathForm") == nullptr; }));
        ASSERT_TRUE(uitest::SpinUntil([&] { return fs::is_directory(chosen); })) << "the folder is made";
        ASSERT_TRUE(uitest::SpinUntil([&] { return CurrentAssetPage(form) == MainComponents::AssetPageCheck; }));
        EXPECT_FALSE(form.gameButton->IsEnabled());
        shots.Take(form, "check_page");

        ASSERT_TRUE(uitest::SpinUntil([&] {
            return CurrentAssetPage(form) == MainComponents::AssetPageDownload &&
                   DownloadInfo(form).find('%') != std::string::npos;
        }));
        shots.Take(form, "download_moving");

        kit::Button* pause = PauseButton(form);
        ASSERT_NE(pause, nullptr);
        kit::Rect size = pause->GetRect();
        uitest::ClickControl(form, "btn_download_ctrl");
        ASSERT_TRUE(uitest::SpinUntil([&] { return pause->IsEnabled() && pause->ClassName() == "btn_continue"; }));
        std::string speed = AssetPageText(form, MainComponents::AssetPageDownload, "text_download_speed");
        EXPECT_NE(speed.find("0.00KB/S"), std::string::npos) << speed;
        std::string held = DownloadInfo(form);
        clock.JumpAhead(kPastProgressReportMs);
        ASSERT_TRUE(uitest::SpinUntil([&] { return clock.WorkerReadings() >= kWorkerReadingsWatched; }));
        ASSERT_TRUE(RoundTripThroughTheWorker());
        EXPECT_EQ(DownloadInfo(form), held) << "no bytes arrive while paused";
        EXPECT_EQ(pause->GetRect().Width(), size.Width());
        EXPECT_EQ(form.gameButton->TextId(), "STRING_DLC_PAUSED");
        shots.Take(form, "download_paused");

        uitest::ClickControl(form, "btn_download_ctrl");
        ASSERT_TRUE(uitest::SpinUntil([&] { return pause->IsEnabled() && pause->ClassName() == "btn_pause"; }));
        EXPECT_EQ(pause->GetRect().Width(), size.Width());
        EXPECT_EQ(pause->GetRect().Height(), size.Height());
        ASSERT_TRUE(uitest::SpinUntil([&] { return DownloadInfo(form) != held; })) << "bytes arrive again";
        shots.Take(form, "download_resumed");

        ASSERT_TRUE(uitest::SpinUntil([&] { return form.gameButton->IsEnabled(); }));
        EXPECT_EQ(form.gameButton->TextId(), "STRING_START_GAME");
        EXPECT_EQ(CurrentAssetPage(form), MainComponents::AssetPageNone);
        EXPECT_TRUE(fs::exists(chosen / kSlowFile)) << "applied into the chosen folder";
        shots.Take(form, "ready_to_start");

        record.Watch(chosen / "VOSK.exe");
        uitest::ClickControl(form, "btn_game");
        ASSERT_TRUE(uitest::SpinUntil([&] { return record.Holds("lock acquired"); })) << "the stand-in runs";
        EXPECT_TRUE(record.Holds("cwd " + chosen.string()));
        EXPECT_TRUE(uitest::SpinUntil([&] { return servers.TelemetryCount("\"action\":\"play\"", "") == 1; }));
        EXPECT_EQ(servers.TelemetryCount("\"action_id\":\"18\"", ""), 1);
        EXPECT_EQ(servers.TelemetryCount("\"action\":\"install\"", ""), 1);
        EXPECT_EQ(servers.TelemetryCount("\"action_id\":\"14\"", ""), 1);
    });
}

TEST(PlayerFlows, InstallThroughTheDialogPauseResumeAndStart) {
    for (const char* language : {"en", "ar"}) InstallThroughTheDialog(language);
}

TEST(PlayerFlows, DownloadOnTheGameButtonInstallsAndStartsAndStartWhileTheGameRunsRaisesIt) {
    for (const char* language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        statustest::LoopbackServers servers;
        servers.ServeGame("1_0_1", statustest::SmallGameRelease(20000));
        uitest::LauncherUi launcher(language);
        launcher.Dir().Write("save/setting.json", servers.SettingsJson());
        GameRecord record;
        Shots shots(std::string("flow_download_button_") + language);
        launcher.Run([&](MainForm& form) {
            ASSERT_TRUE(statustest::WaitUntilSettled());
            uitest::DrainUi();
            fs::path game = LauncherData::Instance().GameFolder();
            record.Watch(game / "VOSK.exe");
            ASSERT_EQ(form.gameButton->TextId(), "STRING_GET_GAME");
            shots.Take(form, "download_button");
            uitest::ClickControl(form, "btn_game");
            ASSERT_TRUE(uitest::SpinUntil([&] { return record.Holds("lock acquired"); })) << "started at the end";
            EXPECT_TRUE(fs::exists(game / kSlowFile)) << "installed into the shown folder";
            ASSERT_TRUE(uitest::SpinUntil([&] { return record.Holds("sent " + std::to_string(MSG_GAME_WINDOW)); }));
            EXPECT_TRUE(uitest::SpinUntil([&] { return servers.TelemetryCount("\"action\":\"install\"", "") == 1; }));
            EXPECT_EQ(servers.TelemetryCount("\"action_id\":\"14\"", ""), 1);
            EXPECT_TRUE(
                uitest::SpinUntil([&] { return !platform::IsWindowVisible(form.Handle()) || form.IsMinimized(); }));

            // START while the stand-in runs: its window comes up, the launcher hides, no run starts.
            form.PostMessage(MSG_SHOW_WINDOW, 0, 0);
            ASSERT_TRUE(uitest::SpinUntil(
                [&] { return form.IsVisible() && !form.IsMinimized() && form.gameButton->IsEnabled(); }));
            EXPECT_EQ(form.gameButton->TextId(), "STRING_START_GAME");
            shots.Take(form, "start_while_game_runs");
            int bodies = static_cast<int>(servers.TelemetryBodies().size());
            uitest::ClickControl(form, "btn_game");
            ASSERT_TRUE(uitest::SpinUntil([&] { return record.Holds(kRaiseRequest); })) << record.Text();
            EXPECT_TRUE(
                uitest::SpinUntil([&] { return !platform::IsWindowVisible(form.Handle()) || form.IsMinimized(); }));
            // What the click handed the UI thread and then the worker has run: a run would have left the idle
            // state, and the report a click sends at once would have reached the server.
            uitest::DrainUi();
            ASSERT_TRUE(RoundTripThroughTheWorker());
            EXPECT_TRUE(IsRunIdle(LauncherData::Instance().GetRunStatus())) << "no run starts";
            EXPECT_EQ(test::ProcessesRunning(game / "VOSK.exe").size(), 1u) << "no second game";
            EXPECT_EQ(static_cast<int>(servers.TelemetryBodies().size()), bodies) << "no telemetry";
            EXPECT_EQ(servers.TelemetryCount("\"action\":\"play\"", ""), 0);
        });
    }
}

}  // namespace
