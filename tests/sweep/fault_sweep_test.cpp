// Every file-changing call of every road, failed, killed or cut off by a power loss in turn: the real launcher
// (and its second stage) runs with the preload library, which meets one named call (its kind, its path and which
// call on that path it is) and fails it with ENOSPC or EIO, kills the process at it, or cuts the power there
// (what was not flushed is lost; in a second kind of cut only the bytes are lost and every name stays). A failed
// flush is followed by a power cut once the run ends; a persistent fault fails every later call of its kind too;
// a run that meets ENOSPC or EIO must not fetch a file the sound road fetches more often than it does. After a
// power cut the heal fetches again only files the cut took bytes or names of; a cut that keeps the names at the
// apply's first move, when every download is durable, takes none. The healing run may meet a second fault. Then
// the launcher runs on a sound disk until it rests, and the folders must be whole. A count run gives M, the calls
// of the sound road.
// CI tries, per site (kind and place), its first, a middle and its last call, the actions in turn, a few
// persistent faults, the apply's first move cut with the names kept, and a few pairs; FAULT_SWEEP_FULL=1
// (tools/fault_sweep.sh) tries every call with every action (but for the calls amid a run of the same call on one
// file; the cut that keeps the names only at flushes and renames, where it can differ from the others) and pairs.
// The pre-download road needs the player's clicks, given with real X input: it runs on an X display (its CTest
// case under Xvfb) and is skipped without one.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "download/resume_file.h"
#include "tests/support/temp_dir.h"
#include "tests/sweep/fault_injection.h"
#include "tests/sweep/predownload_player.h"
#include "tests/sweep/run_to_rest.h"
#include "tests/sweep/sweep_roads.h"
#include "tests/ui/launcher_process.h"
#include "util/md5.h"

namespace {

namespace fs = std::filesystem;
using sweep::CountedCall;
using sweep::FaultAction;

// A call of a road by its name, its path below the stand's root, so that it names the same call in every stand.
struct Fault {
    sweep::CallName call;
    FaultAction action = FaultAction::None;
    bool persistent = false;

    bool FailsAFlush() const { return call.kind == "fsync" && action == FaultAction::Eio && !persistent; }
    bool LosesBytes() const {
        return action == FaultAction::Power || action == FaultAction::LostBytes || FailsAFlush();
    }
    std::string Text() const {
        const std::string action = FailsAFlush() ? "flushfail" : sweep::ActionName(this->action);
        return call.kind + " " + call.path + " #" + std::to_string(call.nth) + " " + action +
               (persistent ? " persistent" : "");
    }
};

struct Point {
    Fault first;
    std::optional<Fault> second;  // met by the healing run
    std::string Text() const { return first.Text() + (second ? " then " + second->Text() : ""); }
};

struct PointReport {
    Point point;
    std::vector<std::string> faults;
    std::vector<CountedCall> healingCalls;  // as the healing run met them, below the stand's root
};

bool FullSweep() {
    const char* full = std::getenv("FAULT_SWEEP_FULL");
    return full != nullptr && std::string(full) == "1";
}

FaultAction ActionNamed(const std::string& name) {
    for (FaultAction action :
         {FaultAction::Enospc, FaultAction::Eio, FaultAction::Kill, FaultAction::Power, FaultAction::LostBytes}) {
        if (name == sweep::ActionName(action)) return action;
    }
    return name == "flushfail" ? FaultAction::Eio : FaultAction::None;
}

// A fault as the report writes it: "<kind> <path> #<nth> <action>[ persistent]".
std::optional<Fault> FaultFromText(std::string text) {
    Fault fault;
    const std::string persistent = " persistent";
    if (text.size() > persistent.size() && text.compare(text.size() - persistent.size(), persistent.size(), persistent) == 0) {
        fault.persistent = true;
        text.resize(text.size() - persistent.size());
    }
    const size_t action = text.rfind(' ');
    const size_t nth = action == std::string::npos ? action : text.rfind(" #", action - 1);
    const size_t kind = text.find(' ');
    if (nth == std::string::npos || kind >= nth) return std::nullopt;
    fault.action = ActionNamed(text.substr(action + 1));
    fault.call = {text.substr(0, kind), text.substr(kind + 1, nth - kind - 1),
                  std::atoll(text.substr(nth + 2, action - nth - 2).c_str())};
    if (fault.action == FaultAction::None || fault.call.nth <= 0) return std::nullopt;
    return fault;
}

// A point as the report writes it: "<fault>" or "<fault> then <fault>".
Point PointFromText(const std::string& item) {
    const size_t then = item.find(" then ");
    const std::optional<Fault> first = FaultFromText(item.substr(0, then));
    if (!first) throw std::invalid_argument("not a point: " + item);
    Point point{*first, std::nullopt};
    if (then != std::string::npos) {
        point.second = FaultFromText(item.substr(then + 6));
        if (!point.second) throw std::invalid_argument("not a point: " + item);
    }
    return point;
}

// FAULT_SWEEP_POINTS="<point>;<point>": only these points, each as the report writes it ("<fault>" or
// "<fault> then <fault>"), to go back to points a sweep found.
std::vector<Point> ChosenByHand() {
    std::vector<Point> points;
    const char* text = std::getenv("FAULT_SWEEP_POINTS");
    std::istringstream list(text ? text : "");
    for (std::string item; std::getline(list, item, ';');) points.push_back(PointFromText(item));
    return points;
}

// A launcher folder of its own with the road's start.
class Stand {
public:
    Stand(const uitest::DemoServers& servers, const sweep::Road& road) : launcher(servers, "L") {
        sweep::Seed(road, launcher);
    }
    fs::path Root() const { return fs::canonical(launcher.Folder().parent_path()); }
    std::vector<fs::path> Watched() const { return {Root() / "L", Root() / "fonts", Root() / "state"}; }
    // The browser runtime's own data folder: its cache is none of the roads' files.
    std::vector<fs::path> Skipped() const { return {Root() / "L" / "cef_temp"}; }
    sweep::CallName Named(const sweep::CallName& call) const { return {call.kind, Root().string() + call.path, call.nth}; }

