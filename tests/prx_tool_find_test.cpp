// prx find across archives and game folders, and prx diff of two folders, run as a modder would.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "prx/blocks/prx.h"
#include "prx/core/basics.h"
#include "tests/run_program.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// Builds small archives and folders in a temporary folder, runs the prx tool there as a separate
// process, and compares its output, error output and exit status exactly. The fixture's writers
// turn lists of typed resources into archive files, and a test then names those files by relative
// path in the tool's arguments. Files must be written before the run that reads them. The find
// tests share one sample game folder. The diff fixture builds on the find fixture and adds a pair
// of game folders to compare.
struct Made {
    // Set through a C string, so it ends at its first zero byte.
    std::string type;
    // Shown in full in the output, while the file name carries just the low 16 bits: 70000 is
    // $00011170 but gives 003-1170.lvs.
    int32_t id;
    // The exact bytes after the resource header, with no terminating zero, so "Quill" is listed as
    // 5 bytes and offsets count from its first character.
    std::string data;
};

// gtest builds a new fixture for each test, so archives written by one test are not seen by the
// next.
class PrxFind : public testing::Test {
protected:
    // The tool runs with the test's folder as its working folder. Relative arguments such as
    // "game" therefore resolve there, and the expected output can hold the same short paths.
    RunResult Prx(const std::vector<std::string>& arguments) {
        RunOptions options;
        options.folder = dir_.path();
        return RunProgram(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT), arguments, options);
    }
    // An archive at `name` below the test's folder, of resources whose data is given.
    void Write(const std::string& name, const std::vector<Made>& resources) {
        // The order of `resources` matters: the tool numbers them from 1 in this order, which
        // gives both "index 2" and the 002 of 002-0258.xpk.
        PRXResourceList list;
        for (const Made& made : resources) {
            // The size asked for covers the header as well as the data, so the copy below fits
            // exactly. Empty data gives a resource of a header alone.
            PRXResource* resource = PRXAllocateResource(static_cast<int32_t>(made.data.size()) + PRX_RESOURCE_HEADER_SIZE);
            PRXSetType(resource->type, made.type.c_str());
            resource->id = made.id;
            std::memcpy(PRXResourceData(resource), made.data.data(), made.data.size());
            list.push_back(resource);
        }
        // Lets a name such as game/RESOURCE/Levels.PRX be written without its folders being made
        // first. Folders already there are left as they are.
        fs::create_directories(fs::path(dir_ / name).parent_path());
        WriteBytes(dir_ / name, ArchiveBytes(list));
        // The list holds pointers to the resources, so it is released after the archive's bytes
        // have been built from them.
        PRXReleaseResourceList(list);
    }
    // A path as the tool prints it.
    static std::string S(const std::string& path) { return ShownPath(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT), path); }
    // A game folder: an archive of its own, and one in each of its Resource and Override folders,
    // those folders named in cases of their own.
    void WriteGame() {
        // The data holds "Quill" at 0 and the bytes 6c 6c at 3, and its type and ID are those of
        // the first resource of Levels.PRX, so one selection matches in two archives.
        Write("game/Top.PRX", {{"LVS", 5, "Quillmere"}});
        // "level five" has no double l and no "Quill", so searches of the data pass over index 1.
        // "XPK Quill" puts "Quill" at 4 and the double l at 7.
        Write("game/RESOURCE/Levels.PRX", {{"LVS", 5, "level five"}, {"XPK", 600, "XPK Quill"}, {"LVS", 70000, "Quill"}});
        Write("game/override/Mall.prx", {{"XPK", 600, "XPK"}});
        Write("game/Saves/Old.PRX", {{"LVS", 5, "Quill"}});  // a game keeps no archives here
        // Holds the text searched for but is no archive, so a search that opened every file would
        // show it. It goes into the folder the Levels.PRX write has made.
        WriteBytes(dir_ / "game/RESOURCE/notes.txt", Bytes{'Q', 'u', 'i', 'l', 'l'});
    }
    // Shared by the writers and the runs: what a test writes here is what the tool finds.
    TempDir dir_;
};

