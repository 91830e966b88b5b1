// Every write path through every state a disk may hold after a power cut (tests/crash_states.h):
// one run of the path is recorded in the files kept in memory, and at every point between two of
// its calls each state the kinds of file system allow is taken as the disk. Then every archive,
// installation and unpacked folder the path writes must be as it was or wholly as the run left
// it (wholly as left once the run has said it is done); and the next run (the same command
// again, the tool's verify, pack of what was unpacked, the installer again or going back) must
// complete, or refuse with a line that names a file and says why, misled by nothing left.
// Each path prints how many states it checked. Needs the failure seam's build.
#include <gtest/gtest.h>

#ifdef PRX_FAILURE_SEAM  // glibc hosts alone: going back runs in a child process
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "installer/install_steps.h"
#include "installer/uninstall_steps.h"
#include "prx/archive_writing.h"
#include "tests/crash_states.h"
#include "tests/edit_oracle.h"
#include "tests/test_support.h"
#include "tools/commands.h"
#include "util/host.h"
#include "tests/memory_file.h"
#include "util/memory_files.h"

namespace {

#ifdef PRX_FAILURE_SEAM
using Snapshot = std::map<std::string, Bytes>;  // every file under a folder, a folder as "/"

const std::string kRun = "/run";

Snapshot Take() { return FolderContents(kRun); }

// What a run said and returned.
struct Outcome {
    int status = 0;
    std::string said;
};

// Runs with standard output and error taken as the run's words.
Outcome Quietly(const std::function<int()>& run) {
    std::ostringstream said;
    std::streambuf* const out = std::cout.rdbuf(said.rdbuf());
    std::streambuf* const err = std::cerr.rdbuf(said.rdbuf());
    Outcome outcome;
    outcome.status = run();
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    outcome.said = said.str();
    return outcome;
}

std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) {
        return "";
    }
    const size_t newline = text.rfind('\n', end);
    return text.substr(newline == std::string::npos ? 0 : newline + 1, end - (newline == std::string::npos ? 0 : newline + 1) + 1);
}

// What of a snapshot lies at `whole`: the file, or the folder and everything in it.
Snapshot Part(const Snapshot& snapshot, const std::string& whole) {
    Snapshot part;
    for (const auto& [name, bytes] : snapshot) {
        if (name == whole || name.compare(0, whole.size() + 1, whole + "/") == 0) {
            part[name] = bytes;
        }
    }
    return part;
}

Selection Chosen(const char* type, const char* id) {
    Selection selection;
    selection.haveType = selection.haveID = true;
    selection.typeText = type;
    selection.idText = id;
    std::string why;
    CompleteSelection(selection, true, why);
    return selection;
}

// The tool's and the module's folder: a.prx (one resource of several blocks), new.bin to put in,
// and source/, a.prx unpacked, to pack from.
void PrepareArchives() {
    StartEmptyFolder(kRun);
    WriteFileBytes(kRun + "/a.prx", ArchiveBytes(std::vector<SampleResource>{
                                        {"XPK", 600, 40}, {"LVS", 5, 9000, 0x10000}, {"XPK", 601, 20}}));
    Bytes data(10000);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    WriteFileBytes(kRun + "/new.bin", data);
    Quietly([] { return UnpackArchive(kRun + "/a.prx", kRun + "/source", false); });
}

int Verified(const std::string& archive) {
    return Quietly([&] { return VerifyArchives({archive}, false, false); }).status;
}

// A refusal that names one of the path's files and gives a reason.
std::string ClearRefusal(const Outcome& outcome, const char* what) {
    const std::string line = LastLine(outcome.said);
    if (line.find(kRun + "/") == std::string::npos || line.find(": ") == std::string::npos) {
        return std::string(what) + " failed with status " + std::to_string(outcome.status) +
               " and no line naming a file and a reason: " + outcome.said;
    }
    return "";
}

// The same command again completes or refuses clearly, and leaves the archive verified.
std::string AgainAndVerified(const std::function<int()>& run, const std::string& archive) {
    const Outcome again = Quietly(run);
    if (again.status != 0) {
        const std::string refusal = ClearRefusal(again, "the same command again");
        if (!refusal.empty()) {
            return refusal;
        }
    }
    if (FileExists(archive) && Verified(archive) != 0) {
        return "after the same command again, " + archive + " does not verify";
    }
    return "";
}

