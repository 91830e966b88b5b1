#include "installer/install_steps.h"

#include <algorithm>
#include <iostream>

#include "installer/file_names.h"
#include "installer/palette.h"
#include "installer/prompts.h"
#include "prx/prx.h"
#include "util/host_path.h"
#include "util/safe_write.h"

namespace {

constexpr int32_t kEditorXPKID = 600;
constexpr int32_t kFirstXPKCopyID = 1000;
constexpr int kXPKCopies = 8;
constexpr int32_t kCreditsRDTID = 1000;
constexpr int32_t kTutorialLVSID = 18010;

// Closes the file it holds on every way out of a step.
class OpenFile {
public:
    OpenFile(const std::string& path, const char* mode) : file_(OpenGameFile(path, mode)) {
        if (file_ == nullptr) {
            throw path;
        }
    }
    ~OpenFile() { std::fclose(file_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    FILE* get() const { return file_; }

private:
    FILE* file_;
};

void ReadArchive(const std::string& path, PRXResourceList& list) {
    OpenFile file(path, "rb");
    if (!PRXReadFile(file.get(), list)) {
        throw path;
    }
}

// The archive is written whole to a file beside the target and only then takes its place, so
// the game never meets a half-written archive.
void WriteArchive(const std::string& path, PRXResourceList& list) {
    std::cout << "Installing " << path << " ..." << std::endl;
    if (!WriteFileSafely(HostPath(path), [&](FILE* file) { return PRXWriteFile(file, list); })) {
        throw path;
    }
    PRXReleaseResourceList(list);
}

// Reads the one resource of that type and ID from an archive; the caller owns it.
PRXResource* ReadSingleResource(const std::string& path, const char* type, int32_t id) {
    OpenFile file(path, "rb");
    PRXTOC toc;
    if (!PRXReadTableOfContents(file.get(), &toc)) {
        throw path;
    }
    const int32_t index = PRXFindMatchingResource(&toc, type, id);
    PRXResource* resource = nullptr;
    const bool ok = index != 0 && PRXReadResource(file.get(), &toc, index, resource);
    PRXReleaseTOC(&toc);
    if (!ok) {
        throw path;
    }
    return resource;
}

PRXResourceList::iterator FindInList(PRXResourceList& list, const char* type, int32_t id) {
    return std::find_if(list.begin(), list.end(), PRXResourceMatcher(type, id));
}

void InstallAudio(const std::string& prefix, std::string& pathInHand, PRXResourceList& list) {
    pathInHand = prefix + ResourceFolder + BuilderWAudioFile;
    ReadArchive(pathInHand, list);
    pathInHand = prefix + OverrideFolder + QuillmereAudioFile;
    WriteArchive(pathInHand, list);
}

void AddPatchedXPKCopies(const std::string& prefix, std::string& pathInHand, PRXResourceList& list) {
    pathInHand = prefix + ResourceFolder + EditorRsrcFile;
    PRXResource* xpk = ReadSingleResource(pathInHand, PRX_XPK_TYPE, kEditorXPKID);
    for (int i = 0; i < kXPKCopies; ++i) {
        PRXResource* copy = nullptr;
        if (!PRXCopyResource(xpk, copy, kFirstXPKCopyID + i)) {
            PRXReleaseResource(xpk);
            throw std::string("[copying XPKs]");
        }
        CopyBytesToPalette(copy, NewPaletteData + 4 * i, 4);
        list.push_back(copy);
    }
    PRXReleaseResource(xpk);
}

void InstallGraphics(const std::string& prefix, std::string& pathInHand, PRXResourceList& list) {
    AddPatchedXPKCopies(prefix, pathInHand, list);

    pathInHand = prefix + ResourceFolder + BuilderWGraphicsFile;
    ReadArchive(pathInHand, list);
    const auto oldCredits = FindInList(list, PRX_RDT_TYPE, kCreditsRDTID);
    if (oldCredits != list.end()) {
        PRXReleaseResource(*oldCredits);
        list.erase(oldCredits);
    }

    pathInHand = prefix + ResourceFolder + CreditWGraphicsFile;
    list.push_front(ReadSingleResource(pathInHand, PRX_RDT_TYPE, kCreditsRDTID));

    pathInHand = prefix + OverrideFolder + QuillmereGraphicsFile;
    WriteArchive(pathInHand, list);
}

// The add-on's level file, from the Override folder beside the installer or else the game's.
PRXResource* ReadQuillmereLevel(const std::string& prefix, std::string& pathInHand) {
    pathInHand = std::string(OverrideFolder) + QuillmereLVSFile;
    FILE* file = OpenGameFile(pathInHand, "rb");
    if (file == nullptr) {
        pathInHand = prefix + OverrideFolder + QuillmereLVSFile;
        file = OpenGameFile(pathInHand, "rb");
        if (file == nullptr) {
            throw pathInHand;
        }
    }
    PRXResource* level = nullptr;
    const bool ok = PRXNewResourceFromFile(file, PRX_LVS_TYPE, kTutorialLVSID, 0, level);
    std::fclose(file);
    if (!ok) {
        throw pathInHand;
    }
    return level;
}

void InstallLevels(const std::string& prefix, std::string& pathInHand, PRXResourceList& list) {
    pathInHand = prefix + ResourceFolder + LevelsPRXFile;
    ReadArchive(pathInHand, list);

    PRXResource* level = ReadQuillmereLevel(prefix, pathInHand);
    const auto tutorial = FindInList(list, PRX_LVS_TYPE, kTutorialLVSID);
    if (tutorial != list.end()) {
        PRXReleaseResource(*tutorial);
        *tutorial = level;
    } else {
        std::cout << "Warning: Did not find Tutorial LVS resource in Resource/Levels.PRX." << std::endl;
        std::cout << "Your Levels.PRX has been previously modified.  Quillmere may not work."
                  << std::endl;
        list.push_back(level);
    }

    pathInHand = prefix + OverrideFolder + LevelsPRXFile;
    WriteArchive(pathInHand, list);
}

// Run from the game folder itself, both paths would name the same file.
void InstallAddOnLevels(const std::string& prefix, std::string& pathInHand, PRXResourceList& list) {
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
                      PRXResourceList& list) {
    InstallAudio(gameFolderPrefix, pathInHand, list);
    InstallGraphics(gameFolderPrefix, pathInHand, list);
    InstallLevels(gameFolderPrefix, pathInHand, list);
    InstallAddOnLevels(gameFolderPrefix, pathInHand, list);
}
