// Going back: the installer run with --uninstall in game folders it installed into.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/installer_run.h"
#include "tests/run_program.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// The end of the output when everything is back; a run that leaves changed files in place ends
// with other words. Joining kClosing at namespace scope works because that inline constant is
// defined in the included header, ahead of this one, and so is initialised first.
const std::string kUninstalled =
    "\nQuillmere was uninstalled: the game is as it was before Quillmere was installed.\n"
    "To install it again, run quillmere-installer from the add-on's folder.\n" +
    kClosing;

// The tests here share one pattern: make up a game, install into it by the real program, take a
// snapshot with TreeContents, run --uninstall, and compare exit status, output and tree. The
// snapshots hold modification times and read-only marks besides contents, so a file rewritten with
// the same bytes at a later second counts as a difference. GoogleTest makes a new fixture for each
// test, but loops within a test reuse defaultGame_ and must clear it themselves.
class UninstallRun : public InstallerRun {
protected:
    // Names no game folder on the command line, so the program has to find the game from `folder`,
    // which may be the add-on's folder or the game itself. The answers come through `input`.
    RunResult Uninstall(const std::string& folder, const std::string& input) {
        RunOptions options;
        options.folder = folder;
        options.input = input;
        return RunProgram(Program(), {"--uninstall"}, options);
    }
    // The game in its default folder, holding files of the player's own in its Override folder.
    std::string GameWithPlayersFiles(const GameContents& game = GameContents()) {
        // Goes first because it creates the Override folder the player's files are then written
        // into.
        const std::string addOn = FromAddOnFolder(game);
        // MallWA.PRX and Levels.PRX bear names the installer writes, so they are replaced and
        // kept. MallWG.PRX is left absent on purpose, to be a file Quillmere adds, and Notes.txt
        // is one it has no business with.
        WriteBytes(defaultGame_ + "/Override/MallWA.PRX", {'m', 'i', 'n', 'e'});
        // The length matters to the damage test, which cuts the kept copy of this file from 3000
        // to 2999 bytes.
        WriteBytes(defaultGame_ + "/Override/Levels.PRX", Bytes(3000, 7));
        WriteBytes(defaultGame_ + "/Override/Notes.txt", {'n'});
        return addOn;
    }
    // A path as the installer prints it for the default folder, with backslashes on whatever host:
    // Override("Levels.PRX") gives C:\Program Files\Tarrowind\Override\Levels.PRX. It is for
    // comparing output; files on disk are reached through defaultGame_.
    static std::string Override(const char* name) { return kDefaultPrefix + "Override\\" + name; }
};

// Runs whole install and uninstall rounds over both ways of starting the installer, with and
// without files to be replaced. The reference is the tree before the first installation, however
// many follow.
TEST_F(UninstallRun, PutsBackTheWholeGameFolderAsItWasBeforeTheFirstInstallation) {
    // `installations` above 1 makes the installer meet its own files: it must not keep those as if
    // they were the player's, or going back would return Quillmere's files instead of the
    // originals.
    struct Case {
        const char* name;
        bool playersFiles;
        bool fromGameFolder;
        int installations;
    };
    const Case cases[] = {{"add-on folder, empty Override", false, false, 1},
                          {"add-on folder, the player's files", true, false, 1},
                          {"add-on folder, installed twice", true, false, 2},
                          {"game folder, the player's files", true, true, 1},
                          {"game folder, installed twice", true, true, 2}};
    for (const Case& c : cases) {
        TempDir caseRoot;
        std::string folder;
        std::string game;
        if (c.fromGameFolder) {
            folder = game = caseRoot / "game";
            const GameContents contents;
            WriteGame(game, contents);
            WriteAddOn(game, contents);
            // Here the replaced file is MallWG.PRX, while the add-on folder cases replace
            // MallWA.PRX and Levels.PRX, so between them the three archives are each put back at
            // least once.
            if (c.playersFiles) {
                WriteBytes(game + "/Override/MallWG.PRX", {'o', 't', 'h', 'e', 'r'});
            }
        } else {
            folder = c.playersFiles ? GameWithPlayersFiles() : FromAddOnFolder();
            game = defaultGame_;
        }
        // Both snapshots must precede the first installation. In the game folder cases they show
        // the same tree; in the others the second also covers what an installation may leave in
        // the add-on's folder.
        const auto before = TreeContents(game);
        const auto addOnBefore = TreeContents(folder);
        for (int i = 0; i < c.installations; ++i) {
            ASSERT_EQ(Install(folder, "yes\n").status, 0) << c.name;
        }
        // Without this, an installer that did nothing would pass the comparisons with `before`
        // further down.
        ASSERT_NE(TreeContents(game), before) << c.name;
        const RunResult run = Uninstall(folder, "yes\n");
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.out;
        // Compares the tail of the output. The std::min keeps the start position from wrapping
        // below zero when the output is shorter than the message: 10 characters of output give
        // position 0, and the mismatch is reported with the whole text instead of substr throwing.
        EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), kUninstalled.size())), kUninstalled)
            << c.name;
        EXPECT_EQ(TreeContents(game), before) << c.name;
        EXPECT_EQ(TreeContents(folder), addOnBefore) << c.name;
        // This call removes the folder just when the environment variable names one; the
        // remove_all below covers the made-up folder under root_. The add-on's Override goes too,
        // so that the next case starts from newly written files.
        RemoveDefaultGame();
        if (!c.fromGameFolder) {
            fs::remove_all(defaultGame_);
            fs::remove_all(root_ / "addon/Override");
        }
    }
}