// After an unpack or an extraction into a new folder: the same again completes or refuses
// clearly, and what the folder holds once it is there is what a whole run leaves.
std::string AgainIntoTheFolder(const std::function<int()>& run, const std::string& folder, const Snapshot& after) {
    const Outcome again = Quietly(run);
    if (again.status != 0) {
        const std::string refusal = ClearRefusal(again, "the same command again");
        if (!refusal.empty()) {
            return refusal;
        }
    }
    const std::string shown = folder.substr(kRun.size() + 1);
    if (Part(Take(), shown) != Part(after, shown)) {
        return "after the same command again, " + folder + " is not what a whole run leaves";
    }
    return "";
}

int ToolEdit(Edit edit, const char* type, const char* id) {
    return EditArchive(edit, kRun + "/a.prx", Chosen(type, id), kRun + "/new.bin");
}

int ExtractIntoNewFolder() {
    ExtractOptions options;
    options.archive = kRun + "/a.prx";
    options.directory = kRun + "/x";
    return ExtractResources(options);
}

int UnpackIntoNewFolder() { return UnpackArchive(kRun + "/a.prx", kRun + "/u", false); }

int Packed() { return PackArchive(kRun + "/source", kRun + "/p.prx"); }

// The module's calls of the library: an edit committed, an archive written from records, an
// unpack, a pack (python/module.cpp); a failure is the status 1, its text the line.
int AsTheModule(const std::function<prx::Status()>& call) {
    const prx::Status done = call();
    if (!done) {
        std::cerr << done.error().Text() << "\n";
    }
    return done ? 0 : 1;
}

int ModuleEdit() {
    return AsTheModule([] {
        prx::Result<prx::Edit> edit = prx::Edit::Open(kRun + "/a.prx");
        if (!edit) {
            return prx::Status(edit.error());
        }
        prx::Selection which;
        which.haveType = which.haveID = true;
        which.type = prx::TypeBytes{'L', 'V', 'S', 0};
        which.id = 5;
        prx::Status done = edit->Replace(which, prx::Data::File(kRun + "/new.bin"));
        return done ? edit->Commit() : done;
    });
}

int ModuleWrite() {
    return AsTheModule([] {
        std::vector<prx::NewRecord> records(2);
        records[0].type = prx::TypeBytes{'X', 'P', 'K', 0};
        records[0].id = 1;
        records[0].data = prx::Data::File(kRun + "/new.bin");
        records[1].type = prx::TypeBytes{'R', 'D', 'T', 0};
        records[1].id = 2;
        records[1].data = prx::Data::Bytes("tiny", 4);
        prx::Committing how;
        how.makeFolders = true;
        return prx::WriteArchive(kRun + "/w/w.prx", records, how);
    });
}

int ModuleUnpack() {
    return AsTheModule([] {
        const prx::Result<prx::Archive> opened = prx::Archive::Open(kRun + "/a.prx");
        if (!opened) {
            return prx::Status(opened.error());
        }
        const prx::Result<prx::Unpacked> unpacked = prx::Unpack(*opened, kRun + "/m");
        return unpacked ? unpacked->agreement : prx::Status(unpacked.error());
    });
}

int ModulePack() {
    return AsTheModule([] { return prx::Pack(kRun + "/source", kRun + "/mp.prx"); });
}

// The installer: a sample game under /run/game, the add-on's files in the folder it runs in
// (the root, where relative names start in memory).
const std::string kGame = kRun + "/game/";

void PrepareGame() {
    StartEmptyFolder(kRun);
    ASSERT_TRUE(MakeSampleGame(kRun + "/game", "/"));
    (void)MakeFolders(kGame + "Override");
    WriteFileBytes(kGame + "Override/Levels.PRX", {'o', 'l', 'd'});
    WriteFileBytes(kGame + "Override/Other.txt", {'m', 'i', 'n', 'e'});
}

int Install() {
    std::string pathInHand;
    try {
        InstallQuillmere(kGame, pathInHand);
    } catch (const InstallationFailure& failure) {
        std::cerr << "Installation failed while reading or writing file " << failure.file << ": " << failure.reason
                  << "\n";
        return 1;
    }
    return 0;
}

// What a child sends back: its status, its words, the files in memory as it left them and the
// calls it made, each field a line of its length and then its bytes.
void Put(std::string& message, const std::string& field) {
    message += std::to_string(field.size()) + "\n" + field;
}

