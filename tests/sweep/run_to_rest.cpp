#include "tests/sweep/run_to_rest.h"

#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "core/pending_work.h"
#include "core/second_stage.h"
#include "core/window_messages.h"
#include "platform/process.h"
#include "platform/window_directory.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/sweep/predownload_player.h"

namespace sweep {

namespace {

namespace fs = std::filesystem;

size_t GameMapRequests(const uitest::DemoServers& servers) {
    const std::vector<std::string> log = servers.FileRequests();
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& line) { return line.rfind("GET /game/version_map.txt", 0) == 0; });
}

std::optional<platform::WindowInfo> WindowOf(pid_t pid, const std::string& className) {
    for (const platform::WindowInfo& window : platform::EnumerateWindows()) {
        if (window.pid == pid && window.className == className) return window;
    }
    return std::nullopt;
}

bool BoxOf(pid_t pid) { return WindowOf(pid, "MsgBox").has_value(); }

// Asks the launcher's main window for the game road (without the game's start) again and again until the
// condition holds; a request that comes while a road runs starts nothing. False when it never held.
bool AskUntil(pid_t pid, const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + test::WaitLimit();
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        if (std::optional<platform::WindowInfo> main = WindowOf(pid, "Launcher")) {
            platform::PostWindowMessage(main->handle, MSG_SHOW_WINDOW, 1, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// An option added to the sanitizer's for the launchers started while it lives.
class ScopedAsanOption {
public:
    explicit ScopedAsanOption(const std::string& option) {
        const char* current = std::getenv("ASAN_OPTIONS");
        previous_ = current ? std::optional<std::string>(current) : std::nullopt;
        setenv("ASAN_OPTIONS", (previous_.value_or("") + ":" + option).c_str(), 1);
    }
    ~ScopedAsanOption() {
        if (previous_) setenv("ASAN_OPTIONS", previous_->c_str(), 1);
        else unsetenv("ASAN_OPTIONS");
    }
    ScopedAsanOption(const ScopedAsanOption&) = delete;
    ScopedAsanOption& operator=(const ScopedAsanOption&) = delete;

private:
    std::optional<std::string> previous_;
};

// Every hang of a run is told, not only the last.
void AddHang(RunOutcome& outcome, const std::string& what) {
    outcome.hang += (outcome.hang.empty() ? "" : "; ") + what;
}

std::set<pid_t> Children() {
    std::set<pid_t> children;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        std::istringstream list(test::TempDir::Read(task.path() / "children"));
        for (pid_t pid = 0; list >> pid;) children.insert(pid);
    }
    return children;
}

// The program a process runs, by the name the kernel keeps for it, cut to its first 15 characters as the kernel
// cuts it. Unlike the executable's link it stays readable once the process has ended and waits to be reaped.
bool RunsProgram(pid_t pid, const std::string& program) {
    std::string name = test::TempDir::Read("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n') name.pop_back();
    return !name.empty() && name == program.substr(0, 15);
}

// Waits for every child this process has taken in since `before` was listed: a second stage, a launcher that one
// restarted (asked to exit first), and the web engine's helper processes of a launcher that has ended, which may
// end after it on a busy machine, in their own way. Only the second stages' exit codes are judged.
void WaitForOrphans(const uitest::LauncherProcess& launcher, const std::set<pid_t>& before, RunOutcome& outcome) {
    const fs::path restartedExe = fs::canonical(launcher.Folder()) / kLauncherExeName;
    for (int round = 0; round < 8; ++round) {
        bool found = false;
        for (pid_t pid : Children()) {
            if (before.count(pid)) continue;
            found = true;
            std::error_code linkError;
            const bool restarted = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", linkError) == restartedExe;
            const bool secondStage = RunsProgram(pid, kSecondStageExeName);
            if (restarted) kill(pid, SIGTERM);
            std::optional<int> code = platform::WaitProcess(pid, test::WaitLimit());
            if (!code) {
                AddHang(outcome, "a program the launcher started did not end: " +
                                     fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", linkError).string());
                kill(pid, SIGKILL);
                platform::WaitProcess(pid, test::WaitLimit());
            } else if (secondStage) {
                outcome.secondStageExits.push_back(*code);
            }
        }
        if (!found) return;
    }
}

// The pre-download road at rest is the next release installed with its map true and nothing of the
// pre-download left: the update takes its files over, and the idle poll after it deletes the folder of a
// version no newer than the installed one. A pre-download that was cut is recovered as the launcher recovers
// it: the next start offers it again, to be continued without a confirmation; only a complete one leads to
// the release that takes it over. False when the launcher stopped or hung before it was complete.
bool TakeThePreDownload(const uitest::LauncherProcess& launcher, pid_t pid, uitest::DemoServers& servers,
                        const Road& road, RunOutcome& outcome) {
    const fs::path complete =
        launcher.Folder() / "update" / "predownload" / road.preDownloadVersion / "predownload_version_map.txt";
    PreDownloadPlayer player(launcher, pid);
    const PreDownloadPlayer::Outcome played =
        player.PlayUntil([&] { return fs::exists(complete); }, [&] { return !launcher.Running() || BoxOf(pid); });
    if (played == PreDownloadPlayer::Outcome::Hang) AddHang(outcome, "the pre-download did not end");
    if (played != PreDownloadPlayer::Outcome::Complete) return false;
    servers.ServeGame(road.gameServedVersion, road.gameServed);
    return true;
}

void PlacesBeside(const fs::path& root) {
    setenv("LAUNCHER_FONTS_DIR", (root / "fonts").c_str(), 1);
    setenv("LAUNCHER_REGISTRY_FILE", (root / "state" / "registry.txt").c_str(), 1);
    setenv("LAUNCHER_AUTOSTART_DIR", (root / "autostart").c_str(), 1);
}

}  // namespace

void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

RunOutcome RunToRest(uitest::LauncherProcess& launcher, uitest::DemoServers& servers, const Road& road,
                     const std::function<bool()>& met) {
    RunOutcome outcome;
    PlacesBeside(launcher.Folder().parent_path());
    // Leaks are the other suites' business; their check would only slow every exit of the sweep down.
    const ScopedAsanOption noLeakCheck("detect_leaks=0");
    size_t before = GameMapRequests(servers);
    const std::set<pid_t> children = Children();
    const pid_t pid = launcher.Start();
    outcome.launcherPid = pid;
    // Until the launcher's own road has ended the request starts nothing; once a second game road has
    // started, the first one has ended. The idle state's first poll fetches the game's map too, once, so the
    // third fetch is the one that proves a whole road. After a pre-download they count from its end.
    bool ask = true;
    if (!road.preDownloadVersion.empty() && servers.ServedGameVersion() != road.gameServedVersion) {
        ask = TakeThePreDownload(launcher, pid, servers, road, outcome);
        before = GameMapRequests(servers);
    }
    for (size_t roads = before + 1; ask && (roads <= before + 3 || (met && !met() && roads <= before + 5)); ++roads) {
        const bool rested =
            AskUntil(pid, [&] { return GameMapRequests(servers) >= roads || !launcher.Running() || BoxOf(pid); });
        if (!rested) AddHang(outcome, "the game road did not end");
        if (!rested || !launcher.Running() || BoxOf(pid)) break;
    }
    outcome.boxShown = launcher.Running() && BoxOf(pid);
    if (launcher.Running()) kill(pid, SIGTERM);
    outcome.launcherExit = launcher.Wait();
    if (!outcome.launcherExit) {
        AddHang(outcome, "the launcher did not exit");
        kill(pid, SIGKILL);
        launcher.Wait();
    }
    WaitForOrphans(launcher, children, outcome);
    return outcome;
}

}  // namespace sweep
