/*
 * Clears away the temporary files that stopped runs left beside the given targets. For each target
 * it splits the path into folder and name, lists the folder, and removes the regular files whose
 * names fit that target's temporary pattern, telling the outcome of each on the console. The
 * target's edit lock is taken only when a first match turns up and is kept until that target is
 * done, so a target without leftovers is never locked.
 */
#include "installer/leftovers.h"

#include <algorithm>
#include <cerrno>
#include <iostream>

#include "frontend/failure.h"
#include "util/host.h"
#include "util/text.h"

namespace {

// "NAME.tmp" and one to three digits, as the programs name the files they write (NAME whatever
// its case: the name of the target as it stood).
bool IsUnfinishedFileOf(const std::string& entry, const std::string& name) {
    // For "Levels.PRX" the stem has 14 characters, so only names of 15 to 17 can pass:
    // "levels.prx.tmp42" does, "Levels.PRX.tmp" and "Levels.PRX.tmp1234" do not.
    const std::string stem = name + ".tmp";
    if (entry.size() <= stem.size() || entry.size() > stem.size() + 3 ||
        strtolower(entry.substr(0, stem.size())) != strtolower(stem)) {
        return false;
    }
    return entry.find_first_not_of("0123456789", stem.size()) == std::string::npos;
}

}  // namespace

void RemoveLeftoversOfEarlierRuns(const std::vector<std::string>& targets) {
    for (const std::string& target : targets) {
        const size_t nameStart = target.rfind('\\') == std::string::npos ? 0 : target.rfind('\\') + 1;
        const std::string folder = target.substr(0, nameStart);
        const std::string name = target.substr(nameStart);
        std::vector<FolderEntry> entries;
        const std::string hostFolder = HostPath(folder);
        if (ListFolder(hostFolder.empty() ? "." : hostFolder, entries)) {
            continue;  // no folder, no leftovers
        }
        std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        bool locked = false;
        EditLock lock;
        for (const FolderEntry& entry : entries) {
            if (!entry.regularFile || !IsUnfinishedFileOf(entry.name, name)) {
                continue;
            }
            std::string why;
            if (!locked && !lock.Take(HostPath(target), why)) {
                break;  // being written by a program running now
            }
            locked = true;
            const std::string shown = folder + entry.name;
            // Cleared so that a value left by an earlier call is not told as the reason. A file
            // already gone (ENOENT) counts as removed.
            errno = 0;
            if (PRXRemoveFile(JoinPath(hostFolder, entry.name)) || errno == ENOENT) {
                std::cout << "Removed " << shown << ", left unfinished by an earlier run that was stopped." << std::endl;
            } else {
                std::cout << "Could not remove " << shown << ", left unfinished by an earlier run: "
                          << SystemReason(errno != 0 ? errno : EIO) << std::endl;
            }
        }
    }
}