    uitest::LauncherProcess launcher;
};

// The calls with their paths below root.
std::vector<CountedCall> BelowRoot(std::vector<CountedCall> calls, const fs::path& root) {
    for (CountedCall& call : calls) {
        if (call.path.rfind(root.string(), 0) == 0) call.path = call.path.substr(root.string().size());
    }
    return calls;
}

void CheckOutcome(const std::string& run, const sweep::RunOutcome& outcome, const std::set<int>& killed,
                  std::vector<std::string>& faults) {
    if (!outcome.hang.empty()) faults.push_back(run + ": " + outcome.hang);
    // A process the fault may have ended had maybe ended well before it.
    const bool killable = killed.count(outcome.launcherPid) > 0;
    if (outcome.launcherExit && *outcome.launcherExit != 0 && !(killable && *outcome.launcherExit == 128 + SIGKILL)) {
        faults.push_back(run + ": the launcher ended with " + std::to_string(*outcome.launcherExit));
    }
    for (int code : outcome.secondStageExits) {
        if (code != 0 && !(code == 128 + SIGKILL && !killed.empty())) {
            faults.push_back(run + ": a second stage ended with " + std::to_string(code));
        }
    }
}

// The processes a kill or a power cut may have ended: the one that met the call, and on a power cut every other.
std::set<int> KilledProcesses(const std::vector<CountedCall>& calls, FaultAction action) {
    std::set<int> killed;
    const bool met = std::any_of(calls.begin(), calls.end(), [](const CountedCall& call) { return call.faulted; });
    for (const CountedCall& call : calls) {
        const bool cut = action == FaultAction::Power || action == FaultAction::LostBytes;
        if ((call.faulted && action == FaultAction::Kill) || (met && cut)) {
            killed.insert(call.pid);
        }
    }
    return killed;
}

// Whether call i is amid a run of the same call on the same file (the 64 KiB writes of one copy), past its
// first two and before its last: those leave the file as the calls beside them do, only longer.
bool InsideARun(const std::vector<CountedCall>& calls, size_t i) {
    const auto same = [&](size_t a, size_t b) {
        return calls[a].kind == calls[b].kind && calls[a].path == calls[b].path && calls[a].pid == calls[b].pid;
    };
    return i > 1 && i + 1 < calls.size() && same(i, i - 1) && same(i - 1, i - 2) && same(i, i + 1);
}

// Whether a coarse site ("kind place") lies in the place.
bool AtPlace(const std::string& site, const std::string& place) {
    return site.size() > place.size() &&
           site.compare(site.size() - place.size() - 1, std::string::npos, " " + place) == 0;
}

sweep::CallName NameOf(const CountedCall& call) { return {call.kind, call.path, call.nth}; }

bool SameCall(const sweep::CallName& a, const sweep::CallName& b) {
    return a.kind == b.kind && a.path == b.path && a.nth == b.nth;
}

// What the power cuts of a point took back, and the release files (as the file server's paths) that were in place
// before the point or that the runs before the heal fetched, and those no durable map of the launcher's vouches
// for after the cuts. downloadsDurable: the cut kept the names at a call the launcher makes only once every
// download is durable, so it took no download's bytes.
struct PowerCuts {
    std::vector<sweep::TakenBack> lost;
    std::set<std::string> had;
    std::set<std::string> unvouched;
    bool downloadsDurable = false;

