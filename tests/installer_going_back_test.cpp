// Going back among other mods and a running game: other mods' files before, between and after
// two installations, a game updated between them, a record an editor saved, a file in use, a file
// changed while the question is open, two uninstallers at once, and --check. Each compares the
// whole game tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/installer_run.h"
#include "tests/run_program.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

using Tree = std::map<std::string, std::string>;

// Built from the whole range rather than from a C string, so a zero byte doesn't cut the text
// short and BytesOf gives back the same length.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The record as the installers before this one wrote it: kept files beside their names, no
// place, no sources, no count.
void MakeFirstKindOfRecord(const std::string& game) {
    // Works on a game with a finished installation: it rewrites the record in place and moves the
    // kept files to match, since a record and its kept files have to agree for going back to work.
    const std::string override = game + "/Override/";
    std::string text = Text(ReadBytes(override + "Quillmere-installation.txt"));
    std::string first = "Quillmere installation record 1\n";
    // The present heading is skipped, as the older one already stands in first. The loop then
    // counts on the record's last line ending in a newline, because each pass steps just past the
    // newline it found.
    size_t at = text.find('\n') + 1;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // rfind with position 0 matches only at the start of the line, and the space in each word
        // keeps a line for a file named, say, files.PRX from being dropped.
        if (line.rfind("source ", 0) == 0 || line.rfind("files ", 0) == 0 || line.rfind("earlier ", 0) == 0) {
            continue;
        }
        // A line that names a kept copy has its last word as the place. The file moves from
        // Quillmere-kept/Levels.PRX.kept to Levels.PRX.before-Quillmere, and the place is erased
        // with the space before it, so a line ending in "kept X" now ends in "kept". Only the
        // unnumbered .kept name is handled, so a copy numbered .2.kept doesn't fit here.
        const size_t kept = line.find(" kept ");
        if (kept != std::string::npos) {
            const size_t place = line.rfind(' ');
            const std::string name = line.substr(0, line.find(' '));
            fs::rename(override + "Quillmere-kept/" + name + ".kept", override + name + ".before-Quillmere");
            line.erase(place);
        }
        first += line + "\n";
    }
    // This form of remove throws on a folder that still holds something, so a kept file the loop
    // failed to move ends the test here.
    fs::remove(override + "Quillmere-kept");  // only when it is left empty
    WriteBytes(override + "Quillmere-installation.txt", BytesOf(first));
}

// What an editor on Windows leaves: CR LF line ends and blank lines.
void EditRecordAsAnEditorWould(const std::string& game) {
    const std::string path = game + "/Override/Quillmere-installation.txt";
    // A blank line comes first of all, ahead of the heading, so the uninstaller can't count on the
    // heading being the first line. "a\nb\n" becomes "\r\na\r\n\r\nb\r\n\r\n".
    std::string edited = "\r\n";
    for (const char c : Text(ReadBytes(path))) {
        edited += c == '\n' ? std::string("\r\n\r\n") : std::string(1, c);
    }
    WriteBytes(path, BytesOf(edited));
}

// Fixture for the tests here. Game() lays out a fresh game and Run() takes the program through one
// whole run in it, so a test is a chain of runs with snapshots of the tree between them.
class GoingBack : public InstallerRun {
protected:
    // The answers are handed over in advance and the call returns when the program has ended. A
    // test that has to act while the question is open uses TerminalRun instead.
    RunResult Run(const std::string& folder, const std::vector<std::string>& arguments, const std::string& input) {
        RunOptions options;
        options.folder = folder;
        options.input = input;
        return RunProgram(Program(), arguments, options);
    }
    // The path is the same on each call and the folder is wiped first, so cases in a loop don't
    // see each other's files, and a game from an earlier call is gone. Game and add-on are written
    // from the same contents.
    std::string Game(const GameContents& contents = GameContents()) {
        const std::string game = root_ / "game";
        fs::remove_all(game);
        WriteGame(game, contents);
        WriteAddOn(game, contents);
        return game;
    }
};

