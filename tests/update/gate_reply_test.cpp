#include <gtest/gtest.h>

#include <filesystem>

#include <json/json.h>

#include "core/launcher_data.h"
#include "core/version_keys.h"
#include "download/download_manager.h"
#include "platform/machine_facts.h"
#include "tests/core/fresh_launcher_data.h"
#include "tests/support/temp_dir.h"
#include "update/gate_request.h"
#include "update/prepare_state.h"
#include "util/json.h"

namespace {

namespace fs = std::filesystem;

// The handlers called as the request's completion would call them, in a launcher folder of their own.
class GateReplyTest : public test::FreshLauncherTest {
protected:
    // Set once for every test. The computer name's spaces and tab do not reach udid, which starts
    // with "pc1".
    static void SetUpTestSuite() {
        platform::MachineFacts facts;
        facts.computerName = " pc\t1 ";
        facts.cpuidLeaf0 = {1, 2, 3, 4};
        platform::SetMachineFacts(facts);
    }
    void SetUp() override {
        FreshLauncherTest::SetUp();
        // Restored in TearDown so later suites keep their own working directory.
        previous = fs::current_path();
        fs::current_path(dir.Path());
        EnvConfig settings = data.Snapshot().envConfig;
        settings.languageCode = "de";
        data.SetSettings(settings);
        // Seeded so the failure test can show a rejected reply keeps this list.
        DownloadManager::Instance().cdnUrls = {"https://earlier/"};
    }
    void TearDown() override { fs::current_path(previous); }
    static int Launcher(PrepareLauncherState& state, const std::string& reply) {
        // Status 0 and empty error text, as for a completed request; length is passed as an int.
        state.OnLauncherGateReply(0, "get/urls", reply.data(), static_cast<int>(reply.size()), "");
        return state.result;
    }

    LauncherData& data = LauncherData::Instance();
    test::TempDir dir;
    fs::path previous;
};

TEST_F(GateReplyTest, GatePathCarriesTheKeyAndTheMachineIdWithoutWhiteSpace) {
    // With no local version the key is "WIN10_"; SetLocalGameVersion("1_0_5") appends it. A server
    // GateKey replaces the key with its white space removed, and QaGate adds "&is_qa=true".
    EXPECT_EQ(BuildGateUrl(), "get/urls?key=WIN10_&udid=pc1%10");
    data.SetLocalGameVersion("1_0_5");
    EXPECT_EQ(BuildGateUrl(), "get/urls?key=WIN10_1_0_5&udid=pc1%10");
    data.serverConfig.GateKey = " a b\r\n";
    data.serverConfig.QaGate = true;
    EXPECT_EQ(BuildGateUrl(), "get/urls?key=ab&udid=pc1%10&is_qa=true");
}

// Stored and received texts go into the path only as values: a local version that is not a version text is
// left out, and a key's bytes that could end its value are percent-encoded.
TEST_F(GateReplyTest, GatePathCarriesNoUncheckedText) {
    struct Case {
        std::string localVersion;
        std::string key;
        std::string path;
    };
    // A 10240-character or '&'-bearing local version is left out, leaving "WIN10_". The key's '&',
    // '=', '#', '?', '"', DEL and non-ASCII bytes are percent-encoded. Letters, digits, "-_.~/"
    // and '%' pass as they are, so "%41" stays.
    const Case cases[] = {
        {std::string(10240, 'v'), "", "get/urls?key=WIN10_&udid=pc1%10"},
        {"1_0_5&is_qa=true", "", "get/urls?key=WIN10_&udid=pc1%10"},
        {"1_0_5", "k&is_qa=true#x", "get/urls?key=k%26is_qa%3Dtrue%23x&udid=pc1%10"},
        {"1_0_5", "a?\"\x7f\xc3\xa4", "get/urls?key=a%3F%22%7F%C3%A4&udid=pc1%10"},
        {"1_0_5", "A-z_0.9~/%41", "get/urls?key=A-z_0.9~/%41&udid=pc1%10"},
    };
    for (const Case& c : cases) {
        data.SetLocalGameVersion(c.localVersion);
        data.serverConfig.GateKey = c.key;
        EXPECT_EQ(BuildGateUrl(), c.path) << c.key;
    }
}

// The launcher's options travel as compact JSON text inside the "Others" string, not as a nested
// object.
std::string LauncherReply(const Json::Value& others) {
    Json::Value reply;
    reply["Others"] = JsonToCompactText(others);
    return JsonToCompactText(reply);
}

TEST_F(GateReplyTest, LauncherReplyOptions) {
    struct Case {
        const char* name;
        Json::Value force;  // null: member absent
        bool forced;
    };
    // Per these expectations, a present false or 0 leaves forceUpdateLauncher true. An absent
    // member, an empty string or an object leaves it false.
    const Case cases[] = {{"absent", Json::Value(), false},
                          {"false", Json::Value(false), true},
                          {"zero", Json::Value(0), true},
                          {"empty", Json::Value(""), false},
                          {"object", Json::Value(Json::objectValue), false}};
    for (const Case& c : cases) {
        Json::Value others;
        others["DlcAddr"][0] = "https://one/";
        // The ftp address is dropped, and the https and http ones keep their order.
        others["DlcAddr"][1] = "ftp://dropped/";
        others["DlcAddr"][2] = "http://two/";
        others["ActivityAddr"] = "https://act/?x=1";
        others["PatchOption"] = 7;
        others["UseWebExtraParam"] = true;
        if (!c.force.isNull()) others["ForceUpdateLauncher"] = c.force;
        // Set to true before each case, so a false result shows the handler wrote the flag.
        data.forceUpdateLauncher = true;
        PrepareLauncherState state;
        EXPECT_EQ(Launcher(state, LauncherReply(others)), 1) << c.name;
        EXPECT_EQ(data.forceUpdateLauncher, c.forced) << c.name;
        EXPECT_EQ(DownloadManager::Instance().cdnUrls, (std::vector<std::string>{"https://one/", "http://two/"}));
        // The language from SetUp is appended with '&' because the address already has a query.
        EXPECT_EQ(data.Snapshot().activityAddr, "https://act/?x=1&lang=de");
        EXPECT_EQ(data.patchOption, 7);
        EXPECT_TRUE(data.useWebExtraParam);
    }
}

// The activity page is taken only as an http(s) address in one token: the language parameter is appended to it.
TEST_F(GateReplyTest, AnActivityAddressThatIsNoWebAddressIsNotTaken) {
    for (const char* address :
         {"javascript:alert(1)", "file:///etc/passwd", "https://act/ x", "https://act/\n#", "https://act/\x7f"}) {
        data.SetActivityAddr("kept");
        Json::Value others;
        others["DlcAddr"] = "https://one/";
        others["ActivityAddr"] = address;
        PrepareLauncherState state;
        EXPECT_EQ(Launcher(state, LauncherReply(others)), 1) << address;
        EXPECT_EQ(data.Snapshot().activityAddr, "kept") << address;
    }
}

TEST_F(GateReplyTest, LauncherReplyFailuresKeepWhatWasThere) {
    Json::Value onlyFtp;
    onlyFtp["DlcAddr"] = "ftp://x/";
    Json::Value fraction;
    fraction["PatchOption"] = 2.5;
    // Each reply is rejected: empty, not JSON, no "Others", "Others" not valid JSON, "Others" as
    // an object instead of text, only ftp addresses, a fractional PatchOption, and 1000 nested
    // brackets at the top and inside "Others".
    const std::string replies[] = {"",
                                   "not json",
                                   R"({"DlcAddr": "https://game/"})",
                                   R"({"Others": "[1"})",
                                   R"({"Others": {"DlcAddr": "https://x/"}})",
                                   LauncherReply(onlyFtp),
                                   LauncherReply(fraction),
                                   std::string(1000, '['),
                                   R"({"Others": ")" + std::string(1000, '[') + "\"}"};
    data.SetActivityAddr("kept");
    for (const std::string& reply : replies) {
        PrepareLauncherState state;
        EXPECT_EQ(Launcher(state, reply), -1) << reply;
        EXPECT_EQ(state.error, "");
        EXPECT_EQ(DownloadManager::Instance().cdnUrls, std::vector<std::string>{"https://earlier/"});
        EXPECT_EQ(data.Snapshot().activityAddr, "kept");
        EXPECT_EQ(data.patchOption, 0);
    }
    PrepareLauncherState failed;
    // A transport failure with no body also gives -1 and leaves error empty.
    failed.OnLauncherGateReply(-2, "get/urls", nullptr, 0, "timeout");
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.error, "");
}

