// Whether the installation in a game is as Quillmere left it: its files, what it kept, and the
// game's archives it was built from, each compared with the record.
#ifndef INSTALLER_CHECK_STEPS_H
#define INSTALLER_CHECK_STEPS_H

#include <string>

// Tells, for each file, what stands there, then in plain words whether the installation is
// whole, changed by another mod or by hand, or built from an older game, and what to do. Changes
// nothing. Ends the process through MyExit: 0 when whole, 1 otherwise.
[[noreturn]] void CheckInstallation(const std::string& gameFolderPrefix);

#endif
