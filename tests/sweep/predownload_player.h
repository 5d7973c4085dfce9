#pragma once

// The player's side of a pre-download, from outside the real launcher on an X display. The game stand-in runs
// from the game folder and asks the launcher for the pre-download's status as the game does while its panel is
// open; when the launcher answers with the offer, the offer's button is clicked with real X input, and the
// confirmation the launcher opens is answered with Return. An unfinished pre-download resumes on the same click
// without a confirmation.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/ui/launcher_process.h"

namespace sweep {

// Where the offer's button lies in the main window's panel, as the layout probe lays it out; read once, before
// any launcher of the sweep starts. False when the probe gave no place.
bool LayOutTheOffer();

class PreDownloadPlayer {
public:
    // Starts the stand-in; the launcher with this pid runs already.
    PreDownloadPlayer(const uitest::LauncherProcess& launcher, pid_t launcherPid);
    ~PreDownloadPlayer();  // ends the stand-in
    PreDownloadPlayer(const PreDownloadPlayer&) = delete;
    PreDownloadPlayer& operator=(const PreDownloadPlayer&) = delete;

    enum class Outcome { Complete, Stopped, Hang };
    // Takes the offer, as often as the launcher makes it, until `complete` holds, or `stopped` does first.
    Outcome PlayUntil(const std::function<bool()>& complete, const std::function<bool()>& stopped);

private:
    int LastStatus() const;
    void ClickTheOffer() const;

    pid_t launcherPid_;
    test::TempDir records_;
    pid_t game_ = -1;
};

}  // namespace sweep
