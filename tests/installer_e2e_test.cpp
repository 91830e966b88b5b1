// The built installer, run in made-up game folders with its answers piped in.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "prx/blocks/prx.h"
#include "tests/run_program.h"
#include "tests/installer_run.h"
#include "tests/system_calls.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

// The old archive stays and no temporary file is left, whether the disk fills inside a record
// or only when the last bytes are flushed.
struct DiskFull {
    int32_t audioLength;
    long room;
    std::string err;
};
const DiskFull kDiskFullCases[] = {{100000, 50000, ""}, {1200000, 600000, "Error writing resource AIF $64\n"}};

TEST_F(InstallerRun, InTheGameFolderWritesThreeArchives) {
    const GameContents game;
    const std::string folder = InGameFolder(game);
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, PlatformLine());
    EXPECT_EQ(run.out, "Tarrowind directory is the current directory.\n" + Installing("", "MallWA.PRX") +
                           Installing("", "MallWG.PRX") + Installing("", "Levels.PRX") + kSuccess);
    ExpectInstalled(folder, game);
    EXPECT_EQ(FolderEntries(folder + "/Override"),
              (std::vector<std::string>{"Levels.PRX", "MallWA.PRX", "MallWG.PRX", "Quillmere-installation.txt",
                                        "Quillmere.lvs", "QuillmereLevels.prx"}));
}

TEST_F(InstallerRun, TheCurrentFolderWinsOverTheDefaultFolder) {
    const GameContents game;
    const std::string folder = InGameFolder(game);
    // Seen from the game folder, the default folder lies below it unless an emulator puts it elsewhere.
    const std::string defaultGame = std::getenv("PRX_TEST_DEFAULT_GAME_FOLDER") != nullptr
                                        ? defaultGame_
                                        : folder + "/C:/Program Files/Tarrowind";
    WriteGame(defaultGame, game);
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.substr(0, 46), "Tarrowind directory is the current directory.\n");
    EXPECT_TRUE(FolderEntries(defaultGame + "/Override").empty());
}

TEST_F(InstallerRun, FromTheAddOnFolderWritesFourArchivesIntoTheDefaultFolder) {
    const GameContents game;
    const RunResult run = Install(FromAddOnFolder(game));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, PlatformLine());
    EXPECT_EQ(run.out, "Tarrowind directory is " + kDefaultPrefix + "\n" +
                           Installing(kDefaultPrefix, "MallWA.PRX") + Installing(kDefaultPrefix, "MallWG.PRX") +
                           Installing(kDefaultPrefix, "Levels.PRX") +
                           Installing(kDefaultPrefix, "QuillmereLevels.prx") + kSuccess);
    ExpectInstalled(defaultGame_, game);
    EXPECT_EQ(ReadBytes(defaultGame_ + "/Override/QuillmereLevels.prx"), ArchiveBytes(game.addOnLevels));
}

// Players name their folders in their own languages; the installer finds everything there.
TEST_F(InstallerRun, InAGameFolderNamedInCyrillicAndJapanese) {
    const GameContents game;
    const std::string folder = root_ / "Пользователь 日本/Tarrowind Ωmega";
    WriteGame(folder, game);
    WriteAddOn(folder, game);
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, PlatformLine());
    EXPECT_EQ(run.out, "Tarrowind directory is the current directory.\n" + Installing("", "MallWA.PRX") +
                           Installing("", "MallWG.PRX") + Installing("", "Levels.PRX") + kSuccess);
    ExpectInstalled(folder, game);
}

TEST_F(InstallerRun, FromAnAddOnFolderNamedInCyrillicAndJapanese) {
    const GameContents game;
    const std::string addOn = root_ / "Пользователь 日本/Quillmere 🐉";
    // Natively the default folder lies below the current one, as in FromAddOnFolder.
    const std::string defaultGame = std::getenv("PRX_TEST_DEFAULT_GAME_FOLDER") != nullptr
                                        ? defaultGame_
                                        : addOn + "/C:/Program Files/Tarrowind";
    WriteGame(defaultGame, game);
    WriteAddOn(addOn, game);
    const RunResult run = Install(addOn);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, PlatformLine());
    ExpectInstalled(defaultGame, game);
    EXPECT_EQ(ReadBytes(defaultGame + "/Override/QuillmereLevels.prx"), ArchiveBytes(game.addOnLevels));
}

