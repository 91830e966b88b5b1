/*
 * Checks the PRX archive layout byte by byte, then checks that what was written can be read again.
 * Resource lists go through ArchiveBytes, and the result is compared with a hand-made array or
 * with single fields at computed positions; FileWithBytes turns bytes back into a file for
 * PRXReadFile. Lists hold plain pointers, so a test that fills one itself ends by handing it to
 * PRXReleaseResourceList.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "prx/blocks/prx.h"
#include "tests/test_support.h"

namespace {

// The table starts at 144 with 24 bytes an entry and has one entry more than there are resources,
// so the PRS header lies at 144 + 2 * 24 = 192. Its 48 bytes, a 28-byte record header at 240 and
// 10 data bytes make 278.
Bytes WorkedExample() {
    Bytes b(278, 0);
    b[0] = 0x01;
    PutLE16(b, 138, 1);
    PutLE32(b, 140, 1);
    PutLE32(b, 144, 1);           // entry 0: next 1
    PutLE32(b, 152, 0xFFFFFFFF);  // entry 0: offset -1
    // Offsets count from 116 + 24 * 2 = 164, so 76 leads to the record at 240.
    PutLE32(b, 176, 76);          // entry 1: offset
    std::memcpy(&b[180], "LVS", 4);
    PutLE32(b, 184, 5);
    PutLE32(b, 188, 10);
    std::memcpy(&b[192], "PRS Format Resource File\r\n", 26);
    b[223] = 0x1A;
    PutLE32(b, 236, 1);
    std::memcpy(&b[240], "LVS", 4);
    PutLE32(b, 244, 5);
    PutLE32(b, 264, 38);
    for (int i = 0; i < 10; ++i) {
        b[268 + i] = static_cast<uint8_t>(0xA0 + i);
    }
    return b;
}

TEST(ArchiveFormat, OneResourceGivesTheWorkedExampleByteForByte) {
    PRXResource* resource = PRXAllocateResource(38);
    PRXSetType(resource->type, PRX_LVS_TYPE);
    resource->id = 5;
    resource->size = 38;
    for (int i = 0; i < 10; ++i) {
        PRXResourceData(resource)[i] = static_cast<uint8_t>(0xA0 + i);
    }
    PRXResourceList list{resource};
    EXPECT_EQ(ArchiveBytes(list), WorkedExample());
    EXPECT_EQ(resource->size, 38);  // the list is handed back in host order
    PRXReleaseResourceList(list);
}

TEST(ArchiveFormat, EmptyListGivesTheEmptyArchive) {
    const Bytes bytes = ArchiveBytes(PRXResourceList{});
    ASSERT_EQ(bytes.size(), 216u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[138] | bytes[139], 0);
    EXPECT_EQ(GetLE32(bytes, 140), 0u);
    EXPECT_EQ(GetLE32(bytes, 144), 1u);           // entry 0 still points at 1
    EXPECT_EQ(GetLE32(bytes, 152), 0xFFFFFFFFu);  // and has offset -1
    EXPECT_EQ(std::memcmp(&bytes[168], PRS_HEADER_STRING, 26), 0);
    EXPECT_EQ(GetLE32(bytes, 212), 0u);

    FILE* file = FileWithBytes(bytes);
    PRXResourceList list;
    EXPECT_TRUE(PRXReadFile(file, list));
    EXPECT_TRUE(list.empty());
    std::fclose(file);
}

TEST(ArchiveFormat, TableEntriesChainOffsetsAndCombineIdWithFlags) {
    const Bytes bytes = ArchiveBytes({{"LVS", 5, 10}, {"XP", 600, 22, 65536}, {"RDT", 7, 0}});
    // A record is its data plus 28 bytes: lengths 10, 22 and 0 take 38, 50 and 28, and the offsets
    // below grow as 76, 76 + 38 = 114 and 114 + 50 = 164.
    ASSERT_EQ(bytes.size(), 192u + 24 * 4 + 38 + 50 + 28);
    // This count has two bytes; the mask drops the two that belong to the next field.
    EXPECT_EQ(GetLE32(bytes, 138) & 0xFFFF, 3u);
    EXPECT_EQ(GetLE32(bytes, 140), 3u);
    EXPECT_EQ(GetLE32(bytes, 144 + 24 * 4 + 44), 3u);  // PRS header count
    const uint32_t next[] = {1, 2, 3, 0};
    const uint32_t offset[] = {0xFFFFFFFF, 76, 114, 164};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(GetLE32(bytes, 144 + 24 * k), next[k]) << k;
        EXPECT_EQ(GetLE32(bytes, 144 + 24 * k + 8), offset[k]) << k;
    }
    const size_t entry2 = 144 + 48;
    EXPECT_EQ(std::memcmp(&bytes[entry2 + 12], "XP\0\0", 4), 0);  // two letters, two zeros
    EXPECT_EQ(GetLE32(bytes, entry2 + 16), 66136u);                // id 600 + flags 65536
    const size_t record2 = 116 + 24 * 4 + 114;
    EXPECT_EQ(GetLE32(bytes, record2 + 4), 600u);  // the record keeps id and flags apart
    EXPECT_EQ(GetLE32(bytes, record2 + 20), 65536u);
}

TEST(ArchiveFormat, WrittenArchiveReadsBackIntoAnEqualListWithoutWarnings) {
    // For the first resource the table holds just the sum 603, so id 600 and flags 3 can come back
    // apart only from the record.
    PRXResourceList original = SampleList({{"XPK", 600, 240, 3}, {"LVS", -2, 0}, {"AIF", 70000, 33}});
    std::memset(original.front()->reserved, 0x5C, 12);
    const Bytes bytes = ArchiveBytes(original);

    FILE* file = FileWithBytes(bytes);
    PRXResource* sentinel = SampleList({{"MSK", 1, 4}}).front();
    PRXResourceList readBack{sentinel};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(PRXReadFile(file, readBack));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::fclose(file);

    ASSERT_EQ(readBack.size(), 4u);
    EXPECT_EQ(readBack.front(), sentinel);  // appended after what the list held
    auto it = std::next(readBack.begin());
    for (const PRXResource* resource : original) {
        EXPECT_EQ(ResourceBytes(*it++), ResourceBytes(resource));
    }
    PRXReleaseResourceList(original);
    PRXReleaseResourceList(readBack);
}

}  // namespace
