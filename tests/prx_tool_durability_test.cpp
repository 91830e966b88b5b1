// The built prx tool where writes meet trouble: a crash after it reports success, a full disk,
// Ctrl-C, devices, links and pipes.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "tests/run_program.h"
#include "tests/system_calls.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace {

// Type, ID and data length of each resource. Written out this is a small archive: 144 bytes up to
// the table, 4 entries of 24, a header of 48 and three records of 28 bytes plus data, 444 bytes in
// all. Tests that need a write to run long or to overflow a disk build a larger one of their own.
const std::vector<SampleResource> kArchive = {{"XPK", 600, 40}, {"LVS", 5, 12}, {"XPK", 601, 20}};

// Each test gets a new object of this class and with it a new, empty folder, so the listings at
// the end of a test can name every entry the folder may hold; a temporary file left behind shows
// up there as an extra name. Prx runs the tool inside that folder, and PrxIn inside another one,
// such as a small disk. The tests pass relative names, and the expected messages repeat those
// names.
class PrxToolDurably : public testing::Test {
protected:
    static std::string Tool() { return ProgramUnderTest("PRX_TOOL", PRX_TOOL_BUILT); }
    // The leading :: is needed here and in InterruptedStatus: the member hides the free function
    // of the same name, and without it the call would find the member, which takes no argument.
    static bool IsWindowsProgram() { return ::IsWindowsProgram(Tool()); }
    static int InterruptedStatus() { return ::InterruptedStatus(Tool()); }
    RunResult PrxIn(const std::string& folder, const std::vector<std::string>& arguments) {
        RunOptions options;
        options.folder = folder;
        return RunProgram(Tool(), arguments, options);
    }
    RunResult Prx(const std::vector<std::string>& arguments) { return PrxIn(dir_.path(), arguments); }
    TempDir dir_;
};

// The four edits form a chain on b.prx: pack makes it, add puts LVS 9 in, replace finds that LVS
// 9, and remove takes it out again. Their order matters, since each needs the archive the one
// before it left. Each run has its system calls recorded, and those calls, not the final bytes,
// show whether the new archive was durable before it took its place.
TEST_F(PrxToolDurably, EachNewArchiveIsOnTheDiskBeforeItTakesItsPlace) {
    WriteBytes(dir_ / "a.prx", ArchiveBytes(kArchive));
    WriteBytes(dir_ / "new.lvs", Bytes(3000, 7));
    ASSERT_EQ(Prx({"unpack", "a.prx", "un"}).status, 0);
    const std::vector<std::vector<std::string>> edits = {
        {"pack", "un", "b.prx"},
        {"add", "b.prx", "-t", "LVS", "-i", "9", "new.lvs"},
        {"replace", "b.prx", "-t", "LVS", "-i", "9", "new.lvs"},
        {"remove", "b.prx", "-t", "LVS", "-i", "9"},
    };
    for (const auto& edit : edits) {
        RunOptions options;
        options.folder = dir_.path();
        const TracedRun traced = RunTraced(Tool(), edit, options);
        // A machine where system calls cannot be traced gives a reason here, and the test is
        // skipped instead of failing.
        if (!traced.whyNot.empty()) {
            GTEST_SKIP() << traced.whyNot;
        }
        EXPECT_EQ(traced.run.status, 0) << edit[0] << ": " << traced.run.err;
        EXPECT_NE(ExpectDurableReplace(traced.calls, "b.prx"), 0u) << edit[0];
    }
    // Adding, replacing and removing LVS 9 cancel out, so b.prx must end as the archive that was
    // unpacked, byte for byte.
    EXPECT_EQ(ReadBytes(dir_ / "b.prx"), ReadBytes(dir_ / "a.prx"));
}

