// The installation proper: rebuilding the game's archives into its Override folder, all of them
// or none.
#ifndef INSTALLER_INSTALL_STEPS_H
#define INSTALLER_INSTALL_STEPS_H

#include <string>
#include <vector>

#include "frontend/handles.h"

// What stopped an installation: the file concerned (or "[copying XPKs]", which concerns none)
// and the reason, in words a player can act on; and the archives already in place, which only a
// failure while putting them in place leaves (a rename cannot be taken back).
struct InstallationFailure {
    std::string file;
    std::string reason;
    std::vector<std::string> inPlace;
};

// Checks that every file the steps read can be opened, then builds every archive into a new file
// beside its target, and only once all are complete puts them in place together. On the first
// failure it throws an InstallationFailure by value, and the Override folder is left exactly as it
// was, but for the archives the failure names as already in place. `list` comes in empty and is
// left empty on success.
void InstallQuillmere(const std::string& gameFolderPrefix, std::string& pathInHand, ResourceListHandle& list);

#endif
