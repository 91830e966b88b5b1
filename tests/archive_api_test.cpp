// The library's public face: failures come back as values naming the file, what and why, and
// nothing is printed, whatever the archive holds.
#include <gtest/gtest.h>

#include <filesystem>

#include <cerrno>
#include <functional>

#include "prx/archive.h"
#include "prx/archive_writing.h"
#include "prx/blocks/prx.h"
#include "tests/test_support.h"

namespace {

// Two XPK resources around one LVS, so that a type alone finds the first and an ID tells them
// apart; the three lengths differ, so a mix-up shows in a size. The tests damage the bytes by
// offset: the table starts at 144 with 24 bytes an entry, and entry 0 comes before resource 1's.
// Resource n's entry is thus at 144 + 24 * n, with its ID 16 bytes in and its length 20 bytes in.
const std::vector<SampleResource> kArchive = {{"XPK", 600, 40}, {"LVS", 5, 12}, {"XPK", 601, 20}};

// Gives the path back, so that a file can be written and opened in one expression.
std::string Write(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    WriteBytes(dir / name, bytes);
    return dir / name;
}

// The error `work` gives, with what it wrote on standard error (nothing, always).
struct Failure {
    prx::Error error;
    std::string err;
};

// Runs `work` with standard error captured. The captured text is returned instead of checked here,
// so that the caller can name the case it belongs to.
Failure FailureOf(const std::function<prx::Status()>& work) {
    testing::internal::CaptureStderr();
    const prx::Status status = work();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(status.ok());
    // error() is asked for only after a failure; work that wrongly succeeds yields an empty error,
    // which then differs from the expected one as well.
    return {status.ok() ? prx::Error{} : status.error(), err};
}

// Passes on a failed opening as the status, so a case reads the same whether opening or using the
// archive is what fails.
prx::Status Opened(const std::string& path, const std::function<prx::Status(const prx::Archive&)>& use) {
    const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
    return archive ? use(*archive) : prx::Status(archive.error());
}

TEST(ArchiveFace, FailuresAreValuesAndNothingIsPrinted) {
    TempDir dir;
    const Bytes good = ArchiveBytes(kArchive);
    Bytes outside = good;
    PutLE32(outside, 144 + 24 * 2 + 20, 1 << 30);  // resource 2 claims a gigabyte
    const std::string damaged = Write(dir, "Damaged.PRX", outside);
    const std::string shortTable = Write(dir, "Short.PRX", Bytes(good.begin(), good.begin() + 180));
    const prx::Selection nothing = [] {
        prx::Selection selection;
        selection.haveType = true;
        selection.type = {'M', 'S', 'K'};
        return selection;
    }();
    const struct {
        const char* name;
        std::function<prx::Status()> work;
        prx::Error expected;
    } cases[] = {
        {"missing", [&] { return Opened(dir / "missing.PRX", [](const prx::Archive&) { return prx::Status(); }); },
         {dir / "missing.PRX", "cannot open", "No such file or directory", ENOENT}},
        {"short table", [&] { return Opened(shortTable, [](const prx::Archive&) { return prx::Status(); }); },
         {prx::ErrorKind::NotAnArchive, shortTable, "not a PRX archive", "the file ends inside its table of contents"}},
        {"read outside", [&] {
             return Opened(damaged, [](const prx::Archive& a) {
                 const prx::Result<std::vector<uint8_t>> read = a.Read(2);
                 return read ? prx::Status() : prx::Status(read.error());
             });
         },
         {prx::ErrorKind::DamagedRecord, damaged, "cannot read resource 2", "the table places it outside the file"}},
        {"no such index", [&] { return Opened(damaged, [](const prx::Archive& a) { return prx::Status(a.At(4).error()); }); },
         {prx::ErrorKind::NoSuchResource, damaged, "no resource 4", "it holds 3 resources"}},
        {"walk", [&] {
             return Opened(damaged, [](const prx::Archive& a) {
                 prx::RecordWalk walk = a.Walk();
                 int read = 0;
                 for (prx::Record record; walk.Next(record);) ++read;
                 EXPECT_EQ(read, 1);
                 return walk.error() ? prx::Status(*walk.error()) : prx::Status();
             });
         },
         {prx::ErrorKind::DamagedRecord, damaged, "cannot read resource 2", "the table places it outside the file"}},
        {"edit of a damaged archive", [&] { return prx::Status(prx::Edit::Open(damaged).error()); },
         {prx::ErrorKind::DamagedRecord, damaged, "cannot read resource 2", "the table places it outside the file"}},
        {"nothing matches", [&] {
             prx::Result<prx::Edit> edit = prx::Edit::Open(Write(dir, "Good.PRX", good));
             return edit->Remove(nothing);
         },
         {prx::ErrorKind::NoSuchResource, dir / "Good.PRX", "nothing matches", "type MSK"}},
        {"nothing at the index past the last", [&] {
             prx::Result<prx::Edit> edit = prx::Edit::Open(Write(dir, "Good.PRX", good));
             prx::Selection past;
             past.haveIndex = true;
             past.index = 4;
             return edit->Replace(past, prx::Data::Bytes("abc", 3));
         },
         {prx::ErrorKind::NoSuchResource, dir / "Good.PRX", "nothing matches", "index 4"}},
        {"a file that is not there", [&] {
             prx::NewRecord record;
             record.data = prx::Data::File(dir / "none.lvs");
             return prx::WriteArchive(dir / "New.PRX", {record});
         },
         {dir / "none.lvs", "cannot open", "No such file or directory", ENOENT}},
        {"extract onto a file kept", [&] {
             WriteBytes(dir / "kept.bin", {1});
             prx::Extracting keep;
             keep.replaceExisting = false;
             return Opened(Write(dir, "Good.PRX", good), [&](const prx::Archive& a) {
                 return a.Extract(1, dir / "kept.bin", keep);
             });
         },
         {dir / "Good.PRX", "cannot extract resource 1", "Output file " + dir / "kept.bin" + " already exists!"}},
        {"extract into a folder not there", [&] {
             return Opened(Write(dir, "Good.PRX", good), [&](const prx::Archive& a) {
                 return a.Extract(1, dir / "none/x.bin");
             });
         },
         {dir / "none/x.bin", "cannot create", "No such file or directory"}},
        {"unpack into a folder that holds files", [&] {
             return Opened(Write(dir, "Good.PRX", good), [&](const prx::Archive& a) {
                 const prx::Result<prx::Unpacked> unpacked = prx::Unpack(a, dir.path());
                 return unpacked ? prx::Status() : prx::Status(unpacked.error());
             });
         },
         {dir.path(), "cannot unpack into it", "the folder is not empty", ENOTEMPTY}},
        {"pack into a folder not there", [&] {
             const std::string folder = dir / "unpacked";
             EXPECT_TRUE(Opened(dir / "Good.PRX", [&](const prx::Archive& a) {
                 return prx::Status(prx::Unpack(a, folder) ? prx::Status() : prx::Status(prx::Error{}));
             }));
             return prx::Pack(folder, dir / "none/New.PRX");
         },
         {dir / "none/New.PRX", "cannot write", "No such file or directory"}},
    };
    for (const auto& c : cases) {
        const Failure failure = FailureOf(c.work);
        EXPECT_EQ(failure.error.file, c.expected.file) << c.name;
        EXPECT_EQ(failure.error.what, c.expected.what) << c.name;
        EXPECT_EQ(failure.error.reason, c.expected.reason) << c.name;
        EXPECT_EQ(failure.error.systemError, c.expected.systemError) << c.name;
        EXPECT_EQ(failure.error.kind, c.expected.kind) << c.name;
        EXPECT_EQ(failure.err, "") << c.name;
    }
    EXPECT_FALSE(FileExists(dir / "New.PRX"));
    EXPECT_EQ(ReadBytes(dir / "kept.bin"), Bytes{1});
    EXPECT_FALSE(FileExists(dir / "none"));
}

// Builds a selection from optional parts: a part left out clears its have flag and gets a zero
// value. A name has no flag; the empty string means none.
prx::Selection Chosen(std::optional<prx::TypeBytes> type, std::optional<int32_t> id = std::nullopt,
                      std::optional<int32_t> index = std::nullopt, const char* name = "") {
    prx::Selection selection;
    selection.haveType = type.has_value();
    selection.type = type.value_or(prx::TypeBytes{});
    selection.haveID = id.has_value();
    selection.id = id.value_or(0);
    selection.haveIndex = index.has_value();
    selection.index = index.value_or(0);
    selection.namePattern = name;
    return selection;
}

// An ID from 0 to 65535 chooses as the game looks up, by the low 16 bits; an ID typed with its upper
// bits, or below 0, chooses that listed ID alone, in an archive and an edit alike.
TEST(ArchiveFace, IDsOutsideSixteenBitsChooseThatIDAlone) {
    TempDir dir;
    const std::string path = Write(dir, "Near.PRX",
                                   ArchiveBytes({{"XPK", 0x258, 4}, {"XPK", 0x10258, 4}, {"XPK", -2, 4}, {"XPK", 0xFFFE, 4}}));
    const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
    const prx::Result<prx::Edit> edit = prx::Edit::Open(path);
    ASSERT_TRUE(archive.ok() && edit.ok());
    const prx::TypeBytes xpk{'X', 'P', 'K'};
    const struct {
        int32_t id;
        std::vector<int32_t> chosen;
    } cases[] = {
        {0x258, {1, 2}},          // the game's rule: both have 0x258 in their low 16 bits
        {0x10258, {2}},           // typed with its upper bits: that one alone
        {0x20258, {}},            // none is listed so
        {-2, {3}},                // $FFFFFFFE, not $0000FFFE
        {0xFFFE, {3, 4}},         // 65534: the low 16 bits again
        {0x7FFF0258, {}},
    };
    for (const auto& c : cases) {
        const prx::Selection selection = Chosen(xpk, c.id);
        EXPECT_EQ(archive->Select(selection), c.chosen) << c.id;
        EXPECT_EQ(edit->Select(selection), c.chosen) << c.id;
    }
}

// An archive and an edit of it find alike what the rule chooses; what the rule refuses and how a
// selection reads are the library's own words, which the front ends word in their terms.
TEST(ArchiveFace, SelectionsFindWhatTheRuleChoosesOrSayWhyNot) {
    TempDir dir;
    const std::string path = Write(dir, "Good.PRX", ArchiveBytes(kArchive));
    const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
    const prx::Result<prx::Edit> edit = prx::Edit::Open(path);
    ASSERT_TRUE(archive.ok() && edit.ok());
    const prx::TypeBytes xpk{'X', 'P', 'K'};
    const struct {
        prx::Selection selection;
        std::optional<int32_t> found;  // for a selection the rule takes
        const char* whyNot;            // "": the rule takes it
        const char* described;
    } cases[] = {
        {Chosen(std::nullopt), 1, "", "every resource"},
        {Chosen(std::nullopt, std::nullopt, 1), 1, "", "index 1"},
        {Chosen(std::nullopt, std::nullopt, 3), 3, "", "index 3"},
        {Chosen(std::nullopt, std::nullopt, 4), std::nullopt, "", "index 4"},  // one past the last
        {Chosen(xpk, 601), 3, "", "type XPK, ID 601"},
        {Chosen(xpk, 0x10259), std::nullopt, "", "type XPK, ID 66137"},  // upper bits typed: that ID alone
        {Chosen(prx::TypeBytes{'L', 'V', 'S'}), 2, "", "type LVS"},
        {Chosen(xpk, std::nullopt, std::nullopt, "*-0259.*"), 3, "", "type XPK, name *-0259.*"},
        {Chosen(prx::TypeBytes{'Z', '\x01'}, -2), std::nullopt, "", "type Z\\x01, ID -2"},
        {Chosen(std::nullopt, std::nullopt, 0), std::nullopt, "an index counts from 1", "index 0"},
        {Chosen(std::nullopt, 600), std::nullopt, "an ID is looked for among the resources of a type", "ID 600"},
        {Chosen(xpk, std::nullopt, 1), std::nullopt, "an index selects alone, without a type, an ID or a name",
         "type XPK, index 1"},
        {Chosen(std::nullopt, std::nullopt, 1, "*"), std::nullopt,
         "an index selects alone, without a type, an ID or a name", "name *, index 1"},
        {Chosen(prx::TypeBytes{'A', 0, 'B'}), std::nullopt, "a type ends at its first zero byte, so nothing may follow it",
         "type A"},
    };
    for (const auto& c : cases) {
        const std::string described = prx::Describe(c.selection);
        EXPECT_EQ(described, c.described);
        EXPECT_EQ(prx::WhyNotASelection(c.selection).value_or(""), c.whyNot) << described;
        if (*c.whyNot == '\0') {
            EXPECT_EQ(archive->Find(c.selection), c.found) << described;
            EXPECT_EQ(edit->Find(c.selection), c.found) << described;
        }
    }
}

// An unpack writes every file, a record that disagrees with its entry among them, tells as it goes
// and at its end, and says whether pack gives the archive back; an extraction tells the same.
TEST(ArchiveFace, UnpackAndExtractTellWhatTheyFindAsTheyGo) {
    TempDir dir;
    Bytes bytes = ArchiveBytes(kArchive);
    PutLE32(bytes, 144 + 24 * 1 + 16, 601);  // entry 1 lists the ID of its neighbour
    const std::string damaged = Write(dir, "Damaged.PRX", bytes);
    const std::string good = Write(dir, "Good.PRX", ArchiveBytes(kArchive));
    for (const std::string& path : {damaged, good}) {
        const bool isDamaged = path == damaged;
        const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
        ASSERT_TRUE(archive.ok());
        std::vector<std::string> told;
        int64_t advanced = 0;
        prx::Unpacking how;
        how.heard = [&](const prx::Finding& finding) { told.push_back("heard " + finding.kind); };
        how.disagreed = [&](const prx::Error& error) { told.push_back(error.what); };
        how.advance = [&](int64_t records) { advanced += records; };
        const std::string folder = path + ".unpacked";
        if (isDamaged) {
            // Into a new folder, whole or nothing: the record is told, and no folder is left.
            const prx::Result<prx::Unpacked> refused = prx::Unpack(*archive, folder, how);
            ASSERT_FALSE(refused.ok());
            EXPECT_EQ(refused.error().Text(), folder + ": cannot unpack into it: " + prx::kDisagreeingRecordLeavesNoFolder);
            EXPECT_FALSE(FileExists(folder));
            EXPECT_EQ(told, (std::vector<std::string>{"heard id", "resource 1 does not agree with its table entry"}));
            told.clear();
            advanced = 0;
            // Into a folder that holds files, every file is written all the same.
            std::filesystem::create_directories(folder);
            WriteBytes(folder + "/mine.txt", {'m'});
            how.intoNonEmptyFolder = true;
        }
        testing::internal::CaptureStderr();
        const prx::Result<prx::Unpacked> unpacked = prx::Unpack(*archive, folder, how);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(unpacked.ok()) << unpacked.error().Text();
        EXPECT_EQ(advanced, 3);
        EXPECT_TRUE(FileExists(path + ".unpacked/002-0005.lvs"));
        EXPECT_EQ(unpacked->agreement.ok(), !isDamaged);
        EXPECT_EQ(unpacked->repacking,
                  isDamaged ? prx::Unpacked::Repacking::ArchiveInconsistent : prx::Unpacked::Repacking::SameBytes);
        const std::vector<std::string> disagreement = {"heard id", "resource 1 does not agree with its table entry"};
        EXPECT_EQ(told, isDamaged ? disagreement : std::vector<std::string>{});

        told.clear();
        prx::Extracting extracting;
        extracting.starting = [&] { told.push_back("starting"); };
        extracting.heard = how.heard;
        extracting.written = [&] { told.push_back("written"); };
        const prx::Status extracted = archive->Extract(1, path + ".xpk", extracting);
        EXPECT_EQ(extracted.ok(), !isDamaged);
        const std::vector<std::string> expected = isDamaged
                                                      ? std::vector<std::string>{"starting", "heard id", "written"}
                                                      : std::vector<std::string>{"starting", "written"};
        EXPECT_EQ(told, expected);
        EXPECT_EQ(ReadBytes(path + ".xpk").size(), 40u);
    }
}

// Runs the printing verifier and the one that returns findings over the same bytes and compares
// their text, so a change of wording in one shows up here.
TEST(ArchiveFace, VerifyGivesWhatTheOldVerifyPrints) {
    Bytes damaged = ArchiveBytes(kArchive);
    // The last four bytes before the table, overwritten with 7 in an archive of three resources.
    // This gives the "counts" finding.
    PutLE32(damaged, 140, 7);
    PutLE32(damaged, 144 + 24 * 1 + 16, 601);  // entry 1 lists the ID of its neighbour
    TempDir dir;
    const std::string path = Write(dir, "Damaged.PRX", damaged);
    FILE* file = FileWithBytes(damaged);
    testing::internal::CaptureStderr();
    PRXVerifyArchive(file);
    const std::string printed = testing::internal::GetCapturedStderr();
    std::fclose(file);

    const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
    ASSERT_TRUE(archive.ok());
    const prx::Result<prx::Verification> verified = archive->Verify();
    ASSERT_TRUE(verified.ok());
    const std::vector<prx::Finding>& problems = verified->problems;
    std::string lines;
    for (const prx::Finding& finding : problems) {
        // A finding's text has no line end; the printed form does.
        lines += finding.text + "\n";
    }
    EXPECT_EQ(lines, printed);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].kind, "counts");
    // Index 0 because the finding is about the archive as a whole, not one resource.
    EXPECT_EQ(problems[0].index, 0);
    EXPECT_EQ(problems[1].kind, "id");
    EXPECT_EQ(problems[1].index, 1);
}

