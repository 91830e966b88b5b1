// The installation proper: rebuilding the game's archives into its Override folder, all of them
// or none.
#ifndef INSTALLER_INSTALL_STEPS_H
#define INSTALLER_INSTALL_STEPS_H

#include <cstdint>
#include <string>
#include <vector>

// What stopped an installation: the file concerned (or "[copying XPKs]", which concerns none)
// and the reason, in words a player can act on; and the archives already in place, which only a
// failure while putting them in place leaves (a rename cannot be taken back).
struct InstallationFailure {
    std::string file;
    std::string reason;
    std::vector<std::string> inPlace;
    bool addOnFileMissing = false;  // the add-on's own: the installer was run from the wrong folder
    // On a full disk: about how many bytes the installation needed, and how many were free (-1: unknown).
    int64_t roomNeeded = 0;
    int64_t roomFree = -1;
};

struct InstallPlan;

// What Ctrl-C says as it ends the installer (each a line of its own, as the terminal's ^C is left
// on the line before): until the archives begin to take their places, nothing was changed; once
// they have begun, the interruption waits until all are in place, and the installation is whole.
// Each shorter than a console's 80 columns, which would break it in two.
inline constexpr char kUnchangedIfInterrupted[] = "\nInterrupted: the game was left unchanged.\n";
inline constexpr char kInstalledIfInterrupted[] = "\nInterrupted: the installation was completed.\n";

// Checks that every file the installation reads can be opened, so that a missing one (the add-on
// unpacked in the wrong folder, say) is told before the player is asked anything. On the first
// that cannot, throws an InstallationFailure by value; nothing is written.
void CheckInstallationInputs(const std::string& gameFolderPrefix, std::string& pathInHand);

// Builds every archive into a new file beside its target (its inputs checked already), and only once all are complete puts them in place together. On the first
// failure it throws an InstallationFailure by value, and the Override folder is left exactly as it
// was, but for the archives the failure names as already in place.
// `plan` is what the player was told before being asked; each file is checked against it again
// before it is replaced, and one that changed meanwhile stops the installation, nothing changed.
void InstallQuillmere(const std::string& gameFolderPrefix, std::string& pathInHand, const InstallPlan& plan);
// The same, planned at once.
void InstallQuillmere(const std::string& gameFolderPrefix, std::string& pathInHand);

// What a file that changed after the question was answered stops the installation or the
// uninstallation with.
inline constexpr char kChangedAfterQuestion[] =
    "it changed after the question was answered: run the installer again to see what it will do";

#endif