TEST_F(GateReplyTest, GameReplyWithAMapStoresItAsTheTmpMap) {
    data.SetGameFolder((dir.Path() / "game").string());
    fs::create_directories(dir.Path() / "game");
    // The "version" entry's md5 field carries the remote game version, 2_0_1.
    const std::string map =
        R"({"a.bin": {"md5": "0123456789abcdef0123456789abcdef", "size": 3}, "version": {"md5": "2_0_1"}})";
    Json::Value reply;
    reply["DlcAddr"] = "https://cdn/";
    reply["CDN"] = map;
    const std::string text = JsonToCompactText(reply);
    PrepareGameState state;
    state.remoteKey = kRemoteGameVersion;
    state.tmpMapPath = (dir.Path() / "game/tmp_version_map.txt").string();
    // The CDN text is written verbatim to tmpMapPath and parsed into versionMaps under remoteKey.
    state.OnGameGateReply(0, "get/urls", text.data(), static_cast<int>(text.size()), "");
    EXPECT_EQ(state.result, 1);
    EXPECT_TRUE(state.gateMapReceived);
    EXPECT_EQ(test::TempDir::Read(state.tmpMapPath), map);
    EXPECT_EQ(data.versionMaps[kRemoteGameVersion].count("a.bin"), 1u);
    EXPECT_EQ(data.Snapshot().remoteGameVersion, "2_0_1");

    reply["CDN"] = "{broken";
    const std::string broken = JsonToCompactText(reply);
    PrepareGameState second;
    second.remoteKey = kRemoteGameVersion;
    // A CDN text that does not parse still gives result 1 but no map.
    second.OnGameGateReply(0, "get/urls", broken.data(), static_cast<int>(broken.size()), "");
    EXPECT_EQ(second.result, 1);
    EXPECT_FALSE(second.gateMapReceived);
}

}  // namespace
