// The prx tool with the names modders give their files: any language, wildcards typed at a
// Windows prompt, folders deeper than the old 260-character limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/run_program.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kFolder = "Пользователь 日本";
const std::string kArchive = "Ωmega 日本.PRX";
const std::vector<SampleResource> kResources = {{"XPK", 600, 40}, {"LVS", 5, 12}, {"RDT", 1000, 8}};

class PrxToolNames : public testing::Test {
protected:
    static std::string Tool() { return ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT); }
    static bool IsWindowsProgram() { return ::IsWindowsProgram(Tool()); }
    RunResult Prx(const std::vector<std::string>& arguments) {
        RunOptions options;
        options.folder = dir_.path();
        return RunProgram(Tool(), arguments, options);
    }
    // A path as the tool prints it: with backslashes alone on Windows.
    static std::string Shown(std::string path) {
        if (IsWindowsProgram()) {
            std::replace(path.begin(), path.end(), '/', '\\');
        }
        return path;
    }
    TempDir dir_;
};

TEST_F(PrxToolNames, RoundTripsAnArchiveNamedInGreekAndJapaneseInACyrillicFolder) {
    fs::create_directories(fs::u8path(dir_ / kFolder));
    const std::string archive = kFolder + "/" + kArchive;
    WriteBytes(dir_ / archive, ArchiveBytes(kResources));

    RunResult run = Prx({"unpack", archive, kFolder + "/распаковано"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderEntries(dir_ / (kFolder + "/распаковано")),
              (std::vector<std::string>{"001-0258.xpk", "002-0005.lvs", "003-03e8.rdt", "prx-manifest.txt"}));
    run = Prx({"pack", kFolder + "/распаковано", kFolder + "/Ωmega 2.PRX"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir_ / (kFolder + "/Ωmega 2.PRX")), ReadBytes(dir_ / archive));
    run = Prx({"diff", archive, kFolder + "/Ωmega 2.PRX"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;

    // Printed to a pipe, names are UTF-8, their folders parted by the host's own separator.
    run = Prx({"verify", archive});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Shown(archive) + ": ok\n");
    run = Prx({"extract", "-v", "-t", "LVS", "-C", kFolder + "/вывод", archive});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Writing resource file " + Shown(kFolder + "/вывод/002-0005.lvs") + "\n");
    EXPECT_EQ(ReadBytes(dir_ / (kFolder + "/вывод/002-0005.lvs")).size(), 12u);

    // A failure line names the file as it was typed.
    run = Prx({"list", kFolder + "/Ωmega 3.PRX"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "prx: " + Shown(kFolder + "/Ωmega 3.PRX") + ": cannot open: No such file or directory\n");
}

// At a console the names show as they are, on standard output and on standard error alike.
TEST_F(PrxToolNames, ShowsNamesInAnyLanguageAtAConsole) {
    fs::create_directories(fs::u8path(dir_ / kFolder));
    const std::string archive = kFolder + "/" + kArchive;
    WriteBytes(dir_ / archive, ArchiveBytes(kResources));
    TerminalRun run(Tool(), {"verify", archive, kFolder + "/Ωmega 3.PRX"}, dir_.path());
    EXPECT_TRUE(run.WaitFor(Shown(archive) + ": ok")) << run.output();
    EXPECT_TRUE(run.WaitFor("prx: " + Shown(kFolder + "/Ωmega 3.PRX") + ": cannot open")) << run.output();
    EXPECT_EQ(run.Finish(), 1) << run.output();
}

TEST_F(PrxToolNames, ExpandsWildcardsOnWindowsAsAShellWould) {
    if (!IsWindowsProgram()) {
        GTEST_SKIP() << "here the shell expands wildcards before prx starts";
    }
    fs::create_directories(fs::u8path(dir_ / "Resource"));
    fs::create_directories(fs::u8path(dir_ / kFolder));
    for (const char* name : {"Levels.PRX", "BuildWA.PRX", "editor.prx"}) {
        WriteBytes(dir_ / ("Resource/" + std::string(name)), ArchiveBytes(kResources));
    }
    WriteBytes(dir_ / "Resource/notes.txt", {1, 2, 3});
    WriteBytes(dir_ / (kFolder + "/" + kArchive), ArchiveBytes(kResources));
    const std::string all = "Resource\\BuildWA.PRX: ok\nResource\\Levels.PRX: ok\nResource\\editor.prx: ok\n";

    for (const char* pattern : {"Resource\\*.PRX", "Resource/*.PRX", "Resource\\*.?RX"}) {
        const RunResult run = Prx({"verify", pattern});
        EXPECT_EQ(run.status, 0) << pattern << ": " << run.err;
        EXPECT_EQ(run.out, all) << pattern;
    }
    RunResult run = Prx({"verify", kFolder + "\\*.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kFolder + "\\" + kArchive + ": ok\n");
    run = Prx({"info", "Resource\\*e*.prx"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Sorted as bytes, as a shell sorts them in the C locale.
    EXPECT_EQ(run.out.rfind("Resource\\Levels.PRX:\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Resource\\editor.prx:\n"), std::string::npos) << run.out;
    run = Prx({"identify", "Resource\\*.txt"});
    EXPECT_EQ(run.out.rfind("Resource\\notes.txt: ", 0), 0u) << run.out << run.err;
    run = Prx({"list", "Resource\\B*", "Resource\\E*"});
    EXPECT_NE(run.out.find("Resource\\BuildWA.PRX"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("Resource\\editor.prx"), std::string::npos) << run.out;

    // A pattern that matches nothing stays as typed, and is then missing.
    run = Prx({"verify", "Resource\\*.XYZ"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("prx: Resource\\*.XYZ: cannot open: ", 0), 0u) << run.err;
}

TEST_F(PrxToolNames, UnpacksAndPacksInAFolderDeeperThanTheOldLimit) {
    // Each level is 60 characters; six of them are far past 260 wherever the test folder lies.
    std::string deep = kFolder;
    for (int level = 0; level < 6; ++level) {
        deep += "/" + std::string(50, static_cast<char>('a' + level)) + " уровень";
    }
    fs::create_directories(fs::u8path(dir_ / deep));
    // The absolute name, as a Windows program is given one: with its drive and backslashes (wine
    // puts the host's root at Z:).
    std::string absolute = dir_ / deep;
    if (IsWindowsProgram()) {
        absolute = "Z:" + Shown(absolute);
    }
    ASSERT_GT(absolute.size(), 260u);
    WriteBytes(dir_ / (deep + "/" + kArchive), ArchiveBytes(kResources));

    const std::string separator = IsWindowsProgram() ? "\\" : "/";
    RunResult run = Prx({"unpack", absolute + separator + kArchive, absolute + separator + "un"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderEntries(dir_ / (deep + "/un")).size(), 4u);
    run = Prx({"pack", absolute + separator + "un", absolute + separator + "again.PRX"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(dir_ / (deep + "/again.PRX")), ReadBytes(dir_ / (deep + "/" + kArchive)));
    // The relative name works as well.
    run = Prx({"verify", deep + "/again.PRX"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Shown(deep + "/again.PRX") + ": ok\n");
}

}  // namespace
