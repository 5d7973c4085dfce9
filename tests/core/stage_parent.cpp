// Stands in for the launcher that starts a second-stage run. Every run appends a line to "runs.txt" in
// its working folder. Given a go file and a program with its arguments, it starts that program and ends
// only once the go file exists (at most a minute later).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

int main(int argc, char** argv) {
    { std::ofstream("runs.txt", std::ios::app) << "run\n"; }
    if (argc < 3) return 0;
    const std::vector<std::string> args(argv + 3, argv + argc);
    if (!platform::SpawnProcess(argv[2], args)) return 1;
    for (int i = 0; i < 6000 && !std::filesystem::exists(argv[1]); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
