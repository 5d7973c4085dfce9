// Runs the launcher's start-up of its settings in the folder it was copied to, so a test can see what a
// first run writes. Exit code 10 after a first run, 0 otherwise.
#include "core/launcher_data.h"

int main() {
    LauncherData data;
    data.Init();
    return data.firstRun && data.askCloseBehaviour ? 10 : 0;
}
