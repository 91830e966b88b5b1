// The built prx tool, run as a modder would.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "prx/blocks/prx.h"
#include "tests/run_program.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// Runs the built prx program as a process of its own in a temporary folder. A test writes its
// input there, runs a command, then checks the exit status, the two output streams and what stands
// in the folder. The archives it compares with are built in the test process through the library,
// so the tool's output is judged against bytes it did not make itself.
class PrxTool : public testing::Test {
protected:
    // The program's working folder is dir_, so tests pass bare names such as a.prx, and the same
    // bare names come back in the messages they compare. A test that needs another setting, such
    // as a file-size limit or output taken as bytes, uses PrxWith or Cat further down.
    RunResult Prx(const std::vector<std::string>& arguments) {
        RunOptions options;
        options.folder = dir_.path();
        return RunProgram(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT), arguments, options);
    }
    // For archives that a type, an ID, a data length and optional flags describe fully: {"XPK",
    // 600, 10, 65536} has ID 600, 10 bytes of data and flags 65536. Bare empty braces would fit
    // both overloads, so a call for an archive without resources spells out the vector's type.
    void WriteArchive(const std::string& name, const std::vector<SampleResource>& resources) {
        WriteBytes(dir_ / name, ArchiveBytes(resources));
    }
    // For resources that need more than such a description can say, for instance reserved bytes or
    // bytes after a type's closing zero. The list stays the caller's, who releases it afterwards
    // with PRXReleaseResourceList.
    void WriteArchive(const std::string& name, const PRXResourceList& list) {
        WriteBytes(dir_ / name, ArchiveBytes(list));
    }
    // The resources of an archive as (type, id) pairs, in order.
    std::vector<std::pair<std::string, int32_t>> Contents(const std::string& name) {
        std::vector<std::pair<std::string, int32_t>> contents;
        FILE* file = std::fopen((dir_ / name).c_str(), "rb");
        // Reads through the library and not through the tool's own list command, so a mistake in
        // the listing cannot hide one in pack or in an edit.
        PRXResourceList list;
        EXPECT_TRUE(PRXReadFile(file, list));
        std::fclose(file);
        // The record's own ID is taken, without its flags, whereas list shows the sum of the two:
        // ID 600 with flags 65536 gives 600 here and $00010258 there.
        for (const PRXResource* resource : list) {
            contents.emplace_back(PRXTypeText(resource->type), resource->id);
        }
        // The list holds plain pointers, so the resources have to be released by hand once the
        // pairs are copied out.
        PRXReleaseResourceList(list);
        return contents;
    }
    // Expected messages pass a path with a folder in it through here, because how it is printed
    // depends on the program under test. Bare names are compared as they are, and tests that are
    // skipped for a Windows program write such paths out directly.
    static std::string Shown(const std::string& path) { return ShownPath(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT), path); }
    TempDir dir_;
};

// Offsets worked out from this archive recur below. Four resources and the leading entry make five
// table entries of 24 bytes from byte 144, so the table ends at 264; the PRS header takes 48
// bytes, and the first record starts at 312. A record is 28 bytes plus its data, which puts the
// second at 312 + 68 = 380 and the end of the file at 504. A change here means changing those
// offsets and the expected listings too.
const std::vector<SampleResource> kArchive = {{"XPK", 600, 40}, {"LVS", 5, 12}, {"XPK", 601, 20}, {"RDT", 1000, 8}};

// --toc keeps the library's listing byte for byte: the leading entry's row, and in the Index
// column each entry's pointer to the next.
TEST_F(PrxTool, ListsOneArchiveWithoutAndSeveralWithTheFilenameColumn) {
    // The count includes the leading entry, so one resource gives 2. Offset 76 counts from the
    // start of the PRS header: its 48 bytes, then the 28 bytes of the record that come before the
    // data. The last resource points to 0 because no entry follows it.
    WriteArchive("one.prx", {{"XPK", 600, 10}});
    WriteArchive("two.prx", std::vector<SampleResource>{});
    const std::string head = "Index       Offset      Type        ID          Length      \n\n";
    RunResult run = Prx({"list", "--toc", "one.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "Num of entries: 2\n" + head +
                           "1           -1                      $00000000   0\n"
                           "0           76          XPK         $00000258   10\n");
    // Two archives bring in the Filename column, in the headings as in the rows. The archive
    // without resources still has its leading entry, so it counts 1 entry and shows one row.
    run = Prx({"list", "--toc", "one.prx", "two.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Num of entries: 2\nFilename            " + head +
                           "one.prx             1           -1                      $00000000   0\n"
                           "one.prx             0           76          XPK         $00000258   10\n"
                           "Num of entries: 1\nFilename            " + head +
                           "two.prx             1           -1                      $00000000   0\n");
}

// The listing for people numbers its rows by position, as --index, the extracted names and
// --json count, and shows no row for the table's leading entry.
TEST_F(PrxTool, ListNumbersRowsByPositionAsIndexCounts) {
    // The offsets follow from the lengths: 76 + 10 bytes of data + 28 bytes of the next record's
    // head is 114, and 114 + 3 + 28 is 145. The third ID does not fit 16 bits, and the listing
    // shows it in full as $00010258.
    WriteArchive("three.prx", {{"XPK", 600, 10}, {"LVS", 5, 3}, {"XPK", 0x10258, 1}});
    WriteArchive("none.prx", std::vector<SampleResource>{});
    const std::string head = "Index       Offset      Type        ID          Length\n\n";
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"list", "three.prx"},
         "Resources: 3\n" + head +
             "1           76          XPK         $00000258   10\n"
             "2           114         LVS         $00000005   3\n"
             "3           145         XPK         $00010258   1\n"},
        {{"list", "--index", "2", "three.prx"}, "Resources: 3\n" + head + "2           114         LVS         $00000005   3\n"},
        {{"list", "-t", "XPK", "three.prx", "none.prx"}, ""},  // none.prx has no XPK: its failure only
        {{"list", "none.prx"}, "Resources: 0\n" + head},
        {{"list", "three.prx", "none.prx"},
         "Resources: 3\nFilename            " + head +
             "three.prx           1           76          XPK         $00000258   10\n"
             "three.prx           2           114         LVS         $00000005   3\n"
             "three.prx           3           145         XPK         $00010258   1\n"
             "Resources: 0\nFilename            " + head},
    };
    for (const auto& c : cases) {
        const RunResult run = Prx(c.arguments);
        // An empty expectation marks the case where one archive matches and the other does not.
        // The run then ends with status 1, yet the rows of the archive that matched are still
        // printed, and row 3 keeps its number although row 2 was left out.
        if (c.out.empty()) {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.out.find("three.prx           3           "), std::string::npos) << run.out;
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    // Each row's number is the one --index takes: the row --index 3 shows is the one cat gives.
    const RunResult third = Prx({"cat", "three.prx", "--index", "3"});
    // Resource 3 has a single byte of data where the others have 10 and 3, so the size alone tells
    // which one cat took.
    EXPECT_EQ(third.out.size(), 1u);
}

TEST_F(PrxTool, ListsAsJson) {
    // The listed ID is the record's ID plus its flags, here 600 + 65536 = 66136. The second
    // resource covers data of length zero and a negative ID, which JSON gives as the signed number
    // -1 and not as the eight hex digits of the text listing.
    WriteArchive("one.prx", {{"XPK", 600, 10, 65536}, {"LVS", -1, 0}});
    const RunResult run = Prx({"list", "--json", "one.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, R"([
  {
    "archive": "one.prx",
    "entries": [
      {
        "index": 1,
        "offset": 76,
        "type": "XPK",
        "type_bytes": "XPK",
        "id": 66136,
        "length": 10
      },
      {
        "index": 2,
        "offset": 114,
        "type": "LVS",
        "type_bytes": "LVS",
        "id": -1,
        "length": 0
      }
    ]
  }
]
)");
}

TEST_F(PrxTool, UnreadableArchivesGiveTheirMessageAndNoOutput) {
    // A hundred bytes end short of the counts at bytes 138 and 140, so reading fails before there
    // is a table to look at.
    WriteBytes(dir_ / "short.prx", Bytes(100, 0));
    for (const char* command : {"list", "info", "verify"}) {
        RunResult run = Prx({command, "short.prx"});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.out, "") << command;
        // One line naming why; verify tells its finding, then its verdict.
        const std::string expected =
            std::string(command) == "verify"
                ? "short.prx: Error reading number of resources in the file.\nprx: short.prx: not consistent\n"
                : "prx: short.prx: not a PRX archive: the file ends before its count of resources\n";
        EXPECT_EQ(run.err, expected) << command;
        // A missing file fails earlier, on opening, and there the three commands share one
        // message, verify included.
        run = Prx({command, "absent.prx"});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.err, "prx: absent.prx: cannot open: No such file or directory\n") << command;
    }
}

TEST_F(PrxTool, SummarisesTypes) {
    WriteArchive("a.prx", kArchive);
    const RunResult run = Prx({"info", "a.prx"});
    EXPECT_EQ(run.status, 0);
    // The rows are sorted by type, not in archive order, where XPK comes first. The sizes leave
    // out the 28 bytes of a record's head: XPK is 40 + 20 = 60, and the total is 60 + 12 + 8 = 80.
    EXPECT_EQ(run.out,
              "Type     Resources    Data bytes\n"
              "LVS              1            12\n"
              "RDT              1             8\n"
              "XPK              2            60\n"
              "Total            4            80\n");
}