TEST_F(PrxToolDurably, AFullDiskFailsWithTheSystemsReasonAndKeepsTheOldArchive) {
    SmallDisk disk(512);
    if (!disk.whyNot().empty()) {
        GTEST_SKIP() << disk.whyNot();
    }
    const Bytes before = ArchiveBytes({{"XPK", 600, 40000}, {"LVS", 5, 30000}});
    // Every name relative to the disk, so that a Windows program finds it too.
    WriteBytes(disk / "a.prx", before);
    WriteBytes(disk / "big.lvs", Bytes(200000, 1));
    WriteBytes(disk / "small.lvs", Bytes(100, 2));
    ASSERT_EQ(PrxIn(disk.path(), {"unpack", "a.prx", "un"}).status, 0);
    const std::vector<std::string> entries = {"a.prx", "big.lvs", "filler", "small.lvs", "un"};
    // A large write fails inside a record; a small one only when the file is flushed.
    disk.FillLeaving(20000);
    const std::vector<std::vector<std::string>> edits = {
        {"add", "a.prx", "-t", "LVS", "-i", "9", "big.lvs"},
        {"replace", "a.prx", "-t", "LVS", "-i", "5", "small.lvs"},
        {"pack", "un", "b.prx"},
    };
    for (const auto& edit : edits) {
        const RunResult run = PrxIn(disk.path(), edit);
        EXPECT_EQ(run.status, 1) << edit[0];
        const std::string archive = edit[0] == "pack" ? "b.prx" : "a.prx";
        // Where the disk filled inside a record, the library's line names it first.
        const std::string line = "prx: " + archive + ": cannot write: No space left on device\n";
        EXPECT_TRUE(run.err == line || (run.err.rfind("Error writing resource ", 0) == 0 &&
                                        run.err.substr(run.err.find('\n') + 1) == line))
            << edit[0] << ": " << run.err;
        EXPECT_EQ(ReadBytes(disk / "a.prx"), before) << edit[0];
        EXPECT_EQ(FolderEntries(disk.path()), entries) << edit[0];
    }
    // Extraction and unpacking into a new folder leave the whole folder or nothing, and no
    // hidden folder beside it.
    for (const std::vector<std::string>& into : {std::vector<std::string>{"extract", "-C", "new", "a.prx"},
                                                  std::vector<std::string>{"unpack", "a.prx", "new"}}) {
        const RunResult run = PrxIn(disk.path(), into);
        EXPECT_EQ(run.status, 1) << into[0];
        EXPECT_EQ(run.err, "prx: " + ShownPath(Tool(), "new/001-0258.xpk") + ": cannot write: No space left on device\n")
            << into[0];
        EXPECT_EQ(FolderEntries(disk.path()), entries) << into[0];
    }
}

// Ctrl-C typed at the terminal while the program writes its biggest file.
struct Interruption {
    std::vector<std::string> arguments;
    // Waited for, then Ctrl-C; a '*' stands for the letters that make a hidden folder's name free.
    std::string unfinishedFile;
};

