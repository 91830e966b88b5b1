// What prx browse was asked to show: the archives named on its command line and those of the
// folders named there. Each archive is named by its path under what was named ("Resource/
// Levels.PRX"; with the folder before it, "game/Resource/Levels.PRX", when more than one thing
// was named; a loose archive by its path as typed), so that an address stays good across a
// restart and archives coming and going. A request names an archive by such a name, which is
// looked up here and never opened as given, so that nothing else on the disk can be reached.
#ifndef TOOLS_BROWSE_CATALOG_H
#define TOOLS_BROWSE_CATALOG_H

#include <string>
#include <vector>

struct BrowsedArchive {
    std::string path;  // as the host's file functions take it
    std::string name;  // as shown and as addresses name it, with '/' between folders on every host
    int group = 0;     // the position of its group in Catalog::groups
    // Its name below its folder ("Resource/Levels.PRX"), by which two folders' archives pair;
    // empty for an archive named on its own.
    std::string inFolder;
};

// A folder named on the command line, or (with an empty name) the archives named there alone.
struct BrowsedGroup {
    std::string name;
    std::string path;                     // the folder, as the host's file functions take it
    std::vector<BrowsedArchive> archives;  // sorted by name
    std::string error;                    // why the folder could not be read through, else empty
};

struct Catalog {
    std::vector<BrowsedGroup> groups;

    // Null for a name that is not in the catalog as it was last read.
    const BrowsedArchive* Find(const std::string& name) const;
    // Reads the folders again: archives added since are in, those gone are out.
    void Refresh();
};

// A folder's archives are the *.prx files (any case) in it and in its Resource and Override
// folders, as a game folder holds them. False, with the path and the reason, for a path that names
// nothing: a typing slip is told at once, not as an empty page.
bool MakeCatalog(const std::vector<std::string>& paths, Catalog& catalog, std::string& failedPath, std::string& why);

#endif
