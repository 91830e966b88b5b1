// What the prx tool shows a modder: files that are not archives refused before anything is shown,
// columns that stay apart, type bytes escaped on the screen and exact in JSON, resources named
// as list names them, and a clear word for an option a command does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "prx/blocks/prx.h"
#include "tests/run_program.h"
#include "tests/test_support.h"

using nlohmann::json;

namespace {

class PrxToolReports : public testing::Test {
protected:
    static std::string Tool() { return ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT); }
    RunResult Prx(const std::vector<std::string>& arguments, bool binaryOutput = false) {
        RunOptions options;
        options.folder = dir_.path();
        options.binaryOutput = binaryOutput;
        return RunProgram(Tool(), arguments, options);
    }
    void WriteArchive(const std::string& name, const std::vector<SampleResource>& resources) {
        WriteBytes(dir_ / name, ArchiveBytes(resources));
    }
    // A path as the tool prints it: with backslashes alone on Windows.
    static std::string Shown(std::string path) {
        if (IsWindowsProgram(Tool())) {
            std::replace(path.begin(), path.end(), '/', '\\');
        }
        return path;
    }
    TempDir dir_;
};

TEST_F(PrxToolReports, FilesThatAreNotArchivesAreRefusedBeforeAnythingIsShown) {
    WriteArchive("a.prx", {{"XPK", 600, 40}, {"LVS", 5, 12}});
    // Random bytes whose count at byte 138 gives a table that fits: only the PRS header's
    // fixed text after it tells them from an archive.
    Bytes random(4096);
    std::mt19937 generator(20);
    std::generate(random.begin(), random.end(), [&] { return static_cast<uint8_t>(generator()); });
    PutLE16(random, 138, 2);
    WriteBytes(dir_ / "random.bin", random);
    Bytes damaged = ArchiveBytes(std::vector<SampleResource>{{"XPK", 600, 40}, {"LVS", 5, 12}});
    damaged[216 + 3] ^= 0x20;  // N = 3: the PRS header at 216
    WriteBytes(dir_ / "damaged.prx", damaged);
    WriteBytes(dir_ / "cut.prx", Bytes(damaged.begin(), damaged.begin() + 216 + 47));

    const struct {
        const char* file;
        const char* reason;
    } files[] = {
        {"random.bin", "the PRS header does not begin with its fixed text"},
        {"damaged.prx", "the PRS header does not begin with its fixed text"},
        {"cut.prx", "the archive ends before its PRS header"},
    };
    for (const auto& f : files) {
        const std::string file = f.file;
        const struct {
            std::vector<std::string> arguments;
            int status;
        } commands[] = {
            {{"list", file}, 1},
            {{"list", "--json", file}, 1},
            {{"info", file}, 1},
            {{"extract", "-C", "out", file}, 1},
            {{"cat", file, "-t", "XPK", "-i", "600"}, 1},
            {{"unpack", file, "un"}, 1},
            {{"diff", "a.prx", file}, 2},
            {{"diff", file, "a.prx"}, 2},
            {{"add", file, "-t", "LVS", "-i", "6", "a.prx"}, 1},
        };
        const Bytes before = ReadBytes(dir_ / file);
        for (const auto& c : commands) {
            const RunResult run = Prx(c.arguments);
            const std::string what = c.arguments[0] + " " + file;
            EXPECT_EQ(run.status, c.status) << what;
            EXPECT_EQ(run.out, c.arguments[1] == "--json" ? "[]\n" : "") << what;
            EXPECT_EQ(run.err, "prx: " + file + ": not a PRX archive: " + f.reason + "\n") << what;
        }
        EXPECT_EQ(ReadBytes(dir_ / file), before) << file;
        // verify still tells everything it finds, the same reason first.
        const RunResult run = Prx({"verify", file});
        EXPECT_EQ(run.status, 1) << file;
        std::string sentence = f.reason;
        sentence[0] = 'T';
        EXPECT_EQ(run.err.rfind(file + ": " + sentence + ".\n", 0), 0u) << run.err;
        EXPECT_EQ(run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1), "prx: " + file + ": not consistent\n");
    }
    EXPECT_EQ(FolderEntries(dir_.path()),
              (std::vector<std::string>{"a.prx", "cut.prx", "damaged.prx", "random.bin"}));

    // A program, as modders have typed by mistake: refused at once, whatever its table seems to be.
    WriteBytes(dir_ / "program", ReadBytes(Tool()));
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"list", "program"}, {"info", "program"}, {"unpack", "program", "un"}}) {
        const RunResult run = Prx(arguments);
        const std::string& command = arguments[0];
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_EQ(run.err.find("prx: program: "), run.err.rfind('\n', run.err.size() - 2) + 1) << run.err;
    }
    EXPECT_FALSE(FileExists(dir_ / "un"));
}