// A record read in pieces comes whole; one that disagrees with its entry comes all the same, its
// disagreements as the lines the old reading prints, and the failure after it.
TEST(ArchiveFace, PiecesOfARecordThatDisagreesComeWithItsFailure) {
    TempDir dir;
    Bytes bytes = ArchiveBytes(kArchive);
    PutLE32(bytes, 144 + 24 * 1 + 16, 601);  // entry 1 lists the ID of its neighbour
    const std::string path = Write(dir, "Damaged.PRX", bytes);
    FILE* file = FileWithBytes(bytes);
    PRXTOC toc;
    ASSERT_TRUE(PRXReadTableOfContents(file, &toc));
    testing::internal::CaptureStderr();
    PRXResource* found = nullptr;
    EXPECT_TRUE(PRXReadResource(file, &toc, 1, found));
    PRXReleaseResource(found);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed, "");
    PRXReleaseTOC(&toc);
    std::fclose(file);

    const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
    ASSERT_TRUE(archive.ok());
    for (int32_t index : {1, 2}) {
        const prx::Result<prx::Record> record = archive->At(index);
        ASSERT_TRUE(record.ok());
        std::string lines;
        for (const prx::Finding& disagreement : record->disagreements) {
            lines += disagreement.text + "\n";
        }
        EXPECT_EQ(lines, index == 1 ? printed : "") << index;
        std::vector<uint8_t> pieces;
        const prx::Status read = archive->ReadPieces(
            index, [&](const char* data, size_t length) { pieces.insert(pieces.end(), data, data + length); });
        std::vector<uint8_t> whole(pieces.size());
        const prx::Status readWhole = archive->ReadInto(index, whole.data(), static_cast<int64_t>(whole.size()));
        EXPECT_EQ(pieces, whole) << index;
        EXPECT_EQ(readWhole.ok(), index == 2) << index;
        EXPECT_EQ(archive->Read(index).ok(), index == 2) << index;
        EXPECT_EQ(pieces.size(), static_cast<size_t>(kArchive[static_cast<size_t>(index - 1)].dataLength)) << index;
        // Parts of any size from any place: the same bytes; from a record that disagrees, only the failure.
        std::vector<uint8_t> parts;
        char part[3];
        prx::Result<int64_t> got = int64_t{0};
        for (int64_t at = 0; (got = archive->ReadPart(index, at, part, sizeof part)) && *got > 0; at += *got) {
            parts.insert(parts.end(), part, part + *got);
        }
        EXPECT_EQ(got.ok(), index == 2) << index;
        if (got.ok()) {
            EXPECT_EQ(parts, whole) << index;
            EXPECT_EQ(*archive->ReadPart(index, static_cast<int64_t>(whole.size()) + 5, part, sizeof part), 0);
            EXPECT_FALSE(archive->ReadPart(index, -1, part, sizeof part).ok());
        }
        EXPECT_EQ(read.ok(), index == 2) << index;
        if (!read.ok()) {
            EXPECT_EQ(read.error().what, "resource 1 does not agree with its table entry");
        }
    }
}