// Matches come in the order of the arguments, and within a game folder its own archives come
// before those of Resource and Override. A search of "game" leaves out game/Saves, yet naming that
// folder itself searches it.
TEST_F(PrxFind, ListsWhatTheSelectionOrTheDataChoosesWithGrepsStatuses) {
    WriteGame();
    Write("Loose.PRX", {{"RDT", 1000, "Quill"}});
    const std::string top = S("game/Top.PRX") + ": ";
    const std::string levels = S("game/RESOURCE/Levels.PRX") + ": ";
    const std::string mall = S("game/override/Mall.prx") + ": ";
    // Status 0 means something matched and 1 that nothing did. Finding nothing is not an error, so
    // standard error stays empty there too. The search for "quill" finds nothing because data is
    // compared with case, while hexadecimal digits may be of either case, as in 6c6C.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
        int status;
    } cases[] = {
        {{"find", "game", "-t", "XPK"},
         levels + "index 2, XPK $00000258, 9 bytes, 002-0258.xpk\n" + mall + "index 1, XPK $00000258, 3 bytes, 001-0258.xpk\n", 0},
        {{"find", "game", "-t", "LVS", "-i", "5"},
         top + "index 1, LVS $00000005, 9 bytes, 001-0005.lvs\n" + levels + "index 1, LVS $00000005, 10 bytes, 001-0005.lvs\n", 0},
        {{"find", "game", "--name", "*-1170.lvs"}, levels + "index 3, LVS $00011170, 5 bytes, 003-1170.lvs\n", 0},
        {{"find", "game", "--index", "3"}, levels + "index 3, LVS $00011170, 5 bytes, 003-1170.lvs\n", 0},
        {{"find", "game", "Loose.PRX", "--data", "Quill"},
         top + "index 1, LVS $00000005, 9 bytes, 001-0005.lvs, at 0\n" + levels +
             "index 2, XPK $00000258, 9 bytes, 002-0258.xpk, at 4\n" + levels +
             "index 3, LVS $00011170, 5 bytes, 003-1170.lvs, at 0\nLoose.PRX: index 1, RDT $000003E8, 5 bytes, 001-03e8.rdt, at 0\n",
         0},
        {{"find", "game", "-t", "XPK", "--bytes", "58 50 4b"},
         levels + "index 2, XPK $00000258, 9 bytes, 002-0258.xpk, at 0\n" + mall + "index 1, XPK $00000258, 3 bytes, 001-0258.xpk, at 0\n", 0},
        {{"find", "game", "--bytes", "6c6C"}, top + "index 1, LVS $00000005, 9 bytes, 001-0005.lvs, at 3\n" + levels +
                                                  "index 2, XPK $00000258, 9 bytes, 002-0258.xpk, at 7\n" + levels +
                                                  "index 3, LVS $00011170, 5 bytes, 003-1170.lvs, at 3\n", 0},
        {{"find", "game", "-t", "MSK"}, "", 1},
        {{"find", "game", "--data", "quill"}, "", 1},
        {{"find", "game/Saves", "-t", "LVS"}, S("game/Saves/Old.PRX") + ": index 1, LVS $00000005, 5 bytes, 001-0005.lvs\n", 0},
    };
    for (const auto& c : cases) {
        // The cases share the same checks, so the arguments are put into the failure message to
        // tell which case failed.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const RunResult run = Prx(c.arguments);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, c.status);
    }
}