    void Add(const std::set<std::string>& inPlace) {
        for (const std::string& path : inPlace) had.insert("/" + path);
    }
    void Add(const std::map<std::string, int>& fetches) {
        for (const auto& [path, count] : fetches) had.insert(path);
    }
};

// The places a release file's download passes: its place in the update folder (with its record and the names a
// move gives it on the way), the pre-download's copy under its MD5, and its place in the game or launcher
// folder or the fonts.
std::vector<fs::path> PlacesOf(const std::string& served, const sweep::Road& road, const fs::path& root) {
    const fs::path launcher = root / "L";
    const std::string name = served.substr(served.find('/', 1) + 1);
    std::vector<fs::path> places = {launcher / "update" / name};
    if (served.rfind("/game/", 0) == 0) places.push_back(launcher / "Varneth Game" / name);
    if (served.rfind("/launcher/", 0) == 0) {
        places.push_back(launcher / name);
        places.push_back(root / "fonts" / name);
    }
    if (served.rfind("/predlc/", 0) == 0 && road.preDownloadServed.count(name)) {
        const std::string& bytes = road.preDownloadServed.at(name);
        places.push_back(launcher / "update" / "predownload" / road.preDownloadVersion /
                         Md5OfBytes(bytes.data(), bytes.size()));
    }
    return places;
}

// Whether the cut took back the bytes or the name of a place: the place itself, or a name beside it that only
// adds to its own (its record, a temporary, the name a move gives it on the way).
bool TookBack(const fs::path& place, const std::vector<sweep::TakenBack>& lost) {
    const std::string at = place.string();
    return std::any_of(lost.begin(), lost.end(), [&](const sweep::TakenBack& taken) {
        return taken.path == at || taken.path.rfind(at + ".", 0) == 0;
    });
}

// The game's and the launcher's files that the map in force after the cuts does not name, where that map stands as
// durable: its own bytes were not taken back under a name that stayed.
std::set<std::string> Unvouched(const sweep::Road& road, const uitest::LauncherProcess& launcher,
                                const std::vector<sweep::TakenBack>& lost) {
    const std::set<std::string> named = sweep::FilesTheMapsName(road, launcher);
    std::set<std::string> unvouched;
    for (const auto& [folder, release, map] :
         {std::tuple{"game", &road.gameServed, launcher.GameFolder() / "version_map.txt"},
          {"launcher", &road.launcherServed, launcher.Folder() / "launcher_version_map.txt"}}) {
        const std::string mapPath = fs::weakly_canonical(map).string();
        const bool mapLostItsBytes = std::any_of(lost.begin(), lost.end(), [&](const sweep::TakenBack& taken) {
            return taken.bytes && taken.path == mapPath;
        });
        for (const auto& [name, bytes] : *release) {
            const std::string path = std::string(folder) + "/" + name;
            if (!mapLostItsBytes && !named.count(path)) unvouched.insert("/" + path);
        }
    }
    return unvouched;
}

// How often each file of the road's releases (not their maps) was asked for since the `from`-th request of the
// file server's log.
std::map<std::string, int> FetchesSince(const uitest::DemoServers& servers, const sweep::Road& road, size_t from) {
    std::set<std::string> served;
    for (const auto& [folder, release] :
         {std::pair{"game", road.gameServed}, {"launcher", road.launcherServed}, {"predlc", road.preDownloadServed}}) {
        for (const auto& file : release) served.insert("/" + std::string(folder) + "/" + file.first);
    }
    const std::vector<std::string> requests = servers.FileRequests();
    std::map<std::string, int> fetches;
    for (size_t i = from; i < requests.size(); ++i) {
        if (requests[i].rfind("GET ", 0) != 0) continue;
        const std::string path = requests[i].substr(4, requests[i].find(' ', 4) - 4);
        if (served.count(path)) ++fetches[path];
    }
    return fetches;
}

// Per coarse site, in the order the sites first meet a call: its first, a middle and its last call.
std::vector<const CountedCall*> FirstMiddleLast(const std::vector<CountedCall>& calls,
                                                const std::function<bool(const CountedCall&)>& taken) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<const CountedCall*>> sites;
    for (const CountedCall& call : calls) {
        if (!taken(call)) continue;
        const std::string site = sweep::CoarseSite(call, "");
        auto [it, fresh] = sites.try_emplace(site);
        if (fresh) order.push_back(site);
        it->second.push_back(&call);
    }
    std::vector<const CountedCall*> chosen;
    for (const std::string& site : order) {
        const std::vector<const CountedCall*>& each = sites.at(site);
        std::set<size_t> picks = {0, each.size() / 2, each.size() - 1};
        for (size_t pick : picks) chosen.push_back(each[pick]);
    }
    return chosen;
}

