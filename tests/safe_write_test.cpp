/*
 * These tests write real files and then check what the folder holds, both the target's bytes and,
 * through FolderEntries, that no temporary file stays behind. WriteFileSafely is given a callback
 * that writes to a stream and reports success by its result. PutInPlaceTogether is given
 * OutputFile objects that were opened, written and finished beforehand. Each case works in its own
 * TempDir, so one case cannot disturb another. Permission bits, links, FIFOs, owners and signals
 * are tested only in builds for systems other than Windows, and some of those checks need root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/test_support.h"
#include "util/host.h"
#include "util/output_file.h"

namespace {

// A short write gives false. The five bytes differ in length from the one to three bytes that the
// tests put in a target first, so a size of 5 is enough to show that it was replaced.
bool WriteHello(FILE* file) { return std::fwrite("hello", 1, 5, file) == 5; }

TEST(WriteFileSafely, ReplacesTheTargetOnlyWhenTheWriteSucceeded) {
    TempDir dir;
    const std::string target = dir / "archive.prx";
    ASSERT_TRUE(WriteFileSafely(target, WriteHello));
    EXPECT_EQ(ReadBytes(target), (Bytes{'h', 'e', 'l', 'l', 'o'}));

    WriteBytes(target, {9, 9});
    ASSERT_TRUE(WriteFileSafely(target, WriteHello));  // an existing target is replaced
    EXPECT_EQ(ReadBytes(target).size(), 5u);

    WriteBytes(target, {7, 7, 7});
    std::string why;
    // All five bytes are written before the callback says false, so the failure is the callback's
    // verdict and not a short write. The target must still hold its old three bytes.
    EXPECT_FALSE(WriteFileSafely(target, [](FILE* file) { return WriteHello(file) && false; }, &why));
    EXPECT_EQ(ReadBytes(target), (Bytes{7, 7, 7}));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"archive.prx"});

    // With no earlier target, a failed write must leave no file of that name, not even an empty
    // one.
    EXPECT_FALSE(WriteFileSafely(dir / "absent.prx", [](FILE*) { return false; }));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"archive.prx"});
}

// A rename cannot be taken back: when the second of three fails, the first stays in place, the
// caller is told so, and neither new file is left behind.
TEST(PutInPlaceTogether, SaysHowManyTookTheirPlaceBeforeARenameFailed) {
    TempDir dir;
    const std::vector<std::string> targets = {dir / "a.prx", dir / "b.prx", dir / "c.prx"};
    OutputFile files[3];
    std::vector<OutputFile*> together;
    for (int i = 0; i < 3; ++i) {
        WriteBytes(targets[i], {1});
        std::string why;
        // Targets are opened while all three are plain files; the obstacle comes later, so that
        // only the rename can meet it.
        ASSERT_TRUE(files[i].Open(targets[i], OutputFile::Durability::Synced, why)) << why;
        ASSERT_TRUE(WriteHello(files[i].stream()) && files[i].Finish(why)) << why;
        together.push_back(&files[i]);
    }
    // Once its new file is complete, b.prx becomes a folder with something in it: no rename
    // replaces that.
    std::filesystem::remove(targets[1]);
    std::filesystem::create_directory(targets[1]);
    WriteBytes(dir / "b.prx/inside", {2});

    std::string failedTarget;
    std::string why;
    // Three files can never give 99, so the value seen afterwards was set by the call.
    size_t inPlace = 99;
    EXPECT_FALSE(PutInPlaceTogether(together, failedTarget, why, inPlace));
    EXPECT_EQ(inPlace, 1u);
    EXPECT_EQ(failedTarget, targets[1]);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(ReadBytes(targets[0]), (Bytes{'h', 'e', 'l', 'l', 'o'}));
    // The old byte shows that the third rename was not carried out after the second had failed.
    EXPECT_EQ(ReadBytes(targets[2]), Bytes{1});
    // The OutputFile objects are still alive here, so the temporary files were gone before any
    // destructor ran.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"a.prx", "b.prx", "c.prx"}));

    OutputFile single;
    ASSERT_TRUE(single.Open(dir / "d.prx", OutputFile::Durability::Synced, why)) << why;
    ASSERT_TRUE(WriteHello(single.stream()) && single.Finish(why)) << why;
    EXPECT_TRUE(PutInPlaceTogether({&single}, failedTarget, why, inPlace));
    EXPECT_EQ(inPlace, 1u);
}

TEST(WriteFileSafely, RefusesATargetThatCannotBeWrittenBeforeWriting) {
    TempDir dir;
    std::filesystem::create_directory(dir / "in-the-way");
    bool called = false;
    std::string why;
    // The assignment yields true, so the callback would report success if it were run; false can
    // only come from outside it.
    EXPECT_FALSE(WriteFileSafely(dir / "in-the-way", [&](FILE*) { return called = true; }, &why));
    EXPECT_FALSE(called);
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(WriteFileSafely(dir / "no-such-folder/archive.prx", WriteHello, &why));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"in-the-way"});
}

TEST(WriteFileSafely, EndsForEveryNameAndKeepsWhatIsNotItsOwn) {
    TempDir dir;
    // A file that happens to hold a temporary name is someone else's.
    WriteBytes(dir / "a.prx.tmp0", {1});
    EXPECT_TRUE(WriteFileSafely(dir / "a.prx", WriteHello));
    EXPECT_EQ(ReadBytes(dir / "a.prx.tmp0"), Bytes{1});
    // Two entries: the call's own temporary file is gone, while the one that was there before
    // stays.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"a.prx", "a.prx.tmp0"}));
#ifndef _WIN32  // there a whole path, not one name, is limited
    // The longest name a folder takes: its temporary name is shortened, not refused or retried.
    const std::string longest = dir / std::string(255, 'n');
    // At 255 bytes there is no room for a suffix, so a temporary name made by simply adding one
    // would be refused by the system.
    EXPECT_TRUE(WriteFileSafely(longest, WriteHello));
    EXPECT_EQ(ReadBytes(longest).size(), 5u);
    // A name that is too long fails with the system's reason.
    std::string why;
    EXPECT_FALSE(WriteFileSafely(dir / std::string(300, 'n'), WriteHello, &why));
    EXPECT_EQ(why, "File name too long");
    // The three are a.prx, a.prx.tmp0 and the 255-character name; the refused name of 300 left
    // nothing.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 3u);
#endif
}

#ifndef _WIN32
TEST(WriteFileSafely, TheReplacementKeepsThePermissionBits) {
    TempDir dir;
    WriteBytes(dir / "a.prx", {1});
    // Under the common umask of 022 a new file would get 0644, so 0640 shows that the bits came
    // from the old file.
    std::filesystem::permissions(dir / "a.prx", std::filesystem::perms(0640));
    ASSERT_TRUE(WriteFileSafely(dir / "a.prx", WriteHello));
    EXPECT_EQ(std::filesystem::status(dir / "a.prx").permissions(), std::filesystem::perms(0640));
}

TEST(WriteFileSafely, ThroughALinkReplacesWhatItPointsToAndKeepsTheLink) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    WriteBytes(dir / "real/a.prx", {1});
    // The link's text is relative, and is resolved from the folder that holds the link, not from
    // the working folder.
    std::filesystem::create_symlink("real/a.prx", dir / "lnk");
    ASSERT_TRUE(WriteFileSafely(dir / "lnk", WriteHello));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "lnk"));
    EXPECT_EQ(ReadBytes(dir / "real/a.prx").size(), 5u);
    EXPECT_EQ(FolderEntries(dir / "real"), std::vector<std::string>{"a.prx"});

    // A link to nothing is refused: writing a new file where it points would surprise.
    std::filesystem::create_symlink("real/none.prx", dir / "dangling");
    std::string why;
    EXPECT_FALSE(WriteFileSafely(dir / "dangling", WriteHello, &why));
    EXPECT_EQ(why, "it is a link to a file that does not exist");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
    EXPECT_EQ(FolderEntries(dir / "real"), std::vector<std::string>{"a.prx"});
}

TEST(WriteFileSafely, WritesToADeviceOrAFifoAsItStands) {
    TempDir dir;
    // Devices of the test's own, so that the system's are never at stake.
    if (geteuid() == 0) {
        // Making a device node takes root, hence the check on the user.
        ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_EQ(mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
        ASSERT_TRUE(WriteFileSafely(dir / "null", WriteHello));
        // Had a new file been renamed over the node, this would now be a regular file.
        EXPECT_TRUE(std::filesystem::is_character_file(dir / "null"));
        std::string why;
        // Five bytes fit in a stream's usual buffer, so fwrite can succeed here and the error
        // appear only when the buffer is flushed; success has to be judged after that.
        EXPECT_FALSE(WriteFileSafely(dir / "full", WriteHello, &why));
        EXPECT_EQ(why, "No space left on device");
        // Both nodes go, so that the last listing of the folder is the same with and without root.
        std::filesystem::remove(dir / "null");
        std::filesystem::remove(dir / "full");
    }

    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    Bytes received;
    // Opening a FIFO for writing normally blocks until someone opens it for reading, so the reader
    // needs a thread of its own. It must be joined before its bytes are looked at.
    std::thread reader([&] { received = ReadBytes(dir / "fifo"); });
    EXPECT_TRUE(WriteFileSafely(dir / "fifo", WriteHello));
    reader.join();
    EXPECT_EQ(received, (Bytes{'h', 'e', 'l', 'l', 'o'}));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"fifo"});
}

TEST(WriteFileSafely, TheReplacementKeepsTheOwner) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another owner";
    }
    TempDir dir;
    WriteBytes(dir / "a.prx", {1});
    // A file newly made by root would normally belong to user 0, so these numbers can only come
    // from the old file.
    ASSERT_EQ(chown((dir / "a.prx").c_str(), 4321, 8765), 0);
    ASSERT_EQ(chmod((dir / "a.prx").c_str(), 0600), 0);
    ASSERT_TRUE(WriteFileSafely(dir / "a.prx", WriteHello));
    struct stat status;
    ASSERT_EQ(stat((dir / "a.prx").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 8765u);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST(RemoveIfInterrupted, AnInterruptionRemovesTheNamedFilesAndEndsAsTheSignalWould) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        WriteBytes(dir / "unfinished", {1});
        WriteBytes(dir / "finished", {2});
        const pid_t child = fork();
        if (child == 0) {
            // Called in the child alone, so the test process keeps its own signal handling.
            RemoveUnfinishedFilesOnInterrupt();
            RemoveIfInterrupted(dir / "finished");
            RemoveIfInterrupted(dir / "unfinished");
            // The name registered first is withdrawn while the later one stays, so withdrawing one
            // must not disturb the other.
            KeepIfInterrupted(dir / "finished");
            raise(signalNumber);
            // Reached only if the signal did not end the child. It then exits normally, which
            // WIFSIGNALED reports as false, and without running the destructor of the TempDir it
            // shares with the parent.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << signalNumber;
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"finished"}) << signalNumber;
    }
}
#endif

}  // namespace
