// A game folder's archives as the game finds them, and two folders' archives paired by the names
// the game knows them by: what `prx find` looks through and what `prx diff` of two folders
// compares. Part of the library's public face; nothing here prints.
#ifndef PRX_GAME_FOLDERS_H
#define PRX_GAME_FOLDERS_H

#include <optional>
#include <string>
#include <vector>

#include "prx/result.h"

namespace prx {

// One archive of a folder.
struct FolderArchive {
    std::string path;  // as the host's file functions take it: the folder's path joined with name
    std::string name;  // below the folder, with the host's separator: "Levels.PRX", "Resource/Levels.PRX"
};

// What a folder holds for the game: every *.prx file in it (any case) and in its Resource and
// Override folders (any case), a game keeping its archives no deeper. Each folder's archives are
// sorted by name; the folder's own come first, then each subfolder's in the order of their names.
struct FolderArchives {
    std::vector<FolderArchive> archives;
    std::vector<Error> unreadable;  // a folder that could not be read through: the rest is still given
};
FolderArchives ArchivesInFolder(const std::string& folder);

// Whether `path` names a folder (following links); a path that names nothing is no folder.
bool IsFolder(const std::string& path);

// The archives `paths` name, in the order named: an archive as itself (its name its path), a
// folder as its archives.
FolderArchives ArchivesNamed(const std::vector<std::string>& paths);

// The name the game knows an archive by: the game's names have no case, so two names that differ
// only in the case of their letters (A to Z) are one; either separator is the same.
std::string GameName(const std::string& name);

// One archive of the pairing: in both folders, or in one alone.
struct PairedArchive {
    std::optional<FolderArchive> a;
    std::optional<FolderArchive> b;
};

// Two folders' archives paired by game name. Where one folder holds several archives of one game
// name (a host with case can), the game sees only one of them: each is paired with the archive
// of its very name in the other folder where there is one, the rest in the order of their names.
struct FolderPairing {
    std::vector<PairedArchive> archives;  // in the order of their game names, then their names
    // Archives that share their game name with another of the same folder (the first of them
    // named first), so that a front end can tell the modder.
    std::vector<std::vector<FolderArchive>> sharedNames;
};
FolderPairing PairByGameName(const std::vector<FolderArchive>& a, const std::vector<FolderArchive>& b);

}  // namespace prx

#endif
