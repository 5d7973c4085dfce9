// The main window's web view on a real X display: the real launcher with its browser runtime (a "cef" folder
// and the engine module beside it, as the demo ships it) started again and again against nginx. Each start
// must show the activity page inside the web view's place once the page was fetched, and keep running.
// The script around it runs this once without and once with a compositor.
#include <gtest/gtest.h>
#include <json/json.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kit/view/qt_access.h"
#include "platform/process.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/window_message_tool.h"
#include "tests/ui/launcher_process.h"
#include "tests/ui/ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The demo's activity page: its background and its heading's colour are what the player sees of it.
const QColor kPageBackground(0x1d, 0x35, 0x57);
const QColor kPageText(0xf1, 0xfa, 0xee);
const char* kPage = R"html(<html><body style="margin:0;background:#1d3557;color:#f1faee;font:20px sans-serif">
<h2 style="margin:24px">Season of Embers</h2>
<p style="margin:24px">Log in every day this week for an ember chest.</p>
<p style="margin:24px"><a style="color:#ffd166" href="https://varneth.example/events/embers">Event details</a></p>
</body></html>)html";

int StartsPerRun() {
    const char* starts = std::getenv("WEB_VIEW_STARTS");
    return starts != nullptr && std::atoi(starts) > 0 ? std::atoi(starts) : 6;
}

// The web view's place in the main window's X window (the panel's offset in it and the control's place
// in the panel), laid out by this process offscreen from the same skin and fonts as the launcher's.
QRect WebViewPlace() {
    QRect place;
    uitest::LauncherUi layout;
    layout.Run([&](MainForm& main) {
        uitest::Grab(main);
        const kit::Control* view = main.FindControl("webview");
        ASSERT_NE(view, nullptr);
        const kit::Rect& r = view->GetRect();
        const QPoint panel = kit::WidgetOf(main)->PanelOffset();
        place = QRect(panel.x() + r.left, panel.y() + r.top, r.Width(), r.Height());
    });
    return place;
}

// nginx serving the gate's reply, the launcher's and the game's releases and the activity page.
class ActivityServers {
public:
    ActivityServers() : nginx_(dir_.Path() / "nginx", dir_.Path() / "www") {
        dir_.Write("www/activity/index.html", kPage);
        dir_.Write("www/launcher/release_notes.txt", "Demo launcher release notes\n");
        dir_.Write("www/launcher/launcher_version_map.txt",
                   uitest::VersionMapText("1_0_1", {{"release_notes.txt", "Demo launcher release notes\n"}}));
        dir_.Write("www/game/readme.txt", "Varneth demo release\n");
        dir_.Write("www/game/version_map.txt",
                   uitest::VersionMapText("1_0_1", {{"readme.txt", "Varneth demo release\n"}}));
    }

    bool Start() {
        if (!nginx_.Start()) return false;
        Json::Value others(Json::objectValue);
        others["DlcAddr"] = nginx_.BaseUrl() + "launcher/";
        others["ActivityAddr"] = nginx_.BaseUrl() + "activity/index.html?from=gate";
        Json::StreamWriterBuilder compact;
        compact["indentation"] = "";
        Json::Value reply(Json::objectValue);
        reply["DlcAddr"].append(nginx_.BaseUrl() + "game/");
        reply["Others"] = Json::writeString(compact, others);
        dir_.Write("www/gate/get/urls", Json::writeString(compact, reply));
        return true;
    }

    std::string Settings() const {
        return "{\"GateURLs\" : [\"" + nginx_.BaseUrl() + "gate/\"], \"TrackURL\" : \"" + nginx_.BaseUrl() + "track\"}";
    }

    // How many times the activity page was served.
    int PageLoads() const {
        std::vector<std::string> lines = nginx_.AccessLog();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("GET /activity/index.html?from=gate&lang=en ") && line.ends_with(" 200");
        }));
    }

private:
    test::TempDir dir_;
    uitest::PlainNginx nginx_;
};

// A launcher folder as the demo ships it: the launcher, the web engine module and the "cef" folder.
class WebLauncher {
public:
    explicit WebLauncher(const ActivityServers& servers) {
        fs::copy_file(uitest::BuiltLauncher(), dir_.Path() / "launcher.exe");
        fs::copy_file(fs::path(LAUNCHER_BINARY_DIR) / "kit/view/liblauncher_web_engine.so",
                      dir_.Path() / "liblauncher_web_engine.so");
        fs::create_directories(dir_.Path() / "cef");
        fs::create_directories(dir_.Path() / "Varneth Game");
        dir_.Write("save/setting.json", servers.Settings());
    }
    ~WebLauncher() { process_.Signal(SIGKILL); }