// Whoever types --help wants to read, not to install: the usage (or the version) comes at once,
// with status 0 and no Enter to wait for, and nothing is written, even on a first run, where an
// installation would start without a question. Other arguments are ignored, as the other tests
// show by passing some.
TEST_F(InstallerRun, HelpAndVersionAnswerAndWriteNothing) {
    const std::string folder = FromAddOnFolder();
    struct Case {
        std::vector<std::string> arguments;
        const char* firstLine;
    };
    const Case cases[] = {{{"--help"}, "Usage: quillmere-installer [--uninstall | --check]\n"},
                          {{"-h"}, "Usage: quillmere-installer [--uninstall | --check]\n"},
                          {{"/?"}, "Usage: quillmere-installer [--uninstall | --check]\n"},
                          {{"--uninstall", "--help"}, "Usage: quillmere-installer [--uninstall | --check]\n"},
                          {{"--version"}, "quillmere-installer 1.0.0\n"}};
    RunOptions options;
    options.folder = folder;
    std::string usage;
    for (const Case& c : cases) {
        const RunResult run = RunProgram(Program(), c.arguments, options);
        const std::string words = c.arguments.back();
        EXPECT_EQ(run.status, 0) << words;
        EXPECT_EQ(run.err, "") << words;
        EXPECT_EQ(run.out.substr(0, std::strlen(c.firstLine)), c.firstLine) << words;
        if (words != "--version") {
            EXPECT_EQ(run.out, usage.empty() ? run.out : usage) << words << ": not the same text as --help";
            usage = run.out;
        }
    }
    for (const char* promise : {"add-on's folder", "asks before", "README.txt", "--uninstall", "--check"}) {
        EXPECT_NE(usage.find(promise), std::string::npos) << "the usage does not tell: " << promise;
    }
    EXPECT_EQ(usage.find("Press 'Enter'"), std::string::npos);
    EXPECT_EQ(FolderEntries(defaultGame_ + "/Override"), std::vector<std::string>{});
    EXPECT_EQ(FolderEntries(folder + "/Override"), (std::vector<std::string>{"Quillmere.lvs", "QuillmereLevels.prx"}));

    // At a console too, it ends without a key pressed.
    TerminalRun console(Program(), {"--help"}, folder);
    EXPECT_EQ(console.Finish(), 0) << console.output();
    EXPECT_NE(console.output().find("Usage: quillmere-installer"), std::string::npos) << console.output();
}