// The path below `folder` that `pattern` names, once there (empty: not within the time).
std::string WaitUntilMatched(const fs::path& folder, const std::string& pattern, int seconds) {
    const size_t star = pattern.find('*');
    if (star == std::string::npos) {
        return WaitUntilExists((folder / pattern).string(), seconds) ? pattern : std::string();
    }
    const std::string prefix = pattern.substr(0, star);
    const std::string rest = pattern.substr(star + 1);
    for (long waited = 0; waited < seconds * 1000L; ++waited) {
        for (const std::string& name : FolderEntries(folder.string())) {
            if (name.rfind(prefix, 0) == 0 && FileExists((folder / (name + rest)).string())) {
                return name + rest;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::string();
}

TEST_F(PrxToolDurably, CtrlCLeavesTheOldArchiveWholeAndNothingUnfinished) {
    // Large enough that the interruption comes while the file is being written.
    const Bytes before = ArchiveBytes({{"LVS", 5, 12}, {"XPK", 600, 64 << 20}});
    WriteBytes(dir_ / "a.prx", before);
    // A modder's own files where -f writes: the interruption leaves them as they were.
    const Bytes mine(22, 'm');
    fs::create_directory(dir_ / "mine");
    fs::create_directory(dir_ / "mine-un");
    fs::create_directory(dir_ / "empty");
    WriteBytes(dir_ / "mine/002-0258.xpk", mine);
    WriteBytes(dir_ / "mine-un/002-0258.xpk", mine);
    const Interruption interruptions[] = {
        {{"remove", "a.prx", "-t", "LVS", "-i", "5"}, "a.prx.tmp0"},
        {{"unpack", "a.prx", "un"}, ".un.prx-unpack-*/002-0258.xpk"},
        {{"unpack", "a.prx", "empty"}, ".empty.prx-unpack-*/002-0258.xpk"},
        {{"extract", "-C", "out", "-t", "XPK", "a.prx"}, ".out.prx-unpack-*/002-0258.xpk"},
        {{"extract", "-f", "-C", "mine", "-t", "XPK", "a.prx"}, "mine/002-0258.xpk.tmp0"},
        {{"unpack", "-f", "a.prx", "mine-un"}, "mine-un/002-0258.xpk.tmp0"},
    };
    for (const Interruption& interruption : interruptions) {
        // On a busy machine the program may finish before the Ctrl-C reaches it: then it must say
        // so as a finished run does (status 0, its work whole and in place), what it wrote is put
        // back as it was, and the interruption is tried again, later at an earlier moment (at
        // once, before the file is there). An interruption must never end a finished run with an
        // interruption's status.
        const std::string& unfinished = interruption.unfinishedFile;
        const std::string& command = interruption.arguments[0];
        // Into a new or empty folder the whole folder is the unfinished file.
        const bool whole = unfinished[0] == '.';
        const std::string folder = whole ? unfinished.substr(1, unfinished.find(".prx-unpack-") - 1)
                                         : unfinished.substr(0, unfinished.find('/'));
        const std::string finished = whole ? folder : unfinished.substr(0, unfinished.rfind(".tmp"));
        const bool moddersOwn = folder.rfind("mine", 0) == 0;
        // The unfinished file is in place: the one the Ctrl-C was to stop.
        const auto fileInPlace = [&] {
            if (finished == "a.prx") {
                return ReadBytes(dir_ / "a.prx") != before;
            }
            if (whole) {
                return fs::exists(dir_ / folder) && !fs::is_empty(dir_ / folder);
            }
            return moddersOwn ? ReadBytes(dir_ / finished) != mine : FileExists(dir_ / finished);
        };
        // The run's last file is in place: its work is done (an unpack ends with its manifest).
        const auto done = [&] {
            return command == "unpack" && moddersOwn ? FileExists(dir_ / (folder + "/prx-manifest.txt")) : fileInPlace();
        };
        const auto putBack = [&] {
            std::error_code ignored;
            if (moddersOwn) {
                WriteBytes(dir_ / finished, mine);
                fs::remove(dir_ / (folder + "/prx-manifest.txt"), ignored);
                fs::remove(dir_ / (folder + "/001-0005.lvs"), ignored);
            } else if (whole) {
                fs::remove_all(dir_ / folder, ignored);  // a folder that holds files is refused
                fs::create_directory(dir_ / "empty", ignored);
            } else {
                fs::remove(dir_ / finished, ignored);
            }
            WriteBytes(dir_ / "a.prx", before);
        };
        constexpr int kAttempts = 5;
        int status = 0;
        std::string output;
        std::string waitedFor;
        bool landedMidway = false;
        for (const bool atOnce : {false, true}) {
            for (int attempt = 0; attempt < kAttempts && !landedMidway; ++attempt) {
                TerminalRun run(Tool(), interruption.arguments, dir_.path());
                waitedFor.clear();
                if (!atOnce) {
                    waitedFor = WaitUntilMatched(dir_.path(), unfinished, 60);
                    ASSERT_FALSE(waitedFor.empty()) << run.output();
                }
                run.Type("\x03");
                status = run.Finish(60);
                output = run.output();
                if (status == 0) {
                    EXPECT_TRUE(done()) << command << " ended with status 0 but did not finish: " << output;
                } else {
                    EXPECT_FALSE(done()) << command << " finished its work, and reported an interruption: " << output;
                    landedMidway = !fileInPlace();
                }
                if (!landedMidway) {
                    putBack();
                }
            }
        }
        if (!landedMidway) {
            GTEST_SKIP() << command << " finished before Ctrl-C reached it, " << 2 * kAttempts
                         << " times at two moments: this machine is too busy to interrupt it midway";
        }
        EXPECT_EQ(status, InterruptedStatus()) << command << ": " << output;
        EXPECT_TRUE(waitedFor.empty() || !FileExists(dir_ / waitedFor)) << command;
        EXPECT_EQ(ReadBytes(dir_ / "a.prx"), before) << command;
    }
    // No hidden folder stays, and a new folder is not there at all: the modder has none of it.
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"a.prx", "empty", "mine", "mine-un"}));
    EXPECT_EQ(FolderEntries(dir_ / "empty"), std::vector<std::string>{});
    // Into a folder of the modder's own, files finished before the interruption stay, as tar
    // leaves them.
    EXPECT_EQ(FolderEntries(dir_ / "mine"), std::vector<std::string>{"002-0258.xpk"});
    EXPECT_EQ(ReadBytes(dir_ / "mine/002-0258.xpk"), mine);
    EXPECT_EQ(FolderEntries(dir_ / "mine-un"), (std::vector<std::string>{"001-0005.lvs", "002-0258.xpk"}));
    EXPECT_EQ(ReadBytes(dir_ / "mine-un/002-0258.xpk"), mine);
}

