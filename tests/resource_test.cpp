/*
 * Checks how resources are copied, built from a file and released, comparing whole blocks of bytes
 * so that a stray change in a header shows as well as one in the data. NewFromFile wraps the
 * building call: it places the file position, captures standard error and checks that a failure
 * leaves the output pointer alone. Each resource made here belongs to the test, which must release
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "prx/blocks/prx.h"
#include "tests/test_support.h"

namespace {

TEST(CopyResource, CopiesEveryByteAndChangesOnlyTheIdAsked) {
    PRXResource* source = MakeSampleResource({"XPK", 600, 40, 7});
    // Fills the reserved bytes with a value other than zero, so a copy that cleared or skipped
    // them would fail the comparison.
    std::memset(source->reserved, 0xEE, 12);
    const Bytes before = ResourceBytes(source);

    PRXResource* same = nullptr;
    // An ID of -1 means that the copy keeps the source's own.
    ASSERT_TRUE(PRXCopyResource(source, same, -1));
    EXPECT_NE(same, source);
    EXPECT_EQ(ResourceBytes(same), before);

    PRXResource* renamed = nullptr;
    ASSERT_TRUE(PRXCopyResource(source, renamed, 1000));
    EXPECT_EQ(renamed->id, 1000);
    EXPECT_EQ(renamed->flags, 7);
    // The ID is the four bytes at offset 4. Patching just those in the old bytes gives the
    // expected block, so a change anywhere else in the copy fails the test.
    Bytes expected = before;
    const int32_t newID = 1000;
    std::memcpy(&expected[4], &newID, 4);
    EXPECT_EQ(ResourceBytes(renamed), expected);
    EXPECT_EQ(ResourceBytes(source), before);

    PRXReleaseResource(source);
    PRXReleaseResource(same);
    PRXReleaseResource(renamed);
}

struct FromFile {
    bool ok;
    std::string err;
    PRXResource* resource;
};

FromFile NewFromFile(const Bytes& contents, long position, uint32_t length) {
    FILE* file = FileWithBytes(contents);
    std::fseek(file, position, SEEK_SET);
    // An address that is only compared, never followed. It tells a pointer left alone from one set
    // to null.
    PRXResource* const untouched = reinterpret_cast<PRXResource*>(0x1);
    FromFile result{false, "", untouched};
    testing::internal::CaptureStderr();
    result.ok = PRXNewResourceFromFile(file, PRX_LVS_TYPE, 18010, length, result.resource);
    result.err = testing::internal::GetCapturedStderr();
    std::fclose(file);
    if (!result.ok) {
        EXPECT_EQ(result.resource, untouched);
        // Callers get null after a failure and so have nothing to release.
        result.resource = nullptr;
    }
    return result;
}

TEST(NewResourceFromFile, WholeFileBecomesTheDataUnderAZeroedHeader) {
    const Bytes contents = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Length 0 asks for the whole file, wherever it stands: from position 7 all ten bytes are
    // still taken, and the size is 28 + 10 = 38.
    FromFile made = NewFromFile(contents, 7, 0);
    ASSERT_TRUE(made.ok) << made.err;
    EXPECT_EQ(made.resource->size, 38);
    EXPECT_EQ(std::memcmp(made.resource->type, "LVS\0", 4), 0);
    EXPECT_EQ(made.resource->id, 18010);
    EXPECT_EQ(made.resource->flags, 0);
    EXPECT_EQ(Bytes(made.resource->reserved, made.resource->reserved + 12), Bytes(12, 0));
    EXPECT_EQ(Bytes(PRXResourceData(made.resource), PRXResourceData(made.resource) + 10), contents);
    PRXReleaseResource(made.resource);
}

TEST(NewResourceFromFile, GivenLengthIsTakenFromWhereTheFileStands) {
    // Four bytes from position 2 are 12 to 15, and the size is 28 + 4 = 32.
    FromFile made = NewFromFile({10, 11, 12, 13, 14, 15, 16}, 2, 4);
    ASSERT_TRUE(made.ok) << made.err;
    EXPECT_EQ(made.resource->size, 32);
    EXPECT_EQ(Bytes(PRXResourceData(made.resource), PRXResourceData(made.resource) + 4),
              (Bytes{12, 13, 14, 15}));
    PRXReleaseResource(made.resource);
}

TEST(NewResourceFromFile, RefusesWhatCannotBecomeAResource) {
    // The largest data length is 2147483647 - 28 = 2147483619, since the size in the header is
    // signed and counts the header too. The last case must be refused for its length alone, before
    // the three-byte file is found too short.
    const struct {
        const char* name;
        Bytes contents;
        uint32_t length;
        const char* err;
    } cases[] = {
        {"empty file", {}, 0, "Error finding file length (input file may be empty).\n"},
        {"more bytes than remain", {1, 2, 3}, 4, "Error reading resource data from file.\n"},
        {"length whose size passes 32 bits", {1, 2, 3}, 0x7FFFFFFFu,
         "Input file is too large for a resource (more than 2147483619 bytes).\n"},
    };
    for (const auto& c : cases) {
        FromFile made = NewFromFile(c.contents, 0, c.length);
        EXPECT_FALSE(made.ok) << c.name;
        EXPECT_EQ(made.err, c.err) << c.name;
    }
}

TEST(ResourceList, ReleaseEmptiesTheList) {
    PRXResourceList list;
    // Releasing a list that is already empty must be harmless.
    PRXReleaseResourceList(list);
    EXPECT_TRUE(list.empty());
    list = SampleList({{"A", 1, 1}, {"B", 2, 2}, {"C", 3, 3}});
    PRXReleaseResourceList(list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