// One story of a game, run by the loop below in this order: before, snapshot, install, between,
// snapshot, install again, after, snapshot, uninstall. A null step is skipped, and a null between
// also means there is no second installation. With a null expect the tree has to come back exactly
// as it was after the before step.
struct Scenario {
    const char* name;
    std::function<void(const std::string& game)> before;   // before the first installation
    std::function<void(const std::string& game)> between;  // null: installed once
    std::function<void(const std::string& game)> after;    // after the last installation
    std::vector<std::string> toldAtLastInstallation;
    std::vector<std::string> toldAtUninstallation;
    // What going back leaves, from the tree as it was before the first installation, and the
    // trees before the last installation and before going back.
    std::function<void(const Tree& beforeLast, const Tree& atGoingBack, Tree& expected)> expect;
    // Compared both ways: true demands the line and false forbids it. Scenarios that end their
    // list at expect get true.
    bool asBefore = true;  // the success line may say the game is as it was
};

TEST_F(GoingBack, OtherModsBeforeBetweenAndAfterTwoInstallationsKeepTheirFiles) {
    const Bytes players{'p', 'l', 'a', 'y', 'e', 'r'};
    const Bytes modB{'m', 'o', 'd', ' ', 'B'};
    const Bytes modC{'m', 'o', 'd', ' ', 'C'};
    // Makes the parent folders too, because a scenario may write into Override/Quillmere-kept
    // before an installation has made it.
    const auto write = [](const std::string& game, const std::string& name, const Bytes& bytes) {
        fs::create_directories(fs::path(game + "/" + name).parent_path());
        WriteBytes(game + "/" + name, bytes);
    };
    // The sample game with one more level. The update scenario writes it over Resource/Levels.PRX
    // between the installations, expects Override/Levels.PRX to be built from it, and expects the
    // update to outlive the uninstallation.
    GameContents updated;
    updated.levels.push_back({"LVL", 18030, 40});
    const Scenario scenarios[] = {
        {"a mod replaces MallWG.PRX between two installations",
         [&](const std::string& g) { write(g, "Override/MallWG.PRX", players); },
         [&](const std::string& g) { write(g, "Override/MallWG.PRX", modB); },
         nullptr,
         {"Override\\MallWG.PRX as Quillmere-kept\\MallWG.PRX.2.kept (WARNING! changed since Quillmere installed it)\n",
          "These were written by an earlier Quillmere installation, and are replaced:\nOverride\\MallWA.PRX\n"
          "Override\\Levels.PRX\n"},
         {"These files, kept before an earlier installation, stay where they are:\n"
          "Override\\Quillmere-kept\\MallWG.PRX.kept\n"},
         [&](const Tree& last, const Tree&, Tree& t) {
             // What stood there before Quillmere's latest write is back; the player's, replaced
             // by the mod, stays kept, as it was.
             t["Override/Quillmere-kept"] = "folder";
             // This line has to come before the next one: t still holds the player's entry under
             // MallWG.PRX, and the next line replaces it with mod B's. The first installation kept
             // the player's file as .kept, the second kept mod B's as .2.kept, and going back uses
             // up only the second.
             t["Override/Quillmere-kept/MallWG.PRX.kept"] = t["Override/MallWG.PRX"];
             t["Override/MallWG.PRX"] = last.at("Override/MallWG.PRX");
         },
         false},
        {"a mod replaces MallWG.PRX after the installation", nullptr, nullptr,
         [&](const std::string& g) { write(g, "Override/MallWG.PRX", modC); },
         {},
         {"WARNING! This file has changed since Quillmere installed it:\nOverride\\MallWG.PRX\n"
          "It is another program's or your own, and is left as it is.\n"},
         [&](const Tree&, const Tree& now, Tree& t) { t["Override/MallWG.PRX"] = now.at("Override/MallWG.PRX"); },
         false},
        {"the player's own names beside the archives and in the kept-files folder",
         [&](const std::string& g) {
             // Both names a kept copy could take, the older and the present one, already belong to
             // the player. Mod B's file therefore has to be kept as MallWG.PRX.2.kept, and with a
             // null expect the player's two files must come through untouched.
             write(g, "Override/MallWG.PRX", modB);
             write(g, "Override/MallWG.PRX.before-Quillmere", players);
             write(g, "Override/Quillmere-kept/MallWG.PRX.kept", players);
         },
         nullptr, nullptr, {"Override\\MallWG.PRX as Quillmere-kept\\MallWG.PRX.2.kept\n"}, {}, nullptr},
        {"the player's read-only file, with its time",
         [&](const std::string& g) {
             // The content is written first, since the file is closed to writing once the
             // permissions are removed. A time 400 days back can't be mistaken for that of a copy
             // made during the test.
             write(g, "Override/MallWA.PRX", players);
             fs::last_write_time(g + "/Override/MallWA.PRX", fs::last_write_time(g + "/Override/MallWA.PRX") -
                                                                std::chrono::hours(24 * 400));
             fs::permissions(g + "/Override/MallWA.PRX", fs::perms::owner_write | fs::perms::group_write |
                                                             fs::perms::others_write,
                             fs::perm_options::remove);
         },
         [&](const std::string& g) {
             // Kept as it was, time and mark alike.
             Tree kept = TreeContents(g);
             // This step only looks, but as it isn't null it also brings a second installation,
             // which must not disturb the kept copy. The entry has to start with the player's
             // content, with the mark further on. A missing copy reads as an empty string through
             // operator[], so the test reports a failure instead of throwing.
             EXPECT_EQ(kept["Override/Quillmere-kept/MallWA.PRX.kept"].rfind(ContentOf(players), 0), 0u);
             EXPECT_NE(kept["Override/Quillmere-kept/MallWA.PRX.kept"].find("read-only"), std::string::npos);
         },
         nullptr, {}, {}, nullptr},
        {"the game updated between two installations",
         [&](const std::string& g) { write(g, "Override/MallWA.PRX", players); },
         [&](const std::string& g) { ASSERT_TRUE(WriteSampleArchive(g + "/Resource/Levels.PRX", updated.levels)); },
         [&](const std::string& g) {
             // Rebuilt from the game as it is now.
             EXPECT_EQ(ReadBytes(g + "/Override/Levels.PRX"), ExpectedLevels(updated));
         },
         {"These were written by an earlier Quillmere installation, and are replaced:\nOverride\\MallWA.PRX\n"
          "Override\\MallWG.PRX\nOverride\\Levels.PRX\n"},
         {},
         [&](const Tree& last, const Tree&, Tree& t) { t["Resource/Levels.PRX"] = last.at("Resource/Levels.PRX"); }},
        {"a record an editor saved with CR LF and blank lines",
         [&](const std::string& g) { write(g, "Override/Levels.PRX", players); }, nullptr, EditRecordAsAnEditorWould,
         {}, {}, nullptr},
        {"a record of the first installers", [&](const std::string& g) { write(g, "Override/Levels.PRX", players); },
         nullptr, MakeFirstKindOfRecord, {},
         {"These files, kept only for going back, will be removed:\nOverride\\Quillmere-installation.txt\n"
          "Override\\Levels.PRX.before-Quillmere\n"},
         nullptr},
    };
    // A failed ASSERT in this loop leaves the whole test, since later steps make no sense without
    // an installation, while a failed EXPECT lets the remaining scenarios run.
    for (const Scenario& s : scenarios) {
        const std::string game = Game();
        if (s.before) {
            s.before(game);
        }
        // Taken after the before step, so the files of the player or of another mod count as part
        // of the game that going back must restore.
        const Tree before = TreeContents(game);
        // With a single installation, the tree before the last one is the tree before the first.
        Tree beforeLast = before;
        RunResult installed = Run(game, {}, "yes\n");
        ASSERT_EQ(installed.status, 0) << s.name << ": " << installed.out;
        if (s.between) {
            s.between(game);
            beforeLast = TreeContents(game);
            installed = Run(game, {}, "yes\n");
            ASSERT_EQ(installed.status, 0) << s.name << ": " << installed.out;
        }
        // installed holds the output of the second run where there was one, so these texts are
        // looked for in the last installation only.
        for (const std::string& told : s.toldAtLastInstallation) {
            EXPECT_NE(installed.out.find(told), std::string::npos) << s.name << ": " << installed.out;
        }
        if (s.after) {
            s.after(game);
        }
        // Worked out before the uninstaller runs, because expect may need the tree as the after
        // step left it, such as mod C's file, which must stay.
        Tree expected = before;
        if (s.expect) {
            s.expect(beforeLast, TreeContents(game), expected);
        }
        const RunResult uninstalled = Run(game, {"--uninstall"}, "yes\n");
        EXPECT_EQ(uninstalled.status, 0) << s.name << ": " << uninstalled.out;
        for (const std::string& told : s.toldAtUninstallation) {
            EXPECT_NE(uninstalled.out.find(told), std::string::npos) << s.name << ": " << uninstalled.out;
        }
        EXPECT_EQ(uninstalled.out.find("the game is as it was before Quillmere was installed.") != std::string::npos,
                  s.asBefore)
            << s.name << ": " << uninstalled.out;
        // Compares whole trees, so a leftover record, kept file or empty folder fails the scenario
        // just as a wrong archive does.
        EXPECT_EQ(TreeContents(game), expected) << s.name;
    }
}