// Ctrl-C at a moment of its own while many small files are made into a new folder: whenever it
// lands, even while a file is being created, the folder is there whole or not at all, and no
// hidden folder stays. On Windows the handler runs on a thread of its own beside the one making
// files, so it is tried more often there.
TEST_F(PrxToolDurably, CtrlCAmongManyFilesLeavesTheWholeFolderOrNothing) {
    std::vector<SampleResource> many;
    for (int i = 0; i < 10000; ++i) {
        many.push_back({"LVS", i, 1000 + i % 7});
    }
    WriteBytes(dir_ / "many.prx", ArchiveBytes(many));
    const int rounds = IsWindowsProgram() ? 6 : 3;
    for (int round = 0; round < rounds; ++round) {
        for (const std::string command : {"unpack", "extract"}) {
            const std::string folder = "f" + std::to_string(round) + command;
            const std::vector<std::string> arguments = command == "unpack"
                                                           ? std::vector<std::string>{"unpack", "many.prx", folder}
                                                           : std::vector<std::string>{"extract", "-C", folder, "many.prx"};
            TerminalRun run(Tool(), arguments, dir_.path());
            // Later in each round, so that it lands at other moments.
            const std::string hidden = WaitUntilMatched(dir_.path(), "." + folder + ".prx-unpack-*", 60);
            ASSERT_FALSE(hidden.empty()) << run.output();
            ASSERT_TRUE(WaitUntilCount(dir_ / hidden, 20 + 300 * round, 60) || fs::exists(dir_ / folder))
                << run.output();
            run.Type("\x03");
            const int status = run.Finish(60);
            // The progress bar's line is ended, so that the shell's prompt starts a line of its own.
            const std::string shown = run.output();
            EXPECT_TRUE(!shown.empty() && shown.back() == '\n') << command << ": " << shown;
            EXPECT_FALSE(fs::exists(dir_ / hidden)) << command << ": " << hidden;
            if (status == 0) {  // done before Ctrl-C reached it: then the whole of it
                EXPECT_EQ(FolderEntries(dir_ / folder).size(), command == "unpack" ? 10001u : 10000u) << command;
                fs::remove_all(dir_ / folder);
            } else {
                EXPECT_EQ(status, InterruptedStatus()) << command << ": " << shown;
            }
            EXPECT_FALSE(fs::exists(dir_ / folder)) << command;
        }
    }
    EXPECT_EQ(FolderEntries(dir_.path()), std::vector<std::string>{"many.prx"});
}