TEST_F(InstallerRun, AsksBeforeOverwritingAndListsInItsOrder) {
    const GameContents game;
    const std::string folder = FromAddOnFolder(game);
    for (const char* name : {"QuillmereLevels.prx", "MallWG.PRX", "Levels.PRX", "MallWA.PRX"}) {
        WriteBytes(defaultGame_ + "/Override/" + name, {1, 2, 3});
    }
    const std::string warning =
        "Tarrowind directory is " + kDefaultPrefix + "\n\n" +
        "WARNING! The following files will be overwritten by the installation process:\n" +
        kDefaultPrefix + "Override\\Levels.PRX\n" + kDefaultPrefix + "Override\\MallWA.PRX\n" +
        kDefaultPrefix + "Override\\MallWG.PRX\n" + kDefaultPrefix + "Override\\QuillmereLevels.prx\n\n" +
        KeptLines({kDefaultPrefix + "Override\\MallWA.PRX", kDefaultPrefix + "Override\\MallWG.PRX",
                   kDefaultPrefix + "Override\\Levels.PRX", kDefaultPrefix + "Override\\QuillmereLevels.prx"});
    const std::string prompt = "Do you want to continue installing? (yes or no)? [no] ";
    const std::string declined = "No files were written.\n" + kClosing;
    const auto Keeping = [](const char* name) { return ::Keeping(kDefaultPrefix + "Override\\" + name); };

    const struct {
        const char* input;
        std::string tail;
        int status;
    } answers[] = {
        {"no\n", prompt + declined, 1},
        {"\n", prompt + declined, 1},
        {"", prompt + "\n" + declined, 1},  // end of input decides no
        {"sure\n yes\nYES\n", prompt + prompt + prompt + Installing(kDefaultPrefix, "MallWA.PRX") +
                                  Installing(kDefaultPrefix, "MallWG.PRX") +
                                  Installing(kDefaultPrefix, "Levels.PRX") +
                                  Installing(kDefaultPrefix, "QuillmereLevels.prx") + Keeping("MallWA.PRX") +
                                  Keeping("MallWG.PRX") + Keeping("Levels.PRX") + Keeping("QuillmereLevels.prx") +
                                  kSuccess,
         0},
    };
    for (const auto& answer : answers) {
        const RunResult run = Install(folder, answer.input);
        EXPECT_EQ(run.status, answer.status) << answer.input;
        EXPECT_EQ(run.out, warning + answer.tail) << answer.input;
        if (answer.status != 0) {
            EXPECT_EQ(ReadBytes(defaultGame_ + "/Override/MallWA.PRX"), (Bytes{1, 2, 3}));
        }
    }
    ExpectInstalled(defaultGame_, game);
    for (const char* name : {"QuillmereLevels.prx", "MallWG.PRX", "Levels.PRX", "MallWA.PRX"}) {
        EXPECT_EQ(ReadBytes(defaultGame_ + "/Override/Quillmere-kept/" + name + ".kept"), (Bytes{1, 2, 3})) << name;
    }
}

TEST_F(InstallerRun, CtrlDAtAConsoleAsksOnceMoreAndWaitsForTheAnswer) {
    const std::string program = ProgramUnderTest("QUILLMERE_INSTALLER", QUILLMERE_INSTALLER_BUILT);
    if (IsWindowsProgram()) {
        GTEST_SKIP() << "a Windows console ends input with Ctrl-Z, not Ctrl-D";
    }
    const std::string folder = InGameFolder();
    WriteBytes(folder + "/Override/MallWA.PRX", {1});
    const std::string prompt = "Do you want to continue installing? (yes or no)? [no] ";
    TerminalRun run(program, {}, folder);
    ASSERT_TRUE(run.WaitFor(prompt)) << run.output();
    run.Type("\x04");
    ASSERT_TRUE(run.WaitFor(prompt, 2)) << run.output();
    run.Drain(300);
    EXPECT_LT(run.output().size(), 1000u) << "the question repeats without waiting";
    run.Type("n\r");
    ASSERT_TRUE(run.WaitFor("Press 'Enter' to exit.")) << run.output();
    run.Type("\r");
    EXPECT_EQ(run.Finish(), 1);
    const std::string& out = run.output();
    // Asked again on a line of its own.
    EXPECT_EQ(out.substr(out.find(prompt)), prompt + "\r\n" + prompt +
                                                "n\r\nNo files were written.\r\n\r\n\r\n"
                                                "Press 'Enter' to exit.\r\n\r\n");
    EXPECT_EQ(ReadBytes(folder + "/Override/MallWA.PRX"), Bytes{1});
}

TEST_F(InstallerRun, InTheGameFolderNeverListsTheAddOnArchive) {
    const std::string folder = InGameFolder();
    WriteBytes(folder + "/Override/MallWG.PRX", {1});
    const RunResult run = Install(folder, "n\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Tarrowind directory is the current directory.\n\n"
                       "WARNING! The following files will be overwritten by the installation process:\n"
                       "Override\\MallWG.PRX\n\n" +
                           KeptLines({"Override\\MallWG.PRX"}) +
                       "Do you want to continue installing? (yes or no)? [no] No files were written.\n" +
                           kClosing);
}