// Pins the output to the letter, including the order of the lists. The answers that refuse are run
// one after another on a single installation, which works because each of them must leave the tree
// untouched.
TEST_F(UninstallRun, ListsWhatItPutsBackAndRemovesThenAsks) {
    const std::string addOn = GameWithPlayersFiles();
    ASSERT_EQ(Install(addOn, "yes\n").status, 0);
    const auto installed = TreeContents(defaultGame_);
    // Follows from GameWithPlayersFiles: the two archives that had a forerunner are put back,
    // MallWG.PRX and QuillmereLevels.prx had none and are removed, and the record and the two kept
    // copies go last. Notes.txt is not mentioned, as it is not touched.
    const std::string listing =
        "Tarrowind directory is " + kDefaultPrefix + "\n\n" +
        "These files will be put back as they were before Quillmere was installed:\n" + Override("MallWA.PRX") + "\n" +
        Override("Levels.PRX") + "\n" + "These files, which Quillmere added, will be removed:\n" +
        Override("MallWG.PRX") + "\n" + Override("QuillmereLevels.prx") + "\n" +
        "These files, kept only for going back, will be removed:\n" + Override("Quillmere-installation.txt") + "\n" +
        Override("Quillmere-kept\\MallWA.PRX.kept") + "\n" + Override("Quillmere-kept\\Levels.PRX.kept") + "\n\n" +
        "Do you want to continue uninstalling? (yes or no)? [no] ";
    // Nonsense is asked again; Enter alone, or no, keeps everything.
    for (const char* answer : {"\n", "no\n", "maybe\n\n"}) {
        const RunResult run = Uninstall(addOn, answer);
        EXPECT_EQ(run.status, 1) << answer;
        // "maybe" brings up the question a second time without the lists, and the empty line after
        // it then takes the default, no. The expected text therefore holds the listing once and
        // the question twice.
        const std::string asked = std::string(answer) == "maybe\n\n"
                                      ? listing + "Do you want to continue uninstalling? (yes or no)? [no] "
                                      : listing;
        EXPECT_EQ(run.out, asked + "No files were changed.\n" + kClosing) << answer;
        EXPECT_EQ(TreeContents(defaultGame_), installed) << answer;
    }
    // The short form of yes must be accepted as well.
    const RunResult run = Uninstall(addOn, "y\n");
    EXPECT_EQ(run.status, 0);
    // The record is the last to be removed, after the files it speaks of. Kept copies get no lines
    // of their own here, since they become the files put back.
    EXPECT_EQ(run.out, listing + "Putting back " + Override("MallWA.PRX") + " ...\n" + "Putting back " +
                           Override("Levels.PRX") + " ...\n" + "Removing " + Override("MallWG.PRX") + " ...\n" +
                           "Removing " + Override("QuillmereLevels.prx") + " ...\n" + "Removing " +
                           Override("Quillmere-installation.txt") + " ...\n" + kUninstalled);
    // The error stream carries just the byte order line, so a stray warning there fails the test.
    EXPECT_EQ(run.err, PlatformLine());
}