TEST_F(PrxToolDurably, ExtractingOverAFileOnAFullDiskKeepsTheOldFile) {
    SmallDisk disk(512);
    if (!disk.whyNot().empty()) {
        GTEST_SKIP() << disk.whyNot();
    }
    // The 12-byte LVS fits in the 20000 bytes left and the 200000-byte XPK does not. So unpack
    // finishes 001-0003.lvs, fails on the second file and writes no manifest.
    WriteBytes(disk / "a.prx", ArchiveBytes({{"LVS", 3, 12}, {"XPK", 600, 200000}}));
    const Bytes mine(22, 'm');
    fs::create_directory(disk / "out");
    fs::create_directory(disk / "un");
    WriteBytes(disk / "out/002-0258.xpk", mine);
    WriteBytes(disk / "un/002-0258.xpk", mine);
    disk.FillLeaving(20000);
    const struct {
        std::vector<std::string> arguments;
        std::string file;
    } cases[] = {
        {{"extract", "-f", "-C", "out", "a.prx", "-t", "XPK"}, "out/002-0258.xpk"},
        {{"unpack", "-f", "a.prx", "un"}, "un/002-0258.xpk"},
    };
    for (const auto& c : cases) {
        const RunResult run = PrxIn(disk.path(), c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments[0];
        EXPECT_EQ(run.err, "prx: " + ShownPath(Tool(), c.file) + ": cannot write: No space left on device\n") << c.arguments[0];
        EXPECT_EQ(ReadBytes(disk / c.file), mine) << c.arguments[0];
    }
    EXPECT_EQ(FolderEntries(disk / "out"), std::vector<std::string>{"002-0258.xpk"});
    EXPECT_EQ(FolderEntries(disk / "un"), (std::vector<std::string>{"001-0003.lvs", "002-0258.xpk"}));
}

// Two runs add different IDs to one archive at the same moment. Three outcomes are accepted: both
// succeed and both resources are listed, or either one is refused with a message and its resource
// is absent. A success whose resource is missing from the listing is the failure looked for.
TEST_F(PrxToolDurably, TwoEditsAtOnceNeverBothSucceedWithOneLost) {
    // Large enough that the two runs overlap: the archive there, or what makes the new one.
    const struct {
        const char* name;
        bool archiveThere;
        size_t added;
    } cases[] = {
        {"an archive there", true, 10},
        {"a new archive", false, 16 << 20},
    };
    int refusals = 0;
    for (const auto& c : cases) {
        WriteBytes(dir_ / "one.lvs", Bytes(c.added, 1));
        WriteBytes(dir_ / "two.lvs", Bytes(c.added + 10, 2));
        for (int trial = 0; trial < 4; ++trial) {
            fs::remove(dir_ / "w.prx");
            if (c.archiveThere) {
                WriteBytes(dir_ / "w.prx", ArchiveBytes({{"LVS", 3, 12}, {"XPK", 600, 32 << 20}}));
            }
            // The pair differs in each trial, from 60000 and 60001 up to 60006 and 60007, so a
            // failure message tells which run lost its resource.
            const std::string one = std::to_string(60000 + 2 * trial);
            const std::string two = std::to_string(60001 + 2 * trial);
            RunResult first;
            RunResult second;
            std::thread a([&] { first = Prx({"add", "w.prx", "-t", "LVS", "-i", one, "one.lvs"}); });
            std::thread b([&] { second = Prx({"add", "w.prx", "-t", "LVS", "-i", two, "two.lvs"}); });
            a.join();
            b.join();
            const std::string listing = Prx({"list", "w.prx"}).out;
            for (const auto& [run, id] : {std::pair{first, one}, std::pair{second, two}}) {
                char shown[16];
                // The listing shows IDs as eight hex digits: 60000 is searched for as $0000EA60.
                std::snprintf(shown, sizeof shown, "$%08X", static_cast<unsigned>(std::stoi(id)));
                if (run.status == 0) {
                    EXPECT_NE(listing.find(shown), std::string::npos) << c.name << ", trial " << trial << ": " << id << " lost";
                } else {
                    ++refusals;
                    EXPECT_EQ(run.status, 1) << run.err;
                    EXPECT_EQ(run.err, "prx: w.prx: cannot edit: another program is changing it\n");
                    EXPECT_EQ(listing.find(shown), std::string::npos);
                }
            }
            // Refusing both would also lose an edit, so one of the two must get through.
            EXPECT_TRUE(first.status == 0 || second.status == 0) << c.name << ", trial " << trial;
        }
        EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"one.lvs", "two.lvs", "w.prx"})) << c.name;
    }
    // How often the runs collide depends on the machine, so the number is reported and not
    // checked: two cases of four trials with two edits each make 16.
    std::cout << refusals << " of 16 edits were refused while the other held the archive\n";
}

