/*
 * Drives a launcher UI test by running a game process in the launcher's game folder and clicking
 * through the launcher's pre-download offer with xdotool until a caller's condition holds.
 * LayOutTheOffer runs a layout probe and stores the offer button's position and the panel's size
 * in a shared static layout, which ClickTheOffer later maps onto the launcher's live main window,
 * so it must run before any click. The constructor spawns the game with environment variables
 * naming a record file, and LastStatus reads that file back. PlayUntil polls, confirming any open
 * confirmation form with Return and clicking the offer again while the recorded status is
 * unchanged, until a deadline.
 */
#include "tests/sweep/predownload_player.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "core/window_messages.h"
#include "platform/process.h"
#include "platform/window_directory.h"
#include "tests/support/child_process.h"
#include "tests/support/wait.h"

namespace sweep {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct OfferLayout {
    int x = 0, y = 0;                     // the button's centre in the panel
    int panelWidth = 0, panelHeight = 0;  // the panel, centred in the main window's X window
};
// A function-local static, so the layout LayOutTheOffer parses persists for every later
// ClickTheOffer; fields stay zero if the probe never reports them.
OfferLayout& Layout() {
    static OfferLayout layout;
    return layout;
}

// Sets the variable while it lives, or unsets it for an empty value.
class ScopedVariable {
public:
    // The current value is saved first so the destructor can restore it, or unset it if it was
    // absent; because an empty value means unset, this cannot set a variable to the empty string.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        const char* current = std::getenv(name);
        previous_ = current ? std::optional<std::string>(current) : std::nullopt;
        if (value.empty()) unsetenv(name);
        else setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (previous_) setenv(name_, previous_->c_str(), 1);
        else unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> previous_;
};

// An X tool run to its end within a time-out of its own (a window that never becomes active), without the
// preload library; its output.
std::string RunX(std::vector<std::string> argv) {
    // The preload library is cleared so the X tool runs without it, and it is restored when this
    // returns.
    const ScopedVariable preload("LD_PRELOAD", "");
    test::TempDir out;
    // timeout 10 bounds each call, such as windowactivate --sync on a window that never activates,
    // so one stuck call cannot stall the polling loop.
    argv.insert(argv.begin(), {"timeout", "10", "xdotool"});
    test::RunProgram(argv, (out.Path() / "out.txt").string());
    return test::TempDir::Read(out.Path() / "out.txt");
}

// The launcher's visible X window of the form's class, or empty.
std::string XWindowOf(pid_t pid, const std::string& className) {
    // The anchors make the class match exactly, and only the first window id printed is taken.
    std::istringstream lines(
        RunX({"search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--class", "^" + className + "$"}));
    std::string id;
    std::getline(lines, id);
    return id;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry GeometryOf(const std::string& window) {
    // --shell prints KEY=value lines; other keys are ignored, and a missing key stays 0, as it
    // does when the query fails.
    std::istringstream lines(RunX({"getwindowgeometry", "--shell", window}));
    Geometry g;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const int value = std::atoi(line.c_str() + eq + 1);
        const std::string key = line.substr(0, eq);
        if (key == "X") g.x = value;
        else if (key == "Y") g.y = value;
        else if (key == "WIDTH") g.width = value;
        else if (key == "HEIGHT") g.height = value;
    }
    return g;
}

}  // namespace

bool LayOutTheOffer() {
    test::TempDir out;
    test::RunProgram(
        {std::string(LAUNCHER_BINARY_DIR) + "/tests/ui/status_layout_probe", (out.Path() / "game").string()},
        (out.Path() / "layout.txt").string());
    std::istringstream lines(test::TempDir::Read(out.Path() / "layout.txt"));
    // The probe's own warnings may come between its lines.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        int a = 0, b = 0;
        // A line that does not parse as a name followed by two integers is skipped.
        if (!(words >> name >> a >> b)) continue;
        // predlc_offer gives the button's centre and main_panel gives the panel's size; a later
        // line with the same name overwrites an earlier one.
        if (name == "predlc_offer") Layout().x = a, Layout().y = b;
        if (name == "main_panel") Layout().panelWidth = a, Layout().panelHeight = b;
    }
    // Only the panel width and the button's x are checked for success.
    return Layout().panelWidth > 0 && Layout().x > 0;
}

