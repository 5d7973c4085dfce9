// A pre-download as the player goes through it, in the launcher's UI started in this process against nginx
// on loopback, with the game stand-in running from the game folder and asking its queries over and over:
// the offer, the confirmation, the running page with its panel, pause and resume, the occupied notice, the
// finish; an unfinished one continued in a later run without a question; and the next game update taking
// the pre-downloaded files over.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/launcher_data.h"
#include "core/window_messages.h"
#include "kit/model/box.h"
#include "kit/model/text_controls.h"
#include "platform/process.h"
#include "tests/support/boot_clock.h"
#include "tests/support/fault_server.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait.h"
#include "tests/ui/launcher_process.h"
#include "tests/ui/ui_fixture.h"
#include "ui/predlc_pages.h"
#include "ui/predlc_popup_form.h"
#include "util/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using MainComponents::TabPreDlcDownload;

const uitest::Release& InstalledGame() {
    static const uitest::Release release = {
        {"VOSK.exe", test::TempDir::Read(uitest::BuiltGameStub())},
        {"VOSK_Data/Managed/Scripts/game.dll", test::MakeBytes(5000, 2)},
        {"readme.txt", "Varneth demo release\n"},
    };
    return release;
}

// The next version: a changed script, new notes and a new level large enough to pause on the way.
const uitest::Release& NextGame() {
    static const uitest::Release release = [] {
        uitest::Release next = InstalledGame();
        next["VOSK_Data/Managed/Scripts/game.dll"] = test::MakeBytes(6000, 4);
        next["VOSK_Data/level1.bin"] = test::MakeBytes(6 * 1024 * 1024 + 17, 5);
        next["readme.txt"] = "Varneth demo release, next version\n";
        return next;
    }();
    return release;
}

void WriteRelease(const fs::path& root, const std::string& version, const uitest::Release& files) {
    for (const auto& [name, bytes] : files) {
        fs::create_directories((root / name).parent_path());
        EXPECT_TRUE(WriteTextFile((root / name).string(), bytes));
    }
    EXPECT_TRUE(WriteTextFile((root / "version_map.txt").string(), uitest::VersionMapText(version, files)));
}

// nginx with the gate (offering the pre-download), the game and the next version; telemetry in-process.
struct PreDownloadServers {
    PreDownloadServers() : nginx(dir.Path() / "nginx", dir.Path() / "www") {
        telemetry.AddFile("track", "{}");
        fs::create_directories(dir.Path() / "www/gate/get");
        WriteRelease(dir.Path() / "www/game", "1_0_1", InstalledGame());
        WriteRelease(dir.Path() / "www/predlc", "1_0_2", NextGame());
        EXPECT_TRUE(nginx.Start());
        const std::string base = nginx.BaseUrl();
        EXPECT_TRUE(WriteTextFile((dir.Path() / "www/gate/get/urls").string(),
                                  "{\"DlcAddr\" : [\"" + base + "game/\"], \"Others\" : \"{\\\"DlcAddr\\\" : \\\"" +
                                      base + "launcher/\\\", \\\"PreDlcAddr\\\" : [\\\"" + base + "predlc/\\\"]}\"}"));
    }
    std::string Settings() const {
        return "{\"GateURLs\" : [\"" + nginx.BaseUrl() + "gate/\"], \"TrackURL\" : \"" + telemetry.BaseUrl() +
               "track\"}";
    }
    // The next version becomes the game update.
    void ReleaseNextVersion() { WriteRelease(dir.Path() / "www/game", "1_0_2", NextGame()); }
    std::vector<std::string> Requests() const { return nginx.AccessLog(); }

    test::TempDir dir;
    uitest::PlainNginx nginx;
    test::FaultServer telemetry;
};