// The installer refuses an Override folder made so by `damage`: the existing lines, then the
// folder's full path and the system's words; nothing in the game folder changes.
void InstallerRun::ExpectOverrideRefused(const char* name, const std::function<void(const std::string&)>& damage,
                                         const char* reason) {
    const std::string folder = InGameFolder();
    const std::string override = folder + "/Override";
    damage(override);
    if (FileExists(override) && access(override.c_str(), W_OK) == 0) {
        GTEST_SKIP() << "the Override folder made " << name << " is still writable to this user (root)";
    }
    const auto before = FolderContents(folder);
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 1) << name;
    // The current folder as this host writes it (under wine, its own drive and backslashes).
    const std::string shown = IsWindowsProgram() ? run.out.substr(0, run.out.find("Override: ")) + "Override"
                                                 : fs::canonical(folder).string() + "/Override";
    EXPECT_EQ(run.out, "Tarrowind directory is the current directory.\n"
                       "Unable to write files to the Override folder!\n"
                       "Please copy the Override folder to \n"
                       "your Tarrowind directory and then run the installer again.\n"
                       "Reason: " + shown.substr(shown.rfind("Reason: ") == std::string::npos ? 0 : shown.rfind("Reason: ") + 8) +
                           ": " + reason + "\n" + kClosing)
        << name;
    EXPECT_EQ(FolderContents(folder), before) << name;
}

TEST_F(InstallerRun, ExplainsWhatToDoWhenTheGameOrItsOverrideFolderIsMissing) {
    const RunResult noGame = Install(root_ / "addon");
    EXPECT_EQ(noGame.status, 1);
    EXPECT_EQ(noGame.err, PlatformLine());
    EXPECT_EQ(noGame.out, "Unable to locate the Tarrowind resource files!\n"
                          "Please copy this installer and the Override folder to \n"
                          "your Tarrowind directory and then run the installer again.\n" +
                              kClosing);

    // A marker that cannot be opened for reading counts as absent.
    fs::create_directories(root_ / "addon/Resource/BuildWA.PRX");
    EXPECT_EQ(Install(root_ / "addon").out, noGame.out);

    // The folder's full path and the system's words follow.
    ExpectOverrideRefused("missing", [](const std::string& o) { fs::remove_all(o); }, "No such file or directory");
}

TEST_F(InstallerRun, ExplainsWhyAReadOnlyOverrideFolderCannotBeWritten) {
    ExpectOverrideRefused("read-only",
                          [](const std::string& o) { fs::permissions(o, fs::perms::owner_read | fs::perms::owner_exec); },
                          "Permission denied");
}

TEST_F(InstallerRun, LeavesAnExistingWriteProbeFileAlone) {
    const std::string folder = InGameFolder();
    WriteBytes(folder + "/Override/TempFileZXCVBNM0987", {4, 2});
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes(folder + "/Override/TempFileZXCVBNM0987"), (Bytes{4, 2}));
}

// An add-on file missing: the installer was run from the wrong folder, and says which is right.
std::string AddOnFileMissingReport(const std::string& file, const std::string& reason) {
    const std::string report = FailureReport(file, reason);
    return report.substr(0, report.size() - kClosing.size()) +
           "Please run this installer from the add-on's own folder, the one that holds its Override folder.\n" +
           kClosing;
}

