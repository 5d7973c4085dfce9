// Stands in for a launcher's main window in another process: lists a window of class "Launcher" with
// the property "_VRN_LAUNCHER_" holding its own handle, writes the handle to the ready file given as
// its argument, and waits until it is killed.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/named_lock.h"
#include "platform/window_directory.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    platform::WindowSpec spec;
    spec.className = "Launcher";
    spec.visible = false;
    spec.handler = [](const platform::WindowMessage&) -> uint64_t { return 0; };
    platform::WindowHandle window = platform::RegisterWindow(std::move(spec));
    if (window == platform::kNoWindow) return 3;
    // The launcher marks its main window with the single-instance name.
    platform::SetWindowProperty(window, platform::kLauncherInstanceName, window);
    {
        std::ofstream ready(std::string(argv[1]) + ".tmp");
        ready << window;
    }
    std::rename((std::string(argv[1]) + ".tmp").c_str(), argv[1]);
    for (;;) pause();
}
