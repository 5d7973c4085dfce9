// The pre-download job against nginx and the game client's stand-in, and the game update that takes its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

#include "core/dialog_requests.h"
#include "core/launcher_data.h"
#include "core/version_keys.h"
#include "core/window_messages.h"
#include "download/download_manager.h"
#include "kit/base/message_loop.h"
#include "kit/base/thread_manager.h"
#include "kit/model/language_table.h"
#include "tests/support/fault_server.h"
#include "tests/support/flush_failure.h"
#include "tests/support/test_bytes.h"
#include "tests/update/apply_test_util.h"
#include "tests/update/road_fixture.h"
#include "tests/update/test_threads.h"
#include "update/predownload_state.h"
#include "util/files.h"
#include "util/json.h"
#include "util/paths.h"

namespace {

namespace fs = std::filesystem;
using test::Recorder;
using test::WindowMessageRecord;

using test::WaitFor;

// Answers every box with 1 at once and keeps its content.
class AnsweringPresenter : public DialogPresenter {
public:
    // The content is stored under the lock before the answer is posted. The callback gets 1 only
    // while answer is true; otherwise it is never posted and the box stays unanswered.
    void ShowMsgBox(MsgBoxRequest request, platform::WindowHandle) override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            contents_.push_back(request.contentText);
        }
        if (answer) PostDialogResult(std::move(request.callback), 1);
    }
    void ShowOptionsBox(OptionsBoxRequest, platform::WindowHandle) override {}
    // Tests clear this to leave boxes open, so only the first failure's box can appear while it
    // stays unanswered.
    std::atomic<bool> answer{true};
    // Returns a copy made under the lock, so a test can poll it while boxes keep arriving.
    std::vector<std::string> Contents() {
        std::lock_guard<std::mutex> hold(lock_);
        return contents_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> contents_;
};

