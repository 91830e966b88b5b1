#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_support.h"
#include "util/safe_write.h"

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

}  // namespace