// A file that cannot be moved now, as one the running game holds open: named before the
// question with what to do, and nothing changes; once it is let go, all goes through.
class HeldFile {
public:
    // Holds the file from construction until Release. On Linux it sets the immutable mark, which
    // needs a privileged user and a file system that supports it; for a Windows program it starts
    // a helper that keeps the file open. Failure isn't thrown but told through whyNot(), so the
    // caller has to ask before relying on the hold.
    HeldFile(const std::string& program, const std::string& path, bool windows) : path_(path) {
        if (!windows) {
            // The path stands in single quotes for the shell, so it must not contain one itself.
            const std::string command = "chattr +i '" + path + "' 2>/dev/null";
            held_ = std::system(command.c_str()) == 0;
            why_ = held_ ? "" : "this file system or user cannot mark a file immutable (chattr +i)";
            return;
        }
        const char* holder = std::getenv("PRX_TEST_HOLD_FILE");
        if (holder == nullptr) {
            why_ = "PRX_TEST_HOLD_FILE names no Windows program that holds a file open";
            return;
        }
        (void)program;
        const fs::path file(path);
        // The helper runs in the file's own folder and gets the bare name, so no path has to be
        // turned into Windows form. The hold counts only once it has printed "held".
        run_ = std::make_unique<TerminalRun>(holder, std::vector<std::string>{file.filename().string()},
                                             file.parent_path().string());
        held_ = run_->WaitFor("held", 1, 30);
        why_ = held_ ? "" : "the holder did not start: " + run_->output();
    }
    // Needed when a failed ASSERT or a skip leaves the test early: a file still marked immutable
    // could not be deleted with its folder afterwards.
    ~HeldFile() { Release(); }
    // May be called more than once: run_ is reset and held_ cleared, so the destructor does
    // nothing after an explicit call. The helper lets go when it gets Enter and is waited for, so
    // the file is free on return.
    void Release() {
        if (run_) {
            run_->Type("\r");
            run_->Finish(30);
            run_.reset();
        } else if (held_) {
            const std::string command = "chattr -i '" + path_ + "'";
            (void)!std::system(command.c_str());
        }
        held_ = false;
    }
    // Empty means the file is held; otherwise the reason for skipping.
    const std::string& whyNot() const { return why_; }

private:
    std::string path_;
    bool held_ = false;
    std::string why_;
    std::unique_ptr<TerminalRun> run_;
};