PreDownloadPlayer::PreDownloadPlayer(const uitest::LauncherProcess& launcher, pid_t launcherPid)
    : launcherPid_(launcherPid) {
    // The stand-in is the player's game, not the launcher's: the preload library stays out of it.
    const ScopedVariable preload("LD_PRELOAD", "");
    // Each variable is set only during the spawn, so the child inherits it and the test process is
    // left as it was.
    const ScopedVariable record("VOSK_STUB_RECORD", (records_.Path() / "record.txt").string());
    const ScopedVariable query("VOSK_STUB_QUERY_MS", "200");
    const ScopedVariable wait("VOSK_STUB_LAUNCHER_WAIT_MS", std::to_string(test::WaitLimit().count()));
    const ScopedVariable lifetime("VOSK_STUB_LIFETIME_MS", std::to_string(4 * test::WaitLimit().count()));
    platform::SpawnOptions options;
    options.workingDir = launcher.GameFolder().string();
    // A failed spawn leaves game_ at -1, which the destructor skips and PlayUntil reports as a
    // hang.
    game_ = platform::SpawnProcess((launcher.GameFolder() / "VOSK.exe").string(), {"empty"}, options).value_or(-1);
}

PreDownloadPlayer::~PreDownloadPlayer() {
    if (game_ <= 0) return;
    // SIGTERM is sent first with one wait limit to exit, then SIGKILL with a second wait to reap
    // the process.
    kill(game_, SIGTERM);
    if (!platform::WaitProcess(game_, test::WaitLimit())) {
        kill(game_, SIGKILL);
        platform::WaitProcess(game_, test::WaitLimit());
    }
}

// The status the launcher answered last ("received <message> <wParam> <lParam>"), -1 before any.
int PreDownloadPlayer::LastStatus() const {
    // The whole record is reread on every call; lines with other messages or that do not parse are
    // ignored.
    std::istringstream lines(test::TempDir::Read(records_.Path() / "record.txt"));
    int status = -1;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string word;
        uint64_t message = 0, w = 0, l = 0;
        if (in >> word >> message >> w >> l && word == "received" && message == MSG_PREDLC_STATUS) {
            status = static_cast<int>(l);
        }
    }
    return status;
}

void PreDownloadPlayer::ClickTheOffer() const {
    const std::string main = XWindowOf(launcherPid_, "Launcher");
    // Without a visible main window nothing is clicked, and PlayUntil tries again on a later
    // round.
    if (main.empty()) return;
    const Geometry at = GeometryOf(main);
    const OfferLayout& offer = Layout();
    // The panel is centred in the window and the button's offset is added: with the window at x
    // 100 and width 800, and a panel width of 600, a button at x 50 lands at 100 + 100 + 50 = 250.
    const int x = at.x + (at.width - offer.panelWidth) / 2 + offer.x;
    const int y = at.y + (at.height - offer.panelHeight) / 2 + offer.y;
    RunX({"windowactivate", "--sync", main, "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "click",
          "1"});
}

PreDownloadPlayer::Outcome PreDownloadPlayer::PlayUntil(const std::function<bool()>& complete,
                                                        const std::function<bool()>& stopped) {
    // There is one deadline for the whole loop; each round tests complete first, then stopped.
    const auto end = std::chrono::steady_clock::now() + test::WaitLimit();
    std::optional<std::chrono::steady_clock::time_point> clicked;
    while (!complete()) {
        if (stopped()) return Outcome::Stopped;
        const auto now = std::chrono::steady_clock::now();
        if (now > end || game_ <= 0) return Outcome::Hang;
        const std::string confirmation = XWindowOf(launcherPid_, "PreDlcForm");
        if (!confirmation.empty()) {
            // An open confirmation form is accepted with Return, and the round ends after a
            // one-second wait without clicking the offer.
            RunX({"windowactivate", "--sync", confirmation, "sleep", "0.2", "key", "Return"});
            std::this_thread::sleep_for(1s);
            continue;
        }
        // A click the busy launcher missed is clicked again; one it took disables the button until the page
        // changes.
        if (LastStatus() == PreDlcStatusBefore && (!clicked || now - *clicked > 3s)) {
            ClickTheOffer();
            clicked = now;
        }
        std::this_thread::sleep_for(200ms);
    }
    return Outcome::Complete;
}

}  // namespace sweep