// Installs game version 1_0_5 with the installed files and serves a 1_0_6 release in which some
// files differ. The job runs on a RoadWorker beside a recording UI thread. Pre-download starts
// enabled, unpaused and without a speed limit.
class PreDownloadTest : public test::RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        SetDialogPresenter(presenter);
        // Gives the box texts known words, so tests can compare them, often by the "Update
        // error.\n" prefix.
        kit::LanguageTable::Current().Load("STRING_ERROR_UPDATE = Update error.\nSTRING_ERROR_DLC_LAST = Not newer.\n");
        for (const auto& [name, bytes] : installed) folder.Write("game/" + name, bytes);
        // The job compares the served release's map against this 1_0_5 map of the installed game.
        folder.Write("game/version_map.txt", test::VersionMapText("1_0_5", installed));
        // The game stub writes what it receives to this file, which GameRecord reads back.
        setenv("VOSK_STUB_RECORD", (folder.Path() / "stub_record.txt").c_str(), 1);
        LauncherData& data = LauncherData::Instance();
        data.SetPreDownloadEnabled(true);
        data.SetPreDownloadPaused(false);
        data.SetGameWindow(platform::kNoWindow);
        EnvConfig settings = data.Snapshot().envConfig;
        // Unlimited unless StartLimitedJobWhileTheGameRuns turns the limit on with a speed.
        settings.predlcLimit = false;
        data.SetSettings(settings);
    }
    void TearDown() override {
        // Ends any stub process started from gameDir before the base fixture tears down; the job
        // worker is destroyed after that.
        StopGame();
        RoadTest::TearDown();
        jobWorker.reset();
        SetDialogPresenter(nullptr);
        kit::LanguageTable::Current().Clear();
        unsetenv("VOSK_STUB_RECORD");
    }
    // The gate reply lists the cdn under DlcAddr and puts the pre-download servers under
    // PreDlcAddr inside Others. An empty list leaves Others with no PreDlcAddr key.
    void ServeGate(const std::vector<std::string>& preDlcServers) {
        Json::Value others(Json::objectValue);
        for (const std::string& server : preDlcServers) others["PreDlcAddr"].append(server);
        Json::Value reply(Json::objectValue);
        reply["DlcAddr"].append(CaseUrl("cdn"));
        // Others is a string that itself holds compact JSON, not a nested object.
        reply["Others"] = JsonToCompactText(others);
        Serve("gate/get/urls", JsonToCompactText(reply));
    }
    // The same map and files are served under predlc for the job and under cdn for the later game
    // update, which lets a test show that the update fetches none of them.
    void ServeRelease() {
        const std::string map = test::VersionMapText("1_0_6", release);
        Serve("predlc/version_map.txt", map);
        Serve("cdn/version_map.txt", map);
        for (const auto& [name, bytes] : release) {
            Serve("predlc/" + name, bytes);
            Serve("cdn/" + name, bytes);
        }
    }
    DownloadConfig Config() {
        DownloadConfig config;
        config.gateUrls = {CaseUrl("gate")};
        config.trackUrl = CaseUrl("track") + "json_track?token=00112233445566778899aabb";
        config.caFile = nginx->CaFile();
        config.connectTimeoutSeconds = 5;
        config.requestStallSeconds = 20;
        config.stallTimeoutMs = 10000;
        return config;
    }
    // Starts the recording UI thread, then the job worker, waiting for each. The ASSERTs only
    // return from this helper on failure, so callers that go on wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void StartJobThreads() {
        ui = std::make_unique<test::RecordingUiThread>();
        ASSERT_TRUE(ui->Start());
        ui->WaitStarted();
        jobWorker = std::make_unique<test::RoadWorker>(Config());
        ASSERT_TRUE(jobWorker->Start());
        jobWorker->WaitStarted();
    }
    // Copies the stub in as VOSK.exe and runs it through RunGame on the job worker. It then waits
    // until the stub's record has a "window " line.
    void StartGame() {
        fs::create_directories(gameDir);
        fs::copy_file(std::string(LAUNCHER_BINARY_DIR) + "/tools/game_stub/VOSK.exe", gameDir / "VOSK.exe",
                      fs::copy_options::overwrite_existing);
        jobWorker->Run([] { ASSERT_TRUE(LauncherData::Instance().RunGame("empty")); });
        ASSERT_TRUE(WaitFor([&] { return GameRecord().find("window ") != std::string::npos; }));
    }
    // Also called from TearDown, so a test that started the game needs no cleanup of its own.
    void StopGame() { applytest::EndAll(gameDir / "VOSK.exe"); }
    // The release served, the game running and a job limited to `speed` started: returns once the game was told
    // of the start and the job downloads.
    void StartLimitedJobWhileTheGameRuns(int speed) {
        ServeGate({CaseUrl("predlc")});
        ServeRelease();
        StartJobThreads();
        StartGame();
        EnvConfig settings = LauncherData::Instance().Snapshot().envConfig;
        settings.predlcLimit = true;
        settings.predlcSpeed = speed;
        LauncherData::Instance().SetSettings(settings);
        LauncherData::Instance().StartPreDownload();
        // Status 3 is the first unasked status the game gets once the job starts. The job phase is
        // then awaited, so the caller returns with the download running.
        ASSERT_TRUE(WaitFor([&] { return GameStatuses() == std::vector<int>{3}; }));
        ASSERT_TRUE(WaitFor(
            [&] { return LauncherData::Instance().GetRunStatus().preDownloadPhase == PreDownloadDownloading; }));
    }
    std::string GameRecord() { return test::TempDir::Read(folder.Path() / "stub_record.txt"); }
    // The unasked pre-download statuses the game received, in order.
    std::vector<int> GameStatuses() {
        std::vector<int> statuses;
        // Matches record lines whose word parameter is 0. For example, "received N 0 3" and later
        // "received N 0 4" give {3, 4}, where N is MSG_PREDLC_STATUS. Each search resumes one past
        // the last match.
        const std::string prefix = "received " + std::to_string(MSG_PREDLC_STATUS) + " 0 ";
        const std::string record = GameRecord();
        for (size_t at = record.find(prefix); at != std::string::npos; at = record.find(prefix, at + 1)) {
            statuses.push_back(std::stoi(record.substr(at + prefix.size())));
        }
        return statuses;
    }
    // The page arrives in wParam and its phase in lParam. A negative phase is compared by its
    // uint64 bit pattern, so -1 matches an all-ones lParam.
    bool PageSent(uint64_t page, int64_t pagePhase) {
        for (const WindowMessageRecord& m : Recorder().Messages()) {
            if (m.message == MSG_PREDLC_PAGE && m.wParam == page && m.lParam == static_cast<uint64_t>(pagePhase)) {
                return true;
            }
        }
        return false;
    }
    bool JobExists() { return LauncherData::Instance().GetRunStatus().preDownloadPhase != PreDownloadNoJob; }
    // The job stores each fetched content under its MD5 in this folder, next to
    // predownload_version_map.txt once the version is complete.
    fs::path VersionFolder() const { return launcherDir / "update/predownload/1_0_6"; }

    // a.txt is the same in the release, so only b.bin of these differs.
    std::vector<std::pair<std::string, std::string>> installed = {{"a.txt", "alpha"}, {"b.bin", "old bravo"}};
    // d/new.dat and d/same.dat hold the same bytes, so the release has two new contents (b.bin's
    // and the shared one) across three changed entries.
    std::vector<std::pair<std::string, std::string>> release = {{"a.txt", "alpha"},
                                                                {"b.bin", test::MakeBytes(300000, 1)},
                                                                {"d/new.dat", test::MakeBytes(3000000, 2)},
                                                                {"d/same.dat", test::MakeBytes(3000000, 2)}};
    std::shared_ptr<AnsweringPresenter> presenter = std::make_shared<AnsweringPresenter>();
    std::unique_ptr<test::RoadWorker> jobWorker;
};

