// The built installer, run in made-up game folders with its answers piped in.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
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
    // Data length of the one AIF resource in BuildWA.PRX. It is larger than room in both cases, so
    // the copy cannot fit.
    int32_t audioLength;
    // Bytes the installer may still write: the free space left on the small disk, or the limit on
    // the size of a file.
    long room;
    std::string err;
};
// In the first case the record itself seems to go through and the error appears only at the flush,
// so stderr has no line about a resource. In the second, writing the record fails. The resource
// number is printed in hexadecimal: 100 is $64.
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
    // Both places now hold a complete game, so only the installer's order of search decides
    // between them.
    WriteGame(defaultGame, game);
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0);
    // The line is 46 characters long with its line break.
    EXPECT_EQ(run.out.substr(0, 46), "Tarrowind directory is the current directory.\n");
    // An empty Override folder shows that nothing was written to the game that lost.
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
    // The fourth archive is an unchanged copy of the add-on's own.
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
    // The dragon lies outside the first 65536 code points: it takes two units in UTF-16 and four
    // bytes in UTF-8, so code that counts on one unit a character would lose the folder.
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
// installation would start without a question. Other options are refused (TypoChangesNothing).
TEST_F(InstallerRun, HelpAndVersionAnswerAndWriteNothing) {
    const std::string folder = FromAddOnFolder();
    struct Case {
        std::vector<std::string> arguments;
        const char* firstLine;
    };
    const Case cases[] = {{{"--help"}, "Usage: quillmere-installer [--uninstall | --check] [GAME_FOLDER]\n"},
                          {{"-h"}, "Usage: quillmere-installer [--uninstall | --check] [GAME_FOLDER]\n"},
                          {{"/?"}, "Usage: quillmere-installer [--uninstall | --check] [GAME_FOLDER]\n"},
                          {{"--uninstall", "--help"}, "Usage: quillmere-installer [--uninstall | --check] [GAME_FOLDER]\n"},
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
    for (const char* promise : {"add-on's folder", "asks before", "README.txt", "--uninstall", "--check", "GAME_FOLDER", "whatever"}) {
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
                           ": " + reason + "\n" +
                           // No Override folder at all: perhaps this is not the game folder.
                           (std::string(reason) == "No such file or directory"
                                ? "If the game is in another folder, name it, in double quotes if its name has spaces:\n  " +
                                      NamingExample(false) + "\n"
                                : "") +
                           kClosing)
        << name;
    EXPECT_EQ(FolderContents(folder), before) << name;
}

TEST_F(InstallerRun, ExplainsWhatToDoWhenTheGameOrItsOverrideFolderIsMissing) {
    // The lines of old, then where it looked and how to name the game folder instead.
    const auto notFound = [&](const std::string& whyNotHere) {
        return "Unable to locate the Tarrowind resource files!\n"
               "Please copy this installer and the Override folder to \n"
               "your Tarrowind directory and then run the installer again.\n"
               "Looked for the game's Resource\\BuildWA.PRX in these folders:\n"
               "  " + ShownFolder(root_ / "addon") + " (the current directory): " + whyNotHere + "\n"
               "  C:\\Program Files\\Tarrowind\\: there is no such folder\n"
               "Or name the game folder, in double quotes if its name has spaces:\n"
               "  " + NamingExample(false) + "\n" + kClosing;
    };
    const RunResult noGame = Install(root_ / "addon");
    EXPECT_EQ(noGame.status, 1);
    EXPECT_EQ(noGame.err, PlatformLine());
    EXPECT_EQ(noGame.out, notFound("it is not there"));

    // A marker that cannot be opened for reading counts as absent.
    fs::create_directories(root_ / "addon/Resource/BuildWA.PRX");
    EXPECT_EQ(Install(root_ / "addon").out, notFound("it cannot be read: Is a directory"));

    // The folder's full path and the system's words follow.
    ExpectOverrideRefused("missing", [](const std::string& o) { fs::remove_all(o); }, "No such file or directory");
}

TEST_F(InstallerRun, ExplainsWhyAReadOnlyOverrideFolderCannotBeWritten) {
    // Read and execute rights still let the folder be listed and entered; only making files in it
    // is denied. This is the other refusal than a folder that is missing, and gives other words
    // from the system.
    ExpectOverrideRefused("read-only",
                          [](const std::string& o) { fs::permissions(o, fs::perms::owner_read | fs::perms::owner_exec); },
                          "Permission denied");
}

TEST_F(InstallerRun, LeavesAnExistingWriteProbeFileAlone) {
    const std::string folder = InGameFolder();
    // An existing file with this name must neither stop the installation nor be emptied or removed
    // by it.
    WriteBytes(folder + "/Override/TempFileZXCVBNM0987", {4, 2});
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes(folder + "/Override/TempFileZXCVBNM0987"), (Bytes{4, 2}));
}