// The installed game with the stand-in running from its folder, asking every 100 ms. It looks for the launcher as
// long as a wait may take and runs until the case ends it, however long the steps before take on a busy machine.
struct RunningGame {
    explicit RunningGame(const fs::path& folder) {
        WriteRelease(folder, "1_0_1", InstalledGame());
        fs::permissions(folder / "VOSK.exe", fs::perms::owner_exec, fs::perm_options::add);
        setenv("VOSK_STUB_RECORD", (records.Path() / "record.txt").c_str(), 1);
        setenv("VOSK_STUB_QUERY_MS", "100", 1);
        setenv("VOSK_STUB_LAUNCHER_WAIT_MS", std::to_string(test::WaitLimit().count()).c_str(), 1);
        // As long as CTest gives the whole case: ten wait limits.
        setenv("VOSK_STUB_LIFETIME_MS", std::to_string(10 * test::WaitLimit().count()).c_str(), 1);
        platform::SpawnOptions options;
        options.workingDir = folder.string();
        pid = platform::SpawnProcess((folder / "VOSK.exe").string(), {"empty"}, options).value_or(-1);
        unsetenv("VOSK_STUB_RECORD");
        unsetenv("VOSK_STUB_QUERY_MS");
        unsetenv("VOSK_STUB_LAUNCHER_WAIT_MS");
        unsetenv("VOSK_STUB_LIFETIME_MS");
    }
    ~RunningGame() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            platform::WaitProcess(pid, test::WaitLimit());
        }
    }
    // What the launcher sent: "received <message> <wParam> <lParam>" lines, as (wParam, lParam) pairs.
    std::vector<std::pair<uint64_t, uint64_t>> Received(uint32_t message) const {
        std::vector<std::pair<uint64_t, uint64_t>> found;
        std::istringstream lines(test::TempDir::Read(records.Path() / "record.txt"));
        std::string word;
        uint32_t id = 0;
        uint64_t w = 0;
        uint64_t l = 0;
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream in(line);
            if (in >> word && word == "received" && in >> id >> w >> l && id == message) found.emplace_back(w, l);
        }
        return found;
    }
    std::vector<uint64_t> Statuses() const {
        std::vector<uint64_t> statuses;
        for (auto [w, l] : Received(MSG_PREDLC_STATUS)) {
            if (statuses.empty() || statuses.back() != l) statuses.push_back(l);
        }
        return statuses;
    }

    test::TempDir records;
    pid_t pid = -1;
};

kit::Control* InPage(MainForm& main, int page, const char* name) {
    return dynamic_cast<kit::Box*>(main.tabPreDlc->ItemAt(page))->FindSubControl(name);
}