// Two archives' records and files compare as their bytes do; a record that cannot be read is an
// error, not a difference.
TEST(ArchiveFace, RecordsAndFilesCompareByTheirBytes) {
    TempDir dir;
    const Bytes original = ArchiveBytes(kArchive);
    Bytes longer = original;
    // One byte after the last resource. The resources are unchanged, so only comparing whole files
    // shows it.
    longer.push_back(0);
    Bytes changed = original;
    // Flips one bit in the last byte, so a comparison that stops early would miss it.
    changed.at(original.size() - 1) ^= 1;  // the last byte of resource 3's data
    Bytes outside = original;
    PutLE32(outside, 144 + 24 * 2 + 20, 1 << 30);  // resource 2 claims a gigabyte
    const prx::Result<prx::Archive> a = prx::Archive::Open(Write(dir, "a.prx", original));
    const prx::Result<prx::Archive> same = prx::Archive::Open(Write(dir, "same.prx", original));
    const prx::Result<prx::Archive> plusOne = prx::Archive::Open(Write(dir, "longer.prx", longer));
    const prx::Result<prx::Archive> other = prx::Archive::Open(Write(dir, "changed.prx", changed));
    const prx::Result<prx::Archive> damaged = prx::Archive::Open(Write(dir, "damaged.prx", outside));
    // Damaged.prx opens as well: its fault lies in a length that opening does not hold against it.
    ASSERT_TRUE(a && same && plusOne && other && damaged);
    EXPECT_TRUE(*prx::SameBytes(*a, *same));
    EXPECT_FALSE(*prx::SameBytes(*a, *plusOne));
    EXPECT_FALSE(*prx::SameBytes(*a, *other));
    // The changed archive differs in resource 3 alone, so resource 1 is still the same while the
    // files are not.
    EXPECT_TRUE(*prx::SameData(*a, 1, *other, 1));
    EXPECT_FALSE(*prx::SameData(*a, 3, *other, 3));
    EXPECT_FALSE(*prx::SameData(*a, 1, *other, 3));  // 40 bytes against 20
    // Resource 2 is sound in the first archive and unreadable in the second, so the error must
    // name the second archive's file.
    const prx::Result<bool> unreadable = prx::SameData(*a, 2, *damaged, 2);
    ASSERT_FALSE(unreadable.ok());
    EXPECT_EQ(unreadable.error().Text(), dir / "damaged.prx" + ": cannot read resource 2: the table places it outside the file");
}