// A failure in one archive gives one line on standard error, while matches from the others still
// go to standard output.
TEST_F(PrxFind, TellsADamagedArchiveInOneLineAndSearchesTheOthers) {
    WriteGame();
    WriteBytes(dir_ / "game/RESOURCE/Broken.PRX", Bytes{'P', 'R', 'X'});
    Bytes disagreeing = ArchiveBytes(std::vector<SampleResource>{{"XPK", 600, 40}});
    // One resource makes a table of two entries, 48 bytes. The record begins 76 bytes after 116 +
    // 48, at 240, and its size field lies 24 further, at 264. Writing 99 there contradicts the
    // table, which still says 40 bytes.
    PutLE32(disagreeing, 116 + 24 * 2 + 76 + 24, 99);  // the record's own size
    WriteBytes(dir_ / "game/override/Bad.PRX", disagreeing);
    const struct {
        std::vector<std::string> arguments;
        std::string out, err;
    } cases[] = {
        // A selection reads the tables alone: the record's header is not read.
        {{"find", "game", "-t", "XPK"},
         S("game/RESOURCE/Levels.PRX") + ": index 2, XPK $00000258, 9 bytes, 002-0258.xpk\n" + S("game/override/Bad.PRX") +
             ": index 1, XPK $00000258, 40 bytes, 001-0258.xpk\n" + S("game/override/Mall.prx") +
             ": index 1, XPK $00000258, 3 bytes, 001-0258.xpk\n",
         "prx: " + S("game/RESOURCE/Broken.PRX") + ": not a PRX archive: the file ends before its count of resources\n"},
        {{"find", "game", "--data", "XPK"},
         S("game/RESOURCE/Levels.PRX") + ": index 2, XPK $00000258, 9 bytes, 002-0258.xpk, at 0\n" +
             S("game/override/Mall.prx") + ": index 1, XPK $00000258, 3 bytes, 001-0258.xpk, at 0\n",
         "prx: " + S("game/RESOURCE/Broken.PRX") + ": not a PRX archive: the file ends before its count of resources\n" +
             "prx: " + S("game/override/Bad.PRX") + ": resource 1 does not agree with its table entry\n"},
        {{"find", "missing", "game/Top.PRX", "-t", "LVS"},
         S("game/Top.PRX") + ": index 1, LVS $00000005, 9 bytes, 001-0005.lvs\n",
         "prx: missing: cannot open: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const RunResult run = Prx(c.arguments);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        // Status 2 wins over the matches: each case prints at least one match and still ends with
        // 2.
        EXPECT_EQ(run.status, 2);
    }
}

// A search that looked at each piece alone would miss both texts, since each lies across a
// boundary. The exact offsets also show that a match is told once and counted from the start of
// the data, not of the piece.
TEST_F(PrxFind, FindsBytesAcrossThePiecesItReadsAndGivesJson) {
    // Pieces of 4 MiB: the text begins a byte before the first piece's end, and again 3 bytes
    // before the second's.
    std::string data(9u << 20, '.');
    // 4 << 20 is 4194304, so the text starts at 4194303 with "Q" in the first piece and "uill" in
    // the second. Replacing 5 characters by 5 keeps the length at 9437184.
    data.replace((4u << 20) - 1, 5, "Quill");
    // Starts at 8388608 - 3 = 8388605, so "Qui" ends the second piece and "ll" begins the third.
    data.replace((8u << 20) - 3, 5, "Quill");
    Write("Big.PRX", {{"XMV", 7, data}});
    RunResult run = Prx({"find", "Big.PRX", "--data", "Quill"});
    EXPECT_EQ(run.out, "Big.PRX: index 1, XMV $00000007, 9437184 bytes, 001-0007.xmv, at 4194303\n"
                       "Big.PRX: index 1, XMV $00000007, 9437184 bytes, 001-0007.xmv, at 8388605\n");
    EXPECT_EQ(run.status, 0);
    // 51 75 69 6c 6c are the bytes of "Quill", so both ways of giving the text must find the same
    // offsets.
    run = Prx({"find", "--json", "Big.PRX", "--bytes", "5175696c6c"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, R"([
  {
    "archive": "Big.PRX",
    "index": 1,
    "type": "XMV",
    "type_bytes": "XMV",
    "id": 7,
    "length": 9437184,
    "file_name": "001-0007.xmv",
    "offset": 4194303
  },
  {
    "archive": "Big.PRX",
    "index": 1,
    "type": "XMV",
    "type_bytes": "XMV",
    "id": 7,
    "length": 9437184,
    "file_name": "001-0007.xmv",
    "offset": 8388605
  }
]
)");
    // With nothing found the JSON is still a valid, empty array, and status 1 alone tells that
    // nothing matched.
    run = Prx({"find", "--json", "Big.PRX", "-t", "LVS"});
    EXPECT_EQ(run.out, "[]\n");
    EXPECT_EQ(run.status, 1);
}

// Mistakes in the arguments give status 2 and no output, unlike a search without matches, which
// gives 1. The archive exists, so the refusal comes from the arguments alone.
TEST_F(PrxFind, RefusesWhatItCannotLookFor) {
    Write("A.PRX", {{"LVS", 5, "x"}});
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"find", "A.PRX", "--data", "x", "--bytes", "78"}, "--data and --bytes each give what to look for: give one"},
        {{"find", "A.PRX", "--data", ""}, "--data needs at least one byte to look for"},
        {{"find", "A.PRX", "--bytes", "7"}, "--bytes takes hexadecimal digits in pairs, such as 58504b00: 7"},
        {{"find", "A.PRX", "--bytes", "zz"}, "--bytes takes hexadecimal digits in pairs, such as 58504b00: zz"},
        {{"find", "A.PRX", "--bytes", " "}, "--bytes needs at least one byte to look for"},
        {{"find", "A.PRX", "-i", "5"}, "-i needs -t"},
        {{"find"}, "PATH is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const RunResult run = Prx(c.arguments);
        EXPECT_EQ(run.out, "");
        // Each message has the same prefix and ends by pointing to the help, so the table holds
        // just the part between.
        EXPECT_EQ(run.err, "prx: " + c.err + " (see prx find --help)\n");
        EXPECT_EQ(run.status, 2);
    }
}