void ClickInPage(MainForm& main, int page, const char* name) {
    const kit::Rect& r = InPage(main, page, name)->GetRect();
    uitest::Click(main, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

bool WaitPage(MainForm& main, int page) {
    return uitest::SpinUntil([&] { return main.tabPreDlc->CurSel() == page; });
}

void Shot(MainForm& main, const std::string& name) {
    uitest::SaveScreenshot(uitest::GrabWithDialogs(main), "closing/predownload_" + name);
}

void SetBusy(bool busy) {
    LauncherData& data = LauncherData::Instance();
    RunStatus status = data.GetRunStatus();
    status.stateType = busy ? StateTypeDownloadFiles : StateTypeEnterGame;
    data.SetRunStatus(status);
}

std::string EnvConfigFor(const fs::path& launcher) {
    return "{\"gamePath\" : \"" + (launcher / "Varneth Game").string() +
           "\", \"predlcLimit\" : true, "
           "\"predlcSpeed\" : 1024}";
}

TEST(PreDownloadFlow, OfferConfirmPauseResumeFinishAndTheUpdateTakesTheFilesOver) {
    // On a machine started minutes ago, as a fresh one is: the offer must not wait for the machine's uptime.
    const test::BootClock clock(3min);
    fs::create_directories(uitest::ScreenshotDir() / "closing");
    PreDownloadServers servers;
    uitest::LauncherUi ui;
    LauncherData::Instance().SetSettings(EnvConfig{});
    ui.Dir().Write("save/setting.json", servers.Settings());
    ui.Dir().Write("save/EnvConfig.json", EnvConfigFor(ui.Folder()));
    RunningGame game(ui.Folder() / "Varneth Game");
    ASSERT_GT(game.pid, 0);
    const fs::path version = ui.Folder() / "update/predownload/1_0_2";

    ui.Run([&](MainForm& main) {
        // The idle poll finds the next version and offers it.
        ASSERT_TRUE(WaitPage(main, PreDlcPageBefore));
        ASSERT_TRUE(uitest::SpinUntil([&] { return !game.Statuses().empty() && game.Statuses().back() == 1; }));
        Shot(main, "1_offer");

        // Busy with a game run: the occupied notice, nothing starts.
        SetBusy(true);
        ClickInPage(main, PreDlcPageBefore, "btn_download_ctrl");
        kit::Form* notice = nullptr;
        ASSERT_TRUE(uitest::SpinUntil([&] { return (notice = uitest::FindForm("MsgBox")) != nullptr; }));
        EXPECT_EQ(notice->Find<kit::Label>("content")->GetText(),
                  "Pre-downloading will start once other downloads are complete.");
        Shot(main, "2_occupied");
        uitest::ClickControl(*notice, "btn_yes");
        ASSERT_TRUE(uitest::SpinUntil([] { return uitest::FindForm("MsgBox") == nullptr; }));
        SetBusy(false);

        // The confirmation with the size still to fetch and the free space.
        ClickInPage(main, PreDlcPageBefore, "btn_download_ctrl");
        kit::Form* confirm = nullptr;
        ASSERT_TRUE(uitest::SpinUntil([&] { return (confirm = uitest::FindForm("PreDlcForm")) != nullptr; }));
        // The figures come once the sizes have been summed up.
        uitest::SpinUntil([&] {
            return confirm->Find<kit::Label>("text_size_value")->GetText() == " 6.01M" &&
                   !confirm->Find<kit::Label>("text_space_value")->GetText().empty();
        });
        EXPECT_EQ(confirm->Find<kit::Label>("text_size_value")->GetText(), " 6.01M");
        EXPECT_FALSE(confirm->Find<kit::Label>("text_space_value")->GetText().empty());
        Shot(main, "3_confirm");
        uitest::ClickControl(*confirm, "btn_confirm");

        // Downloading: the page, its figures in the game's answers, the title dots and the panel.
        ASSERT_TRUE(uitest::SpinUntil([&] {
            TabPreDlcDownload* page = MainComponents::CurrentDownloadPage(*main.tabPreDlc);
            return page != nullptr && page->phase == 1 && page->doneBytes > 0 && page->speed > 0;
        }));
        TabPreDlcDownload* page = MainComponents::CurrentDownloadPage(*main.tabPreDlc);
        // The title follows the page at its next tick.
        auto title = [&] {
            return dynamic_cast<kit::Label*>(InPage(main, PreDlcPageDownload, "text_title"))->GetText();
        };
        uitest::SpinUntil([&] { return title().starts_with("Downloading"); });
        EXPECT_TRUE(title().starts_with("Downloading")) << title();
        ASSERT_TRUE(uitest::SpinUntil([&] {
            for (auto [total, done] : game.Received(MSG_PREDLC_PROGRESS)) {
                if (total == static_cast<uint64_t>(page->totalBytes) && done > 0) return true;
            }
            return false;
        }));
        ASSERT_TRUE(uitest::SpinUntil([&] {
            for (auto [seconds, speed] : game.Received(MSG_PREDLC_SPEED)) {
                if (speed > 0) return true;
            }
            return false;
        }));
        // The window takes the mouse again once the confirmation has faded out and given it back.
        ASSERT_TRUE(
            uitest::SpinUntil([&] { return uitest::FindForm("PreDlcForm") == nullptr && main.IsWindowEnabled(); }));
        uitest::HoverControl(main, "box_hint");
        ASSERT_TRUE(uitest::SpinUntil([&] { return page->Popup() != nullptr; }));
        EXPECT_TRUE(main.IsWindowEnabled());
        uitest::DrainUi();
        Shot(main, "4_downloading");
        QImage withPanel = uitest::Grab(main);
        uitest::SaveScreenshot(uitest::Grab(*page->Popup()), "closing/predownload_4_panel");
        uitest::MoveMouse(main, uitest::CentreOf(main, "btn_game"));
        ASSERT_TRUE(uitest::SpinUntil([&] { return page->Popup() == nullptr; }));

        // Pause and resume from the page.
        ClickInPage(main, PreDlcPageDownload, "btn_download_ctrl");
        ASSERT_TRUE(uitest::SpinUntil([&] { return page->phase == -1; }));
        EXPECT_EQ(InPage(main, PreDlcPageDownload, "btn_download_ctrl")->ClassName(), "btn_continue_predlc");
        Shot(main, "5_paused");
        const std::size_t answersBefore = game.Received(MSG_PREDLC_SPEED).size();
        ASSERT_TRUE(uitest::SpinUntil([&] { return game.Received(MSG_PREDLC_SPEED).size() >= answersBefore + 3; }));
        auto speeds = game.Received(MSG_PREDLC_SPEED);
        EXPECT_EQ(speeds.back(), (std::pair<uint64_t, uint64_t>{0, 0}));
        ClickInPage(main, PreDlcPageDownload, "btn_download_ctrl");
        ASSERT_TRUE(uitest::SpinUntil([&] { return page->phase == 1; }));

        // Complete: the finish page and status 4.
        ASSERT_TRUE(WaitPage(main, PreDlcPageFinish));
        ASSERT_TRUE(uitest::SpinUntil([&] { return !game.Statuses().empty() && game.Statuses().back() == 4; }));
        Shot(main, "6_finished");
        EXPECT_TRUE(fs::exists(version / "predownload_version_map.txt"));

        // The next version is released: the update takes the pre-downloaded files over.
        servers.ReleaseNextVersion();
        std::uint64_t ignored = 0;
        // As another program presses the launcher's game button (wParam 1), without starting the game.
        main.HandleWindowMessage({main.Handle(), MSG_SHOW_WINDOW, 1, 0, getpid(), false}, ignored);
        ASSERT_TRUE(uitest::SpinUntil([&] {
            return test::TempDir::Read(ui.Folder() / "Varneth Game/version_map.txt").find("1_0_2") != std::string::npos;
        })) << (uitest::FindForm("MsgBox") ? uitest::FindForm("MsgBox")->Find<kit::Label>("content")->GetText()
                                           : "no box");
        Shot(main, "7_updated");
    });

    std::vector<uint64_t> statuses = game.Statuses();
    // Offered, downloading, paused by the player, downloading again, finished.
    std::vector<uint64_t> expected = {1, 3, 2, 3, 4};
    EXPECT_TRUE(std::search(statuses.begin(), statuses.end(), expected.begin(), expected.end()) != statuses.end())
        << ::testing::PrintToString(statuses);
    for (const std::string& request : servers.Requests()) {
        EXPECT_EQ(request.find("GET /game/VOSK_Data/level1.bin"), std::string::npos) << request;
        EXPECT_EQ(request.find("GET /game/readme.txt"), std::string::npos) << request;
    }
    EXPECT_TRUE(test::TempDir::Read(ui.Folder() / "Varneth Game/VOSK_Data/level1.bin") ==
                NextGame().at("VOSK_Data/level1.bin"))
        << "the new level is installed";
    bool preInstall = false;
    for (const test::FaultRequest& request : servers.telemetry.Requests()) {
        preInstall = preInstall || request.body.find("\"pre_install\"") != std::string::npos;
    }
    EXPECT_TRUE(preInstall) << "the confirmed pre-download reaches the telemetry server";
}

}  // namespace