void Put(std::string& message, uint64_t number) { Put(message, std::to_string(number)); }

bool Got(std::istream& in, std::string& field) {
    size_t length = 0;
    if (!(in >> length) || in.get() != '\n') {
        return false;
    }
    field.assign(length, '\0');
    return static_cast<bool>(in.read(&field[0], static_cast<std::streamsize>(length)));
}

uint64_t GotNumber(std::istream& in) {
    std::string field;
    return Got(in, field) ? std::stoull(field) : 0;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

int gChildOut = -1;
std::ostringstream gChildSaid;

void SendBackAndEnd(int status, void*) {
    std::string message;
    Put(message, static_cast<uint64_t>(status));
    Put(message, gChildSaid.str());
    const std::vector<memory_files::Node> nodes = memory_files::Nodes();
    Put(message, nodes.size());
    for (const memory_files::Node& node : nodes) {
        Put(message, node.path);
        Put(message, node.folder ? 1 : 0);
        Put(message, AsText(node.bytes));
    }
    const std::vector<memory_files::Call> calls = memory_files::RecordedCalls();
    Put(message, calls.size());
    for (const memory_files::Call& call : calls) {
        for (const uint64_t number : {static_cast<uint64_t>(call.kind), call.node, uint64_t{call.folder}, call.in,
                                      call.to, static_cast<uint64_t>(call.position)}) {
            Put(message, number);
        }
        Put(message, call.name);
        Put(message, call.toName);
        Put(message, AsText(call.bytes));
    }
    for (size_t at = 0; at < message.size();) {
        const ssize_t sent = write(gChildOut, message.data() + at, message.size() - at);
        if (sent <= 0) {
            break;
        }
        at += static_cast<size_t>(sent);
    }
    _exit(0);
}

// Going back ends its process: it runs in a child, which answers yes and sends back what it said,
// its status, the files in memory as it left them and the calls it made; they become this
// process's files and calls.
int Uninstall() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        static std::istringstream answers("yes\n\n");
        gChildOut = pipeEnds[1];
        std::cout.rdbuf(gChildSaid.rdbuf());
        std::cin.rdbuf(answers.rdbuf());
        on_exit(SendBackAndEnd, nullptr);
        UninstallQuillmere(kGame);
    }
    close(pipeEnds[1]);
    std::string message;
    char buffer[65536];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int ended = 0;
    waitpid(child, &ended, 0);
    std::istringstream in(message);
    std::string text;
    const int status = static_cast<int>(GotNumber(in));
    if (!Got(in, text)) {
        std::cerr << "going back ended without a word\n";
        return -1;
    }
    std::cerr << text;
    crash::Disk disk(GotNumber(in));
    for (crash::Kept& kept : disk) {
        std::string bytes;
        Got(in, kept.path);
        kept.folder = GotNumber(in) != 0;
        Got(in, bytes);
        kept.bytes = AsBytes(bytes);
    }
    std::vector<memory_files::Call> calls(GotNumber(in));
    for (memory_files::Call& call : calls) {
        call.kind = static_cast<memory_files::Call::Kind>(GotNumber(in));
        call.node = GotNumber(in);
        call.folder = GotNumber(in) != 0;
        call.in = GotNumber(in);
        call.to = GotNumber(in);
        call.position = static_cast<int64_t>(GotNumber(in));
        std::string bytes;
        Got(in, call.name);
        Got(in, call.toName);
        Got(in, bytes);
        call.bytes = AsBytes(bytes);
    }
    const bool recording = memory_files::CallsAreRecorded();
    memory_files::RecordCalls(false);
    crash::TakeAsTheDisk(disk);
    if (recording) {
        memory_files::RecordCalls(true, false);
        memory_files::AddRecordedCalls(calls);
    }
    return status;
}

// Each archive the game reads from its Override folder is as before or as the installation left
// it; a kind of file the installation did not leave there is no archive of the game's.
std::string OverrideFilesWhole(const Snapshot& now, const Snapshot& before, const Snapshot& after) {
    for (const auto& [name, bytes] : Part(now, "game/Override")) {
        const auto old = before.find(name);
        const auto made = after.find(name);
        const bool whole = (old != before.end() && old->second == bytes) || (made != after.end() && made->second == bytes);
        if (!whole && (made != after.end() || old != before.end())) {
            return name + " is neither what stood there nor what the installation left";
        }
    }
    return "";
}