// A file verified by its path need not be an archive: what keeps it from being one is a problem
// found, as the old verify prints it; only a file that cannot be opened is an error.
TEST(ArchiveFace, VerifyByPathFindsWhatMakesAFileNoArchive) {
    TempDir dir;
    const Bytes good = ArchiveBytes(kArchive);
    Bytes noPRSHeader = good;
    // The table has four entries, 0 to 3, and ends at 144 + 96 = 240, so this flips the first byte
    // after it.
    noPRSHeader[144 + 24 * 4] ^= 0xFF;
    const struct {
        const char* name;
        // 100 bytes end before the table's start at 144, and 180 end within the table.
        Bytes bytes;
    } cases[] = {{"short", Bytes(100, 0)}, {"table cut", Bytes(good.begin(), good.begin() + 180)},
                 {"no PRS header", noPRSHeader}};
    for (const auto& c : cases) {
        // Each case overwrites the same file.
        const std::string path = Write(dir, "file.prx", c.bytes);
        FILE* file = FileWithBytes(c.bytes);
        testing::internal::CaptureStderr();
        PRXVerifyArchive(file);
        const std::string printed = testing::internal::GetCapturedStderr();
        std::fclose(file);

        testing::internal::CaptureStderr();
        const prx::Result<prx::Verification> found = prx::Verify(path);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        // Success here means that the checking could be done, not that the file is an archive;
        // what is wrong with it is in `problems`.
        ASSERT_TRUE(found.ok()) << c.name;
        std::string lines;
        for (const prx::Finding& finding : found->problems) {
            lines += finding.text + "\n";
        }
        // Guards the next comparison, which two empty texts would pass.
        EXPECT_NE(lines, "") << c.name;
        EXPECT_EQ(lines, printed) << c.name;
    }
    const prx::Result<prx::Verification> missing = prx::Verify(dir / "missing.prx");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().Text(), dir / "missing.prx" + ": cannot open: No such file or directory");
}