TEST_F(PrxFind, NeverSendsAControlCharacterOfAFileNameToTheTerminal) {
    // Asks about the tool under test, not the system the test was built for.
    if (IsWindowsProgram(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT))) {
        GTEST_SKIP() << "Windows names hold no control characters";
    }
    Write("game/Resource/\x1b[31mred.PRX", {{"LVS", 5, "x"}});
    const RunResult run = Prx({"find", "game", "-t", "LVS"});
    // The escape byte 0x1b must come out as the four printable characters \x1b. The folder is the
    // argument, so the tool meets this name while listing files, not on its command line.
    EXPECT_EQ(run.out, S("game/Resource/") + "\\x1b[31mred.PRX: index 1, LVS $00000005, 1 bytes, 001-0005.lvs\n");
    EXPECT_EQ(run.status, 0);
}

// Two game folders: one archive only in each, a pair whose names differ in case and whose
// resources differ, a pair the same, and the Override folders named in cases of their own.
class PrxDiffFolders : public PrxFind {
protected:
    // The pair Levels.PRX and LEVELS.prx shares LVS 5. It differs in XPK 600, 3 bytes against 5,
    // and in LVS 6, which only b has.
    void WriteGames() {
        Write("a/Resource/Levels.PRX", {{"LVS", 5, "level"}, {"XPK", 600, "old"}});
        Write("a/Resource/Same.PRX", {{"RDT", 1, "same"}});
        Write("a/Override/Mine.PRX", {{"LVS", 9, "mine"}});
        Write("b/resource/LEVELS.prx", {{"LVS", 5, "level"}, {"XPK", 600, "newer"}, {"LVS", 6, "six"}});
        Write("b/resource/Same.PRX", {{"RDT", 1, "same"}});
        Write("b/OVERRIDE/Theirs.PRX", {{"LVS", 9, "theirs"}});
    }
};

