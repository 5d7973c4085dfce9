// Every file-changing call of every road, failed and killed in turn: the real launcher (and its second stage)
// runs with the preload library, which fails call N with ENOSPC or EIO or kills the process at it; then the
// launcher runs on a sound disk until it rests, and the folders must be whole. A count run gives M, the
// number of calls. CI tries one call of each site (kind and place: the site's first call or its last, failed
// with ENOSPC, killed or failed with EIO, in turn); FAULT_SWEEP_FULL=1 (tools/fault_sweep.sh) tries every N
// with every action, but for the calls amid a run of the same call on one file. The pre-download road needs the
// player's clicks, given with real X input: it runs on an X display (its CTest case under Xvfb) and is skipped
// without one.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/sweep/fault_injection.h"
#include "tests/sweep/predownload_player.h"
#include "tests/sweep/run_to_rest.h"
#include "tests/sweep/sweep_roads.h"
#include "tests/ui/launcher_process.h"

namespace {

namespace fs = std::filesystem;
using sweep::CountedCall;
using sweep::FaultAction;

struct Point {
    int64_t call = 0;
    FaultAction action = FaultAction::None;
};

struct PointReport {
    Point point;
    std::string site;  // the call that met the fault, as the run saw it
    std::vector<std::string> faults;
};

// FAULT_SWEEP_CALLS="7,12": only these calls, with every action (to go back to points a sweep found).
std::vector<int64_t> ChosenByHand() {
    std::vector<int64_t> calls;
    const char* text = std::getenv("FAULT_SWEEP_CALLS");
    std::istringstream list(text ? text : "");
    for (std::string item; std::getline(list, item, ',');) {
        if (!item.empty()) calls.push_back(std::stoll(item));
    }
    return calls;
}

bool FullSweep() {
    const char* full = std::getenv("FAULT_SWEEP_FULL");
    return full != nullptr && std::string(full) == "1";
}

// A launcher folder of its own with the road's start.
class Stand {
public:
    Stand(const uitest::DemoServers& servers, const sweep::Road& road) : launcher(servers, "L") {
        sweep::Seed(road, launcher);
    }
    fs::path Root() const { return fs::canonical(launcher.Folder().parent_path()); }
    std::vector<fs::path> Watched() const { return {Root() / "L", Root() / "fonts"}; }
    // The browser runtime's own data folder: its cache is none of the roads' files.
    std::vector<fs::path> Skipped() const { return {Root() / "L" / "cef_temp"}; }

