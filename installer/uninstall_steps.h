// Going back: the game's Override folder put back as it was before Quillmere was first installed,
// from what the installations kept and recorded there.
#ifndef INSTALLER_UNINSTALL_STEPS_H
#define INSTALLER_UNINSTALL_STEPS_H

#include <string>

// What Ctrl-C says once the files have begun to take their places: the interruption waits until
// the uninstallation is whole.
inline constexpr char kStillInstalledIfInterrupted[] =
    "\nInterrupted: the game was left unchanged: Quillmere is still installed.\n";
inline constexpr char kUninstalledIfInterrupted[] = "\nInterrupted: the uninstallation was completed.\n";

// The whole dialogue of an uninstallation from the game folder found: checks everything the
// installations kept, lists what will be put back and removed, asks, and puts the folder back,
// all of it or nothing. Ends the process through MyExit: 0 once uninstalled, 1 otherwise.
[[noreturn]] void UninstallQuillmere(const std::string& gameFolderPrefix);

#endif