// The edit's lifetime matters here: the first goes out of scope with a record added and no Commit,
// the second commits.
TEST(ArchiveFace, AnEditIsWrittenOnceAndOnlyWhenCommitted) {
    TempDir dir;
    const Bytes original = ArchiveBytes(kArchive);
    const std::string path = Write(dir, "Levels.PRX", original);
    {
        prx::Result<prx::Edit> abandoned = prx::Edit::Open(path);
        prx::NewRecord record;
        record.type = {'L', 'V', 'S', 0};
        record.data = prx::Data::Bytes("abc", 3);
        ASSERT_TRUE(abandoned->Add(record).ok());
    }
    // The added record existed in the edit alone; the file has not changed by a byte.
    EXPECT_EQ(ReadBytes(path), original);

    {
        prx::Result<prx::Edit> edit = prx::Edit::Open(path);
        prx::Selection first;
        first.haveIndex = true;
        first.index = 1;
        ASSERT_TRUE(edit->Remove(first).ok());
        ASSERT_TRUE(edit->Commit().ok());
        // What is left, LVS 5 and XPK 601, must be byte for byte what an archive made from those
        // two would be, with no gap where the first resource was.
        EXPECT_EQ(ReadBytes(path), ArchiveBytes(std::vector<SampleResource>(kArchive.begin() + 1, kArchive.end())));
        // An edit commits once. A second Commit is refused even though nothing changed in between.
        EXPECT_EQ(edit->Commit().error().what, "cannot change it");
    }
    // Once the edit is gone, so is its lock (a file of its own beside the archive on Windows).
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"Levels.PRX"});
}

