#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "download/file_preparer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace test {
namespace {

namespace fs = std::filesystem;

// The preparer works through its queue in order on one thread: once a file queued last stands, every file
// queued before it has had its turn.
void PrepareAndWaitFor(FilePreparer& preparer, const std::string& sentinel) {
    preparer.Prepare(sentinel);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(sentinel); }));
}

std::vector<std::string> ManyFiles(const TempDir& folder) {
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i) {
        paths.push_back(folder / ("update/d" + std::to_string(i % 30) + "/f" + std::to_string(i)));
    }
    return paths;
}

int CountExisting(const std::vector<std::string>& paths) {
    int count = 0;
    for (const std::string& path : paths) count += fs::exists(path) ? 1 : 0;
    return count;
}

TEST(FilePreparerTest, CreatesMissingFilesEmptyAndLeavesFilesThatStandAsTheyAre) {
    TempDir folder;
    folder.Write("update/partial.bin", "bytes of a download to resume");
    FilePreparer preparer;
    preparer.Prepare(folder / "update/partial.bin");
    preparer.Prepare(folder / "update/new/deeper/file.bin");
    PrepareAndWaitFor(preparer, folder / "update/last.bin");
    EXPECT_EQ(TempDir::Read(folder / "update/partial.bin"), "bytes of a download to resume");
    ASSERT_TRUE(fs::is_regular_file(folder / "update/new/deeper/file.bin"));
    EXPECT_EQ(fs::file_size(folder / "update/new/deeper/file.bin"), 0u);
}

// A claimed file is never created afterwards, even when its creation was queued far behind others; it can be
// prepared again later.
TEST(FilePreparerTest, AClaimedFileIsNotCreatedAfterTheClaim) {
    TempDir folder;
    const std::vector<std::string> paths = ManyFiles(folder);
    FilePreparer preparer;
    for (const std::string& path : paths) preparer.Prepare(path);
    preparer.Claim(paths.back());
    fs::remove(paths.back());
    PrepareAndWaitFor(preparer, folder / "update/sentinel");
    EXPECT_FALSE(fs::exists(paths.back()));
    EXPECT_EQ(CountExisting(paths), static_cast<int>(paths.size()) - 1);

    preparer.Prepare(paths.back());
    PrepareAndWaitFor(preparer, folder / "update/second sentinel");
    EXPECT_TRUE(fs::exists(paths.back()));
}

TEST(FilePreparerTest, NothingIsCreatedOnceDropAllReturns) {
    TempDir folder;
    const std::vector<std::string> paths = ManyFiles(folder);
    FilePreparer preparer;
    for (const std::string& path : paths) preparer.Prepare(path);
    preparer.DropAll();
    const int created = CountExisting(paths);
    PrepareAndWaitFor(preparer, folder / "update/sentinel");
    EXPECT_EQ(CountExisting(paths), created);
}

}  // namespace
}  // namespace test
