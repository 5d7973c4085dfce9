/*
 * Tests the launcher's make_version command-line mode by running a copy of the built executable
 * from a temporary release folder, with its working directory set to a second, empty folder. Each
 * run's exit code is checked. The map it leaves is then compared with the one
 * MakeLauncherVersionMap writes for the same folder, so the mode and the builder must agree byte
 * for byte. A second case blocks the map's path with a folder and expects a nonzero exit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/make_version.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

// The launcher executable run as "launcher.exe make_version <version>" from a copy in a release folder.
class MakeVersionMode : public ::testing::Test {
protected:
    void SetUp() override {
        // Copying the real executable into the release folder makes launcher.exe one of the listed
        // files, which the map check below looks for.
        std::filesystem::copy_file(CORE_LAUNCHER_EXE, release_.Path() / "launcher.exe");
        release_.Write("resources.zip", "zip");
        release_.Write("LomaN.ttf", "n");
        release_.Write("LomaB.ttf", "b");
        release_.Write("SourceHanSansCNRegular.ttf", "r");
        release_.Write("SourceHanSansCNBold.ttf", "bold");
        // Nested files under cef test the recursive listing; they appear in the map as
        // forward-slash paths relative to the folder.
        release_.Write("cef/libcef.so", "cef");
        release_.Write("cef/locales/en-US.pak", "pak");
    }

    int Run(const std::vector<std::string>& args) {
        // Started from elsewhere: the mode works in the executable's own folder.
        platform::SpawnOptions options;
        options.workingDir = elsewhere_.Path().string();
        auto pid = platform::SpawnProcess((release_.Path() / "launcher.exe").string(), args, options);
        if (!pid) return -1;
        auto code = platform::WaitProcess(*pid, test::WaitLimit());
        return code ? *code : -1;
    }

    std::string Map() const { return test::TempDir::Read(release_.Path() / "launcher_version_map.txt"); }

    test::TempDir release_;
    test::TempDir elsewhere_;
};

TEST_F(MakeVersionMode, WritesTheSameMapAsTheBuilderAndExitsZero) {
    // The empty version must come out as the default "1.0.0" in the map.
    for (const char* version : {"2_3_4", ""}) {
        ASSERT_EQ(Run({"make_version", version}), 0) << version;
        std::string written = Map();
        // The builder rewrites the same file, so the mode's map has to be read into written before
        // this call.
        ASSERT_EQ(MakeLauncherVersionMap(version, release_.Path().string()), 0);
        EXPECT_EQ(written, Map()) << version;
        EXPECT_NE(written.find("\t\t\"cef/locales/en-US.pak\" : \n"), std::string::npos);
        EXPECT_NE(written.find("\t\t\"launcher.exe\" : \n"), std::string::npos);
        EXPECT_NE(written.find(std::string("\"version\" : \"") + (*version ? version : "1.0.0") + "\"\n}"),
                  std::string::npos);
        // The mode left nothing in the folder it was started from.
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere_.Path()));
    }
}

TEST_F(MakeVersionMode, ExitsNonZeroWhenTheMapCannotBeWritten) {
    std::filesystem::create_directories(release_.Path() / "launcher_version_map.txt" / "held");
    EXPECT_NE(Run({"make_version", "2_3_4"}), 0);
}

}  // namespace
