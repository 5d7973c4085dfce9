// The resource and version pages act at once: find game through the folder picker, repair and game update
// around a running game client, the launcher update, the legal links, the version labels and the buttons'
// enabled states by run status.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/game_client.h"
#include "core/launcher_data.h"
#include "core/road_states.h"
#include "core/state.h"
#include "download/download_manager.h"
#include "download/telemetry_actions.h"
#include "kit/model/box.h"
#include "kit/model/text_controls.h"
#include "platform/clock.h"
#include "platform/named_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/launcher_process.h"
#include "tests/ui/settings_fixture.h"
#include "tests/update/test_threads.h"
#include "ui/setting_pages.h"
#include "update/enter_game_state.h"

namespace {

namespace fs = std::filesystem;
using settingstest::OpenSettings;
using settingstest::SettingsOpen;

// Picks a folder in the open folder picker as the player types it.
bool PickInPicker(const fs::path& folder) {
    QFileDialog* dialog = nullptr;
    uitest::SpinUntil([&] {
        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        return dialog != nullptr && dialog->isVisible();
    });
    if (dialog == nullptr) return false;
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name == nullptr) return false;
    name->setText(QString::fromStdString(folder.string()));
    QTest::keyClick(name, Qt::Key_Return);
    return true;
}

// Brings the settings page of a control into view.
void ScrollToPageOf(SettingForm& form, const std::string& name) {
    kit::Control* control = form.FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    auto* pages = form.Find<kit::ListBox>("setting_pages");
    for (int i = 0; i < 40 && control->GetRect().bottom > pages->Viewport().bottom; ++i) {
        uitest::WheelControl(form, "setting_pages", -1);
    }
}

// Brings the settings page of a control into view and clicks it.
void ClickOnPage(SettingForm& form, const std::string& name) {
    ScrollToPageOf(form, name);
    uitest::ClickControl(form, name);
}

TEST(SettingsPages, FindGameTakesOnlyAFolderWithTheGameClientAndSavesAtOnce) {
    uitest::LauncherUi launcher;
    launcher.Dir().Write("other/readme.txt", "no game here");
    launcher.Dir().Write("installed/VOSK.exe", "stand-in");
    launcher.Run([&](MainForm& main) {
        const std::string before = LauncherData::Instance().GameFolder();
        SettingForm* form = OpenSettings(main);
        ASSERT_NE(form, nullptr);
        ClickOnPage(*form, "btn_find_game");
        ASSERT_TRUE(PickInPicker(launcher.Folder() / "other"));
        ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") != nullptr; }));
        kit::Form* box = uitest::FindForm("MsgBox");
        EXPECT_EQ(box->Owner(), form);
        uitest::SaveScreenshot(uitest::GrabWithDialogs(*form), "settings_find_game_refused");
        EXPECT_EQ(LauncherData::Instance().GameFolder(), before);
        EXPECT_EQ(form->Find<kit::Label>("text_game_path")->GetText(), before);
        EXPECT_TRUE(test::TempDir::Read("save/EnvConfig.json").find("other") == std::string::npos);
        uitest::ClickControl(*box, "btn_yes");
        ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") == nullptr; }));
        EXPECT_TRUE(SettingsOpen());

        ClickOnPage(*form, "btn_find_game");
        const std::string installed = (launcher.Folder() / "installed").string();
        ASSERT_TRUE(PickInPicker(installed));
        ASSERT_TRUE(uitest::SpinUntil([&] { return LauncherData::Instance().GameFolder() == installed; }));
        EXPECT_EQ(form->Find<kit::Label>("text_game_path")->GetText(), installed);
        EXPECT_NE(test::TempDir::Read("save/EnvConfig.json").find("\"gamePath\" : \"" + installed + "\""),
                  std::string::npos);
        uitest::SaveScreenshot(uitest::GrabWithDialogs(main), "settings_find_game_taken");
        // Cancel keeps the folder: it was saved when chosen.
        uitest::ClickControl(*form, "btn_cancel");
        ASSERT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
        EXPECT_EQ(LauncherData::Instance().GameFolder(), installed);
        EXPECT_NE(test::TempDir::Read("save/EnvConfig.json").find(installed), std::string::npos);
    });
}

