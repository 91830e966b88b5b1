// What an installation will do to each file it writes, settled before the player is asked: a file
// that is not as Quillmere last wrote it is someone else's, and is kept.
#ifndef INSTALLER_INSTALL_PLAN_H
#define INSTALLER_INSTALL_PLAN_H

#include <cstdint>
#include <atomic>
#include <memory>
#include <thread>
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
    std::vector<SourceFile> sources;     // the game's archives as they are now: names and lengths
    int64_t roomNeeded = 0;              // bytes, about: the new archives and the copies together
};

// The sums of the plan's sources, each made on a thread of its own while the archives are built:
// only the record needs them. Going, it stops the threads at their next piece.
class SourceSums {
public:
    SourceSums(const InstallPlan& plan, const std::string& gameFolderPrefix);
    ~SourceSums();
    SourceSums(const SourceSums&) = delete;
    SourceSums& operator=(const SourceSums&) = delete;
    // The plan's sources with their sums, once made. One that could not be read throws the
    // InstallationFailure (install_steps.h) that names it, in `pathInHand` too.
    std::vector<SourceFile> Get(std::string& pathInHand);

private:
    static constexpr size_t kPiece = 256 * 1024;
    struct Sum {
        std::string path;
        FileSum sum;
        int error = 0;  // why it could not be read; 0 when it was
        std::thread thread;
    };
    void Make(Sum& sum);
    std::vector<SourceFile> sources_;
    std::vector<std::unique_ptr<Sum>> sums_;
    std::atomic<bool> abandoned_{false};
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
