// The installer's checksum and its record of an installation, which going back trusts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "installer/checksum.h"
#include "installer/install_record.h"
#include "tests/test_support.h"

namespace {

// Checks the SHA-256 sums against known values, then the text of an installation record in both
// directions. A sample record built in memory goes through RecordText into a file in a temporary
// folder, comes back through ReadRecord, and is compared field by field by one shared helper.
// Other tests alter that text, or write it by hand, to fix which variations still read as a record
// and which are refused. ReadRecord answers with a result and, for a refusal, a reason in its last
// argument. The files a record names are not created here, so these tests concern the record's
// text alone.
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
        // SHA-256 works on blocks of 64 bytes, so pieces of 63, 64 and 65 end just before, on and
        // just after a block's edge, where buffering of a partial block goes wrong most easily. A
        // piece of 1 << 20 is longer than every input and passes it in one call.
        for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1} << 20}) {
            Checksum checksum;
            // The last piece is cut to what remains: 1000000 bytes in pieces of 65 make 15384 full
            // pieces and one of 40. For the empty input the loop never runs, so Finish is also
            // tried with no Add before it.
            for (size_t at = 0; at < c.bytes.size(); at += piece) {
                checksum.Add(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
            }
            EXPECT_EQ(checksum.Finish(), c.sum) << c.bytes.size() << " bytes in pieces of " << piece;
        }
    }
}

// Has the form of a sum, 64 lowercase hexadecimal digits, without being the sum of a real file.
// The refusal cases rely on that form being acceptable, so that only their own defect counts.
const std::string kSum(64, 'a');

// One entry of each kind: a file that replaced another, a file that was new, a copy from an
// earlier installation, and a source. The two kept copies of MallWA.PRX need different places, as
// a record with two copies in one place is refused. ExpectSample repeats these values, so change
// both together.
InstallRecord SampleRecord() {
    InstallRecord record;
    RecordedFile kept;
    kept.name = "MallWA.PRX";
    kept.written = FileSum{1416, kSum};
    kept.kept = true;
    kept.before = FileSum{7, std::string(64, '0')};
    kept.keptAs = "Quillmere-kept\\MallWA.PRX.kept";
    record.files.push_back(kept);
    // Leaves kept, before and keptAs at their defaults, which makes this the entry for a file that
    // replaced nothing; its written length of 0 must be accepted too.
    RecordedFile added;
    added.name = "QuillmereLevels.prx";
    added.written = FileSum{0, std::string(64, 'f')};
    record.files.push_back(added);
    EarlierKept earlier;
    earlier.name = "MallWA.PRX";
    earlier.sum = FileSum{3, std::string(64, '1')};
    earlier.keptAs = "Quillmere-kept\\MallWA.PRX.2.kept";
    record.earlier.push_back(earlier);
    SourceFile source;
    source.name = "BuildWA.PRX";
    source.sum = FileSum{1416, kSum};
    record.sources.push_back(source);
    return record;
}

void ExpectSample(const InstallRecord& read) {
    // The sizes are asserted before any indexing. A failed ASSERT leaves only this helper, and the
    // calling test carries on after it.
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[0].name, "MallWA.PRX");
    EXPECT_EQ(read.files[0].written, (FileSum{1416, kSum}));
    EXPECT_TRUE(read.files[0].kept);
    EXPECT_EQ(read.files[0].before, (FileSum{7, std::string(64, '0')}));
    EXPECT_EQ(read.files[0].keptAs, "Quillmere-kept\\MallWA.PRX.kept");
    EXPECT_FALSE(read.files[1].kept);
    ASSERT_EQ(read.earlier.size(), 1u);
    EXPECT_EQ(read.earlier[0].keptAs, "Quillmere-kept\\MallWA.PRX.2.kept");
    ASSERT_EQ(read.sources.size(), 1u);
    EXPECT_EQ(read.sources[0].sum, (FileSum{1416, kSum}));
    // Set only for a record under the first installers' title; the sample is in the current form.
    EXPECT_FALSE(read.first);
}

TEST(InstallRecord, ReadsBackWhatItWrites) {
    TempDir dir;
    const std::string text = RecordText(SampleRecord());
    WriteBytes(dir / "record", Bytes(text.begin(), text.end()));
    InstallRecord read;
    std::string why;
    ASSERT_EQ(ReadRecord(dir / "record", read, why), RecordRead::Read) << why;
    ExpectSample(read);
    // A missing file has a result of its own, distinct from a file that is there but cannot be
    // used.
    EXPECT_EQ(ReadRecord(dir / "none", read, why), RecordRead::Absent);
}

// A record a person opened in an editor is the same record: CR LF line ends, blank lines, blanks
// at the ends of lines, a byte-order mark, no line end after the last line.
TEST(InstallRecord, ReadsARecordAnEditorSavedAsTheSame) {
    std::string crlf;
    for (const char c : RecordText(SampleRecord())) {
        // Doubles each line end into CR LF and copies every other character unchanged.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::string lf = RecordText(SampleRecord());
    // Each text is the sample with one habit of an editor applied, except that the byte-order mark
    // comes together with CR LF. The blank-line case puts empty lines before the title, an empty
    // line and one of two spaces after it, and more at the end. The last case cuts one character,
    // so it depends on RecordText ending its last line.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"as written on Windows", RecordText(SampleRecord(), "\r\n")},
        {"CR LF", crlf},
        {"blank lines", "\n\n" + lf.substr(0, lf.find('\n') + 1) + "\n  \n" + lf.substr(lf.find('\n') + 1) + "\n\n"},
        {"blanks at line ends", lf.substr(0, lf.find('\n')) + "  \t" + lf.substr(lf.find('\n'))},
        {"a byte-order mark", "\xEF\xBB\xBF" + crlf},
        {"no last line end", lf.substr(0, lf.size() - 1)},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteBytes(dir / "record", Bytes(c.text.begin(), c.text.end()));
        // Fresh for each case, so that entries read from the case before cannot make this one
        // pass.
        InstallRecord read;
        std::string why;
        ASSERT_EQ(ReadRecord(dir / "record", read, why), RecordRead::Read) << c.name << ": " << why;
        ExpectSample(read);
    }
}