TEST_F(GoingBack, AFileInUseIsToldBeforeTheQuestionAndNothingChanges) {
    const bool windows = IsWindowsProgram();
    const std::string inUse = windows ? "in use by another program: close the game and try again"
                                      : "it is marked so that it cannot be changed (immutable or append-only): clear "
                                        "the\nmark (chattr -i or -a) and try again";
    struct Case {
        const char* name;
        bool uninstall;
        const char* held;
    };
    // Between them the cases hold each kind of file a run has to move: one of Quillmere's with
    // nothing beneath it, one that replaced the player's, the kept copy, and the record. Paths are
    // relative to Override.
    const Case cases[] = {{"installing again, Levels.PRX", false, "Levels.PRX"},
                          {"installing again, MallWA.PRX", false, "MallWA.PRX"},
                          {"going back, Quillmere's own", true, "Levels.PRX"},
                          {"going back, what is put back over", true, "MallWA.PRX"},
                          {"going back, the kept copy", true, "Quillmere-kept/MallWA.PRX.kept"},
                          {"going back, the record", true, "Quillmere-installation.txt"}};
    for (const Case& c : cases) {
        const std::string game = Game();
        // Without a file of the player's here the installation would have nothing to keep, and the
        // cases on the kept copy and on putting back would hold nothing.
        WriteBytes(game + "/Override/MallWA.PRX", {'m', 'i', 'n', 'e'});
        const Tree original = TreeContents(game);
        ASSERT_EQ(Run(game, {}, "yes\n").status, 0) << c.name;
        const Tree installed = TreeContents(game);
        HeldFile held(Program(), game + "/Override/" + c.held, windows);
        if (!held.whyNot().empty()) {
            GTEST_SKIP() << held.whyNot();
        }
        const RunResult run = Run(game, c.uninstall ? std::vector<std::string>{"--uninstall"} : std::vector<std::string>{},
                                  "yes\n");
        EXPECT_EQ(run.status, 1) << c.name;
        // The program shows paths in Windows form on either system: Quillmere-kept/MallWA.PRX.kept
        // is expected as Override\Quillmere-kept\MallWA.PRX.kept.
        std::string shown = std::string("Override\\") + c.held;
        std::replace(shown.begin(), shown.end(), '/', '\\');
        // "Uni" or "I" joins "nstallation" to make Uninstallation or Installation. The output is
        // compared whole, so a question asked before the failure would show up as a difference,
        // though "yes" was ready as input.
        const std::string expected =
            "Tarrowind directory is the current directory.\n" + std::string(c.uninstall ? "Uni" : "I") +
            "nstallation failed while reading or writing file " + shown + "\nReason: " + inUse + "\n" +
            (c.uninstall ? "The game was left unchanged: Quillmere is still installed.\n"
                         : "The game was left unchanged: no file in its Override folder was written.\n") +
            kClosing;
        EXPECT_EQ(run.out, expected) << c.name;
        EXPECT_EQ(TreeContents(game), installed) << c.name;
        // The file must be free before the next run. That run then goes back to the original tree,
        // which shows that the refused one left record and kept copies usable.
        held.Release();
        const RunResult again = Run(game, {"--uninstall"}, "yes\n");
        EXPECT_EQ(again.status, 0) << c.name << ": " << again.out;
        EXPECT_EQ(TreeContents(game), original) << c.name;
    }
}

