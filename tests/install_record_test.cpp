// The installer's checksum and its record of an installation, which going back trusts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "installer/checksum.h"
#include "installer/install_record.h"
#include "tests/test_support.h"

namespace {

TEST(Checksum, GivesTheKnownSumsWhateverPiecesItIsFedIn) {
    const struct {
        std::string bytes;
        const char* sum;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1} << 20}) {
            Checksum checksum;
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                checksum.Add(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
            }
            EXPECT_EQ(checksum.Finish(), c.sum) << c.bytes.size() << " bytes in pieces of " << piece;
        }
    }
}

const std::string kSum(64, 'a');

TEST(InstallRecord, ReadsBackWhatItWrites) {
    TempDir dir;
    const InstallRecord record = {{"MallWA.PRX", {1416, kSum}, true, {7, std::string(64, '0')}},
                                  {"QuillmereLevels.prx", {0, std::string(64, 'f')}, false, {}}};
    const std::string text = RecordText(record);
    WriteBytes(dir / "record", Bytes(text.begin(), text.end()));
    InstallRecord read;
    std::string why;
    ASSERT_EQ(ReadRecord(dir / "record", read, why), RecordRead::Read) << why;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "MallWA.PRX");
    EXPECT_EQ(read[0].written, (FileSum{1416, kSum}));
    EXPECT_TRUE(read[0].kept);
    EXPECT_EQ(read[0].before, (FileSum{7, std::string(64, '0')}));
    EXPECT_FALSE(read[1].kept);
    EXPECT_EQ(ReadRecord(dir / "none", read, why), RecordRead::Absent);
}

// A record names files to remove and replace: anything but what the installer writes is refused.
TEST(InstallRecord, RefusesWhatItDoesNotWrite) {
    const std::string head = std::string(kRecordTitle) + "\n" + kRecordExplanation + "\n";
    const std::string line = "Levels.PRX written 10 " + kSum + " absent\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another title", "Quillmere installation record 2\n" + std::string(kRecordExplanation) + "\n" + line},
        {"no last line end", head + line.substr(0, line.size() - 1)},
        {"a name it never writes", head + "../Game.exe written 10 " + kSum + " absent\n"},
        {"a name twice", head + line + line},
        {"a short sum", head + "Levels.PRX written 10 abc absent\n"},
        {"capital digits", head + "Levels.PRX written 10 " + std::string(64, 'A') + " absent\n"},
        {"a negative length", head + "Levels.PRX written -10 " + kSum + " absent\n"},
        {"a length too long", head + "Levels.PRX written 9999999999999999999 " + kSum + " absent\n"},
        {"kept without its sum", head + "Levels.PRX written 10 " + kSum + " kept\n"},
        {"words after", head + "Levels.PRX written 10 " + kSum + " absent more\n"},
        {"far too long", head + std::string(5000, '#')},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteBytes(dir / "record", Bytes(c.text.begin(), c.text.end()));
        InstallRecord read;
        std::string why;
        EXPECT_EQ(ReadRecord(dir / "record", read, why), RecordRead::Unusable) << c.name;
        EXPECT_EQ(why, "it is not a record of a Quillmere installation, or it is damaged") << c.name;
        EXPECT_TRUE(read.empty()) << c.name;
    }
}

}  // namespace
