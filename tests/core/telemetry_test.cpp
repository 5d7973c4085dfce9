// The four telemetry events, posted to a loopback endpoint under a fixed clock and fixed machine facts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/launcher_data.h"
#include "core/telemetry_events.h"
#include "download/download_manager.h"
#include "download/engine_messages.h"
#include "download/telemetry_actions.h"
#include "kit/base/thread_manager.h"
#include "platform/clock.h"
#include "platform/machine_facts.h"
#include "platform/named_lock.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/update/test_threads.h"
#include "util/machine_id.h"

namespace {

// The token carried in the fake endpoint's URL. The tests check that it arrives as the token query
// parameter and that it is cut out of print_info text.
constexpr const char* kToken = "0123456789abcdef01234567";
// The machine id GetMachineId yields under the facts set in SetUp. It appears as pc_id in the
// bodies.
constexpr const char* kPcId = "TESTPC%160614";

// A telemetry endpoint on loopback that keeps every body it receives.
class TrackServer {
public:
    // Registers the handler before binding. It binds to any free loopback port and waits until the
    // listening thread runs, so a request sent right after construction is received.
    TrackServer() {
        // Each POST records its body, its Content-Type header and its token query parameter under
        // the lock, so the test thread can read them while the server thread writes.
        server_.Post("/track/json_track", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard<std::mutex> hold(lock_);
            bodies_.push_back(request.body);
            contentTypes_.push_back(request.get_header_value("Content-Type"));
            tokens_.push_back(request.get_param_value("token"));
            changed_.notify_all();
            response.set_content("{}", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        EXPECT_TRUE(test::WaitFor([this] { return server_.is_running(); })) << "the track server did not start";
    }
    // Stops the server before joining, because listen_after_bind only returns once stop is called.
    ~TrackServer() {
        server_.stop();
        thread_.join();
    }
    // The full track URL with the token, in the form DownloadManager is configured with.
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/track/json_track?token=" + kToken;
    }
    // Returns a copy taken under the lock, so later requests do not change what the caller holds.
    std::vector<std::string> Bodies() {
        std::lock_guard<std::mutex> hold(lock_);
        return bodies_;
    }
    std::vector<std::string> ContentTypes() {
        std::lock_guard<std::mutex> hold(lock_);
        return contentTypes_;
    }
    std::vector<std::string> Tokens() {
        std::lock_guard<std::mutex> hold(lock_);
        return tokens_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> bodies_;
    std::vector<std::string> contentTypes_;
    std::vector<std::string> tokens_;
};

// Creates the key if needed, then writes a string value. On failure, an ASSERT here ends only this
// helper, not the calling test.
void SetRegistryString(const std::string& key, const std::string& name, const std::string& value) {
    ASSERT_TRUE(platform::RegistryCreateKey(key));
    ASSERT_TRUE(platform::RegistryKey::Open(key, platform::RegistryAccess::Write)->SetString(name, value));
}

// Works like SetRegistryString, but for a 32-bit number value.
void SetRegistryNumber(const std::string& key, const std::string& name, uint32_t value) {
    ASSERT_TRUE(platform::RegistryCreateKey(key));
    ASSERT_TRUE(platform::RegistryKey::Open(key, platform::RegistryAccess::Write)->SetDword(name, value));
}

// Gives each test a fixed UTC clock, fixed machine facts, a registry and runtime folder inside its
// own temp folder, and a DownloadManager that posts to the local TrackServer. The members are
// built before SetUp runs, so server_.Url() is ready there.
class TelemetryTest : public test::FreshLauncherTest {
protected:
    void SetUp() override {
        FreshLauncherTest::SetUp();
        // Points the registry at a file in this test's fresh temp folder, which is why a test that
        // sets no values reads them as empty.
        setenv("LAUNCHER_REGISTRY_FILE", (dir_ / "registry.txt").c_str(), 1);
        setenv("LAUNCHER_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        // Every event reads this clock, so event_date and event_time are the same in every
        // expected body.
        platform::SetUtcClockSource([] {
            platform::SystemTime t;
            t.year = 2026;
            t.month = 3;
            t.day = 7;
            t.hour = 9;
            t.minute = 5;
            t.second = 2;
            return t;
        });
        // These facts feed pc_id and the ip member, which comes from hostAddress.
        platform::MachineFacts facts;
        facts.computerName = "TESTPC";
        facts.cpuidLeaf0 = {0x10, 0x756e6547, 0x49656e69, 0x6c65746e};
        facts.hostAddress = "10.1.2.3";
        platform::SetMachineFacts(facts);

        DownloadConfig config;
        config.trackUrl = server_.Url();
        DownloadManager::Instance().Init(config);

        // Shared state that the builders read: channel, language, speed limit (limit_speed), local
        // version (game_version), and the version being downloaded (download_game_version in step
        // events).
        LauncherData& data = LauncherData::Instance();
        data.channel = "steam";
        EnvConfig settings = data.Snapshot().envConfig;
        settings.languageCode = "pt_BR";
        settings.downloadSpeed = 2048;
        data.SetSettings(settings);
        data.SetLocalGameVersion("1_2_3");
        data.downloadingGameVersion = "1_2_4";
    }
    // Resets the process-wide manager, clock and facts so the next test starts clean. After this,
    // server_ is destroyed before dir_ because it is declared last.
    void TearDown() override {
        DownloadManager::Instance().Shutdown();
        platform::SetUtcClockSource({});
        platform::ResetMachineFacts();
    }

    test::TempDir dir_;
    TrackServer server_;
};

TEST_F(TelemetryTest, DateAndTimeComeFromOneUtcReading) {
    std::string date;
    std::string time;
    // Both strings come from the fixed clock: the date alone, and the date and time joined by a
    // space.
    EXPECT_TRUE(GetDateTimeStrings(date, time));
    EXPECT_EQ(date, "2026-03-07");
    EXPECT_EQ(time, "2026-03-07 09:05:02");
}

TEST_F(TelemetryTest, MachineIdOfTheFixedFacts) { EXPECT_EQ(GetMachineId(), kPcId); }

TEST_F(TelemetryTest, UiClickIsQueuedWithTheActionLowerCased) {
    // The action is lower-cased while uitype keeps its case. A UI click is only queued, so nothing
    // reaches the server yet.
    SendUiClickEvent("Click_Button", "InStall");
    DownloadManager& manager = DownloadManager::Instance();
    ASSERT_EQ(manager.telemetryQueue.size(), 1u);
    EXPECT_EQ(manager.telemetryQueue.front(),
              std::string("{\"action\":\"install\",\"event_date\":\"2026-03-07\",\"event_time\":\"2026-03-07 "
                          "09:05:02\",\"game_id\":\"10043\",\"log_type\":\"qvrolepcstarteruiclick\",\"pc_id\":\"") +
                  kPcId + "\",\"uitype\":\"Click_Button\"}");
    EXPECT_TRUE(server_.Bodies().empty());

    // Queued bodies go out in their order, one per call, with the JSON content type.
    SendUiClickEvent("community", "Discord");
    // Three calls with two bodies queued: each call sends the oldest body, and the third finds the
    // queue empty and sends nothing.
    manager.PostQueuedTelemetry();
    manager.PostQueuedTelemetry();
    manager.PostQueuedTelemetry();
    const std::vector<std::string> bodies = server_.Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NE(bodies[0].find("\"action\":\"install\""), std::string::npos);
    EXPECT_NE(bodies[1].find("\"action\":\"discord\""), std::string::npos);
    EXPECT_EQ(server_.ContentTypes()[0], "application/json; charset=UTF-8");
    // The token reaches the endpoint as the query parameter of the configured URL.
    EXPECT_EQ(server_.Tokens()[0], kToken);
}

// name labels the instantiation, actionId is the expected action_id, and withTransfer says whether
// download_time, size and speed appear in the body.
struct DetailCase {
    const char* name;
    const char* actionId;
    bool withTransfer;
};

class DetailEventTest : public TelemetryTest, public ::testing::WithParamInterface<DetailCase> {};

TEST_P(DetailEventTest, IsPostedAtOnceWithTransferMembersOnlyForItsActions) {
    // These registry values supply idfa, cpu, and the major and build parts of system_ver.
    SetRegistryString("SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", "guid-1");
    SetRegistryString("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "ProcessorNameString", "Test CPU");
    SetRegistryNumber("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentMajorVersionNumber", 10);
    SetRegistryString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "CurrentBuild", "19045");
    // A detail event takes download_game_version from the remote version, not from the
    // downloadingGameVersion set in SetUp.
    LauncherData::Instance().SetRemoteGameVersion("1_3_3");

    // Passed as speed, size and time. Only some action ids keep them in the body.
    SendLauncherDetailEvent(GetParam().actionId, "1.00M", "20.00M", "00:00:20");
    const std::vector<std::string> bodies = server_.Bodies();
    // Detail events are posted at once rather than queued, so the body is already at the server
    // when the call returns.
    ASSERT_EQ(bodies.size(), 1u);
    const std::string id = GetParam().actionId;
    std::string expected =
        "{\"action_id\":\"" + id + "\",\"channel\":\"steam\",\"cpu\":\"Test CPU\",\"download_game_version\":\"1_3_3\",";
    if (GetParam().withTransfer) expected += "\"download_time\":\"00:00:20\",";
    expected +=
        "\"event_date\":\"2026-03-07\",\"event_time\":\"2026-03-07 "
        "09:05:02\",\"game_id\":\"10043\",\"game_version\":\"1_2_3\",\"idfa\":\"guid-1\",\"language\":\"pt_BR\","
        "\"log_type\":\"qvrolepclauncherdetail\",";
    if (GetParam().withTransfer) expected += "\"size\":\"20.00M\",\"speed\":\"1.00M\",";
    // The minor version number is absent from the store: "0".
    expected += "\"system_type\":\"win\",\"system_ver\":\"10.0.19045\"}";
    EXPECT_EQ(bodies[0], expected);
    EXPECT_TRUE(DownloadManager::Instance().telemetryQueue.empty());
}

// The ids written out as the service receives them, so that a changed constant fails here.
INSTANTIATE_TEST_SUITE_P(ActionIds, DetailEventTest,
                         ::testing::Values(DetailCase{"Built", "13", false}, DetailCase{"Paused", "15", true},
                                           DetailCase{"Resumed", "16", false}, DetailCase{"FirstInstall", "17", true},
                                           DetailCase{"Update", "22", true}, DetailCase{"Unknown", "150", false}),
                         [](const ::testing::TestParamInfo<DetailCase>& info) { return info.param.name; });

TEST_F(TelemetryTest, DetailEventWithoutRegistryValuesStillGoesOut) {
    // With no registry values, cpu, idfa and download_game_version are empty strings rather than
    // missing members. system_ver is built from empty parts as "0.0.".
    SendLauncherDetailEvent(kDetailInstallStarted, "", "", "");
    const std::vector<std::string> bodies = server_.Bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("\"cpu\":\"\",\"download_game_version\":\"\""), std::string::npos);
    EXPECT_NE(bodies[0].find("\"idfa\":\"\""), std::string::npos);
    EXPECT_NE(bodies[0].find("\"system_ver\":\"0.0.\""), std::string::npos);
}

// The folder part of the executable's path, with its trailing slash, as install_launcher_path
// should read. If the path has no slash, npos + 1 wraps to 0 and the result is empty.
std::string LauncherFolder() {
    const std::string& exe = platform::ExecutablePath();
    return exe.substr(0, exe.find_last_of('/') + 1);
}

TEST_F(TelemetryTest, StepEventSentNowCarriesTheMachineAndTheDownloadStatistics) {
    SetRegistryString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName", "Test OS");
    DownloadManager& manager = DownloadManager::Instance();
    // Speeds are written with a leading space: 1024 bytes becomes " 1.00KB" and 3 * 1048576
    // becomes " 3.00M".
    manager.lowestSpeed = 1024;
    manager.highestSpeed = 3 * 1048576;
    manager.lowestSpeedLocation = "data/a.bin";

    // The final true sends the event now instead of queueing it. The action type is lower-cased
    // and print_info keeps its non-ASCII text. install_game_path and left_capacity are empty
    // because no game folder is set.
    SendLauncherEvent("Übung: fehlgeschlagen", "2.00M", "10.00M", "EXCEPTION", "", true);
    const std::vector<std::string> bodies = server_.Bodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0],
              std::string("{\"action_type\":\"exception\",\"download_game_version\":\"1_2_4\",\"event_date\":"
                          "\"2026-03-07\",\"event_time\":\"2026-03-07 09:05:02\",\"game_id\":\"10043\","
                          "\"game_version\":\"1_2_3\",\"highest_speed\":\" 3.00M\",\"install_game_path\":\"\","
                          "\"install_launcher_path\":\"") +
                  LauncherFolder() +
                  "\",\"ip\":\"10.1.2.3\",\"language\":\"pt_BR\",\"left_capacity\":\"\",\"limit_speed\":\"2048\","
                  "\"log_type\":\"qvrolepclauncher\",\"lowest_speed\":\" 1.00KB\",\"lowest_speed_location\":"
                  "\"data/a.bin\",\"pc_id\":\"" +
                  kPcId +
                  "\",\"print_info\":\"Übung: fehlgeschlagen\",\"size\":\"10.00M\",\"speed\":\"2.00M\","
                  "\"step\":\"\",\"system\":\"Test OS\",\"system_language\":\"\"}");
    EXPECT_TRUE(manager.telemetryQueue.empty());
}

TEST_F(TelemetryTest, StepEventWithGameFolderAndWithoutHostAddress) {
    // These facts have no hostAddress, so the body has no ip member at all.
    platform::MachineFacts facts;
    facts.computerName = "TESTPC";
    facts.cpuidLeaf0 = {0x10, 0x756e6547, 0x49656e69, 0x6c65746e};
    platform::SetMachineFacts(facts);
    // With a game folder set, install_game_path carries it and left_capacity is filled from that
    // folder's drive.
    LauncherData::Instance().SetGameFolder(dir_.Path().string());

    // The final false queues the event. A step other than pre_install gets no if_install_play
    // member.
    SendLauncherEvent("", "", "", "", "Install", false);
    DownloadManager& manager = DownloadManager::Instance();
    ASSERT_EQ(manager.telemetryQueue.size(), 1u);
    const std::string& body = manager.telemetryQueue.front();
    EXPECT_EQ(body.find("\"ip\""), std::string::npos);
    EXPECT_EQ(body.find("if_install_play"), std::string::npos);
    EXPECT_NE(body.find("\"install_game_path\":\"" + dir_.Path().string() + "\""), std::string::npos);
    EXPECT_NE(body.find("\"step\":\"install\""), std::string::npos);
    const size_t capacity = body.find("\"left_capacity\":\"");
    ASSERT_NE(capacity, std::string::npos);
    // 17 is the length of "left_capacity":" including its opening quote. This checks that the
    // character after the opening quote is not a closing quote, so the value is not empty.
    EXPECT_NE(body[capacity + 17], '"');  // the drive's free space is known
}

// One pre_install scenario: the step, the print text, the predownload and remote versions, whether
// the game is running, and the expected if_install_play and print_info.
struct PreInstallCase {
    const char* name;
    const char* step;
    const char* printInfo;
    const char* preDownloadVersion;
    const char* remoteVersion;
    bool gameRuns;
    const char* ifInstallPlay;  // nullptr: no member
    const char* sentInfo;
};

class PreInstallTest : public TelemetryTest, public ::testing::WithParamInterface<PreInstallCase> {};

// With no predownload version, or one not newer than the local 1_2_3, the value is -1. A newer one
// gives 0, or 1 when the game runs or print_info is "rungame". The step matches
// case-insensitively. On pre_install, "rungame" is blanked from print_info, while other steps keep
// it and get no member.
TEST_P(PreInstallTest, IfInstallPlayFollowsTheOfferAndTheGame) {
    const PreInstallCase& c = GetParam();
    LauncherData& data = LauncherData::Instance();
    data.SetPreDownloadVersion(c.preDownloadVersion);
    data.SetRemoteGameVersion(c.remoteVersion);
    platform::NamedLock game;
    if (c.gameRuns) {
        // Holding this named lock is how the builder finds the game running in the cases that set
        // gameRuns.
        ASSERT_EQ(game.Acquire("_Vosk_Instance_"), platform::NamedLock::Result::Acquired);
    }

    // BuildLauncherEvent only returns the body, so no request reaches the server.
    const std::string body = BuildLauncherEvent(c.printInfo, "", "", "", c.step);
    const size_t member = body.find("\"if_install_play\":\"");
    if (c.ifInstallPlay == nullptr) {
        EXPECT_EQ(member, std::string::npos);
    } else {
        ASSERT_NE(member, std::string::npos);
        // Cuts from the member's key to the closing quote of its value. 19 is the length of
        // "if_install_play":" including its opening quote.
        EXPECT_EQ(body.substr(member, body.find('"', member + 19) + 1 - member),
                  std::string("\"if_install_play\":\"") + c.ifInstallPlay + "\"");
    }
    EXPECT_NE(body.find(std::string("\"print_info\":\"") + c.sentInfo + "\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PreInstallTest,
    ::testing::Values(PreInstallCase{"NoOffer", "pre_install", "", "", "", true, "-1", ""},
                      PreInstallCase{"CapitalsAreLowered", "PRE_INSTALL", "", "1_2_4", "", false, "0", ""},
                      PreInstallCase{"GameRuns", "pre_install", "", "1_2_4", "", true, "1", ""},
                      PreInstallCase{"GameStarting", "pre_install", "rungame", "1_2_4", "", false, "1", ""},
                      PreInstallCase{"OfferNotNewer", "pre_install", "", "1_2_2", "", true, "-1", ""},
                      PreInstallCase{"RungameElsewhereIsKept", "play", "rungame", "1_2_4", "", false, nullptr,
                                     "rungame"}),
    [](const ::testing::TestParamInfo<PreInstallCase>& info) { return info.param.name; });

TEST_F(TelemetryTest, SettingsEventLeavesOutUnchangedFlags) {
    // Arguments are the autostart flag, the close setting, and the install and pre-install limits.
    // Empty flags are left out as members, while both limits are written even when 0.
    SendStarterSettingEvent("", "", 0, 0);
    SendStarterSettingEvent("1", "2", 512, 1024);
    DownloadManager& manager = DownloadManager::Instance();
    ASSERT_EQ(manager.telemetryQueue.size(), 2u);
    const std::string head =
        "{\"event_date\":\"2026-03-07\",\"event_time\":\"2026-03-07 09:05:02\",\"game_id\":\"10043\",";
    EXPECT_EQ(manager.telemetryQueue.front(),
              head +
                  "\"install_speed_limit\":\"0\",\"language\":\"pt_BR\",\"log_type\":\"qvrolepcstartersetting\","
                  "\"pc_id\":\"" +
                  kPcId + "\",\"pre_install_speed_limit\":\"0\"}");
    EXPECT_EQ(manager.telemetryQueue.back(),
              std::string("{\"close_set\":\"2\",") + head.substr(1) +
                  "\"if_autostart\":\"1\",\"install_speed_limit\":\"512\",\"language\":\"pt_BR\",\"log_type\":"
                  "\"qvrolepcstartersetting\",\"pc_id\":\"" +
                  kPcId + "\",\"pre_install_speed_limit\":\"1024\"}");
}

TEST_F(TelemetryTest, TheAccessTokenIsCutOnlyAsTheValueOfATokenParameter) {
    const std::string token = kToken;
    struct Case {
        std::string printInfo;
        std::string sent;
    };
    // A value is cut only where it equals the configured token in a parameter named exactly token,
    // and only when it ends at ), & or #, or at the end of the text. A longer value, a parameter
    // such as mytoken, or a bare token is kept whole.
    const Case cases[] = {
        {"Request Failed:(https://t/track/json_track?token=" + token + ")",
         "Request Failed:(https://t/track/json_track?token=)"},
        {"https://t/a?x=1&token=" + token + "&y=2", "https://t/a?x=1&token=&y=2"},
        {"https://t/a?token=" + token + "#part", "https://t/a?token=#part"},
        {"https://t/a?token=" + token + "x", "https://t/a?token=" + token + "x"},
        {"https://t/a?mytoken=" + token, "https://t/a?mytoken=" + token},
        {"bare " + token, "bare " + token},
    };
    for (const Case& c : cases) {
        // Each case posts at once and then reads the last body the server received.
        SendLauncherEvent(c.printInfo, "", "", "exception", "", true);
        const std::vector<std::string> bodies = server_.Bodies();
        ASSERT_FALSE(bodies.empty());
        EXPECT_NE(bodies.back().find("\"print_info\":\"" + c.sent + "\""), std::string::npos) << bodies.back();
    }
}

TEST_F(TelemetryTest, AOneCharacterTokenLeavesTheBodiesAsWithoutAToken) {
    // The texts hold a standalone "a" in several members. A one-character token must not be cut
    // out of them, so all four bodies equal the ones built with no token.
    SetRegistryString("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName", "a Test OS");
    auto bodies = [] {
        return std::vector<std::string>{BuildUiClickEvent("click_button", "Play a game"),
                                        BuildLauncherDetailEvent(kDetailDownloadPaused, "1.00M", "20.00M", "00:00:20"),
                                        BuildLauncherEvent("Load Failed: a/b.bin", "", "", "exception", "play"),
                                        BuildStarterSettingEvent("1", "2", 512, 1024)};
    };
    DownloadManager& manager = DownloadManager::Instance();
    manager.trackUrl = "https://t.example/track/json_track";
    const std::vector<std::string> withoutToken = bodies();
    manager.trackUrl = "https://t.example/track/json_track?token=a";
    EXPECT_EQ(bodies(), withoutToken);
}

// The worker starts before the skin does; its events still carry the language the skin is started with.
TEST_F(TelemetryTest, TheSkinLanguageIsKnownToTheWorkerFromTheStart) {
    // Init reads save/EnvConfig.json relative to the current folder, so the test switches into its
    // temp folder and back right after.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path());
    dir_.Write("save/EnvConfig.json", R"({"languageType": 15})");
    LauncherData& data = LauncherData::Instance();
    data.Init();
    std::filesystem::current_path(previous);
    // Init turns languageType 15 into the code "de".
    ASSERT_EQ(data.Snapshot().envConfig.languageCode, "de");
    EnvConfig settings = data.Snapshot().envConfig;
    settings.languageCode = "fr";  // a later change of the setting is not the skin's language
    data.SetSettings(settings);
    const std::string body = BuildLauncherEvent("", "", "", "exception", "");
    // system_language keeps the code from Init rather than the later "fr".
    EXPECT_NE(body.find("\"system_language\":\"de\""), std::string::npos) << body;
}

TEST_F(TelemetryTest, RequestsPostedFromAnyThreadAreBuiltOnTheWorkerInOrder) {
    // Starts the worker thread that the Report calls post their work to.
    applytest::IdThread worker(kit::kThreadWorker);
    LauncherData& data = LauncherData::Instance();
    data.ReportUiClick("click_button", "Play");
    data.ReportSettings("0", "", 1, 2);
    data.ReportLauncherDetail(kDetailPlayClicked, "", "", "");
    data.ReportLauncherStep("", "", "", "", "play", false);
    ASSERT_TRUE(applytest::Drain(kit::kThreadWorker));
    std::vector<std::string> queued;
    // Reads the queue on the worker, which is the thread that builds and queues these events.
    ASSERT_TRUE(applytest::RunOn(kit::kThreadWorker, [&] {
        queued.assign(DownloadManager::Instance().telemetryQueue.begin(),
                      DownloadManager::Instance().telemetryQueue.end());
    }));
    // Three events are queued in posting order. The detail event for Play is posted at once, so it
    // is the only body at the server, with action id 18.
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_NE(queued[0].find("qvrolepcstarteruiclick"), std::string::npos);
    EXPECT_NE(queued[1].find("qvrolepcstartersetting"), std::string::npos);
    EXPECT_NE(queued[2].find("\"step\":\"play\""), std::string::npos);
    ASSERT_EQ(server_.Bodies().size(), 1u);
    EXPECT_NE(server_.Bodies()[0].find("\"action_id\":\"18\""), std::string::npos);
}

// A telemetry endpoint that answers nothing until the test lets it.
class HeldTrackServer {
public:
    // Like TrackServer, except that each handler records the body and then blocks until Release or
    // the test wait limit. The sender meanwhile waits for its answer.
    HeldTrackServer() {
        server_.Post("/track/json_track", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock<std::mutex> hold(lock_);
            bodies_.push_back(request.body);
            // wait_for releases the lock while blocked, so Release and Bodies can still take it.
            released_.wait_for(hold, test::WaitLimit(), [this] { return open_; });
            response.set_content("{}", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        EXPECT_TRUE(test::WaitFor([this] { return server_.is_running(); })) << "the track server did not start";
    }
    ~HeldTrackServer() {
        // Releasing first lets any handler that is still blocked return, so stop and join do not
        // wait out the limit.
        Release();
        server_.stop();
        thread_.join();
    }
    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/track/json_track?token=" + kToken;
    }
    void Release() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        released_.notify_all();
    }
    std::vector<std::string> Bodies() {
        std::lock_guard<std::mutex> hold(lock_);
        return bodies_;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable released_;
    bool open_ = false;
    std::vector<std::string> bodies_;
};

// The engine's pause and resume reach the window while their events still wait for the endpoint.
TEST_F(TelemetryTest, PauseAndResumeMessagesGoBeforeTheirEventsArePosted) {
    HeldTrackServer held;
    DownloadConfig config;
    config.trackUrl = held.Url();
    // A 30-second timeout keeps the posts waiting on the held server rather than failing before
    // Release.
    config.telemetryTimeoutSeconds = 30;
    DownloadManager& manager = DownloadManager::Instance();
    std::mutex lock;
    std::vector<int64_t> paused;
    DownloadHooks hooks;
    // Records the lParam of each paused message. The expected {1, 0} shows 1 for pause and 0 for
    // resume.
    hooks.sendToMainWindow = [&](uint32_t message, int64_t, int64_t lParam) {
        std::lock_guard<std::mutex> hold(lock);
        if (message == MSG_DOWNLOAD_PAUSED) paused.push_back(lParam);
    };
    AddTelemetryHooks(hooks);
    manager.SetHooks(hooks);
    applytest::IdThread worker(kit::kThreadWorker);
    // Init runs on the worker, the same thread that later runs TogglePause.
    ASSERT_TRUE(applytest::RunOn(kit::kThreadWorker, [&] { manager.Init(config); }));
    // Both toggles run in one task while the endpoint holds the first request. Both window
    // messages must still arrive, which shows they are sent before the events are posted.
    kit::ThreadManager::PostTask(kit::kThreadWorker, [&] {
        manager.currentSpeed = 1000;
        manager.estimateBytes = 5000;
        manager.TogglePause();
        manager.TogglePause();
    });
    // Checked before Release, so this wait times out if the messages are held behind the posts.
    const bool bothSent = test::WaitFor([&] {
        std::lock_guard<std::mutex> hold(lock);
        return paused.size() == 2;
    });
    held.Release();
    ASSERT_TRUE(applytest::Drain(kit::kThreadWorker));
    EXPECT_TRUE(bothSent);
    EXPECT_EQ(paused, (std::vector<int64_t>{1, 0}));
    const std::vector<std::string> bodies = held.Bodies();
    // Three bodies, in order: the step event with action_type pause, then the detail events for
    // pause (15) and resume (16).
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_NE(bodies[0].find("\"action_type\":\"pause\""), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[1].find("\"action_id\":\"15\""), std::string::npos) << bodies[1];
    EXPECT_NE(bodies[2].find("\"action_id\":\"16\""), std::string::npos) << bodies[2];
    // Clears the hooks, which capture this test's locals, before those locals go out of scope.
    manager.SetHooks(DownloadHooks{});
}

// The cut never ends inside a multi-byte character. When the limit falls inside one, the whole
// character is dropped, so the result can be shorter than the limit.
TEST(Utf8Cut, KeepsWholeCharactersOnly) {
    EXPECT_EQ(CutAtUtf8Boundary("abc", 128), "abc");
    EXPECT_EQ(CutAtUtf8Boundary("abcdef", 3), "abc");
    EXPECT_EQ(CutAtUtf8Boundary("ab\xC3\xBC", 3), "ab");     // a two-byte character split
    EXPECT_EQ(CutAtUtf8Boundary("a\xE6\x97\xA5z", 3), "a");  // a three-byte character split
    EXPECT_EQ(CutAtUtf8Boundary("a\xE6\x97\xA5z", 4), "a\xE6\x97\xA5");
    // A four-byte character with a limit of 2 leaves nothing.
    EXPECT_EQ(CutAtUtf8Boundary("\xF0\x9F\x98\x80", 2), "");
}

// The token is the value of the query parameter named exactly token, ending at &. Without such a
// parameter the result is empty.
TEST(AccessToken, IsTheTokenQueryParameter) {
    EXPECT_EQ(AccessTokenOf("https://t.example/track/json_track?token=abc123"), "abc123");
    EXPECT_EQ(AccessTokenOf("https://t.example/track/json_track?x=1&token=abc&y=2"), "abc");
    EXPECT_EQ(AccessTokenOf("https://t.example/track/json_track"), "");
    EXPECT_EQ(AccessTokenOf("https://t.example/track?mytoken=1"), "");
}

}  // namespace
