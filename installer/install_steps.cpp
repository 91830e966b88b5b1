#include "installer/install_steps.h"

#include <algorithm>
#include <iostream>

#include "frontend/host_path.h"
#include "frontend/safe_write.h"
#include "installer/file_names.h"
#include "installer/file_probes.h"
#include "installer/palette.h"
#include "prx/prx.h"

namespace {

constexpr int32_t kEditorXPKID = 600;
constexpr int32_t kFirstXPKCopyID = 1000;
constexpr int kXPKCopies = 8;
constexpr int32_t kCreditsRDTID = 1000;
constexpr int32_t kTutorialLVSID = 18010;

// Opens a game file for reading; a step that cannot fails with its path.
FileHandle OpenOrFail(const std::string& path) {
    FileHandle file = OpenGameFile(path, "rb");
    if (!file) {
        throw path;
    }
    return file;
}

void ReadArchive(const std::string& path, ResourceListHandle& list) {
    if (!PRXReadFile(OpenOrFail(path).get(), list.get())) {
        throw path;
    }
}

// The archive is written whole to a file beside the target and only then takes its place, so
// the game never meets a half-written archive.
void WriteArchive(const std::string& path, ResourceListHandle& list) {
    std::cout << "Installing " << path << " ..." << std::endl;
    if (!WriteArchiveSafely(HostPath(path), list.get())) {
        throw path;
    }
    list.Clear();
}

// Reads the one resource of that type and ID from an archive.
ResourceHandle ReadSingleResource(const std::string& path, const char* type, int32_t id) {
    const FileHandle file = OpenOrFail(path);
    TOCHandle toc;
    if (!PRXReadTableOfContents(file.get(), toc.get())) {
        throw path;
    }
    const int32_t index = PRXFindMatchingResource(toc.get(), type, id);
    PRXResource* resource = nullptr;
    if (index == 0 || !PRXReadResource(file.get(), toc.get(), index, resource)) {
        throw path;
    }
    return ResourceHandle(resource);
}

PRXResourceList::iterator FindInList(ResourceListHandle& list, const char* type, int32_t id) {
    return std::find_if(list.get().begin(), list.get().end(), PRXResourceMatcher(type, id));
}

void InstallAudio(const std::string& prefix, std::string& pathInHand, ResourceListHandle& list) {
    pathInHand = prefix + ResourceFolder + BuilderWAudioFile;
    ReadArchive(pathInHand, list);
    pathInHand = prefix + OverrideFolder + QuillmereAudioFile;
    WriteArchive(pathInHand, list);
}

void AddPatchedXPKCopies(const std::string& prefix, std::string& pathInHand, ResourceListHandle& list) {
    pathInHand = prefix + ResourceFolder + EditorRsrcFile;
    const ResourceHandle xpk = ReadSingleResource(pathInHand, PRX_XPK_TYPE, kEditorXPKID);
    for (int i = 0; i < kXPKCopies; ++i) {
        PRXResource* copy = nullptr;
        if (!PRXCopyResource(xpk.get(), copy, kFirstXPKCopyID + i)) {
            throw std::string("[copying XPKs]");
        }
        CopyBytesToPalette(copy, NewPaletteData + 4 * i, 4);
        list.PushBack(ResourceHandle(copy));
    }
}

void InstallGraphics(const std::string& prefix, std::string& pathInHand, ResourceListHandle& list) {
    AddPatchedXPKCopies(prefix, pathInHand, list);

    pathInHand = prefix + ResourceFolder + BuilderWGraphicsFile;
    ReadArchive(pathInHand, list);
    const auto oldCredits = FindInList(list, PRX_RDT_TYPE, kCreditsRDTID);
    if (oldCredits != list.get().end()) {
        list.Erase(oldCredits);
    }

    pathInHand = prefix + ResourceFolder + CreditWGraphicsFile;
    list.PushFront(ReadSingleResource(pathInHand, PRX_RDT_TYPE, kCreditsRDTID));

    pathInHand = prefix + OverrideFolder + QuillmereGraphicsFile;
    WriteArchive(pathInHand, list);
}

// The add-on's level file, from the Override folder beside the installer or else the game's.
ResourceHandle ReadQuillmereLevel(const std::string& prefix, std::string& pathInHand) {
    pathInHand = std::string(OverrideFolder) + QuillmereLVSFile;
    FileHandle file = OpenGameFile(pathInHand, "rb");
    if (!file) {
        pathInHand = prefix + OverrideFolder + QuillmereLVSFile;
        file = OpenOrFail(pathInHand);
    }
    PRXResource* level = nullptr;
    if (!PRXNewResourceFromFile(file.get(), PRX_LVS_TYPE, kTutorialLVSID, 0, level)) {
        throw pathInHand;
    }
    return ResourceHandle(level);
}

void InstallLevels(const std::string& prefix, std::string& pathInHand, ResourceListHandle& list) {
    pathInHand = prefix + ResourceFolder + LevelsPRXFile;
    ReadArchive(pathInHand, list);

    ResourceHandle level = ReadQuillmereLevel(prefix, pathInHand);
    const auto tutorial = FindInList(list, PRX_LVS_TYPE, kTutorialLVSID);
    if (tutorial != list.get().end()) {
        list.Replace(tutorial, std::move(level));
    } else {
        std::cout << "Warning: Did not find Tutorial LVS resource in Resource/Levels.PRX." << std::endl;
        std::cout << "Your Levels.PRX has been previously modified.  Quillmere may not work."
                  << std::endl;
        list.PushBack(std::move(level));
    }

    pathInHand = prefix + OverrideFolder + LevelsPRXFile;
    WriteArchive(pathInHand, list);
}

// Run from the game folder itself, both paths would name the same file.
void InstallAddOnLevels(const std::string& prefix, std::string& pathInHand, ResourceListHandle& list) {
    if (prefix.empty()) {
        return;
    }
    pathInHand = std::string(OverrideFolder) + QuillmereLevelsFile;
    ReadArchive(pathInHand, list);
    pathInHand = prefix + OverrideFolder + QuillmereLevelsFile;
    WriteArchive(pathInHand, list);
}

}  // namespace

void InstallQuillmere(const std::string& gameFolderPrefix, std::string& pathInHand,
                      ResourceListHandle& list) {
    InstallAudio(gameFolderPrefix, pathInHand, list);
    InstallGraphics(gameFolderPrefix, pathInHand, list);
    InstallLevels(gameFolderPrefix, pathInHand, list);
    InstallAddOnLevels(gameFolderPrefix, pathInHand, list);
}
