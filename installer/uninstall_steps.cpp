#include "installer/uninstall_steps.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iostream>
#include <vector>

#include "frontend/failure.h"
#include "installer/file_names.h"
#include "installer/file_probes.h"
#include "installer/game_folder.h"
#include "installer/install_plan.h"
#include "installer/install_record.h"
#include "installer/install_steps.h"
#include "installer/prompts.h"
#include "util/host.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLeftInstalled[] = "The game was left unchanged: Quillmere is still installed.";

// One name the installations wrote, and what going back does with it.
struct Going {
    std::string path;      // as the player sees it
    bool present = false;  // something stands there now
    FileSum now;
    bool changed = false;  // not as Quillmere wrote it: left as it stands
    bool putBack = false;  // what stood there before Quillmere comes back from keptPath
    // What stood there before Quillmere stands there again, its copy gone: a going back cut short
    // by a power cut put it back already. Nothing is done to it.
    bool backAlready = false;
    std::string putBackAs;  // the host path it comes back under: the name Quillmere's file has now
    std::string keptPath;  // empty when nothing was kept
    FileSum kept;
    std::string aside;  // where what stands there is moved until it is removed
};

// What going back will do, every path as the player sees it.
struct Plan {
    std::string prefix;
    std::string recordPath;
    std::string recordAside;
    std::vector<Going> names;
    std::vector<std::string> keptStaying;  // kept files going back leaves where they are
};

[[noreturn]] void FailAndExit(const std::string& file, const std::string& reason, const std::string& outcome) {
    std::cout << "Uninstallation failed while reading or writing file " << file << std::endl;
    std::cout << "Reason: " << reason << std::endl;
    std::cout << outcome << std::endl;
    MyExit(1);
}