// While an edit lives, a second of the same archive is refused at once, whether the archive is
// there or not yet; another new archive of the same folder is not held up by it.
TEST(ArchiveFace, AnEditRefusesASecondOfTheSameArchiveWhileItLives) {
    TempDir dir;
    const std::string there = Write(dir, "Levels.PRX", ArchiveBytes(kArchive));
    // New.PRX does not exist, so the refusal cannot depend on the archive's own file being there.
    for (const std::string& path : {there, dir / "New.PRX"}) {
        {
            // Holds the archive until the inner block ends, which the opening after the block
            // relies on.
            const prx::Result<prx::Edit> first = prx::Edit::Open(path);
            ASSERT_TRUE(first.ok()) << first.error().Text();
            const prx::Result<prx::Edit> second = prx::Edit::Open(path);
            ASSERT_FALSE(second.ok()) << path;
            EXPECT_EQ(second.error().Text(), path + ": cannot edit: another program is changing it");
            // This edit is a temporary and is gone by the end of the statement.
            EXPECT_TRUE(prx::Edit::Open(dir / "Other.PRX").ok()) << path;
        }
        // Opening again works as soon as the first edit is gone.
        EXPECT_TRUE(prx::Edit::Open(path).ok()) << path;
        // New.PRX is not listed: opening and dropping an edit of a missing archive creates no
        // file.
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"Levels.PRX"}) << path;
    }
}

