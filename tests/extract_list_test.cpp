/*
 * Checks the names given to extracted resources and their reading back, the files extraction
 * leaves in a folder, and the exact text of the table listing. The extraction tests share a
 * fixture that writes a four-resource archive to a temporary folder, opens it and reads its table
 * before each test. They extract into that same folder, so the archive itself is left out when the
 * results are listed. Messages are captured from stdout and stderr and compared as text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "prx/blocks/prx.h"
#include "tests/test_support.h"

namespace {

PRXTOC_Entry EntryOf(const char* type, int32_t id) {
    PRXTOC_Entry entry{};
    PRXSetType(entry.type, type);
    entry.id = id;
    return entry;
}

TEST(ResourceFileNames, AreMadeFromIndexLow16BitsOfIdAndSafeType) {
    // Only the low 16 bits of the ID reach the name: 0x103E8 gives 03e8 and -1 gives ffff. The
    // index is padded to three digits but not cut, so 1234 keeps four. Slashes, dots and bytes
    // that are no letter or digit become '_'.
    const struct {
        PRXTOC_Entry entry;
        int index;
        const char* prefix;
        const char* directory;
        const char* name;
    } cases[] = {
        {EntryOf("LVL", 0x103E8), 7, "lv", "out", "out/lv007-03e8.lvl"},
        {EntryOf("XPK", 600), 1, "", "", "001-0258.xpk"},
        {EntryOf("XPK", 1), 1234, "", "", "1234-0001.xpk"},
        {EntryOf("A/.", -1), 42, "", "d", "d/042-ffff.a__"},
        {EntryOf("..\\", 0), 1, "", "", "001-0000.___"},
        {EntryOf("\x01\x7F\xC3", 0), 1, "", "", "001-0000.___"},
    };
    for (const auto& c : cases) {
        const std::string name = MakePathnameForResourceFile(c.entry, c.index, c.prefix, c.directory);
        EXPECT_EQ(name, c.name);
        int index = 0;
        int32_t id = 0;
        // The parser takes a bare file name, so the folder is cut off at the last slash.
        const std::string file = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
        EXPECT_TRUE(PRXParseResourceFileName(file, c.prefix, index, id)) << name;
        EXPECT_EQ(index, c.index);
        // The high half of the ID is lost in the name: 0x103E8 comes back as 0x3E8, and -1 as
        // 65535.
        EXPECT_EQ(id, static_cast<int32_t>(static_cast<uint32_t>(c.entry.id) & 0xFFFF));
    }
    int index;
    int32_t id;
    // In turn: an index of two digits, an ID of three, no type, '_' in place of '-', and a G that
    // is not hexadecimal.
    for (const char* notAName : {"01-0258.xpk", "001-258.xpk", "001-0258", "001_0258.xpk", "001-02G8.x"}) {
        EXPECT_FALSE(PRXParseResourceFileName(notAName, "", index, id)) << notAName;
    }
}

class Extraction : public testing::Test {
protected:
    void SetUp() override {
        // Two resources share type and ID, so only the index keeps their file names apart; LVS is
        // empty, to test a file of no bytes.
        WriteBytes(dir_ / "a.prx", ArchiveBytes({{"XPK", 600, 12}, {"LVS", 5, 0}, {"XPK", 600, 3}, {"RDT", 9, 7}}));
        archive_ = std::fopen((dir_ / "a.prx").c_str(), "rb");
        ASSERT_TRUE(PRXReadTableOfContents(archive_, &toc_));
    }
    void TearDown() override {
        PRXReleaseTOC(&toc_);
        std::fclose(archive_);
    }
    // Erasing needs a.prx to be found, which holds as long as no test removes what SetUp wrote.
    std::vector<std::string> Written() {
        std::vector<std::string> names = FolderEntries(dir_.path());
        names.erase(std::find(names.begin(), names.end(), "a.prx"));
        return names;
    }
    TempDir dir_;
    FILE* archive_ = nullptr;
    PRXTOC toc_;
};

TEST_F(Extraction, WritesTheDataAloneUnderEachEntrysName) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(PRXExtractAllResources(archive_, &toc_, "", dir_.path(), false, true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Written(), (std::vector<std::string>{"001-0258.xpk", "002-0005.lvs", "003-0258.xpk", "004-0009.rdt"}));
    EXPECT_EQ(out.substr(0, 22), "Writing resource file ");
    PRXResource* first = MakeSampleResource({"XPK", 600, 12});
    // The 28-byte record header must not be in the file: it holds the 12 data bytes and nothing
    // before them.
    EXPECT_EQ(ReadBytes(dir_ / "001-0258.xpk"), Bytes(PRXResourceData(first), PRXResourceData(first) + 12));
    PRXReleaseResource(first);
    EXPECT_EQ(ReadBytes(dir_ / "002-0005.lvs").size(), 0u);
    EXPECT_EQ(ReadBytes(dir_ / "004-0009.rdt").size(), 7u);
}

TEST_F(Extraction, SelectsByTypeOrByTypeAndFirstId) {
    EXPECT_TRUE(PRXExtractAllResourcesOfType(archive_, &toc_, "p", dir_.path(), "XPK", false, false));
    EXPECT_EQ(Written(), (std::vector<std::string>{"p001-0258.xpk", "p003-0258.xpk"}));
    // A type that no resource has is still a success, unlike a missing ID below.
    EXPECT_TRUE(PRXExtractAllResourcesOfType(archive_, &toc_, "p", dir_.path(), "MSK", false, false));
    // 600 + 65536 is 0x10258, whose low 16 bits are 0x258, so it matches 600. Entry 3 matches as
    // well, but only the first is extracted.
    EXPECT_TRUE(PRXExtractMatchingResource(archive_, &toc_, "q", dir_.path(), "XPK", 600 + 65536, false, false));
    EXPECT_TRUE(FileExists(dir_ / "q001-0258.xpk"));
    EXPECT_FALSE(FileExists(dir_ / "q003-0258.xpk"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PRXExtractMatchingResource(archive_, &toc_, "q", dir_.path(), "XPK", 601, false, false));
    // The failure is silent, so telling the user is left to the caller.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Resources are entries 1 to 4; entry 0 is not one, and 5 is one past the end.
    EXPECT_FALSE(PRXExtractResourceEntry(archive_, &toc_, 0, "", dir_.path(), true, false));
    EXPECT_FALSE(PRXExtractResourceEntry(archive_, &toc_, 5, "", dir_.path(), true, false));
}

TEST_F(Extraction, LeavesExistingFilesUnlessToldToOverwrite) {
    WriteBytes(dir_ / "002-0005.lvs", {1, 2});
    testing::internal::CaptureStderr();
    // Entry 1 is written before entry 2 meets the existing file, so a failed run leaves the
    // earlier files behind.
    EXPECT_FALSE(PRXExtractAllResources(archive_, &toc_, "", dir_.path(), false, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Output file " + (dir_ / "002-0005.lvs") + " already exists!\n");
    EXPECT_EQ(ReadBytes(dir_ / "002-0005.lvs"), (Bytes{1, 2}));
    EXPECT_EQ(Written(), (std::vector<std::string>{"001-0258.xpk", "002-0005.lvs"}));  // later ones skipped
    EXPECT_TRUE(PRXExtractAllResources(archive_, &toc_, "", dir_.path(), true, false));
    EXPECT_EQ(ReadBytes(dir_ / "002-0005.lvs").size(), 0u);

    testing::internal::CaptureStderr();
    // A missing folder is not created, even with overwriting allowed.
    EXPECT_FALSE(PRXExtractResourceEntry(archive_, &toc_, 1, "", dir_ / "missing", true, false));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not open output file " + (dir_ / "missing") + "/001-0258.xpk\n");
}

TEST(ListTableOfContents, PrintsFixedWidthRowsWithAndWithoutFilename) {
    PRXResourceList list = SampleList({{"XPK", 600, 10}, {"LVS", -2, 4}});
    PRXTOC toc;
    ASSERT_TRUE(PRXNewTableOfContentsFromResourceList(&toc, list));
    testing::internal::CaptureStdout();
    PRXListTableOfContents(&toc, nullptr);
    // A name wider than its column shifts the rest of its row, one blank apart.
    PRXListTableOfContents(&toc, "a-name-longer-than-twenty.prx");
    // The first row is entry 0, with offset -1 and no type. The Index column shows 1, 2, 0: the
    // number of the row that follows, and 0 at the end. Offsets point at data: 48 bytes of PRS
    // header and 28 of record header give 76, then 76 + 10 + 28 = 114.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Num of entries: 3\n"
              "Index       Offset      Type        ID          Length      \n"
              "\n"
              "1           -1                      $00000000   0\n"
              "2           76          XPK         $00000258   10\n"
              "0           114         LVS         $FFFFFFFE   4\n"
              "Num of entries: 3\n"
              "Filename            Index       Offset      Type        ID          Length      \n"
              "\n"
              "a-name-longer-than-twenty.prx 1           -1                      $00000000   0\n"
              "a-name-longer-than-twenty.prx 2           76          XPK         $00000258   10\n"
              "a-name-longer-than-twenty.prx 0           114         LVS         $FFFFFFFE   4\n");
    PRXReleaseTOC(&toc);
    PRXReleaseResourceList(list);
}

}  // namespace
