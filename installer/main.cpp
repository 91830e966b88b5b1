// quillmere-installer: adds the Quillmere world to an installed copy of Tarrowind.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "installer/file_names.h"
#include "installer/file_probes.h"
#include "installer/install_steps.h"
#include "installer/prompts.h"
#include "util/host.h"
#include "prx/prx.h"
namespace {

[[noreturn]] void AskToCopyAndExit(const char* firstLine, const char* secondLine) {
    std::cout << firstLine << std::endl;
    std::cout << secondLine << std::endl;
    std::cout << "your Tarrowind directory and then run the installer again." << std::endl;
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
    if (DoesFileExist(pathInHand)) {
        return;
    }
    // The probe never opens a file that is there, and an interruption removes the one it made.
    const std::string probe = HostPath(pathInHand);
    FileHandle file;
    {
        const InterruptsHeld held;
        file.reset(CreateNewFile(probe));
        if (file) {
            RemoveIfInterrupted(probe);
        }
    }
    if (!file) {
        // One that is there but cannot be read is not the installer's to remove.
        if (errno == EEXIST) {
            return;
        }
        AskToCopyAndExit("Unable to write files to the Override folder!",
                         "Please copy the Override folder to ");
    }
    file.reset();
    const InterruptsHeld held;
    PRXRemoveFile(probe);
    KeepIfInterrupted(probe);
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

void ConfirmOverwrite(const std::vector<std::string>& existing) {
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
    if (!AskYesOrNo("Do you want to continue installing?", false)) {
        std::cout << "No files were written." << std::endl;
        MyExit(1);
    }
}

}  // namespace

int main() {
    ShowConsoleTextAsUnicode();
    std::string gameFolderPrefix;
    std::string pathInHand;
    ResourceListHandle resources;
    TreatFileSizeLimitAsWriteError();
    RemoveUnfinishedFilesOnInterrupt();
    KeepFreedMemoryForReuse();
    TestPlatformAssumptions();

    FindGameFolder(gameFolderPrefix, pathInHand);
    CheckOverrideIsWritable(gameFolderPrefix, pathInHand);
    ConfirmOverwrite(FilesToOverwrite(gameFolderPrefix, pathInHand));

    try {
        InstallQuillmere(gameFolderPrefix, pathInHand, resources);
    } catch (InstallationFailure failure) {
        resources.Clear();
        std::cout << "Installation failed while reading or writing file " << failure.file << std::endl;
        std::cout << "Reason: " << failure.reason << std::endl;
        std::cout << "The game was left unchanged: no file in its Override folder was written." << std::endl;
        MyExit(1);
    }
    std::cout << std::endl;
    std::cout << "Installation was successful!" << std::endl;
    MyExit(0);
}
