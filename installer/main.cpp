// quillmere-installer: adds the Quillmere world to an installed copy of Tarrowind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "frontend/failure.h"
#include "installer/check_steps.h"
#include "installer/file_names.h"
#include "installer/file_probes.h"
#include "installer/game_folder.h"
#include "installer/install_plan.h"
#include "installer/install_record.h"
#include "installer/leftovers.h"
#include "installer/install_steps.h"
#include "installer/prompts.h"
#include "installer/run_arguments.h"
#include "installer/uninstall_steps.h"
#include "util/host.h"
#include "prx/core/basics.h"
namespace {

// What the success line is followed by: how to go back, by the means this host's zip or
// package gives.
#ifdef QUILLMERE_UNINSTALL_SCRIPT
constexpr char kHowToUndo[] = "To take Quillmere out again, double-click \"" QUILLMERE_UNINSTALL_SCRIPT
                              "\" in the\nadd-on's folder, or run: quillmere-installer --uninstall";
#else
constexpr char kHowToUndo[] = "To take Quillmere out again, run: quillmere-installer --uninstall";
#endif

// Prints a message of three lines whose last is fixed, so `secondLine` has to read on into "your
// Tarrowind directory". The reason is left out when empty. It ends the process with status 1
// through MyExit, so callers need no return after it.
[[noreturn]] void AskToCopyAndExit(const char* firstLine, const char* secondLine, const std::string& reason = "") {
    std::cout << firstLine << std::endl;
    std::cout << secondLine << std::endl;
    std::cout << "your Tarrowind directory and then run the installer again." << std::endl;
    if (!reason.empty()) {
        std::cout << "Reason: " << reason << std::endl;
    }
    MyExit(1);
}

// Tries a write in the Override folder and returns only when that succeeds; every error ends the
// run here. A missing folder gets its own text, with advice on naming another game folder.
void CheckOverrideIsWritable(const std::string& prefix, std::string& pathInHand) {
    pathInHand = prefix + OverrideFolder + WriteProbeFile;
    const int error = WriteProbeError(pathInHand);
    if (error == ENOENT) {
        // The game's own folder is never without one: perhaps this is not the game folder.
        std::cout << "Unable to write files to the Override folder!" << std::endl;
        std::cout << "Please copy the Override folder to " << std::endl;
        std::cout << "your Tarrowind directory and then run the installer again." << std::endl;
        std::cout << "Reason: " << OverrideFolderShown(prefix) << ": " << SystemReason(error) << std::endl;
        std::cout << "If the game is in another folder, name it, in double quotes if its name has spaces:"
                  << std::endl;
        std::cout << "  " << NamingExample(false) << std::endl;
        MyExit(1);
    }
    // Errors other than ENOENT, such as a refused permission, mean that the folder name is
    // probably right, so the advice about naming another folder is left out.
    if (error != 0) {
        AskToCopyAndExit("Unable to write files to the Override folder!", "Please copy the Override folder to ",
                         OverrideFolderShown(prefix) + ": " + SystemReason(error));
    }
}

// Returns the targets that exist already, as the paths to show the player. An empty result makes
// ConfirmOverwrite skip its question, so a file missing from this list would be replaced without
// being named there.
std::vector<std::string> FilesToOverwrite(const std::string& prefix, std::string& pathInHand) {
    std::vector<std::string> existing;
    for (const char* name : {LevelsPRXFile, QuillmereAudioFile, QuillmereGraphicsFile}) {
        pathInHand = prefix + OverrideFolder + name;
        if (DoesFileExist(pathInHand)) {
            existing.push_back(pathInHand);
        }
    }
    // Kept out of the loop because it has a condition of its own: with an empty prefix the
    // Override folder meant is the one in the current folder, and this file is then not listed as
    // one to be overwritten.
    pathInHand = prefix + OverrideFolder + QuillmereLevelsFile;
    if (!prefix.empty() && DoesFileExist(pathInHand)) {
        existing.push_back(pathInHand);
    }
    return existing;
}

// Returns when there is nothing to overwrite or the player agrees. Any other answer ends the
// process with status 1, and so does a bare Enter, since the default passed to AskYesOrNo is no.
void ConfirmOverwrite(const std::vector<std::string>& existing, const InstallPlan& plan) {
    if (existing.empty()) {
        return;
    }
    std::cout << std::endl;
    std::cout << "WARNING! The following files will be overwritten "
              << "by the installation process:" << std::endl;
    for (const std::string& path : existing) {
        std::cout << path << "\n";
    }
    std::cout << std::endl;
    TellWhatBecomesOfEach(plan);
    if (!AskYesOrNo("Do you want to continue installing?", false)) {
        std::cout << "No files were written." << std::endl;
        MyExit(1);
    }
}

// Serves failures from before the question as well as from the installation itself. The list
// `inPlace` decides which outcome is told: empty means the game is as it was, otherwise the
// archives that have already been replaced are named. The lines about disk space and about the
// add-on's folder appear only when the failure carries them.
[[noreturn]] void ReportFailureAndExit(const InstallationFailure& failure, const std::string& gameFolderPrefix) {
    std::cout << "Installation failed while reading or writing file " << failure.file << std::endl;
    std::cout << "Reason: " << failure.reason << std::endl;
    if (failure.inPlace.empty()) {
        std::cout << "The game was left unchanged: no file in its Override folder was written." << std::endl;
    } else {
        // Never "unchanged" when it is not: these already took the place of the old ones.
        std::cout << "Already in place when it failed:";
        for (const std::string& path : failure.inPlace) {
            std::cout << " " << path;
        }
        std::cout << std::endl << "The other archives were left as they were." << std::endl;
    }
    // The field starts at 0, so this line is shown only when whoever threw the failure filled in
    // the room needed.
    if (failure.roomNeeded > 0) {
        std::cout << RoomNeededLine(failure.roomNeeded, failure.roomFree) << std::endl;
    }
    if (failure.addOnFileMissing) {
        std::cout << "Please run this installer from the add-on's own folder, the one that holds its Override folder."
                  << std::endl;
        std::cout << "It was run from " << CurrentFolderShown() << "; from the add-on's folder, name the game folder:"
                  << std::endl;
        std::cout << "  " << NamingThisFolder(gameFolderPrefix) << std::endl;
    }
    MyExit(1);
}

// A player or a modder who types --help wants to read, not to install: these arguments are
// answered before anything is looked at, and need no Enter to close, since whoever typed them is
// at a console already. So is an argument refused.
std::string Usage() {
    // The options are written out by hand here, while ReadRunArguments compares against its own
    // strings and NearestOption against a third list. An option added or renamed has to be changed
    // in all three.
    return "Usage: quillmere-installer [--uninstall | --check] [GAME_FOLDER]\n"
           "\n"
           "Adds the world Quillmere to an installed copy of Tarrowind. Run it from the\n"
           "add-on's folder (the one holding its Override folder), naming the game folder,\n"
           "the one that holds the game's Resource folder:\n"
           "\n"
           "  " + NamingExample(false) + "\n"
           "\n"
           "Without GAME_FOLDER it looks in the current folder, else in\n"
           "C:\\Program Files\\Tarrowind\\. It finds the game's folders and files whatever\n"
           "the case of their names. It writes MallWA.PRX, MallWG.PRX, Levels.PRX and, run\n"
           "from the add-on's folder, QuillmereLevels.prx into the game's Override folder.\n"
           "If any of them is there already, it lists them and asks before it overwrites\n"
           "them. The game's Resource folder is never changed.\n"
           "\n"
           "What it replaces that Quillmere did not write is kept, byte for byte, in\n"
           "Override\\Quillmere-kept, and --uninstall puts it back: each file as it was\n"
           "before Quillmere last wrote it. A file another mod put in Quillmere's place\n"
           "since is left as it is.\n"
           "Run without GAME_FOLDER from the add-on's folder, --uninstall also looks in the\n"
           "game folder that was named when Quillmere was installed from there.\n"
           "\n"
           "The read-me, README.txt, lies beside this program in its zip (on Linux, in\n"
           "share/doc/quillmere of the folder it was installed into).\n"
           "\n"
           "  --uninstall, /uninstall\n"
           "                   take Quillmere out of the game again\n"
           "  --check, /check  tell whether the installation is as Quillmere left it,\n"
           "                   and whether the game was updated since\n"
           "  --help, -h, /?   show this text\n"
           "  --version        show the version\n"
           "  GAME_FOLDER      the game folder, in double quotes if its name has spaces\n"
           "Any other option is refused, and then nothing is done.\n";
}

// Told at once, before anything is looked at: a typo must never install, nor uninstall.
int RefuseArguments(const RunArguments& run) {
    // The branches follow the reasons for which ReadRunArguments refuses: an unknown option is
    // told first, even when too many folders were named as well, and what remains for the last
    // branch is a single folder with an empty name.
    if (!run.unknownOption.empty()) {
        std::cout << "quillmere-installer does not know the option " << run.unknownOption
                  << ": nothing was changed." << std::endl;
        const std::string meant = NearestOption(run.unknownOption);
        if (!meant.empty()) {
            std::cout << "Did you mean " << meant << "?" << std::endl;
        }
    } else if (run.folders.size() > 1) {
        std::string named;
        std::string joined;
        for (const std::string& folder : run.folders) {
            named += (named.empty() ? "" : ", ") + folder;
            joined += (joined.empty() ? "" : " ") + folder;
        }
        std::cout << "Only one game folder can be named, and " << run.folders.size() << " were: " << named
                  << ". Nothing was changed." << std::endl;
        // Without a backslash before the closing quote, which a Windows console takes into the name.
        while (joined.size() > 1 && joined.find_last_of(kPathSeparators) == joined.size() - 1) {
            joined.pop_back();
        }
        std::cout << "A folder whose name has spaces goes in double quotes: \"" << joined << "\"" << std::endl;
    } else {
        std::cout << "The game folder named is empty: nothing was changed." << std::endl;
    }
    std::cout << "quillmere-installer --help tells what it takes." << std::endl;
    return 1;
}

// Every file the installer writes, by its game path: an earlier run stopped without a chance to
// clean up may have left an unfinished one beside any of them.
std::vector<std::string> FilesTheInstallerWrites(const std::string& prefix) {
    // These are targets, not files to delete: RemoveLeftoversOfEarlierRuns looks for temporary
    // files beside each. Every archive brings four names, itself and three used in keeping what it
    // replaces, which with the record and the note makes 18. A new file that is written by way of
    // a temporary one belongs in this list too, or its leftovers would stay.
    std::vector<std::string> files;
    for (const char* name : {LevelsPRXFile, QuillmereAudioFile, QuillmereGraphicsFile, QuillmereLevelsFile}) {
        files.push_back(prefix + OverrideFolder + name);
        files.push_back(prefix + OverrideFolder + name + ".Quillmere-keeping");
        files.push_back(prefix + OverrideFolder + KeptPath(name, 1));
        files.push_back(prefix + OverrideFolder + FirstKeptPath(name));
    }
    files.push_back(prefix + OverrideFolder + kRecordFile);
    // Added without the prefix, unlike the others: the note does not belong to the game's Override
    // folder.
    files.push_back(kGameFolderNote);
    return files;
}

}  // namespace