// The job should fetch only the changed contents, share one download between the two equal entries
// and record 1_0_6 as complete.
TEST_F(PreDownloadTest, FetchesEachMissingContentOnceAndRecordsTheVersionAsComplete) {
    ServeGate({CaseUrl("predlc")});
    ServeRelease();
    StartJobThreads();
    LauncherData::Instance().StartPreDownload();
    // Page 3 marks the finish; waiting for the job to end after it makes the folder listing final.
    ASSERT_TRUE(WaitFor([&] { return PageSent(3, 0); }));
    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));

    EXPECT_TRUE(PageSent(2, 0));
    EXPECT_TRUE(PageSent(2, 1));
    const std::string newMd5 = test::Md5Of(test::MakeBytes(3000000, 2));
    const std::string bMd5 = test::Md5Of(test::MakeBytes(300000, 1));
    // a.txt is absent because its installed bytes already match the release.
    std::vector<std::string> expected = {bMd5, newMd5, "predownload_version_map.txt"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::FilesBelow(VersionFolder()), expected);
    EXPECT_EQ(test::TempDir::Read(VersionFolder() / newMd5), test::MakeBytes(3000000, 2));
    // The shared content was asked for once.
    int fetches = 0;
    // Both d/ entries hold one content, so one request below /predlc/d/ shows it was fetched once.
    for (const std::string& uri : CaseRequests()) fetches += uri.rfind("/predlc/d/", 0) == 0 ? 1 : 0;
    EXPECT_EQ(fetches, 1);
    // The completed folders and the shared fields are read on the job worker's thread.
    jobWorker->Run([] {
        LauncherData& data = LauncherData::Instance();
        EXPECT_EQ(std::count(data.preDownloadFolders.begin(), data.preDownloadFolders.end(), "1_0_6"), 1);
        const SharedFields shared = data.Snapshot();
        EXPECT_EQ(shared.preDownloadVersion, "1_0_6");
        EXPECT_FALSE(shared.preDownloadEnabled);
    });
}