// The first installers' record, which kept each file beside it as NAME.before-Quillmere.
TEST(InstallRecord, ReadsTheFirstKindOfRecord) {
    // This form gives no place for a kept file and has no closing count of files; under the
    // current title either omission is refused. The two entries end differently, one in CR LF and
    // one in LF, so mixed line ends must be read as well.
    const std::string text = std::string(kFirstRecordTitle) + "\n" + kRecordExplanation + "\n" +
                             "MallWA.PRX written 1416 " + kSum + " kept 7 " + std::string(64, '0') + "\r\n" +
                             "Levels.PRX written 10 " + kSum + " absent\n";
    TempDir dir;
    WriteBytes(dir / "record", Bytes(text.begin(), text.end()));
    InstallRecord read;
    std::string why;
    ASSERT_EQ(ReadRecord(dir / "record", read, why), RecordRead::Read) << why;
    EXPECT_TRUE(read.first);
    ASSERT_EQ(read.files.size(), 2u);
    // The place is not in the text: it is made from the file's name and the suffix
    // .before-Quillmere.
    EXPECT_EQ(read.files[0].keptAs, "MallWA.PRX.before-Quillmere");
    EXPECT_EQ(read.files[0].before, (FileSum{7, std::string(64, '0')}));
    EXPECT_TRUE(read.sources.empty());
}

// A record names files to remove and replace: anything but what the installer writes is refused.
TEST(InstallRecord, RefusesWhatItDoesNotWrite) {
    // Well-formed parts from which the cases are put together, so that each text is wrong in one
    // respect. The closing line must give the number of files written.
    const std::string head = std::string(kRecordTitle) + "\n" + kRecordExplanation + "\n";
    const std::string line = "Levels.PRX written 10 " + kSum + " absent\n";
    const std::string one = "files 1\n";
    const std::string damaged = "it is not a record of a Quillmere installation, or it is damaged";
    // Where a case has two file lines it says "files 2", so the repeated name is the defect and
    // not the count; earlier and source lines are not counted. The length of nineteen nines is
    // above 9223372036854775807, the largest signed 64-bit number. A wrong count gets its own
    // reason, since every line left can be read.
    const struct {
        const char* name;
        std::string text;
        std::string why;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"blank lines only", "\r\n\n  \n", "it is empty"},
        {"another title", "Quillmere installation record 3\n" + std::string(kRecordExplanation) + "\n" + line + one, damaged},
        {"a name it never writes", head + "../Game.exe written 10 " + kSum + " absent\n" + one, damaged},
        {"a name twice", head + line + line + "files 2\n", damaged},
        {"a short sum", head + "Levels.PRX written 10 abc absent\n" + one, damaged},
        {"capital digits", head + "Levels.PRX written 10 " + std::string(64, 'A') + " absent\n" + one, damaged},
        {"a negative length", head + "Levels.PRX written -10 " + kSum + " absent\n" + one, damaged},
        {"a length too long", head + "Levels.PRX written 9999999999999999999 " + kSum + " absent\n" + one, damaged},
        {"kept without its sum", head + "Levels.PRX written 10 " + kSum + " kept\n" + one, damaged},
        {"kept without its place", head + "Levels.PRX written 10 " + kSum + " kept 1 " + kSum + "\n" + one, damaged},
        {"kept somewhere else", head + "Levels.PRX written 10 " + kSum + " kept 1 " + kSum + " ..\\Game.exe\n" + one,
         damaged},
        {"kept as another name's", head + "Levels.PRX written 10 " + kSum + " kept 1 " + kSum +
                                       " Quillmere-kept\\MallWA.PRX.kept\n" + one, damaged},
        {"two kept in one place",
         head + "Levels.PRX written 10 " + kSum + " kept 1 " + kSum + " Quillmere-kept\\Levels.PRX.kept\n" +
             "earlier Levels.PRX 1 " + kSum + " Quillmere-kept\\Levels.PRX.kept\n" + one,
         damaged},
        {"a source it never reads", head + line + "source Game.exe 10 " + kSum + "\n" + one, damaged},
        {"words after", head + "Levels.PRX written 10 " + kSum + " absent more\n" + one, damaged},
        {"no count", head + line, damaged},
        {"a line taken out", head + line + "files 2\n",
         "it names 1 of the 2 files Quillmere wrote: a line was taken out of it"},
        {"far too long", head + std::string(20000, '#'), damaged},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteBytes(dir / "record", Bytes(c.text.begin(), c.text.end()));
        InstallRecord read;
        std::string why;
        // EXPECT, not ASSERT, so one failing case does not hide the others.
        EXPECT_EQ(ReadRecord(dir / "record", read, why), RecordRead::Unusable) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        // A refused record must hand over no files, even when good lines were read before the bad
        // one: with "files 2" after a single entry, that entry must not remain for a caller to act
        // on.
        EXPECT_TRUE(read.files.empty()) << c.name;
    }
}

}  // namespace
