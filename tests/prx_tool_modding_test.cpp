// The built prx tool in the workflows modders use most: exact IDs, a folder edited and packed
// again, several files in one edit, pipes, and the one-line reports of the format's limits.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/run_program.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

class PrxModding : public testing::Test {
protected:
    RunResult Prx(const std::vector<std::string>& arguments, const std::string& input = "") {
        RunOptions options;
        options.folder = dir_.path();
        options.input = input;
        options.binaryOutput = arguments[0] == "cat";  // data; the rest is text
        return RunProgram(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT), arguments, options);
    }
    std::string Shown(const std::string& path) { return ShownPath(ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT), path); }
    void WriteArchive(const std::string& name, const std::vector<SampleResource>& resources) {
        WriteBytes(dir_ / name, ArchiveBytes(resources));
    }
    void WriteText(const std::string& name, const std::string& text) { WriteBytes(dir_ / name, Bytes(text.begin(), text.end())); }
    std::string Text(const std::string& name) {
        const Bytes bytes = ReadBytes(dir_ / name);
        return std::string(bytes.begin(), bytes.end());
    }
    TempDir dir_;
};

// The IDs of every resource as `prx list` shows them, in order.
std::vector<std::string> IDsIn(const std::string& listing) {
    std::vector<std::string> ids;
    for (size_t dollar = listing.find('$'); dollar != std::string::npos; dollar = listing.find('$', dollar + 1)) {
        ids.push_back(listing.substr(dollar, 9));
    }
    return ids;
}

// An ID typed with its upper bits, or below 0, means that ID alone; one of 16 bits keeps the
// game's rule, and cat, replace and remove then say how many more it chose.
TEST_F(PrxModding, AFullIDChoosesThatResourceAlone) {
    const std::vector<SampleResource> resources = {{"XPK", 0x258, 3}, {"XPK", 0x10258, 5}, {"XPK", -2, 7}};
    const struct {
        std::string id;
        int chosen;  // 0: nothing matches
        int more;
    } cases[] = {
        {"$00010258", 2, 0}, {"0x10258", 2, 0}, {"66136", 2, 0}, {"-2", 3, 0}, {"$FFFFFFFE", 3, 0},
        {"600", 1, 1},       {"$00000258", 1, 1}, {"0xFFFE", 3, 0}, {"$00020258", 0, 0},
    };
    for (const auto& c : cases) {
        WriteArchive("a.prx", resources);
        const std::string typed = "-t XPK -i " + c.id;
        const std::string note = c.more == 0 ? ""
                                             : "prx: a.prx: note: " + typed + " took resource " + std::to_string(c.chosen) +
                                                   ", the first of " + std::to_string(c.chosen + c.more) +
                                                   "; 1 more matches (--index picks one)\n";
        RunResult run = Prx({"cat", "a.prx", "-t", "XPK", "-i", c.id});
        if (c.chosen == 0) {
            EXPECT_EQ(run.status, 1) << c.id;
            EXPECT_EQ(run.err, "prx: a.prx: nothing matches " + typed + "\n") << c.id;
            continue;
        }
        EXPECT_EQ(run.status, 0) << c.id;
        EXPECT_EQ(run.out.size(), static_cast<size_t>(resources[c.chosen - 1].dataLength)) << c.id;
        EXPECT_EQ(run.err, note) << c.id;

        run = Prx({"remove", "a.prx", "-t", "XPK", "-i", c.id});
        EXPECT_EQ(run.status, 0) << c.id;
        EXPECT_EQ(run.err, note) << c.id;
        std::vector<SampleResource> left = resources;
        left.erase(left.begin() + (c.chosen - 1));
        EXPECT_EQ(ReadBytes(dir_ / "a.prx"), ArchiveBytes(left)) << c.id;
    }
}