TEST_F(InstallerRun, AFailedStepSaysWhyAndLeavesTheOverrideFolderAsItWas) {
    struct Case {
        const char* name;
        std::function<void(GameContents&)> change;
        std::function<void(const std::string&)> damage;
        std::string out;
        std::string err;
    };
    const std::string found = "Tarrowind directory is the current directory.\n";
    const std::string asked = found +
                              "\nWARNING! The following files will be overwritten by the installation process:\n"
                              "Override\\MallWA.PRX\n\n" +
                              KeptLines({"Override\\MallWA.PRX"}) +
                              "Do you want to continue installing? (yes or no)? [no] ";
    const std::string mallWA = Installing("", "MallWA.PRX");
    const std::string mallWG = Installing("", "MallWG.PRX");
    const std::string levels = Installing("", "Levels.PRX");
    const std::string notAnArchive = "it is not a PRX archive, or it is damaged";
    const Case cases[] = {
        // A missing input is told before the question, let alone any work.
        {"Editor.PRX missing", nullptr, [](const std::string& f) { fs::remove(f + "/Resource/Editor.PRX"); },
         found + FailureReport("Resource\\Editor.PRX", "No such file or directory"), ""},
        {"Quillmere.lvs missing", nullptr, [](const std::string& f) { fs::remove(f + "/Override/Quillmere.lvs"); },
         found + AddOnFileMissingReport("Override\\Quillmere.lvs", "No such file or directory"), ""},
        {"Levels.PRX is a folder", nullptr,
         [](const std::string& f) {
             fs::remove(f + "/Resource/Levels.PRX");
             fs::create_directory(f + "/Resource/Levels.PRX");
         },
         found + FailureReport("Resource\\Levels.PRX", "Is a directory"), ""},
        // What only reading tells comes later, and still changes nothing.
        {"no XPK 600 in Editor.PRX", [](GameContents& g) { g.editor = {{"XPK", 601, 40}}; }, nullptr,
         asked + mallWA + FailureReport("Resource\\Editor.PRX", "it holds no XPK resource 600"), ""},
        {"no RDT 1000 in CreditWG.PRX", [](GameContents& g) { g.creditWG = {{"RDT", 1001, 40}}; }, nullptr,
         asked + mallWA + FailureReport("Resource\\CreditWG.PRX", "it holds no RDT resource 1000"), ""},
        {"BuildWG.PRX damaged", nullptr,
         [](const std::string& f) {
             Bytes b = ReadBytes(f + "/Resource/BuildWG.PRX");
             b.resize(b.size() - 1);
             WriteBytes(f + "/Resource/BuildWG.PRX", b);
         },
         asked + mallWA + FailureReport("Resource\\BuildWG.PRX", notAnArchive), "Error reading resource 3\n"},
        {"Quillmere.lvs empty", [](GameContents& g) { g.lvs.clear(); }, nullptr,
         asked + mallWA + mallWG + FailureReport("Override\\Quillmere.lvs", "it is empty, or it could not be read whole"),
         "Error finding file length (input file may be empty).\n"},
        {"Levels.PRX target is a folder", nullptr,
         [](const std::string& f) { fs::create_directory(f + "/Override/Levels.PRX"); },
         // Looked at before the question, as every file to be replaced is.
         found + FailureReport("Override\\Levels.PRX", "Is a directory"), ""},
    };
    for (const Case& c : cases) {
        TempDir caseRoot;
        GameContents game;
        if (c.change) {
            c.change(game);
        }
        const std::string folder = caseRoot / "game";
        WriteGame(folder, game);
        WriteAddOn(folder, game);
        // Archives of an earlier installation, which a failed one must not replace.
        WriteBytes(folder + "/Override/MallWA.PRX", {1, 1});
        if (c.damage) {
            c.damage(folder);
        }
        const auto before = FolderContents(folder + "/Override");
        const RunResult run = Install(folder, "yes\n");
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, PlatformLine() + c.err) << c.name;
        EXPECT_EQ(FolderContents(folder + "/Override"), before) << c.name;
    }
}

TEST_F(InstallerRun, AddOnFilesMissingAreToldBeforeAnyWorkWithBothPlacesLookedIn) {
    const std::string folder = FromAddOnFolder();
    const std::string game = kDefaultPrefix + "Override\\";
    struct Case {
        const char* missing;
        std::string out;
    } cases[] = {
        {"QuillmereLevels.prx", AddOnFileMissingReport("Override\\QuillmereLevels.prx", "No such file or directory")},
        {"Quillmere.lvs", AddOnFileMissingReport(game + "Quillmere.lvs", "it is in neither place the installer looks: "
                                                                "Override\\Quillmere.lvs and " + game + "Quillmere.lvs")},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/Override/" + c.missing;
        const Bytes kept = ReadBytes(path);
        fs::remove(path);
        const RunResult run = Install(folder);
        EXPECT_EQ(run.status, 1) << c.missing;
        EXPECT_EQ(run.out, "Tarrowind directory is " + kDefaultPrefix + "\n" + c.out) << c.missing;
        EXPECT_EQ(FolderEntries(defaultGame_ + "/Override"), std::vector<std::string>{}) << c.missing;
        WriteBytes(path, kept);
    }
}