// Answers or refuses the arguments first, then finds the game folder, then checks, uninstalls or
// installs. An installation goes through probing the Override folder, holding the game, checking
// the inputs, planning, asking and writing, in that order, so that whatever can stop it early does
// so before the player is asked. Help, version and refusals return directly; the installing path
// ends through MyExit, which waits for Enter.
int main(int argc, char** argv) {
    ShowConsoleTextAsUnicode();
    const RunArguments run = ReadRunArguments(ProgramArguments(argc, argv));
    switch (run.ask) {
        case RunArguments::Ask::Usage:
            std::cout << Usage() << std::flush;
            return 0;
        case RunArguments::Ask::Version:
            std::cout << "quillmere-installer " QUILLMERE_VERSION << std::endl;
            return 0;
        case RunArguments::Ask::Refused:
            return RefuseArguments(run);
        case RunArguments::Ask::Install:
        case RunArguments::Ask::Uninstall:
        case RunArguments::Ask::Check:
            break;
    }
    // One string handed by reference through the steps, which put the path they are working on
    // into it. Nothing in main reads it back.
    std::string pathInHand;
    TreatFileSizeLimitAsWriteError();
    RemoveUnfinishedFilesOnInterrupt();
    KeepFreedMemoryForReuse();
    SayIfInterrupted(kUnchangedIfInterrupted);
    PRXDetectNativeByteOrder();
    std::cerr << (gNativeByteOrderIsLittleEndian ? "Platform is little-endian." : "Platform is big-endian.") << std::endl;

    // Put directly before "Override" names by plain concatenation, so it must be empty or end in a
    // separator.
    const std::string gameFolderPrefix = FindGameFolder(run, pathInHand);
    RemoveLeftoversOfEarlierRuns(FilesTheInstallerWrites(gameFolderPrefix));
    if (run.ask == RunArguments::Ask::Check) {
        CheckInstallation(gameFolderPrefix);
    }
    if (run.ask == RunArguments::Ask::Uninstall) {
        // Does not come back: each way through UninstallQuillmere ends in MyExit, so the
        // installing steps below are not reached.
        UninstallQuillmere(gameFolderPrefix);
    }
    CheckOverrideIsWritable(gameFolderPrefix, pathInHand);
    std::string refusal;
    // Comes before the plan is made, so that the plan and the player's answer both fall within the
    // time the game is held. A refusal ends the run with status 1.
    if (!HoldTheGameForThisRun(gameFolderPrefix, refusal)) {
        std::cout << refusal << std::endl << "No files were written." << std::endl;
        MyExit(1);
    }
    // Whatever is missing, and whatever of someone else's will be kept, is told before the player
    // is asked to let files be overwritten.
    InstallPlan plan;
    try {
        CheckInstallationInputs(gameFolderPrefix, pathInHand);
        plan = PlanInstallation(gameFolderPrefix, pathInHand);
    } catch (InstallationFailure failure) {
        ReportFailureAndExit(failure, gameFolderPrefix);
    }
    // Only existing targets raise the question; a first installation goes straight on. The same
    // plan shown here is passed to InstallQuillmere, which compares the files with it again.
    ConfirmOverwrite(FilesToOverwrite(gameFolderPrefix, pathInHand), plan);

    try {
        InstallQuillmere(gameFolderPrefix, pathInHand, plan);
    } catch (InstallationFailure failure) {
        ReportFailureAndExit(failure, gameFolderPrefix);
    }
    std::string whyNotNoted;
    // Done only after the archives are in place. Failing to write the note does not undo or fail
    // the installation: the status is still 0, and the player is told how to name the folder when
    // uninstalling.
    const bool noted = NoteGameFolder(run, gameFolderPrefix, whyNotNoted);
    std::cout << std::endl;
    std::cout << "Installation was successful!" << std::endl;
    std::cout << kHowToUndo << std::endl;
    if (!noted) {
        std::cout << "The game folder could not be noted in " << kGameFolderNote << ": " << whyNotNoted << std::endl;
        // A backslash before the closing quote would take the quote into the name at a Windows console.
        std::cout << "To uninstall, name it: quillmere-installer --uninstall \""
                  << gameFolderPrefix.substr(0, gameFolderPrefix.size() - 1) << "\"" << std::endl;
    }
    MyExit(0);
}