// A file dropped into an unpacked folder is packed after the ones the manifest names, in name
// order, each said on standard error; any other file stops the pack, and nothing is written.
TEST_F(PrxModding, PackLeavesNothingOutInSilence) {
    WriteArchive("Levels.prx", {{"LVL", 0x4655, 4}, {"LVS", 18010, 6}});
    ASSERT_EQ(Prx({"unpack", "Levels.prx", "wf"}).status, 0);
    WriteText("wf/004-4700.lvl", "new level");
    WriteText("wf/003-12345678.lvs", "far");
    RunResult run = Prx({"pack", "wf", "out.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "prx: " + Shown("wf/003-12345678.lvs") +
                  ": packed after the resources prx-manifest.txt names: type LVS, ID $12345678, from its name\n"
                  "prx: " + Shown("wf/004-4700.lvl") +
                  ": packed after the resources prx-manifest.txt names: type LVL, ID $00004700, from its name\n");
    EXPECT_EQ(IDsIn(Prx({"list", "out.prx"}).out),
              (std::vector<std::string>{"$00004655", "$0000465A", "$12345678", "$00004700"}));
    EXPECT_EQ(Prx({"cat", "out.prx", "--index", "4"}).out, "new level");

    const struct {
        const char* name;
        bool folder;
    } strangers[] = {{"notes.txt", false}, {"004-4700.lvl~", false}, {"005-4701.a_b", false}, {"backup", true}};
    for (const auto& stranger : strangers) {
        fs::remove(dir_ / "out.prx");
        if (stranger.folder) {
            fs::create_directory(dir_ / ("wf/" + std::string(stranger.name)));
        } else {
            WriteText(std::string("wf/") + stranger.name, "x");
        }
        run = Prx({"pack", "wf", "out.prx"});
        EXPECT_EQ(run.status, 1) << stranger.name;
        EXPECT_EQ(run.err, "prx: " + Shown(std::string("wf/") + stranger.name) +
                               ": cannot pack it: prx-manifest.txt does not name it, nor is it named as unpack names "
                               "resources (such as 004-4700.lvl): add a line for it to the manifest, name it so, or "
                               "move it out of the folder\n")
            << stranger.name;
        EXPECT_FALSE(fs::exists(dir_ / "out.prx")) << stranger.name;
        fs::remove_all(dir_ / ("wf/" + std::string(stranger.name)));
    }
}

// add refuses a type and ID that -t and -i already choose, naming the resource, unless
// --duplicate; replace --add adds what it does not find.
TEST_F(PrxModding, AddRefusesADuplicateAndReplaceAddsWithAdd) {
    WriteText("d.bin", "dd");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
        std::vector<std::string> ids;  // afterwards
    } cases[] = {
        {{"add", "a.prx", "-t", "XPK", "-i", "600", "d.bin"}, 1,
         "prx: a.prx: cannot add -t XPK -i 600: it is there already as resource 1 (prx replace changes its data; "
         "--duplicate adds another)\n",
         {"$00000258", "$00000005"}},
        {{"add", "a.prx", "-t", "XPK", "-i", "0x10258", "d.bin"}, 0, "", {"$00000258", "$00000005", "$00010258"}},
        {{"add", "a.prx", "-t", "XPK", "-i", "600", "--duplicate", "d.bin"}, 0, "",
         {"$00000258", "$00000005", "$00000258"}},
        {{"add", "a.prx", "-t", "LVS", "-i", "6", "d.bin"}, 0, "", {"$00000258", "$00000005", "$00000006"}},
        {{"replace", "a.prx", "-t", "LVS", "-i", "6", "d.bin"}, 1, "prx: a.prx: nothing matches -t LVS -i 6\n",
         {"$00000258", "$00000005"}},
        {{"replace", "a.prx", "--add", "-t", "LVS", "-i", "6", "d.bin"}, 0, "", {"$00000258", "$00000005", "$00000006"}},
        {{"replace", "a.prx", "--add", "-t", "LVS", "-i", "5", "d.bin"}, 0, "", {"$00000258", "$00000005"}},
    };
    for (const auto& c : cases) {
        WriteArchive("a.prx", {{"XPK", 600, 3}, {"LVS", 5, 4}});
        const Bytes before = ReadBytes(dir_ / "a.prx");
        const RunResult run = Prx(c.arguments);
        const std::string what = c.arguments[0] + " " + c.arguments[c.arguments.size() - 2];
        EXPECT_EQ(run.status, c.status) << what;
        EXPECT_EQ(run.err, c.err) << what;
        EXPECT_EQ(IDsIn(Prx({"list", "a.prx"}).out), c.ids) << what;
        if (c.status != 0) {
            EXPECT_EQ(ReadBytes(dir_ / "a.prx"), before) << what;
        }
    }
    // replace --add makes the archive when there is none, as add does.
    EXPECT_EQ(Prx({"replace", "new.prx", "--add", "-t", "LVS", "-i", "6", "d.bin"}).status, 0);
    EXPECT_EQ(IDsIn(Prx({"list", "new.prx"}).out), std::vector<std::string>{"$00000006"});
}