TEST_F(InstallerRun, AddOnLevelFileFallsBackToTheGameOverrideFolder) {
    GameContents game;
    const std::string folder = FromAddOnFolder(game);
    fs::remove(folder + "/Override/Quillmere.lvs");
    game.lvs = SampleLevelFile(33);
    WriteBytes(defaultGame_ + "/Override/Quillmere.lvs", game.lvs);
    RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0) << run.out;
    ExpectInstalled(defaultGame_, game);

    // A folder of that name beside the installer is no level file either.
    fs::create_directory(folder + "/Override/Quillmere.lvs");
    run = Install(folder, "yes\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, PlatformLine());
    ExpectInstalled(defaultGame_, game);
}

TEST_F(InstallerRun, UnusualArchivesAreInstalledWithTheirWarnings) {
    GameContents game;
    game.levels = {{"LVL", 18000, 70}, {"LVS", 18011, 50}};
    game.editor = {{"XPK", 600, 3}};  // too short even for the XPK magic
    game.buildWG = {{"RDT", 1000, 10}, {"XPK", 1003, 20}, {"RDT", 1000, 12}};
    const std::string folder = InGameFolder(game);
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0);
    std::string palette;
    for (int i = 0; i < 8; ++i) {
        palette += "CopyBytesToPalette(): rsrc is not an XPK!\nCopyBytesToPalette(): rsrc is not long enough!\n";
    }
    EXPECT_EQ(run.out, "Tarrowind directory is the current directory.\n" + Installing("", "MallWA.PRX") +
                           palette + Installing("", "MallWG.PRX") +
                           "Warning: Did not find Tutorial LVS resource in Resource/Levels.PRX.\n"
                           "Your Levels.PRX has been previously modified.  Quillmere may not work.\n" +
                           Installing("", "Levels.PRX") + kSuccess);
    ExpectInstalled(folder, game);
}

// A BuildWG.PRX of about 1.4 GB, as large as the game's own: the RDT resource 1000 that the
// installation replaces, then `bigCount` XPK resources of `bigLength` bytes whose data, all
// zero, is left to the file's holes, so that making it takes no time and little disk.
bool WriteSparseGraphics(const std::string& path, int bigCount, int32_t bigLength) {
    std::vector<PRXResource> headers(static_cast<size_t>(bigCount) + 1);
    PRXResourceList list;
    const SampleResource rdt{"RDT", 1000, 40};
    bool ok = PRXNewResourceHeader(&headers[0], rdt.type.c_str(), rdt.id, rdt.dataLength);
    for (int i = 1; i <= bigCount; ++i) {
        ok = ok && PRXNewResourceHeader(&headers[static_cast<size_t>(i)], "XPK", 2000 + i, bigLength);
    }
    for (PRXResource& header : headers) {
        list.push_back(&header);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || !ok || !PRXWriteArchiveHeaders(file, list)) {
        return false;
    }
    PRXResource* small = MakeSampleResource(rdt);
    ok = PRXWriteResource(file, small, true);
    PRXReleaseResource(small);
    for (int i = 1; ok && i <= bigCount; ++i) {
        ok = PRXWriteResourceHeader(file, &headers[static_cast<size_t>(i)]) && fseeko(file, bigLength, SEEK_CUR) == 0;
    }
    ok = ok && std::fflush(file) == 0 && ftruncate(fileno(file), ftello(file)) == 0;
    return std::fclose(file) == 0 && ok;
}

bool Is32BitWindowsProgram(const std::string& program) {
    const Bytes bytes = ReadBytes(program);
    if (!IsWindowsProgram(program) || bytes.size() < 64) {
        return false;
    }
    const size_t header = GetLE32(bytes, 60);  // where the PE header starts
    return header + 6 <= bytes.size() && bytes[header + 4] == 0x4C && bytes[header + 5] == 0x01;  // i386
}