    uitest::LauncherProcess launcher;
};

void CheckOutcome(const std::string& run, const sweep::RunOutcome& outcome, const std::set<int>& killed,
                  std::vector<std::string>& faults) {
    if (!outcome.hang.empty()) faults.push_back(run + ": " + outcome.hang);
    const int launcherExpected = killed.count(outcome.launcherPid) ? 128 + SIGKILL : 0;
    if (outcome.launcherExit && *outcome.launcherExit != launcherExpected) {
        faults.push_back(run + ": the launcher ended with " + std::to_string(*outcome.launcherExit));
    }
    for (int code : outcome.secondStageExits) {
        if (code != 0 && !(code == 128 + SIGKILL && !killed.empty())) {
            faults.push_back(run + ": a second stage ended with " + std::to_string(code));
        }
    }
}

std::set<int> KilledProcesses(const std::vector<CountedCall>& calls, FaultAction action) {
    std::set<int> killed;
    for (const CountedCall& call : calls) {
        if (call.faulted && action == FaultAction::Kill) killed.insert(call.pid);
    }
    return killed;
}

// Whether call n is amid a run of the same call on the same file (the 64 KiB writes of one copy), past its
// first two and before its last: those leave the file as the calls beside them do, only longer.
bool InsideARun(const std::vector<CountedCall>& calls, int64_t n) {
    const auto same = [&](int64_t a, int64_t b) {
        const CountedCall& x = calls[static_cast<size_t>(a - 1)];
        const CountedCall& y = calls[static_cast<size_t>(b - 1)];
        return x.kind == y.kind && x.path == y.path && x.pid == y.pid;
    };
    const int64_t m = static_cast<int64_t>(calls.size());
    return n > 2 && n < m && same(n, n - 1) && same(n - 1, n - 2) && same(n, n + 1);
}

// Whether a coarse site ("kind place") lies in the place.
bool AtPlace(const std::string& site, const std::string& place) {
    return site.size() > place.size() &&
           site.compare(site.size() - place.size() - 1, std::string::npos, " " + place) == 0;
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

    // The sound run under the shim that counts only; the road must hold on it. Each call's coarse site is
    // taken while the folders are still there.
    std::vector<CountedCall> CountRun() {
        sweep::ServeStart(Road(), servers_);
        Stand stand(servers_, Road());
        sweep::FaultInjection counting(stand.Watched(), stand.Skipped(), stand.Root() / "work", 0, FaultAction::None);
        const sweep::RunOutcome outcome = sweep::RunToRest(stand.launcher, servers_, Road());
        std::vector<std::string> faults;
        CheckOutcome("count run", outcome, {}, faults);
        if (outcome.boxShown && !Road().offersRestart) faults.push_back("count run: a box was shown");
        for (const std::string& fault : sweep::RestedFaults(Road(), stand.launcher)) faults.push_back(fault);
        EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
        std::vector<CountedCall> calls = counting.Calls();
        for (const CountedCall& call : calls) sites_[call.number] = sweep::CoarseSite(call, stand.Root());
        return calls;
    }

    PointReport RunPoint(const Point& point) {
        PointReport report{point, "not met in this run", {}};
        sweep::ServeStart(Road(), servers_);
        Stand stand(servers_, Road());
        std::set<int> killed;
        {
            sweep::FaultInjection injection(stand.Watched(), stand.Skipped(), stand.Root() / "work", point.call,
                                            point.action);
            const sweep::RunOutcome outcome = sweep::RunToRest(stand.launcher, servers_, Road());
            const std::vector<CountedCall> calls = injection.Calls();
            killed = KilledProcesses(calls, point.action);
            for (const CountedCall& call : calls) {
                if (call.faulted) report.site = sweep::CallSite(call, stand.Root());
            }
            CheckOutcome("faulted run", outcome, killed, report.faults);
        }
        for (const std::string& fault : sweep::ClaimedFaults(Road(), stand.launcher)) {
            report.faults.push_back("after the fault: " + fault);
        }
        const sweep::RunOutcome sound = sweep::RunToRest(stand.launcher, servers_, Road());
        CheckOutcome("sound run", sound, {}, report.faults);
        if (sound.boxShown && !Road().offersRestart) report.faults.push_back("sound run: a box was shown");
        for (const std::string& fault : sweep::RestedFaults(Road(), stand.launcher)) {
            report.faults.push_back("at rest: " + fault);
        }
        return report;
    }

    // Every N with every action in the full sweep; in CI one call of each site.
    std::vector<Point> Points(const std::vector<CountedCall>& calls) const {
        const int64_t m = static_cast<int64_t>(calls.size());
        std::vector<Point> points;
        const std::vector<int64_t> byHand = ChosenByHand();
        if (!byHand.empty() || FullSweep()) {
            std::vector<int64_t> all(byHand);
            for (int64_t n = 1; byHand.empty() && n <= m; ++n) {
                if (!InsideARun(calls, n)) all.push_back(n);
            }
            for (int64_t n : all) {
                for (FaultAction action : {FaultAction::Enospc, FaultAction::Eio, FaultAction::Kill}) {
                    points.push_back({n, action});
                }
            }
            return points;
        }
        // In the order the sites first meet a call: each site's first call or its last one in turn, with the
        // actions in turn.
        std::vector<std::string> order;
        std::map<std::string, std::pair<int64_t, int64_t>> sites;
        for (const auto& [n, site] : sites_) {
            if (!TriedInCi(n, site)) continue;
            auto [it, fresh] = sites.try_emplace(site, n, n);
            if (fresh) order.push_back(site);
            else it->second.second = n;
        }
        const FaultAction turns[] = {FaultAction::Enospc, FaultAction::Kill, FaultAction::Eio};
        for (size_t i = 0; i < order.size(); ++i) {
            const auto [first, last] = sites.at(order[i]);
            points.push_back({i % 2 == 0 ? first : last, turns[i % 3]});
        }
        return points;
    }

    // The pre-download road starts as every road does and ends with the apply of a game update, whose sites the
    // other roads try: in CI it takes the calls in the pre-download folder and in the update folder from its
    // first one in the pre-download folder on.
    bool TriedInCi(int64_t n, const std::string& site) const {
        if (Road().preDownloadVersion.empty()) return true;
        int64_t first = 0;
        for (const auto& [call, each] : sites_) {
            if (first == 0 && AtPlace(each, "predownload")) first = call;
        }
        return first > 0 && n >= first && (AtPlace(site, "predownload") || AtPlace(site, "update"));
    }

    std::string Described(const std::string& fault) const;

    uitest::DemoServers servers_;
    std::map<int64_t, std::string> sites_;
};

// A fault's line in the report.
std::string FaultSweep::Described(const std::string& fault) const { return "    " + fault + "\n"; }

TEST_P(FaultSweep, EveryFileStepFailedOrKilledLeavesTheFoldersWholeOnceTheLauncherRests) {
    const std::vector<CountedCall> calls = CountRun();
    ASSERT_FALSE(calls.empty());
    const std::vector<Point> points = Points(calls);
    std::cout << "[sweep] " << GetParam() << ": M=" << calls.size() << ", " << points.size() << " points to try"
              << std::endl;
    std::vector<PointReport> failing;
    for (const Point& point : points) {
        PointReport report = RunPoint(point);
        std::cout << "[sweep] " << GetParam() << " call " << point.call << " " << sweep::ActionName(point.action)
                  << " (" << report.site << "): " << (report.faults.empty() ? "held" : "FAILED") << "\n";
        for (const std::string& fault : report.faults) std::cout << Described(fault);
        std::cout << std::flush;
        if (!report.faults.empty()) failing.push_back(std::move(report));
    }
    std::ostringstream summary;
    summary << "[sweep] " << GetParam() << ": M=" << calls.size() << ", points tried " << points.size()
            << (FullSweep() ? " (full)" : " (CI)") << ", held " << points.size() - failing.size() << "\n";
    for (const PointReport& report : failing) {
        summary << "[sweep] " << GetParam() << " call " << report.point.call << " "
                << sweep::ActionName(report.point.action) << " (" << report.site << "):";
        summary << "\n";
        for (const std::string& fault : report.faults) summary << Described(fault);
    }
    std::cout << summary.str() << std::flush;
    EXPECT_TRUE(failing.empty()) << summary.str();
}

INSTANTIATE_TEST_SUITE_P(Roads, FaultSweep,
                         testing::Values("GameInstall", "GameUpdate", "LauncherUpdate", "PreDownload"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