    bool Start() {
        return process_.Start({(dir_.Path() / "launcher.exe").string()}, (dir_.Path() / "log.txt").string());
    }
    bool Running() const { return process_.Running() && platform::ProcessAlive(process_.Pid()); }
    pid_t Pid() const { return process_.Pid(); }
    int Wait() { return process_.Wait(); }
    std::string Log() const { return test::TempDir::Read(dir_.Path() / "log.txt"); }

private:
    test::TempDir dir_;
    test::ChildProcess process_;
};

// The standard output of an X tool run to its end.
// Where the launcher's main window (its largest visible X window) lies on the screen; empty while none.
QRect MainWindowOnScreen(pid_t pid) {
    QRect largest;
    std::istringstream ids(uitest::AskX({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}));
    std::string id;
    while (ids >> id) {
        std::istringstream lines(uitest::AskX({"xdotool", "getwindowgeometry", "--shell", id}));
        std::string line;
        int values[4] = {};
        while (std::getline(lines, line)) {
            const char* keys[] = {"X=", "Y=", "WIDTH=", "HEIGHT="};
            for (int i = 0; i < 4; ++i) {
                if (line.starts_with(keys[i])) values[i] = std::atoi(line.c_str() + std::strlen(keys[i]));
            }
        }
        QRect window(values[0], values[1], values[2], values[3]);
        if (window.width() * window.height() > largest.width() * largest.height()) largest = window;
    }
    return largest;
}

QImage GrabScreen() {
    test::TempDir dir;
    const fs::path file = dir.Path() / "screen.png";
    test::RunProgram({"import", "-window", "root", file.string()});
    return QImage(QString::fromStdString(file.string()));
}

bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 16 && std::abs(a.green() - b.green()) <= 16 &&
           std::abs(a.blue() - b.blue()) <= 16;
}

// The page as the player sees it: its background over most of the place and its text on it.
bool PageShownIn(const QImage& screen, const QRect& place) {
    if (screen.isNull() || !screen.rect().contains(place)) return false;
    int background = 0;
    int text = 0;
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            const QColor pixel = screen.pixelColor(x, y);
            if (pixel == kPageBackground) ++background;
            else if (Near(pixel, kPageText)) ++text;
        }
    }
    return background * 2 > place.width() * place.height() && text > 100;
}

TEST(WebViewUnderX, EveryStartShowsTheActivityPageInTheWebViewsPlace) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under Xvfb";
    // The launchers' locks, windows and fonts in a folder of this test's own, apart from every other launcher.
    uitest::MachineFolder();
    const QRect place = WebViewPlace();
    ASSERT_FALSE(place.isEmpty());
    unsetenv("QT_QPA_PLATFORM");
    ActivityServers servers;
    ASSERT_TRUE(servers.Start());
    const char* picture = std::getenv("WEB_VIEW_PICTURE");

    const int starts = StartsPerRun();
    int shown = 0;
    for (int start = 1; start <= starts; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const int loadsBefore = servers.PageLoads();
        WebLauncher launcher(servers);
        ASSERT_TRUE(launcher.Start());
        ASSERT_TRUE(test::WaitFor([&] { return servers.PageLoads() > loadsBefore || !launcher.Running(); }))
            << "the activity page was never asked for\n"
            << launcher.Log();
        QImage screen;
        QRect window;
        // Once the page was served, it shows: waited for until the pictures show it or the launcher ended.
        const bool pageShown = test::WaitFor([&] {
            if (!launcher.Running()) return false;
            window = MainWindowOnScreen(launcher.Pid());
            screen = GrabScreen();
            return !window.isEmpty() && PageShownIn(screen, place.translated(window.topLeft()));
        });
        EXPECT_TRUE(pageShown) << "the web view shows no page\n" << launcher.Log();
        EXPECT_TRUE(launcher.Running()) << "the launcher ended\n" << launcher.Log();
        if (pageShown) ++shown;
        if (picture != nullptr && (pageShown || start == starts)) {
            const fs::path file = uitest::ScreenshotDir() / (std::string(picture) + ".png");
            screen.copy(window).save(QString::fromStdString(file.string()));
        }
        EXPECT_EQ(test::RunWindowMessage({"Launcher", "2028"}).code, 0);
        EXPECT_EQ(launcher.Wait(), 0) << launcher.Log();
    }
    std::printf("the page showed in %d of %d starts\n", shown, starts);
    EXPECT_EQ(shown, starts);
}

}  // namespace
