#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::OpenKind;

// A launcher's folder with what a player or another program may leave in it, and a folder of the player's
// outside it that a link leads to.
class OpenWithoutWaitingTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::canonical(rootDir.Path()).string();
        rootDir.Write("file", "bytes");
        rootDir.Write("folder/inner", "inner");
        outsideDir.Write("player.bin", "the player's");
        ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0644), 0);
        fs::create_symlink(root + "/file", root + "/link_to_file");
        fs::create_directory_symlink(outsideDir.Path(), root + "/out");
        fs::create_symlink(outsideDir.Path() / "made.bin", root + "/dangling");
    }

    test::TempDir rootDir;
    test::TempDir outsideDir;
    std::string root;
};

// Each opening either gives a descriptor of the kind asked for, which then blocks as usual, or fails at once
// with the errno that says why; a refused one leaves nothing behind outside the launcher's folder.
TEST_F(OpenWithoutWaitingTest, TakesOnlyItsKindAndNoLinkBelowTheRoot) {
    struct Case {
        const char* what;
        const char* path;  // below the root folder
        int flags;
        OpenKind kind;
        bool belowRoot;  // the root given is the folder; otherwise another one, so links are followed
        int error;       // 0: opened
    };
    const Case cases[] = {
        {"a regular file", "file", O_RDONLY, OpenKind::RegularFile, true, 0},
        {"a file behind a \".\" step", "./folder/./inner", O_RDONLY, OpenKind::RegularFile, true, 0},
        {"a FIFO read", "fifo", O_RDONLY, OpenKind::RegularFile, true, EINVAL},
        {"a FIFO read outside the root", "fifo", O_RDONLY, OpenKind::RegularFile, false, EINVAL},
        {"a FIFO written without a reader", "fifo", O_WRONLY, OpenKind::RegularFile, true, ENXIO},
        {"a FIFO where a file is created", "fifo", O_RDWR | O_CREAT, OpenKind::RegularFile, true, EINVAL},
        {"a folder", "folder", O_RDONLY, OpenKind::RegularFile, true, EINVAL},
        {"a folder to flush", "folder", O_RDONLY, OpenKind::RegularFileOrFolder, true, 0},
        {"a link to a file", "link_to_file", O_RDONLY, OpenKind::RegularFile, true, ELOOP},
        {"a link to a file outside the root", "link_to_file", O_RDONLY, OpenKind::RegularFile, false, 0},
        {"a file through a folder link", "out/player.bin", O_RDONLY, OpenKind::RegularFile, true, ELOOP},
        {"a write through a folder link", "out/player.bin", O_WRONLY | O_TRUNC, OpenKind::RegularFile, true, ELOOP},
        {"a file created through a folder link", "out/made.bin", O_WRONLY | O_CREAT, OpenKind::RegularFile, true,
         ELOOP},
        {"a file created at a dangling link", "dangling", O_WRONLY | O_CREAT, OpenKind::RegularFile, true, ELOOP},
        {"a folder link outside the root", "out/player.bin", O_RDONLY, OpenKind::RegularFile, false, 0},
        {"a step back up", "folder/../file", O_RDONLY, OpenKind::RegularFile, true, EINVAL},
        {"a missing file", "missing", O_RDONLY, OpenKind::RegularFile, true, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errno = 0;
        const int fd = platform::OpenWithoutWaiting(root + "/" + c.path, c.flags, 0644,
                                                    c.belowRoot ? root : root + "_other", c.kind);
        const int error = fd < 0 ? errno : 0;
        EXPECT_EQ(error, c.error) << std::strerror(error);
        if (fd >= 0) {
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(fd);
        }
        EXPECT_FALSE(fs::exists(outsideDir.Path() / "made.bin"));
        EXPECT_EQ(test::TempDir::Read(outsideDir.Path() / "player.bin"), "the player's");
    }
}

// The calls that take a path see the same rule: a link, or a step back up, on the way below the root.
TEST_F(OpenWithoutWaitingTest, LinksOnTheWayOfAPathAreFoundBelowTheRootOnly) {
    struct Case {
        const char* path;
        bool belowRoot;
        bool link;
    };
    const Case cases[] = {
        {"folder/inner", true, false},   {"folder/not_yet/made", true, false}, {"out", true, true},
        {"out/player.bin", true, true},  {"link_to_file", true, true},         {"folder/../file", true, true},
        {"out/player.bin", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform::LinkBelowRoot(root + "/" + c.path, c.belowRoot ? root : root + "_other"), c.link);
    }
}

}  // namespace
