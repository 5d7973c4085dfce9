/*
 * Tests the file helpers of util/files.h against real trees built in temporary folders. The
 * helpers covered are listing, reading and writing, atomic replacement, folder creation and
 * deletion, copying, moving, file identity and disk space. Each case writes its files with
 * test::TempDir, calls a helper and then checks the disk directly through std::filesystem, so the
 * checks do not rest on the helper's own answer. Cases that need bind mounts or a case-folding
 * FUSE disk skip themselves when the mount cannot be made. One case changes the process's current
 * folder and restores it when the case ends, so other cases are not affected.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/bind_mount.h"
#include "tests/support/case_folding_disk.h"
#include "tests/support/temp_dir.h"
#include "util/files.h"
#include "util/md5.h"

namespace fs = std::filesystem;

namespace {

// Takes the list by value and returns it sorted, so comparisons ignore listing order without
// touching the caller's vector.
std::vector<std::string> Sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
}

// Skipping is by exact folder name at any depth: save/x and data/save/f2 are left out, but the
// file data/save.txt and the folder Save are kept, so only folders are matched and case matters.
TEST(UtilFiles, ListFilesRecursiveSkipsNamedFoldersAtEveryDepth) {
    test::TempDir dir;
    dir.Write("f1", "1");
    dir.Write("save/x", "x");
    dir.Write("data/save/f2", "2");
    dir.Write("data/save.txt", "3");
    dir.Write("Save/f3", "4");
    dir.Write("data/deep/f4", "5");
    fs::create_directory(dir.Path() / "empty");

    std::vector<std::string> files = {"earlier"};
    std::string root = dir.Path().string();
    // The empty folder adds nothing, so four files are appended. The result 5 equals the vector's
    // size after the call (the earlier entry plus four), so the count covers the whole list, not
    // only the new names.
    EXPECT_EQ(ListFilesRecursive(root, files, {"save"}), 5);
    // Found names are appended and never replace what the caller already had.
    EXPECT_EQ(files.front(), "earlier");
    EXPECT_EQ(Sorted(files),
              Sorted({"earlier", root + "/f1", root + "/data/save.txt", root + "/Save/f3", root + "/data/deep/f4"}));
}

TEST(UtilFiles, ListFilesRecursiveListsOwnFilesBeforeSubfolders) {
    test::TempDir dir;
    dir.Write("a/inner", "1");
    dir.Write("z", "2");
    std::vector<std::string> files;
    // A trailing slash on the root does not double the separator in the names. The folder's own
    // file z comes before a/inner even though it sorts after it, so a folder's files are listed
    // before its subfolders are entered.
    ASSERT_EQ(ListFilesRecursive(dir.Path().string() + "/", files, {}), 2);
    EXPECT_EQ(files[0], dir.Path().string() + "/z");
    EXPECT_EQ(files[1], dir.Path().string() + "/a/inner");
}

TEST(UtilFiles, ListingsNeverEnterSymbolicLinks) {
    test::TempDir outside, dir;
    outside.Write("secret", "s");
    dir.Write("real/f", "f");
    fs::create_directory_symlink(outside.Path(), dir.Path() / "linked");
    fs::create_symlink(outside.Path() / "secret", dir.Path() / "filelink");
    // A FIFO is neither a regular file nor a folder, so it must not appear in either listing.
    ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0644), 0);

    std::vector<std::string> files;
    std::string root = dir.Path().string();
    // Only real/f and the file link are counted. The folder link leads outside and is not entered,
    // and the FIFO is skipped.
    EXPECT_EQ(ListFilesRecursive(root, files, {}), 2);
    EXPECT_EQ(Sorted(files), Sorted({root + "/real/f", root + "/filelink"}));

    std::vector<std::string> names = {"stale"};
    // ListSubfolders clears the vector first, returns bare names rather than paths, and does not
    // count the folder link.
    EXPECT_EQ(ListSubfolders(root, names), 1);
    EXPECT_EQ(names, std::vector<std::string>{"real"});
}

TEST(UtilFiles, ListingsOfMissingOrEmptyFolders) {
    test::TempDir dir;
    std::vector<std::string> files = {"kept"};
    // A missing folder gives -1, and ListFilesRecursive leaves the caller's vector as it was.
    EXPECT_EQ(ListFilesRecursive(dir / "missing", files, {}), -1);
    EXPECT_EQ(files, std::vector<std::string>{"kept"});
    std::vector<std::string> names = {"stale"};
    // Unlike ListFilesRecursive, ListSubfolders empties the vector even when it fails.
    EXPECT_EQ(ListSubfolders(dir / "missing", names), -1);
    EXPECT_TRUE(names.empty());
    // An existing folder with no subfolders gives 0, which tells "empty" apart from the -1 for
    // "missing".
    EXPECT_EQ(ListSubfolders(dir.Path().string(), names), 0);
}

TEST(UtilFiles, EmptyFolderTextNeverMeansTheRoot) {
    std::vector<std::string> files;
    // An empty path must fail with -1, not be read as the current folder or the file-system root.
    EXPECT_EQ(ListFilesRecursive("", files, {}), -1);
    EXPECT_TRUE(files.empty());
    std::vector<std::string> names;
    EXPECT_EQ(ListSubfolders("", names), -1);
}

TEST(UtilFiles, ReadAndWriteTextFiles) {
    test::TempDir dir;
    std::string text = "kept";
    // A failed read leaves the output string as it was, both for a missing file and, below, for a
    // folder.
    EXPECT_FALSE(ReadTextFile(dir / "missing", text));
    EXPECT_EQ(text, "kept");

    EXPECT_FALSE(ReadTextFile(dir.Path().string(), text));
    EXPECT_EQ(text, "kept");

    dir.Write("empty", "");
    EXPECT_TRUE(ReadTextFile(dir / "empty", text));
    EXPECT_EQ(text, "");

    // Thirteen bytes: a three-byte BOM, "line", CR LF, one NUL and "end". The round trip must
    // return them unchanged, so nothing strips the BOM, translates line ends or stops at the NUL.
    std::string bytes("\xef\xbb\xbfline\r\n\0end", 13);
    EXPECT_TRUE(WriteTextFile(dir / "bytes", bytes));
    EXPECT_TRUE(ReadTextFile(dir / "bytes", text));
    EXPECT_EQ(text, bytes);

    // Writing a shorter text over a longer file truncates it rather than leaving old bytes at the
    // end.
    EXPECT_TRUE(WriteTextFile(dir / "bytes", "ab"));
    EXPECT_EQ(test::TempDir::Read(dir / "bytes"), "ab");

    // WriteTextFile does not create missing parent folders, and a failed write leaves none behind.
    EXPECT_FALSE(WriteTextFile(dir / "no/such/folder/file", "x"));
    EXPECT_FALSE(fs::exists(dir.Path() / "no"));
}

TEST(UtilFiles, WriteFileAtomicReplacesWholeAndLeavesNoTemporary) {
    test::TempDir dir;
    std::string path = dir / "EnvConfig.json";
    // The old content is 10000 bytes with mode 0600. After the write the file holds exactly "new",
    // its 0600 mode is kept, and the folder holds a single entry, so no temporary file is left
    // over.
    dir.Write("EnvConfig.json", std::string(10000, 'o'));
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(WriteFileAtomic(path, "new"));
    EXPECT_EQ(test::TempDir::Read(path), "new");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    // Failures are reported when the parent folder is missing or the path is empty.
    EXPECT_FALSE(WriteFileAtomic(dir / "missing/file", "x"));
    EXPECT_FALSE(WriteFileAtomic("", "x"));
}

TEST(UtilFiles, CreateDirectories) {
    test::TempDir dir;
    // An empty path is refused rather than treated as the current folder.
    EXPECT_FALSE(CreateDirectories(""));
    EXPECT_TRUE(CreateDirectories(dir / "update/predownload/1_2_3"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "update/predownload/1_2_3"));
    // Asking again for a folder that already exists, even with a trailing slash, still succeeds.
    EXPECT_TRUE(CreateDirectories(dir / "update/predownload/1_2_3/"));
    EXPECT_TRUE(DirectoryExists(dir / "update/predownload"));
    EXPECT_FALSE(DirectoryExists(dir / "update/none"));

    // A file in the way: no folder can stand there or below it, and the caller is told.
    dir.Write("update/file", "x");
    EXPECT_FALSE(CreateDirectories(dir / "update/file"));
    EXPECT_FALSE(CreateDirectories(dir / "update/file/below"));
    // The file that blocked both calls is left unchanged.
    EXPECT_EQ(test::TempDir::Read(dir.Path() / "update/file"), "x");
}

TEST(UtilFiles, DeleteDirectoryTreeRemovesEverythingButWhatLinksLeadTo) {
    test::TempDir outside, dir;
    outside.Write("keep/me", "k");
    dir.Write("tree/a/b/c", "c");
    dir.Write("tree/readonly", "r");
    ::chmod((dir.Path() / "tree/readonly").c_str(), 0444);
    fs::create_directory_symlink(outside.Path() / "keep", dir.Path() / "tree/a/link");

    // The folder link inside the tree is removed as a link. The folder it points to and its file
    // survive.
    DeleteDirectoryTree(dir / "tree");
    EXPECT_FALSE(fs::exists(dir.Path() / "tree"));
    EXPECT_EQ(test::TempDir::Read(outside.Path() / "keep/me"), "k");

    fs::create_directory_symlink(outside.Path() / "keep", dir.Path() / "top");
    DeleteDirectoryTree(dir / "top");
    // symlink_status is used because exists would follow the link to the surviving target and
    // report true.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "top")));
    EXPECT_EQ(test::TempDir::Read(outside.Path() / "keep/me"), "k");

    // Deleting a tree that does not exist must not throw.
    DeleteDirectoryTree(dir / "missing");
}

TEST(UtilFiles, CopyMoveAndDelete) {
    test::TempDir dir;
    dir.Write("source", "new bytes");
    dir.Write("target", "old bytes that are longer");
    // Copying a shorter source over a longer target leaves exactly the source's bytes.
    ASSERT_TRUE(CopyFileOver(dir / "source", dir / "target"));
    EXPECT_EQ(test::TempDir::Read(dir / "target"), "new bytes");
    // A failed copy leaves the existing target intact.
    EXPECT_FALSE(CopyFileOver(dir / "missing", dir / "target"));
    EXPECT_EQ(test::TempDir::Read(dir / "target"), "new bytes");

    dir.Write("moved", "m");
    ASSERT_TRUE(MoveFileOver(dir / "moved", dir / "target"));
    EXPECT_EQ(test::TempDir::Read(dir / "target"), "m");
    EXPECT_FALSE(fs::exists(dir.Path() / "moved"));
    // Moving a source that is already gone fails.
    EXPECT_FALSE(MoveFileOver(dir / "moved", dir / "target"));

    EXPECT_TRUE(DeleteFileAt(dir / "target"));
    EXPECT_FALSE(fs::exists(dir.Path() / "target"));
    // Deleting a file that is already absent still reports success.
    EXPECT_TRUE(DeleteFileAt(dir / "target"));
    // Only the original source file is left, so none of these steps left stray files behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// The process's current folder is a launcher's folder for one case.
class InLauncherFolder {
public:
    // The previous folder is saved before the change so the destructor can restore it.
    explicit InLauncherFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InLauncherFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

// Below the launcher's own folder a FIFO, and a folder or file link the player left, fail each reader and writer
// at once, and nothing outside is read, written or deleted; a link the player made in the game folder is followed.
TEST(UtilFiles, TheLaunchersFilesAreRegularAndReachedWithoutALink) {
    test::TempDir launcher;
    test::TempDir outside;
    test::TempDir game;
    launcher.Write("update/kept.bin", "kept");
    outside.Write("player.bin", "the player's");
    game.Write("VOSK.exe", "game");
    // Opening a FIFO for reading blocks until a writer appears, so a helper that opened it plainly
    // would hang this case instead of failing.
    ASSERT_EQ(::mkfifo((launcher / "update/d2.txt").c_str(), 0644), 0);
    fs::create_directory_symlink(outside.Path(), launcher.Path() / "update/data");
    fs::create_symlink(outside.Path() / "player.bin", launcher.Path() / "save.json");
    fs::create_directory_symlink(outside.Path(), game.Path() / "linked");
    // From here on, the ./ paths in the cases resolve below the launcher folder.
    InLauncherFolder in(launcher.Path());
    const std::string gameFile = game / "VOSK.exe";
    std::string text = "untouched";
    std::string md5;
    int64_t size = 0;
    // done holds the result each step must give; the last three steps are the only ones expected
    // to succeed.
    struct Case {
        const char* what;
        std::function<bool()> step;
        bool done;
    };
    const std::vector<Case> cases = {
        {"read a FIFO", [&] { return ReadTextFile("./update/d2.txt", text); }, false},
        {"hash a FIFO", [&] { return FileMd5("./update/d2.txt", md5, size); }, false},
        {"write a FIFO", [&] { return WriteTextFile("./update/d2.txt", "x"); }, false},
        {"copy a FIFO", [&] { return CopyFileOver("./update/d2.txt", "./update/copy.bin"); }, false},
        {"move a FIFO", [&] { return MoveFileOver("./update/d2.txt", game / "d2.txt"); }, false},
        {"read through a folder link", [&] { return ReadTextFile("./update/data/player.bin", text); }, false},
        {"hash through a folder link", [&] { return FileMd5("./update/data/player.bin", md5, size); }, false},
        {"write through a folder link", [&] { return WriteTextFile("./update/data/player.bin", "x"); }, false},
        {"replace through a folder link", [&] { return WriteFileAtomic("./update/data/new.bin", "x"); }, false},
        {"copy through a folder link", [&] { return CopyFileOver(gameFile, "./update/data/player.bin"); }, false},
        {"move out through a folder link", [&] { return MoveFileOver("./update/data/player.bin", game / "p"); }, false},
        {"move in through a folder link", [&] { return MoveFileOver("./update/kept.bin", "./update/data/k"); }, false},
        {"delete through a folder link", [&] { return DeleteFileAt("./update/data/player.bin"); }, false},
        {"make a folder through a link", [&] { return CreateDirectories("./update/data/sub"); }, false},
        {"read a file link", [&] { return ReadTextFile("./save.json", text); }, false},
        {"read what is the launcher's", [&] { return ReadTextFile("./update/kept.bin", text) && text == "kept"; }, true},
        {"read through the player's link in the game folder",
         [&] { return ReadTextFile(game / "linked/player.bin", text) && text == "the player's"; }, true},
        {"write through the player's link in the game folder",
         [&] { return WriteFileAtomic(game / "linked/new.bin", "new"); }, true},
    };
    // SCOPED_TRACE adds the case's label to any failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.step(), c.done);
    }
    // The outside folder must hold exactly two entries: player.bin and new.bin, which was written
    // through the game folder's link. Any third entry would be a write that got through a launcher
    // link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()), 2);
    EXPECT_EQ(test::TempDir::Read(outside.Path() / "player.bin"), "the player's");
    EXPECT_EQ(test::TempDir::Read(outside.Path() / "new.bin"), "new");
    // The FIFO is still in place, the failed copy made nothing, and kept.bin was not moved out
    // through the folder link.
    EXPECT_TRUE(fs::is_fifo(launcher.Path() / "update/d2.txt"));
    EXPECT_FALSE(fs::exists(launcher.Path() / "update/copy.bin"));
    EXPECT_EQ(test::TempDir::Read(launcher.Path() / "update/kept.bin"), "kept");
}

// A folder seen under second names: a symbolic link, a bind mount of it and a bind mount of the folder above
// it. The mounts are declared after the folder, so they are gone before it is removed.
class SecondNames : public ::testing::Test {
protected:
    // Only the first mount decides whether the fixture skips; its error text is shown as the
    // reason.
    void SetUp() override {
        dir.Write("launcher/update/predownload/x", "x");
        dir.Write("launcher/save/EnvConfig.json", "{}");
        dir.Write("elsewhere/f", "f");
        fs::create_directory_symlink(dir.Path() / "launcher/update", dir.Path() / "linked");
        updateView = std::make_unique<test::BindMount>(dir.Path() / "launcher/update", dir.Path() / "view");
        launcherView = std::make_unique<test::BindMount>(dir.Path() / "launcher", dir.Path() / "launcher_view");
        elsewhereView = std::make_unique<test::BindMount>(dir.Path() / "elsewhere", dir.Path() / "elsewhere_view");
        if (!updateView->Mounted()) GTEST_SKIP() << updateView->Error();
    }

    test::TempDir dir;
    std::unique_ptr<test::BindMount> updateView;
    std::unique_ptr<test::BindMount> launcherView;
    std::unique_ptr<test::BindMount> elsewhereView;
};

// Each case asks whether path lies in folder. For folders that exist, the answer depends on what
// the names lead to, not on how they are spelled.
TEST_F(SecondNames, AFolderIsKnownInsideAnotherByIdentityNotByItsName) {
    const std::string root = dir.Path().string();
    struct Case {
        std::string path;
        std::string folder;
        bool inside;
    };
    // Worked cases: launcher/updates is outside although its name begins with launcher/update. The
    // mount launcher_view/update is inside launcher/update and the reverse also holds. In
    // linked/../missing/game, linked leads to launcher/update, so .. is taken from there to
    // launcher and the path reaches launcher/missing; read as text alone it would give
    // root/missing and the answer would be false.
    const Case cases[] = {
        {root + "/launcher/update", root + "/launcher/update", true},
        {root + "/launcher/update/", root + "/launcher/update/", true},
        {root + "/launcher/update/predownload/1_0_2", root + "/launcher/update", true},
        {root + "/launcher/games/../update", root + "/launcher/update", true},
        {root + "/linked", root + "/launcher/update", true},
        {root + "/linked/new/game", root + "/launcher/update", true},
        {root + "/view", root + "/launcher/update", true},
        {root + "/view/new/game", root + "/launcher/update", true},
        {root + "/launcher_view/update", root + "/launcher/update", true},
        {root + "/launcher_view/update/predownload", root + "/launcher/update", true},
        {root + "/launcher/update", root + "/launcher_view/update", true},
        {root + "/launcher/save", root + "/launcher_view/save", true},
        {root + "/launcher/updates", root + "/launcher/update", false},
        {root + "/launcher", root + "/launcher/update", false},
        {root + "/launcher_view", root + "/launcher/update", false},
        {root + "/elsewhere_view", root + "/launcher/update", false},
        {root + "/elsewhere_view/update", root + "/launcher/update", false},
        {"", root + "/launcher/update", false},
        {root + "/launcher/update", "", false},
        // A folder that does not exist yet has no identity: its name is all there is to compare.
        {root + "/launcher/missing/game", root + "/launcher/missing", true},
        {root + "/linked/../missing/game", root + "/launcher/missing", true},
        {root + "/launcher/other", root + "/launcher/missing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " in " + c.folder);
        EXPECT_EQ(LiesInFolder(c.path, c.folder), c.inside);
    }
}

// Moving a file onto another name of itself would copy it onto itself and then delete the only copy.
TEST_F(SecondNames, AMoveOntoAnotherNameOfItsSourceIsRefusedAndKeepsTheFile) {
    // hard.bin is a second name for the same file, not a copy of it.
    dir.Write("launcher/update/a.bin", "placed bytes");
    fs::create_hard_link(dir.Path() / "launcher/update/a.bin", dir.Path() / "launcher/update/hard.bin");
    struct Case {
        std::string target;
        MoveOutcome outcome;
    };
    // Every target names the source file itself: through a mount, through a hard link, through a
    // folder link, or by its own path.
    const Case cases[] = {
        {"view/a.bin", MoveOutcome::Failed},
        {"launcher_view/update/a.bin", MoveOutcome::Failed},
        {"launcher/update/hard.bin", MoveOutcome::Failed},
        {"linked/a.bin", MoveOutcome::Failed},
        {"launcher/update/a.bin", MoveOutcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Every target is first confirmed to be the same file, then both move helpers must refuse,
        // and the bytes must still be readable at the source.
        EXPECT_TRUE(SameFileAt(dir / "launcher/update/a.bin", dir / c.target));
        EXPECT_EQ(MoveFileInPlace(dir / "launcher/update/a.bin", dir / c.target), c.outcome);
        EXPECT_FALSE(MoveFileOver(dir / "launcher/update/a.bin", dir / c.target));
        EXPECT_EQ(test::TempDir::Read(dir / "launcher/update/a.bin"), "placed bytes");
    }
    // A different file and a missing path are both reported as not the same file.
    EXPECT_FALSE(SameFileAt(dir / "launcher/update/a.bin", dir / "elsewhere/f"));
    EXPECT_FALSE(SameFileAt(dir / "launcher/update/a.bin", dir / "missing"));
}

// A move that a power cut half took back leaves the file under both names, in the update folder and in its place:
// the move then only takes the update folder's name away.
TEST_F(SecondNames, AMoveOntoTheSameFileInAnotherFolderDropsTheSourcesName) {
    dir.Write("launcher/update/a.bin", "placed bytes");
    fs::create_hard_link(dir.Path() / "launcher/update/a.bin", dir.Path() / "elsewhere/a.bin");
    // The result is Renamed: the update folder's name is dropped, and the bytes stay readable
    // through the remaining link.
    EXPECT_EQ(MoveFileInPlace(dir / "launcher/update/a.bin", dir / "elsewhere/a.bin"), MoveOutcome::Renamed);
    EXPECT_FALSE(fs::exists(dir.Path() / "launcher/update/a.bin"));
    EXPECT_EQ(test::TempDir::Read(dir / "elsewhere/a.bin"), "placed bytes");
}

// Between two mounts of one file system a rename fails as between file systems: the file is copied.
TEST_F(SecondNames, AMoveBetweenMountsCopiesAndOneWithinAMountRenames) {
    dir.Write("launcher/update/a.bin", "fetched bytes");
    // The target lies on another mount, so the move reports Copied; the bytes arrive in elsewhere
    // and the source is removed.
    EXPECT_EQ(MoveFileInPlace(dir / "launcher/update/a.bin", dir / "elsewhere_view/a.bin"), MoveOutcome::Copied);
    EXPECT_EQ(test::TempDir::Read(dir / "elsewhere/a.bin"), "fetched bytes");
    EXPECT_FALSE(fs::exists(dir.Path() / "launcher/update/a.bin"));
    // Both names are on the same mount, so a plain rename is used.
    EXPECT_EQ(MoveFileInPlace(dir / "elsewhere/a.bin", dir / "elsewhere/b.bin"), MoveOutcome::Renamed);
    EXPECT_EQ(test::TempDir::Read(dir / "elsewhere/b.bin"), "fetched bytes");
    EXPECT_FALSE(fs::exists(dir.Path() / "elsewhere/a.bin"));
}

// On a case-folding disk through FUSE each spelling of a name has an inode number of its own, so no identity
// shows that update/a.bin and UPDATE/a.bin are one entry. Moved onto itself across a second mount, the copy
// replaced the entry and the source's delete then took those very bytes; within one mount the rename keeps them.
TEST(UtilFiles, AMoveOntoItsOwnEntryUnderAnotherSpellingKeepsTheBytes) {
    test::TempDir dir;
    test::CaseFoldingDisk disk(dir.Path() / "disk", 16);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Error();
    fs::create_directories(disk.Path() / "launcher/update");
    test::BindMount view(disk.Path() / "launcher", dir.Path() / "view");
    if (!view.Mounted()) GTEST_SKIP() << view.Error();
    struct Case {
        std::string target;
        MoveOutcome outcome;
    };
    const Case cases[] = {
        {"view/UPDATE/a.bin", MoveOutcome::Copied},
        {"view/update/A.BIN", MoveOutcome::Copied},
        {"disk/launcher/UPDATE/a.bin", MoveOutcome::Renamed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The source is written again for each case because the previous case moved it away.
        dir.Write("disk/launcher/update/a.bin", "placed bytes");
        // No spelling of the target is recognised as the same file, so a refused move cannot be
        // what protects the bytes here.
        EXPECT_FALSE(SameFileAt(dir / "disk/launcher/update/a.bin", dir / c.target));
        EXPECT_EQ(MoveFileInPlace(dir / "disk/launcher/update/a.bin", dir / c.target), c.outcome);
        // The target reads back the original bytes for each outcome. No leftover .moving name
        // remains next to the source.
        EXPECT_EQ(test::TempDir::Read(dir / c.target), "placed bytes");
        EXPECT_FALSE(fs::exists(dir.Path() / "disk/launcher/update/a.bin.moving"));
    }
}

// A move cut short between its steps left the source under its aside name: the next move of it finds it there.
TEST(UtilFiles, AMoveCutShortIsTakenUpByTheNextMove) {
    test::TempDir dir;
    // Only the aside name exists; the move is asked for by the plain name update/a.bin.
    dir.Write("update/a.bin.moving", "fetched bytes");
    fs::create_directories(dir.Path() / "game");
    // The move finds the aside name, renames it into place and leaves no .moving file behind.
    EXPECT_EQ(MoveFileInPlace(dir / "update/a.bin", dir / "game/a.bin"), MoveOutcome::Renamed);
    EXPECT_EQ(test::TempDir::Read(dir / "game/a.bin"), "fetched bytes");
    EXPECT_FALSE(fs::exists(dir.Path() / "update/a.bin.moving"));
}

TEST(UtilFiles, DiskSpaceOfAFolderThatDoesNotExistYet) {
    test::TempDir dir;
    uint64_t total = 0, free = 0;
    // None of the three folders in the path exist, yet disk space is still reported, with free
    // never above total.
    ASSERT_TRUE(GetDiskSpace(dir / "not/yet/made", total, free));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    uint64_t relativeTotal = 0, relativeFree = 0;
    // A relative path that does not exist also succeeds; it resolves against the current folder.
    EXPECT_TRUE(GetDiskSpace("no/such/relative/folder", relativeTotal, relativeFree));
    EXPECT_GT(relativeTotal, 0u);
}

}  // namespace
