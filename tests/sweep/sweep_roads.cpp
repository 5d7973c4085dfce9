/*
 * Builds the sweep's five roads once and gives each run its setting and its verdicts. Before a
 * launcher starts, ServeStart tells the demo servers what to offer and Seed writes the installed
 * releases, player files and settings into the launcher and game folders. After a run,
 * RestedFaults judges a launcher at rest against everything served, and ClaimedFaults judges only
 * what the maps already claim, as they may stand after a cut. The remaining queries report which
 * served files lie in place, which files the maps in force name, how many chunks resume records
 * still hold, and which releases were fetched whole again.
 */
#include "tests/sweep/sweep_roads.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "core/version_map.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "util/json.h"
#include "util/md5.h"

namespace sweep {

namespace {

// The file whose bytes must also lie under the name with blanks: WriteRelease writes that copy
// when the release holds it, and RestedFaults checks it against the map's entry.
constexpr const char* kUnityResources = "VOSK_Data/Resources/unity_default_resources";
// The applier keeps the same data under the name with blanks as well.
constexpr const char* kUnityResourcesCopy = "VOSK_Data/Resources/unity default resources";

// The first game release. NextGame starts from it and leaves VOSK.exe unchanged, so an update from
// one to the other must leave that file and fetch only the rest.
uitest::Release FirstGame() {
    return {{"VOSK.exe", "game client " + test::MakeBytes(3000, 11)},
            {kUnityResources, test::MakeBytes(7000, 1)},
            {"VOSK_Data/Managed/Scripts/game.dll", test::MakeBytes(5000, 2)},
            {"readme.txt", "Varneth release 1\n"}};
}

// Against FirstGame, three files change (the resources, game.dll and the readme) and level1.bin is
// new, so an update fetches four files and keeps one.
uitest::Release NextGame() {
    uitest::Release next = FirstGame();
    next[kUnityResources] = test::MakeBytes(7100, 6);
    next["VOSK_Data/Managed/Scripts/game.dll"] = test::MakeBytes(6000, 4);
    next["VOSK_Data/level1.bin"] = test::MakeBytes(40000, 5);
    next["readme.txt"] = "Varneth release 2\n";
    return next;
}

// The same releases with the game stand-in as the client, so that it runs from the game folder and asks the
// launcher for the pre-download's status as the game does.
uitest::Release WithGameStandIn(uitest::Release release) {
    release["VOSK.exe"] = test::TempDir::Read(uitest::BuiltGameStub());
    return release;
}

// The launcher's next release of itself: the built program with bytes after its end, which it runs as it is. Its
// size spans several download chunks, so a cut download is resumed from its record.
std::string NextLauncher() { return test::TempDir::Read(uitest::BuiltLauncher()) + "\nrelease 1_0_1\n"; }

// A launcher release of one notes file; roads that install and serve it alike give the launcher
// nothing to fetch.
uitest::Release CurrentLauncher() { return {{"release_notes.txt", "Launcher release notes 1\n"}}; }

// Files only the player owns. CheckLeftovers demands that they stay byte for byte and counts them
// as owned; one name holds a blank.
uitest::Release PlayerFiles() {
    return {{"save/options.ini", "volume=7\n"}, {"screenshots/shot 1.png", test::MakeBytes(900, 8)}};
}

// GameInstall has no game version, so Seed writes no game map and the launcher installs into an
// empty folder; without seeded settings, CheckStores then proves that the launcher wrote them
// itself.
std::vector<Road> MakeRoads() {
    Road install;
    install.name = "GameInstall";
    install.launcherVersion = "1_0_1";
    install.launcherServedVersion = "1_0_1";
    install.launcherInstalled = install.launcherServed = CurrentLauncher();
    install.gameServedVersion = "1_0_1";
    install.gameServed = FirstGame();
    install.playerFiles = {{"notes/before install.txt", "the player's own\n"}};
    install.settingsWritten = false;

    Road update;
    update.name = "GameUpdate";
    update.launcherVersion = "1_0_1";
    update.launcherServedVersion = "1_0_1";
    update.launcherInstalled = update.launcherServed = CurrentLauncher();
    update.gameVersion = "1_0_1";
    update.gameInstalled = FirstGame();
    update.gameServedVersion = "1_0_2";
    update.gameServed = NextGame();
    update.playerFiles = PlayerFiles();
    // A move half taken back by a power cut left a download under two names, which every later apply refused.
    update.foundPoints = {
        "unlink /L/update/VOSK_Data/level1.bin.cfg #1 kill then open /L/Varneth Game/version_map.txt.tmp.# #1 power"};

    // The launcher goes from 1_0_0 to 1_0_1 and gains a cef file, a font and the skin archive; the
    // cef file and the .ttf match WaitsForSecondStage, so ClaimedFaults lets them wait in update.
    Road own;
    own.name = "LauncherUpdate";
    own.launcherVersion = "1_0_0";
    own.launcherInstalled = {{"release_notes.txt", "Launcher release notes 0\n"}};
    own.launcherServedVersion = "1_0_1";
    own.launcherServed = {{"release_notes.txt", "Launcher release notes 1\n"},
                          {"cef/runtime.dat", test::MakeBytes(6000, 21)},
                          {"LomaN.ttf", test::MakeBytes(4000, 22)},
                          {"resources.zip", test::TempDir::Read(SWEEP_SKIN_ARCHIVE)}};
    own.gameVersion = "1_0_1";
    own.offersRestart = true;
    own.gameServedVersion = "1_0_1";
    own.gameInstalled = own.gameServed = FirstGame();
    own.playerFiles = PlayerFiles();

    // The launcher's own executable replaced by its second stage, downloaded in several chunks.
    Road exe = own;
    exe.name = "LauncherExe";
    exe.launcherInstalled = CurrentLauncher();
    exe.launcherServed = CurrentLauncher();
    exe.launcherServed["launcher.exe"] = NextLauncher();
    // A resume record that could not be removed was left beside its finished file.
    exe.foundPoints = {"unlink /L/update/launcher.exe.cfg #1 eio"};

    // The game served at the end and the pre-download share 1_0_2, while ServeStart first serves
    // the installed 1_0_1, so the launcher sees only the pre-download until the next release is
    // served.
    Road pre;
    pre.name = "PreDownload";
    pre.launcherVersion = "1_0_1";
    pre.launcherServedVersion = "1_0_1";
    pre.launcherInstalled = pre.launcherServed = CurrentLauncher();
    pre.gameVersion = "1_0_1";
    pre.gameInstalled = WithGameStandIn(FirstGame());
    pre.gameServedVersion = pre.preDownloadVersion = "1_0_2";
    pre.gameServed = pre.preDownloadServed = WithGameStandIn(NextGame());
    pre.playerFiles = PlayerFiles();
    // Roads() keeps this order, and RoadNamed searches it by name.
    return {install, update, own, exe, pre};
}

// Makes any missing parent folders, then replaces the whole file with the bytes.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The map is made from `files` alone, so the copy under the name with blanks is named by no map;
// CheckLeftovers therefore counts that name as owned separately.
void WriteRelease(const fs::path& folder, const std::string& mapName, const std::string& version,
                  const uitest::Release& files) {
    for (const auto& [name, bytes] : files) WriteFile(folder / name, bytes);
    WriteFile(folder / mapName, uitest::VersionMapText(version, files));
    if (files.count(kUnityResources)) WriteFile(folder / kUnityResourcesCopy, files.at(kUnityResources));
}

// The size is compared before the file is read, so a file of the wrong length is never read whole;
// a missing file makes the error code set and the result false.
bool Holds(const fs::path& file, const std::string& bytes) {
    std::error_code error;
    return fs::is_regular_file(file, error) && fs::file_size(file, error) == bytes.size() &&
           test::TempDir::Read(file) == bytes;
}

// Compares by MD5 and size as a map records them; a file FileMd5 cannot hash counts as absent.
bool HoldsEntry(const fs::path& file, const FileEntry& entry) {
    std::string md5;
    int64_t size = 0;
    return FileMd5(file.string(), md5, size) && md5 == entry.md5 && size == entry.size;
}

// The map's entries without the version, or nullopt when the file is missing or does not parse.
std::optional<VersionMap> ReadMap(const fs::path& file) {
    // Dropping the "version" key lets parsed maps compare with MapOf, which has no such entry;
    // otherwise SameEntries would always see one entry too many.
    VersionMap map;
    std::string error;
    if (!fs::exists(file) || !ParseVersionMap(test::TempDir::Read(file), map, error)) return std::nullopt;
    map.erase("version");
    return map;
}

// The version text a map file holds, empty when it holds none or does not parse.
std::string VersionIn(const fs::path& file) {
    VersionMap map;
    std::string error;
    // Unlike ReadMap, the version key is kept here, because GetMapVersion reads it from the parsed
    // map.
    if (!fs::exists(file) || !ParseVersionMap(test::TempDir::Read(file), map, error)) return "";
    return GetMapVersion(map);
}

// Builds the entries a map should hold for a release, in the same shape as parsed maps: each name
// with its bytes' MD5 and size.
VersionMap MapOf(const uitest::Release& release) {
    VersionMap map;
    for (const auto& [name, bytes] : release)
        map[name] = {Md5OfBytes(bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size())};
    return map;
}

// The size check plus a lookup of every name of `a` in `b` makes this set equality: two maps with
// the same names where one size differs are not the same.
bool SameEntries(const VersionMap& a, const VersionMap& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [name, entry] : a) {
        auto other = b.find(name);
        if (other == b.end() || other->second.md5 != entry.md5 || other->second.size != entry.size) return false;
    }
    return true;
}

// Launcher files that are placed only by the second stage: names beginning with "cef", names
// longer than four characters ending ".ttf", and launcher.exe. In LauncherUpdate,
// "cef/runtime.dat" and "LomaN.ttf" match, while "resources.zip" does not.
bool WaitsForSecondStage(const std::string& name) {
    return name.rfind("cef", 0) == 0 || (name.size() > 4 && name.compare(name.size() - 4, 4, ".ttf") == 0) ||
           name == "launcher.exe";
}

// A missing list gives no names, which the checks read as nothing pending.
std::vector<std::string> ListNamed(const fs::path& list) {
    std::vector<std::string> names;
    if (fs::exists(list)) ReadJsonStringList(list.string(), names);
    return names;
}

// The names the list of applied game files holds: a JSON object with the version and its names.
std::vector<std::string> AppliedNamed(const fs::path& list) {
    FileList applied;
    if (fs::exists(list)) ReadFileList(list.string(), applied);
    return applied.fileList;
}

// True when the owner has any bit of `what`; a file whose status cannot be read gives false.
bool OwnerMay(const fs::path& file, fs::perms what) {
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    return !error && (status.permissions() & what) != fs::perms::none;
}

// The modes the launcher sets: its own executable and the programs it places stay runnable; the registry store
// is the user's alone.
void CheckModes(const uitest::LauncherProcess& launcher, std::vector<std::string>& faults) {
    if (!OwnerMay(launcher.Exe(), fs::perms::owner_exec)) faults.push_back("launcher.exe is not runnable");
    // Only placed .exe files that exist are checked here; a missing one is reported by
    // CheckMapInPlace instead.
    for (const auto& [name, entry] : ReadMap(launcher.Folder() / "launcher_version_map.txt").value_or(VersionMap{})) {
        const bool program = name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0;
        if (program && fs::exists(launcher.Folder() / name) &&
            !OwnerMay(launcher.Folder() / name, fs::perms::owner_exec)) {
            faults.push_back("the placed program " + name + " is not runnable");
        }
    }
    // The registry store lies beside the launcher folder, not inside it.
    const fs::path registry = launcher.Folder().parent_path() / "state" / "registry.txt";
    std::error_code error;
    // Any bit for group or others, reading as well as writing, counts as open.
    const fs::perms open = fs::perms::group_all | fs::perms::others_all;
    if (fs::exists(registry) && (fs::status(registry, error).permissions() & open) != fs::perms::none) {
        faults.push_back("the registry store is open to others");
    }
}

// The registry store is whole (its heading, then every line one of its records, the last one ended), and the
// settings name the game folder.
void CheckStores(const uitest::LauncherProcess& launcher, std::vector<std::string>& faults) {
    const fs::path registry = launcher.Folder().parent_path() / "state" / "registry.txt";
    if (fs::exists(registry)) {
        const std::string text = test::TempDir::Read(registry);
        std::istringstream lines(text);
        // The heading test runs first and stops the && early on short text, so back() is read only
        // after the heading is known to be there. A store without its final newline fails.
        bool whole = text.rfind("# launcher registry store\n", 0) == 0 && text.back() == '\n';
        // The loop stops at the first line that is none of the store's kinds, leaving `whole`
        // false.
        for (std::string line; whole && std::getline(lines, line);) {
            whole = line.rfind("# ", 0) == 0 || line == "readonly" || line.rfind("key \"", 0) == 0 ||
                    line.rfind("value \"", 0) == 0;
        }
        if (!whole) faults.push_back("the registry store is not whole");
    }
    Json::Value settings;
    std::string error;
    const fs::path file = launcher.Folder() / "save" / "EnvConfig.json";
    // A file that parses to anything but an object counts as not parsing.
    if (!fs::exists(file) || !ParseJson(test::TempDir::Read(file), settings, error) || !settings.isObject()) {
        faults.push_back("the settings file is missing or does not parse");
    } else if (!settings.isMember("gamePath") || !settings["gamePath"].isString() ||
               fs::path(settings["gamePath"].asString()) != launcher.GameFolder()) {
        faults.push_back("the settings do not name the game folder");
    }
}

// Work files that no run at rest may keep: names holding ".tmp.", the three working names, and
// resume records ending ".cfg".
bool Temporary(const std::string& name) {
    static const std::set<std::string> work = {"tmp_version_map.txt", "tmp_launcher_version_map.txt",
                                               "launcher_temp.exe"};
    return name.find(".tmp.") != std::string::npos || work.count(name) > 0 ||
           (name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0);
}

// Reports each entry of the map whose file is missing or has other bytes, prefixed with the label
// given.
void CheckMapInPlace(const std::string& label, const VersionMap& map, const fs::path& folder,
                     std::vector<std::string>& faults) {
    for (const auto& [name, entry] : map) {
        if (!HoldsEntry(folder / name, entry)) faults.push_back(label + " names " + name + " but it is not in place");
    }
}

// Every game road writes the tmp map and drops it at its end, even one that finds nothing to do. The test's own
// stop may come during such a last road: its tmp map is then the installed and served map, which names no bytes
// that are not in place and which the next road drops. Any other tmp map is an update left unfinished.
bool LastRoadStoppedWithNothingLeft(const fs::path& file, const Road& road, const uitest::LauncherProcess& launcher) {
    // Only the game folder's tmp map can qualify; any other tmp file stays a leftover.
    if (file != launcher.GameFolder() / "tmp_version_map.txt") return false;
    const std::optional<VersionMap> tmp = ReadMap(file);
    const std::optional<VersionMap> installed = ReadMap(launcher.GameFolder() / "version_map.txt");
    const VersionMap served = MapOf(road.gameServed);
    // All three must agree: a tmp map still naming the old release, or an installed map that is
    // not the served one, is an update left unfinished.
    return tmp && installed && SameEntries(*tmp, served) && SameEntries(*installed, served);
}

// What stays in the update folder by design: the working copy of the skin archive the launcher opened, and the
// new executable the second stage copied over the old one.
bool StaysInUpdate(const fs::path& path, const uitest::LauncherProcess& launcher) {
    // The skin archive's working copy always stays; update/launcher.exe stays only while it holds
    // the same bytes as the launcher's executable.
    const fs::path update = launcher.Folder() / "update";
    if (path == update / "tmp_resources.zip") return true;
    return path == update / "launcher.exe" && fs::exists(launcher.Exe()) && test::TempDir::Read(path) == test::TempDir::Read(launcher.Exe());
}

// Two walks: the first covers everything beside and within the launcher folder for temporaries and
// for files left in update, and the second covers the game folder for files no map or player owns.
void CheckLeftovers(const Road& road, const uitest::LauncherProcess& launcher, std::vector<std::string>& faults) {
    const fs::path update = launcher.Folder() / "update";
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(launcher.Folder().parent_path(), error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        if (path.filename() == "cef_temp") it.disable_recursion_pending();  // the browser runtime's own cache
        // Folders are passed over here, but the walk still descends into them.
        if (!it->is_regular_file(error)) continue;
        const std::string relative = fs::relative(path, launcher.Folder().parent_path()).string();
        // An innocent last tmp map is passed over before Temporary could report it.
        if (LastRoadStoppedWithNothingLeft(path, road, launcher)) continue;
        if (Temporary(path.filename().string())) faults.push_back("temporary left: " + relative);
        else if (path.string().rfind(update.string() + "/", 0) == 0 && !StaysInUpdate(path, launcher)) {
            faults.push_back("left waiting: " + relative);
        }
    }
    const fs::path game = launcher.GameFolder();
    // Owned game files are the map, the copy with blanks, every served name and every player file.
    std::set<std::string> owned = {"version_map.txt", kUnityResourcesCopy};
    for (const auto& [name, bytes] : road.gameServed) owned.insert(name);
    for (const auto& [name, bytes] : road.playerFiles) {
        owned.insert(name);
        if (!Holds(game / name, bytes)) faults.push_back("the player's " + name + " is gone or changed");
    }
    for (auto it = fs::recursive_directory_iterator(game, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string relative = fs::relative(it->path(), game).string();
        // Temporaries are not reported in this walk.
        if (it->is_regular_file(error) && !owned.count(relative) && !Temporary(it->path().filename().string())) {
            faults.push_back("a file no map owns in the game folder: " + relative);
        }
    }
}

// Every file a complete pre-download map names that the installed game lacks lies in the pre-download's folder
// under its MD5, or has been taken over already: into the update folder, or on into the game folder by an apply
// that has not promoted the map yet.
void CheckPreDownloadClaim(const Road& road, const uitest::LauncherProcess& launcher,
                           std::vector<std::string>& faults) {
    // With no pre-download, or no readable complete map, there is no claim to judge.
    const fs::path folder = launcher.Folder() / "update" / "predownload" / road.preDownloadVersion;
    const std::optional<VersionMap> claimed = ReadMap(folder / "predownload_version_map.txt");
    if (road.preDownloadVersion.empty() || !claimed) return;
    const VersionMap game = ReadMap(launcher.GameFolder() / "version_map.txt").value_or(VersionMap{});
    // An installed game whose map equals the claim has taken the whole pre-download over, so
    // nothing need remain in its folder.
    if (SameEntries(game, *claimed)) return;
    for (const auto& [name, entry] : *claimed) {
        auto installed = game.find(name);
        // A file the installed game already has with the same MD5 was never to be downloaded.
        if (installed != game.end() && installed->second.md5 == entry.md5) continue;
        // The file counts as present in any of its three stations: the pre-download folder under
        // its MD5, the update folder, or the game folder.
        if (!HoldsEntry(folder / entry.md5, entry) && !HoldsEntry(launcher.Folder() / "update" / name, entry) &&
            !HoldsEntry(launcher.GameFolder() / name, entry)) {
            faults.push_back("the complete pre-download map names " + name + " but it is not in its folder");
        }
    }
}

}  // namespace

// Built on the first call only; later calls return the same vector.
const std::vector<Road>& Roads() {
    static const std::vector<Road> roads = MakeRoads();
    return roads;
}

const Road& RoadNamed(const std::string& name) {
    for (const Road& road : Roads()) {
        if (road.name == name) return road;
    }
    // A name no road has is an error, thrown with that name.
    throw std::invalid_argument(name);
}

void ServeStart(const Road& road, uitest::DemoServers& servers) {
    servers.ServeLauncher(road.launcherServedVersion, road.launcherServed);
    // Without a pre-download the served game is the target release from the start.
    if (road.preDownloadVersion.empty()) {
        servers.ServeGame(road.gameServedVersion, road.gameServed);
        return;
    }
    // With a pre-download the current game is the installed release, so the launcher offers only
    // the pre-download until the next release is served.
    servers.ServeGame(road.gameVersion, road.gameInstalled);
    servers.ServePreDownload(road.preDownloadVersion, road.preDownloadServed);
}

void Seed(const Road& road, const uitest::LauncherProcess& launcher) {
    // An empty version seeds no release on that side; the player's files are written either way.
    if (!road.launcherVersion.empty()) {
        WriteRelease(launcher.Folder(), "launcher_version_map.txt", road.launcherVersion, road.launcherInstalled);
    }
    if (!road.gameVersion.empty()) {
        WriteRelease(launcher.GameFolder(), "version_map.txt", road.gameVersion, road.gameInstalled);
    }
    for (const auto& [name, bytes] : road.playerFiles) WriteFile(launcher.GameFolder() / name, bytes);
    if (road.settingsWritten) {
        WriteFile(launcher.Folder() / "save/EnvConfig.json",
                  "{\"gamePath\" : \"" + launcher.GameFolder().string() + "\"}");
    }
}

// At rest every map must equal what was served and be backed by the files, and no work state may
// remain.
std::vector<std::string> RestedFaults(const Road& road, const uitest::LauncherProcess& launcher) {
    std::vector<std::string> faults;
    const std::optional<VersionMap> game = ReadMap(launcher.GameFolder() / "version_map.txt");
    if (!game) faults.push_back("no readable game map");
    else if (!SameEntries(*game, MapOf(road.gameServed))) faults.push_back("the game map is not the served one");
    // Checked even when the map is not the served one, so a wrong map and missing bytes are both
    // reported.
    if (game) CheckMapInPlace("the game map", *game, launcher.GameFolder(), faults);
    if (game && game->count(kUnityResources) &&
        !HoldsEntry(launcher.GameFolder() / kUnityResourcesCopy, game->at(kUnityResources))) {
        faults.push_back(std::string("the copy \"") + kUnityResourcesCopy + "\" is not the map's bytes");
    }
    const std::optional<VersionMap> own = ReadMap(launcher.Folder() / "launcher_version_map.txt");
    if (!own) faults.push_back("no readable launcher map");
    else if (!SameEntries(*own, MapOf(road.launcherServed))) faults.push_back("the launcher map is not the served one");
    if (own) CheckMapInPlace("the launcher map", *own, launcher.Folder(), faults);
    // Fonts at the top of the launcher map must also lie in the fonts folder beside it; names with
    // a folder part are not checked there.
    const fs::path fonts = launcher.Folder().parent_path() / "fonts";
    for (const auto& [name, entry] : own.value_or(VersionMap{})) {
        const bool font = name.size() > 4 && name.compare(name.size() - 4, 4, ".ttf") == 0;
        if (name.find('/') == std::string::npos && font && !HoldsEntry(fonts / name, entry)) {
            faults.push_back("the installed font " + name + " is not the map's bytes");
        }
    }
    if (game && VersionIn(launcher.GameFolder() / "version_map.txt") != road.gameServedVersion) {
        faults.push_back("the game map's version is not " + road.gameServedVersion);
    }
    if (own && VersionIn(launcher.Folder() / "launcher_version_map.txt") != road.launcherServedVersion) {
        faults.push_back("the launcher map's version is not " + road.launcherServedVersion);
    }
    // Each name still on a pending list is one fault; a missing list adds none.
    for (const char* list : {"cef_update.txt", "font_update.txt"}) {
        for (const std::string& name : ListNamed(launcher.Folder() / "update" / list)) {
            faults.push_back(std::string(list) + " still names " + name);
        }
    }
    for (const std::string& name : AppliedNamed(launcher.Folder() / "update" / "apply_list.txt")) {
        faults.push_back("apply_list.txt still names " + name);
    }
    CheckModes(launcher, faults);
    CheckStores(launcher, faults);
    CheckLeftovers(road, launcher, faults);
    return faults;
}

// Holds at any moment, a cut included: whatever a promoted map names must be in place or be
// waiting to be placed.
std::vector<std::string> ClaimedFaults(const Road& road, const uitest::LauncherProcess& launcher) {
    std::vector<std::string> faults;
    CheckPreDownloadClaim(road, launcher, faults);
    const std::optional<VersionMap> game = ReadMap(launcher.GameFolder() / "version_map.txt");
    // The game map is checked only once it has been promoted to the served release and that
    // release differs from the installed one.
    if (game && SameEntries(*game, MapOf(road.gameServed)) && road.gameServed != road.gameInstalled) {
        CheckMapInPlace("the promoted game map", *game, launcher.GameFolder(), faults);
    }
    const std::optional<VersionMap> own = ReadMap(launcher.Folder() / "launcher_version_map.txt");
    // An unpromoted or unchanged launcher map claims nothing new, so only the pre-download and
    // game checks apply.
    if (!own || !SameEntries(*own, MapOf(road.launcherServed)) || road.launcherServed == road.launcherInstalled) {
        return faults;
    }
    const fs::path update = launcher.Folder() / "update";
    for (const auto& [name, entry] : *own) {
        if (HoldsEntry(launcher.Folder() / name, entry)) continue;
        // The new launcher.exe waits in update for the exit, named by no list.
        const std::vector<std::string> pending =
            ListNamed(update / (name.rfind("cef", 0) == 0 ? "cef_update.txt" : "font_update.txt"));
        const bool listed = name == "launcher.exe" || std::find(pending.begin(), pending.end(), name) != pending.end();
        // A missing file is excused only when all three hold: the second stage places it, its
        // bytes wait in update, and a list names it.
        const bool waits = WaitsForSecondStage(name) && HoldsEntry(update / name, entry) && listed;
        if (!waits) faults.push_back("the promoted launcher map names " + name + ", neither in place nor pending");
    }
    return faults;
}

// Keys carry the side as a prefix, for example "game/readme.txt" or "launcher/release_notes.txt".
std::set<std::string> ServedFilesInPlace(const Road& road, const uitest::LauncherProcess& launcher) {
    std::set<std::string> inPlace;
    for (const auto& [name, bytes] : road.gameServed) {
        if (Holds(launcher.GameFolder() / name, bytes)) inPlace.insert("game/" + name);
    }
    for (const auto& [name, bytes] : road.launcherServed) {
        if (Holds(launcher.Folder() / name, bytes)) inPlace.insert("launcher/" + name);
    }
    return inPlace;
}

// A served file counts as named when the map in force has the same MD5 for it. In GameUpdate, with
// the old map still in force, VOSK.exe is named while readme.txt is not.
std::set<std::string> FilesTheMapsName(const Road& road, const uitest::LauncherProcess& launcher) {
    std::set<std::string> named;
    for (const auto& [folder, release, map] :
         {std::tuple{"game", &road.gameServed, launcher.GameFolder() / "version_map.txt"},
          {"launcher", &road.launcherServed, launcher.Folder() / "launcher_version_map.txt"}}) {
        const VersionMap inForce = ReadMap(map).value_or(VersionMap{});
        for (const auto& [name, entry] : MapOf(*release)) {
            const auto it = inForce.find(name);
            if (it != inForce.end() && it->second.md5 == entry.md5) named.insert(std::string(folder) + "/" + name);
        }
    }
    return named;
}

// Only files with a resume record that parses and has an infoList array get a key. A chunk counts
// when it holds integer begin and end with end not before begin.
std::map<std::string, int> ChunksLeftToFetch(const Road& road, const uitest::LauncherProcess& launcher) {
    std::map<std::string, int> left;
    for (const auto& [folder, release] : {std::pair{"game", road.gameServed}, {"launcher", road.launcherServed}}) {
        for (const auto& [name, bytes] : release) {
            const fs::path record = launcher.Folder() / "update" / (name + ".cfg");
            Json::Value parsed;
            std::string error;
            if (!fs::exists(record) || !ParseJson(test::TempDir::Read(record), parsed, error) ||
                !parsed.isObject() || !parsed["infoList"].isArray()) {
                continue;
            }
            int chunks = 0;
            for (const Json::Value& chunk : parsed["infoList"]) {
                if (chunk.isObject() && chunk["end"].isInt64() && chunk["begin"].isInt64() &&
                    chunk["end"].asInt64() >= chunk["begin"].asInt64()) {
                    ++chunks;
                }
            }
            left[std::string(folder) + "/" + name] = chunks;
        }
    }
    return left;
}

// A side is reported when some of its served files were already in place, yet every file of its
// release was requested again.
std::vector<std::string> ReleasesFetchedAgain(const Road& road, const std::set<std::string>& inPlace,
                                              const std::vector<std::string>& requests) {
    const auto fetched = [&](const std::string& path) {
        return std::any_of(requests.begin(), requests.end(),
                           [&](const std::string& request) { return request.rfind("GET /" + path + " ", 0) == 0; });
    };
    std::vector<std::string> again;
    for (const auto& [folder, release] : {std::pair{"game", road.gameServed}, {"launcher", road.launcherServed}}) {
        const std::string prefix = std::string(folder) + "/";
        const bool some = std::any_of(inPlace.begin(), inPlace.end(),
                                      [&](const std::string& path) { return path.rfind(prefix, 0) == 0; });
        if (some && std::all_of(release.begin(), release.end(),
                                [&](const auto& file) { return fetched(prefix + file.first); })) {
            again.push_back(folder);
        }
    }
    return again;
}

}  // namespace sweep