// With pre-download disabled, the job sends the offer page 1 and neither fetches nor finishes.
TEST_F(PreDownloadTest, NotEnabledItOnlyOffersAndFetchesNothing) {
    ServeGate({CaseUrl("predlc")});
    ServeRelease();
    LauncherData::Instance().SetPreDownloadEnabled(false);
    StartJobThreads();
    LauncherData::Instance().StartPreDownload();
    ASSERT_TRUE(WaitFor([&] { return PageSent(1, 0); }));
    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));
    EXPECT_FALSE(PageSent(3, 0));
    EXPECT_TRUE(test::FilesBelow(VersionFolder()).empty());
}

// With no PreDlcAddr in the gate reply, page 0 is sent and no box is shown.
TEST_F(PreDownloadTest, AGateWithoutPreDownloadServersEndsTheJobSilently) {
    ServeGate({});
    StartJobThreads();
    LauncherData::Instance().StartPreDownload();
    ASSERT_TRUE(WaitFor([&] { return PageSent(0, 0); }));
    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));
    EXPECT_TRUE(presenter->Contents().empty());
}

TEST_F(PreDownloadTest, AFailedGateRequestShowsOneBoxAndTheJobEndsWhenItCloses) {
    StartJobThreads();  // nothing served: the gate answers 404
    LauncherData::Instance().StartPreDownload();
    ASSERT_TRUE(WaitFor([&] { return !presenter->Contents().empty(); }));
    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));
    // The box names the gate path, taken from the first logged request minus its "/gate/" prefix.
    const std::string gatePath = CaseRequests().at(0).substr(std::string("/gate/").size());
    EXPECT_EQ(presenter->Contents(),
              std::vector<std::string>{"Update error.\nPreDlc Request:5 Failed:404(" + gatePath + ")"});
    EXPECT_TRUE(PageSent(0, 0));
}

// A folder stands where the job keeps the next version's map: no files are fetched and the job never finishes.
TEST_F(PreDownloadTest, AMapThatCannotBeWrittenFailsTheJob) {
    ServeGate({CaseUrl("predlc")});
    ServeRelease();
    // A folder with a child where the tmp map is written means the map cannot be put there.
    fs::create_directories(VersionFolder() / "tmp_predownload_version_map.txt/taken");
    StartJobThreads();
    LauncherData::Instance().StartPreDownload();
    ASSERT_TRUE(WaitFor([&] { return !presenter->Contents().empty(); }));
    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));
    // Only the prefix is compared, since the rest carries the system's error text.
    EXPECT_EQ(presenter->Contents().at(0).rfind("Update error.\nPreDlc write remote Failed:", 0), 0u)
        << presenter->Contents().at(0);
    EXPECT_EQ(test::FilesBelow(VersionFolder()), std::vector<std::string>{});
    EXPECT_FALSE(PageSent(3, 0));
}

// The installed version is known but its map is gone (a repair has begun): nothing counts as complete.
TEST_F(PreDownloadTest, WithoutTheLocalGameMapTheJobEndsAsThePollDoes) {
    ServeGate({CaseUrl("predlc")});
    ServeRelease();
    StartJobThreads();
    // Removed after the threads start and before the job does, so the job meets an installed
    // version without a map.
    fs::remove(gameDir / "version_map.txt");
    LauncherData::Instance().StartPreDownload();
    ASSERT_TRUE(WaitFor([&] { return PageSent(0, 0); }));
    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));
    EXPECT_FALSE(PageSent(3, 0));
    EXPECT_TRUE(presenter->Contents().empty());
    EXPECT_FALSE(fs::exists(VersionFolder() / "predownload_version_map.txt"));
    jobWorker->Run([] {
        const std::vector<std::string>& complete = LauncherData::Instance().preDownloadFolders;
        EXPECT_EQ(std::count(complete.begin(), complete.end(), "1_0_6"), 0);
    });
}