// Find game's picker opens on the game folder the page shows, so Return at once keeps it: taken again when it
// holds the game client; when it is not made yet the picker opens on its nearest folder, which is refused.
TEST(SettingsPages, ChoosingThePickerAsItOpensKeepsTheGameFolderShown) {
    struct Case {
        const char* name;
        const char* gameFolder;  // under the launcher's folder
        bool installed;
    };
    const Case cases[] = {{"installed", "installed", true}, {"not made", "Games/Varneth Game", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::LauncherUi launcher;
        if (c.installed) launcher.Dir().Write(std::string(c.gameFolder) + "/VOSK.exe", "stand-in");
        const fs::path game = launcher.Folder() / c.gameFolder;
        launcher.Dir().Write("save/EnvConfig.json", "{\"gamePath\" : \"" + game.string() + "\"}");
        launcher.Run([&](MainForm& main) {
            ASSERT_EQ(LauncherData::Instance().GameFolder(), game.string());
            SettingForm* form = OpenSettings(main);
            ASSERT_NE(form, nullptr);
            ClickOnPage(*form, "btn_find_game");
            QFileDialog* picker = nullptr;
            ASSERT_TRUE(uitest::SpinUntil([&] {
                picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return picker != nullptr && picker->isVisible();
            }));
            EXPECT_EQ(picker->directory().absolutePath().toStdString(),
                      (c.installed ? game : launcher.Folder()).string());
            QTest::keyClick(picker, Qt::Key_Return);
            ASSERT_TRUE(uitest::SpinUntil([] { return QApplication::activeModalWidget() == nullptr; }));
            uitest::DrainUi();
            if (!c.installed) {
                ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") != nullptr; }));
                uitest::ClickControl(*uitest::FindForm("MsgBox"), "btn_yes");
                ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") == nullptr; }));
            } else {
                EXPECT_EQ(uitest::FindForm("MsgBox"), nullptr);
            }
            EXPECT_EQ(LauncherData::Instance().GameFolder(), game.string());
            EXPECT_EQ(form->Find<kit::Label>("text_game_path")->GetText(), game.string());
            settingstest::CloseSettings();
        });
    }
}

// The update folder can hold a fetched VOSK.exe; the engine deletes what it finds there under another MD5.
TEST(SettingsPages, FindGameRefusesTheLaunchersOwnFoldersEvenWithTheGameClientInThem) {
    uitest::LauncherUi launcher;
    const std::vector<std::string> folders = {"update", "update/predownload/1_0_2", "save"};
    for (const std::string& inside : folders) launcher.Dir().Write(inside + "/VOSK.exe", "stand-in");
    launcher.Run([&](MainForm& main) {
        const std::string before = LauncherData::Instance().GameFolder();
        SettingForm* form = OpenSettings(main);
        ASSERT_NE(form, nullptr);
        for (const std::string& inside : folders) {
            SCOPED_TRACE(inside);
            ClickOnPage(*form, "btn_find_game");
            ASSERT_TRUE(PickInPicker(launcher.Folder() / inside));
            ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") != nullptr; }));
            kit::Form* box = uitest::FindForm("MsgBox");
            EXPECT_EQ(box->Owner(), form);
            EXPECT_EQ(box->Find<kit::Label>("content")->GetText(),
                      "This directory belongs to the launcher itself. Select another directory.");
            EXPECT_EQ(LauncherData::Instance().GameFolder(), before);
            EXPECT_EQ(form->Find<kit::Label>("text_game_path")->GetText(), before);
            EXPECT_EQ(test::TempDir::Read("save/EnvConfig.json").find(inside), std::string::npos);
            uitest::ClickControl(*box, "btn_yes");
            ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") == nullptr; }));
        }
    });
}

struct LateActionCase {
    const char* name;
    int closingKey;  // Qt key that closes the window first; 0: a click on Cancel
    const char* button;
};

// A page action that lands in the fade of a window already cancelled does nothing: no repair, no folder picker.
TEST(SettingsPages, APageActionInTheFadeOfACancelledWindowDoesNothing) {
    const std::vector<LateActionCase> cases = {
        {"cancel then repair", 0, "btn_repair_game"},
        {"esc then repair", Qt::Key_Escape, "btn_repair_game"},
        {"cancel then find game", 0, "btn_find_game"},
    };
    for (const LateActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        uitest::LauncherUi launcher;
        launcher.Dir().Write("Varneth Game/version_map.txt", R"({"version": "1_0_0", "list": {}})");
        launcher.Run([&](MainForm& main) {
            settingstest::PublishRunStatus(RunStatus{});
            SettingForm* form = OpenSettings(main);
            ASSERT_NE(form, nullptr);
            ScrollToPageOf(*form, c.button);
            // The closing act and the late click right after it.
            if (c.closingKey != 0) uitest::PressKey(*form, c.closingKey);
            else uitest::ClickControl(*form, "btn_cancel");
            uitest::ClickControl(*form, c.button);
            ASSERT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
            uitest::DrainUi();
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no folder picker";
            EXPECT_TRUE(fs::exists(launcher.Folder() / "Varneth Game/version_map.txt")) << "no repair";
        });
    }
}

// The idle state asks the gate on the worker, its attempts and the pauses between them inside one tick: when a
// task on the worker finds that state with no poll under way and none due, no more gate requests come.
bool IdleWithoutPollDue() {
    bool settled = false;
    applytest::RunOn(kit::kThreadWorker, [&] {
        const auto* idle = dynamic_cast<const EnterGameState*>(LauncherData::Instance().currentState.get());
        if (idle == nullptr || idle->pollStep != EnterGameState::PollIdle) return;
        LauncherData& data = LauncherData::Instance();
        const bool versionKnown = !data.Snapshot().localGameVersion.empty();
        settled = !versionKnown || platform::TickCount() - data.idleClock.lastPollTick < idle->pollInterval;
    });
    return settled;
}

struct StateCase {
    const char* name;
    RunStatus status;
    bool findEnabled;
    bool othersEnabled;  // repair and both update buttons
};

TEST(SettingsPages, ButtonsFollowTheRunStatusAndTheVersionLabelsShowTheVersions) {
    const std::vector<StateCase> cases = {
        {"no state", {StateTypeNone, kModeLauncher, PreDownloadNoJob, false}, true, true},
        {"idle game state", {StateTypeEnterGame, kModeGame, PreDownloadNoJob, false}, true, true},
        {"game run", {StateTypeCheckVersion, kModeGame, PreDownloadNoJob, false}, false, false},
        {"game run preparing", {StateTypePrepare, kModeGame, PreDownloadNoJob, false}, false, false},
        {"launcher road", {StateTypeRequestRemote, kModeLauncher, PreDownloadNoJob, false}, true, false},
        {"launcher road at its end", {StateTypeEnterGame, kModeLauncher, PreDownloadNoJob, false}, true, false},
    };
    uitest::LauncherUi launcher;
    launcher.Dir().Write("launcher_version_map.txt", R"({"list": {}, "version": "1_4_2"})");
    launcher.Dir().Write("Varneth Game/version_map.txt", R"({"version": "1020304_5_6", "list": {}})");
    launcher.Run([&](MainForm& main) {
        // The worker's own road publishes its status too: start once it rests.
        ASSERT_TRUE(
            uitest::SpinUntil([] { return LauncherData::Instance().GetRunStatus().stateType == StateTypeEnterGame; }));
        ASSERT_TRUE(uitest::SpinUntil(IdleWithoutPollDue));
        SettingForm* form = OpenSettings(main);
        ASSERT_NE(form, nullptr);
        for (const StateCase& c : cases) {
            settingstest::PublishRunStatus(c.status);
            EXPECT_EQ(form->FindControl("btn_find_game")->IsEnabled(), c.findEnabled) << c.name;
            for (const char* name : {"btn_repair_game", "btn_launcher_update", "btn_game_update"}) {
                EXPECT_EQ(form->FindControl(name)->IsEnabled(), c.othersEnabled) << c.name << " " << name;
            }
        }
        settingstest::PublishRunStatus(RunStatus{});
        EXPECT_EQ(form->Find<kit::Label>("label_launcher_version")->GetText(), "Current version: 1_4_2");
        EXPECT_EQ(form->Find<kit::Label>("label_game_version")->GetText(), "Current version: 1.2.3.4.6.5");
        uitest::ClickControl(*form, std::to_string(SettingComponents::SettingPageVersion));
        auto* pages = form->Find<kit::ListBox>("setting_pages");
        ASSERT_NE(pages, nullptr);
        EXPECT_TRUE(uitest::SpinUntil([&] { return !pages->IsScrollAnimating(); })) << "the scroll to the page ends";
        uitest::SaveScreenshot(uitest::GrabWithDialogs(main), "settings_versions");
        settingstest::CloseSettings();
    });
}

TEST(SettingsPages, LegalLinksOpenTheirAddresses) {
    uitest::LauncherUi launcher;
    settingstest::UrlRecorder opened(launcher);
    launcher.Run([&](MainForm& main) {
        const std::string service = LauncherData::Instance().links.at("Service");
        const std::string privacy = LauncherData::Instance().links.at("Privacy");
        SettingForm* form = OpenSettings(main);
        ASSERT_NE(form, nullptr);
        // Each address goes to its own handler process: one click at a time keeps the record in order.
        ClickOnPage(*form, "btn_agreement");
        EXPECT_TRUE(opened.WaitFor(service + "\n")) << opened.Opened();
        ClickOnPage(*form, "btn_privacy");
        EXPECT_TRUE(opened.WaitFor(service + "\n" + privacy + "\n")) << opened.Opened();
        EXPECT_TRUE(SettingsOpen());
        settingstest::CloseSettings();
    });
}

// The game client's stand-in running from the game folder, with its window listed.
struct RunningGame {
    explicit RunningGame(const fs::path& gameFolder) {
        fs::create_directories(gameFolder);
        const fs::path exe = gameFolder / kGameExeName;
        fs::copy_file(uitest::BuiltGameStub(), exe, fs::copy_options::overwrite_existing);
        chmod(exe.c_str(), 0755);
        started = process.Start({exe.string(), "empty"});
        listed = uitest::SpinUntil([&] {
            return platform::NamedLockHeldElsewhere(platform::kGameInstanceName) &&
                   FindGameClientWindow(platform::kNoWindow, gameFolder.string()) != platform::kNoWindow;
        });
    }
    test::ChildProcess process;
    bool started = false;
    bool listed = false;
};

// The gate requests the launcher made so far: each update run asks the gate first.
std::size_t GateRequests(const settingstest::TelemetryRecorder& servers) { return servers.GateRequests(); }

TEST(SettingsPages, RepairAndGameUpdateWhileTheGameRunsOnlyBringTheGameForward) {
    for (const char* button : {"btn_repair_game", "btn_game_update"}) {
        uitest::LauncherUi launcher;
        settingstest::TelemetryRecorder servers(launcher);
        launcher.Dir().Write("Varneth Game/version_map.txt", R"({"version": "1_0_0", "list": {}})");
        launcher.Run([&](MainForm& main) {
            RunningGame game(launcher.Folder() / "Varneth Game");
            ASSERT_TRUE(game.started && game.listed);
            // The launcher's own road and the idle state's first poll ask the gate, with pauses between their
            // attempts; count from when they have given up.
            ASSERT_TRUE(uitest::SpinUntil(
                [] { return LauncherData::Instance().GetRunStatus().stateType == StateTypeEnterGame; }));
            ASSERT_TRUE(uitest::SpinUntil(IdleWithoutPollDue));
            settingstest::PublishRunStatus(RunStatus{});
            const std::size_t gateBefore = GateRequests(servers);
            SettingForm* form = OpenSettings(main);
            ASSERT_NE(form, nullptr);
            ClickOnPage(*form, button);
            EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); })) << button;
            EXPECT_TRUE(uitest::SpinUntil([&] { return !main.IsVisible() || main.IsMinimized(); })) << button;
            // What the click handed the UI thread and then the worker has run: a run would have left the idle state.
            uitest::DrainUi();
            int state = StateTypeNone;
            ASSERT_TRUE(applytest::RunOn(kit::kThreadWorker, [&] {
                const State* current = LauncherData::Instance().currentState.get();
                state = current == nullptr ? StateTypeNone : current->GetType();
            }));
            EXPECT_EQ(state, StateTypeEnterGame) << button;
            EXPECT_EQ(GateRequests(servers), gateBefore) << button;
            EXPECT_TRUE(fs::exists(launcher.Folder() / "Varneth Game/version_map.txt")) << button;
        });
    }
}

