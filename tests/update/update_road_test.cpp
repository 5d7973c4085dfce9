/*
 * Runs the update road end to end against the fixture's nginx, fault and silent servers. Each test
 * checks what the road requested, wrote, sent to the main window and handed over to. GameRoadTest
 * seeds an installed game and serves a release, which each test adjusts before RunRoad(1) and then
 * reads back through CaseRequests, the files on disk, MapOf and the recorded messages.
 * Launcher-road tests run mode 0 with launcher maps, and FullFolderTest mounts a small file system
 * so that writes fail. The remaining tests cover gate replies, hostile maps, hashing progress,
 * pre-downloads and starts that meet a running road.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <numeric>
#include <set>

#include <json/json.h>

#include "core/launcher_data.h"
#include "core/version_keys.h"
#include "core/window_messages.h"
#include "download/engine_messages.h"
#include "kit/base/thread_manager.h"
#include "platform/clock.h"
#include "tests/support/boot_clock.h"
#include "tests/support/fault_server.h"
#include "tests/support/silent_server.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait.h"
#include "tests/update/road_fixture.h"
#include "update/enter_game_state.h"
#include "util/files.h"
#include "util/json.h"

namespace test {
namespace {

// The udid that every gate request here carries; it follows from the machine facts the fixture's
// suite set-up installs.
const std::string kUdid = "roadhost%160620%46200";

// Builds a DlcAddr list of the servers and an Others string holding an empty object. A non-empty
// cdnMap goes under CDN, and with it the road takes the map from the reply instead of fetching it,
// as the map-in-gate cases check.
std::string GateReply(const std::vector<std::string>& servers, const std::string& cdnMap = "") {
    Json::Value reply(Json::objectValue);
    for (const std::string& server : servers) reply["DlcAddr"].append(server);
    reply["Others"] = "{}";
    if (!cdnMap.empty()) reply["CDN"] = cdnMap;
    return JsonToCompactText(reply);
}

// The messages the states send themselves, before the engine's own transfer reports.
std::vector<WindowMessageRecord> RoadMessages() {
    std::vector<WindowMessageRecord> road;
    for (const WindowMessageRecord& m : Recorder().Messages()) {
        if (m.message == MSG_REFRESH_TEXTS || m.message == MSG_CHECK_PROGRESS) road.push_back(m);
    }
    return road;
}

// Check-progress values up to 90 are the hashing steps; the later 95 and 100 are left out, so each
// test compares only the steps of the folder check.
std::vector<uint64_t> HashProgress() {
    std::vector<uint64_t> steps;
    for (const WindowMessageRecord& m : Recorder().Messages()) {
        if (m.message == MSG_CHECK_PROGRESS && m.lParam <= 90) steps.push_back(m.lParam);
    }
    return steps;
}

std::set<std::string> Names(const VersionMap& map) {
    std::set<std::string> names;
    for (const auto& entry : map) names.insert(entry.first);
    return names;
}

const WindowMessageRecord kRefresh{MSG_REFRESH_TEXTS, 0, 0};
WindowMessageRecord Progress(uint64_t percent) { return {MSG_CHECK_PROGRESS, 0, percent}; }

// An installed game of version 1_0_5 and a release 1_0_6 that changes b.bin and adds d/new.dat.
class GameRoadTest : public RoadTest {
protected:
    // Writes the installed files under game/ together with a map of version 1_0_5 that lists them,
    // which is why the gate key carries WIN10_1_0_5.
    void InstallGame() {
        for (const auto& [name, bytes] : installed) folder.Write("game/" + name, bytes);
        folder.Write("game/version_map.txt", VersionMapText("1_0_5", installed));
    }
    void ServeRelease(bool mapInGate) {
        Serve("cdn/version_map.txt", remoteMap);
        for (const auto& [name, bytes] : release) Serve("cdn/" + name, bytes);
        Serve("gate/get/urls", GateReply({CaseUrl("cdn")}, mapInGate ? remoteMap : ""));
    }
    std::string Bytes(const std::string& name) const {
        for (const auto& file : release) {
            if (file.first == name) return file.second;
        }
        return {};
    }

    // Against installed, the release keeps a.txt, changes b.bin to 300000 generated bytes, adds
    // d/new.dat of 2000000 bytes and drops c.txt, so only b.bin and d/new.dat differ.
    std::vector<std::pair<std::string, std::string>> installed = {
        {"a.txt", "alpha"}, {"b.bin", "old bravo"}, {"c.txt", "charlie"}};
    std::vector<std::pair<std::string, std::string>> release = {
        {"a.txt", "alpha"}, {"b.bin", test::MakeBytes(300000, 1)}, {"d/new.dat", test::MakeBytes(2000000, 2)}};
    std::string remoteMap = VersionMapText("1_0_6", release);
};

TEST_F(GameRoadTest, FetchesTheRemoteMapAndDownloadsTheChangedFiles) {
    InstallGame();
    ServeRelease(false);
    // applyUpdate takes road.mode, so the hand-over keeps the mode 1 the road was started in.
    const HandOverRecord handOver = RunRoad(1);
    EXPECT_EQ(handOver.type, 5);
    EXPECT_EQ(handOver.mode, 1);

    const std::vector<std::string> requests = CaseRequests();
    // The gate comes first, the map second, then the two changed files in either order; a.txt is
    // unchanged and c.txt is not in the release, so neither is requested.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0], "/gate/get/urls?key=WIN10_1_0_5&udid=" + kUdid);
    EXPECT_EQ(requests[1], "/cdn/version_map.txt");
    EXPECT_EQ(std::set<std::string>(requests.begin() + 2, requests.end()),
              (std::set<std::string>{"/cdn/b.bin", "/cdn/d/new.dat"}));

    const VersionMap update = MapOf(kUpdateGameVersion);
    EXPECT_EQ(Names(update), (std::set<std::string>{"b.bin", "d/new.dat"}));
    EXPECT_EQ(update.at("b.bin").md5, Md5Of(Bytes("b.bin")));
    // Fetched files land below the launcher's update folder, while the remote map waits in the
    // game folder as tmp_version_map.txt.
    EXPECT_EQ(TempDir::Read(launcherDir / "update/b.bin"), Bytes("b.bin"));
    EXPECT_EQ(TempDir::Read(launcherDir / "update/d/new.dat"), Bytes("d/new.dat"));
    EXPECT_EQ(TempDir::Read(gameDir / "tmp_version_map.txt"), remoteMap);

    EXPECT_EQ(RoadMessages(),
              (std::vector<WindowMessageRecord>{kRefresh, kRefresh, Progress(95), kRefresh, Progress(100), kRefresh}));
    const std::vector<WindowMessageRecord> all = Recorder().Messages();
    auto firstProgress = std::find_if(all.begin(), all.end(),
                                      [](const WindowMessageRecord& m) { return m.message == MSG_DOWNLOAD_PROGRESS; });
    ASSERT_NE(firstProgress, all.end());
    // The first transfer report carries the batch's total in wParam, 300000 + 2000000 = 2300000
    // bytes, with 0 done.
    EXPECT_EQ(firstProgress->wParam, Bytes("b.bin").size() + Bytes("d/new.dat").size());
    EXPECT_EQ(firstProgress->lParam, 0u);

    LauncherData& data = LauncherData::Instance();
    EXPECT_EQ(data.Snapshot().remoteGameVersion, "1_0_6");
    EXPECT_EQ(data.downloadingGameVersion, "1_0_6");
}

// A second start request that comes before the worker has published the first road (the UI asks on what it last
// published): the road that runs stays.
TEST_F(GameRoadTest, AStartWhileARoadDownloadsStartsNothing) {
    InstallGame();
    test::FaultServer cdn;
    cdn.AddFile("version_map.txt", remoteMap);
    for (const auto& [name, bytes] : release) cdn.AddFile(name, bytes);
    // d/new.dat stalls, which holds the road in its download while the second start arrives.
    cdn.Script("d/new.dat", {test::FaultRule::StallAfter(0, 20000)});
    Serve("gate/get/urls", GateReply({cdn.BaseUrl()}));
    DownloadConfig config;
    config.gateUrls = {CaseUrl("gate")};
    config.caFile = nginx->CaFile();
    ASSERT_NO_FATAL_FAILURE(StartThreads(config));
    LauncherData& data = LauncherData::Instance();
    // The first start is made from the test's thread; the road is running once d/new.dat has been
    // asked for.
    data.StartUpdate(false);
    ASSERT_TRUE(WaitFor([&] { return cdn.RequestCount("d/new.dat") >= 1; }));
    const State* running = nullptr;
    // currentState is read on the worker, between its tasks, both before and after the second
    // start.
    worker->Run([&] { running = data.currentState.get(); });
    data.StartUpdate(true);
    const State* after = nullptr;
    worker->Run([&] { after = data.currentState.get(); });
    EXPECT_EQ(after, running) << "the second request started the road again";
    // Stops the engine, with d/new.dat still stalled, before the fixture tears the threads down.
    DownloadManager::Instance().StopRunning();
}

TEST_F(GameRoadTest, AMapInTheGateReplyIsNotFetchedAndNothingNewGoesIdle) {
    // The release equals the installed files, so only the version text changes and there is
    // nothing to fetch.
    release = installed;
    remoteMap = VersionMapText("1_0_6", release);
    InstallGame();
    ServeRelease(true);
    folder.Write("launcher/update/apply_list.txt", R"({"version": "1_0_6", "fileList": ["a.txt"]})");
    const HandOverRecord handOver = RunRoad(1);
    // This is the hand-over type of every case here with nothing to fetch; the map came in the
    // gate reply, so the gate is the only request.
    EXPECT_EQ(handOver.type, 6);
    EXPECT_EQ(handOver.mode, 1);
    EXPECT_EQ(CaseRequests(), (std::vector<std::string>{"/gate/get/urls?key=WIN10_1_0_5&udid=" + kUdid}));
    EXPECT_EQ(RoadMessages(), (std::vector<WindowMessageRecord>{kRefresh, kRefresh, Progress(100)}));
    EXPECT_EQ(TempDir::Read(gameDir / "version_map.txt"), remoteMap);
    EXPECT_FALSE(std::filesystem::exists(gameDir / "tmp_version_map.txt"));
    // The apply list of 1_0_6 is gone once the map of 1_0_6 is in place.
    EXPECT_FALSE(std::filesystem::exists(launcherDir / "update/apply_list.txt"));
    LauncherData& data = LauncherData::Instance();
    const SharedFields shared = data.Snapshot();
    EXPECT_EQ(shared.localGameVersion, "1_0_6");
    EXPECT_EQ(shared.remoteGameVersion, "1_0_6");
}

TEST_F(GameRoadTest, APromotionThatCannotBeWrittenKeepsTheTmpMap) {
    release = installed;
    remoteMap = VersionMapText("1_0_6", release);
    InstallGame();
    ServeRelease(true);
    // The local map's place is taken by a folder: the new map cannot be renamed over it.
    std::filesystem::remove(gameDir / "version_map.txt");
    std::filesystem::create_directories(gameDir / "version_map.txt/blocked");
    // The list of an interrupted apply stays until the map that records its files is in place.
    const std::string list = R"({"fileList": ["b.bin"], "version": "1_0_6"})";
    folder.Write("launcher/update/apply_list.txt", list);
    const HandOverRecord handOver = RunRoad(1);
    // The road still hands over as it does with nothing to fetch, even though the promotion
    // failed.
    EXPECT_EQ(handOver.type, 6);
    EXPECT_EQ(TempDir::Read(gameDir / "tmp_version_map.txt"), remoteMap);
    EXPECT_EQ(TempDir::Read(launcherDir / "update/apply_list.txt"), list);
}

struct ApplyListCase {
    std::string name;
    std::string listVersion;
    std::string placed;  // the bytes of b.bin in the game folder; empty: the installed ones
    std::set<std::string> fetched;
    bool listKept;
};

void PrintTo(const ApplyListCase& c, std::ostream* out) { *out << c.name; }

class ApplyListTest : public GameRoadTest, public ::testing::WithParamInterface<ApplyListCase> {};

// A listed file is skipped only when the game folder holds the bytes the map names: a version text may be
// published again with other bytes.
TEST_P(ApplyListTest, OnlyListedFilesInPlaceAreNotFetchedAgain) {
    const ApplyListCase& c = GetParam();
    InstallGame();
    // An empty placed leaves the installed old bravo in place.
    if (!c.placed.empty()) folder.Write("game/b.bin", c.placed);
    ServeRelease(true);
    const std::string list = R"({"fileList": ["b.bin"], "version": ")" + c.listVersion + "\"}";
    folder.Write("launcher/update/apply_list.txt", list);
    // Whether or not b.bin is in place, d/new.dat must be fetched, so every case hands over as a
    // road that fetched files.
    EXPECT_EQ(RunRoad(1).type, 5);
    EXPECT_EQ(Names(MapOf(kUpdateGameVersion)), c.fetched);
    EXPECT_EQ(std::filesystem::exists(launcherDir / "update/apply_list.txt"), c.listKept);
}

// The listed b.bin is skipped only in the first case, where its bytes match the map. The same
// 300000-byte size with other bytes, or the old bytes, is fetched again, and a list for 1_0_4 is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Versions, ApplyListTest,
    ::testing::Values(
        ApplyListCase{"SameVersionInPlace", "1_0_6", test::MakeBytes(300000, 1), {"d/new.dat"}, true},
        ApplyListCase{"SameVersionOtherBytes", "1_0_6", "", {"b.bin", "d/new.dat"}, true},
        ApplyListCase{
            "SameVersionSameSizeOtherBytes", "1_0_6", test::MakeBytes(300000, 9), {"b.bin", "d/new.dat"}, true},
        ApplyListCase{"OlderVersion", "1_0_4", test::MakeBytes(300000, 1), {"b.bin", "d/new.dat"}, false}),
    [](const ::testing::TestParamInfo<ApplyListCase>& info) { return info.param.name; });

// An update to 1_0_7 was left unfinished (its small tmp map stays) and the server serves the installed 1_0_6
// again, its map padded to be the larger one: the folder has room to copy the tmp map but not to write the
// served one.
class FullFolderTest : public RoadTest {
protected:
    void TearDown() override {
        RoadTest::TearDown();
        small.reset();
    }
    // Mounts the small file system over folder; false (the case skipped) without the right to mount.
    bool MountOver(const std::filesystem::path& over) {
        // On a failed mount, small still holds the error that the test prints when it skips.
        small = std::make_unique<SmallFileSystem>(over, 512);
        return small->Mounted();
    }

    // The 64 KiB of padding makes the served map larger than the 16 KiB left free, while the small
    // tmp map of 1_0_7 still fits.
    static constexpr size_t kPadding = 64 * 1024;
    static constexpr uint64_t kLeftFree = 16 * 1024;
    std::unique_ptr<SmallFileSystem> small;
};

class FullGameFolderTest : public FullFolderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullGameFolderTest, AServedMapThatCannotBeWrittenFailsTheRoadAndKeepsTheLocalMap) {
    const bool mapInGate = GetParam();
    if (!MountOver(gameDir)) GTEST_SKIP() << small->Error();
    const std::vector<std::pair<std::string, std::string>> installed = {{"a.txt", "alpha"}, {"b.bin", "bravo"}};
    // The served map is the installed one plus padding, so the road has nothing new to fetch but
    // must write the map, which the full folder refuses.
    const std::string map = VersionMapText("1_0_6", installed) + std::string(kPadding, ' ');
    for (const auto& [name, bytes] : installed) folder.Write("game/" + name, bytes);
    folder.Write("game/version_map.txt", map);
    const std::string unfinished = VersionMapText("1_0_7", {{"a.txt", "alpha"}, {"b.bin", "bravo seven"}});
    folder.Write("game/tmp_version_map.txt", unfinished);
    Serve("cdn/version_map.txt", map);
    Serve("gate/get/urls", GateReply({CaseUrl("cdn")}, mapInGate ? map : ""));
    // Space is used up only after every file of the case has been written.
    ASSERT_TRUE(small->LeaveFree(kLeftFree));

    const HandOverRecord handOver = RunRoad(1);
    EXPECT_EQ(handOver.type, 7);
    // Whether the map comes in the gate reply or is fetched, writing it fails, and the failure
    // names tmp_version_map.txt and its full path. The unfinished tmp map and the local map stay,
    // and no version is marked as downloading.
    EXPECT_EQ(handOver.error, "Write Failed:tmp_version_map.txt");
    EXPECT_EQ(handOver.detail, (gameDir / "tmp_version_map.txt").string());
    EXPECT_TRUE(TempDir::Read(gameDir / "version_map.txt") == map);
    EXPECT_EQ(TempDir::Read(gameDir / "tmp_version_map.txt"), unfinished);
    EXPECT_EQ(LauncherData::Instance().downloadingGameVersion, "");
}

INSTANTIATE_TEST_SUITE_P(Roads, FullGameFolderTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("MapInTheGateReply") : std::string("MapFetched");
});

TEST_F(GameRoadTest, WithoutTheLocalMapEveryInstalledFileIsHashed) {
    // Besides a.txt and deeper files, the list holds files below folders named save, update,
    // exception and cef_temp, at the top level or deeper.
    installed = {{"VOSK_Data/x.dat", "x"},
                 {"a.txt", "alpha"},
                 {"sub/deep/file.bin", test::MakeBytes(5000, 3)},
                 {"save/s.txt", "s"},
                 {"deep/update/u.txt", "u"},
                 {"exception/e.txt", "e"},
                 {"deep/er/cef_temp/c.txt", "c"}};
    // No map is written, so the gate key ends in WIN10_ with an empty version, and every file is
    // checked on disk.
    for (const auto& [name, bytes] : installed) folder.Write("game/" + name, bytes);
    release = installed;
    remoteMap = VersionMapText("1_0_6", release);
    ServeRelease(true);
    EXPECT_EQ(RunRoad(1).type, 5);
    EXPECT_EQ(CaseRequests()[0], "/gate/get/urls?key=WIN10_&udid=" + kUdid);
    // Three files are hashed, giving steps of 90 / 3 = 30, then 60 and 90. The four files below
    // save, update, exception and cef_temp are not hashed, so they are the ones fetched.
    EXPECT_EQ(HashProgress(), (std::vector<uint64_t>{30, 60, 90}));
    EXPECT_EQ(Names(MapOf(kUpdateGameVersion)),
              (std::set<std::string>{"save/s.txt", "deep/update/u.txt", "exception/e.txt", "deep/er/cef_temp/c.txt"}));
}

// Ten files: the seventh step is 63, which a fraction computed in floating point misses.
TEST_F(GameRoadTest, HashProgressStepsAreWholeNinetiethsOfTheFilesDone) {
    installed.clear();
    for (int i = 0; i < 10; ++i) installed.emplace_back("f" + std::to_string(i) + ".txt", std::to_string(i));
    for (const auto& [name, bytes] : installed) folder.Write("game/" + name, bytes);
    release = installed;
    remoteMap = VersionMapText("1_0_6", release);
    ServeRelease(true);
    EXPECT_EQ(RunRoad(1).type, 6);
    // Step k of 10 files is 9k; for k = 7, 90 * 7 / 10 in whole numbers is exactly 63.
    EXPECT_EQ(HashProgress(), (std::vector<uint64_t>{9, 18, 27, 36, 45, 54, 63, 72, 81, 90}));
}

// Many files hashed at once, of every size class (empty, a few bytes, more than one slice of the hasher): each
// percent is sent once and in order, and every file's digest is its own.
TEST_F(GameRoadTest, AFolderOfManyFilesSendsEachPercentOnceAndMapsEveryFile) {
    // The long file is (4 << 20) * 2 + 3 = 8388611 bytes, placed beside an empty one; 298 more
    // small files spread over seven folders make 300 files in all.
    installed = {{"empty.dat", ""}, {"sub/long.bin", test::MakeBytes((size_t{4} << 20) * 2 + 3, 4)}};
    for (int i = 0; i < 298; ++i) {
        installed.emplace_back("d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", std::to_string(i));
    }
    for (const auto& [name, bytes] : installed) folder.Write("game/" + name, bytes);
    release = installed;
    // release[2] is the first generated file, d0/f0.txt; with its bytes changed, it is the only
    // file that may be fetched.
    release[2].second = "changed";
    remoteMap = VersionMapText("1_0_6", release);
    ServeRelease(true);
    EXPECT_EQ(RunRoad(1).type, 5);
    std::vector<uint64_t> everyPercent(91);
    std::iota(everyPercent.begin(), everyPercent.end(), 0);
    // With 300 files, every whole percent from 0 to 90 is reached, and each must appear exactly
    // once and in order.
    EXPECT_EQ(HashProgress(), everyPercent);
    // A file missing from the local map or with a wrong digest would be fetched too.
    EXPECT_EQ(Names(MapOf(kUpdateGameVersion)), (std::set<std::string>{release[2].first}));
}

// The worker runs its other tasks (a quit among them) between the ticks of a long check of the folder.
TEST_F(GameRoadTest, TheWorkerRunsItsTasksWhileTheFolderIsHashed) {
    // Sparse files of zeros: long to hash, nothing to store.
    folder.Write("zeros.bin", "");
    // The file is 256 << 20 = 268435456 bytes; 32 hard links make the road hash 8 GiB while the
    // disk holds the sparse file only once.
    std::filesystem::resize_file(folder.Path() / "zeros.bin", int64_t{256} << 20);
    std::filesystem::create_directories(gameDir / "data");
    for (int i = 0; i < 32; ++i) {
        std::filesystem::create_hard_link(folder.Path() / "zeros.bin", gameDir / ("data/part" + std::to_string(i)));
    }
    // The gate reply carries an empty map of 1_0_6, so the road needs nothing but the folder
    // check.
    Serve("gate/get/urls", GateReply({CaseUrl("cdn")}, VersionMapText("1_0_6", {})));
    StartRoad(1);
    ASSERT_TRUE(WaitFor([] { return !HashProgress().empty(); }));
    StateType during = StateTypeNone;
    // Run finishes only if the worker takes tasks between the hashing ticks, and at that point the
    // road must still be preparing.
    worker->Run([&during] { during = LauncherData::Instance().currentState->GetType(); });
    EXPECT_EQ(during, StateTypePrepare);
}

// A local map that an earlier road or the idle poll left in memory lists a file the player has since deleted;
// without the map file only the disk counts.
TEST_F(GameRoadTest, WithoutTheLocalMapFileAMapLeftInMemoryIsNotBelieved) {
    InstallGame();
    std::filesystem::remove(gameDir / "version_map.txt");
    std::filesystem::remove(gameDir / "c.txt");
    release = installed;
    remoteMap = VersionMapText("1_0_6", release);
    ServeRelease(true);
    // before runs on the worker ahead of the road and fills the in-memory local map with every
    // installed file, c.txt included.
    const HandOverRecord handOver = RunRoad(1, [this] {
        VersionMap& stale = LauncherData::Instance().versionMaps[kLocalGameVersion];
        for (const auto& [name, bytes] : installed) stale[name] = FileEntry{Md5Of(bytes), int64_t(bytes.size())};
    });
    EXPECT_EQ(handOver.type, 5);
    // Only c.txt, deleted from disk, is fetched; the stale in-memory entry that claims it is
    // ignored.
    EXPECT_EQ(Names(MapOf(kUpdateGameVersion)), (std::set<std::string>{"c.txt"}));
}

TEST_F(GameRoadTest, APreDownloadOfTheVersionIsTakenOnlyWhenItsFilesMatch) {
    InstallGame();
    ServeRelease(false);
    const std::string folderOfVersion = "launcher/update/predownload/1_0_6/";
    // Pre-download copies are named by the md5 the map gives. b.bin's copy is genuine, while
    // d/new.dat's has one bit flipped at byte 1000.
    folder.Write(folderOfVersion + Md5Of(Bytes("b.bin")), Bytes("b.bin"));
    std::string forged = Bytes("d/new.dat");
    forged[1000] ^= 1;
    folder.Write(folderOfVersion + Md5Of(Bytes("d/new.dat")), forged);
    folder.Write(folderOfVersion + "tmp_predownload_version_map.txt", "{}");

    EXPECT_EQ(RunRoad(1).type, 5);
    // The pre-download notice is shown once, and the recording hand-over closes it at once.
    EXPECT_EQ(Recorder().Notices(), 1);
    const std::vector<std::string> requests = CaseRequests();
    // The genuine copy replaces b.bin's request. The forged copy makes d/new.dat be fetched once,
    // and the copy itself stays untouched in the version's folder.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/cdn/b.bin"), 0);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/cdn/d/new.dat"), 1);
    EXPECT_EQ(TempDir::Read(launcherDir / "update/b.bin"), Bytes("b.bin"));
    EXPECT_EQ(TempDir::Read(launcherDir / "update/d/new.dat"), Bytes("d/new.dat"));
    EXPECT_EQ(TempDir::Read(folder.Path() / (folderOfVersion + Md5Of(Bytes("d/new.dat")))), forged);

    // The checked copies count as progress of the batch, the forged one until it is fetched instead.
    std::vector<WindowMessageRecord> progress;
    for (const WindowMessageRecord& m : Recorder().Messages()) {
        if (m.message == MSG_DOWNLOAD_PROGRESS) progress.push_back(m);
    }
    const uint64_t total = Bytes("b.bin").size() + Bytes("d/new.dat").size();
    ASSERT_GE(progress.size(), 2u);
    // The batch starts at 0 of both files' bytes and ends with all of them, the checked copy
    // counted in.
    EXPECT_EQ(progress.front(), (WindowMessageRecord{MSG_DOWNLOAD_PROGRESS, total, 0}));
    EXPECT_EQ(progress.back(), (WindowMessageRecord{MSG_DOWNLOAD_PROGRESS, total, total}));
    const std::vector<WindowMessageRecord> all = Recorder().Messages();
    const auto checked = std::find(all.begin(), all.end(), Progress(100));
    ASSERT_NE(checked, all.end());
    // Once the check has reached 100, no further check-progress message is sent.
    EXPECT_EQ(std::count_if(checked + 1, all.end(), [](const auto& m) { return m.message == MSG_CHECK_PROGRESS; }), 0);
}

// A size past the bound cannot be a file of a release: the map is refused before any file is made for it.
TEST_F(GameRoadTest, ASizePastTheBoundMakesTheMapUnparsable) {
    InstallGame();
    Json::Value map;
    std::string errors;
    ASSERT_TRUE(ParseJson(remoteMap, map, errors));
    // b.bin's size becomes (1 << 40) + 1 = 1099511627777 bytes.
    map["b.bin"]["size"] = Json::Int64{(int64_t{1} << 40) + 1};
    remoteMap = JsonToText(map);
    ServeRelease(false);
    const HandOverRecord handOver = RunRoad(1);
    EXPECT_EQ(handOver.type, 7);
    // The map is refused on load with an empty reason, and neither update file is created, not
    // even the one whose size is in range.
    EXPECT_EQ(handOver.error, "Load Failed:");
    EXPECT_FALSE(std::filesystem::exists(launcherDir / "update/b.bin"));
    EXPECT_FALSE(std::filesystem::exists(launcherDir / "update/d/new.dat"));
}

// One file is missing while another still trickles in: the failure ends the batch at once.
TEST_F(GameRoadTest, AFailedFileStopsTheOtherTransfersOfTheRoad) {
    InstallGame();
    FaultServer files;
    files.AddFile("version_map.txt", remoteMap);
    files.AddFile("d/new.dat", Bytes("d/new.dat"));
    // b.bin is not served at all and d/new.dat is served slowly, so b.bin fails while d/new.dat is
    // still in transfer.
    files.Script("d/new.dat", {}, FaultRule::SlowAt(20000));
    Serve("gate/get/urls", GateReply({files.BaseUrl()}));
    const HandOverRecord handOver = RunRoad(1);
    EXPECT_EQ(handOver.type, 7);
    EXPECT_EQ(handOver.detail, "b.bin");
    bool transfers = true;
    worker->Run([&] { transfers = DownloadManager::Instance().HasTransfers(); });
    EXPECT_FALSE(transfers);
    // After the failure the engine holds no transfers, yet the partial d/new.dat keeps its .cfg
    // progress file.
    EXPECT_TRUE(std::filesystem::exists(launcherDir / "update/d/new.dat.cfg")) << "its progress is kept";
}

// The map's version text: one with separators, and a usable one whose pre-download folder exists.
class HostileMapTest : public GameRoadTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HostileMapTest, WritesNothingOutsideTheUpdateAndGameFolders) {
    InstallGame();
    Json::Value map(Json::objectValue);
    const std::string good = "good";
    // These names climb up, start at the root, use backslashes or begin with a dot, and each
    // claims the four bytes of good.
    for (const char* name : {"../evil1.txt", "/tmp/evil2.txt", "sub/../../evil3.txt", "a\\..\\evil4.txt", "./evil5"}) {
        map[name]["md5"] = Md5Of(good);
        map[name]["size"] = 4;
    }
    // As a pre-download file name this would climb out of the version's folder to the decoy.
    map["good.bin"]["md5"] = "../../../../decoy";
    map["good.bin"]["size"] = 4;
    map["version"]["md5"] = GetParam();
    Serve("cdn/good.bin", good);
    Serve("cdn/version_map.txt", JsonToText(map));
    Serve("gate/get/urls", GateReply({CaseUrl("cdn")}));
    // The version's pre-download folder exists, so a name built from good.bin's md5 would have a
    // real folder to climb out of.
    folder.Write("launcher/update/predownload/1_0_6/keep", "x");
    folder.Write("decoy", "good");

    const HandOverRecord handOver = RunRoad(1);
    EXPECT_EQ(handOver.type, 7);
    // A version that is no version text refuses the whole map before anything is fetched.
    if (GetParam() == "1_0_6") EXPECT_EQ(handOver.detail, "good.bin");
    else EXPECT_EQ(handOver.error, "Load Failed:invalid version");

    std::set<std::string> top;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        top.insert(entry.path().filename().string());
    }
    // Nothing new appears at the top of the case folder, and the decoy keeps its bytes.
    EXPECT_EQ(top, (std::set<std::string>{"decoy", "game", "launcher"}));
    EXPECT_EQ(TempDir::Read(folder.Path() / "decoy"), "good");
    for (const std::string& file : FilesBelow(folder.Path())) {
        EXPECT_EQ(file.find("evil"), std::string::npos) << file;
        // Every file of the case is either the decoy or lies in the game folder, or in the
        // launcher's update or exception folder.
        const bool inside = file == "decoy" || file.rfind("game/", 0) == 0 || file.rfind("launcher/update/", 0) == 0 ||
                            file.rfind("launcher/exception/", 0) == 0;
        EXPECT_TRUE(inside) << file;
    }
    // The parent of the case folder is searched too, for files that climbed one level higher.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path().parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, HostileMapTest, ::testing::Values("1_0_6/../../../evil7", "1_0_6"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "1_0_6" ? std::string("UsableVersion")
                                                          : std::string("VersionWithSeparators");
                         });

struct GateFailureCase {
    std::string name;
    std::string reply;  // empty: nothing served
    std::string errorPrefix;
    std::string detail;  // "<body>": the reply itself; "<url>": the request path
    bool savesResponse;
};

class GameGateFailureTest : public RoadTest, public ::testing::WithParamInterface<GateFailureCase> {};

TEST_P(GameGateFailureTest, EndsInTheErrorState) {
    const GateFailureCase& c = GetParam();
    if (!c.reply.empty()) Serve("gate/get/urls", c.reply);
    // No game is installed, so the gate key carries no version, as the <url> detail shows.
    const HandOverRecord handOver = RunRoad(1);
    EXPECT_EQ(handOver.type, 7);
    EXPECT_EQ(handOver.mode, 1);
    EXPECT_EQ(handOver.error.rfind(c.errorPrefix, 0), 0u) << handOver.error;
    std::string detail = c.detail;
    if (detail == "<body>") detail = c.reply;
    if (detail == "<url>") detail = "get/urls?key=WIN10_&udid=" + kUdid;
    EXPECT_EQ(handOver.detail, detail);
    const std::filesystem::path saved = launcherDir / "exception/response.txt";
    EXPECT_EQ(std::filesystem::exists(saved), c.savesResponse);
    if (c.savesResponse) {
        EXPECT_EQ(TempDir::Read(saved), c.reply);
    }
}

// A body of 129 characters is saved to exception/response.txt and named in the detail, while at
// 128 characters the body itself is the detail. Addresses that are not web servers count as an
// invalid DlcAddr, as do a missing DlcAddr and a reply that is not an object; a 404 names the
// request path.
INSTANTIATE_TEST_SUITE_P(
    Replies, GameGateFailureTest,
    ::testing::Values(GateFailureCase{"Long", std::string(129, 'x'), "Parse Failed:",
                                      "The information has been saved to file:exception/response.txt", true},
                      GateFailureCase{"Short", std::string(128, 'x'), "Parse Failed:", "<body>", false},
                      GateFailureCase{"NoDlcAddr", R"({"Others":"{}"})", "Invalid DlcAddr", "<body>", false},
                      GateFailureCase{"NotWebServers", R"({"DlcAddr":["ftp://127.0.0.1/x","file:///etc/"]})",
                                      "Invalid DlcAddr", "<body>", false},
                      GateFailureCase{"NotAnObject", "[1,2]", "Invalid DlcAddr", "<body>", false},
                      GateFailureCase{"NotServed", "", "Request Failed:404", "<url>", false}),
    [](const ::testing::TestParamInfo<GateFailureCase>& info) { return info.param.name; });

// The idle poll asks a directory server that accepts and never answers; the player's Start must not wait for it.
TEST_F(RoadTest, APlayersStartEndsTheIdlePollsRequestAtOnce) {
    SilentServer silent;
    DownloadConfig config;
    config.gateUrls = {silent.BaseUrl()};
    config.connectTimeoutSeconds = 5;
    config.requestStallSeconds = 60;
    ASSERT_NO_FATAL_FAILURE(StartThreads(config));
    worker->Run([] {
        LauncherData& data = LauncherData::Instance();
        data.SetLocalGameVersion("1_0_5");
        data.ChangeState(std::make_unique<EnterGameState>());  // its first poll is due at once
    });
    // The first connection is the idle poll's request, which the silent server keeps open.
    ASSERT_TRUE(WaitFor([&] { return silent.Accepted() == 1; }));
    LauncherData::Instance().StartUpdate(false);
    // The start reaches the prepare state while the poll's request is still unanswered.
    EXPECT_TRUE(WaitFor([] { return LauncherData::Instance().GetRunStatus().stateType == StateTypePrepare; }));
    // The road's own request goes to the same silent server; the launcher's stop ends it.
    EXPECT_TRUE(WaitFor([&] { return silent.Accepted() == 2; }));
    DownloadManager::Instance().StopRunning();
}

class LauncherRoadTest : public RoadTest {};

TEST_F(LauncherRoadTest, DownloadsTheNewLauncherAndDropsAnUnlistedSkin) {
    folder.Write("launcher/launcher.exe", "old exe");
    folder.Write("launcher/resources.zip", "zip");
    Json::Value local;
    // The map claims the new launcher; the hashed file says otherwise and wins.
    local["list"]["launcher.exe"]["md5"] = Md5Of("new exe");
    local["list"]["launcher.exe"]["size"] = 7;
    local["list"]["resources.zip"]["md5"] = Md5Of("zip");
    local["list"]["resources.zip"]["size"] = 3;
    local["version"] = "1.0.0";
    folder.Write("launcher/launcher_version_map.txt", JsonToText(local));
    Json::Value remote;
    remote["list"]["launcher.exe"]["md5"] = Md5Of("new exe");
    remote["list"]["launcher.exe"]["size"] = 7;
    remote["version"] = "1.0.1";
    Serve("cdn/launcher_version_map.txt", JsonToText(remote));
    Serve("cdn/launcher.exe", "new exe");
    Json::Value others;
    others["DlcAddr"] = CaseUrl("cdn");
    others["ActivityAddr"] = "https://activity.invalid/page?a=1";
    others["ForceUpdateLauncher"] = false;
    Json::Value reply;
    reply["Others"] = JsonToCompactText(others);
    Serve("gate/get/urls", JsonToCompactText(reply));
    // The request shows the key with every blank removed, mykey, and the QA flag as &is_qa=true
    // appended.
    LauncherData::Instance().serverConfig.GateKey = " my key\t";
    LauncherData::Instance().serverConfig.QaGate = true;

    const HandOverRecord handOver = RunRoad(0);
    EXPECT_EQ(handOver.type, 5);
    EXPECT_EQ(handOver.mode, 0);
    EXPECT_EQ(CaseRequests(), (std::vector<std::string>{"/gate/get/urls?key=mykey&udid=" + kUdid + "&is_qa=true",
                                                        "/cdn/launcher_version_map.txt", "/cdn/launcher.exe"}));
    EXPECT_EQ(Names(MapOf(kUpdateLauncherVersion)), (std::set<std::string>{"launcher.exe"}));
    // resources.zip, absent from the remote map, stays in the in-memory local map while its file
    // is deleted from the launcher folder.
    EXPECT_EQ(Names(MapOf(kLocalLauncherVersion)), (std::set<std::string>{"resources.zip"}));
    EXPECT_EQ(HashProgress(), std::vector<uint64_t>{});
    EXPECT_EQ(TempDir::Read(launcherDir / "update/launcher.exe"), "new exe");
    EXPECT_FALSE(std::filesystem::exists(launcherDir / "resources.zip"));
    EXPECT_EQ(RoadMessages(),
              (std::vector<WindowMessageRecord>{kRefresh, kRefresh, Progress(95), kRefresh, Progress(100), kRefresh}));
    LauncherData& data = LauncherData::Instance();
    EXPECT_TRUE(data.forceUpdateLauncher);
    EXPECT_EQ(data.downloadingGameVersion, "1.0.1");
    const SharedFields shared = data.Snapshot();
    EXPECT_EQ(shared.resourcesChanged, -1);
    // The gate's activity address gains &lang=en.
    EXPECT_EQ(shared.activityAddr, "https://activity.invalid/page?a=1&lang=en");
}

TEST_F(LauncherRoadTest, ASkinNoLongerListedIsReloadedBeforeGoingIdle) {
    folder.Write("launcher/launcher.exe", "exe");
    folder.Write("launcher/resources.zip", "zip");
    Json::Value local;
    local["list"]["launcher.exe"]["md5"] = Md5Of("exe");
    local["list"]["launcher.exe"]["size"] = 3;
    local["list"]["resources.zip"]["md5"] = Md5Of("zip");
    local["list"]["resources.zip"]["size"] = 3;
    local["version"] = "1.0.0";
    folder.Write("launcher/launcher_version_map.txt", JsonToText(local));
    Json::Value remote;
    remote["list"]["launcher.exe"] = local["list"]["launcher.exe"];
    remote["version"] = "1.0.2";
    const std::string remoteText = JsonToText(remote);
    Serve("cdn/launcher_version_map.txt", remoteText);
    Serve("gate/get/urls", R"({"Others": "{\"DlcAddr\": \")" + CaseUrl("cdn") + R"(\"}"})");
    RoadHandOver handOver = RecordingHandOver();
    std::atomic<int> reloads{0};
    // The double checks that it is called while the road is in the version check, and hands the
    // continuation back to the worker.
    handOver.reloadResources = [&reloads](std::function<void()> then) {
        ++reloads;
        EXPECT_EQ(LauncherData::Instance().GetRunStatus().stateType, StateTypeCheckVersion);
        kit::ThreadManager::PostTask(kit::kThreadWorker, std::move(then));
    };
    SetRoadHandOver(handOver);

    EXPECT_EQ(RunRoad(0).type, 6);
    EXPECT_EQ(reloads.load(), 1);
    EXPECT_FALSE(std::filesystem::exists(launcherDir / "resources.zip"));
    // The remote map replaces the local one directly, with no tmp map left behind.
    EXPECT_EQ(TempDir::Read(launcherDir / "launcher_version_map.txt"), remoteText);
    EXPECT_FALSE(std::filesystem::exists(launcherDir / "tmp_launcher_version_map.txt"));
    LauncherData& data = LauncherData::Instance();
    const SharedFields shared = data.Snapshot();
    EXPECT_EQ(shared.launcherVersion, "1.0.2");
    EXPECT_EQ(shared.resourcesChanged, -1);
}

TEST_F(LauncherRoadTest, AFileThatFailsGoesIdleWithoutAWord) {
    folder.Write("launcher/launcher.exe", "exe");
    Json::Value remote;
    remote["list"]["launcher.exe"]["md5"] = Md5Of("never served");
    remote["list"]["launcher.exe"]["size"] = 12;
    remote["version"] = "1.0.3";
    Serve("cdn/launcher_version_map.txt", JsonToText(remote));
    Serve("gate/get/urls", R"({"Others": "{\"DlcAddr\": \")" + CaseUrl("cdn") + R"(\"}"})");
    // The request for launcher.exe finds nothing served, yet the road goes idle with no error
    // text.
    const HandOverRecord handOver = RunRoad(0);
    EXPECT_EQ(handOver.type, 6);
    EXPECT_EQ(handOver.error, "");
    const std::vector<std::string> requests = CaseRequests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "/cdn/launcher.exe"), requests.end());
}

TEST_F(LauncherRoadTest, AReplyWithoutOthersGoesIdleWithoutAWord) {
    folder.Write("launcher/resources.zip", "zip");
    folder.Write("launcher/LomaN.ttf", "font");
    // DlcAddr sits at the top level and Others is missing.
    Serve("gate/get/urls", R"({"DlcAddr":"https://127.0.0.1:1/"})");
    const HandOverRecord handOver = RunRoad(0);
    EXPECT_EQ(handOver.type, 6);
    // A hand-over of mode 1 on a road started in mode 0 comes from a double that records
    // kModeGame, not from applyUpdate, which would record 0.
    EXPECT_EQ(handOver.mode, 1);
    EXPECT_EQ(handOver.error, "");
    EXPECT_EQ(handOver.detail, "");
    // No map: the five launcher files are queued whether or not they exist.
    EXPECT_EQ(HashProgress(), (std::vector<uint64_t>{18, 36, 54, 72, 90}));
    const VersionMap local = MapOf(kLocalLauncherVersion);
    // Of those five, only the two files that exist make it into the local map.
    EXPECT_EQ(Names(local), (std::set<std::string>{"LomaN.ttf", "resources.zip"}));
}

TEST_F(FullFolderTest, ALauncherMapThatCannotBeWrittenGoesIdleAndKeepsTheLocalMap) {
    if (!MountOver(launcherDir)) GTEST_SKIP() << small->Error();
    // The launcher's folder is ".": the mount's, not the folder under it.
    std::filesystem::current_path(launcherDir);
    folder.Write("launcher/launcher.exe", "exe");
    Json::Value local;
    local["list"]["launcher.exe"]["md5"] = Md5Of("exe");
    local["list"]["launcher.exe"]["size"] = 3;
    local["version"] = "1.0.2";
    // Padded past the 16 KiB left free, as in the game-folder case.
    const std::string map = JsonToText(local) + std::string(kPadding, ' ');
    folder.Write("launcher/launcher_version_map.txt", map);
    Json::Value newer = local;
    newer["list"]["launcher.exe"]["md5"] = Md5Of("newer exe");
    newer["list"]["launcher.exe"]["size"] = 9;
    newer["version"] = "1.0.3";
    const std::string unfinished = JsonToText(newer);
    folder.Write("launcher/tmp_launcher_version_map.txt", unfinished);
    Serve("cdn/launcher_version_map.txt", map);
    Serve("gate/get/urls", R"({"Others": "{\"DlcAddr\": \")" + CaseUrl("cdn") + R"(\"}"})");
    ASSERT_TRUE(small->LeaveFree(kLeftFree));

    const HandOverRecord handOver = RunRoad(0);
    EXPECT_EQ(handOver.type, 6);
    EXPECT_EQ(handOver.error, "");
    // On the launcher road the failed write goes idle without an error, and both maps keep their
    // bytes.
    EXPECT_TRUE(TempDir::Read(launcherDir / "launcher_version_map.txt") == map);
    EXPECT_EQ(TempDir::Read(launcherDir / "tmp_launcher_version_map.txt"), unfinished);
    EXPECT_EQ(LauncherData::Instance().downloadingGameVersion, "");
}

// The idle state as the launcher makes it, recording the hand-over once it has entered.
class RecordedIdleState : public EnterGameState {
public:
    void OnEnter(State* previous) override {
        // The base's own entry runs first, so the record is made once the idle state is fully
        // entered.
        EnterGameState::OnEnter(previous);
        Recorder().SetHandOver({GetType(), mode, error, detail});
    }
};

// What reached the main window once everything posted to the UI so far has run.
int CountOf(uint64_t message) {
    auto drained = std::make_shared<std::promise<void>>();
    std::future<void> done = drained->get_future();
    kit::ThreadManager::PostTask(kit::kThreadUi, [drained] { drained->set_value(); });
    EXPECT_EQ(done.wait_for(WaitLimit()), std::future_status::ready);
    const std::vector<WindowMessageRecord> messages = Recorder().Messages();
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [message](const WindowMessageRecord& m) { return m.message == message; }));
}

// A player's start: the launcher's road fetches the gate's activity address and an update, applies it and goes
// idle. A main window built before the gate answered loads the page only when the content is announced, and that
// must come with the address, not a refresh period after the machine started.
TEST_F(LauncherRoadTest, TheGatesActivityAddressIsAnnouncedOnceSoonAfterTheMachineStarted) {
    const BootClock clock(std::chrono::minutes(1));
    const std::string notes = "Demo launcher release notes\n";
    Serve("cdn/launcher_version_map.txt", VersionMapText("1_0_1", {{"release_notes.txt", notes}}));
    Serve("cdn/release_notes.txt", notes);
    Json::Value others;
    others["DlcAddr"] = CaseUrl("cdn");
    others["ActivityAddr"] = "https://activity.invalid/index.html?from=gate";
    Json::Value reply;
    reply["Others"] = JsonToCompactText(others);
    Serve("gate/get/urls", JsonToCompactText(reply));
    RoadHandOver handOver = RecordingHandOver();
    // applyUpdate is left empty; the road still ends idle, with release_notes.txt written to the
    // launcher folder, as checked below.
    handOver.applyUpdate = nullptr;
    handOver.enterGame = [] { return std::make_unique<RecordedIdleState>(); };
    SetRoadHandOver(handOver);

    EXPECT_EQ(RunRoad(0).type, 6);
    EXPECT_EQ(TempDir::Read(launcherDir / "release_notes.txt"), notes);
    // Two ticks of the idle state, besides whatever ticks the worker ran meanwhile.
    for (int tick = 0; tick < 2; ++tick) worker->Run([] { LauncherData::Instance().currentState->OnUpdate(); });
    // Exactly one content announcement arrives after the two ticks.
    EXPECT_EQ(CountOf(MSG_CONTENT_READY), 1);
    LauncherData& data = LauncherData::Instance();
    EXPECT_EQ(data.Snapshot().activityAddr, "https://activity.invalid/index.html?from=gate&lang=en");
}

}  // namespace
}  // namespace test