// An add-on file missing: the installer was run from the wrong folder, and says which is right,
// and how to name the game folder from there. "@FOLDER@" stands for the folder it was run in.
std::string AddOnFileMissingReport(const std::string& file, const std::string& reason, const std::string& gameFolder) {
    const std::string report = FailureReport(file, reason);
    return report.substr(0, report.size() - kClosing.size()) +
           "Please run this installer from the add-on's own folder, the one that holds its Override folder.\n"
           "It was run from @FOLDER@; from the add-on's folder, name the game folder:\n"
           "  quillmere-installer \"" + gameFolder + "\"\n" + kClosing;
}
std::string WithFolder(std::string text, const std::string& folder) {
    for (size_t at = text.find("@FOLDER@"); at != std::string::npos; at = text.find("@FOLDER@")) {
        text.replace(at, 8, folder);
    }
    return text;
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
         found + AddOnFileMissingReport("Override\\Quillmere.lvs", "No such file or directory", "@FOLDER@"), ""},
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
        EXPECT_EQ(run.out, WithFolder(c.out, ShownFolder(folder))) << c.name;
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
        {"QuillmereLevels.prx", AddOnFileMissingReport("Override\\QuillmereLevels.prx", "No such file or directory",
                                                       "C:\\Program Files\\Tarrowind")},
        {"Quillmere.lvs", AddOnFileMissingReport(game + "Quillmere.lvs",
                                                 "it is in neither place the installer looks: "
                                                 "Override\\Quillmere.lvs and " + game + "Quillmere.lvs",
                                                 "C:\\Program Files\\Tarrowind")},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/Override/" + c.missing;
        const Bytes kept = ReadBytes(path);
        fs::remove(path);
        const RunResult run = Install(folder);
        EXPECT_EQ(run.status, 1) << c.missing;
        EXPECT_EQ(run.out, "Tarrowind directory is " + kDefaultPrefix + "\n" + WithFolder(c.out, ShownFolder(folder)))
            << c.missing;
        EXPECT_EQ(FolderEntries(defaultGame_ + "/Override"), std::vector<std::string>{}) << c.missing;
        WriteBytes(path, kept);
    }
}

TEST_F(InstallerRun, AddOnLevelFileFallsBackToTheGameOverrideFolder) {
    GameContents game;
    const std::string folder = FromAddOnFolder(game);
    fs::remove(folder + "/Override/Quillmere.lvs");
    // 33 bytes instead of 90, so the archive tells which level file was used. The change to game
    // also makes ExpectInstalled look for this one.
    game.lvs = SampleLevelFile(33);
    WriteBytes(defaultGame_ + "/Override/Quillmere.lvs", game.lvs);
    RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0) << run.out;
    ExpectInstalled(defaultGame_, game);

    // A folder of that name beside the installer is no level file either.
    fs::create_directory(folder + "/Override/Quillmere.lvs");
    // The first run left its archives in the game, so this one asks and needs an answer.
    run = Install(folder, "yes\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, PlatformLine());
    ExpectInstalled(defaultGame_, game);
}