bool ClickReported(const settingstest::TelemetryRecorder& servers, const std::string& action) {
    const std::string member = "\"action\":\"" + action + "\"";
    std::vector<std::string> bodies = servers.Bodies("qvrolepcstarteruiclick");
    applytest::RunOn(kit::kThreadWorker, [&] {
        for (const std::string& body : DownloadManager::Instance().telemetryQueue) bodies.push_back(body);
    });
    for (const std::string& body : bodies) {
        if (body.find(member) != std::string::npos) return true;
    }
    return false;
}

TEST(SettingsPages, RepairWithoutTheGameChecksEveryFileAndDoesNotStartIt) {
    uitest::LauncherUi launcher;
    settingstest::TelemetryRecorder servers(launcher);
    launcher.Dir().Write("Varneth Game/version_map.txt", R"({"version": "1_0_0", "list": {}})");
    launcher.Dir().Write("Varneth Game/VOSK_Data/Resources/unity default resources", "old");
    launcher.Run([&](MainForm& main) {
        settingstest::PublishRunStatus(RunStatus{});
        const std::size_t gateBefore = GateRequests(servers);
        SettingForm* form = OpenSettings(main);
        ASSERT_NE(form, nullptr);
        ClickOnPage(*form, "btn_repair_game");
        EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
        EXPECT_TRUE(main.IsVisible());
        // Without the map every game file is checked again; the run asks the gate.
        EXPECT_FALSE(fs::exists(launcher.Folder() / "Varneth Game/version_map.txt"));
        EXPECT_FALSE(fs::exists(launcher.Folder() / "Varneth Game/VOSK_Data/Resources/unity default resources"));
        EXPECT_TRUE(uitest::SpinUntil([&] { return GateRequests(servers) > gateBefore; }));
        // UI clicks wait in the worker's telemetry queue until the launcher is idle again.
        EXPECT_TRUE(uitest::SpinUntil([&] { return ClickReported(servers, "click_repair"); }));
        EXPECT_TRUE(test::ProcessesRunning(launcher.Folder() / "Varneth Game/VOSK.exe").empty());
    });
}

