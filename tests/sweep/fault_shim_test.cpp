// The preload library's power cuts against a small program's file steps: what each cut keeps and what it takes
// back of the bytes written and the names moved since their last flush, and which paths it says it took.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/sweep/fault_injection.h"

namespace {

namespace fs = std::filesystem;
using sweep::FaultAction;

std::optional<std::string> Content(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    return test::TempDir::Read(file);
}

// A durable file "a" rewritten without a flush; "b" written and moved to "c", neither flushed nor its folder;
// then the cut, at the making of "z".
TEST(FaultShimPowerCut, EachCutKeepsWhatItsDiskWouldAndTellsWhatItTookBack) {
    struct Case {
        FaultAction action;
        std::string a;
        std::optional<std::string> c;
        std::set<std::string> lost;  // "bytes a", "name c"
    };
    const Case cases[] = {
        {FaultAction::Kill, "A2", "B", {}},
        {FaultAction::Power, "A", std::nullopt, {"bytes a", "bytes c", "name c", "name b"}},
        {FaultAction::LostBytes, "A", "", {"bytes a", "bytes c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sweep::ActionName(c.action));
        test::TempDir dir;
        test::TempDir work;
        const fs::path folder = fs::canonical(dir.Path());
        int code = -1;
        std::set<std::string> lost;
        {
            sweep::FaultInjection cut({folder}, {}, work.Path(), sweep::CallName{"open", (folder / "z").string(), 1},
                                      c.action, false);
            setenv("FAULT_SHIM_PROGRAMS", "shim_steps", 1);
            code = test::RunProgram({SHIM_STEPS_PROGRAM, folder.string(), "durable", "a", "A", "write", "b", "B",
                                     "rename", "b", "c", "write", "a", "A2", "touch", "z"});
            for (const sweep::TakenBack& taken : cut.LostPaths()) {
                lost.insert((taken.bytes ? "bytes " : "name ") + fs::path(taken.path).filename().string());
            }
        }
        EXPECT_EQ(code, 128 + SIGKILL);
        EXPECT_EQ(Content(folder / "a"), c.a);
        EXPECT_EQ(Content(folder / "c"), c.c);
        EXPECT_FALSE(fs::exists(folder / "b"));
        EXPECT_FALSE(fs::exists(folder / "z"));
        EXPECT_EQ(lost, c.lost);
    }
}

}  // namespace