TEST_F(InstallerRun, UnusualArchivesAreInstalledWithTheirWarnings) {
    // Three oddities at once: no LVS 18010, so the level is appended; an XPK 600 too short for the
    // palette; and two RDT 1000 in BuildWG, of which the second stays. Its XPK 1003 has the same
    // id as one of the eight copies, and both are kept.
    GameContents game;
    game.levels = {{"LVL", 18000, 70}, {"LVS", 18011, 50}};
    game.editor = {{"XPK", 600, 3}};  // too short even for the XPK magic
    game.buildWG = {{"RDT", 1000, 10}, {"XPK", 1003, 20}, {"RDT", 1000, 12}};
    const std::string folder = InGameFolder(game);
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0);
    std::string palette;
    // Each of the eight copies fails both checks, and the messages come before the MallWG.PRX line
    // because the copies are prepared before that archive is written.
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
    // Sized once and not grown afterwards, because the list below keeps pointers to the elements.
    // For the same reason the list must not be given to PRXReleaseResourceList: the vector owns
    // these headers.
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
    // The table and offsets are worked out from the headers alone, before there is any data, so
    // the records must follow in the same order and with the same lengths.
    if (file == nullptr || !ok || !PRXWriteArchiveHeaders(file, list)) {
        return false;
    }
    // The small resource is written with real data, so it needs a full resource and not just the
    // header used for the table.
    PRXResource* small = MakeSampleResource(rdt);
    ok = PRXWriteResource(file, small, true);
    PRXReleaseResource(small);
    for (int i = 1; ok && i <= bigCount; ++i) {
        // Moving forward without writing leaves a hole that reads as zeros, and the next header
        // lands where the table says.
        ok = PRXWriteResourceHeader(file, &headers[static_cast<size_t>(i)]) && fseeko(file, bigLength, SEEK_CUR) == 0;
    }
    // Moving past the end does not lengthen a file, so the last resource would lack its data.
    // ftruncate sets the length to the current position; the flush has to come first, because
    // ftruncate works on the descriptor and knows nothing of buffered bytes.
    ok = ok && std::fflush(file) == 0 && ftruncate(fileno(file), ftello(file)) == 0;
    // The close comes first in the expression so that the file is closed even when an earlier step
    // failed.
    return std::fclose(file) == 0 && ok;
}

// The installer copies every resource it does not change as it writes, in pieces, never holding
// an archive whole: its peak memory stays within 16 MiB on a game whose BuildWG.PRX is twenty
// times that. Measured as the peak resident memory of the installer, the one child of this test.
TEST_F(InstallerRun, PeakMemoryStaysWithin16MiBWhateverTheArchivesSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer the installer's shadow memory would count as its own";
#else
    if (IsWindowsProgram() || std::getenv("PRX_TEST_LAUNCHER") != nullptr) {
        GTEST_SKIP() << "the peak measured would be the emulator's, not the installer's";
    }
    const int bigCount = 3;
    const int32_t bigLength = 110000000;
    const GameContents game;
    const std::string folder = InGameFolder(game);
    ASSERT_TRUE(WriteSparseGraphics(folder + "/Resource/BuildWG.PRX", bigCount, bigLength));
    const RunResult run = Install(folder);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, PlatformLine());
    EXPECT_GT(fs::file_size(folder + "/Override/MallWG.PRX"), uintmax_t{bigCount} * uintmax_t{bigLength});
    struct rusage children {};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    const long peakKiB = children.ru_maxrss;  // the largest child's, in KiB on Linux
    EXPECT_LE(peakKiB, 16 * 1024) << "peak resident memory of the installer, KiB";
#endif
}

bool Is32BitWindowsProgram(const std::string& program) {
    const Bytes bytes = ReadBytes(program);
    // The four bytes at 60 to 63 are read next, so a file shorter than 64 bytes is turned away
    // here.
    if (!IsWindowsProgram(program) || bytes.size() < 64) {
        return false;
    }
    const size_t header = GetLE32(bytes, 60);  // where the PE header starts
    // A four-byte signature opens the PE header and the two-byte machine number follows. For i386
    // it is 0x014C, stored low byte first as 4C 01.
    return header + 6 <= bytes.size() && bytes[header + 4] == 0x4C && bytes[header + 5] == 0x01;  // i386
}