// The game's Override folder but for what a cut left of a run's own temporary files, which are
// told apart by names that neither the game nor a later run reads: they are counted as leftovers.
Snapshot Override(const Snapshot& snapshot, const Snapshot& before, const Snapshot& after) {
    Snapshot kept;
    for (const auto& [name, bytes] : Part(snapshot, "game/Override")) {
        if (before.count(name) != 0 || after.count(name) != 0) {
            kept[name] = bytes;
        }
    }
    return kept;
}

// After a cut during an installation: installing again completes the installation, and going
// back from there gives the game as it was.
std::string InstallAgainAndGoBack(const Snapshot& before, const Snapshot& after) {
    const Outcome again = Quietly(Install);
    if (again.status != 0) {
        return "installing again failed: " + again.said;
    }
    const Snapshot twice = Override(Take(), before, after);
    const Snapshot once = Part(after, "game/Override");
    if (twice != once) {
        std::string differ;
        // Named so that a failure shows where the two differ: a name, or "-" and one missing.
        for (const auto& [name, bytes] : twice) {
            if (once.count(name) == 0 || once.at(name) != bytes) {
                differ += " " + name;
            }
        }
        for (const auto& [name, bytes] : once) {
            if (twice.count(name) == 0) {
                differ += " -" + name;
            }
        }
        return "installing again left the Override folder otherwise than one installation:" + differ + "\n" + again.said;
    }
    const Outcome back = Quietly(Uninstall);
    if (back.status != 0 || Override(Take(), before, after) != Part(before, "game/Override")) {
        return "going back after installing again did not give the game as it was: " + back.said;
    }
    return "";
}

// The game as it was before Quillmere: each of its files as it was, and nothing else but what a
// run leaves of its own (temporary files; a copy kept for going back, which holds the bytes of one
// of the game's files, and a folder that held such copies).
bool AsItWas(const Snapshot& now, const Snapshot& original, const Snapshot& installed) {
    const Snapshot was = Part(original, "game/Override");
    std::set<Bytes> copies{Bytes{'/'}};
    for (const auto& [name, bytes] : was) {
        copies.insert(bytes);
    }
    for (const auto& [name, bytes] : Override(now, installed, original)) {
        const auto old = was.find(name);
        if (old != was.end() ? old->second != bytes : copies.count(bytes) == 0) {
            return false;
        }
    }
    for (const auto& [name, bytes] : was) {
        if (now.count(name) == 0) {
            return false;
        }
    }
    return true;
}

// After a cut during going back: going back again completes (or finds nothing left to do), the
// game is as it was before Quillmere, and what is left misleads no installation after it.
std::string GoBackAgain(const Snapshot& original, const Snapshot& installed) {
    const Outcome back = Quietly(Uninstall);
    const bool nothingLeft = back.said.find("There is nothing to uninstall") != std::string::npos;
    if (back.status != 0 && !nothingLeft) {
        return "going back again failed: " + back.said;
    }
    if (!AsItWas(Take(), original, installed)) {
        return std::string(nothingLeft ? "going back again found nothing to do" : "going back again completed") +
               ", but the game is not as it was before Quillmere: " + back.said;
    }
    const Outcome install = Quietly(Install);
    const Outcome backAgain = Quietly(Uninstall);
    if (install.status != 0 || backAgain.status != 0 || !AsItWas(Take(), original, installed)) {
        return "installing and going back after it did not give the game as it was: " + install.said + backAgain.said;
    }
    return "";
}

// One write path: its folder, its run through the product's own entry point, what must be whole,
// and the next run after a cut, which says what went wrong (empty: nothing).
struct WritePath {
    const char* name;
    std::function<void()> prepare;
    std::function<int()> run;
    std::vector<std::string> wholes;  // under /run: each a file, or a folder with all it holds
    // `before`: the folder as prepared; `after`: as the run left it.
    std::function<std::string(const Snapshot& before, const Snapshot& after)> next;
};

Snapshot gOriginal;  // the game before Quillmere, for going back

