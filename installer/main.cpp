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
#include "installer/install_plan.h"
#include "installer/install_steps.h"
#include "installer/prompts.h"
#include "installer/uninstall_steps.h"
#include "util/block_memory.h"
#include "util/host.h"
#include "prx/blocks/prx.h"
namespace {

// What the success line is followed by: how to go back, by the means this host's zip or
// package gives.
#ifdef QUILLMERE_UNINSTALL_SCRIPT
constexpr char kHowToUndo[] = "To take Quillmere out again, double-click \"" QUILLMERE_UNINSTALL_SCRIPT
                              "\" in the\nadd-on's folder, or run: quillmere-installer --uninstall";
#else
constexpr char kHowToUndo[] = "To take Quillmere out again, run: quillmere-installer --uninstall";
#endif

[[noreturn]] void AskToCopyAndExit(const char* firstLine, const char* secondLine, const std::string& reason = "") {
    std::cout << firstLine << std::endl;
    std::cout << secondLine << std::endl;
    std::cout << "your Tarrowind directory and then run the installer again." << std::endl;
    if (!reason.empty()) {
        std::cout << "Reason: " << reason << std::endl;
    }
    MyExit(1);
}

void FindGameFolder(std::string& prefix, std::string& pathInHand) {
    for (const char* candidate : {"", DefaultGameFolder}) {
        prefix = candidate;
        pathInHand = prefix + ResourceFolder + BuilderWAudioFile;
        if (DoesFileExist(pathInHand)) {
            if (prefix.empty()) {
                std::cout << "Tarrowind directory is the current directory." << std::endl;
            } else {
                std::cout << "Tarrowind directory is " << prefix << std::endl;
            }
            return;
        }
    }
    AskToCopyAndExit("Unable to locate the Tarrowind resource files!",
                     "Please copy this installer and the Override folder to ");
}

void CheckOverrideIsWritable(const std::string& prefix, std::string& pathInHand) {
    pathInHand = prefix + OverrideFolder + WriteProbeFile;
    const int error = WriteProbeError(pathInHand);
    if (error != 0) {
        AskToCopyAndExit("Unable to write files to the Override folder!", "Please copy the Override folder to ",
                         OverrideFolderShown(prefix) + ": " + SystemReason(error));
    }
}

std::vector<std::string> FilesToOverwrite(const std::string& prefix, std::string& pathInHand) {
    std::vector<std::string> existing;
    for (const char* name : {LevelsPRXFile, QuillmereAudioFile, QuillmereGraphicsFile}) {
        pathInHand = prefix + OverrideFolder + name;
        if (DoesFileExist(pathInHand)) {
            existing.push_back(pathInHand);
        }
    }
    pathInHand = prefix + OverrideFolder + QuillmereLevelsFile;
    if (!prefix.empty() && DoesFileExist(pathInHand)) {
        existing.push_back(pathInHand);
    }
    return existing;
}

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

[[noreturn]] void ReportFailureAndExit(const InstallationFailure& failure) {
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
    if (failure.roomNeeded > 0) {
        std::cout << RoomNeededLine(failure.roomNeeded, failure.roomFree) << std::endl;
    }
    if (failure.addOnFileMissing) {
        std::cout << "Please run this installer from the add-on's own folder, the one that holds its Override folder."
                  << std::endl;
    }
    MyExit(1);
}

// A player or a modder who types --help wants to read, not to install: these arguments are
// answered before anything is looked at, and need no Enter to close, since whoever typed them is
// at a console already. Every other argument but --uninstall is ignored, as it always was.
const char kUsage[] =
    "Usage: quillmere-installer [--uninstall | --check]\n"
    "\n"
    "Adds the world Quillmere to an installed copy of Tarrowind. Run it without\n"
    "arguments from the add-on's folder (the one holding its Override folder) or\n"
    "from the game folder. It finds the game in the current folder, else in\n"
    "C:\\Program Files\\Tarrowind\\, and writes MallWA.PRX, MallWG.PRX, Levels.PRX and,\n"
    "run from the add-on's folder, QuillmereLevels.prx into the game's Override\n"
    "folder. If any of them is there already, it lists them and asks before it\n"
    "overwrites them. The game's Resource folder is never changed.\n"
    "\n"
    "What it replaces that Quillmere did not write is kept, byte for byte, in\n"
    "Override\\Quillmere-kept, and --uninstall puts it back: each file as it was\n"
    "before Quillmere last wrote it. A file another mod put in Quillmere's place\n"
    "since is left as it is.\n"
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
    "Any other argument is ignored.\n";

// True when an argument asked for the usage or the version, which is then shown.
bool AnswerQuestion(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            std::cout << kUsage << std::flush;
            return true;
        }
        if (argument == "--version") {
            std::cout << "quillmere-installer " QUILLMERE_VERSION << std::endl;
            return true;
        }
    }
    return false;
}

bool AskedToCheck(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--check" || arguments[i] == "/check") {
            return true;
        }
    }
    return false;
}

bool AskedToUninstall(const std::vector<std::string>& arguments) {
    for (size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--uninstall" || arguments[i] == "/uninstall") {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    ShowConsoleTextAsUnicode();
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    if (AnswerQuestion(arguments)) {
        return 0;
    }
    std::string gameFolderPrefix;
    std::string pathInHand;
    ResourceListHandle resources;
    TreatFileSizeLimitAsWriteError();
    RemoveUnfinishedFilesOnInterrupt();
    KeepFreedMemoryForReuse();
    UseLargePiecesForWholeReads();
    SayIfInterrupted(kUnchangedIfInterrupted);
    TestPlatformAssumptions();

    FindGameFolder(gameFolderPrefix, pathInHand);
    if (AskedToCheck(arguments)) {
        CheckInstallation(gameFolderPrefix);
    }
    if (AskedToUninstall(arguments)) {
        UninstallQuillmere(gameFolderPrefix);
    }
    CheckOverrideIsWritable(gameFolderPrefix, pathInHand);
    std::string refusal;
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
        ReportFailureAndExit(failure);
    }
    ConfirmOverwrite(FilesToOverwrite(gameFolderPrefix, pathInHand), plan);

    try {
        InstallQuillmere(gameFolderPrefix, pathInHand, resources, plan);
    } catch (InstallationFailure failure) {
        resources.Clear();
        ReportFailureAndExit(failure);
    }
    std::cout << std::endl;
    std::cout << "Installation was successful!" << std::endl;
    std::cout << kHowToUndo << std::endl;
    MyExit(0);
}