// A 32-bit Windows program has 2 GiB of address space unless it is marked large-address-aware,
// which gives it 4 GiB on 64-bit Windows. The installer copies the archives in pieces, so a
// BuildWG.PRX of this size no longer comes near either; the mark stays all the same.
TEST_F(InstallerRun, The32BitWindowsBuildInstallsAGraphicsArchiveOf1Point4GB) {
    if (!Is32BitWindowsProgram(Program())) {
        GTEST_SKIP() << "only a 32-bit Windows build lives in an address space near the size of this archive "
                        "(this is run with the i686 build under wine where 32-bit programs run)";
    }
    // 14 resources of 100000000 bytes make 1.4 GB of data.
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
    // The expected archive is not built here as in the smaller tests; the table and the file's
    // length are checked instead, so the test itself does not need that much memory.
    PRXTOC toc;
    ASSERT_TRUE(PRXReadTableOfContents(written, &toc));
    const int64_t length = PRXFileLength(written);
    std::fclose(written);
    // Entry 0, which stands for no resource, the RDT, the eight copies and 14 big resources make
    // 24.
    ASSERT_EQ(toc.numEntries, 1 + 1 + 8 + bigCount);
    const PRXTOC_Entry& last = toc.entries[toc.numEntries - 1];
    EXPECT_TRUE(PRXTypeEquals(last.type, "XPK"));
    EXPECT_EQ(last.id, 2000 + bigCount);
    EXPECT_EQ(last.length, bigLength);
    // The last record must end exactly where the file does: a cut or padded copy would show here,
    // although its data is not compared. The 28 is its header, which the entry's length leaves
    // out.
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
        // A new disk for each case, since the one before was filled. Where none can be had, whyNot
        // gives the reason and the test is skipped.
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
        // Nothing is filled here: the same number that was free space in the test above is now the
        // longest file allowed, so both tests expect the same stderr text.
        ExpectDiskFullKeepsTheOldArchive(caseRoot / "game", c, [] {}, c.room);
    }
}

TEST_F(InstallerRun, EachArchiveIsOnTheDiskBeforeSuccessIsReported) {
    const std::string folder = InGameFolder();
    RunOptions options;
    options.folder = folder;
    // The system calls are recorded in the order they were made, so positions in that list stand
    // for points in time.
    const TracedRun traced = RunTraced(Program(), {}, options);
    if (!traced.whyNot.empty()) {
        GTEST_SKIP() << traced.whyNot;
    }
    EXPECT_EQ(traced.run.status, 0) << traced.run.err;
    size_t lastSync = 0;
    for (const char* name : {"MallWA.PRX", "MallWG.PRX", "Levels.PRX"}) {
        // Gives the position of the sync for this archive. Each must lie after the one before, so
        // the archives go to the disk in the order in which they are announced.
        const size_t synced = ExpectDurableReplace(traced.calls, std::string("Override/") + name);
        EXPECT_GT(synced, lastSync) << name << " was replaced before the archive before it";
        lastSync = synced;
    }
    // Looks for the call that prints the success line; it has to come after the last sync, or a
    // power cut could undo what was already reported as done.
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
        // Last, and ended: the prompt after it starts on a line of its own.
        bool ended = false;
        EXPECT_EQ(LastLineShown(run.output(), ended), "Interrupted: the game was left unchanged.") << unfinished;
        EXPECT_TRUE(ended) << unfinished << ": " << run.output();
        EXPECT_EQ(FolderContents(folder + "/Override"), before) << unfinished;
    }
}