// Whether a path is a download's resume record or a temporary of one.
bool IsResumeRecord(const std::string& path) {
    const std::string record = ResumeFilePath("");
    return path.size() >= record.size() &&
           (path.compare(path.size() - record.size(), record.size(), record) == 0 ||
            path.find(record + ".tmp.") != std::string::npos);
}

// The kinds and paths written at the clock's pace: a download's resume record, saved once a second while its bytes
// come (two runs may save it equally often and a third not), and any whose calls the two runs made a different
// number of times.
std::set<std::pair<std::string, std::string>> PacedPaths(const std::vector<CountedCall>& one,
                                                        const std::vector<CountedCall>& other) {
    std::map<std::pair<std::string, std::string>, int64_t> counts;
    for (const CountedCall& call : one) ++counts[{call.kind, call.path}];
    for (const CountedCall& call : other) --counts[{call.kind, call.path}];
    std::set<std::pair<std::string, std::string>> paced;
    for (const auto& [path, difference] : counts) {
        if (difference != 0 || IsResumeRecord(path.second)) paced.insert(path);
    }
    return paced;
}

class FaultSweep : public testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() { sweep::AdoptOrphans(); }

    void SetUp() override {
        if (!Road().preDownloadVersion.empty()) {
            if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "the player's clicks need an X display";
            ASSERT_TRUE(sweep::LayOutTheOffer()) << "the layout probe gave no place for the offer";
            // The launcher shows its windows on the display, where the clicks go.
            unsetenv("QT_QPA_PLATFORM");
        }
        sweep::ServeStart(Road(), servers_);
        ASSERT_TRUE(servers_.Start());
    }
    const sweep::Road& Road() const { return sweep::RoadNamed(GetParam()); }

    // The sound run under the shim that counts only; the road must hold on it, and a power cut at its end must
    // leave what the next run heals. A second sound run keeps only the calls that both make: those a point can
    // be sure to meet (a later road that finds nothing to do may or may not write its map again).
    std::vector<CountedCall> CountRun() {
        std::vector<std::string> faults;
        std::vector<CountedCall> calls = SoundCount(&faults);
        m_ = calls.size();
        const std::vector<CountedCall> second = SoundCount(nullptr);
        std::set<std::tuple<std::string, std::string, int64_t>> again;
        for (const CountedCall& call : second) again.insert({call.kind, call.path, call.nth});
        // Of a path written at the clock's pace only the first call is sure to come in a faulted run too.
        const std::set<std::pair<std::string, std::string>> paced = PacedPaths(calls, second);
        std::erase_if(calls, [&](const CountedCall& call) {
            return !again.count({call.kind, call.path, call.nth}) ||
                   (call.nth > 1 && paced.count({call.kind, call.path}));
        });
        std::cout << "[sweep] " << GetParam() << " count run: " << (faults.empty() ? "held" : "FAILED") << "\n";
        for (const std::string& fault : faults) std::cout << "    " << fault << "\n";
        EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
        return calls;
    }

    // One sound run's calls; with faults, what the run and the heal after a power cut at its end got wrong.
    std::vector<CountedCall> SoundCount(std::vector<std::string>* faults) {
        sweep::ServeStart(Road(), servers_);
        Stand stand(servers_, Road());
        std::vector<CountedCall> calls;
        PowerCuts cuts;
        cuts.Add(sweep::ServedFilesInPlace(Road(), stand.launcher));
        {
            sweep::FaultInjection counting(stand.Watched(), stand.Skipped(), stand.Root() / "work", 0,
                                           FaultAction::None);
            const size_t requestsBefore = servers_.FileRequests().size();
            const sweep::RunOutcome outcome = sweep::RunToRest(stand.launcher, servers_, Road());
            calls = BelowRoot(counting.Calls(), stand.Root());
            if (!faults) return calls;
            soundFetches_ = FetchesSince(servers_, Road(), requestsBefore);
            CheckOutcome("count run", outcome, {}, *faults);
            if (outcome.boxShown && !Road().offersRestart) faults->push_back("count run: a box was shown");
            counting.CutPower();
            cuts.lost = counting.LostPaths();
        }
        cuts.Add(soundFetches_);
        cuts.unvouched = Unvouched(Road(), stand.launcher, cuts.lost);
        HealingRun(stand, *faults, false, &cuts);
        return calls;
    }

    // One faulted run: the fault must be met; a persistent one must end the road with a clear error.
    void FaultedRun(Stand& stand, const Fault& fault, const std::string& label, std::vector<std::string>& faults,
                    PowerCuts& cuts) {
        sweep::FaultInjection injection(stand.Watched(), stand.Skipped(), stand.Root() / "work",
                                        stand.Named(fault.call), fault.action, fault.persistent);
        const auto reached = [&] {
            const std::vector<CountedCall> calls = injection.Calls();
            return std::any_of(calls.begin(), calls.end(), [](const CountedCall& call) { return call.faulted; });
        };
        const size_t requestsBefore = servers_.FileRequests().size();
        const sweep::RunOutcome outcome = sweep::RunToRest(stand.launcher, servers_, Road(), reached);
        const std::vector<CountedCall> met = injection.Calls();
        const std::map<std::string, int> fetches = FetchesSince(servers_, Road(), requestsBefore);
        cuts.Add(fetches);
        if (fault.action == FaultAction::Enospc || fault.action == FaultAction::Eio) {
            CheckNothingFetchedAgain(fetches, label, faults);
        }
        if (std::none_of(met.begin(), met.end(), [](const CountedCall& call) { return call.faulted; })) {
            faults.push_back(label + ": the point was never met");
        }
        CheckOutcome(label, outcome, KilledProcesses(met, fault.action), faults);
        if (fault.persistent && outcome.hang.empty() && !outcome.boxShown) {
            faults.push_back(label + ": the road met a lasting fault and showed no error");
        }
        if (fault.FailsAFlush()) injection.CutPower();
        const std::vector<sweep::TakenBack> lost = injection.LostPaths();
        cuts.lost.insert(cuts.lost.end(), lost.begin(), lost.end());
    }

    // A disk fault is told as the step that failed: fetching a file again as if its bytes had come wrong hides it.
    // A file the sound road takes from elsewhere (the pre-download) may be fetched once the taking fails.
    void CheckNothingFetchedAgain(const std::map<std::string, int>& fetches, const std::string& label,
                                  std::vector<std::string>& faults) const {
        for (const auto& [path, count] : fetches) {
            const auto sound = soundFetches_.find(path);
            if (sound != soundFetches_.end() && count > sound->second) {
                faults.push_back(label + ": a disk fault made it fetch " + path + " " + std::to_string(count) +
                                 " times, the sound road " + std::to_string(sound->second));
            }
        }
    }

    // The healing run on a sound disk (counted, for the pairs to take their second fault from). After a fault that
    // kept every byte written, where files were in place before it, it must not fetch the whole release again, and
    // a file with a resume record is resumed: the heal asks for no more of its chunks than the record leaves. After
    // a power cut the launcher may fetch again what no durable record of its own vouches for: only a file the cut
    // took bytes or names of.
    std::vector<CountedCall> HealingRun(Stand& stand, std::vector<std::string>& faults, bool bytesKept,
                                        const PowerCuts* cuts) {
        const std::set<std::string> inPlace = sweep::ServedFilesInPlace(Road(), stand.launcher);
        const std::map<std::string, int> chunksLeft =
            bytesKept ? sweep::ChunksLeftToFetch(Road(), stand.launcher) : std::map<std::string, int>{};
        const size_t requestsBefore = servers_.FileRequests().size();
        std::vector<CountedCall> calls;
        {
            sweep::FaultInjection counting(stand.Watched(), stand.Skipped(), stand.Root() / "work", 0,
                                           FaultAction::None);
            const sweep::RunOutcome sound = sweep::RunToRest(stand.launcher, servers_, Road());
            CheckOutcome("sound run", sound, {}, faults);
            if (sound.boxShown && !Road().offersRestart) faults.push_back("sound run: a box was shown");
            calls = BelowRoot(counting.Calls(), stand.Root());
        }
        const std::vector<std::string> requests = servers_.FileRequests();
        const std::vector<std::string> healing(requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore),
                                               requests.end());
        for (const auto& [path, left] : chunksLeft) {
            const auto asked = std::count_if(healing.begin(), healing.end(), [&path = path](const std::string& request) {
                return request.rfind("GET /" + path + " ", 0) == 0;
            });
            if (asked > left) {
                faults.push_back("the heal asked for " + path + " " + std::to_string(asked) + " times, though its record " +
                                 "left " + std::to_string(left) + " chunks to fetch");
            }
        }
        const std::vector<std::string> fetchedAgain =
            bytesKept ? sweep::ReleasesFetchedAgain(Road(), inPlace, healing) : std::vector<std::string>{};
        for (const std::string& release : fetchedAgain) {
            faults.push_back("the heal fetched the whole " + release + " release again, though files of it were in "
                             "place before it");
        }
        if (cuts) CheckFetchedAgainAfterCut(FetchesSince(servers_, Road(), requestsBefore), *cuts, stand, faults);
        for (const std::string& fault : sweep::RestedFaults(Road(), stand.launcher)) faults.push_back("at rest: " + fault);
        return calls;
    }

    // A file in place or fetched before the cut is fetched again only when the cut took its bytes or its name, or
    // when no durable map vouches for it (an apply cut short before its map); where every download was durable,
    // not at all.
    void CheckFetchedAgainAfterCut(const std::map<std::string, int>& fetches, const PowerCuts& cuts,
                                   const Stand& stand, std::vector<std::string>& faults) const {
        for (const auto& [path, count] : fetches) {
            if (!cuts.had.count(path) || (!cuts.downloadsDurable && cuts.unvouched.count(path))) continue;
            if (cuts.downloadsDurable) {
                faults.push_back("the heal fetched " + path + " again after a cut at the apply's first move, when "
                                 "every download is to be durable");
                continue;
            }
            const std::vector<fs::path> places = PlacesOf(path, Road(), stand.Root());
            const bool taken = std::any_of(places.begin(), places.end(),
                                           [&](const fs::path& place) { return TookBack(place, cuts.lost); });
            if (!taken) {
                faults.push_back("the heal fetched " + path + " again, though the power cut took back none of its "
                                 "bytes or names");
            }
        }
    }

    // A point whose call a run did not reach (the sound runs met it; threads and the test's asking may order the
    // road's later calls otherwise) is tried once more on a fresh stand; one never met fails.
    PointReport RunPoint(const Point& point) {
        PointReport report = RunPointOnce(point);
        const auto unmet = [](const std::string& fault) { return fault.find("the point was never met") != std::string::npos; };
        if (std::any_of(report.faults.begin(), report.faults.end(), unmet)) report = RunPointOnce(point);
        return report;
    }

    PointReport RunPointOnce(const Point& point) {
        PointReport report{point, {}, {}};
        sweep::ServeStart(Road(), servers_);
        Stand stand(servers_, Road());
        PowerCuts cuts;
        cuts.Add(sweep::ServedFilesInPlace(Road(), stand.launcher));
        cuts.downloadsDurable = point.first.action == FaultAction::LostBytes && !point.second && firstApplyMove_ &&
                                SameCall(point.first.call, *firstApplyMove_);
        FaultedRun(stand, point.first, "faulted run", report.faults, cuts);
        for (const std::string& fault : sweep::ClaimedFaults(Road(), stand.launcher)) {
            report.faults.push_back("after the fault: " + fault);
        }
        if (point.second) {
            FaultedRun(stand, *point.second, "faulted heal", report.faults, cuts);
            for (const std::string& fault : sweep::ClaimedFaults(Road(), stand.launcher)) {
                report.faults.push_back("after the second fault: " + fault);
            }
        }
        const bool bytesKept = !point.first.LosesBytes() && !(point.second && point.second->LosesBytes());
        cuts.unvouched = Unvouched(Road(), stand.launcher, cuts.lost);
        report.healingCalls = HealingRun(stand, report.faults, bytesKept, bytesKept ? nullptr : &cuts);
        return report;
    }

    // The sound run's calls the road tries in CI. Every road starts alike (the log, the registry, and with the
    // launcher's release unchanged its map and the fonts): only the first road tries those places. The
    // pre-download road tries the calls in the pre-download folder and in the update folder from its first one
    // in the pre-download folder on (the apply after it is the game update's, which that road tries).
    bool TriedInCi(const CountedCall& call, const std::vector<CountedCall>& calls) const {
        const std::string site = sweep::CoarseSite(call, "");
        if (Road().name != sweep::Roads().front().name) {
            const bool ownUpdate = Road().launcherServed != Road().launcherInstalled;
            if (AtPlace(site, "save") || AtPlace(site, "registry")) return false;
            if (!ownUpdate && (AtPlace(site, "fonts") || AtPlace(site, "launcher"))) return false;
        }
        // With the game unchanged, its road's calls race the launcher's restart offer, which ends the asking.
        if (Road().gameServed == Road().gameInstalled && AtPlace(site, "game")) return false;
        if (Road().name == "LauncherExe") return LauncherExeCall(call);
        if (Road().preDownloadVersion.empty()) return true;
        const auto first = std::find_if(calls.begin(), calls.end(), [](const CountedCall& each) {
            return AtPlace(sweep::CoarseSite(each, ""), "predownload");
        });
        return first != calls.end() && call.number >= first->number &&
               (AtPlace(site, "predownload") || AtPlace(site, "update"));
    }

    // On the road of the launcher's own executable, CI tries only the calls on the new executable, its record and
    // its copy over the old one: the road's other sites are the launcher update's, and each run moves the whole
    // program several times.
    static bool LauncherExeCall(const CountedCall& call) {
        for (const char* path : {"/L/update/launcher.exe", "/L/launcher.exe"}) {
            if (call.path.rfind(path, 0) == 0 && call.kind != "open" && call.kind != "chmod") return true;
        }
        return false;
    }

    // The first call that moves a downloaded file into its place: the apply makes it only once the engine has
    // flushed every download it reported finished.
    std::optional<sweep::CallName> FirstApplyMove(const std::vector<CountedCall>& calls) const {
        std::set<std::string> places;
        for (const auto& [name, bytes] : Road().gameServed) places.insert("/L/Varneth Game/" + name);
        for (const auto& [name, bytes] : Road().launcherServed) places.insert("/L/" + name);
        for (const CountedCall& call : calls) {
            if (call.kind == "rename" && places.count(call.path)) return NameOf(call);
        }
        return std::nullopt;
    }

    std::vector<Point> FullPoints(const std::vector<CountedCall>& calls) const {
        std::vector<Point> points;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (InsideARun(calls, i)) continue;
            for (FaultAction action : {FaultAction::Enospc, FaultAction::Eio, FaultAction::Kill, FaultAction::Power}) {
                points.push_back({{NameOf(calls[i]), action, false}, std::nullopt});
            }
            // Bytes lost under names that stay differ from both only where a flush or a move is still to come.
            if (calls[i].kind == "fsync" || calls[i].kind == "rename") {
                points.push_back({{NameOf(calls[i]), FaultAction::LostBytes, false}, std::nullopt});
            }
        }
        for (const CountedCall* call : FirstMiddleLast(calls, [](const CountedCall&) { return true; })) {
            points.push_back({{NameOf(*call), FaultAction::Enospc, true}, std::nullopt});
        }
        return points;
    }

    // Per site its first, a middle and its last call, the actions in turn; a persistent ENOSPC at the first write
    // of each place; the apply's first move cut with the names kept.
    std::vector<Point> CiPoints(const std::vector<CountedCall>& calls) const {
        std::vector<Point> points;
        const FaultAction turns[] = {FaultAction::Enospc, FaultAction::Kill, FaultAction::Eio, FaultAction::Power};
        size_t turn = 0;
        const auto tried = [&](const CountedCall& call) { return TriedInCi(call, calls); };
        for (const CountedCall* call : FirstMiddleLast(calls, tried)) {
            points.push_back({{NameOf(*call), turns[turn++ % 4], false}, std::nullopt});
        }
        std::set<std::string> persistentSites;
        for (const CountedCall* call : FirstMiddleLast(calls, tried)) {
            const std::string site = sweep::CoarseSite(*call, "");
            if (call->kind == "write" && persistentSites.insert(site).second) {
                points.push_back({{NameOf(*call), FaultAction::Enospc, true}, std::nullopt});
            }
        }
        const auto move = std::find_if(calls.begin(), calls.end(), [&](const CountedCall& call) {
            return firstApplyMove_ && SameCall(NameOf(call), *firstApplyMove_);
        });
        if (move != calls.end() && tried(*move)) {
            points.push_back({{*firstApplyMove_, FaultAction::LostBytes, false}, std::nullopt});
        }
        for (const std::string& found : Road().foundPoints) points.push_back(PointFromText(found));
        return points;
    }

    // The second faults of the pairs: after a first kill or power cut, a middle call of the sites its healing run
    // met, killed or cut off in its turn. In CI the first kill and the first power cut, in the full sweep every one.
    std::vector<Point> Pairs(const std::vector<PointReport>& tried) const {
        std::vector<Point> pairs;
        std::set<FaultAction> taken;
        for (const PointReport& report : tried) {
            const Fault& first = report.point.first;
            if (first.persistent || (first.action != FaultAction::Kill && first.action != FaultAction::Power)) continue;
            if (!FullSweep() && !taken.insert(first.action).second) continue;
            const std::vector<const CountedCall*> heal =
                FirstMiddleLast(report.healingCalls, [](const CountedCall&) { return true; });
            if (heal.empty()) continue;
            const FaultAction second = first.action == FaultAction::Kill ? FaultAction::Power : FaultAction::Kill;
            pairs.push_back({first, Fault{NameOf(*heal[heal.size() / 2]), second, false}});
        }
        return pairs;
    }

    void Try(const std::vector<Point>& points, std::vector<PointReport>& tried, std::vector<PointReport>& failing) {
        for (const Point& point : points) {
            PointReport report = RunPoint(point);
            std::cout << "[sweep] " << GetParam() << " " << point.Text() << ": "
                      << (report.faults.empty() ? "held" : "FAILED") << "\n";
            for (const std::string& fault : report.faults) std::cout << "    " << fault << "\n";
            std::cout << std::flush;
            if (!report.faults.empty()) failing.push_back(report);
            tried.push_back(std::move(report));
        }
    }

    uitest::DemoServers servers_;
    size_t m_ = 0;  // the calls of the first sound run
    std::map<std::string, int> soundFetches_;  // what the first sound run asked the file server for
    std::optional<sweep::CallName> firstApplyMove_;
};