// The text cut into fields at blanks, as awk or split() would.
std::vector<std::string> Fields(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) {
        fields.push_back(field);
    }
    return fields;
}

TEST_F(PrxToolReports, ColumnsNeverRunTogether) {
    const std::string wideType = "\x01\x02\x03\x04";  // shown as 16 characters
    WriteArchive("a-long-archive-name.prx", {{wideType, 1, 4}, {"XPK", 600, 10}});
    WriteArchive("b.prx", {{"XPK", 600, 10}});
    RunResult run = Prx({"list", "a-long-archive-name.prx", "b.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Resources: 2\nFilename            Index       Offset      Type        ID          Length\n\n"
                       "a-long-archive-name.prx 1           76          \\x01\\x02\\x03\\x04 $00000001   4\n"
                       "a-long-archive-name.prx 2           108         XPK         $00000258   10\n"
                       "Resources: 1\nFilename            Index       Offset      Type        ID          Length\n\n"
                       "b.prx               1           76          XPK         $00000258   10\n");
    run = Prx({"list", "--toc", "a-long-archive-name.prx", "b.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string head = "Filename            Index       Offset      Type        ID          Length      \n\n";
    // Where a value fits its field, the row is as it always was.
    EXPECT_EQ(run.out, "Num of entries: 3\n" + head +
                           "a-long-archive-name.prx 1           -1                      $00000000   0\n"
                           "a-long-archive-name.prx 2           76          \\x01\\x02\\x03\\x04 $00000001   4\n"
                           "a-long-archive-name.prx 0           108         XPK         $00000258   10\n"
                           "Num of entries: 2\n" + head +
                           "b.prx               1           -1                      $00000000   0\n"
                           "b.prx               0           76          XPK         $00000258   10\n");
    // Cut at blanks, each row gives its six fields (five where the type is empty).
    std::istringstream lines(run.out);
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("a-long-archive-name.prx ", 0) == 0) {
            rows.push_back(Fields(line));
        }
    }
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"a-long-archive-name.prx", "2", "76", "\\x01\\x02\\x03\\x04",
                                                 "$00000001", "4"}));
    EXPECT_EQ(rows[2].size(), 6u);

    run = Prx({"info", "a-long-archive-name.prx"});
    EXPECT_EQ(run.out,
              "Type     Resources    Data bytes\n"
              "\\x01\\x02\\x03\\x04         1             4\n"
              "XPK              1            10\n"
              "Total            2            14\n");

    // A total wider than its field: 4,700 entries whose lengths say -2^31 each.
    Bytes wide = ArchiveBytes(std::vector<SampleResource>(4700, SampleResource{"LVS", 1, 0}));
    for (size_t entry = 1; entry <= 4700; ++entry) {
        PutLE32(wide, 144 + 24 * entry + 20, 0x80000000u);
    }
    WriteBytes(dir_ / "wide.prx", wide);
    run = Prx({"info", "wide.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Type     Resources    Data bytes\n"
              "LVS           4700 -10093173145600\n"
              "Total         4700 -10093173145600\n");
}

