// Stands in for a launcher whose UI thread is idle or busy when it is asked to stop: SIGTERM and SIGINT
// ask it to quit through the launcher's own QuitOnSignals, with the grace given. "idle": the UI thread
// quits as soon as it is asked, disarms the watchdog as the launcher does when its loop has ended, and its
// exit's work then lasts past the grace before it returns 0; "busy": it never comes back to look. It writes
// the ready file given once the signals are taken.
//   busy_ui_stand_in idle|busy READY_FILE GRACE_MS
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/quit_signals.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const bool busy = std::string(argv[1]) == "busy";
    const std::chrono::milliseconds grace(std::atoi(argv[3]));
    std::atomic<bool> quitAsked{false};
    {
        QuitOnSignals quitOnSignals([&quitAsked] { quitAsked = true; }, grace);
        {
            std::ofstream ready(std::string(argv[2]) + ".tmp");
        }
        std::rename((std::string(argv[2]) + ".tmp").c_str(), argv[2]);
        while (busy || !quitAsked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        quitOnSignals.Disarm();
        std::this_thread::sleep_for(2 * grace);
    }
    return 0;
}