TEST_F(PrxToolDurably, ADeviceOrAFifoIsWrittenToAndNeverReplaced) {
    if (IsWindowsProgram()) {
        GTEST_SKIP() << "the Unix devices and FIFOs of this test are no Windows devices";
    }
    WriteBytes(dir_ / "a.prx", ArchiveBytes(kArchive));
    ASSERT_EQ(Prx({"unpack", "a.prx", "un"}).status, 0);
    if (geteuid() == 0) {  // a null device of the test's own, so the system's is never at stake
        ASSERT_EQ(mknod((dir_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        const RunResult run = Prx({"pack", "un", "null"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_character_file(dir_ / "null"));
        fs::remove(dir_ / "null");
    }
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    Bytes received;
    // Opening a FIFO waits for the other end, so the reader needs a thread of its own, started
    // before the tool runs. The join makes sure that all bytes have arrived before they are
    // compared.
    std::thread reader([&] { received = ReadBytes(dir_ / "fifo"); });
    const RunResult run = Prx({"pack", "un", "fifo"});
    reader.join();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(received, ReadBytes(dir_ / "a.prx"));
    EXPECT_TRUE(fs::is_fifo(dir_ / "fifo"));
    EXPECT_EQ(FolderEntries(dir_.path()), (std::vector<std::string>{"a.prx", "fifo", "un"}));
}

TEST_F(PrxToolDurably, AnEditThroughALinkEditsWhatItPointsTo) {
    if (IsWindowsProgram()) {
        GTEST_SKIP() << "a Unix link is no Windows link";
    }
    fs::create_directory(dir_ / "real");
    WriteBytes(dir_ / "real/a.prx", ArchiveBytes(kArchive));
    // A relative target is resolved from the folder that holds the link, so this leads to
    // real/a.prx wherever the temporary folder lies.
    fs::create_symlink("real/a.prx", dir_ / "lnk");
    WriteBytes(dir_ / "new.lvs", {1, 2, 3});
    const RunResult run = Prx({"add", "lnk", "-t", "LVS", "-i", "9", "new.lvs"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "lnk"));
    EXPECT_EQ(PrxIn(dir_.path(), {"list", "real/a.prx"}).out, PrxIn(dir_.path(), {"list", "lnk"}).out);
    EXPECT_NE(PrxIn(dir_.path(), {"list", "real/a.prx"}).out.find("$00000009"), std::string::npos);
    // A temporary file made beside the link's target would be left in this folder, so it is the
    // one listed.
    EXPECT_EQ(FolderEntries(dir_ / "real"), std::vector<std::string>{"a.prx"});
}

TEST_F(PrxToolDurably, APipeIsNotReadAsAnArchive) {
    if (IsWindowsProgram()) {
        GTEST_SKIP() << "a Unix FIFO is no Windows pipe";
    }
    // Without this, writing to a pipe whose reader has gone would end the whole test program, not
    // just the writer thread.
    std::signal(SIGPIPE, SIG_IGN);  // the tool stops reading early
    const Bytes archive = ArchiveBytes(kArchive);
    ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);
    for (const std::string command : {"list", "info", "verify", "extract"}) {
        std::thread writer([&] { WriteBytes(dir_ / "pipe", archive); });
        const RunResult run = Prx({command, "pipe"});
        writer.join();
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_EQ(run.err, "prx: pipe: cannot read it: not a file that can be read at any position\n") << command;
    }
}

}  // namespace