// The installer holds each archive whole in memory. A 32-bit Windows program has 2 GiB of
// address space unless it is marked large-address-aware, which gives it 4 GiB on 64-bit Windows;
// without the mark it ran out of memory while reading a BuildWG.PRX of this size.
TEST_F(InstallerRun, The32BitWindowsBuildInstallsAGraphicsArchiveOf1Point4GB) {
    if (!Is32BitWindowsProgram(Program())) {
        GTEST_SKIP() << "only a 32-bit Windows build lives in an address space near the size of this archive "
                        "(this is run with the i686 build under wine where 32-bit programs run)";
    }
    const int bigCount = 14;
    const int32_t bigLength = 100000000;
    const GameContents game;
    const std::string folder = InGameFolder(game);
    ASSERT_TRUE(WriteSparseGraphics(folder + "/Resource/BuildWG.PRX", bigCount, bigLength));
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, PlatformLine());

    // MallWG.PRX: the add-on's RDT 1000, eight XPK copies, then every big resource.
    FILE* written = std::fopen((folder + "/Override/MallWG.PRX").c_str(), "rb");
    ASSERT_NE(written, nullptr);
    PRXTOC toc;
    ASSERT_TRUE(PRXReadTableOfContents(written, &toc));
    const int64_t length = PRXFileLength(written);
    std::fclose(written);
    ASSERT_EQ(toc.numEntries, 1 + 1 + 8 + bigCount);
    const PRXTOC_Entry& last = toc.entries[toc.numEntries - 1];
    EXPECT_TRUE(PRXTypeEquals(last.type, "XPK"));
    EXPECT_EQ(last.id, 2000 + bigCount);
    EXPECT_EQ(last.length, bigLength);
    EXPECT_EQ(length, toc.baseOffset + last.offset + 28 + int64_t{bigLength});
    PRXReleaseTOC(&toc);
}

// `needed`: bytes the installation told it needs, when the disk is full.
std::string DiskFullOutput(const std::string& reason, int64_t needed = 0) {
    std::string report = FailureReport("Override\\MallWA.PRX", reason);
    if (needed > 0) {
        report.insert(report.size() - kClosing.size(),
                      "The installation needs about " + std::to_string((needed + (1 << 20) - 1) >> 20) +
                          " MB free on the disk of the Override folder, where 0 MB are free: make room there, then "
                          "run the installer again.\n");
    }
    return "Tarrowind directory is the current directory.\n\n"
           "WARNING! The following files will be overwritten by the installation process:\n"
           "Override\\MallWA.PRX\n\n" +
           KeptLines({"Override\\MallWA.PRX"}) + "Do you want to continue installing? (yes or no)? [no] " +
           Installing("", "MallWA.PRX") + report;
}

// Installs, answering yes, into a game folder whose audio archive is that long and whose
// MallWA.PRX exists, on a disk that fills; then expects the failure and the old archive.
void InstallerRun::ExpectDiskFullKeepsTheOldArchive(const std::string& folder, const DiskFull& c,
                                                    const std::function<void()>& fillDisk, long fileSizeLimit) {
    GameContents game;
    game.buildWA = {{"AIF", 100, c.audioLength}};
    WriteGame(folder, game);
    WriteAddOn(folder, game);
    WriteBytes(folder + "/Override/MallWA.PRX", {5, 5, 5});
    fillDisk();
    const RunResult run = Install(folder, "yes\n", fileSizeLimit);
    EXPECT_EQ(run.status, 1) << c.audioLength;
    // A file-size limit is a full disk to the installer, told in the system's own words; a full
    // disk says how much room the new archives and the copy kept need together.
    int64_t needed = 3;
    for (const char* name : {"Resource/BuildWA.PRX", "Resource/BuildWG.PRX", "Resource/Levels.PRX", "Override/Quillmere.lvs"}) {
        needed += static_cast<int64_t>(fs::file_size(folder + "/" + name));
    }
    EXPECT_EQ(run.out, fileSizeLimit < 0 ? DiskFullOutput("No space left on device", needed)
                                         : DiskFullOutput("File too large"))
        << c.audioLength;
    EXPECT_EQ(run.err, PlatformLine() + c.err) << c.audioLength;
    EXPECT_EQ(ReadBytes(folder + "/Override/MallWA.PRX"), (Bytes{5, 5, 5}));
    EXPECT_EQ(FolderEntries(folder + "/Override"),
              (std::vector<std::string>{"MallWA.PRX", "Quillmere.lvs", "QuillmereLevels.prx"}));
}

