#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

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
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace apptest {

using namespace std::chrono_literals;
using test::WaitFor;

// One runtime folder (locks, window directory, registry) and one fonts folder for the whole test
// process and the launchers it starts.
inline std::string RuntimeFolder() { return (test::IsolatedProcessFolder() / "runtime").string(); }

using test::LauncherFolder;

}  // namespace apptest