const WritePath kPaths[] = {
    {"add", PrepareArchives, [] { return ToolEdit(Edit::Add, "LVS", "9"); }, {"a.prx"},
     [](const Snapshot&, const Snapshot&) { return AgainAndVerified([] { return ToolEdit(Edit::Add, "LVS", "9"); }, kRun + "/a.prx"); }},
    {"replace", PrepareArchives, [] { return ToolEdit(Edit::Replace, "LVS", "5"); }, {"a.prx"},
     [](const Snapshot&, const Snapshot&) {
         return AgainAndVerified([] { return ToolEdit(Edit::Replace, "LVS", "5"); }, kRun + "/a.prx");
     }},
    {"remove", PrepareArchives, [] { return ToolEdit(Edit::Remove, "LVS", "5"); }, {"a.prx"},
     [](const Snapshot&, const Snapshot&) {
         return AgainAndVerified([] { return ToolEdit(Edit::Remove, "LVS", "5"); }, kRun + "/a.prx");
     }},
    {"pack", PrepareArchives, Packed, {"p.prx"},
     [](const Snapshot&, const Snapshot& after) {
         const std::string again = AgainAndVerified(Packed, kRun + "/p.prx");
         return !again.empty() || Part(Take(), "p.prx") == Part(after, "p.prx") ? again : "pack again made other bytes";
     }},
    {"unpack into a new folder", PrepareArchives, UnpackIntoNewFolder, {"u"},
     [](const Snapshot&, const Snapshot& after) {
         const std::string again = AgainIntoTheFolder(UnpackIntoNewFolder, kRun + "/u", after);
         if (!again.empty()) {
             return again;
         }
         const Outcome packed = Quietly([] { return PackArchive(kRun + "/u", kRun + "/back.prx"); });
         return packed.status == 0 && FileBytes(kRun + "/back.prx") == FileBytes(kRun + "/a.prx")
                    ? std::string()
                    : "pack of the unpacked folder did not give the archive back: " + packed.said;
     }},
    {"extract into a new folder", PrepareArchives, ExtractIntoNewFolder, {"x"},
     [](const Snapshot&, const Snapshot& after) { return AgainIntoTheFolder(ExtractIntoNewFolder, kRun + "/x", after); }},
    {"module: edit committed", PrepareArchives, ModuleEdit, {"a.prx"},
     [](const Snapshot&, const Snapshot&) { return AgainAndVerified(ModuleEdit, kRun + "/a.prx"); }},
    {"module: write", PrepareArchives, ModuleWrite, {"w/w.prx"},
     [](const Snapshot&, const Snapshot&) { return AgainAndVerified(ModuleWrite, kRun + "/w/w.prx"); }},
    {"module: unpack", PrepareArchives, ModuleUnpack, {"m"},
     [](const Snapshot&, const Snapshot& after) { return AgainIntoTheFolder(ModuleUnpack, kRun + "/m", after); }},
    {"module: pack", PrepareArchives, ModulePack, {"mp.prx"},
     [](const Snapshot&, const Snapshot&) { return AgainAndVerified(ModulePack, kRun + "/mp.prx"); }},
    {"install", PrepareGame, Install, {},
     [](const Snapshot& before, const Snapshot& after) {
         const std::string whole = OverrideFilesWhole(Take(), before, after);
         return whole.empty() ? InstallAgainAndGoBack(before, after) : whole;
     }},
    {"uninstall",
     [] {
         PrepareGame();
         gOriginal = Take();
         ASSERT_EQ(Quietly(Install).status, 0);
     },
     Uninstall, {},
     [](const Snapshot& before, const Snapshot& after) {
         const std::string whole = OverrideFilesWhole(Take(), before, after);
         return whole.empty() ? GoBackAgain(gOriginal, before) : whole;
     }},
};

struct Found {
    size_t states = 0;
    std::vector<std::string> findings;  // the first few
    std::set<std::string> leftovers;    // names neither before nor after a run
};

