/*
 * Damages a small valid archive in memory and checks how the reader answers: which error text it
 * prints, how many resources it has delivered by then and what it leaves in the caller's
 * variables. ReadWholeArchive puts the bytes in a file and captures standard error around the
 * read. It hands the list back even after a failure, so its callers release the list in either
 * case. The last two tests call the table reader and the single-resource reader directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "prx/blocks/prx.h"
#include "tests/test_support.h"

namespace {

// Two resources: N = 3, table at 144, PRS header at 216, records at 264 (38 bytes) and 302 (50).
const std::vector<SampleResource> kTwo = {{"LVS", 5, 10}, {"XPK", 600, 22}};
// Table entries are 24 bytes, and one at 144 comes before entry 1, so entry 1 starts at 144 + 24 =
// 168 and entry 2 at 192. The cases below patch an entry's offset at +8 and its length at +20, and
// a record's ID at +4, flags at +20 and size at +24.
constexpr size_t kEntry1 = 168, kEntry2 = 192, kRecord1 = 264;

struct ReadResult {
    bool ok;
    std::string err;
    PRXResourceList list;
};

ReadResult ReadWholeArchive(const Bytes& bytes) {
    FILE* file = FileWithBytes(bytes);
    ReadResult result;
    testing::internal::CaptureStderr();
    result.ok = PRXReadFile(file, result.list);
    result.err = testing::internal::GetCapturedStderr();
    std::fclose(file);
    return result;
}

TEST(ReadDamaged, ArchiveCutAtAnyLengthFailsWithTheMessageOfWhatIsMissing) {
    const Bytes whole = ArchiveBytes(kTwo);
    ASSERT_EQ(whole.size(), 352u);
    for (size_t length = 0; length < whole.size(); ++length) {
        std::string expected;
        size_t resourcesRead = 0;
        // The count is the two bytes at 138, so 140 bytes must be there before the table is tried.
        // A cut inside the PRS header, from 216 to 263, goes unnoticed until resource 1 is read.
        if (length < 140) {
            expected = "Error reading number of resources in the file.\n";
        } else if (length < 216) {
            expected = "Error reading table of contents.\n";
        } else if (length < 302) {
            expected = "Error reading resource 1\n";
        } else {
            // Record 1 ends at 264 + 38 = 302, so from that length on it is complete. It stays in
            // the list although the read as a whole fails.
            expected = "Error reading resource 2\n";
            resourcesRead = 1;
        }
        ReadResult result = ReadWholeArchive(Bytes(whole.begin(), whole.begin() + length));
        EXPECT_FALSE(result.ok) << length;
        EXPECT_EQ(result.err, expected) << length;
        EXPECT_EQ(result.list.size(), resourcesRead) << length;
        PRXReleaseResourceList(result.list);
    }
}

TEST(ReadDamaged, HostileNumbersAreRefusedWithoutCrashOrHugeAllocation) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool ok;
        const char* err;
        size_t resources;
    };
    // As signed 32-bit numbers 0xFFFFFFFF is -1 and 0xFFFFF000 is -4096. The length 0x7FFFFFF0 is
    // positive by itself, but the 28-byte record header brings it to 2147483660, past the signed
    // limit of 2147483647. Damage to entry 2 leaves resource 1 readable, so those cases expect one
    // resource.
    const Case cases[] = {
        {"count 0xFFFF is an empty table", [](Bytes& b) { PutLE16(b, 138, 0xFFFF); }, true, "", 0},
        {"count 0x7FFF", [](Bytes& b) { PutLE16(b, 138, 0x7FFF); }, false,
         "Memory allocation error while reading table of contents.\n", 0},
        {"count 0x8000", [](Bytes& b) { PutLE16(b, 138, 0x8000); }, false,
         "Memory allocation error while reading table of contents.\n", 0},
        {"negative length", [](Bytes& b) { PutLE32(b, kEntry1 + 20, 0xFFFFFFFF); }, false,
         "Error reading resource 1\n", 0},
        {"length whose record size passes 32 bits", [](Bytes& b) { PutLE32(b, kEntry1 + 20, 0x7FFFFFF0); },
         false, "Error reading resource 1\n", 0},
        {"length past the end of the file", [](Bytes& b) { PutLE32(b, kEntry2 + 20, 0x10000000); }, false,
         "Error reading resource 2\n", 1},
        {"offset far past the end", [](Bytes& b) { PutLE32(b, kEntry2 + 8, 0x7FFFFFFF); }, false,
         "Error reading resource 2\n", 1},
        {"offset before the start of the file", [](Bytes& b) { PutLE32(b, kEntry1 + 8, 0xFFFFF000); },
         false, "Error reading resource 1\n", 0},
        {"record that disagrees with its entry in type, ID and size",
         [](Bytes& b) {
             // The table entry keeps its old values, so the read succeeds and only reports the
             // differences. ABCD fills all four bytes of the type and leaves no terminator, yet
             // the message must end after the D.
             std::memcpy(&b[kRecord1], "ABCD", 4);
             PutLE32(b, kRecord1 + 4, 9);
             PutLE32(b, kRecord1 + 24, 1000);
         },
         true,
         "Resource 1 type (ABCD) does not match expected type LVS\n"
         "Resource 1 ID (9) does not match expected ID 5\n"
         "Resource 1 size (1000) does not match expected size 38\n",
         2},
        {"flags 1 with id 4 agree with an entry id of 5",
         [](Bytes& b) {
             PutLE32(b, kRecord1 + 4, 4);
             PutLE32(b, kRecord1 + 20, 1);
         },
         true, "", 2},
    };
    for (const Case& c : cases) {
        Bytes bytes = ArchiveBytes(kTwo);
        c.damage(bytes);
        ReadResult result = ReadWholeArchive(bytes);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_EQ(result.list.size(), c.resources) << c.name;
        // A record whose size disagrees is trimmed to the block actually read.
        for (const PRXResource* resource : result.list) {
            // 28 bytes is a record header with no data, the smallest size a resource can have.
            EXPECT_GE(resource->size, 28) << c.name;
        }
        // Holds for the record that claimed 1000 bytes too: its size comes back as 28 + 10 = 38.
        if (!result.list.empty()) {
            EXPECT_EQ(result.list.front()->size, 38) << c.name;
        }
        PRXReleaseResourceList(result.list);
    }
}

TEST(ReadDamaged, FailedTableReadLeavesTheTableAsItWas) {
    const Bytes whole = ArchiveBytes(kTwo);
    // The old entries lie on the stack, so a failed read that released them would free memory that
    // was never allocated. This is also why the test doesn't release the table itself. Length 100
    // stops before the count, 150 just inside the table.
    PRXTOC_Entry keep[1] = {};
    PRXTOC toc;
    toc.numEntries = 1;
    toc.baseOffset = 77;
    toc.entries = keep;
    for (size_t length : {100, 150}) {
        FILE* file = FileWithBytes(Bytes(whole.begin(), whole.begin() + length));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PRXReadTableOfContents(file, &toc));
        testing::internal::GetCapturedStderr();
        std::fclose(file);
        EXPECT_EQ(toc.numEntries, 1);
        EXPECT_EQ(toc.baseOffset, 77);
        EXPECT_EQ(toc.entries, keep);
    }
}

TEST(ReadDamaged, SingleResourcesOutsideTheTableAreRefusedSilently) {
    FILE* file = FileWithBytes(ArchiveBytes(kTwo));
    PRXTOC toc;
    ASSERT_TRUE(PRXReadTableOfContents(file, &toc));
    EXPECT_EQ(toc.numEntries, 3);
    EXPECT_EQ(toc.baseOffset, 188);
    // A marker address that is never followed. Finding it unchanged proves that a refused read
    // doesn't assign the output pointer, not even to null.
    PRXResource* const untouched = reinterpret_cast<PRXResource*>(0x1);
    // The table has 3 entries but the last resource is 2, so 3 is the first index past the end.
    for (int32_t index : {-1, 3, 40000}) {
        PRXResource* resource = untouched;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(PRXReadResource(file, &toc, index, resource));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(resource, untouched);
    }
    PRXResource* second = nullptr;
    ASSERT_TRUE(PRXReadResource(file, &toc, 2, second));  // in any order, by absolute positions
    EXPECT_EQ(second->id, 600);
    PRXReleaseResource(second);

    PRXReleaseTOC(&toc);
    EXPECT_EQ(toc.numEntries, 0);
    EXPECT_EQ(toc.baseOffset, 0);
    EXPECT_EQ(toc.entries, nullptr);
    PRXReleaseTOC(&toc);  // releasing an empty table does nothing
    std::fclose(file);
}

}  // namespace
