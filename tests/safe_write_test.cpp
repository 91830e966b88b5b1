#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_support.h"
#include "frontend/safe_write.h"

namespace {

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
    EXPECT_FALSE(WriteFileSafely(target, [](FILE* file) { return WriteHello(file) && false; }, &why));
    EXPECT_EQ(ReadBytes(target), (Bytes{7, 7, 7}));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"archive.prx"});

    EXPECT_FALSE(WriteFileSafely(dir / "absent.prx", [](FILE*) { return false; }));
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"archive.prx"});
}

TEST(WriteFileSafely, RefusesATargetThatCannotBeWrittenBeforeWriting) {
    TempDir dir;
    std::filesystem::create_directory(dir / "in-the-way");
    bool called = false;
    std::string why;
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
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"a.prx", "a.prx.tmp0"}));
#ifndef _WIN32  // there a whole path, not one name, is limited
    // The longest name a folder takes: its temporary name is shortened, not refused or retried.
    const std::string longest = dir / std::string(255, 'n');
    EXPECT_TRUE(WriteFileSafely(longest, WriteHello));
    EXPECT_EQ(ReadBytes(longest).size(), 5u);
    // A name that is too long fails with the system's reason.
    std::string why;
    EXPECT_FALSE(WriteFileSafely(dir / std::string(300, 'n'), WriteHello, &why));
    EXPECT_EQ(why, "File name too long");
    EXPECT_EQ(FolderEntries(dir.path()).size(), 3u);
#endif
}

#ifndef _WIN32
TEST(WriteFileSafely, TheReplacementKeepsThePermissionBits) {
    TempDir dir;
    WriteBytes(dir / "a.prx", {1});
    std::filesystem::permissions(dir / "a.prx", std::filesystem::perms(0640));
    ASSERT_TRUE(WriteFileSafely(dir / "a.prx", WriteHello));
    EXPECT_EQ(std::filesystem::status(dir / "a.prx").permissions(), std::filesystem::perms(0640));
}
#endif

}  // namespace
