#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/isolated_launcher.h"
#include "tests/support/launcher_folder.h"
#include "tests/support/processes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace applytest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::WaitFor;

// The per-user places of the platform layer (locks, windows, registry, fonts, autostart) in one
// temporary folder for the test process and every program it starts.
inline const fs::path& MachineFolder() { return test::IsolatedProcessFolder(); }

inline std::string BuiltLauncher() { return std::string(LAUNCHER_BINARY_DIR) + "/app/launcher.exe"; }
inline std::string BuiltGameStub() { return std::string(LAUNCHER_BINARY_DIR) + "/tools/game_stub/VOSK.exe"; }

inline std::string ReadFile(const fs::path& path) { return test::TempDir::Read(path); }

inline bool IsExecutable(const fs::path& path) {
    std::error_code error;
    return (fs::status(path, error).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

using test::ProcessesRunning;

using test::LauncherFolder;

// Ends every process running the file and waits until they are gone.
inline void EndAll(const fs::path& executable) { test::EndProcessesRunning(executable); }

}  // namespace applytest