// Every byte a terminal would take as a control, C0 or C1, or as part of one.
void ExpectOnlyPrintableText(const std::string& text, const std::string& what) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7f)) << what << ": byte " << int{byte} << " in\n" << text;
    }
}

TEST_F(PrxToolReports, TypeBytesAreEscapedOnScreenAndExactInJson) {
    const std::vector<SampleResource> resources = {{"A\x9b[", 1, 4}, {"\xff\xfe", 2, 4}, {"XPK", 3, 4}};
    WriteArchive("high.prx", resources);
    WriteArchive("other.prx", {{"XPK", 3, 4}});
    Bytes damaged = ArchiveBytes(resources);
    damaged[144 + 24 * 4 + 48 + 1] = '\x9c';  // resource 1's record: its type disagrees with its entry
    WriteBytes(dir_ / "damaged.prx", damaged);

    const struct {
        std::vector<std::string> arguments;
        std::string shows;  // in standard output, or standard error when it starts with "err:"
    } cases[] = {
        {{"list", "high.prx"}, "76          A\\x9b[      $00000001   4"},
        {{"list", "high.prx", "other.prx"}, "\\xff\\xfe    $00000002   4"},
        {{"info", "high.prx"}, "\\xff\\xfe         1             4\n"},
        {{"diff", "high.prx", "other.prx"}, "removed A\\x9b[ $00000001 (index 1, 4 bytes)\n"
                                            "removed \\xff\\xfe $00000002 (index 2, 4 bytes)\n"},
        {{"verify", "damaged.prx"}, "err:Resource 1 type (A\\x9c[) does not match expected type A\\x9b[\n"},
        {{"extract", "-v", "-C", "out", "damaged.prx"}, "err:Resource 1 type (A\\x9c[) does not match expected type A\\x9b[\n"},
        {{"extract", "-v", "-f", "-C", "out", "high.prx"}, "Writing resource file " + Shown("out/002-0002.__") + "\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = Prx(c.arguments);
        const std::string what = c.arguments[0] + " " + c.arguments[1];
        const bool onError = c.shows.rfind("err:", 0) == 0;
        const std::string& shown = onError ? run.err : run.out;
        EXPECT_NE(shown.find(onError ? c.shows.substr(4) : c.shows), std::string::npos) << what << ":\n" << shown;
        ExpectOnlyPrintableText(run.out, what);
        ExpectOnlyPrintableText(run.err, what);
    }

    // JSON keeps the bytes: type_bytes as the manifest writes them, and -t takes them back.
    const char* const typeBytes[] = {"A%9b[", "%ff%fe", "XPK"};
    json document = json::parse(Prx({"list", "--json", "high.prx"}).out);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(document[0]["entries"][i]["type_bytes"], typeBytes[i]);
        const RunResult run = Prx({"cat", "high.prx", "-t", typeBytes[i], "-i", std::to_string(resources[i].id)}, true);
        EXPECT_EQ(run.status, 0) << typeBytes[i] << ": " << run.err;
        PRXResource* resource = MakeSampleResource(resources[i]);
        EXPECT_EQ(run.out, std::string(reinterpret_cast<const char*>(PRXResourceData(resource)), 4)) << typeBytes[i];
        PRXReleaseResource(resource);
    }
    // U+0080 to U+009F, which a terminal may take as control characters, are escaped in JSON too.
    for (const char* command : {"list", "info"}) {
        const std::string out = Prx({command, "--json", "high.prx"}).out;
        EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos) << command << ":\n" << out;
        EXPECT_NE(out.find(R"("A\u009b[")"), std::string::npos) << command << ":\n" << out;
    }
    document = json::parse(Prx({"info", "--json", "high.prx"}).out);
    // The type as text: each byte the character of its value, lossless, as Python's Record.type.
    EXPECT_EQ(document[0]["types"][0], json({{"type", "A\xc2\x9b["}, {"type_bytes", "A%9b["}, {"resources", 1}, {"bytes", 4}}));
    document = json::parse(Prx({"diff", "--json", "high.prx", "other.prx"}).out);
    EXPECT_EQ(document["differences"][1]["type_bytes"], "%ff%fe");
    EXPECT_EQ(document["differences"][1]["type"], "\xc3\xbf\xc3\xbe");
    document = json::parse(Prx({"list", "--json", "high.prx"}).out);
    EXPECT_EQ(document[0]["entries"][1]["type"], "\xc3\xbf\xc3\xbe");

    // No reader sees a byte after a type's first zero: such a type is refused, not cut short.
    for (const char* command : {"cat", "extract", "remove"}) {
        const RunResult run = Prx({command, "high.prx", "-t", "A%00B", "-i", "1"});
        EXPECT_EQ(run.status, 2) << command;
        EXPECT_EQ(run.err, std::string("prx: a type ends at its first zero byte (%00), so nothing may follow it: A%00B "
                                       "(see prx ") + command + " --help)\n");
    }
    EXPECT_EQ(Prx({"list", "-t", "XPK%00", "high.prx"}).status, 0);
    EXPECT_EQ(ReadBytes(dir_ / "high.prx"), ArchiveBytes(resources));
}