// Same.PRX yields no line, as equal pairs are passed over in silence. Status is 0 for no
// differences, 1 for differences and 2 when a comparison cannot be made.
TEST_F(PrxDiffFolders, TellsArchivesInOneAloneAndEachPairsChanges) {
    WriteGames();
    RunResult run = Prx({"diff", "a", "b"});
    EXPECT_EQ(run.out, "only in a: " + S("Override/Mine.PRX") + "\nonly in b: " + S("OVERRIDE/Theirs.PRX") + "\n" +
                           S("Resource/Levels.PRX") + " (b: " + S("resource/LEVELS.prx") +
                           "): changed XPK $00000258: data (3 bytes -> 5 bytes)\n" + S("Resource/Levels.PRX") + " (b: " +
                           S("resource/LEVELS.prx") + "): added LVS $00000006 (index 3, 3 bytes)\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);

    // Given the Resource folders themselves, names are told relative to them, and the second
    // folder's label is its path as typed.
    run = Prx({"diff", "a/Resource", "b/resource"});
    EXPECT_EQ(run.out, "Levels.PRX (" + S("b/resource") + ": LEVELS.prx): changed XPK $00000258: data (3 bytes -> 5 bytes)\n" +
                           "Levels.PRX (" + S("b/resource") + ": LEVELS.prx): added LVS $00000006 (index 3, 3 bytes)\n");
    EXPECT_EQ(run.status, 1);

    run = Prx({"diff", "a", "a"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 0);

    // A folder against a single archive is refused before anything is compared.
    run = Prx({"diff", "a", "b/resource/Same.PRX"});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "prx: a: cannot compare: a folder is compared with a folder, an archive with an archive\n");
    EXPECT_EQ(run.status, 2);
}

TEST_F(PrxDiffFolders, GivesJson) {
    Write("a/Levels.PRX", {{"LVS", 5, "level"}});
    // An archive without resources still counts as present, so it is told as being in a alone,
    // with null for b.
    Write("a/Gone.PRX", {});
    Write("b/levels.prx", {{"LVS", 5, "level!"}});
    const RunResult run = Prx({"diff", "--json", "a", "b"});
    EXPECT_EQ(run.status, 1);
    // Compared as text, so the order of keys and the indentation are checked along with the
    // values.
    EXPECT_EQ(run.out, R"({
  "a": "a",
  "b": "b",
  "same": false,
  "archives": [
    {
      "a": "Gone.PRX",
      "b": null
    },
    {
      "a": "Levels.PRX",
      "b": "levels.prx",
      "same": false,
      "differences": [
        {
          "change": "changed",
          "type": "LVS",
          "type_bytes": "LVS",
          "id": 5,
          "what": "data",
          "from": 5,
          "to": 6
        }
      ]
    }
  ]
}
)");
}

// Both problems are told on standard error and make the status 2, while the Levels pair is still
// compared in full.
TEST_F(PrxDiffFolders, TellsAPairItCannotCompareAndComparesTheOthers) {
    WriteGames();
    WriteBytes(dir_ / "b/resource/Same.PRX", Bytes{'P', 'R', 'X'});
    // Needs a file system that tells case apart, so that this is a second file beside LEVELS.prx.
    // The first archive stays paired with LEVELS.prx, and this one is told as being in b alone.
    Write("b/resource/levels.PRX", {{"LVS", 5, "level"}});  // the game takes it for LEVELS.prx
    const RunResult run = Prx({"diff", "a/Resource", "b/resource"});
    EXPECT_EQ(run.out, "Levels.PRX (" + S("b/resource") + ": LEVELS.prx): changed XPK $00000258: data (3 bytes -> 5 bytes)\n" +
                           "Levels.PRX (" + S("b/resource") + ": LEVELS.prx): added LVS $00000006 (index 3, 3 bytes)\n" +
                           "only in " + S("b/resource") + ": levels.PRX\n");
    EXPECT_EQ(run.err, "prx: " + S("b/resource/levels.PRX") + ": the game takes it for " + S("b/resource/LEVELS.prx") +
                           ", whose name differs only in case\n"
                           "prx: " + S("b/resource/Same.PRX") + ": not a PRX archive: the file ends before its count of resources\n");
    EXPECT_EQ(run.status, 2);
}

}  // namespace
