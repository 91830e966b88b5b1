// The installation proper: rebuilding the game's archives into its Override folder, all of them
// or none.
#ifndef INSTALLER_INSTALL_STEPS_H
#define INSTALLER_INSTALL_STEPS_H

#include <string>

#include "frontend/handles.h"

// What stopped an installation: the file concerned (or "[copying XPKs]", which concerns none)
// and the reason, in words a player can act on.
struct InstallationFailure {
    std::string file;
    std::string reason;
};

// Checks that every file the steps read can be opened, then builds every archive into a new file
// beside its target, and only once all are complete puts them in place together. On the first
// failure it throws an InstallationFailure by value, and the Override folder is left exactly as it
// was. `list` comes in empty and is left empty on success.
void InstallQuillmere(const std::string& gameFolderPrefix, std::string& pathInHand, ResourceListHandle& list);

#endif
