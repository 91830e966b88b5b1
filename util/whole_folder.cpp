#include "util/whole_folder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "util/host.h"

namespace fs = std::filesystem;

WholeFolder::~WholeFolder() { Discard(); }

bool WholeFolder::Suits(const std::string& target) {
    std::string resolved;
    switch (ExamineOutput(target, resolved)) {
        case OutputKind::Absent:
            return true;
        case OutputKind::Folder: {
            // Not through a link: the folder would take the link's place.
            std::vector<FolderEntry> entries;
            return resolved == target && !ListFolder(target, entries) && entries.empty();
        }
        default:
            return false;
    }
}

bool WholeFolder::Open(const std::string& target, std::string& why, int& error) {
    // "un/" is the folder "un", renamed onto as such.
    target_ = target;
    while (target_.size() > 1 && target_.find_last_of(kPathSeparators) == target_.size() - 1) {
        target_.pop_back();
    }
    const fs::path parent = fs::u8path(target_).parent_path();
    // A folder that cannot be made fails as the hidden one is made.
    if (!parent.empty()) {
        (void)MakeFolders(parent.u8string());
    }
    std::string made;
    {
        // Named before an interruption can come, so that none leaves the folder behind.
        const InterruptsHeld held;
        if (MakeHiddenFolderBeside(target_, made) && !RemoveFolderIfInterrupted(made)) {
            RemoveFolderAndFiles(made);
            made.clear();
            errno = ENOSYS;  // no room to name it: written file by file instead
        }
    }
    if (made.empty()) {
        error = errno;
        why = std::strerror(error);
        return false;
    }
    hidden_ = made;
    return true;
}

std::string WholeFolder::Shown(const std::string& path) const {
    if (hidden_.empty() || path.compare(0, hidden_.size(), hidden_) != 0) {
        return path;
    }
    return target_ + path.substr(hidden_.size());
}

bool WholeFolder::Commit(std::string& why, bool durable, bool programEnds) {
    if (hidden_.empty()) {
        why = "it is not open";
        return false;
    }
    {
        const InterruptsHeld held;
        if (RenameFolderOntoTarget(hidden_, target_, durable, why)) {
            KeepIfInterrupted(hidden_);
            hidden_.clear();
            if (programEnds) {
                IgnoreInterruptsFromNowOn();
            }
            return true;
        }
    }
    Discard();
    return false;
}

void WholeFolder::Discard() {
    if (hidden_.empty()) {
        return;
    }
    const InterruptsHeld held;
    RemoveFolderAndFiles(hidden_);
    KeepIfInterrupted(hidden_);
    hidden_.clear();
}