// The game folder named on the command line, as players type it: with spaces, relative to the
// add-on's folder, with a separator at its end or without, with backslashes at a Windows
// console. The game ends up exactly as an installation found in the default folder leaves it,
// and the add-on's folder holds only the note of where it went.
TEST_F(InstallerRun, InstallsIntoTheGameFolderNamedAsPlayersTypeIt) {
    const GameContents game;
    ASSERT_EQ(Install(FromAddOnFolder(game)).status, 0);
    const auto installed = TreeContents(defaultGame_, false);
    RemoveDefaultGame();
    fs::remove_all(defaultGame_);
    struct Case {
        const char* name;
        std::function<std::string(const std::string& gameFolder)> typed;
        bool windowsOnly;
    };
    const Case cases[] = {
        {"full path with spaces", [](const std::string& g) { return g; }, false},
        {"with a separator at its end", [](const std::string& g) { return g + "/"; }, false},
        {"relative to the add-on's folder", [](const std::string&) { return std::string("../My Games/Tarrowind"); }, false},
        {"with backslashes, in quotes ending in a backslash",
         [](const std::string& g) { return ShownPath(Program(), g) + "\\\""; }, true},
    };
    for (const Case& c : cases) {
        if (c.windowsOnly && !IsWindowsProgram()) {
            continue;
        }
        TempDir caseRoot;
        const std::string gameFolder = caseRoot / "My Games/Tarrowind";
        const std::string addOn = caseRoot / "Quillmere add-on";
        WriteGame(gameFolder, game);
        WriteAddOn(addOn, game);
        const auto addOnBefore = TreeContents(addOn);
        const std::string typed = c.typed(gameFolder);
        const RunResult run = RunWith(addOn, {typed});
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.out;
        std::string prefix = ShownPath(Program(), typed);
        if (prefix.back() == '"') {
            prefix.pop_back();
        }
        if (prefix.back() != '/' && prefix.back() != '\\') {
            prefix += IsWindowsProgram() ? "\\" : "/";
        }
        EXPECT_EQ(run.out, "Tarrowind directory is " + prefix + "\n" + Installing(prefix, "MallWA.PRX") +
                               Installing(prefix, "MallWG.PRX") + Installing(prefix, "Levels.PRX") +
                               Installing(prefix, "QuillmereLevels.prx") + kSuccess)
            << c.name;
        EXPECT_EQ(TreeContents(gameFolder, false), installed) << c.name;
        auto addOnAfter = TreeContents(addOn);
        ASSERT_EQ(addOnAfter.erase("Quillmere-game-folder.txt"), 1u) << c.name << ": the folder named is not noted";
        EXPECT_EQ(addOnAfter, addOnBefore) << c.name;
        const Bytes note = ReadBytes(addOn + "/Quillmere-game-folder.txt");
        const std::string lineEnd = IsWindowsProgram() ? "\r\n" : "\n";
        EXPECT_NE(std::string(note.begin(), note.end()).find(lineEnd + prefix + lineEnd), std::string::npos) << c.name;
    }

    // Named from the game folder itself, it is the current directory, as if nothing were named.
    const std::string folder = InGameFolder(game);
    const auto before = TreeContents(folder);
    const RunResult run = RunWith(folder, {"."});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "Tarrowind directory is the current directory.\n" + Installing("", "MallWA.PRX") +
                           Installing("", "MallWG.PRX") + Installing("", "Levels.PRX") + kSuccess);
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"Override", "Resource"}));
}

// A typo never installs nor uninstalls: an option not known, or a folder with spaces typed
// without quotes, is refused at once, with what was meant and where the options are told; the
// game, installed or not, stays as it was to the byte.
TEST_F(InstallerRun, ATypoChangesNothing) {
    const std::string help = "quillmere-installer --help tells what it takes.\n";
    const auto unknown = [&](const std::string& option, const std::string& meant) {
        return "quillmere-installer does not know the option " + option + ": nothing was changed.\n" +
               (meant.empty() ? "" : "Did you mean " + meant + "?\n") + help;
    };
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    const Case cases[] = {
        {{"--uninstal"}, unknown("--uninstal", "--uninstall")},
        {{"--unistall"}, unknown("--unistall", "--uninstall")},
        {{"-u"}, unknown("-u", "--uninstall")},
        {{"/u"}, unknown("/u", "--uninstall")},
        {{"/U"}, unknown("/U", "--uninstall")},
        {{"--uninstall", "-y"}, unknown("-y", "")},
        {{"--yes", "--uninstall"}, unknown("--yes", "")},
        {{"--helpme"}, unknown("--helpme", "--help")},
        {{"C:\\Program", "Files", "(x86)\\Tarrowind"},
         "Only one game folder can be named, and 3 were: C:\\Program, Files, (x86)\\Tarrowind. Nothing was changed.\n"
         "A folder whose name has spaces goes in double quotes: \"C:\\Program Files (x86)\\Tarrowind\"\n" + help},
        {{"--uninstall", ""}, "The game folder named is empty: nothing was changed.\n" + help},
    };
    const std::string folder = InGameFolder();
    for (const bool installed : {false, true}) {
        if (installed) {
            ASSERT_EQ(Install(folder).status, 0);
        }
        const auto before = TreeContents(folder);
        for (const Case& c : cases) {
            const RunResult run = RunWith(folder, c.arguments, "yes\nyes\n");
            EXPECT_EQ(run.status, 1) << c.arguments.front();
            EXPECT_EQ(run.out, c.out) << c.arguments.front();
            EXPECT_EQ(run.err, "") << c.arguments.front();
            EXPECT_EQ(TreeContents(folder), before) << c.arguments.front() << (installed ? ", installed" : "");
        }
    }
}