TEST_F(PrxTool, ExtractsWhatIsAskedIntoTheFolderGiven) {
    WriteArchive("a.prx", kArchive);
    // The folder is made together with its missing parent. An extracted name is built from the
    // position, the low 16 bits of the listed ID in hex, and the type in lower case: resource 4,
    // RDT 1000, becomes 004-03e8.rdt.
    RunResult run = Prx({"extract", "-C", "out/deeper", "a.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(FolderEntries(dir_ / "out/deeper"),
              (std::vector<std::string>{"001-0258.xpk", "002-0005.lvs", "003-0259.xpk", "004-03e8.rdt"}));
    EXPECT_EQ(ReadBytes(dir_ / "out/deeper/002-0005.lvs").size(), 12u);

    // The prefix goes before the position, and the positions stay those of the whole archive: the
    // two XPK resources are 1 and 3, not 1 and 2. The lines printed here are due to -v; the run
    // above, without it, has to stay silent.
    run = Prx({"extract", "-C", "t", "-t", "XPK", "--prefix", "x-", "-v", "a.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Writing resource file " + Shown("t/x-001-0258.xpk") + "\nWriting resource file " +
                           Shown("t/x-003-0259.xpk") + "\n");

    run = Prx({"extract", "-C", "ti", "-t", "XPK", "-i", "0x259", "a.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FolderEntries(dir_ / "ti"), std::vector<std::string>{"003-0259.xpk"});

    // --name is matched against the extracted file name, extension included. Of the four names,
    // only 004-03e8.rdt has a d as the middle letter of its extension.
    run = Prx({"extract", "-C", "n", "--name", "*-0*.?d?", "a.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FolderEntries(dir_ / "n"), std::vector<std::string>{"004-03e8.rdt"});

    // A selection that matches nothing is a failure, and the message repeats the options as they
    // were typed, so -i 7 is not turned into hex.
    run = Prx({"extract", "-t", "XPK", "-i", "7", "a.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: a.prx: nothing matches -t XPK -i 7\n");
}

TEST_F(PrxTool, KeepsExistingFilesUnlessForced) {
    WriteArchive("a.prx", kArchive);
    fs::create_directory(dir_ / "out");
    // One byte is enough to tell the old file from the extracted one, which has 12. Resource 1 has
    // no file in its way, so the message has to name resource 2, the one that meets the old file.
    WriteBytes(dir_ / "out/002-0005.lvs", {7});
    RunResult run = Prx({"extract", "-C", "out", "a.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Output file " + Shown("out/002-0005.lvs") + " already exists!\nprx: a.prx: cannot extract resource 2\n");
    EXPECT_EQ(ReadBytes(dir_ / "out/002-0005.lvs"), Bytes{7});
    run = Prx({"extract", "-f", "-C", "out", "a.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes(dir_ / "out/002-0005.lvs").size(), 12u);
}

TEST_F(PrxTool, HostileTypeCodesCannotLeadOutOfTheFolder) {
    // These types hold path separators, dots and control bytes. In a file name such bytes become
    // underscores, so /.. gives ___ and the file stays directly in the folder asked for.
    PRXResourceList list = SampleList({{"/..", 1, 4}, {"\\..", 2, 4}, {"..", 3, 4}, {"\n\x01/", 4, 4}});
    WriteArchive("evil.prx", list);
    PRXReleaseResourceList(list);
    fs::create_directory(dir_ / "out");
    RunResult run = Prx({"extract", "-C", "out", "evil.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderEntries(dir_ / "out"),
              (std::vector<std::string>{"001-0001.___", "002-0002.___", "003-0003.__", "004-0004.___"}));
    // The underscores lose what the types were, so getting the same bytes back shows that pack
    // takes the types from the manifest and not from the names. The last check looks at the folder
    // above out and un, where a file that got out of them would show.
    run = Prx({"unpack", "evil.prx", "un"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = Prx({"pack", "un", "again.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "again.prx"), ReadBytes(dir_ / "evil.prx"));
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"again.prx", "evil.prx", "out", "un"}));
}

TEST_F(PrxTool, IdentifiesFiles) {
    // The leading bytes decide, not the extension: the same four bytes under .lvl are still
    // reported as XPK. The warning about the extension goes to standard error, so the result lines
    // on standard output keep one form.
    WriteBytes(dir_ / "a.xpk", {0x01, 0x70, 0x7E, 0xA5});
    WriteBytes(dir_ / "b.lvl", {0x01, 0x70, 0x7E, 0xA5});
    WriteBytes(dir_ / "c", {1, 2, 3, 4});
    RunResult run = Prx({"identify", "a.xpk", "b.lvl"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a.xpk: XPK\nb.lvl: XPK\n");
    EXPECT_EQ(run.err, "Warning: file b.lvl has extension 'lvl' but appears to be an XPK resource.\n"
                       "Using resource type XPK for file b.lvl\n");
    // An unknown file makes the status 1 but does not end the run: the file after it is still
    // identified.
    run = Prx({"identify", "c", "a.xpk"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "c: unknown\na.xpk: XPK\n");
}

TEST_F(PrxTool, UnpackThenPackGivesTheSameBytes) {
    // The resources cover flags, a negative ID with negative flags, empty data, a two-letter type
    // and an unusual type. The ID in a name is the listed one: 600 + 65536 is 0x10258, and -7 - 1
    // = -8 is fffffff8. Unpacked names use four digits where the ID fits them and eight otherwise.
    PRXResourceList list = SampleList({{"XPK", 600, 40, 65536}, {"LVS", -7, 0, -1}, {"AB", 3, 9}, {"", 4, 2}});
    // A file name has no place for reserved bytes, nor for ID and flags as separate numbers, so it
    // is the manifest that has to carry them through the round trip.
    std::memset(list.front()->reserved, 0xA5, 12);
    std::memcpy(list.back()->type, "Z\0Y%", 4);  // bytes after the zero and a '%' survive too
    WriteArchive("a.prx", list);
    PRXReleaseResourceList(list);

    RunResult run = Prx({"unpack", "a.prx", "un"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(FolderEntries(dir_ / "un"), (std::vector<std::string>{"001-00010258.xpk", "002-fffffff8.lvs", "003-0003.ab",
                                                                      "004-0004.z", "prx-manifest.txt"}));
    run = Prx({"pack", "un", "b.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(ReadBytes(dir_ / "b.prx"), ReadBytes(dir_ / "a.prx"));

    // Edited data goes back in its place.
    WriteBytes(dir_ / "un/003-0003.ab", {1, 2, 3});
    // The new data has 3 bytes where the old had 9, so pack has to take sizes and offsets from the
    // files as they are now; types, IDs and order still come out as before.
    EXPECT_EQ(Prx({"pack", "un", "c.prx"}).status, 0);
    EXPECT_EQ(Contents("c.prx"), Contents("a.prx"));

    // The folder holds no 001-0258.xpk, since that resource was unpacked with eight digits. The
    // expected messages are about the line all the same: a malformed line is reported ahead of a
    // missing file.
    const struct {
        const char* line;
        const char* why;
    } badLines[] = {
        {"001-0258.xpk XPK 600", "expected: FILE TYPE ID FLAGS RESERVED"},
        {"../a.prx XPK 600 0 000000000000000000000000", "the file must be a plain name in the folder"},
        {"001-0258.xpk XPKAB 600 0 000000000000000000000000", "a type has at most four bytes"},
        {"001-0258.xpk XPK 6e2 0 000000000000000000000000",
         "an ID is a whole number, such as 600, -2, 0x258 or $258: 6e2"},
        {"001-0258.xpk XPK 600 0 00", "the reserved bytes are 24 hex digits"},
    };
    for (const auto& bad : badLines) {
        WriteBytes(dir_ / "un/prx-manifest.txt", Bytes{'#', '\n'});
        std::ofstream(dir_ / "un/prx-manifest.txt", std::ios::app) << bad.line << "\n";
        run = Prx({"pack", "un", "d.prx"});
        EXPECT_EQ(run.status, 1) << bad.line;
        EXPECT_EQ(run.err, "prx: " + Shown("un/prx-manifest.txt") + ": line 2: " + std::string(bad.why) + "\n") << bad.line;
        // A manifest that is refused must not leave an archive, not even an empty one; otherwise
        // this check would also be spoiled for the lines that follow.
        EXPECT_FALSE(FileExists(dir_ / "d.prx"));
    }
}

TEST_F(PrxTool, PacksByFileNamesWithoutAManifest) {
    fs::create_directory(dir_ / "files");
    // The files are written in the opposite order to show that the number in front decides: 002
    // goes before 010, so the LVS resource comes first. Gaps between the numbers do no harm. The
    // digits after the dash are the ID in hex.
    WriteBytes(dir_ / "files/010-0259.xpk", {0x01, 0x70, 0x7E, 0xA5, 1});
    WriteBytes(dir_ / "files/002-4e2a.lvs", {0xC3, 0x7E, 0x1C, 0x0B});
    RunResult run = Prx({"pack", "files", "p.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contents("p.prx"), (std::vector<std::pair<std::string, int32_t>>{{"LVS", 0x4e2a}, {"XPK", 0x259}}));

    // Every file must find its place; none is left out in silence.
    const char* strays[] = {"readme.txt", "001-00AB.LVS", "006-0011.lvs.bak", "007-123.lvs", "sub"};
    // The names go wrong in different ways: no position or ID, upper-case letters, a second
    // extension, three hex digits instead of four, and a folder instead of a file. A stray is
    // removed at the end of its round, so the next failure belongs to the next name.
    for (const char* stray : strays) {
        const std::string path = dir_ / ("files/" + std::string(stray));
        if (std::string(stray) == "sub") {
            fs::create_directory(path);
        } else {
            WriteBytes(path, {1});
        }
        run = Prx({"pack", "files", "q.prx"});
        EXPECT_EQ(run.status, 1) << stray;
        EXPECT_EQ(run.err.rfind("prx: " + Shown("files/" + std::string(stray)) + ": cannot pack it: ", 0), 0u) << run.err;
        // A single line and no archive, although the folder's other two files could have been
        // packed.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(FileExists(dir_ / "q.prx")) << stray;
        fs::remove(path);
    }

    // A folder with nothing in it is refused, although an archive without resources is a valid one
    // that list can show. The message speaks of the folder, and no output file is made.
    fs::create_directory(dir_ / "empty");
    run = Prx({"pack", "empty", "q.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: empty: nothing to pack: no resource files in the folder\n");
    EXPECT_FALSE(FileExists(dir_ / "q.prx"));
}

TEST_F(PrxTool, NamesAloneRebuildEveryID) {
    // The IDs stand on both sides of the four-digit limit: 0xFFFF still fits, while 0x10000 needs
    // eight digits. -2 is written as fffffffe, which pack must read back as a negative number.
    WriteArchive("wide.prx", {{"LVS", -2, 3}, {"XPK", 0x12345678, 4}, {"RDT", 0xFFFF, 2}, {"RDT", 0x10000, 1}});
    RunResult run = Prx({"unpack", "wide.prx", "un"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderEntries(dir_ / "un"), (std::vector<std::string>{"001-fffffffe.lvs", "002-12345678.xpk",
                                                                      "003-ffff.rdt", "004-00010000.rdt",
                                                                      "prx-manifest.txt"}));
    // Now the names are all that pack has to go by. The resources have no flags for that reason: a
    // name holds the sum of ID and flags, from which the two could not be told apart again.
    fs::remove(dir_ / "un/prx-manifest.txt");
    run = Prx({"pack", "un", "again.prx"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contents("again.prx"), Contents("wide.prx"));
    // Extraction keeps its four digits.
    run = Prx({"extract", "-C", "ex", "wide.prx"});
    // Cut to 16 bits, 0x12345678 becomes 5678 and 0x10000 becomes 0000. Such names could not
    // rebuild the IDs, but the position in front still keeps the files apart.
    EXPECT_EQ(FolderEntries(dir_ / "ex"),
              (std::vector<std::string>{"001-fffe.lvs", "002-5678.xpk", "003-ffff.rdt", "004-0000.rdt"}));
}

TEST_F(PrxTool, EditsKeepEveryOtherResourceInItsPlace) {
    WriteArchive("a.prx", kArchive);
    WriteBytes(dir_ / "new.lvs", {1, 2, 3});
    using Contents_ = std::vector<std::pair<std::string, int32_t>>;
    // An added resource goes to the end of the archive, behind RDT 1000, and the others keep their
    // positions.
    EXPECT_EQ(Prx({"add", "a.prx", "-t", "LVS", "-i", "77", "new.lvs"}).status, 0);
    EXPECT_EQ(Contents("a.prx"), (Contents_{{"XPK", 600}, {"LVS", 5}, {"XPK", 601}, {"RDT", 1000}, {"LVS", 77}}));
    // The data comes from new.lvs, but the type and ID are the ones asked for: the resource stays
    // XPK 601, whatever the extension of the file that fills it.
    EXPECT_EQ(Prx({"replace", "a.prx", "-t", "XPK", "-i", "601", "new.lvs"}).status, 0);
    EXPECT_EQ(Contents("a.prx"), (Contents_{{"XPK", 600}, {"LVS", 5}, {"XPK", 601}, {"RDT", 1000}, {"LVS", 77}}));
    RunResult run = Prx({"remove", "a.prx", "-t", "LVS", "-i", "5"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_EQ(Contents("a.prx"), (Contents_{{"XPK", 600}, {"XPK", 601}, {"RDT", 1000}, {"LVS", 77}}));

    // The next two edits fail, one on its selection and one on its input file. Both must leave the
    // archive byte for byte as it was, and the folder check after them shows that no temporary
    // file stays behind.
    const Bytes before = ReadBytes(dir_ / "a.prx");
    run = Prx({"replace", "a.prx", "-t", "XPK", "-i", "9", "new.lvs"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: a.prx: nothing matches -t XPK -i 9\n");
    EXPECT_EQ(ReadBytes(dir_ / "a.prx"), before);
    run = Prx({"add", "a.prx", "-t", "LVS", "-i", "1", "absent"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: absent: cannot open: No such file or directory\n");
    EXPECT_EQ(ReadBytes(dir_ / "a.prx"), before);
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"a.prx", "new.lvs"}));

    // An empty file is a resource without data, as pack takes one.
    WriteBytes(dir_ / "empty", {});
    run = Prx({"add", "a.prx", "-t", "LVS", "-i", "1", "empty"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contents("a.prx").back(), (std::pair<std::string, int32_t>{"LVS", 1}));
}

TEST_F(PrxTool, VerifyReportsEachInconsistency) {
    WriteArchive("good.prx", kArchive);
    RunResult run = Prx({"verify", "good.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "good.prx: ok\n");
    EXPECT_EQ(run.err, "");

    // Each inconsistency has its unit test; here, the tool's line after the library's.
    const Bytes good = ReadBytes(dir_ / "good.prx");
    Bytes bad = good;
    // The four bytes at 140 hold a second copy of the resource count, changed here from 4 to 3.
    // Together with the extra byte at the end that makes two faults, and both have to be reported:
    // the first must not end the check.
    PutLE32(bad, 140, 3);
    bad.push_back(0);
    WriteBytes(dir_ / "bad.prx", bad);
    // The good archive is reported on standard output and the bad one on standard error. One bad
    // archive is enough for status 1.
    run = Prx({"verify", "good.prx", "bad.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "good.prx: ok\n");
    // Each finding names its archive, so that the lines of several stay apart.
    EXPECT_EQ(run.err, "bad.prx: Resource counts disagree: 4 at byte 138, 3 at byte 140, 4 in the PRS header.\n"
                       "bad.prx: 1 bytes follow the last record.\n"
                       "prx: bad.prx: not consistent\n");
}

TEST_F(PrxTool, FollowsTheUsualCommandLineConventions) {
    RunResult run = Prx({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "prx 1.0.0\n");
    for (const char* command : {"list", "info", "extract", "identify", "unpack", "pack", "add", "replace",
                                "remove", "verify"}) {
        run = Prx({command, "--help"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NE(run.out.find("Usage: prx " + std::string(command)), std::string::npos) << command;
        EXPECT_EQ(run.err, "") << command;
    }
    // No file is created in this test, so a misuse has to be found from the arguments alone,
    // before an archive is opened. Status 2 sets it apart from a failure in the work itself, which
    // gives 1.
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } misuses[] = {
        {{}, "prx: a command is required, such as list or extract (see prx --help)\n"},
        {{"frobnicate"}, "prx: unknown command 'frobnicate' (see prx --help)\n"},
        {{"lst", "a.prx"}, "prx: unknown command 'lst'; did you mean 'list'?\n"},
        {{"help", "extrct"}, "prx: unknown command 'extrct'; did you mean 'extract'?\n"},
        {{"list"}, "prx: ARCHIVE is missing (see prx list --help)\n"},
        {{"extract", "-i", "5", "a.prx"}, "prx: -i needs -t (see prx extract --help)\n"},
        {{"extract", "--name", "a", "--name", "b", "a.prx"}, "prx: --name was given more than once (see prx extract --help)\n"},
        {{"list", "--bogus", "a.prx"}, "prx: list has no option --bogus (see prx list --help)\n"},
        {{"add", "a.prx", "-t", "LONGER", "-i", "1", "f"},
         "prx: a type has at most four bytes: LONGER (see prx add --help)\n"},
        {{"remove", "a.prx", "-t", "XPK"}, "prx: --id is missing (see prx remove --help)\n"},
        {{"remove", "a.prx", "-t", "XPK", "-i", "many"},
         "prx: an ID is a whole number, such as 600, -2, 0x258 or $258: many (see prx remove --help)\n"},
        {{"cat", "a.prx"}, "prx: the resource is named by -t and -i, or by --index (see prx cat --help)\n"},
        {{"replace", "a.prx", "f"},
         "prx: f's name does not give a type and ID as unpack names resources (such as 004-4700.lvl for type LVL, ID "
         "0x4700): give -t and -i (see prx replace --help)\n"},
        {{"add", "a.prx", "-"},
         "prx: standard input has no name to give a type and ID as unpack names resources (such as 004-4700.lvl for "
         "type LVL, ID 0x4700): give -t and -i (see prx add --help)\n"},
        {{"add", "a.prx", "-t", "XPK", "f"}, "prx: --id is missing (see prx add --help)\n"},
        {{"add", "a.prx", "-t", "XPK", "-i", "1", "001-0001.xpk", "002-0002.xpk"},
         "prx: -t and -i (or --index) name one resource, for one FILE; several are named by their names (such as "
         "004-4700.lvl for type LVL, ID 0x4700) (see prx add --help)\n"},
        {{"replace", "a.prx", "--add", "--index", "2", "f"},
         "prx: --add adds what -t and -i name; --index names a resource that is there (see prx replace --help)\n"},
        {{"remove", "a.prx", "--all"},
         "prx: --all removes what -t (with -i) or --index chooses, and none was given (see prx remove --help)\n"},
        {{"cat", "a.prx", "--index", "0"}, "prx: an index is a whole number from 1 up: 0 (see prx cat --help)\n"},
        {{"extract", "--index", "0x2", "a.prx"},
         "prx: an index is a whole number from 1 up: 0x2 (see prx extract --help)\n"},
        {{"remove", "a.prx", "--index", "2", "-t", "XPK"},
         "prx: --index selects alone, without -t, -i or --name (see prx remove --help)\n"},
        {{"list", "--index", "2", "--name", "*", "a.prx"},
         "prx: --index selects alone, without -t, -i or --name (see prx list --help)\n"},
        {{"remove", "a.prx", "-t", "XPK", "-i", "99999999999"},
         "prx: an ID lies between -2147483648 and 2147483647, or 0x0 and 0xFFFFFFFF: 99999999999 (see prx remove "
         "--help)\n"},
    };
    for (const auto& misuse : misuses) {
        run = Prx(misuse.arguments);
        // The first case has no arguments, so there is no command to name in the message of a
        // failed check.
        const std::string name = misuse.arguments.empty() ? "" : misuse.arguments[0];
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_EQ(run.err, misuse.err) << name;
    }
    // help and --help show the same page.
    run = Prx({"help", "extract"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Prx({"extract", "--help"}).out);
    EXPECT_EQ(Prx({"help"}).out, Prx({"--help"}).out);
    // /? asks for help, yet a path that begins with a slash must still be taken as an argument;
    // AbsolutePathsAreArguments checks that other side.
    const RunResult asOnWindows = Prx({"/?"});  // the installer's way of asking, taken by prx too
    EXPECT_EQ(std::make_tuple(asOnWindows.status, asOnWindows.out, asOnWindows.err), std::make_tuple(0, Prx({"--help"}).out, std::string()));
}

TEST_F(PrxTool, EveryFailureNamesItsFileAndWhy) {
    WriteArchive("a.prx", kArchive);
    WriteBytes(dir_ / "short.prx", Bytes(100, 0));
    WriteBytes(dir_ / "file", {1});
    Bytes bad = ArchiveBytes(kArchive);
    // The extra byte makes the archive inconsistent, so verify fails on it after reading it,
    // unlike short.prx, which cannot be read as an archive at all.
    bad.push_back(0);
    WriteBytes(dir_ / "bad.prx", bad);
    // A folder with an archive's name serves twice: as an input that cannot be opened and as an
    // output that cannot be written.
    fs::create_directory(dir_ / "folder.prx");
    ASSERT_EQ(Prx({"unpack", "a.prx", "un"}).status, 0);
    // A line that ends in ": " is the start of one whose reason differs from system to system.
    const struct {
        std::vector<std::string> arguments;
        std::string lastLine;
    } cases[] = {
        {{"list", "absent.prx"}, "prx: absent.prx: cannot open: No such file or directory"},
        {{"info", "a.prx", "short.prx"}, "prx: short.prx: not a PRX archive: the file ends before its count of resources"},
        {{"verify", "bad.prx"}, "prx: bad.prx: not consistent"},
        {{"identify", "folder.prx"}, "prx: folder.prx: cannot open: Is a directory"},
        {{"extract", "-C", "file", "a.prx"}, "prx: file: cannot make folder: "},
        {{"unpack", "a.prx", "file"}, "prx: file: cannot make folder: "},
        {{"pack", "absent", "b.prx"}, "prx: absent: cannot pack it: not a folder"},
        {{"pack", "un", "folder.prx"}, "prx: folder.prx: cannot write: "},
        {{"add", "a.prx", "-t", "LVS", "-i", "1", "absent"}, "prx: absent: cannot open: No such file or directory"},
        {{"remove", "short.prx", "-t", "LVS", "-i", "1"}, "prx: short.prx: not a PRX archive: the file ends before its count of resources"},
        {{"remove", "a.prx", "-t", "LVS", "-i", "1"}, "prx: a.prx: nothing matches -t LVS -i 1"},
    };
    for (const auto& c : cases) {
        const RunResult run = Prx(c.arguments);
        EXPECT_EQ(run.status, 1) << c.lastLine;
        ASSERT_FALSE(run.err.empty()) << c.lastLine;
        EXPECT_EQ(run.err.back(), '\n') << c.lastLine;
        // The text ends in a newline, so the search starts one character before it; from the very
        // end it would find that newline and leave an empty last line. With a single line there is
        // no earlier newline, and the text is taken from its start.
        const size_t lastStart = run.err.rfind('\n', run.err.size() - 2);
        const std::string last = run.err.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
        if (c.lastLine.back() == ' ') {
            EXPECT_EQ(last.rfind(c.lastLine, 0), 0u) << last;
            // The one extra character is the newline. A line that stopped after its colon, without
            // a reason, would pass the check on its start and fail here.
            EXPECT_GT(last.size(), c.lastLine.size() + 1) << last;
        } else {
            EXPECT_EQ(last, c.lastLine + "\n");
        }
        // At most the library's line before the tool's.
        EXPECT_LE(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    }
}

TEST_F(PrxTool, ASelectionThatFindsNothingWritesNothing) {
    WriteArchive("a.prx", kArchive);
    const struct {
        std::vector<std::string> selection;
        std::string described;
    } cases[] = {
        {{"-t", "ZZZ"}, "-t ZZZ"},
        {{"-t", "XPK", "-i", "7"}, "-t XPK -i 7"},
        {{"--name", "*.zz"}, "--name *.zz"},
        {{"-t", "XPK", "--name", "*.lvs"}, "-t XPK --name *.lvs"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"extract", "-C", "out"};
        arguments.insert(arguments.end(), c.selection.begin(), c.selection.end());
        arguments.push_back("a.prx");
        const RunResult run = Prx(arguments);
        EXPECT_EQ(run.status, 1) << c.described;
        EXPECT_EQ(run.err, "prx: a.prx: nothing matches " + c.described + "\n");
        // The folder given to -C must not appear before something is known to match, so a mistyped
        // selection does not leave an empty folder.
        EXPECT_FALSE(FileExists(dir_ / "out")) << c.described;
    }
}

TEST_F(PrxTool, UnpackKeepsToAFolderOfItsOwnUnlessForced) {
    WriteArchive("a.prx", kArchive);
    // This archive's one resource unpacks to 001-0009.rdt, a name that none of a.prx's files has.
    // The forced unpack later on therefore replaces the manifest but leaves this file standing.
    WriteArchive("b.prx", {{"RDT", 9, 3}});
    ASSERT_EQ(Prx({"unpack", "b.prx", "un"}).status, 0);
    RunResult run = Prx({"unpack", "a.prx", "un"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: un: cannot unpack into it: the folder is not empty (-f unpacks into it anyway)\n");
    EXPECT_EQ(FolderEntries(dir_ / "un"), (std::vector<std::string>{"001-0009.rdt", "prx-manifest.txt"}));
    run = Prx({"unpack", "-f", "a.prx", "un"});
    EXPECT_EQ(run.status, 0) << run.err;
    // b's file stays, and pack takes it too, after a's, saying so: nothing in the folder is lost.
    run = Prx({"pack", "un", "again.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "prx: " + Shown("un/001-0009.rdt") +
                           ": packed after the resources prx-manifest.txt names: type RDT, ID $00000009, from its name\n");
    // The manifest now names a.prx's four resources. The file left from b.prx follows as the
    // fifth, its type and ID read from its name, where 0009 is ID 9.
    std::vector<SampleResource> both = kArchive;
    both.push_back({"RDT", 9, 3});
    EXPECT_EQ(ReadBytes(dir_ / "again.prx"), ArchiveBytes(both));
    fs::remove(dir_ / "un/001-0009.rdt");
    EXPECT_EQ(Prx({"pack", "un", "again.prx"}).status, 0);
    EXPECT_EQ(ReadBytes(dir_ / "again.prx"), ReadBytes(dir_ / "a.prx"));
    // An empty folder is a folder of its own.
    fs::create_directory(dir_ / "empty");
    EXPECT_EQ(Prx({"unpack", "a.prx", "empty"}).status, 0);
}

}  // namespace

namespace {

TEST_F(PrxTool, ArchivesCutAtEveryLengthFailCleanly) {
    WriteArchive("whole.prx", {{"XPK", 600, 30}, {"LVS", 5, 0}});
    const Bytes whole = ReadBytes(dir_ / "whole.prx");
    // Natively every length is cut; under a launcher, where each run costs far more, the lengths
    // at each field's edge and one byte either side: the counts, the table's entries, the PRS
    // header and each record.
    std::vector<size_t> lengths;
    if (std::getenv("PRX_TEST_LAUNCHER") == nullptr) {
        for (size_t length = 0; length < whole.size(); ++length) {
            lengths.push_back(length);
        }
    } else {
        // These are worked out for this archive. Two resources and the leading entry make three
        // table entries, from 144 to 216; the PRS header ends at 264; the first record takes 28 +
        // 30 bytes, to 322, and the second, without data, 28 more, to 350.
        const size_t edges[] = {0, 138, 140, 144, 168, 192, 216, 216 + 26, 216 + 44, 264, 264 + 28, 322, 322 + 28};
        for (size_t edge : edges) {
            // For edge 0, edge - 1 wraps round to the largest size_t, which the size check below
            // drops. The last edge is the end of the file, so of its three lengths only 349 is
            // kept. Edges two bytes apart, such as 138 and 140, share the length between them,
            // hence the search for duplicates.
            for (size_t length : {edge - 1, edge, edge + 1}) {
                if (length < whole.size() && std::find(lengths.begin(), lengths.end(), length) == lengths.end()) {
                    lengths.push_back(length);
                }
            }
        }
    }
    ASSERT_EQ(whole.size(), 350u);  // the edges above are this archive's
    for (size_t length : lengths) {
        WriteBytes(dir_ / "cut.prx", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        // Unlike list, verify goes on to the records, so it has to fail at each of these lengths,
        // up to a file that lacks only its last byte.
        const RunResult verify = Prx({"verify", "cut.prx"});
        EXPECT_EQ(verify.status, 1) << length;
        EXPECT_EQ(verify.out, "") << length;
        EXPECT_NE(verify.err, "") << length;
        const RunResult list = Prx({"list", "cut.prx"});
        // Listing needs the table, which is whole from byte 216 on, and the PRS header after it
        // that tells an archive, whole from byte 264 on.
        if (length < 216) {
            EXPECT_EQ(list.status, 1) << length;
            EXPECT_EQ(list.out, "") << length;
            // One line, naming the archive and why it is none.
            EXPECT_EQ(std::count(list.err.begin(), list.err.end(), '\n'), 1) << length;
            EXPECT_EQ(list.err.rfind("prx: cut.prx: not a PRX archive: the file ends ", 0), 0u) << list.err;
        } else if (length < 264) {
            EXPECT_EQ(list.status, 1) << length;
            EXPECT_EQ(list.out, "") << length;
            EXPECT_EQ(list.err, "prx: cut.prx: not a PRX archive: the archive ends before its PRS header\n") << length;
        } else {
            // From here on the cut falls among the records, which list does not need: the table is
            // shown although the file ends before the data it describes.
            EXPECT_EQ(list.status, 0) << length;
        }
    }
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"cut.prx", "whole.prx"}));
}

TEST_F(PrxTool, FailedOutputsLeaveNothingBehind) {
    WriteArchive("a.prx", kArchive);
    const Bytes before = ReadBytes(dir_ / "a.prx");
    fs::create_directory(dir_ / "folder.prx");
    WriteBytes(dir_ / "file", {1});

    RunResult run = Prx({"unpack", "a.prx", "un"});
    ASSERT_EQ(run.status, 0);
    run = Prx({"pack", "un", "folder.prx"});
    EXPECT_EQ(run.status, 1);
    // Only the start of the line is compared, since the reason that follows it differs from system
    // to system.
    EXPECT_EQ(run.err.rfind("prx: folder.prx: cannot write: ", 0), 0u) << run.err;
    run = Prx({"extract", "-C", "file", "a.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("prx: file: cannot make folder: ", 0), 0u) << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "a.prx"), before);
    // The folder un comes from the unpack that succeeded. Anything else that is new here would be
    // a temporary file left by the failed pack or extract.
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"a.prx", "file", "folder.prx", "un"}));
}

}  // namespace

namespace {

// Adds runs with limits and with redirected output to what PrxTool offers, for cases at the edge
// of what a system or the archive format allows: sizes, names, devices, odd types and extreme IDs.
class PrxToolAtTheEdges : public PrxTool {
protected:
    // The options come by value: setting the folder changes a copy, so one set of options can
    // serve several runs.
    RunResult PrxWith(RunOptions options, const std::vector<std::string>& arguments) {
        options.folder = dir_.path();
        return RunProgram(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT), arguments, options);
    }
    // A file-size limit (ulimit -f) is a full disk to a program on a host that has one; a limit
    // put on wine would be wine's, not the program's. Real full disks: prx_tool_durability_test.
    static bool HasFileSizeLimit() { return !IsWindowsProgram(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT)); }
};

TEST_F(PrxToolAtTheEdges, AnEditMeetingAFileSizeLimitKeepsTheArchive) {
    if (!HasFileSizeLimit()) {
        GTEST_SKIP() << "Windows has no file-size limit";
    }
    WriteArchive("a.prx", kArchive);
    const Bytes before = ReadBytes(dir_ / "a.prx");
    // The old archive has 504 bytes, within the limit of 5000, so the failure falls into the added
    // record. At 1200000 bytes that record also exceeds the 1 MiB write buffer, so the error shows
    // while the record is being written, when the library can still name it, and not at the final
    // flush.
    WriteBytes(dir_ / "big.lvs", Bytes(1200000, 7));
    RunOptions limited;
    limited.fileSizeLimit = 5000;
    const RunResult run = PrxWith(limited, {"add", "a.prx", "-t", "LVS", "-i", "9", "big.lvs"});
    EXPECT_EQ(run.status, 1);
    // The library names the record it could not write, as its read-edit-write would.
    EXPECT_EQ(run.err, "Error writing resource LVS $9\nprx: a.prx: cannot write: File too large\n");
    EXPECT_EQ(ReadBytes(dir_ / "a.prx"), before);
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"a.prx", "big.lvs"}));
}

TEST_F(PrxToolAtTheEdges, ExtractionOnAFullDiskLeavesNoFileAndSaysWhy) {
    if (!HasFileSizeLimit()) {
        GTEST_SKIP() << "Windows has no file-size limit";
    }
    WriteArchive("a.prx", {{"XPK", 600, 2000}, {"LVS", 5, 20000}});
    RunOptions full;
    // Both resources, with 2000 and 20000 bytes, are larger than this limit, so neither can be
    // extracted until the limit is gone.
    full.fileSizeLimit = 1024;
    const struct {
        const char* type;
        std::string file;
        std::string err;
    } cases[] = {
        // A small file fails when it is flushed, a large one inside its record: both name the file
        // and the system's reason.
        {"XPK", "001-0258.xpk", "prx: out/001-0258.xpk: cannot write: File too large\n"},
        {"LVS", "002-0005.lvs", "prx: out/002-0005.lvs: cannot write: File too large\n"},
    };
    for (const auto& c : cases) {
        // The first round finds no out folder. Its retry leaves 001-0258.xpk there, so the second
        // round fails in a folder that already holds a file. In both situations the message must
        // give the path the user expects under out, not the name of a hidden folder or a temporary
        // file.
        RunResult run = PrxWith(full, {"extract", "-C", "out", "-t", c.type, "a.prx"});
        EXPECT_EQ(run.status, 1) << c.type;
        EXPECT_EQ(run.err, c.err) << c.type;
        EXPECT_FALSE(FileExists(dir_ / ("out/" + c.file))) << c.type;
        // Nothing is left to stand in the way of a retry with room to write.
        run = Prx({"extract", "-C", "out", "-t", c.type, "a.prx"});
        EXPECT_EQ(run.status, 0) << run.err;
    }
    // Into a new folder: the folder whole or nothing, no hidden folder left beside it either.
    RunResult run = PrxWith(full, {"unpack", "a.prx", "un"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: un/001-0258.xpk: cannot write: File too large\n");
    // The folder out remains from the successful retries; un must be missing altogether.
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"a.prx", "out"})) << run.err;
}

TEST_F(PrxToolAtTheEdges, EditsOfAnArchiveWithTheLongestNameEnd) {
    // 255 bytes is the longest name that common Linux file systems take. A temporary file named by
    // adding a suffix such as .tmp0 to the archive's name would no longer fit, so the tool has to
    // come up with another name and must not keep trying ones that are too long.
    const std::string name(255, 'a');
    WriteArchive("src.prx", kArchive);
    ASSERT_EQ(Prx({"unpack", "src.prx", "un"}).status, 0);
    WriteBytes(dir_ / "new.lvs", {1, 2, 3});
    const std::vector<std::vector<std::string>> commands = {
        {"pack", "un", name},
        {"add", name, "-t", "LVS", "-i", "77", "new.lvs"},
        {"replace", name, "-t", "LVS", "-i", "77", "new.lvs"},
        {"remove", name, "-t", "LVS", "-i", "77"},
    };
    for (const auto& command : commands) {
        const RunResult run = Prx(command);
        EXPECT_EQ(run.status, 0) << command[0] << ": " << run.err;
    }
    // The replace and the remove act on the LVS 77 that the add put in, so the edits cancel out
    // and the archive must equal its source again. The folder check that follows looks for
    // temporary files under other names.
    EXPECT_EQ(ReadBytes(dir_ / name), ReadBytes(dir_ / "src.prx"));
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{name, "new.lvs", "src.prx", "un"}));
}

TEST_F(PrxToolAtTheEdges, OutputThatCannotBeWrittenIsAFailure) {
    // A full device of the test's own, so that the system's is never at stake.
    if (geteuid() != 0 || mknod((dir_ / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        GTEST_SKIP() << "making a full device takes root";
    }
    WriteArchive("a.prx", kArchive);
    WriteBytes(dir_ / "a.xpk", {0x01, 0x70, 0x7E, 0xA5});
    RunOptions full;
    // Device 1, 7 is the one Linux uses for /dev/full, where a write fails for lack of space
    // however short it is. Output this small may sit in a buffer until the program ends, so a
    // command that did not check its last flush would finish with status 0.
    full.outputFile = dir_ / "full";
    const std::vector<std::vector<std::string>> commands = {
        {"list", "a.prx"}, {"list", "--json", "a.prx"}, {"info", "a.prx"},
        {"identify", "a.xpk"}, {"verify", "a.prx"}, {"--help"}, {"diff", "--json", "a.prx", "a.prx"},
    };
    for (const auto& command : commands) {
        const RunResult run = PrxWith(full, command);
        // For diff, status 1 already means that the archives differ, so a failure has to be 2.
        // These two are the same archive, which makes a wrong 0 just as visible.
        EXPECT_EQ(run.status, command[0] == "diff" ? 2 : 1) << command[0];
        EXPECT_EQ(run.err, "prx: standard output: cannot write: No space left on device\n") << command[0];
    }
}

TEST_F(PrxToolAtTheEdges, ControlBytesInTypesNeverReachTheTerminal) {
    // ESC and DEL can steer a terminal, so text output shows them as \x1b and \x7f. The backslash
    // itself becomes \x5c: left as it is, a type that really holds a backslash could be mistaken
    // for an escaped byte.
    PRXResourceList list = SampleList({{"\x1b[2", 1, 4}, {"A\x7f\\", 2, 4}, {"XPK", 3, 4}});
    WriteArchive("evil.prx", list);
    PRXReleaseResourceList(list);
    RunResult run = Prx({"list", "evil.prx"});
    EXPECT_EQ(run.status, 0);
    // The escaped text counts towards the column's 12 characters: \x1b[2 takes six, so six spaces
    // follow it and the IDs stay in line.
    EXPECT_NE(run.out.find("\\x1b[2      $00000001"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("A\\x7f\\x5c   $00000002"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("XPK         $00000003"), std::string::npos) << run.out;
    run = Prx({"info", "evil.prx"});
    EXPECT_NE(run.out.find("\\x1b[2"), std::string::npos) << run.out;
    run = Prx({"list", "--json", "evil.prx"});
    EXPECT_NE(run.out.find(R"("type": "\u001b[2")"), std::string::npos) << run.out;

    // The read's warnings too: a record whose type disagrees with its entry.
    Bytes bytes = ReadBytes(dir_ / "evil.prx");
    // Three resources and the leading entry make four table entries, and the PRS header takes 48
    // bytes, so the first record is at byte 288. It begins with its type, so changing that byte
    // makes it disagree with the table, and the library's warning then has two unprintable types
    // to quote.
    const size_t firstRecord = 144 + 24 * 4 + 48;
    bytes[firstRecord] = 0x07;
    WriteBytes(dir_ / "evil.prx", bytes);
    run = Prx({"verify", "evil.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("evil.prx: Resource 1 type (\\x07[2) does not match expected type \\x1b[2\n", 0), 0u) << run.err;
    for (const std::string* text : {&run.out, &run.err}) {
        for (const char c : *text) {
            // Where char is signed, bytes from 0x80 up are negative here and fail this check as
            // well.
            EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f)) << static_cast<int>(c);
        }
    }
}

TEST_F(PrxToolAtTheEdges, TakesIDsAsTheListingsShowThem) {
    // The lowest 32-bit number is written as a subtraction because 2147483648 does not fit an int.
    // The low halves of the three IDs are fffe, 5678 and 0000, so the extracted name tells which
    // resource was taken.
    WriteArchive("a.prx", {{"LVS", -2, 3}, {"LVS", 0x12345678, 4}, {"LVS", -2147483647 - 1, 5}});
    // A decimal ID is a signed number, while a hex one, after 0x or $, gives the 32 bits as list
    // shows them. So 0xFFFFFFFE means -2, but 2147483648 in decimal is out of range. A value such
    // as -2 after -i must not be taken for another option.
    const struct {
        const char* id;
        int status;
        const char* file;  // extracted, or the start of the usage error
    } cases[] = {
        {"-2", 0, "001-fffe.lvs"},
        {"0xFFFFFFFE", 0, "001-fffe.lvs"},
        {"$FFFFFFFE", 0, "001-fffe.lvs"},
        {"$fffffffe", 0, "001-fffe.lvs"},
        {"305419896", 0, "002-5678.lvs"},
        {"0x12345678", 0, "002-5678.lvs"},
        {"-2147483648", 0, "003-0000.lvs"},
        {"0x-1", 2, "prx: an ID is a whole number"},
        {"0x0x5", 2, "prx: an ID is a whole number"},
        {"$", 2, "prx: an ID is a whole number"},
        {"", 2, "prx: an ID is a whole number"},
        {"0x100000000", 2, "prx: an ID lies between"},
        {"2147483648", 2, "prx: an ID lies between"},
        {"-2147483649", 2, "prx: an ID lies between"},
    };
    for (const auto& c : cases) {
        // Several spellings give the same file, and extraction refuses to write over one that
        // exists, so the folder is cleared before the next round.
        fs::remove_all(dir_ / "out");
        const RunResult run = Prx({"extract", "-C", "out", "-t", "LVS", "-i", c.id, "a.prx"});
        EXPECT_EQ(run.status, c.status) << c.id << ": " << run.err;
        if (c.status == 0) {
            EXPECT_EQ(FolderEntries(dir_ / "out"), std::vector<std::string>{c.file}) << c.id;
        } else {
            EXPECT_EQ(run.err.rfind(c.file, 0), 0u) << c.id << ": " << run.err;
        }
    }
}

TEST_F(PrxToolAtTheEdges, TypesTheManifestShowsCanBeSelected) {
    // The -t option understands the manifest's escapes: %00 selects the empty type and %20 stands
    // for a space. In the file name the space turns into an underscore, and the empty type leaves
    // nothing after the dot.
    PRXResourceList list = SampleList({{"ABCD", 1, 4}, {"", 2, 4}, {"A B", 3, 4}, {"XPK", 4, 4}});
    WriteArchive("a.prx", list);
    PRXReleaseResourceList(list);
    const struct {
        const char* type;
        const char* file;
    } cases[] = {{"ABCD", "001-0001.abcd"}, {"%00", "002-0002."}, {"A%20B", "003-0003.a_b"}, {"XPK", "004-0004.xpk"}};
    for (const auto& c : cases) {
        fs::remove_all(dir_ / "out");
        const RunResult run = Prx({"extract", "-C", "out", "-t", c.type, "a.prx"});
        EXPECT_EQ(run.status, 0) << c.type << ": " << run.err;
        std::vector<std::string> written = FolderEntries(dir_ / "out");
        // Windows drops the dot that ends a name.
        if (written.size() == 1 && written[0] + "." == c.file) {
            written[0] += ".";
        }
        EXPECT_EQ(written, std::vector<std::string>{c.file}) << c.type;
    }
    EXPECT_EQ(Prx({"remove", "a.prx", "-t", "ABCD", "-i", "1"}).status, 0);
    EXPECT_EQ(Contents("a.prx").size(), 3u);
}

TEST_F(PrxToolAtTheEdges, IdentifyReportsFilesItCannotRead) {
    WriteBytes(dir_ / "a.xpk", {0xA5, 0x7E, 0x70, 0x01});
    fs::create_directory(dir_ / "folder.xpk");
    // The two files that cannot be opened come after a good one: its result must still be printed,
    // and both failures get a line of their own instead of the run stopping at the first.
    const RunResult run = Prx({"identify", "a.xpk", "absent.lvs", "folder.xpk"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "a.xpk: XPK\n");
    EXPECT_EQ(run.err, "prx: absent.lvs: cannot open: No such file or directory\n"
                       "prx: folder.xpk: cannot open: Is a directory\n");
}

TEST_F(PrxToolAtTheEdges, AbsolutePathsAreArguments) {
    WriteArchive("a.prx", kArchive);
    // On Unix such a path begins with a slash, as the help request /? does, so this guards against
    // taking it for an option.
    const RunResult run = Prx({"list", dir_ / "a.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 13), "Resources: 4\n");
}

// Letters of three scripts fit no single legacy code page: on Windows the tool takes its
// arguments and opens files in UTF-8, which its manifest asks for.
TEST_F(PrxToolAtTheEdges, NamesInNoSingleCodePageAreOpenedEditedAndUnpacked) {
    const std::string name = "Ωμέγα-ドラゴン-Größe.prx";
    WriteArchive(name, kArchive);
    WriteBytes(dir_ / "новый.lvs", {1, 2, 3});
    RunResult run = Prx({"list", name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 13), "Resources: 4\n");
    run = Prx({"add", name, "-t", "LVS", "-i", "77", "новый.lvs"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = Prx({"unpack", name, "ドラゴン"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = Prx({"pack", "ドラゴン", "Ωμέγα.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir_ / "Ωμέγα.prx"), ReadBytes(dir_ / name));
    // LVS 77 was added at the end of the archive, so it is extracted from position 5, and 77 is 4d
    // in hex. This run also makes a folder with a non-ASCII name.
    run = Prx({"extract", "-C", "Größe", "-t", "LVS", "Ωμέγα.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderEntries(dir_ / "Größe"), (std::vector<std::string>{"002-0005.lvs", "005-004d.lvs"}));
    // The expected order is that of the UTF-8 bytes: Latin, Greek, Cyrillic, then Japanese.
    // Between the two Greek names the hyphen decides, as it sorts before the dot.
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"Größe", "Ωμέγα-ドラゴン-Größe.prx",
                                                                    "Ωμέγα.prx", "новый.lvs", "ドラゴン"}));
    run = Prx({"list", "absent-Ω.prx"});
    EXPECT_EQ(run.err, "prx: absent-Ω.prx: cannot open: No such file or directory\n");
}

}  // namespace

namespace {

// Edits and packing copy records in pieces; what they write must be what the library writes
// for the same archive read whole, edited and written.
TEST_F(PrxToolAtTheEdges, StreamedEditsWriteWhatTheLibraryWrites) {
    const Bytes clean = ArchiveBytes(kArchive);
    Bytes disagreeing = clean;
    // The second record starts at byte 380, and its size field lies 24 bytes in. The true value is
    // 28 + 12 = 40, so 99 reaches beyond the record.
    PutLE32(disagreeing, 380 + 24, 99);  // resource 2's stored size; reading trims it back
    Bytes trailing = clean;
    trailing.insert(trailing.end(), {1, 2, 3});
    WriteBytes(dir_ / "new.lvs", {9, 8, 7, 6});
    // The function expected makes the edit on a list the library has read. It has to release a
    // resource it takes out, because erasing an element or overwriting the pointer does not free
    // the resource behind it.
    const struct {
        const char* name;
        Bytes archive;
        std::vector<std::string> edit;
        std::function<void(PRXResourceList&)> expected;
    } cases[] = {
        {"remove", clean, {"remove", "a.prx", "-t", "XPK", "-i", "601"},
         [](PRXResourceList& list) {
             const auto at = std::next(list.begin(), 2);
             PRXReleaseResource(*at);
             list.erase(at);
         }},
        {"remove first", disagreeing, {"remove", "a.prx", "-t", "XPK", "-i", "600"},
         [](PRXResourceList& list) {
             PRXReleaseResource(list.front());
             list.pop_front();
         }},
        {"replace", disagreeing, {"replace", "a.prx", "-t", "LVS", "-i", "5", "new.lvs"},
         [](PRXResourceList& list) {
             // 28 bytes of record head and the 4 bytes of new.lvs.
             PRXResource* level = PRXAllocateResource(32);
             // Four bytes are copied, so the string's closing zero fills the last byte of the
             // type. ABCD, in the case after this, takes up the field without one.
             std::memcpy(level->type, "LVS", 4);
             level->id = 5;
             std::memcpy(PRXResourceData(level), "\x09\x08\x07\x06", 4);
             const auto at = std::next(list.begin());
             PRXReleaseResource(*at);
             *at = level;
         }},
        {"add", trailing, {"add", "a.prx", "-t", "ABCD", "-i", "-2", "new.lvs"},
         [](PRXResourceList& list) {
             PRXResource* added = PRXAllocateResource(32);
             std::memcpy(added->type, "ABCD", 4);
             added->id = -2;
             std::memcpy(PRXResourceData(added), "\x09\x08\x07\x06", 4);
             list.push_back(added);
         }},
    };
    for (const auto& c : cases) {
        WriteBytes(dir_ / "a.prx", c.archive);
        PRXResourceList expected;
        FILE* file = FileWithBytes(c.archive);
        // The library writes its warnings to this process's standard error. They are caught so
        // that the tool's can be compared with them: it must warn in the same words although it
        // reads the archive in pieces. For a clean archive both are empty.
        testing::internal::CaptureStderr();
        const bool read = PRXReadFile(file, expected);
        const std::string warnings = testing::internal::GetCapturedStderr();
        std::fclose(file);
        if (read) {
            c.expected(expected);
        }
        const Bytes expectedBytes = ArchiveBytes(expected);
        PRXReleaseResourceList(expected);
        // ASSERT_TRUE leaves the test at once when it fails, so the check waits until the list has
        // been released.
        ASSERT_TRUE(read) << c.name;
        const RunResult run = Prx(c.edit);
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(run.err, warnings) << c.name;
        EXPECT_EQ(ReadBytes(dir_ / "a.prx"), expectedBytes) << c.name;
    }
}

TEST_F(PrxToolAtTheEdges, PackOnAFullDiskLeavesNoArchive) {
    if (!HasFileSizeLimit()) {
        GTEST_SKIP() << "Windows has no file-size limit";
    }
    // Larger than the 1 MiB write buffer: see FailedOutputsLeaveNothingBehind.
    WriteArchive("a.prx", {{"XPK", 600, 1200000}, {"LVS", 5, 3000}});
    ASSERT_EQ(Prx({"unpack", "a.prx", "un"}).status, 0);
    RunOptions full;
    // The library's line names XPK $258, which is 600 in hex: the first record is already far
    // larger than this limit, so the smaller one behind it is not reached.
    full.fileSizeLimit = 4096;
    const RunResult run = PrxWith(full, {"pack", "un", "b.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error writing resource XPK $258\nprx: b.prx: cannot write: File too large\n");
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"a.prx", "un"}));
}

}  // namespace

namespace {

using nlohmann::json;

class PrxToolForModders : public PrxTool {
protected:
    // Like Prx, but the output is taken as bytes, because a resource's data may hold line ends and
    // other bytes that a text stream might alter.
    RunResult Cat(const std::vector<std::string>& arguments) {
        RunOptions options;
        options.folder = dir_.path();
        options.binaryOutput = true;
        return RunProgram(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT), arguments, options);
    }
};

TEST_F(PrxToolForModders, CatWritesOneResourcesDataAndNothingElse) {
    // 300000 bytes are more than a pipe usually holds at once, so the output has to pass in
    // several pieces. Two resources share LVS 5, and their different lengths show which of them
    // cat wrote.
    PRXResourceList list = SampleList({{"XPK", 600, 40}, {"LVS", 5, 300000}, {"LVS", 5, 2}});
    std::memcpy(PRXResourceData(list.front()), "\n\r\n\x1a", 4);  // bytes a text mode would change
    WriteArchive("a.prx", list);
    // The data belongs to the list, which is released a few lines further on, so what the runs are
    // compared with is copied out first.
    const Bytes xpk(PRXResourceData(list.front()), PRXResourceData(list.front()) + 40);
    const PRXResource* level = *std::next(list.begin());
    const Bytes lvs(PRXResourceData(level), PRXResourceData(level) + 300000);
    PRXReleaseResourceList(list);
    RunResult run = Cat({"cat", "a.prx", "-t", "XPK", "-i", "600"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), xpk);
    run = Cat({"cat", "a.prx", "-t", "LVS", "-i", "5"});  // the first of two
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), lvs);
    run = Prx({"cat", "a.prx", "-t", "LVS", "-i", "6"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "prx: a.prx: nothing matches -t LVS -i 6\n");
    // A type without an ID is a misuse here, since cat writes one resource; for list and extract
    // the same selection is valid.
    EXPECT_EQ(Prx({"cat", "a.prx", "-t", "LVS"}).status, 2);
}

TEST_F(PrxToolForModders, DiffTellsEachKindOfChange) {
    WriteArchive("a.prx", kArchive);
    // An archive compared with itself gives status 0 and no output at all, so a script can go by
    // either.
    RunResult run = Prx({"diff", "a.prx", "a.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");

    // kArchive: XPK 600 (40), LVS 5 (12), XPK 601 (20), RDT 1000 (8).
    PRXResourceList list = SampleList({{"LVS", 5, 12}, {"XPK", 600, 40, 7}, {"XPK", 601, 3}, {"TSD", 9, 4}});
    // With this b.prx covers the kinds of change between resources: the first two have changed
    // places, LVS 5 has other reserved bytes, XPK 600 has flags 7, XPK 601 is shorter, RDT 1000 is
    // gone and TSD 9 is new.
    std::memset(list.front()->reserved, 1, 12);
    WriteArchive("b.prx", list);
    PRXReleaseResourceList(list);
    run = Prx({"diff", "a.prx", "b.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    // The lines follow the order of a.prx, with what b.prx alone has at the end. Resources are
    // paired by type and the record's own ID, so new flags are a change to XPK $00000258 and do
    // not make it another resource. XPK 601 is third in both archives, so it is not reported as
    // moved.
    EXPECT_EQ(run.out,
              "changed XPK $00000258: flags (0 -> 7)\n"
              "moved XPK $00000258 (index 1 -> 2)\n"
              "changed LVS $00000005: reserved bytes\n"
              "moved LVS $00000005 (index 2 -> 1)\n"
              "changed XPK $00000259: data (20 bytes -> 3 bytes)\n"
              "removed RDT $000003E8 (index 4, 8 bytes)\n"
              "added TSD $00000009 (index 4, 4 bytes)\n");

    run = Prx({"diff", "--json", "a.prx", "b.prx"});
    EXPECT_EQ(run.status, 1);
    const json document = json::parse(run.out);
    EXPECT_EQ(document["same"], false);
    ASSERT_EQ(document["differences"].size(), 7u);
    // The fifth line of the text above, with the two sizes as plain numbers under from and to.
    EXPECT_EQ(document["differences"][4],
              json({{"change", "changed"}, {"type", "XPK"}, {"type_bytes", "XPK"}, {"id", 601}, {"what", "data"},
                    {"from", 20}, {"to", 3}}));
    EXPECT_EQ(document["differences"][6]["change"], "added");

    WriteBytes(dir_ / "short.prx", Bytes(10, 0));
    Bytes unwalkable = ArchiveBytes(kArchive);
    PutLE32(unwalkable, 144 + 24 * 4 + 8, 5000);  // resource 4 lies past the end: the walk fails there
    WriteBytes(dir_ / "unwalkable.prx", unwalkable);
    // Status 2 keeps a failed comparison apart from archives that differ. Nothing may reach
    // standard output, not even for unwalkable.prx, whose first three resources could have been
    // compared before the fault in the fourth.
    for (const char* other : {"short.prx", "absent.prx", "unwalkable.prx"}) {
        run = Prx({"diff", "a.prx", other});
        EXPECT_EQ(run.status, 2) << other;
        EXPECT_EQ(run.out, "") << other;
        EXPECT_NE(run.err.find(std::string("prx: ") + other + ": "), std::string::npos) << run.err;
    }
}

TEST_F(PrxToolForModders, ListShowsWhatTheSelectionSelects) {
    WriteArchive("a.prx", kArchive);
    // Each row numbered as --index, the extracted names and --json count it.
    const std::string head = "Resources: 4\nIndex       Offset      Type        ID          Length\n\n";
    // The heading counts the whole archive, 4, and not the two rows that the selection leaves.
    RunResult run = Prx({"list", "-t", "XPK", "a.prx"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, head +
                           "1           76          XPK         $00000258   40\n"
                           "3           184         XPK         $00000259   20\n");
    run = Prx({"list", "-t", "XPK", "-i", "0x259", "a.prx"});
    EXPECT_EQ(run.out, head + "3           184         XPK         $00000259   20\n");
    // The library's listing, under --toc, shows each entry's pointer to the next, as it always has.
    run = Prx({"list", "--toc", "-t", "XPK", "a.prx"});
    // Here the count takes in the leading entry, hence 5. Resource 1 shows 2 and resource 3 shows
    // 4, the entries they lead on to, so these numbers cannot be given to --index.
    EXPECT_EQ(run.out, "Num of entries: 5\nIndex       Offset      Type        ID          Length      \n\n"
                       "2           76          XPK         $00000258   40\n"
                       "4           184         XPK         $00000259   20\n");
    run = Prx({"list", "--json", "--name", "*.rdt", "a.prx"});
    // Selected by name, the resource keeps its position, 4. Its offset is that of resource 3 plus
    // that one's data and the next head: 184 + 20 + 28 = 232.
    EXPECT_EQ(json::parse(run.out)[0]["entries"],
              json::parse(R"([{"index": 4, "offset": 232, "type": "RDT", "type_bytes": "RDT", "id": 1000, "length": 8}])"));
    run = Prx({"list", "-t", "ZZZ", "a.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "prx: a.prx: nothing matches -t ZZZ\n");
}

TEST_F(PrxToolForModders, JsonFromEveryReport) {
    WriteArchive("a.prx", kArchive);
    Bytes bad = ArchiveBytes(kArchive);
    bad.push_back(0);
    WriteBytes(dir_ / "bad.prx", bad);
    WriteBytes(dir_ / "a.lvl", {0x01, 0x70, 0x7E, 0xA5});
    WriteBytes(dir_ / "plain", {1, 2, 3, 4});

    RunResult run = Prx({"info", "--json", "a.prx"});
    EXPECT_EQ(run.status, 0);
    json document = json::parse(run.out);
    EXPECT_EQ(document[0]["archive"], "a.prx");
    // The types are sorted, so XPK comes third, after LVS and RDT.
    EXPECT_EQ(document[0]["types"][2], json({{"type", "XPK"}, {"type_bytes", "XPK"}, {"resources", 2}, {"bytes", 60}}));
    EXPECT_EQ(document[0]["resources"], 4);
    EXPECT_EQ(document[0]["bytes"], 80);

    // With --json the findings go into the document and standard error stays empty, while the
    // status still tells that an archive is bad. The problem's text does not repeat the archive's
    // name, which has a field of its own.
    run = Prx({"verify", "--json", "a.prx", "bad.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    document = json::parse(run.out);
    EXPECT_EQ(document[0], json({{"archive", "a.prx"},
                                 {"consistent", true},
                                 {"problems", json::array()},
                                 {"as_written", true},
                                 {"notes", json::array()}}));
    EXPECT_EQ(document[1]["consistent"], false);
    EXPECT_EQ(document[1]["problems"], json({"1 bytes follow the last record."}));

    run = Prx({"identify", "--json", "a.lvl", "plain"});
    EXPECT_EQ(run.status, 1);
    document = json::parse(run.out);
    EXPECT_EQ(document[0]["type"], "XPK");
    // These are the two lines that text output sends to standard error when an extension and the
    // contents disagree, as IdentifiesFiles shows.
    EXPECT_EQ(document[0]["warnings"].size(), 2u);
    EXPECT_EQ(document[1], json({{"file", "plain"}, {"type", nullptr}, {"warnings", json::array()}}));

    // Bytes that are not UTF-8 still give a document that parses.
    PRXResourceList list = SampleList({{"\xff\xfe", 1, 2}});
    // The bytes 0xFF and 0xFE never occur in UTF-8. Copied into a JSON string as they are, they
    // would make the parser below throw.
    WriteArchive("odd.prx", list);
    PRXReleaseResourceList(list);
    for (const char* command : {"list", "info"}) {
        run = Prx({command, "--json", "odd.prx"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_NO_THROW(json::parse(run.out)) << command;
    }
}

TEST_F(PrxToolForModders, AddMakesTheArchiveWhenThereIsNone) {
    WriteBytes(dir_ / "level.lvs", {0xC3, 0x7E, 0x1C, 0x0B, 9});
    const RunResult run = Prx({"add", "new.prx", "-t", "LVS", "-i", "18010", "level.lvs"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The expected archive is built through the library, with a record of 28 bytes of head and 5
    // of data. Comparing whole files shows that a new archive gets the same header and table as
    // one written there.
    PRXResource* level = PRXAllocateResource(33);
    std::memcpy(level->type, "LVS", 4);
    level->id = 18010;
    std::memcpy(PRXResourceData(level), "\xC3\x7E\x1C\x0B\x09", 5);
    PRXResourceList expected = {level};
    EXPECT_EQ(ReadBytes(dir_ / "new.prx"), ArchiveBytes(expected));
    PRXReleaseResourceList(expected);
    // replace and remove still need an archive.
    EXPECT_EQ(Prx({"remove", "other.prx", "-t", "LVS", "-i", "1"}).status, 1);
    EXPECT_FALSE(FileExists(dir_ / "other.prx"));
}

}  // namespace

namespace {

// A game looks a resource up by its type and ID: replace changes its data alone, whatever was
// typed to find it. Its type, ID (high bits included), flags, reserved bytes and place stay.
TEST_F(PrxTool, ReplaceChangesTheDataAlone) {
    // The IDs are chosen to clash in their low 16 bits. As listed, ID plus flags, they are
    // $00010258, $00000258, $FFFFFFFE, $0000FFFE, $00020258 and $7FFE0005: the fifth gets its
    // upper bits from flags 0x20000, and the last is lowered by flags of -65536.
    PRXResourceList list = SampleList({{"XPK", 0x10258, 8},
                                       {"XPK", 600, 6},
                                       {"XPK", -2, 4},
                                       {"XPK", 0xFFFE, 5},
                                       {"XPK", 600, 3, 0x20000},
                                       {"LVS", 0x7FFF0005, 2, -65536}});
    std::memset((*std::next(list.begin(), 2))->reserved, 0x5A, 12);
    std::memset(list.back()->reserved, 0xA5, 12);
    WriteArchive("original.prx", list);
    const std::string listedBefore = Prx({"list", "original.prx"}).out;
    ASSERT_NE(listedBefore.find("$00010258"), std::string::npos) << listedBefore;
    ASSERT_NE(listedBefore.find("$00020258"), std::string::npos) << listedBefore;
    ASSERT_NE(listedBefore.find("$7FFE0005"), std::string::npos) << listedBefore;
    WriteBytes(dir_ / "new.bin", {7, 7, 7});
    // An ID typed within 16 bits is compared with the low half of the listed one: 600 finds
    // resources 1, 2 and 5, takes the first and notes 2 more, and 0xFFFE finds 3 and 4. $FFFFFFFE
    // has upper bits, so it finds resource 3 alone. --index reaches duplicates such as 2 and 5.
    const struct {
        std::vector<std::string> selection;
        int chosen;
        int more;  // chosen by the rule after it, which the note counts
    } cases[] = {
        {{"-t", "XPK", "-i", "0xFFFE"}, 3, 1}, {{"-t", "XPK", "-i", "600"}, 1, 2}, {{"-t", "XPK", "-i", "$FFFFFFFE"}, 3, 0},
        {{"--index", "2"}, 2, 0},              {{"--index", "4"}, 4, 0},           {{"--index", "5"}, 5, 0},
        {{"-t", "LVS", "-i", "5"}, 6, 0},
    };
    for (const auto& c : cases) {
        const std::string what = c.selection[0] + " " + c.selection.back();
        // The round before has changed r.prx, so the next starts from the original again.
        fs::copy_file(dir_ / "original.prx", dir_ / "r.prx", fs::copy_options::overwrite_existing);
        std::vector<std::string> arguments = {"replace", "r.prx"};
        arguments.insert(arguments.end(), c.selection.begin(), c.selection.end());
        arguments.push_back("new.bin");
        const RunResult run = Prx(arguments);
        EXPECT_EQ(run.status, 0) << what << ": " << run.err;
        EXPECT_EQ(run.out, "") << what;
        const std::string typed = c.selection[0] + " " + c.selection[1] + (c.selection.size() > 2 ? " " + c.selection[2] + " " + c.selection[3] : "");
        EXPECT_EQ(run.err, c.more == 0 ? ""
                                       : "prx: r.prx: note: " + typed + " took resource " + std::to_string(c.chosen) +
                                             ", the first of " + std::to_string(c.more + 1) + "; " +
                                             std::to_string(c.more) + (c.more == 1 ? " more matches" : " more match") +
                                             " (--index picks one)\n")
            << what;

        PRXResourceList expected;
        // The expected archive is made from copies, which leaves list unchanged for the rounds
        // that follow.
        for (const PRXResource* resource : list) {
            PRXResource* copy = nullptr;
            ASSERT_TRUE(PRXCopyResource(resource, copy, -1));
            expected.push_back(copy);
        }
        auto at = std::next(expected.begin(), c.chosen - 1);
        PRXResource* replacement = PRXAllocateResource(28 + 3);
        std::memcpy(replacement, *at, 24);  // type, ID, reserved bytes and flags: all but the size
        std::memcpy(PRXResourceData(replacement), "\x07\x07\x07", 3);
        // Released only now, because the replacement has just taken its first 24 bytes from this
        // resource.
        PRXReleaseResource(*at);
        *at = replacement;
        EXPECT_EQ(ReadBytes(dir_ / "r.prx"), ArchiveBytes(expected)) << what;
        PRXReleaseResourceList(expected);
        // As a modder sees it: the same IDs, in the same order, before and after.
        const std::string listedAfter = Prx({"list", "r.prx"}).out;
        for (const std::string* listing : {&listedBefore, &listedAfter}) {
            std::vector<std::string> ids;
            // A listed ID is a dollar sign and eight hex digits, nine characters in all. The IDs
            // are gathered in the order of the rows, so a resource that had moved would show as
            // well.
            for (size_t dollar = listing->find('$'); dollar != std::string::npos;
                 dollar = listing->find('$', dollar + 1)) {
                ids.push_back(listing->substr(dollar, 9));
            }
            EXPECT_EQ(ids, (std::vector<std::string>{"$00010258", "$00000258", "$FFFFFFFE", "$0000FFFE", "$00020258",
                                                     "$7FFE0005"}))
                << what;
        }
    }
    PRXReleaseResourceList(list);
}

// One rule chooses for every subcommand: the type, and the low 16 bits of the ID as list shows it
// (the record's ID plus its flags), list and extract taking every such resource and the others the
// first; or the position alone, which reaches every resource, duplicates included.
TEST_F(PrxTool, EverySubcommandChoosesTheResourceListShows) {
    // Resource 2 has ID 4 and flags 1 and is therefore listed as 5: -i 5 must find it, and -i 4
    // must find nothing. Resources 1 and 3 share the low half 0258, so they test the rule for
    // several matches.
    const std::vector<SampleResource> resources = {
        {"XPK", 0x10258, 8}, {"LVS", 4, 10, 1}, {"XPK", 600, 6}, {"RDT", 7, 12}};
    WriteArchive("a.prx", resources);
    const Bytes original = ReadBytes(dir_ / "a.prx");
    WriteBytes(dir_ / "new.bin", {9, 9});
    // -t XPK -i 600 keeps both XPK resources whose listed IDs end in 0258; -i 0x10258, typed with its
    // upper bits, only the one listed so.
    const auto Matches = [](const std::vector<std::string>& selection) {
        // A selection by --index has two words, so selection[3] would lie past its end. Its second
        // word is a number and not XPK, which ends the condition before that element is read.
        return selection[1] == "XPK" && selection[3] != "0x10258" ? 2 : 1;
    };
    const struct {
        std::vector<std::string> selection;
        int chosen;  // the first chosen; 0: nothing matches
    } cases[] = {
        {{"-t", "XPK", "-i", "600"}, 1}, {{"-t", "XPK", "-i", "0x10258"}, 1}, {{"-t", "XPK", "-i", "$258"}, 1},
        {{"-t", "LVS", "-i", "5"}, 2},   {{"-t", "LVS", "-i", "4"}, 0},       {{"-t", "RDT", "-i", "7"}, 4},
        {{"-t", "XPK", "-i", "601"}, 0}, {{"--index", "3"}, 3},               {{"--index", "003"}, 3},
        {{"--index", "1"}, 1},           {{"--index", "4"}, 4},               {{"--index", "5"}, 0},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const std::string& word : c.selection) {
            what += (what.empty() ? "" : " ") + word;
        }
        const std::string nothing = "prx: a.prx: nothing matches " + what + "\n";
        // The selection goes in after the command and the archive, so what a command adds behind
        // them, such as -C out or the new file, comes last. The vector is taken by value, which
        // lets the caller pass a list in braces.
        const auto with = [&](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin() + 2, c.selection.begin(), c.selection.end());
            return arguments;
        };
        RunResult run = Prx(with({"list", "a.prx"}));
        EXPECT_EQ(run.status, c.chosen ? 0 : 1) << "list " << what;
        if (c.chosen) {
            const SampleResource& chosen = resources[c.chosen - 1];
            char row[32];
            // The ID and the length stand next to each other in a row: nine characters of ID,
            // three spaces to fill its column of 12, then the length, which ends the line. Finding
            // this text ties the right length to the right ID.
            std::snprintf(row, sizeof row, "$%08X   %d\n", static_cast<unsigned>(chosen.id + chosen.flags),
                          chosen.dataLength);
            EXPECT_NE(run.out.find(row), std::string::npos) << what << run.out;
            // Three lines come before the rows: the count, the headings and an empty line. Two
            // matches therefore make five lines.
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3 + Matches(c.selection)) << what << run.out;
        } else {
            EXPECT_EQ(run.err, nothing) << "list " << what;
        }

        run = Prx(with({"cat", "a.prx"}));
        EXPECT_EQ(run.status, c.chosen ? 0 : 1) << "cat " << what;
        if (c.chosen) {
            PRXResource* resource = MakeSampleResource(resources[c.chosen - 1]);
            // The stored size includes the 28 bytes of the record's head, so the data is that much
            // shorter.
            EXPECT_EQ(run.out, std::string(reinterpret_cast<const char*>(PRXResourceData(resource)),
                                           static_cast<size_t>(resource->size) - 28))
                << "cat " << what;
            PRXReleaseResource(resource);
        } else {
            EXPECT_EQ(run.err, nothing) << "cat " << what;
        }

        fs::remove_all(dir_ / "out");
        run = Prx(with({"extract", "a.prx", "-C", "out"}));
        EXPECT_EQ(run.status, c.chosen ? 0 : 1) << "extract " << what;
        if (c.chosen) {
            const std::vector<std::string> files = FolderEntries(dir_ / "out");
            // An ASSERT, since the next line reads the first of these files and would run past the
            // end of an empty vector.
            ASSERT_EQ(files.size(), static_cast<size_t>(Matches(c.selection))) << what;
            EXPECT_EQ(files[0].substr(0, 4), "00" + std::to_string(c.chosen) + "-") << what;
        }

        for (const std::string edit : {"remove", "replace"}) {
            std::vector<std::string> arguments = with({edit, "a.prx"});
            if (edit == "replace") {
                arguments.push_back("new.bin");
            }
            run = Prx(arguments);
            EXPECT_EQ(run.status, c.chosen ? 0 : 1) << edit << " " << what << ": " << run.err;
            if (!c.chosen) {
                EXPECT_EQ(run.err, nothing) << edit << " " << what;
                // Nothing was edited, so there is no new archive to compare with and nothing to
                // put back.
                continue;
            }
            // The chosen resource, and only it, is gone, or holds the new data under its own
            // type, ID and flags.
            PRXResourceList expected = SampleList(resources);
            auto at = std::next(expected.begin(), c.chosen - 1);
            if (edit == "remove") {
                PRXReleaseResource(*at);
                expected.erase(at);
            } else {
                // 28 bytes of head and the 2 bytes of new.bin. The copy below stops at 24, just
                // before the size field, so the size set here stays.
                PRXResource* replacement = PRXAllocateResource(30);
                std::memcpy(replacement, *at, 24);  // type, ID, reserved bytes and flags: all but the size
                std::memcpy(PRXResourceData(replacement), "\x09\x09", 2);
                PRXReleaseResource(*at);
                *at = replacement;
            }
            EXPECT_EQ(ReadBytes(dir_ / "a.prx"), ArchiveBytes(expected)) << edit << " " << what;
            PRXReleaseResourceList(expected);
            // Put back, so that replace and the selections after it start from the same archive.
            WriteBytes(dir_ / "a.prx", original);
        }
    }
}

}  // namespace

namespace {

// Bytes that readers ignore but the writer never makes: verify notes them (a failure only with
// --strict), unpack says pack will not give them back, diff sees them.
TEST_F(PrxTool, DeparturesFromTheWritersLayoutAreNotedAndSeen) {
    // The type LV leaves a byte free after its closing zero in the four-byte field, which the type
    // tail case needs. The archive built from this is the layout that pack must return to in each
    // round.
    const std::vector<SampleResource> resources = {{"XPK", 600, 40}, {"LV", 5, 12}, {"XPK", 601, 20}};
    const Bytes good = ArchiveBytes(resources);  // N = 4: entries at 144, PRS header at 240, records at 288
    // The changes below write to these places in a table entry: the link to the next entry at byte
    // 0, reserved bytes at 4, the offset at 8 and the type at 12. Entry 3 is the last, so the
    // writer gives it the link 0.
    const struct {
        const char* name;
        std::function<void(Bytes&)> depart;
        std::string note;
    } cases[] = {
        {"header bytes", [](Bytes& b) { b[5] ^= 1; }, "Note: the first 138 bytes are not the fixed header the writer makes.\n"},
        {"chain", [](Bytes& b) { PutLE32(b, 144 + 24 * 1, 7); }, "Note: entry 1 leads on to 7; the writer puts 2.\n"},
        {"chain loop", [](Bytes& b) { PutLE32(b, 144 + 24 * 3, 1); }, "Note: entry 3 leads on to 1; the writer puts 0.\n"},
        {"reserved", [](Bytes& b) { b[144 + 24 * 2 + 4] = 9; }, "Note: entry 2 has reserved bytes that are not zero.\n"},
        {"type tail", [](Bytes& b) { b[144 + 24 * 2 + 12 + 3] = 'Z'; },
         "Note: entry 2's type has bytes after its end; the writer puts zeros there.\n"},
        {"gap",
         [](Bytes& b) {
             // The insertion lies behind the table, so the entries stay where they are. Records 2
             // and 3 move by 10 bytes, and their offsets are raised to match; without that the
             // archive would be inconsistent, not merely laid out in another way.
             b.insert(b.begin() + 288 + 68, 10, 0);  // 10 bytes after resource 1
             PutLE32(b, 144 + 24 * 2 + 8, GetLE32(b, 144 + 24 * 2 + 8) + 10);
             PutLE32(b, 144 + 24 * 3 + 8, GetLE32(b, 144 + 24 * 3 + 8) + 10);
         },
         "Note: 10 bytes lie before resource 2 that the writer would not put there.\n"},
    };
    for (const auto& c : cases) {
        Bytes departed = good;
        c.depart(departed);
        WriteBytes(dir_ / "a.prx", departed);
        RunResult run = Prx({"verify", "a.prx"});
        EXPECT_EQ(run.status, 0) << c.name;
        // The notes go with their verdict, each naming its archive.
        EXPECT_EQ(run.err, "") << c.name;
        EXPECT_EQ(run.out, "a.prx: " + c.note +
                               "a.prx: ok, but not laid out as the writer lays it out (--strict makes that a failure)\n")
            << c.name;
        // With --strict the same note moves to standard error, next to the tool's failure line,
        // and standard output stays empty.
        run = Prx({"verify", "--strict", "a.prx"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_EQ(run.err, "a.prx: " + c.note + "prx: a.prx: not laid out as the writer lays it out\n") << c.name;

        fs::remove_all(dir_ / "un");
        run = Prx({"unpack", "a.prx", "un"});
        EXPECT_EQ(run.status, 0) << c.name;
        EXPECT_EQ(run.err,
                  "prx: a.prx: note: pack will not give back the same bytes: the archive is not laid out as the "
                  "writer lays it out (prx verify --strict tells where)\n")
            << c.name;
        ASSERT_EQ(Prx({"pack", "un", "b.prx"}).status, 0) << c.name;
        // Compared with good and not with the altered bytes: unpack keeps the resources, and pack
        // lays them out afresh, so the departure is gone.
        EXPECT_EQ(ReadBytes(dir_ / "b.prx"), good) << c.name;
        // The resources in the two archives are equal, so the layout is the one difference left.
        // It still counts as a difference and gives status 1.
        run = Prx({"diff", "a.prx", "b.prx"});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, "changed layout (bytes outside the resources)\n") << c.name;
    }
    // What the writer made passes even --strict, and unpack says nothing.
    WriteBytes(dir_ / "a.prx", good);
    EXPECT_EQ(Prx({"verify", "--strict", "a.prx"}).out, "a.prx: ok\n");
    fs::remove_all(dir_ / "un");
    EXPECT_EQ(Prx({"unpack", "a.prx", "un"}).err, "");
    // b.prx is what the last round packed, already shown to equal good, so the two archives are
    // now the same and diff ends with 0.
    EXPECT_EQ(Prx({"diff", "a.prx", "b.prx"}).status, 0);
}

}  // namespace