// A file another program or the player put where Quillmere's was is theirs: named before the
// question, and left as it is, what Quillmere kept of that name staying kept.
TEST_F(UninstallRun, NamesAFileChangedSinceTheInstallationAndLeavesIt) {
    const std::string addOn = GameWithPlayersFiles();
    ASSERT_EQ(Install(addOn, "yes\n").status, 0);
    // Two kinds of change are made: MallWA.PRX had a forerunner that was kept, MallWG.PRX had
    // none. That is why the first warning below tells where the kept copy stays and the second
    // does not.
    WriteBytes(defaultGame_ + "/Override/MallWA.PRX", {'a', 'n', 'o', 't', 'h', 'e', 'r'});
    WriteBytes(defaultGame_ + "/Override/MallWG.PRX", {'e', 'd', 'i', 't'});
    // Taken after the edits, so that the refusal is measured against the changed game and not the
    // freshly installed one.
    const auto changed = TreeContents(defaultGame_);
    const std::string warnings = "\nWARNING! This file has changed since Quillmere installed it:\n" +
                                 Override("MallWA.PRX") + "\nIt is another program's or your own, and is left as it is.\n" +
                                 "What stood there before Quillmere stays kept as " +
                                 Override("Quillmere-kept\\MallWA.PRX.kept") + "\n" +
                                 "\nWARNING! This file has changed since Quillmere installed it:\n" +
                                 Override("MallWG.PRX") + "\nIt is another program's or your own, and is left as it is.\n" +
                                 "\nDo you want to continue uninstalling?";
    RunResult run = Uninstall(addOn, "no\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(warnings), std::string::npos) << run.out;
    EXPECT_EQ(TreeContents(defaultGame_), changed);

    run = Uninstall(addOn, "yes\n");
    EXPECT_EQ(run.status, 0) << run.out;
    // The closing words differ from kUninstalled because the game is not wholly as it was: two
    // files stay as they were edited.
    EXPECT_NE(run.out.find("\nQuillmere was uninstalled: its files are gone and what they replaced is back,\n"
                           "but for the files named above, which were left as they are.\n"),
              std::string::npos)
        << run.out;
    // What each file must have come to: MallWA.PRX holds the later "another" while its kept copy
    // still holds "mine", MallWG.PRX keeps "edit", and the unchanged Levels.PRX has given way to
    // the player's 3000 bytes. The added levels and the record are gone, even though one kept copy
    // remains.
    EXPECT_EQ(ReadBytes(defaultGame_ + "/Override/MallWA.PRX"), (Bytes{'a', 'n', 'o', 't', 'h', 'e', 'r'}));
    EXPECT_EQ(ReadBytes(defaultGame_ + "/Override/Quillmere-kept/MallWA.PRX.kept"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(ReadBytes(defaultGame_ + "/Override/MallWG.PRX"), (Bytes{'e', 'd', 'i', 't'}));
    EXPECT_EQ(ReadBytes(defaultGame_ + "/Override/Levels.PRX"), Bytes(3000, 7));
    EXPECT_FALSE(FileExists(defaultGame_ + "/Override/QuillmereLevels.prx"));
    EXPECT_FALSE(FileExists(defaultGame_ + "/Override/Quillmere-installation.txt"));
}

// Going back must need nothing from the add-on's folder: the record and the kept copies lie in the
// game's own Override folder.
TEST_F(UninstallRun, RunFromTheGameFolderAfterTheAddOnFolderIsGone) {
    const std::string addOn = GameWithPlayersFiles();
    const auto before = TreeContents(defaultGame_);
    ASSERT_EQ(Install(addOn, "yes\n").status, 0);
    // Removes just the Override part. Unless the environment names another place, the default game
    // lies inside the add-on's folder, under addon/C:/Program Files/Tarrowind, and removing the
    // whole folder would take the game along.
    fs::remove_all(addOn + "/Override");
    const RunResult run = Uninstall(defaultGame_, "yes\n");
    EXPECT_EQ(run.status, 0) << run.out;
    // rfind with position 0 can match at the very start alone, so this asks whether the output
    // begins with that line.
    EXPECT_EQ(run.out.rfind("Tarrowind directory is the current directory.\n", 0), 0u) << run.out;
    EXPECT_EQ(TreeContents(defaultGame_), before);
}

// A record or a kept file that cannot be used changes nothing, and the player is told what is
// wrong, which kept files there are, and how to finish by hand.
TEST_F(UninstallRun, ChangesNothingWhenNothingIsInstalledOrWhatWasKeptIsDamaged) {
    // `damage` is applied to a complete installation, and `file` and `reason` are what the failure
    // report must then name. `file` is given relative to the Override folder, with backslashes, as
    // it is printed.
    struct Case {
        const char* name;
        std::function<void(const std::string& overrideFolder)> damage;
        std::string file;  // empty: nothing was installed
        std::string reason;
        std::vector<const char*> kept;  // what is left kept, in its order
    };
    const std::string record = "Quillmere-installation.txt";
    const std::string damagedRecord = "it is not a record of a Quillmere installation, or it is damaged";
    // In alphabetical order, unlike the uninstallation's own lists, which name MallWA.PRX before
    // Levels.PRX.
    const std::vector<const char*> bothKept{"Levels.PRX.kept", "MallWA.PRX.kept"};
    // Edits the record as text but reads and writes it as bytes, so that nothing but the intended
    // edit changes and its line ends stay as the installer wrote them.
    const auto editRecord = [](const std::string& o, const std::function<void(std::string&)>& edit) {
        const Bytes bytes = ReadBytes(o + "/Quillmere-installation.txt");
        std::string text(bytes.begin(), bytes.end());
        edit(text);
        WriteBytes(o + "/Quillmere-installation.txt", Bytes(text.begin(), text.end()));
    };
    // The first case removes the record alone: with Quillmere's files still in place, the program
    // must say there is nothing to uninstall, as it goes by the record. The next four damage the
    // record and the rest a kept copy, by loss, by length (3000 bytes to 2999, 4 to 5) and by one
    // changed letter, "mine" to "minE".
    const Case cases[] = {
        {"never installed", [](const std::string& o) { fs::remove(o + "/Quillmere-installation.txt"); }, "", "", {}},
        {"record damaged", [](const std::string& o) { WriteBytes(o + "/Quillmere-installation.txt", {'x', '\n'}); },
         record, damagedRecord, bothKept},
        {"record emptied", [](const std::string& o) { WriteBytes(o + "/Quillmere-installation.txt", {}); }, record,
         "it is empty", bothKept},
        {"record names another file",
         [&](const std::string& o) {
             // The search includes the newline before the name, so it finds the start of a line,
             // and + 1 steps over that newline. The 10 characters replaced are exactly
             // "MallWG.PRX"; the new name points out of the Override folder and must be refused as
             // damage.
             editRecord(o, [](std::string& t) { t.replace(t.find("\nMallWG.PRX ") + 1, 10, "../Game.exe"); });
         },
         record, damagedRecord, bothKept},
        {"a line taken out of the record",
         [&](const std::string& o) {
             editRecord(o, [](std::string& t) {
                 // Erases from the first letter of the line through its newline, leaving the
                 // neighbouring lines whole. The record then reads well line by line, and just the
                 // count, 3 of 4, shows the loss.
                 const size_t line = t.find("\nLevels.PRX ") + 1;
                 t.erase(line, t.find('\n', line) + 1 - line);
             });
         },
         record, "it names 3 of the 4 files Quillmere wrote: a line was taken out of it", bothKept},
        {"kept copy missing", [](const std::string& o) { fs::remove(o + "/Quillmere-kept/Levels.PRX.kept"); },
         "Quillmere-kept\\Levels.PRX.kept", "it is gone: the file that stood there before Quillmere cannot be put back",
         {"MallWA.PRX.kept"}},
        {"kept copy cut short", [](const std::string& o) { fs::resize_file(o + "/Quillmere-kept/Levels.PRX.kept", 2999); },
         "Quillmere-kept\\Levels.PRX.kept",
         "it is not the file that stood there before Quillmere: it was changed or cut short", bothKept},
        {"kept copy one byte longer",
         [](const std::string& o) { fs::resize_file(o + "/Quillmere-kept/MallWA.PRX.kept", 5); },
         "Quillmere-kept\\MallWA.PRX.kept",
         "it is not the file that stood there before Quillmere: it was changed or cut short", bothKept},
        // Its length as it was: only its bytes tell it is not what stood there.
        {"kept copy changed at its own length",
         [](const std::string& o) { WriteBytes(o + "/Quillmere-kept/MallWA.PRX.kept", {'m', 'i', 'n', 'E'}); },
         "Quillmere-kept\\MallWA.PRX.kept",
         "it is not the file that stood there before Quillmere: it was changed or cut short", bothKept},
    };
    for (const Case& c : cases) {
        const std::string addOn = GameWithPlayersFiles();
        ASSERT_EQ(Install(addOn, "yes\n").status, 0) << c.name;
        c.damage(defaultGame_ + "/Override");
        // Taken after the damage, so the comparison at the end proves that the refusal neither
        // repaired nor removed anything.
        const auto damaged = TreeContents(defaultGame_);
        const RunResult run = Uninstall(addOn, "yes\n");
        EXPECT_EQ(run.status, 1) << c.name;
        const std::string found = "Tarrowind directory is " + kDefaultPrefix + "\n";
        // With no record the program ends without a failure report or advice on going back by
        // hand, and does not list the kept copies, though they are still on the disk.
        if (c.file.empty()) {
            EXPECT_EQ(run.out, found + "There is nothing to uninstall: this game holds no record of a Quillmere "
                                       "installation:\n" +
                                   Override("Quillmere-installation.txt") + "\nNo files were changed.\n" + kClosing)
                << c.name;
        } else {
            // The list must show what is really there: when the copy of Levels.PRX is missing,
            // MallWA.PRX.kept stands alone.
            std::string kept = "These files are kept of what Quillmere replaced:\n";
            for (const char* name : c.kept) {
                kept += Override(("Quillmere-kept\\" + std::string(name)).c_str()) + "\n";
            }
            EXPECT_EQ(run.out, found + "Uninstallation failed while reading or writing file " + Override(c.file.c_str()) +
                                   "\nReason: " + c.reason +
                                   "\nThe game was left unchanged: Quillmere is still installed.\n" + kept +
                                   "To go back by hand: delete Quillmere's MallWA.PRX, MallWG.PRX, Levels.PRX and\n"
                                   "QuillmereLevels.prx from the Override folder, move each kept file back there\n"
                                   "under its first name (Quillmere-kept\\MallWA.PRX.kept becomes MallWA.PRX),\n"
                                   "then delete Quillmere-installation.txt.\n" +
                                   kClosing)
                << c.name;
        }
        EXPECT_EQ(TreeContents(defaultGame_), damaged) << c.name;
        // The next case writes and installs its game anew; a leftover of this damaged one would
        // otherwise be taken for the player's files.
        fs::remove_all(defaultGame_);
    }
}

// Needs a disk of its own that can be made read-only, and is skipped with the reason where the
// host does not allow that.
TEST_F(UninstallRun, OnAReadOnlyDiskChangesNothingAndSaysWhy) {
    SmallDisk disk(4096);
    if (!disk.whyNot().empty()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const std::string game = disk / "game";
    const GameContents contents;
    WriteGame(game, contents);
    WriteAddOn(game, contents);
    WriteBytes(game + "/Override/MallWA.PRX", {'m', 'i', 'n', 'e'});
    ASSERT_EQ(Install(game, "yes\n").status, 0);
    // The installation and this snapshot have to come before MakeReadOnly, since nothing can be
    // written to the disk afterwards.
    const auto installed = TreeContents(game);
    const std::string whyNot = disk.MakeReadOnly();
    if (!whyNot.empty()) {
        GTEST_SKIP() << whyNot;
    }
    const RunResult run = Uninstall(game, "yes\n");
    EXPECT_EQ(run.status, 1);
    // The folder as the program sees its current folder; wine shows the disk as drive Z: and
    // says that it may not write there.
    const bool windows = IsWindowsProgram();
    // The report names the Override folder itself and not a file in it. The path is made canonical
    // on other hosts because the program reports its current folder with links resolved.
    const std::string shown = windows ? "Z:" + ShownPath(Program(), game + "/Override")
                                      : fs::canonical(game).string() + "/Override";
    // The whole output is compared, so this also proves that the failure comes before any list or
    // question: the "yes" piped in is not asked for.
    EXPECT_EQ(run.out, "Tarrowind directory is the current directory.\n"
                       "Uninstallation failed while reading or writing file " +
                           shown + "\nReason: " + (windows ? "Permission denied" : "Read-only file system") +
                           "\n"
                           "The game was left unchanged: Quillmere is still installed.\n" +
                           kClosing);
    EXPECT_EQ(TreeContents(game), installed);
}

// Going back only moves files within their folder, and removes: a full disk does not stop it.
TEST_F(UninstallRun, OnAFullDiskGoesBackWholeAsItOnlyMovesFiles) {
    SmallDisk disk(8192);
    if (!disk.whyNot().empty()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const std::string game = disk / "game";
    const GameContents contents;
    WriteGame(game, contents);
    WriteAddOn(game, contents);
    // Each file is 1 << 20 = 1048576 bytes, so putting them back by copying would need room that
    // the filled disk does not have. Moving needs none, and it keeps the modification times that
    // `before` holds.
    WriteBytes(game + "/Override/MallWA.PRX", Bytes(1 << 20, 1));
    WriteBytes(game + "/Override/Levels.PRX", Bytes(1 << 20, 2));
    const auto before = TreeContents(game);
    ASSERT_EQ(Install(game, "yes\n").status, 0);
    // The disk is filled after the installation, which does need room for its new archives.
    disk.FillLeaving(0);
    const auto filler = TreeContents(game);
    const RunResult run = Uninstall(game, "yes\n");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), kUninstalled.size())), kUninstalled) << run.out;
    // Starts from the original tree and adds entries that appeared since, outside Override, as
    // these can come from filling the disk. New entries under Override/ are left out: they are
    // Quillmere's, and if one survives, the comparison fails.
    auto expected = before;
    for (const auto& entry : filler) {
        if (before.count(entry.first) == 0 && entry.first.rfind("Override/", 0) != 0) {
            expected.insert(entry);  // what filled the disk, outside the game's folders
        }
    }
    EXPECT_EQ(TreeContents(game), expected);
}

// Drives the program through a terminal and interrupts it at four moments. Where exactly the
// interrupt lands is a matter of timing, so for three of them both outcomes are allowed, but a
// mixture of the two is not.
TEST_F(UninstallRun, CtrlCLeavesItInstalledOrWhollyBack) {
    GameContents game;
    const std::string folder = InGameFolder(game);
    // Large enough to be interrupted while each is read again after the question.
    WriteBytes(folder + "/Override/MallWA.PRX", Bytes(48 << 20, 1));
    // 48 << 20 is 50331648 bytes, the same as for the file above.
    WriteBytes(folder + "/Override/Levels.PRX", Bytes(48 << 20, 2));
    const auto before = TreeContents(folder);
    ASSERT_EQ(Install(folder, "yes\n").status, 0);
    const auto installed = TreeContents(folder);
    // At the question, at once after the answer (while the files are read again), as the files
    // begin to move, and as what was put aside is removed: each leaves the game installed, or
    // wholly back and says so.
    for (const char* moment : {"[no]", "yes", "Putting back", "Removing"}) {
        // An earlier moment may have ended with the game wholly back, which leaves nothing to
        // uninstall; Quillmere is then installed again.
        if (TreeContents(folder) == before) {
            ASSERT_EQ(Install(folder, "yes\n").status, 0) << moment;
        }
        TerminalRun run(Program(), {"--uninstall"}, folder);
        ASSERT_TRUE(run.WaitFor("[no]")) << run.output();
        if (std::string(moment) != "[no]") {
            // The question itself contains "(yes or no)", so a first "yes" in the output proves
            // nothing; the echo of the typed answer brings the second. The answer is typed again,
            // up to ten times, until that shows.
            for (int tries = 0; tries < 10 && !run.WaitFor("yes", 2, 1); ++tries) {
                run.Type("yes\r");
            }
        }
        if (std::string(moment) == "Putting back" || std::string(moment) == "Removing") {
            // Waits for the first line of that step, so the interrupt arrives when files have
            // begun to move or to be removed. For "yes" there is no such wait, and it follows
            // straight upon the answer.
            ASSERT_TRUE(run.WaitFor(moment, 1, 60)) << run.output();
        }
        // The character a terminal sends for Ctrl-C. The output is judged after Finish, when the
        // program has had its time to restore or complete the game and say so.
        run.Type("\x03");
        run.Finish(60);
        // The line that says what was left is the last, and ends: the prompt after it starts on
        // a line of its own.
        bool ended = false;
        EXPECT_EQ(LastLineShown(run.output(), ended).rfind("Interrupted: ", 0), 0u) << moment << ": " << run.output();
        EXPECT_TRUE(ended) << moment << ": " << run.output();
        const auto after = TreeContents(folder);
        if (after == installed) {
            EXPECT_NE(run.output().find("Interrupted: the game was left unchanged: Quillmere is still installed."), std::string::npos)
                << moment << ": " << run.output();
        } else {
            EXPECT_EQ(after, before) << moment << ": neither installed nor wholly back: " << run.output();
            // If the success message was already out when the interrupt came, the words about
            // completing are not asked for.
            if (run.output().find("Quillmere was uninstalled") == std::string::npos) {
                EXPECT_NE(run.output().find("Interrupted: the uninstallation was completed."), std::string::npos)
                    << moment << ": " << run.output();
            }
        }
        // At the question nothing has been agreed to, so here the game must still be installed;
        // being wholly back would be wrong.
        if (std::string(moment) == "[no]") {
            EXPECT_EQ(after, installed);
        }
    }
}

// On a host whose names have case, the game's folders and files are found whatever theirs, and a
// file of another mod that differs from Quillmere's only in case is the same file to the game:
// replaced (never left beside Quillmere's, which the game could not tell apart), kept, and put
// back, so that going back gives the whole tree as it was, names and bytes alike.
TEST_F(UninstallRun, CaseVariantsAreTheGamesOwnFilesInstalledKeptAndPutBack) {
    const auto rename = [](const std::string& from, const std::string& to) { fs::rename(from, to); };
    // `change` renames parts of a game already written and may be empty, which is why it is tested
    // before the call. `othersFiles` are written after it.
    struct Case {
        const char* name;
        std::function<void(const std::string& game)> change;
        std::vector<std::string> othersFiles;  // in the Override folder as it is named then
    };
    const Case cases[] = {
        {"a lower-case override folder", [&](const std::string& g) { rename(g + "/Override", g + "/override"); }, {}},
        {"RESOURCE and its archives in capitals",
         [&](const std::string& g) {
             // The folder is renamed first and the archives inside it next, under the new path:
             // BuildWA.PRX becomes BUILDWA.PRX.
             rename(g + "/Resource", g + "/RESOURCE");
             for (const char* name : {"BuildWA", "BuildWG", "CreditWG", "Editor", "Levels"}) {
                 std::string upper = name;
                 std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
                 rename(g + "/RESOURCE/" + name + ".PRX", g + "/RESOURCE/" + upper + ".PRX");
             }
         },
         {}},
        {"another mod's mallwg.prx and levels.prx", nullptr, {"mallwg.prx", "levels.prx"}},
        {"another mod's MALLWA.PRX in a lower-case override",
         [&](const std::string& g) { rename(g + "/Override", g + "/override"); }, {"MALLWA.PRX"}},
    };
    const GameContents contents;
    for (const Case& c : cases) {
        TempDir caseRoot;
        const std::string game = caseRoot / "game";
        WriteGame(game, contents);
        WriteAddOn(game, contents);
        // Done after the add-on is written, so that its files move along with a renamed Override
        // folder.
        if (c.change) {
            c.change(game);
        }
        // Follows the name `change` left behind, so that the test does not create a second
        // Override folder beside the first.
        const std::string override = FileExists(game + "/override") ? game + "/override" : game + "/Override";
        std::vector<Bytes> othersBytes;
        for (const std::string& name : c.othersFiles) {
            // Gives each file its own length and letter: the first is 700 times 'a', the second
            // 701 times 'b'. The search for kept copies can then tell them apart by content.
            othersBytes.push_back(Bytes(700 + othersBytes.size(), static_cast<uint8_t>('a' + othersBytes.size())));
            WriteBytes(override + "/" + name, othersBytes.back());
        }
        const auto before = TreeContents(game);
        const RunResult installed = Install(game, "yes\n");
        ASSERT_EQ(installed.status, 0) << c.name << ": " << installed.out;
        // What the game sees: one file under each name, Quillmere's.
        const auto names = NamesWhateverTheirCase(override);
        // Two names under one lower-case form, such as mallwg.prx and MallWG.PRX, would mean that
        // the other mod's file was left beside Quillmere's.
        for (const auto& form : names) {
            EXPECT_EQ(form.second.size(), 1u) << c.name << ": " << form.second.front() << " and " << form.second.back();
        }
        // Keyed by lower-case name, because the case the installer gives the written file is left
        // open; its bytes are not.
        const std::map<std::string, Bytes> quillmeres = {{"mallwa.prx", ArchiveBytes(contents.buildWA)},
                                                          {"mallwg.prx", ExpectedGraphics(contents)},
                                                          {"levels.prx", ExpectedLevels(contents)}};
        for (const auto& file : quillmeres) {
            ASSERT_EQ(names.count(file.first), 1u) << c.name << ": " << file.first;
            EXPECT_EQ(ReadBytes(override + "/" + names.at(file.first).front()), file.second) << c.name << ": " << file.first;
        }
        // The other mod's files are kept somewhere, byte for byte.
        for (const Bytes& bytes : othersBytes) {
            bool kept = false;
            // Searches the whole game by content, so the test does not depend on the name or
            // folder under which the copy is kept.
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(game)) {
                kept = kept || (entry.is_regular_file() && ReadBytes(entry.path().string()) == bytes);
            }
            EXPECT_TRUE(kept) << c.name << ": another mod's file of " << bytes.size() << " bytes was lost";
        }
        const RunResult run = Uninstall(game, "yes\n");
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.out;
        EXPECT_EQ(TreeContents(game), before) << c.name;
    }
}

