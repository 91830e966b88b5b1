// What the prx tool shows a modder: files that are not archives refused before anything is shown,
// columns that stay apart, type bytes escaped on the screen and exact in JSON, resources named
// as list names them, and a clear word for an option a command does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "prx/prx.h"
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
        EXPECT_EQ(run.err.rfind(sentence + ".\n", 0), 0u) << run.err;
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

}  // namespace