TEST_F(InstallerRun, AFullDiskKeepsTheOldArchiveAndLeavesNoTemporaryFile) {
    for (const DiskFull& c : kDiskFullCases) {
        SmallDisk disk(2048);
        if (!disk.whyNot().empty()) {
            GTEST_SKIP() << disk.whyNot();
        }
        ExpectDiskFullKeepsTheOldArchive(disk / "game", c, [&] { disk.FillLeaving(c.room); }, -1);
    }
}

TEST_F(InstallerRun, AFileSizeLimitIsAFullDisk) {
    if (IsWindowsProgram()) {
        GTEST_SKIP() << "Windows has no file-size limit, and a limit put on wine is not one";
    }
    for (const DiskFull& c : kDiskFullCases) {
        TempDir caseRoot;
        ExpectDiskFullKeepsTheOldArchive(caseRoot / "game", c, [] {}, c.room);
    }
}

TEST_F(InstallerRun, EachArchiveIsOnTheDiskBeforeSuccessIsReported) {
    const std::string folder = InGameFolder();
    RunOptions options;
    options.folder = folder;
    const TracedRun traced = RunTraced(Program(), {}, options);
    if (!traced.whyNot.empty()) {
        GTEST_SKIP() << traced.whyNot;
    }
    EXPECT_EQ(traced.run.status, 0) << traced.run.err;
    size_t lastSync = 0;
    for (const char* name : {"MallWA.PRX", "MallWG.PRX", "Levels.PRX"}) {
        const size_t synced = ExpectDurableReplace(traced.calls, std::string("Override/") + name);
        EXPECT_GT(synced, lastSync) << name << " was replaced before the archive before it";
        lastSync = synced;
    }
    const auto success = std::find_if(traced.calls.begin(), traced.calls.end(), [](const std::string& call) {
        return call.find("Installation was successful!") != std::string::npos;
    });
    ASSERT_NE(success, traced.calls.end());
    EXPECT_GT(static_cast<size_t>(success - traced.calls.begin()), lastSync);
}

TEST_F(InstallerRun, CtrlCAtAnyMomentLeavesTheOverrideFolderAsItWas) {
    GameContents game;
    // Large enough to be interrupted while each is written.
    game.buildWA = {{"AIF", 100, 64 << 20}};
    game.buildWG.push_back({"XPK", 1500, 64 << 20});
    game.levels.push_back({"LVL", 18500, 64 << 20});
    const std::string folder = InGameFolder(game);
    // The player's own, large enough to be interrupted while each is kept: every file staged
    // then, archives and copies alike, must go.
    WriteBytes(folder + "/Override/MallWA.PRX", Bytes(32 << 20, 5));
    WriteBytes(folder + "/Override/MallWG.PRX", Bytes(32 << 20, 6));
    const auto before = FolderContents(folder + "/Override");
    for (const char* unfinished : {"MallWA.PRX.tmp0", "MallWG.PRX.tmp0", "Levels.PRX.tmp0",
                                   "MallWA.PRX.Quillmere-keeping.tmp0", "MallWG.PRX.Quillmere-keeping.tmp0"}) {
        TerminalRun run(Program(), {}, folder);
        ASSERT_TRUE(run.WaitFor("[no]")) << run.output();
        // Wine's console may drop what is typed before it reads: the answer is typed until it shows.
        for (int tries = 0; tries < 10 && !run.WaitFor("yes", 2, 1); ++tries) {
            run.Type("yes\r");
        }
        ASSERT_TRUE(WaitUntilExists(folder + "/Override/" + unfinished, 60)) << run.output();
        run.Type("\x03");
        EXPECT_EQ(run.Finish(60), InterruptedStatus()) << unfinished << ": " << run.output();
        EXPECT_NE(run.output().find("Interrupted: the game was left unchanged."), std::string::npos)
            << unfinished << ": " << run.output();
        EXPECT_EQ(FolderContents(folder + "/Override"), before) << unfinished;
    }
}