// Installed into a folder the player named, Quillmere is found again by going back from the
// add-on's folder without naming it ("Uninstall Quillmere.cmd" runs just that), and the add-on's
// folder is left as it was; a game folder moved since is told among the folders looked in.
TEST_F(UninstallRun, FindsTheGameFolderItWasInstalledIntoFromTheAddOnFolder) {
    const GameContents contents;
    // A relative `typed` is resolved from the folder the installer runs in, here the add-on's:
    // Quillmere/../My Games/Tarrowind leads to My Games/Tarrowind beside it.
    struct Case {
        const char* name;
        std::string typed;  // relative to the case's folder, "" for the full path
        bool namedAgain;    // named at going back too
    };
    const Case cases[] = {{"full path with spaces", "", false},
                          {"relative", "../My Games/Tarrowind", false},
                          {"named again to go back", "", true}};
    for (const Case& c : cases) {
        TempDir caseRoot;
        const std::string game = caseRoot / "My Games/Tarrowind";
        const std::string addOn = caseRoot / "Quillmere";
        WriteGame(game, contents);
        WriteAddOn(addOn, contents);
        WriteBytes(game + "/Override/MallWG.PRX", {'m', 'o', 'd'});
        const auto before = TreeContents(game);
        const auto addOnBefore = TreeContents(addOn);
        const std::string typed = c.typed.empty() ? game : c.typed;
        // The path is passed as one argument, so its space does not split it. The "yes" is for
        // replacing MallWG.PRX, written above as another mod's file.
        ASSERT_EQ(RunWith(addOn, {typed}, "yes\n").status, 0) << c.name;
        ASSERT_NE(TreeContents(game), before) << c.name;
        std::vector<std::string> arguments{"--uninstall"};
        if (c.namedAgain) {
            arguments.push_back(typed);
        }
        const RunResult run = RunWith(addOn, arguments, "yes\n");
        EXPECT_EQ(run.status, 0) << c.name << ": " << run.out;
        // The game folder is shown as it was typed, so a relative path stays relative, even when
        // --uninstall is run without it and the program has to recall it.
        std::string prefix = ShownPath(Program(), typed) + (IsWindowsProgram() ? "\\" : "/");
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "Tarrowind directory is " + prefix + "\n") << c.name;
        EXPECT_EQ(run.out.substr(run.out.size() - std::min(run.out.size(), kUninstalled.size())), kUninstalled)
            << c.name;
        EXPECT_EQ(TreeContents(game), before) << c.name;
        // Whatever the installation left in the add-on's folder to find the game by must be gone
        // as well.
        EXPECT_EQ(TreeContents(addOn), addOnBefore) << c.name;
    }

    // The game moved since: the folder noted is among those looked in, and nothing changes.
    TempDir caseRoot;
    const std::string game = caseRoot / "Tarrowind";
    const std::string addOn = caseRoot / "Quillmere";
    WriteGame(game, contents);
    WriteAddOn(addOn, contents);
    // Runs without any answer: the game's Override folder is empty, so there is nothing to ask
    // about replacing.
    ASSERT_EQ(RunWith(addOn, {game}).status, 0);
    fs::rename(game, caseRoot / "Tarrowind 2");
    // Covers the moved game and the add-on's folder together, so a failed search may not alter
    // what was noted there either.
    const auto moved = TreeContents(caseRoot.path());
    const RunResult run = RunWith(addOn, {"--uninstall"}, "yes\n");
    EXPECT_EQ(run.status, 1);
    const std::string noted = ShownPath(Program(), game) + (IsWindowsProgram() ? "\\" : "/");
    // The folders are listed in the order current folder, noted folder, default folder. The last
    // line about a missing folder holds because SetUp clears a shared default folder and this test
    // creates none.
    EXPECT_EQ(run.out, "Unable to locate the Tarrowind resource files!\n"
                       "Please copy this installer and the Override folder to \n"
                       "your Tarrowind directory and then run the installer again.\n"
                       "Looked for the game's Resource\\BuildWA.PRX in these folders:\n"
                       "  " + ShownFolder(addOn) + " (the current directory): it is not there\n"
                       "  " + noted + " (where Quillmere was installed from here): there is no such folder\n"
                       "  C:\\Program Files\\Tarrowind\\: there is no such folder\n"
                       "Or name the game folder, in double quotes if its name has spaces:\n"
                       "  " + NamingExample(true) + "\n" + kClosing);
    EXPECT_EQ(TreeContents(caseRoot.path()), moved);
}

}  // namespace