// The served map names the installed version 1_0_5, so the box carries the STRING_ERROR_DLC_LAST
// text.
TEST_F(PreDownloadTest, AMapNotNewerThanTheInstalledGameIsRefused) {
    ServeGate({CaseUrl("predlc")});
    Serve("predlc/version_map.txt", test::VersionMapText("1_0_5", installed));
    StartJobThreads();
    LauncherData::Instance().StartPreDownload();
    ASSERT_TRUE(WaitFor([&] { return !presenter->Contents().empty(); }));
    EXPECT_EQ(presenter->Contents(), std::vector<std::string>{"Update error.\nNot newer."});
}

// The speed limit keeps the download running long enough to pause and resume it while the game
// runs.
TEST_F(PreDownloadTest, WhileTheGameRunsItReportsStartAndFinishAndTheUpdateTakesEveryFile) {
    ASSERT_NO_FATAL_FAILURE(StartLimitedJobWhileTheGameRuns(1024));

    // Paused and resumed by the player while the job downloads.
    LauncherData::Instance().TogglePause();
    ASSERT_TRUE(WaitFor([&] { return LauncherData::Instance().GetRunStatus().downloadPaused; }));
    EXPECT_TRUE(JobExists());
    LauncherData::Instance().TogglePause();
    ASSERT_TRUE(WaitFor([&] { return !LauncherData::Instance().GetRunStatus().downloadPaused; }));

    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));
    // The game gets 3 at the start and 4 at the finish, and nothing else unasked.
    ASSERT_TRUE(WaitFor([&] { return GameStatuses() == std::vector<int>{3, 4}; }));
    EXPECT_TRUE(fs::exists(VersionFolder() / "predownload_version_map.txt"));

    // The game update of that version takes every file from the pre-download folder.
    jobWorker.reset();
    ui.reset();
    // Only requests logged after this index belong to the update.
    const size_t before = CaseRequests().size();
    const test::HandOverRecord handOver = RunRoad(1);
    EXPECT_EQ(handOver.type, StateTypeApplyUpdate);
    const std::vector<std::string> requests = CaseRequests();
    std::vector<std::string> fileRequests;
    for (size_t i = before; i < requests.size(); ++i) {
        // The gate and the cdn map are expected requests; anything else would be a file fetch the
        // pre-download should have saved.
        if (requests[i].rfind("/gate/", 0) != 0 && requests[i] != "/cdn/version_map.txt")
            fileRequests.push_back(requests[i]);
    }
    // front() is streamed only when the expectation fails, and then the list has at least one
    // entry.
    EXPECT_TRUE(fileRequests.empty()) << fileRequests.front();
    EXPECT_EQ(test::TempDir::Read(launcherDir / "update/b.bin"), test::MakeBytes(300000, 1));
    EXPECT_EQ(test::TempDir::Read(launcherDir / "update/d/new.dat"), test::MakeBytes(3000000, 2));
    // Two entries of one content: the first took a copy, the second the file itself.
    EXPECT_EQ(test::TempDir::Read(launcherDir / "update/d/same.dat"), test::MakeBytes(3000000, 2));
}

// Starting the game update ends the job and tells the game status 2. The pre-download stays
// enabled, so it is still wanted afterwards.
TEST_F(PreDownloadTest, AGameUpdateRunPausesTheRunningJobAndKeepsItWanted) {
    ASSERT_NO_FATAL_FAILURE(StartLimitedJobWhileTheGameRuns(512));

    LauncherData::Instance().StartUpdate(false);
    ASSERT_TRUE(WaitFor([&] { return GameStatuses() == std::vector<int>{3, 2}; }));
    test::HandOverRecord handOver;
    ASSERT_TRUE(Recorder().WaitForHandOver(handOver));
    EXPECT_EQ(handOver.type, StateTypeApplyUpdate);
    EXPECT_FALSE(JobExists());
    // Page -1 and phase -1 both travel as all-ones values.
    EXPECT_TRUE(PageSent(static_cast<uint64_t>(int64_t{-1}), -1));
    EXPECT_TRUE(LauncherData::Instance().Snapshot().preDownloadEnabled);
}