// list shows an ID with the flags added ($00004655 for ID 18000 with flags 5); -i and the
// extracted names take it so, and diff names it so.
TEST_F(PrxToolReports, DiffNamesResourcesAsListShowsThem) {
    WriteArchive("a.prx", {{"LVL", 18000, 4, 5}, {"XPK", 600, 8}});
    WriteArchive("b.prx", {{"LVL", 18000, 6, 5}, {"XPK", 600, 8, 1}});
    RunResult run = Prx({"diff", "a.prx", "b.prx"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out,
              "changed LVL $00004655: data (4 bytes -> 6 bytes)\n"
              "changed XPK $00000258: flags (0 -> 1)\n");
    EXPECT_NE(Prx({"list", "a.prx"}).out.find("LVL         $00004655"), std::string::npos);
    EXPECT_EQ(Prx({"cat", "a.prx", "-t", "LVL", "-i", "$00004655"}).status, 0);
    const json document = json::parse(Prx({"diff", "--json", "a.prx", "b.prx"}).out);
    EXPECT_EQ(document["differences"][0]["id"], 18005);
    EXPECT_EQ(document["differences"][1]["id"], 600);
}

// Options are taken before, between and after the positionals; an option the command does not
// have is named as such, not mixed with the word after it.
TEST_F(PrxToolReports, OptionsAreTakenAnywhereAndUnknownOnesNamed) {
    WriteArchive("a.prx", {{"XPK", 600, 40}, {"LVS", 5, 12}});
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {{"cat", "a.prx", "-t", "LVS", "-i", "5"}, 0, ""},
        {{"cat", "-t", "LVS", "a.prx", "-i", "5"}, 0, ""},
        {{"list", "a.prx", "--json", "-t", "XPK"}, 0, ""},
        {{"cat", "a.prx", "-t", "LVS", "-i", "5", "--name", "x"}, 2, "prx: cat has no option --name (see prx cat --help)\n"},
        {{"cat", "a.prx", "--name=x", "-t", "LVS", "-i", "5"}, 2, "prx: cat has no option --name (see prx cat --help)\n"},
        {{"info", "a.prx", "-v"}, 2, "prx: info has no option -v (see prx info --help)\n"},
        {{"cat", "a.prx", "b.prx", "-t", "LVS", "-i", "5"}, 2, "prx: unexpected argument: b.prx (see prx cat --help)\n"},
        {{"unpack", "a.prx", "un", "c", "d"}, 2, "prx: unexpected argument: c d (see prx unpack --help)\n"},
    };
    for (const auto& c : cases) {
        const RunResult run = Prx(c.arguments, true);
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.arguments.back();
        EXPECT_EQ(run.err, c.err) << c.arguments[0] << " " << c.arguments.back();
    }
    EXPECT_FALSE(FileExists(dir_ / "un"));
}

}  // namespace
