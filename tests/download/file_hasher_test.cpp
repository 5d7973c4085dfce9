#include "download/file_hasher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait.h"
#include "util/md5.h"

namespace {

// Files of every size around the hasher's read piece and slice, all begun at once so that its threads share
// them: each digest is its own file's.
TEST(FileHasherTest, FilesHashedAtOnceGetTheirOwnDigests) {
    test::TempDir dir;
    const std::vector<size_t> sizes = {1,           (64 << 10) - 1, 64 << 10,          (64 << 10) + 1,
                                       4 << 20,     (4 << 20) + 1,  (9 << 20) + 12345, 3000};
    std::vector<std::string> paths;
    std::vector<std::string> digests;
    FileHasher hasher;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string bytes = test::MakeBytes(sizes[i], static_cast<uint32_t>(i + 1));
        paths.push_back(dir.Write("file" + std::to_string(i), bytes).string());
        digests.push_back(Md5OfBytes(bytes.data(), bytes.size()));
        hasher.Begin(paths.back(), static_cast<int64_t>(sizes[i]));
        hasher.Extend(paths.back(), static_cast<int64_t>(sizes[i]));
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::optional<std::string> digest;
        EXPECT_TRUE(test::WaitFor([&] { return (digest = hasher.Result(paths[i])).has_value(); })) << sizes[i];
        EXPECT_EQ(digest.value_or("none"), digests[i]) << sizes[i];
    }
}

// A pipe put where a file was listed fails the file's digest; no thread waits for a writer.
TEST(FileHasherTest, APipeWhereTheFileWasFailsItsDigest) {
    test::TempDir dir;
    const std::string pipe = (dir.Path() / "data.bin").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    FileHasher hasher;
    hasher.Begin(pipe, 10);
    hasher.Extend(pipe, 10);
    std::optional<std::string> digest;
    const bool answered = test::WaitFor([&] { return (digest = hasher.Result(pipe)).has_value(); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(digest.value_or("none"), "");
    // A thread still held by the pipe is let go, so that the hasher can end.
    if (!answered) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
}

}  // namespace