// Boxes stay unanswered, so once the first is shown, later failures of the batch must not add
// more.
TEST_F(PreDownloadTest, FailedFilesOfOneBatchShowOneBoxAtATime) {
    ServeGate({CaseUrl("predlc")});
    // The map is there, its files are not.
    Serve("predlc/version_map.txt", test::VersionMapText("1_0_6", release));
    presenter->answer = false;
    StartJobThreads();
    LauncherData::Instance().StartPreDownload();
    ASSERT_TRUE(WaitFor([&] { return !presenter->Contents().empty(); }));
    // Every file has failed once the three file requests are logged; the job has taken each failure once it has
    // no transfer left and no failure waiting for its next tick, and a box asked for has reached the UI after that.
    ASSERT_TRUE(WaitFor([&] {
        int files = 0;
        for (const std::string& uri : CaseRequests()) files += uri.rfind("/predlc/", 0) == 0 ? 1 : 0;
        // Four requests below /predlc/ means the map and the three file requests have all been
        // logged.
        return files >= 4;
    }));
    // The check runs on the job worker through Run and repeats until no transfer remains and the
    // phase is no longer PreDownloadFailed.
    ASSERT_TRUE(WaitFor([&] {
        bool settled = false;
        jobWorker->Run([&] {
            settled = !DownloadManager::Instance().HasTransfers() &&
                      LauncherData::Instance().preDownloadJobPhase != PreDownloadFailed;
        });
        return settled;
    }));
    // Drains the UI thread, so any box asked for has reached the presenter before the boxes are
    // counted.
    ASSERT_TRUE(applytest::Drain(kit::kThreadUi));
    ASSERT_EQ(presenter->Contents().size(), 1u);
    EXPECT_EQ(presenter->Contents()[0].rfind("Update error.\n", 0), 0u);
    EXPECT_TRUE(JobExists());
    EXPECT_TRUE(PageSent(0, 0));
    // The open box leaves the job in place, so the test stops it.
    LauncherData::Instance().StopPreDownload();
    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));
}

// One file is missing while another still trickles in: the failure ends the job's batch at once.
TEST_F(PreDownloadTest, AFailedFileStopsTheOtherTransfersOfTheJob) {
    // Serves only the map and d/new.dat. The missing b.bin fails while d/new.dat is slowed by its
    // scripted rule, so that transfer is still running when the failure comes.
    test::FaultServer files;
    files.AddFile("version_map.txt", test::VersionMapText("1_0_6", release));
    files.AddFile("d/new.dat", test::MakeBytes(3000000, 2));
    files.Script("d/new.dat", {}, test::FaultRule::SlowAt(20000));
    ServeGate({files.BaseUrl()});
    presenter->answer = false;
    StartJobThreads();
    LauncherData::Instance().StartPreDownload();
    ASSERT_TRUE(WaitFor([&] { return !presenter->Contents().empty(); }));
    bool transfers = true;
    jobWorker->Run([&] { transfers = DownloadManager::Instance().HasTransfers(); });
    EXPECT_FALSE(transfers);
    // The stopped download keeps its .cfg resume file, named by the content's MD5, in the version
    // folder.
    EXPECT_TRUE(fs::exists(VersionFolder() / (test::Md5Of(test::MakeBytes(3000000, 2)) + ".cfg")))
        << "its progress is kept";
    LauncherData::Instance().StopPreDownload();
    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));
}