// Explores one path, with a fault planted or none: what it found.
Found Explore(const WritePath& path, crash::Planted planted, crash::Counts& counts) {
    Found found;
    path.prepare();
    const Snapshot before = Take();
    crash::Record();
    const Outcome ran = Quietly(path.run);
    const crash::Recorded recorded = crash::Stop(planted);
    EXPECT_EQ(ran.status, 0) << path.name << ": " << ran.said;
    const Snapshot after = Take();
    if (std::getenv("PRX_CRASH_CALLS") != nullptr) {  // the calls recorded, to read a finding by
        static const char* const kKinds[] = {"write", "truncate", "sync", "link", "unlink", "rename", "sync folder"};
        for (const memory_files::Call& call : recorded.calls) {
            std::cout << kKinds[call.kind] << " " << call.node << " " << call.in << ":" << call.name << " " << call.to
                      << ":" << call.toName << " " << call.position << "+" << call.bytes.size() << "\n";
        }
    }
    counts = crash::ForEachState(recorded, [&](const crash::State& state) {
        crash::TakeAsTheDisk(state.disk);
        const Snapshot now = Take();
        const bool done = state.point == recorded.calls.size();
        std::string wrong;
        for (const std::string& whole : path.wholes) {
            const Snapshot part = Part(now, whole);
            if (part != Part(after, whole) && (done || part != Part(before, whole))) {
                wrong = whole + (done ? " is not wholly as the finished run left it" : " is neither as before nor wholly as after");
            }
        }
        if (done && wrong.empty() && path.wholes.empty() && Override(now, before, after) != Part(after, "game/Override")) {
            wrong = "the game is not as the finished run left it";
        }
        for (const auto& [name, bytes] : now) {
            if (before.count(name) == 0 && after.count(name) == 0) {
                found.leftovers.insert(name);
            }
        }
        if (wrong.empty()) {
            wrong = path.next(before, after);
        }
        if (!wrong.empty() && found.findings.size() < 3) {
            found.findings.push_back("after " + std::to_string(state.point) + " of " +
                                     std::to_string(recorded.calls.size()) + " calls, " + state.kind + ": " + wrong);
        }
        found.states += wrong.empty() ? 0 : 1;
    });
    memory_files::RemoveTree("/");
    return found;
}

class CrashStates : public ::testing::TestWithParam<size_t> {};

TEST_P(CrashStates, LeaveEveryWriteWholeAndTheNextRunUnmisled) {
    const WritePath& path = kPaths[GetParam()];
    const FilesInMemory inMemory;
    crash::Counts counts;
    const Found found = Explore(path, crash::Planted::None, counts);
    std::cout << "crash states of " << path.name << ": " << counts.calls << " calls, " << counts.points
              << " points, " << counts.states << " states, " << counts.distinct << " distinct disks checked";
    if (!found.leftovers.empty()) {
        std::cout << "; left beside them:";
        for (const std::string& name : found.leftovers) {
            std::cout << " " << name;
        }
    }
    std::cout << std::endl;
    EXPECT_GT(counts.distinct, 1u);
    EXPECT_EQ(found.states, 0u) << path.name << ": " << (found.findings.empty() ? "" : found.findings[0]);
    for (const std::string& finding : found.findings) {
        ADD_FAILURE() << path.name << ": " << finding;
    }
}

std::string PathName(const ::testing::TestParamInfo<size_t>& info) {
    std::string name;
    for (const char c : std::string(kPaths[info.param].name)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryWritePath, CrashStates, ::testing::Range<size_t>(0, sizeof kPaths / sizeof *kPaths),
                         PathName);

// The explorer finds what a careless writer does: a file renamed into place before its bytes are
// synced, and a folder never synced after its names changed.
TEST(CrashStates, FindAPlantedFault) {
    const FilesInMemory inMemory;
    // replace and pack put a file in place, unpack a folder.
    const std::pair<crash::Planted, size_t> kPlanted[] = {{crash::Planted::RenameBeforeSync, 1},
                                                          {crash::Planted::RenameBeforeSync, 3},
                                                          {crash::Planted::FolderUnsynced, 1},
                                                          {crash::Planted::FolderUnsynced, 4}};
    for (const auto& [planted, row] : kPlanted) {
        {
            crash::Counts counts;
            const Found found = Explore(kPaths[row], planted, counts);
            const char* const fault =
                planted == crash::Planted::RenameBeforeSync ? "a rename before its sync" : "no folder synced";
            EXPECT_GT(found.states, 0u) << kPaths[row].name << ", " << fault;
            std::cout << "planted " << fault << " in " << kPaths[row].name << ": "
                      << found.states << " of " << counts.distinct << " disks found wrong"
                      << (found.findings.empty() ? "" : ", as " + found.findings[0]) << std::endl;
        }
    }
}
#else
TEST(CrashStates, NeedTheFailureSeam) {
    GTEST_SKIP() << "built without the host layer's failure seam (configure with -DPRX_FAILURE_SEAM=ON)";
}
#endif

}  // namespace
