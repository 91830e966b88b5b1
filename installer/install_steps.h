// The installation proper: rebuilding the game's archives into its Override folder.
#ifndef INSTALLER_INSTALL_STEPS_H
#define INSTALLER_INSTALL_STEPS_H

#include <string>

#include "frontend/handles.h"

// Runs every step in order. On the first failure it throws, by value, a std::string naming the
// file concerned (or "[copying XPKs]"); archives written before it stay. `list` comes in empty
// and is left empty on success.
void InstallQuillmere(const std::string& gameFolderPrefix, std::string& pathInHand,
                      ResourceListHandle& list);

#endif
