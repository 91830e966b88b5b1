// What an installation will do to each file it writes, settled before the player is asked: a file
// that is not as Quillmere last wrote it is someone else's, and is kept.
#ifndef INSTALLER_INSTALL_PLAN_H
#define INSTALLER_INSTALL_PLAN_H

#include <cstdint>
#include <string>
#include <vector>

#include "installer/install_record.h"

struct PlannedTarget {
    enum class Stands {
        Nothing,       // nothing is there
        Quillmeres,    // as an earlier installation wrote it: replaced, no copy needed
        Others,        // a file Quillmere never wrote there: kept
        ChangedSince,  // Quillmere wrote it, and another program or the player replaced it since: kept
        // what Quillmere kept of it stands there again (an installation stopped before its archives
        // took their places): replaced, kept already
        KeptAlready,
    };
    std::string name;  // in the Override folder
    std::string path;  // as the player sees it
    Stands stands = Stands::Nothing;
    FileSum now;         // what stands there, unless nothing does
    std::string keepAs;  // Others and ChangedSince: where it is kept, in the Override folder
    // keepAs holds a copy of these very bytes that a stopped installation left and no record names:
    // the new copy takes its place.
    bool keepAsLeftOver = false;
};

struct InstallPlan {
    bool made = false;
    bool earlierRecord = false;
    InstallRecord earlier;
    std::vector<PlannedTarget> targets;  // in the order the archives are written
    std::vector<SourceFile> sources;     // the game's archives as they are now
    int64_t roomNeeded = 0;              // bytes, about: the new archives and the copies together
};

// Looks at every file the installation writes and at the earlier record. Throws an
// InstallationFailure (install_steps.h) for a record or a file that cannot be read, or a file
// that cannot be replaced, naming it; changes nothing.
InstallPlan PlanInstallation(const std::string& gameFolderPrefix, std::string& pathInHand);

// The lines that follow the list of files to be overwritten: what becomes of each.
void TellWhatBecomesOfEach(const InstallPlan& plan);

// The Override folder's kept-files folder, as the player sees it.
std::string KeptFolderShown(const std::string& gameFolderPrefix);

// What a full disk is told with: about how much room the installation needs there (`roomFree`
// -1: unknown).
std::string RoomNeededLine(int64_t roomNeeded, int64_t roomFree);

// Makes sure no other installer or uninstaller works on this game while this one runs: false,
// with the line to tell, when one does. The hold lasts until the program ends.
bool HoldTheGameForThisRun(const std::string& gameFolderPrefix, std::string& refusal);

// Why a file cannot be moved, in words that say what the player can do about it.
std::string CannotMoveReason(int error);

#endif