// Every file kept in the installer's folders, as the player sees them: what a player finishing
// by hand needs.
std::vector<std::string> KeptFilesThere(const std::string& prefix) {
    std::vector<std::string> found;
    const std::string folder = prefix + OverrideFolder + kKeptFolder;
    std::vector<FolderEntry> entries;
    if (!ListFolder(HostPath(folder), entries)) {
        for (const FolderEntry& entry : entries) {
            if (entry.regularFile) {
                found.push_back(folder + "\\" + entry.name);
            }
        }
    }
    for (const char* name : {LevelsPRXFile, QuillmereAudioFile, QuillmereGraphicsFile, QuillmereLevelsFile}) {
        const std::string first = prefix + OverrideFolder + FirstKeptPath(name);
        if (SomethingStandsAt(first)) {
            found.push_back(first);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A record or a kept file that cannot be used: what is wrong, that nothing changed, and how to
// finish by hand.
[[noreturn]] void CannotGoBackAndExit(const std::string& prefix, const std::string& file, const std::string& reason) {
    std::cout << "Uninstallation failed while reading or writing file " << file << std::endl;
    std::cout << "Reason: " << reason << std::endl;
    std::cout << kLeftInstalled << std::endl;
    const std::vector<std::string> kept = KeptFilesThere(prefix);
    if (kept.empty()) {
        std::cout << "No file is kept of what Quillmere replaced." << std::endl;
    } else {
        std::cout << "These files are kept of what Quillmere replaced:" << std::endl;
        for (const std::string& path : kept) {
            std::cout << path << std::endl;
        }
    }
    std::cout << "To go back by hand: delete Quillmere's MallWA.PRX, MallWG.PRX, Levels.PRX and" << std::endl;
    std::cout << "QuillmereLevels.prx from the Override folder, move each kept file back there" << std::endl;
    std::cout << "under its first name (Quillmere-kept\\MallWA.PRX.kept becomes MallWA.PRX)," << std::endl;
    std::cout << "then delete " << kRecordFile << "." << std::endl;
    MyExit(1);
}

// The length and checksum of a file that must be read; one that is not there, when `absentIsFine`,
// gives false.
bool SumOrExit(const std::string& path, FileSum& sum, bool absentIsFine) {
    if (SumOfFile(path, sum)) {
        return true;
    }
    const int error = errno != 0 ? errno : EIO;
    if (error == ENOENT && absentIsFine) {
        return false;
    }
    FailAndExit(path, SystemReason(error), kLeftInstalled);
}

// The host path of the file at `gamePath` under the name it has in its folder, whatever its case:
// on a host whose names have no case a rename gives the case it is given, so a file put back
// under the game's own name would lose another mod's lower case.
std::string NameAsItStands(const std::string& gamePath) {
    const std::string host = HostPath(gamePath);
    const size_t cut = host.find_last_of(kPathSeparators);
    const std::string folder = cut == std::string::npos ? "." : host.substr(0, cut);
    const std::string name = cut == std::string::npos ? host : host.substr(cut + 1);
    std::vector<FolderEntry> entries;
    if (ListFolder(folder, entries)) {
        return host;
    }
    std::string standing = host;
    for (const FolderEntry& entry : entries) {
        if (entry.name == name) {
            return host;
        }
        if (strtolower(entry.name) == strtolower(name)) {
            standing = host.substr(0, cut + 1) + entry.name;
        }
    }
    return standing;
}

// A name beside `path` that nothing has: where a file waits until going back is whole.
std::string AsideName(const std::string& path) {
    for (int number = 1;; ++number) {
        const std::string aside = path + ".Quillmere-removed" + (number > 1 ? std::to_string(number) : "");
        if (!SomethingStandsAt(aside)) {
            return aside;
        }
    }
}

void CheckMovable(const std::string& path) {
    const int error = WhyFileCannotBeMoved(HostPath(path));
    if (error != 0) {
        FailAndExit(path, CannotMoveReason(error), kLeftInstalled);
    }
}

Plan MakePlan(const std::string& prefix, const InstallRecord& record) {
    Plan plan;
    plan.prefix = prefix;
    plan.recordPath = prefix + OverrideFolder + kRecordFile;
    for (const RecordedFile& file : record.files) {
        Going going;
        going.path = prefix + OverrideFolder + file.name;
        if (file.kept) {
            going.keptPath = prefix + OverrideFolder + file.keptAs;
            FileSum kept;
            if (!SumOfFile(going.keptPath, kept)) {
                const int error = errno != 0 ? errno : EIO;
                FileSum standing;
                if (error == ENOENT && SumOfFile(going.path, standing) && standing == file.before) {
                    going.present = true;
                    going.now = standing;
                    going.backAlready = true;
                    plan.names.push_back(going);
                    continue;
                }
                CannotGoBackAndExit(prefix, going.keptPath,
                                    error == ENOENT ? "it is gone: the file that stood there before Quillmere "
                                                      "cannot be put back"
                                                    : SystemReason(error));
            }
            if (kept != file.before) {
                CannotGoBackAndExit(prefix, going.keptPath,
                                    "it is not the file that stood there before Quillmere: it was changed or cut short");
            }
            going.kept = kept;
        }
        going.present = SumOrExit(going.path, going.now, true);
        going.changed = going.present && going.now != file.written;
        going.putBack = file.kept && !going.changed;
        going.putBackAs = NameAsItStands(going.path);
        if (going.changed && file.kept) {
            plan.keptStaying.push_back(going.keptPath);
        }
        plan.names.push_back(going);
    }
    for (const EarlierKept& earlier : record.earlier) {
        plan.keptStaying.push_back(prefix + OverrideFolder + earlier.keptAs);
    }
    return plan;
}

// Everything going back moves must be movable now: a file the game holds open is told before the
// question, and nothing changes.
void CheckEveryFileCanBeMoved(const Plan& plan) {
    for (const Going& going : plan.names) {
        if (going.present && !going.changed && !going.backAlready) {
            CheckMovable(going.path);
        }
        if (going.putBack) {
            CheckMovable(going.keptPath);
        }
    }
    CheckMovable(plan.recordPath);
}

void ListPaths(const char* heading, const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    std::cout << heading << std::endl;
    for (const std::string& path : paths) {
        std::cout << path << "\n";
    }
}

void ConfirmPlan(const Plan& plan) {
    std::vector<std::string> putBack;
    std::vector<std::string> added;
    std::vector<std::string> forGoingBack{plan.recordPath};
    for (const Going& going : plan.names) {
        if (going.putBack) {
            putBack.push_back(going.path);
            forGoingBack.push_back(going.keptPath);
        } else if (going.present && !going.changed && !going.backAlready) {
            added.push_back(going.path);
        }
    }
    std::cout << std::endl;
    ListPaths("These files will be put back as they were before Quillmere was installed:", putBack);
    ListPaths("These files, which Quillmere added, will be removed:", added);
    ListPaths("These files, kept only for going back, will be removed:", forGoingBack);
    for (const Going& going : plan.names) {
        if (!going.changed) {
            continue;
        }
        std::cout << std::endl << "WARNING! This file has changed since Quillmere installed it:" << std::endl;
        std::cout << going.path << std::endl;
        std::cout << "It is another program's or your own, and is left as it is." << std::endl;
        if (!going.keptPath.empty()) {
            std::cout << "What stood there before Quillmere stays kept as " << going.keptPath << std::endl;
        }
    }
    std::vector<std::string> earlier;
    for (const std::string& path : plan.keptStaying) {
        bool told = false;
        for (const Going& going : plan.names) {
            told = told || (going.changed && going.keptPath == path);
        }
        if (!told) {
            earlier.push_back(path);
        }
    }
    if (!earlier.empty()) {
        std::cout << std::endl;
        ListPaths("These files, kept before an earlier installation, stay where they are:", earlier);
    }
    std::cout << std::endl;
    if (!AskYesOrNo("Do you want to continue uninstalling?", false)) {
        std::cout << "No files were changed." << std::endl;
        MyExit(1);
    }
}

struct Move {
    std::string from;  // as the player is told of them
    std::string to;
    // The files themselves, named as they stand when the moves are planned: a kept file goes back
    // under the name the game's file has now (another mod's mallwg.prx, not MallWG.PRX), which is
    // the name it had before Quillmere replaced it.
    std::string hostFrom;
    std::string hostTo;
};

Move MoveOf(const std::string& from, const std::string& to) { return {from, to, HostPath(from), HostPath(to)}; }

// The moves that take Quillmere out, in order: what Quillmere wrote goes aside, what it kept comes
// back, and the record goes aside; only once all are done is anything removed.
std::vector<Move> MovesOf(Plan& plan) {
    std::vector<Move> moves;
    for (Going& going : plan.names) {
        if (going.present && !going.changed && !going.backAlready) {
            going.aside = AsideName(going.path);
            moves.push_back(MoveOf(going.path, going.aside));
        }
    }
    for (const Going& going : plan.names) {
        if (going.putBack) {
            moves.push_back({going.keptPath, going.path, HostPath(going.keptPath), going.putBackAs});
        }
    }
    plan.recordAside = AsideName(plan.recordPath);
    moves.push_back(MoveOf(plan.recordPath, plan.recordAside));
    return moves;
}

struct UninstallFailure {
    std::string file;
    std::string reason;
    std::string outcome;  // what the game was left as
};

// The files are read again after the question, and must still be what the player was told of.
bool StillAsPlanned(const Plan& plan, UninstallFailure& failure) {
    for (const Going& going : plan.names) {
        FileSum now;
        const bool present = SumOfFile(going.path, now);
        if (present != going.present || (present && now != going.now)) {
            failure = {going.path, kChangedAfterQuestion, kLeftInstalled};
            return false;
        }
        FileSum kept;
        if (going.putBack && (!SumOfFile(going.keptPath, kept) || kept != going.kept)) {
            failure = {going.keptPath, kChangedAfterQuestion, kLeftInstalled};
            return false;
        }
    }
    return true;
}

// What a file was as it was read, cheap to ask again just before it moves.
struct Seen {
    bool there = false;
    uintmax_t size = 0;
    fs::file_time_type modified;
};

Seen SeenNow(const std::string& path) {
    Seen seen;
    std::error_code error;
    const fs::path host = fs::u8path(HostPath(path));
    seen.size = fs::file_size(host, error);
    seen.there = !error;
    if (seen.there) {
        seen.modified = fs::last_write_time(host, error);
    }
    return seen;
}

bool SameAsSeen(const Seen& a, const Seen& b) { return a.there == b.there && a.size == b.size && a.modified == b.modified; }

// Carries the moves out one after another with interruptions held; on a failure those done are
// undone, last first, so that the game is as it was. False with the failure then.
bool MoveAll(const std::vector<Move>& moves, UninstallFailure& failure) {
    std::vector<Seen> seen;
    for (const Move& move : moves) {
        seen.push_back(SeenNow(move.hostFrom));
    }
    size_t done = 0;
    std::string why;
    bool failedAfterRename = false;
    for (; done < moves.size(); ++done) {
        const Move& move = moves[done];
        if (!SameAsSeen(SeenNow(move.hostFrom), seen[done]) || SomethingStandsAt(move.hostTo)) {
            why = kChangedAfterQuestion;
            break;
        }
        if (!RenameOntoTarget(move.hostFrom, move.hostTo, true, why)) {
            if (why == SystemReason(EACCES) && WhyFileCannotBeMoved(move.hostFrom) == EBUSY) {
                why = CannotMoveReason(EBUSY);
            }
            // Renamed, only not yet sure to survive a power cut: it is moved back with the others.
            failedAfterRename = !SomethingStandsAt(move.hostFrom) && SomethingStandsAt(move.hostTo);
            break;
        }
    }
    if (done == moves.size()) {
        return true;
    }
    failure = {moves[done].from, why, kLeftInstalled};
    for (size_t undo = failedAfterRename ? done + 1 : done; undo-- > 0;) {
        std::string ignored;
        if (!RenameOntoTarget(moves[undo].hostTo, moves[undo].hostFrom, true, ignored) &&
            !(SomethingStandsAt(moves[undo].hostFrom) && !SomethingStandsAt(moves[undo].hostTo))) {
            failure.outcome = "Some files could not be moved back: " + moves[undo].from + " is now " + moves[undo].to +
                              ". Move it back by hand, then run the uninstallation again.";
        }
    }
    return false;
}

// After the moves: the files put aside are removed, and the folder of kept files goes when it
// is left empty. What could not be removed is named.
std::vector<std::string> RemoveWhatWasPutAside(const Plan& plan) {
    std::vector<std::string> left;
    std::vector<std::string> aside;
    for (const Going& going : plan.names) {
        if (!going.aside.empty()) {
            aside.push_back(going.aside);
        }
    }
    aside.push_back(plan.recordAside);
    for (const std::string& path : aside) {
        errno = 0;
        if (!PRXRemoveFile(HostPath(path)) && errno != ENOENT) {
            left.push_back(path);
        }
    }
    RemoveEmptyFolder(HostPath(plan.prefix + OverrideFolder + kKeptFolder));
    // On the disk before success is told. Should the sync fail, what a power cut could bring back
    // is only names put aside and an empty folder, which no later run takes for Quillmere's.
    const std::string& record = plan.recordPath;
    SyncFolderEntries(HostPath(record.substr(0, record.size() - std::string(kRecordFile).size())));
    return left;
}

// The folder compared with the plan once going back is done: true only when every name holds
// what the player was told it would.
bool FolderIsAsPlanned(const Plan& plan, std::string& differs) {
    for (const Going& going : plan.names) {
        FileSum now;
        const bool present = SumOfFile(going.path, now);
        const bool asPlanned = going.changed || going.backAlready ? present && now == going.now
                               : going.putBack                     ? present && now == going.kept
                                                                   : !present;
        if (!asPlanned) {
            differs = going.path;
            return false;
        }
    }
    if (SomethingStandsAt(plan.recordPath)) {
        differs = plan.recordPath;
        return false;
    }
    return true;
}

[[noreturn]] void GoBack(Plan& plan) {
    UninstallFailure failure;
    if (!StillAsPlanned(plan, failure)) {
        FailAndExit(failure.file, failure.reason, failure.outcome);
    }
    const std::vector<Move> moves = MovesOf(plan);
    for (const Going& going : plan.names) {
        if (going.putBack) {
            std::cout << "Putting back " << going.path << " ..." << std::endl;
        }
    }
    std::vector<std::string> notRemoved;
    {
        const InterruptsHeld held;
        SayIfInterrupted(kUninstalledIfInterrupted);
        if (!MoveAll(moves, failure)) {
            SayIfInterrupted(failure.outcome == kLeftInstalled ? kStillInstalledIfInterrupted : "");
        } else {
            for (const Going& going : plan.names) {
                if (!going.aside.empty() && !going.putBack) {
                    std::cout << "Removing " << going.path << " ..." << std::endl;
                }
            }
            std::cout << "Removing " << plan.recordPath << " ..." << std::endl;
            notRemoved = RemoveWhatWasPutAside(plan);
        }
    }
    if (!failure.file.empty()) {
        FailAndExit(failure.file, failure.reason, failure.outcome);
    }
    ForgetGameFolder(plan.prefix);
    std::cout << std::endl;
    std::string differs;
    if (!FolderIsAsPlanned(plan, differs)) {
        std::cout << "Quillmere's files were taken out, but this file is not as planned afterwards:" << std::endl;
        std::cout << differs << std::endl;
        std::cout << "Run quillmere-installer --check to see what stands there." << std::endl;
        MyExit(1);
    }
    bool whole = notRemoved.empty() && plan.keptStaying.empty();
    for (const Going& going : plan.names) {
        whole = whole && !going.changed;
    }
    if (whole) {
        std::cout << "Quillmere was uninstalled: the game is as it was before Quillmere was installed." << std::endl;
    } else {
        std::cout << "Quillmere was uninstalled: its files are gone and what they replaced is back," << std::endl;
        std::cout << "but for the files named above, which were left as they are." << std::endl;
        for (const std::string& path : notRemoved) {
            std::cout << "This file could not be removed: delete it by hand: " << path << std::endl;
        }
    }
    std::cout << "To install it again, run quillmere-installer from the add-on's folder." << std::endl;
    MyExit(0);
}

}  // namespace

void UninstallQuillmere(const std::string& prefix) {
    SayIfInterrupted(kStillInstalledIfInterrupted);
    const std::string recordPath = prefix + OverrideFolder + kRecordFile;
    InstallRecord record;
    std::string why;
    switch (ReadRecord(recordPath, record, why)) {
        case RecordRead::Absent:
            std::cout << "There is nothing to uninstall: this game holds no record of a Quillmere installation:"
                      << std::endl;
            std::cout << recordPath << std::endl;
            std::cout << "No files were changed." << std::endl;
            MyExit(1);
        case RecordRead::Unusable:
            CannotGoBackAndExit(prefix, recordPath, why);
        case RecordRead::Read:
            break;
    }
    Plan plan = MakePlan(prefix, record);
    const int probeError = WriteProbeError(prefix + OverrideFolder + WriteProbeFile);
    if (probeError != 0) {
        FailAndExit(OverrideFolderShown(prefix), SystemReason(probeError), kLeftInstalled);
    }
    std::string refusal;
    if (!HoldTheGameForThisRun(prefix, refusal)) {
        std::cout << refusal << std::endl;
        std::cout << "No files were changed." << std::endl;
        MyExit(1);
    }
    CheckEveryFileCanBeMoved(plan);
    ConfirmPlan(plan);
    GoBack(plan);
}