// The plan is checked again after the answer: a file changed while the question was open stops
// the run, and nothing changes.
TEST_F(GoingBack, AFileChangedWhileTheQuestionIsOpenStopsItAndChangesNothing) {
    for (const bool uninstall : {false, true}) {
        const std::string game = Game();
        WriteBytes(game + "/Override/MallWA.PRX", {'m', 'i', 'n', 'e'});
        if (uninstall) {
            ASSERT_EQ(Run(game, {}, "yes\n").status, 0);
        }
        // A terminal is needed here, as the file has to change between the question and the
        // answer. Waiting for "[no]" makes sure that the program has made its plan and is asking.
        TerminalRun run(Program(), uninstall ? std::vector<std::string>{"--uninstall"} : std::vector<std::string>{}, game);
        ASSERT_TRUE(run.WaitFor("[no]")) << run.output();
        WriteBytes(game + "/Override/MallWA.PRX", {'e', 'd', 'i', 't', 'e', 'd'});
        // Taken after the edit, so the edited file itself is part of what must stay.
        Tree changed = TreeContents(game);
        changed.erase("Override/Quillmere-at-work.lock");  // the run's own, on Windows, gone as it ends
        // Types the answer until a second "yes" appears in the output, at most ten times. The wait
        // comes before the typing in each pass, so an answer that has shown up isn't typed again.
        for (int tries = 0; tries < 10 && !run.WaitFor("yes", 2, 1); ++tries) {
            run.Type("yes\r");
        }
        ASSERT_TRUE(run.WaitFor("Press 'Enter' to exit.", 1, 60)) << run.output();
        // The program waits for Enter before it ends, so Finish would have nothing to collect
        // without this.
        run.Type("\r");
        EXPECT_EQ(run.Finish(), 1) << run.output();
        // Looked for within a console's line, which wine's console breaks at 80 columns.
        EXPECT_NE(run.output().find("Reason: it changed after the question was answered"), std::string::npos)
            << run.output();
        EXPECT_EQ(TreeContents(game), changed) << uninstall;
    }
}

