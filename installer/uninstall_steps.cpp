#include "installer/uninstall_steps.h"

#include <cerrno>
#include <iostream>
#include <vector>

#include "frontend/failure.h"
#include "installer/file_names.h"
#include "installer/file_probes.h"
#include "installer/game_folder.h"
#include "installer/install_record.h"
#include "installer/install_steps.h"
#include "installer/prompts.h"
#include "prx/staged_write.h"
#include "util/host.h"

namespace {

constexpr char kLeftInstalled[] = "The game was left unchanged: Quillmere is still installed.";

// What going back will do, every path as the player sees it.
struct Plan {
    std::vector<std::string> putBack;  // each from its kept copy
    std::vector<std::string> keptCopies;  // in the same order
    std::vector<std::string> added;       // by Quillmere, where nothing stood before it
    std::vector<std::string> changed;     // since Quillmere wrote them
    // The record, then the kept copies: once the record is gone, a failure can only leave copies.
    std::vector<std::string> forGoingBack;
};

[[noreturn]] void FailAndExit(const std::string& file, const std::string& reason, const std::string& outcome) {
    std::cout << "Uninstallation failed while reading or writing file " << file << std::endl;
    std::cout << "Reason: " << reason << std::endl;
    std::cout << outcome << std::endl;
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

Plan MakePlan(const std::string& prefix, const InstallRecord& record) {
    Plan plan;
    for (const RecordedFile& file : record) {
        const std::string path = prefix + OverrideFolder + file.name;
        if (file.kept) {
            const std::string keptPath = prefix + OverrideFolder + KeptFileName(file.name);
            FileSum kept;
            SumOrExit(keptPath, kept, false);
            if (kept != file.before) {
                FailAndExit(keptPath, "it is not the file that stood there before Quillmere: it was changed or cut short",
                            kLeftInstalled);
            }
            plan.putBack.push_back(path);
            plan.keptCopies.push_back(keptPath);
        }
        FileSum now;
        if (!SumOrExit(path, now, true)) {
            continue;
        }
        if (!file.kept) {
            plan.added.push_back(path);
        }
        if (now != file.written) {
            plan.changed.push_back(path);
        }
    }
    plan.forGoingBack.push_back(prefix + OverrideFolder + kRecordFile);
    plan.forGoingBack.insert(plan.forGoingBack.end(), plan.keptCopies.begin(), plan.keptCopies.end());
    return plan;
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

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
    for (const std::string& listed : paths) {
        if (listed == path) {
            return true;
        }
    }
    return false;
}

void ConfirmPlan(const Plan& plan) {
    std::cout << std::endl;
    ListPaths("These files will be put back as they were before Quillmere was installed:", plan.putBack);
    ListPaths("These files, which Quillmere added, will be removed:", plan.added);
    ListPaths("These files, kept only for going back, will be removed:", plan.forGoingBack);
    for (const std::string& path : plan.changed) {
        std::cout << std::endl << "WARNING! This file has changed since Quillmere installed it:" << std::endl;
        std::cout << path << std::endl;
        std::cout << (Contains(plan.putBack, path) ? "It will be replaced by what stood there before Quillmere."
                                                   : "It will be removed, as nothing stood there before Quillmere.")
                  << std::endl;
    }
    std::cout << std::endl;
    if (!AskYesOrNo("Do you want to continue uninstalling?", false)) {
        std::cout << "No files were changed." << std::endl;
        MyExit(1);
    }
}

struct UninstallFailure {
    std::string file;
    std::string reason;
    std::string outcome;  // what the game was left as
};

// Every kept file is copied back beside its place first; only once all are complete do they take
// their places, and the rest is removed, with interruptions held throughout. A failure is told
// only once this returns: the staged copies are gone then, and Ctrl-C works again.
bool PutBack(const Plan& plan, UninstallFailure& failure) {
    prx::StagedWrite staged;
    for (size_t i = 0; i < plan.putBack.size(); ++i) {
        std::cout << "Putting back " << plan.putBack[i] << " ..." << std::endl;
        const prx::Status copied = staged.StageCopyOf(HostPath(plan.putBack[i]), HostPath(plan.keptCopies[i]));
        if (!copied) {
            const bool fromKept = copied.error().file == HostPath(plan.keptCopies[i]);
            failure = {fromKept ? plan.keptCopies[i] : plan.putBack[i], copied.error().reason, kLeftInstalled};
            return false;
        }
    }
    const InterruptsHeld held;
    SayIfInterrupted(kUninstalledIfInterrupted);
    const prx::Status put = staged.PutInPlace();
    if (!put) {
        SayIfInterrupted(staged.inPlace().empty() ? kStillInstalledIfInterrupted : "");
        failure = {DisplayPath(put.error().file), put.error().reason,
                   staged.inPlace().empty() ? kLeftInstalled
                                            : "Some files were put back already: run the uninstallation again to finish it."};
        for (const std::string& path : plan.putBack) {
            if (HostPath(path) == put.error().file) {
                failure.file = path;
            }
        }
        return false;
    }
    std::vector<std::string> toRemove = plan.added;
    toRemove.insert(toRemove.end(), plan.forGoingBack.begin(), plan.forGoingBack.end());
    for (const std::string& path : toRemove) {
        std::cout << "Removing " << path << " ..." << std::endl;
        errno = 0;
        if (!PRXRemoveFile(HostPath(path)) && errno != ENOENT) {
            SayIfInterrupted("");
            // Until the record goes, running again finishes the work; after it, only copies are left.
            const bool copyLeft = path != plan.forGoingBack.front() && Contains(plan.forGoingBack, path);
            failure = {path, SystemReason(errno != 0 ? errno : EIO),
                       copyLeft ? "The game is as it was before Quillmere; this copy is left: delete it by hand."
                                : "Run the uninstallation again to finish it; the files put back stay as they are."};
            return false;
        }
    }
    return true;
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
            FailAndExit(recordPath, why, kLeftInstalled);
        case RecordRead::Read:
            break;
    }
    const Plan plan = MakePlan(prefix, record);
    const int probeError = WriteProbeError(prefix + OverrideFolder + WriteProbeFile);
    if (probeError != 0) {
        FailAndExit(OverrideFolderShown(prefix), SystemReason(probeError), kLeftInstalled);
    }
    ConfirmPlan(plan);
    UninstallFailure failure;
    if (!PutBack(plan, failure)) {
        FailAndExit(failure.file, failure.reason, failure.outcome);
    }
    ForgetGameFolder(prefix);
    std::cout << std::endl;
    std::cout << "Quillmere was uninstalled: the game is as it was before Quillmere was installed." << std::endl;
    MyExit(0);
}