// Which flush fails, and how the job ends.
struct FailedFlush {
    const char* what;
    bool ofTheFolder;  // the version folder's; otherwise the shared content's download
    int first;         // the first of its flushes that fails, counted from 1
    int count;         // how many fail (0: all from the first on)
    bool completes;    // the job finishes the folder without a box
    bool mapStands;    // the folder's map is in place (its tmp map gone)
};

// gtest prints each case by its what text in failure messages.
void PrintTo(const FailedFlush& c, std::ostream* out) { *out << c.what; }

class PreDownloadFlush : public PreDownloadTest, public ::testing::WithParamInterface<FailedFlush> {};

// The map that marks the folder complete comes after every file it names and the folder that holds them are on
// the disk: a flush that fails ends the job as a failed write does, with one box. A download whose own flush
// failed is flushed again before the map names it. The folder's first flush is that of its tmp map.
TEST_P(PreDownloadFlush, AFailedFlushEndsTheJobBeforeTheMapSaysTheFolderIsComplete) {
    const FailedFlush& c = GetParam();
    ServeGate({CaseUrl("predlc")});
    ServeRelease();
    const fs::path content = VersionFolder() / test::Md5Of(test::MakeBytes(3000000, 2));
    // The chosen path's flushes fail with EIO, starting at flush number first, for count flushes
    // (0 meaning every later one).
    test::FlushFailure failure(c.ofTheFolder ? VersionFolder() : content, EIO, c.first, c.count);
    StartJobThreads();
    LauncherData::Instance().StartPreDownload();
    // Waits for whichever ending comes: the finish page or a box.
    ASSERT_TRUE(WaitFor([&] { return PageSent(3, 0) || !presenter->Contents().empty(); }));
    ASSERT_TRUE(WaitFor([&] { return !JobExists(); }));
    ASSERT_TRUE(applytest::Drain(kit::kThreadUi));

    // Confirms that the case reached the flush it targets, so a pass cannot come from the failure
    // never happening.
    EXPECT_GT(failure.Failed(), 0) << "no such flush was made";
    const std::vector<std::string> boxes = presenter->Contents();
    if (c.completes) {
        EXPECT_EQ(boxes, std::vector<std::string>{});
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].rfind("Update error.\nPreDlc flush Failed(", 0), 0u) << boxes[0];
    }
    // Exactly one of the two map names stands in each case.
    EXPECT_EQ(fs::exists(VersionFolder() / "predownload_version_map.txt"), c.mapStands);
    EXPECT_EQ(fs::exists(VersionFolder() / "tmp_predownload_version_map.txt"), !c.mapStands);
    jobWorker->Run([&] {
        const std::vector<std::string>& complete = LauncherData::Instance().preDownloadFolders;
        EXPECT_EQ(std::count(complete.begin(), complete.end(), "1_0_6"), c.completes ? 1 : 0);
    });
}

// A single failed download flush is flushed again and the job completes. If every download flush
// fails, the map never replaces the tmp map. The folder's flush number 2 fails before the rename,
// leaving the tmp map. Number 3 fails after it, so the map stands, yet 1_0_6 is still not recorded
// as complete.
const FailedFlush kFailedFlushes[] = {
    {.what = "a download's flush, once",
     .ofTheFolder = false,
     .first = 1,
     .count = 1,
     .completes = true,
     .mapStands = true},
    {.what = "every flush of a download",
     .ofTheFolder = false,
     .first = 1,
     .count = 0,
     .completes = false,
     .mapStands = false},
    {.what = "the folder's flush before the map's rename",
     .ofTheFolder = true,
     .first = 2,
     .count = 1,
     .completes = false,
     .mapStands = false},
    {.what = "the folder's flush after the map's rename",
     .ofTheFolder = true,
     .first = 3,
     .count = 1,
     .completes = false,
     .mapStands = true},
};

// One test per array entry.
INSTANTIATE_TEST_SUITE_P(Steps, PreDownloadFlush, ::testing::ValuesIn(kFailedFlushes));

}  // namespace