// The modes of the update runs begun while it is installed, recorded as the worker makes each run's first state.
// Installed and removed on the worker, which alone reads the makers.
class RoadStarts {
public:
    RoadStarts() {
        EXPECT_TRUE(applytest::RunOn(kit::kThreadWorker, [this] {
            original_ = InstalledRoadStates().firstState;
            InstalledRoadStates().firstState = [this](int mode) {
                modes_.push_back(mode);
                return original_(mode);
            };
        }));
    }
    ~RoadStarts() {
        applytest::RunOn(kit::kThreadWorker, [this] { InstalledRoadStates().firstState = original_; });
    }
    RoadStarts(const RoadStarts&) = delete;
    RoadStarts& operator=(const RoadStarts&) = delete;

    // Once the worker has run every task handed to it so far.
    std::vector<int> Modes() {
        std::vector<int> modes;
        EXPECT_TRUE(applytest::RunOn(kit::kThreadWorker, [&] { modes = modes_; }));
        return modes;
    }

private:
    StateMaker original_;
    std::vector<int> modes_;
};

bool StartsTheGameWhenReady() {
    return LauncherData::Instance().Snapshot().startGameWhenReady;
}

bool DetailReported(const settingstest::TelemetryRecorder& servers, const std::string& actionId) {
    for (const std::string& body : servers.Bodies("qvrolepclauncherdetail")) {
        if (body.find("\"action_id\":\"" + actionId + "\"") != std::string::npos) return true;
    }
    return false;
}