TEST_F(GoingBack, TwoUninstallersCannotBothRun) {
    const std::string game = Game();
    WriteBytes(game + "/Override/MallWA.PRX", {'m', 'i', 'n', 'e'});
    ASSERT_EQ(Run(game, {}, "yes\n").status, 0);
    const Tree installed = TreeContents(game);
    TerminalRun first(Program(), {"--uninstall"}, game);
    // The first run has to be at its question, and so at work on the game, before the second
    // starts; otherwise either could come first and the test would depend on timing.
    ASSERT_TRUE(first.WaitFor("[no]")) << first.output();
    // An installer is turned away as well as a second uninstaller, and the two differ only in
    // their last sentence: "changed" for going back, "written" for installing.
    for (const bool uninstall : {true, false}) {
        const RunResult second = Run(game, uninstall ? std::vector<std::string>{"--uninstall"} : std::vector<std::string>{},
                                     "yes\n");
        EXPECT_EQ(second.status, 1);
        EXPECT_EQ(second.out, "Tarrowind directory is the current directory.\n"
                              "Another Quillmere installer or uninstaller is at work on this game:\n"
                              "let it finish, then try again.\n" +
                                  std::string(uninstall ? "No files were changed.\n" : "No files were written.\n") +
                                  kClosing);
    }
    // Declining also ends with status 1. The tree is compared only after this run has finished, so
    // nothing it holds while at work can be in the way.
    first.Type("no\r");
    ASSERT_TRUE(first.WaitFor("Press 'Enter' to exit.")) << first.output();
    first.Type("\r");
    EXPECT_EQ(first.Finish(), 1);
    EXPECT_EQ(TreeContents(game), installed);
}

TEST_F(GoingBack, CheckTellsWholeChangedOrBuiltFromAnOlderGame) {
    GameContents updated;
    updated.levels.push_back({"LVL", 18030, 40});
    // Each case is one change made after a good installation, with the status and the pieces of
    // text --check must give. Only the untouched installation gives 0; a null change stands for
    // it.
    const struct {
        const char* name;
        std::function<void(const std::string& game)> change;
        int status;
        std::vector<std::string> told;
    } cases[] = {
        {"whole", nullptr, 0,
         {"Override\\MallWA.PRX: as Quillmere wrote it\n",
          "Override\\Quillmere-kept\\MallWA.PRX.kept: whole\n",
          "Resource\\Levels.PRX: as when Quillmere was installed\n",
          "\nThe installation is whole: every file is as Quillmere left it.\n"}},
        {"changed by another mod", [](const std::string& g) { WriteBytes(g + "/Override/MallWG.PRX", {'b'}); }, 1,
         {"Override\\MallWG.PRX: changed since Quillmere wrote it\n",
          "\nThe installation was changed since, by another mod or by hand. The files that\n"}},
        {"a kept copy damaged",
         [](const std::string& g) { fs::resize_file(g + "/Override/Quillmere-kept/MallWA.PRX.kept", 1); }, 1,
         {"Override\\Quillmere-kept\\MallWA.PRX.kept: changed since it was kept\n",
          "What Quillmere kept is not whole: --uninstall stops, and says how to go back\nby hand.\n"}},
        {"built from an older game",
         [&](const std::string& g) { ASSERT_TRUE(WriteSampleArchive(g + "/Resource/Levels.PRX", updated.levels)); }, 1,
         {"Resource\\Levels.PRX: changed since Quillmere was installed\n",
          "Quillmere was built from an older game: the game was updated since. Run the\n"
          "installer again to build it from the game as it is now; what it kept stays kept.\n"}},
    };
    for (const auto& c : cases) {
        const std::string game = Game();
        // Gives the installation something to keep, so that there is a kept copy to report as
        // whole, or to cut from four bytes to one in the damaged case.
        WriteBytes(game + "/Override/MallWA.PRX", {'m', 'i', 'n', 'e'});
        ASSERT_EQ(Run(game, {}, "yes\n").status, 0) << c.name;
        if (c.change) {
            c.change(game);
        }
        // Taken after the change, since --check may only report: it must neither repair the damage
        // nor leave a file of its own.
        const Tree before = TreeContents(game);
        // No input is given, as --check has to finish without an answer.
        const RunResult run = Run(game, {"--check"}, "");
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.out;
        for (const std::string& told : c.told) {
            EXPECT_NE(run.out.find(told), std::string::npos) << c.name << ": " << run.out;
        }
        EXPECT_EQ(TreeContents(game), before) << c.name;
    }
    // Never installed: said so.
    const std::string game = Game();
    const RunResult run = Run(game, {"--check"}, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Tarrowind directory is the current directory.\n"
                       "Quillmere is not installed in this game: it holds no record of an installation:\n"
                       "Override\\Quillmere-installation.txt\n" +
                           kClosing);
}

}  // namespace