// What an edit tells while it reads the archive, in order: the records that disagree with their
// entries, then the one that cannot be read, whose failure Open gives; nothing printed.
TEST(ArchiveFace, AnEditHearsTheRecordsProblemsAsItReadsThem) {
    TempDir dir;
    Bytes bytes = ArchiveBytes(kArchive);
    // Resource 1 can still be read, so this alone does not keep the edit from opening.
    PutLE32(bytes, 144 + 24 * 1 + 16, 601);      // entry 1 lists the ID of its neighbour
    // Offset 236, entry 3's length. The last resource is damaged so that the disagreement in the
    // first is met before it.
    PutLE32(bytes, 144 + 24 * 3 + 20, 1 << 30);  // resource 3 claims a gigabyte
    const std::string path = Write(dir, "Damaged.PRX", bytes);
    std::vector<prx::Finding> heard;
    prx::EditOpening opening;
    opening.heard = [&](const prx::Finding& finding) { heard.push_back(finding); };
    testing::internal::CaptureStderr();
    const prx::Result<prx::Edit> edit = prx::Edit::Open(path, opening);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Opening an edit reads the records, so one that cannot be read fails here rather than at
    // Commit.
    ASSERT_FALSE(edit.ok());
    EXPECT_EQ(edit.error().what, "cannot read resource 3");
    // Two findings for two damaged records; resource 2 between them adds nothing.
    ASSERT_EQ(heard.size(), 2u);
    // Kind, index and text are joined so that one comparison covers all three.
    EXPECT_EQ(heard[0].kind + " " + std::to_string(heard[0].index) + " " + heard[0].text,
              "id 1 Resource 1 ID (600) does not match expected ID 601");
    EXPECT_EQ(heard[1].kind + " " + std::to_string(heard[1].index) + " " + heard[1].text,
              "unreadable 3 Error reading resource 3");
}