// Each update button, with the game not running, begins one run of its own road: the launcher's or the game's,
// and neither starts the game at its end; each reports its start.
TEST(SettingsPages, TheUpdateButtonsEachRunTheirOwnRoadWithoutStartingTheGame) {
    struct Row {
        const char* button;
        int mode;
        const char* detail;
    };
    for (const Row& row : {Row{"btn_launcher_update", kModeLauncher, kDetailLauncherUpdateStarted},
                           Row{"btn_game_update", kModeGame, kDetailGameUpdateStarted}}) {
        SCOPED_TRACE(row.button);
        uitest::LauncherUi launcher;
        settingstest::TelemetryRecorder servers(launcher);
        launcher.Dir().Write("Varneth Game/version_map.txt", R"({"version": "1_0_0", "list": {}})");
        launcher.Run([&](MainForm& main) {
            // The launcher's own road at the start begins a run too: count from when the launcher rests.
            ASSERT_TRUE(uitest::SpinUntil(
                [] { return LauncherData::Instance().GetRunStatus().stateType == StateTypeEnterGame; }));
            ASSERT_TRUE(uitest::SpinUntil(IdleWithoutPollDue));
            settingstest::PublishRunStatus(RunStatus{});
            RoadStarts starts;
            SettingForm* form = OpenSettings(main);
            ASSERT_NE(form, nullptr);
            ClickOnPage(*form, row.button);
            EXPECT_TRUE(uitest::SpinUntil([] { return !SettingsOpen(); }));
            uitest::DrainUi();
            EXPECT_EQ(starts.Modes(), std::vector<int>{row.mode});
            EXPECT_FALSE(StartsTheGameWhenReady());
            EXPECT_TRUE(main.IsVisible() && !main.IsMinimized()) << "no game to bring forward";
            EXPECT_TRUE(uitest::SpinUntil([&] { return DetailReported(servers, row.detail); }));
        });
    }
}

}  // namespace