TEST_P(FaultSweep, EveryFileStepFailedKilledOrCutOffLeavesTheFoldersWholeOnceTheLauncherRests) {
    const std::vector<CountedCall> calls = CountRun();
    ASSERT_FALSE(calls.empty());
    firstApplyMove_ = FirstApplyMove(calls);
    const std::vector<Point> byHand = ChosenByHand();
    const std::vector<Point> points = !byHand.empty() ? byHand : FullSweep() ? FullPoints(calls) : CiPoints(calls);
    std::cout << "[sweep] " << GetParam() << ": M=" << m_ << " (" << calls.size() << " met by both sound runs), "
              << points.size() << " points to try"
              << std::endl;
    std::vector<PointReport> tried;
    std::vector<PointReport> failing;
    Try(points, tried, failing);
    if (byHand.empty()) Try(Pairs(tried), tried, failing);
    std::ostringstream summary;
    summary << "[sweep] " << GetParam() << ": M=" << m_ << ", points tried " << tried.size()
            << (FullSweep() ? " (full)" : " (CI)") << ", held " << tried.size() - failing.size() << "\n";
    for (const PointReport& report : failing) {
        summary << "[sweep] " << GetParam() << " " << report.point.Text() << ":\n";
        for (const std::string& fault : report.faults) summary << "    " << fault << "\n";
    }
    std::cout << summary.str() << std::flush;
    EXPECT_TRUE(failing.empty()) << summary.str();
}

INSTANTIATE_TEST_SUITE_P(Roads, FaultSweep,
                         testing::Values("GameInstall", "GameUpdate", "LauncherUpdate", "LauncherExe", "PreDownload"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