// A folder named that holds no game: where the installer looked, why the game is not there, the
// folder to name instead when it is one inside the game folder, and how to name it.
TEST_F(InstallerRun, SaysWhereItLookedInTheFolderNamed) {
    const GameContents game;
    WriteGame(root_ / "game", game);
    fs::create_directories(root_ / "empty");
    const std::string resourceHint = "That is the game's Resource folder: name the folder that holds it.\n";
    const std::string insideHint = "That folder is inside the game folder: name the folder that holds it.\n";
    struct Case {
        std::string folder;
        bool uninstall;
        std::string why;
        std::string hint;
    };
    const Case cases[] = {
        {root_ / "Tarowind", false, "there is no such folder", ""},
        {root_ / "empty", false, "it is not there", ""},
        {root_ / "game/Resource", false, "it is not there", resourceHint},
        {root_ / "game/Override", true, "it is not there", insideHint},
    };
    for (const Case& c : cases) {
        const auto before = TreeContents(root_.path());
        std::vector<std::string> arguments{c.folder};
        if (c.uninstall) {
            arguments.insert(arguments.begin(), "--uninstall");
        }
        const RunResult run = RunWith(root_ / "addon", arguments);
        EXPECT_EQ(run.status, 1) << c.folder;
        const std::string shown = ShownPath(Program(), c.folder) + (IsWindowsProgram() ? "\\" : "/");
        EXPECT_EQ(run.out, "Unable to locate the Tarrowind resource files!\n"
                           "Looked for the game's Resource\\BuildWA.PRX in this folder:\n"
                           "  " + shown + ": " + c.why + "\n" + c.hint +
                               "Name the game folder, in double quotes if its name has spaces:\n"
                               "  " + NamingExample(c.uninstall) + "\n" + kClosing)
            << c.folder;
        EXPECT_EQ(TreeContents(root_.path()), before) << c.folder;
    }
}

