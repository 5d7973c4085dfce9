/*
 * Checks when FileFlusher counts a path as durable: only after a Flush of the file as it stands. A
 * WriteBack of a range does not count, a missing file does not count, and a Forget undoes any
 * flush until the path is flushed again. Each table case runs its steps on a fresh flusher and
 * folder, then calls WaitIdle before reading IsDurable. A second test queues 200 flushes and
 * expects one WaitIdle to cover them all.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "download/file_flusher.h"
#include "tests/support/temp_dir.h"

namespace test {
namespace {

// What is asked of the flusher for one file, and whether the file then counts as durable.
struct FlushCase {
    const char* name;
    bool fileExists;
    std::function<void(FileFlusher&, const std::string&)> steps;
    bool durable;
};

// Lets gtest show a failing case by its name instead of dumping the struct's bytes, which include
// the std::function.
void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.name; }

class FlushTable : public ::testing::TestWithParam<FlushCase> {};

TEST_P(FlushTable, DurableOnlyAfterAFlushOfTheFileAsItStands) {
    const FlushCase& c = GetParam();
    TempDir folder;
    const std::string path = folder / "update/file.bin";
    // 100000 bytes is more than the 65536 that OnlyWrittenBack writes back, so that case covers
    // only part of the file.
    if (c.fileExists) folder.Write("update/file.bin", std::string(100000, 'x'));
    FileFlusher flusher;
    c.steps(flusher, path);
    flusher.WaitIdle();
    EXPECT_EQ(flusher.IsDurable(path), c.durable);
    // A path that was never flushed stays not durable, so the flusher keeps its record per path.
    EXPECT_FALSE(flusher.IsDurable(folder / "update/other.bin"));
}

// The last argument makes each case's name its test name, so the names must be unique and usable
// as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Files, FlushTable,
    ::testing::Values(FlushCase{"Flushed", true, [](FileFlusher& f, const std::string& p) { f.Flush(p); }, true},
                      FlushCase{"OnlyWrittenBack", true,
                                [](FileFlusher& f, const std::string& p) { f.WriteBack(p, 0, 65536); }, false},
                      FlushCase{"Missing", false, [](FileFlusher& f, const std::string& p) { f.Flush(p); }, false},
                      // Forgotten while its flush may still be queued or under way: that flush no longer counts.
                      FlushCase{"ForgottenAfterTheFlushWasAsked", true,
                                [](FileFlusher& f, const std::string& p) {
                                    f.Flush(p);
                                    f.Forget(p);
                                },
                                false},
                      FlushCase{"ForgottenAfterTheFlushWasDone", true,
                                [](FileFlusher& f, const std::string& p) {
                                    f.Flush(p);
                                    // Here the flush has already finished, so Forget must also
                                    // clear a durability that was already recorded.
                                    f.WaitIdle();
                                    f.Forget(p);
                                },
                                false},
                      FlushCase{"FlushedAgainAfterForget", true,
                                [](FileFlusher& f, const std::string& p) {
                                    f.Flush(p);
                                    f.Forget(p);
                                    // A Flush after Forget counts again; the forgotten earlier
                                    // flush must not cancel it.
                                    f.Flush(p);
                                },
                                true}),
    [](const ::testing::TestParamInfo<FlushCase>& info) { return std::string(info.param.name); });

TEST(FileFlusherTest, WaitsForEveryFileOfABatch) {
    TempDir folder;
    FileFlusher flusher;
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i) {
        paths.push_back(folder.Write("batch/f" + std::to_string(i) + ".bin", std::string(4096, 'a' + i % 26)).string());
        flusher.Flush(paths.back());
    }
    flusher.WaitIdle();
    for (const std::string& path : paths) EXPECT_TRUE(flusher.IsDurable(path)) << path;
}

}  // namespace
}  // namespace test
