#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "download/chunk_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace test {
namespace {

// Two transfers hand over pieces of every size in turn, more than the writer may hold at once: each file gets
// its bytes at their offsets, and once drained each stream's written offset is its end.
TEST(ChunkWriterTest, InterleavedStreamsReachTheirFilesWhole) {
    TempDir folder;
    const std::string bytes = MakeBytes(24 << 20, 5);
    const int64_t starts[] = {0, 4096};
    int fds[2];
    ChunkWriter writer;
    std::shared_ptr<WriteStream> streams[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = ::open((folder / ("f" + std::to_string(i))).c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fds[i], 0);
        streams[i] = writer.Open(fds[i], starts[i]);
    }
    int64_t at[2] = {starts[0], starts[1]};
    for (size_t piece = 1; at[0] < static_cast<int64_t>(bytes.size()) || at[1] < static_cast<int64_t>(bytes.size());
         piece = piece * 7 % 100003 + 1) {
        for (int i = 0; i < 2; ++i) {
            const size_t n = std::min(piece, bytes.size() - static_cast<size_t>(at[i]));
            if (n == 0) continue;
            ASSERT_TRUE(writer.Write(streams[i], at[i], bytes.data() + at[i], n));
            at[i] += static_cast<int64_t>(n);
        }
    }
    for (int i = 0; i < 2; ++i) {
        writer.Drain(*streams[i]);
        EXPECT_EQ(streams[i]->written.load(), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(streams[i]->error.load(), 0);
        ::close(fds[i]);
        const std::string written = TempDir::Read(folder / ("f" + std::to_string(i)));
        ASSERT_EQ(written.size(), bytes.size());
        EXPECT_TRUE(written.compare(static_cast<size_t>(starts[i]), std::string::npos, bytes,
                                    static_cast<size_t>(starts[i])) == 0);
    }
}

// A write that fails stops its stream where its file's bytes end and refuses what comes after; a stream
// beside it goes on.
TEST(ChunkWriterTest, FailedWriteEndsOnlyItsStream) {
    TempDir folder;
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const int sound = ::open((folder / "sound").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(sound, 0);
    const std::string bytes = MakeBytes(3 << 20, 9);
    ChunkWriter writer;
    const std::shared_ptr<WriteStream> failing = writer.Open(full, 1000);
    const std::shared_ptr<WriteStream> going = writer.Open(sound, 0);
    EXPECT_TRUE(writer.Write(failing, 1000, bytes.data(), 5000));
    writer.Drain(*failing);
    EXPECT_EQ(failing->error.load(), ENOSPC);
    EXPECT_EQ(failing->written.load(), 1000);
    EXPECT_FALSE(writer.Write(failing, 6000, bytes.data(), 5000));
    EXPECT_TRUE(writer.Write(going, 0, bytes.data(), bytes.size()));
    writer.Drain(*going);
    EXPECT_EQ(going->written.load(), static_cast<int64_t>(bytes.size()));
    ::close(full);
    ::close(sound);
    EXPECT_TRUE(TempDir::Read(folder / "sound") == bytes);
}

}  // namespace
}  // namespace test
