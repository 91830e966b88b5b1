// Where the game is: the folder the player named, else the current folder, else (for going back)
// the folder noted by the last installation from here, else the game's default folder.
#ifndef INSTALLER_GAME_FOLDER_H
#define INSTALLER_GAME_FOLDER_H

#include <string>

#include "installer/run_arguments.h"

// The note, in the folder the installer runs in (the add-on's), of the game folder it last
// installed into when that folder was named: going back from here, "Uninstall Quillmere.cmd"
// among them, finds the game by it.
inline constexpr char kGameFolderNote[] = "Quillmere-game-folder.txt";

// Finds the game folder, says which it is, and returns its prefix (empty: the current folder).
// When there is none, says where it looked and how to name the right one, and ends through MyExit
// with status 1. `pathInHand` is left at the last path probed.
std::string FindGameFolder(const RunArguments& run, std::string& pathInHand);

// After an installation into a folder the player named, notes it for going back from here. False
// with `why` when the note could not be written.
bool NoteGameFolder(const RunArguments& run, const std::string& gameFolderPrefix, std::string& why);

// After going back from the game folder `gameFolderPrefix`: a note that names it goes too.
void ForgetGameFolder(const std::string& gameFolderPrefix);

// How the player names the game folder, as typed at this host's console.
std::string NamingExample(bool uninstall);
// The same for the game folder of `gameFolderPrefix`, by its full path when it is the current one.
std::string NamingThisFolder(const std::string& gameFolderPrefix);
// The current folder by its full path, as shown.
std::string CurrentFolderShown();

#endif
