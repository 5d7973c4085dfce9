/*
 * Entry point: forwards the arguments to LauncherMain and returns its exit code.
 */
#include "app/launcher_main.h"

int main(int argc, char** argv) { return LauncherMain(argc, argv); }