// What an earlier run left unfinished beside the files the installer writes, when it was
// stopped without a chance to remove it, goes with the next run, which names each; files of
// other names, and one that a program running now may still be making, stay.
TEST_F(InstallerRun, RemovesWhatAStoppedRunLeftUnfinishedAndSaysSo) {
    const GameContents game;
    TempDir reference;
    const std::string clean = reference / "game";
    WriteGame(clean, game);
    WriteAddOn(clean, game);
    WriteBytes(clean + "/Override/MallWA.PRX", {5});
    ASSERT_EQ(Install(clean, "yes\n").status, 0);
    const auto installed = TreeContents(clean, false);

    const std::string folder = InGameFolder(game);
    WriteBytes(folder + "/Override/MallWA.PRX", {5});
    for (const char* leftover : {"MallWA.PRX.tmp0", "MallWA.PRX.before-Quillmere.tmp1", "Quillmere-installation.txt.tmp0",
                                 "levels.prx.tmp12", "QuillmereLevels.prx.tmp0"}) {
        WriteBytes(folder + "/Override/" + leftover, Bytes(1000, 9));
    }
    auto expected = installed;
    for (const char* other : {"MallWA.PRX.tmp", "MallWA.PRX.tmp0.txt", "Notes.txt.tmp0", "MallWA.PRX.tmp1234"}) {
        WriteBytes(folder + "/Override/" + other, {1});
        expected["Override/" + std::string(other)] = TreeContents(folder, false)["Override/" + std::string(other)];
    }
    fs::create_directory(folder + "/Override/MallWG.PRX.tmp0");
    expected["Override/MallWG.PRX.tmp0"] = "folder";
    const RunResult run = Install(folder, "yes\n");
    EXPECT_EQ(run.status, 0) << run.out;
    const auto removed = [](const std::string& name) {
        return "Removed Override\\" + name + ", left unfinished by an earlier run that was stopped.\n";
    };
    EXPECT_EQ(run.out.substr(0, run.out.find("\nWARNING!")),
              "Tarrowind directory is the current directory.\n" + removed("levels.prx.tmp12") +
                  removed("MallWA.PRX.tmp0") + removed("MallWA.PRX.before-Quillmere.tmp1") +
                  removed("QuillmereLevels.prx.tmp0") + removed("Quillmere-installation.txt.tmp0"));
    EXPECT_EQ(TreeContents(folder, false), expected);

    // One whose file another of our programs holds now may be being written still: it stays, and
    // so does everything else, as the installation cannot take that file either.
    WriteBytes(folder + "/Override/MallWA.PRX.tmp0", Bytes(1000, 9));
    const auto held = TreeContents(folder);
    int lock = -1;
    if (IsWindowsProgram()) {
        WriteBytes(folder + "/Override/MallWA.PRX.lock", {});  // how a Windows program of ours holds it
    } else {
        lock = open((folder + "/Override/MallWA.PRX").c_str(), O_RDONLY);
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
    }
    const RunResult whileHeld = Install(folder, "yes\n");
    if (lock >= 0) {
        close(lock);
    }
    fs::remove(folder + "/Override/MallWA.PRX.lock");
    EXPECT_EQ(whileHeld.status, 1) << whileHeld.out;
    EXPECT_EQ(whileHeld.out.find("Removed "), std::string::npos) << whileHeld.out;
    EXPECT_NE(whileHeld.out.find("another program is changing it"), std::string::npos) << whileHeld.out;
    EXPECT_EQ(TreeContents(folder), held);
}

// Stopped where it could remove nothing (Ctrl-\ at a terminal, as a closed console or a killed
// process stops it), the installer leaves its unfinished archive; the next run removes it.
TEST_F(InstallerRun, TheRunAfterOneStoppedByCtrlBackslashRemovesItsUnfinishedArchive) {
    GameContents game;
    game.buildWA = {{"AIF", 100, 64 << 20}};
    const std::string folder = InGameFolder(game);
    WriteBytes(folder + "/Override/MallWA.PRX", {5});
    const auto before = TreeContents(folder);
    {
        TerminalRun run(Program(), {}, folder);
        ASSERT_TRUE(run.WaitFor("[no]")) << run.output();
        for (int tries = 0; tries < 10 && !run.WaitFor("yes", 2, 1); ++tries) {
            run.Type("yes\r");
        }
        ASSERT_TRUE(WaitUntilExists(folder + "/Override/MallWA.PRX.tmp0", 60)) << run.output();
        run.Type("\x1c");
        run.Finish(60);
    }
    if (!FileExists(folder + "/Override/MallWA.PRX.tmp0")) {
        GTEST_SKIP() << "Ctrl-\\ let the installer remove its unfinished archive on this host";
    }
    const RunResult next = Install(folder, "no\n");
    EXPECT_EQ(next.status, 1);
    EXPECT_EQ(next.out.substr(0, next.out.find("\nWARNING!")),
              "Tarrowind directory is the current directory.\n"
              "Removed Override\\MallWA.PRX.tmp0, left unfinished by an earlier run that was stopped.\n");
    EXPECT_EQ(TreeContents(folder), before);
}
