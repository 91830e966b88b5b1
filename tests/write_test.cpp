/*
 * Tests writing archives and single records: where a write fails, which lists are refused, and
 * what bytes end up on disk. Failures are forced by lowering the process's file-size limit, so
 * that a write stops inside a chosen piece of the archive. Other tests write to temporary files
 * and read the bytes back. Several also check that the resources in memory are unchanged
 * afterwards, since the same list must remain usable. Lists and resources made here are released
 * by the test that made them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <sstream>

#include "prx/blocks/prx.h"
#include "tests/test_support.h"

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

#ifndef _WIN32
// Writes the list to an unbuffered file on a "disk" that is full after `limit` bytes.
std::string WriteUnderSizeLimit(const TempDir& dir, PRXResourceList& list, rlim_t limit, bool& ok) {
    FILE* file = std::fopen((dir / "limited.prx").c_str(), "wb");
    // Without a buffer each write reaches the file at once, so the failure shows up in the piece
    // that crosses the limit and not at a later flush.
    std::setvbuf(file, nullptr, _IONBF, 0);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered; the hard one stays as it was, so the old value can be put
    // back without privileges.
    rlimit small = saved;
    small.rlim_cur = limit;
    // By default this signal ends the process when a write passes the limit; ignored, it lets the
    // write return an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for every file of the process, so messages are caught in memory.
    std::ostringstream err;
    std::streambuf* const savedErr = std::cerr.rdbuf(err.rdbuf());
    ok = PRXWriteFile(file, list);
    // Must come before the return: err is local, and std::cerr may not keep pointing at its
    // buffer.
    std::cerr.rdbuf(savedErr);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    std::fclose(file);
    return err.str();
}
#endif

// Each limit falls inside the piece its message names. 137 is one byte short of the first 138, 139
// cuts the two-byte count at 138, and 141 the four-byte count at 140. The first record runs from
// 264 to 302, so 280 stops in it and 303 in the second. IDs are printed in hexadecimal: 1000 is
// $3e8 and -1 is $ffffffff.
TEST(WriteArchive, EveryPieceReportsItsOwnWriteFailure) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a file-size limit";
#else
    TempDir dir;
    PRXResourceList list = SampleList({{"XPK", 1000, 10}, {"LVS", -1, 4}});
    // N = 3: table at 144, PRS header at 216 (string, constants at 242, count at 260), records at 264.
    const struct {
        rlim_t limit;
        const char* err;
    } cases[] = {
        {0, "Error writing PRX header (1).\n"},
        {137, "Error writing PRX header (1).\n"},
        {139, "Error writing PRX header (2).\n"},
        {141, "Error writing PRX header (3).\n"},
        {150, "Error writing table of contents.\n"},
        {220, "Error writing PRS header string (1).\n"},
        {250, "Error writing PRS header constants (2).\n"},
        {262, "Error writing PRS header (3).\n"},
        {280, "Error writing resource XPK $3e8\n"},
        {303, "Error writing resource LVS $ffffffff\n"},
    };
    const Bytes before0 = ResourceBytes(list.front());
    for (const auto& c : cases) {
        // Starts as the opposite of the expected result, so a value that was never set is noticed.
        bool ok = true;
        EXPECT_EQ(WriteUnderSizeLimit(dir, list, c.limit, ok), c.err) << c.limit;
        EXPECT_FALSE(ok) << c.limit;
        EXPECT_EQ(ResourceBytes(list.front()), before0) << c.limit;  // back in host order
        // 28 bytes of header and 4 of data.
        EXPECT_EQ(list.back()->size, 32) << c.limit;
    }
    bool ok = false;
    // The archive is 334 bytes long, so it fits under 500. The list that went through all the
    // failures above is still good to write.
    EXPECT_EQ(WriteUnderSizeLimit(dir, list, 500, ok), "");
    EXPECT_TRUE(ok);
    PRXReleaseResourceList(list);
#endif
}

// The table holds one entry more than there are resources, so 32767 resources would need 32768
// entries, one above the largest signed 16-bit number.
TEST(WriteArchive, ListsTooLongForTheFormatAreRefusedBeforeAnyByte) {
    PRXResourceList list;
    for (int i = 0; i < 32767; ++i) {
        list.push_back(MakeSampleResource({"AIF", i, 0}));
    }
    FILE* file = std::tmpfile();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PRXWriteFile(file, list));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Too many resources for one archive (32767; at most 32766).\n");
    // The position is still the start, so the refusal came before the first write.
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);

    // Built directly, lists whose count wraps the 16-bit table size are still refused: with 65535
    // resources the table would have no entry at all, with 65536 a single one.
    for (int i = 32767; i < 65535; ++i) {
        list.push_back(MakeSampleResource({"AIF", i, 0}));
    }
    PRXTOC toc;
    testing::internal::CaptureStderr();
    // 65535 resources and the leading entry make 65536, which is 0 in 16 bits.
    EXPECT_FALSE(PRXNewTableOfContentsFromResourceList(&toc, list));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Memory allocation error while making table of contents.\n");
    list.push_back(MakeSampleResource({"AIF", 0, 0}));
    testing::internal::CaptureStderr();
    // 65537 entries become 1 in 16 bits: there is room for the leading entry but for no resource.
    EXPECT_FALSE(PRXNewTableOfContentsFromResourceList(&toc, list));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Internal program error: curentry moved past end of table of contents.\n");
    // The failed call leaves no table behind that would have to be released.
    EXPECT_EQ(toc.entries, nullptr);
    PRXReleaseResourceList(list);
}

TEST(WriteArchive, LargestListStillFits) {
    PRXResourceList list;
    for (int i = 0; i < 32766; ++i) {
        list.push_back(MakeSampleResource({"AIF", i, 0}));
    }
    const Bytes bytes = ArchiveBytes(list);
    // 144 bytes before the table and 48 of PRS header make 192; then come 24 for each entry, the
    // leading one included, and 28 for each record without data.
    EXPECT_EQ(bytes.size(), 192u + 24u * 32767 + 28u * 32766);
    FILE* file = FileWithBytes(bytes);
    PRXResourceList readBack;
    EXPECT_TRUE(PRXReadFile(file, readBack));
    EXPECT_EQ(readBack.size(), 32766u);
    std::fclose(file);
    PRXReleaseResourceList(readBack);
    PRXReleaseResourceList(list);
}

// With false as the last argument the record's header is left out and only its data is written.
TEST(WriteArchive, DataAloneIsWrittenWithoutConversion) {
    PRXResourceList list = SampleList({{"XPK", 1, 12}, {"RDT", 2, 0}});
    FILE* file = std::tmpfile();
    EXPECT_TRUE(PRXWriteResource(file, list.back(), false));
    EXPECT_EQ(std::ftell(file), 0);  // a resource without data writes nothing
    // The file is still at its start, so these 12 bytes are all that is read back below.
    EXPECT_TRUE(PRXWriteResource(file, list.front(), false));
    Bytes written(12);
    // A stream must be repositioned between writing and reading.
    std::rewind(file);
    ASSERT_EQ(std::fread(written.data(), 1, 12, file), 12u);
    EXPECT_EQ(written, Bytes(PRXResourceData(list.front()), PRXResourceData(list.front()) + 12));
    std::fclose(file);
    PRXReleaseResourceList(list);
}

TEST(WriteArchive, WritingARecordLeavesItsBlockAsItWas) {
    // The bytes within each number all differ, so a wrong order on disk cannot go unnoticed.
    PRXResource* resource = MakeSampleResource({"LVS", 0x01020304, 6, 0x0A0B0C0D});
    const Bytes before = ResourceBytes(resource);
    FILE* file = std::tmpfile();
    EXPECT_TRUE(PRXWriteResource(file, resource, true));
    EXPECT_EQ(ResourceBytes(resource), before);
    // On disk the numbers are least significant first, whatever the host.
    Bytes written(34);
    std::rewind(file);
    ASSERT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    EXPECT_EQ(GetLE32(written, 4), 0x01020304u);
    EXPECT_EQ(GetLE32(written, 20), 0x0A0B0C0Du);
    // The size counts the whole block, 28 bytes of header and 6 of data.
    EXPECT_EQ(GetLE32(written, 24), 34u);
    std::fclose(file);
    PRXReleaseResource(resource);

    PRXResource* empty = PRXAllocateResource(40);
    EXPECT_EQ(empty->size, 40);  // a new block knows its size
    PRXReleaseResource(empty);
}

}  // namespace