// A missing archive starts empty only when asked; Commit never makes a folder; an archive is
// refused its 32,767th record as writing it would be, with the writer's line as the sentence.
TEST(ArchiveFace, AnEditKeepsToTheArchiveItWasGiven) {
    TempDir dir;
    prx::EditOpening strict;
    strict.startEmptyWhenMissing = false;
    EXPECT_EQ(prx::Edit::Open(dir / "missing.PRX", strict).error().what, "cannot open");
    prx::Result<prx::Edit> nested = prx::Edit::Open(dir / "folder/New.PRX");
    prx::NewRecord record;
    record.type = {'L', 'V', 'S', 0};
    record.data = prx::Data::Bytes("abc", 3);
    ASSERT_TRUE(nested->Add(record).ok());
    EXPECT_EQ(nested->Commit().error().Text(), dir / "folder/New.PRX" + ": cannot write: No such file or directory");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{});

    std::vector<SampleResource> full;
    for (int i = 0; i < 32766; ++i) {
        full.push_back({"XPK", i, 0});
    }
    prx::Result<prx::Edit> edit = prx::Edit::Open(Write(dir, "Full.PRX", ArchiveBytes(full)));
    prx::Selection last;
    last.haveType = last.haveID = true;
    last.type = {'X', 'P', 'K'};
    last.id = 32765;
    EXPECT_EQ(edit->Find(last), std::optional<int32_t>(32766));
    const prx::Status added = edit->Add(record);
    ASSERT_FALSE(added.ok());
    EXPECT_EQ(added.error().what, "cannot write");
    // One line's reason, not the old functions' sentence on a line of its own.
    EXPECT_EQ(added.error().sentence, "");
    EXPECT_EQ(added.error().Text(), edit->path() + ": cannot write: an archive holds at most 32766 resources, and this "
                                                   "one would hold 32767");
    EXPECT_EQ(edit->size(), 32766);
}

}  // namespace