// add and replace take several files named as unpack names them, remove --all every resource
// chosen; each rewrites the archive once, all or nothing. "-" reads the data from a pipe.
TEST_F(PrxModding, SeveralFilesInOneEditAndPipes) {
    WriteArchive("a.prx", {{"XPK", 600, 3}, {"LVS", 5, 4}, {"XPK", 601, 2}});
    fs::create_directory(dir_ / "in");
    WriteText("in/001-4700.lvl", "one");
    WriteText("in/009-4701.lvl", "two");
    WriteText("in/002-0005.lvs", "five");
    RunResult run = Prx({"add", "a.prx", "in/001-4700.lvl", "in/009-4701.lvl"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(IDsIn(Prx({"list", "a.prx"}).out),
              (std::vector<std::string>{"$00000258", "$00000005", "$00000259", "$00004700", "$00004701"}));
    run = Prx({"replace", "a.prx", "in/002-0005.lvs", "in/001-4700.lvl"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Prx({"cat", "a.prx", "-t", "LVS", "-i", "5"}).out, "five");
    EXPECT_EQ(Prx({"cat", "a.prx", "--index", "4"}).out, "one");

    // All or nothing: the second file's resource is there already, so neither is added.
    const Bytes before = ReadBytes(dir_ / "a.prx");
    WriteText("in/003-4702.lvl", "three");
    run = Prx({"add", "a.prx", "in/003-4702.lvl", "in/009-4701.lvl"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: a.prx: cannot add -t LVL -i $00004701: it is there already as resource 5 (prx replace "
                       "changes its data; --duplicate adds another)\n");
    EXPECT_EQ(ReadBytes(dir_ / "a.prx"), before);
    // The same of a file that is missing: nothing changes.
    run = Prx({"replace", "a.prx", "in/002-0005.lvs", "in/004-0258.xpk"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadBytes(dir_ / "a.prx"), before);

    // A pipe, of any length, is the data of "-".
    const std::string large(3 << 20, 'p');
    run = Prx({"add", "a.prx", "-t", "RDT", "-i", "1000", "-"}, large);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Prx({"cat", "a.prx", "-t", "RDT", "-i", "1000"}).out, large);
    run = Prx({"replace", "a.prx", "-t", "RDT", "-i", "1000", "-"}, "small");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Prx({"cat", "a.prx", "-t", "RDT", "-i", "1000"}).out, "small");

    run = Prx({"remove", "a.prx", "--all", "-t", "XPK"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(IDsIn(Prx({"list", "a.prx"}).out),
              (std::vector<std::string>{"$00000005", "$00004700", "$00004701", "$000003E8"}));
    run = Prx({"remove", "a.prx", "--all", "-t", "XPK"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: a.prx: nothing matches -t XPK\n");
}

// verify of several archives: each finding names its archive, and a verdict's findings go to the
// verdict's stream.
TEST_F(PrxModding, VerifyNamesTheArchiveOfEveryFinding) {
    WriteArchive("good.prx", {{"XPK", 600, 3}});
    Bytes bad = ArchiveBytes(std::vector<SampleResource>{{"XPK", 600, 3}});
    bad.push_back(0);
    WriteBytes(dir_ / "bad.prx", bad);
    const RunResult run = Prx({"verify", "good.prx", "bad.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "good.prx: ok\n");
    EXPECT_EQ(run.err, "bad.prx: 1 bytes follow the last record.\nprx: bad.prx: not consistent\n");
}

// The format's limits, each in one line that names the archive and the reason.
TEST_F(PrxModding, LimitsAreToldInOneLine) {
    WriteArchive("full.prx", std::vector<SampleResource>(32766, SampleResource{"LVS", 1, 0}));
    WriteText("x.bin", "x");
    RunResult run = Prx({"add", "full.prx", "--duplicate", "-t", "LVS", "-i", "2", "x.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: full.prx: cannot write: an archive holds at most 32766 resources, and this one would "
                       "hold 32767\n");

    // Three files of 1100 MiB: the third would begin past the 2 GiB an archive's table can point
    // to, refused before a byte is written (the files are sparse, holding no disk).
    fs::create_directory(dir_ / "big");
    for (const char* name : {"big/001-0001.lvl", "big/002-0002.lvl", "big/003-0003.lvl"}) {
        WriteText(name, "");
        fs::resize_file(fs::path(dir_.path()) / name, uintmax_t{1100} << 20);
    }
    run = Prx({"pack", "big", "big.prx"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: big.prx: cannot write: resource 3 would begin past byte 2147483647, the last an "
                       "archive's table can point to\n");
    EXPECT_FALSE(fs::exists(dir_ / "big.prx"));
}

}  // namespace
