// What prx browse was asked to show: the archives named on its command line and those of the
// folders named there, numbered by the server from 1 in that order. A request names an archive by
// its number alone, never by a path, so that nothing else on the disk can be reached.
#ifndef TOOLS_BROWSE_CATALOG_H
#define TOOLS_BROWSE_CATALOG_H

#include <string>
#include <vector>

struct BrowsedArchive {
    std::string path;  // as the host's file functions take it
    std::string name;  // as shown: the path as typed, or below its folder for a folder's archive
    int group = 0;     // the position of its group in Catalog::groups
};

// A folder named on the command line, or (with an empty name) the archives named there alone.
struct BrowsedGroup {
    std::string name;
    std::vector<int> archives;  // their numbers
    std::string error;          // why the folder could not be read through, else empty
};

struct Catalog {
    std::vector<BrowsedArchive> archives;  // archive number N is archives[N - 1]
    std::vector<BrowsedGroup> groups;

    // Null for a number the server never gave.
    const BrowsedArchive* Find(int number) const;
};

// A folder's archives are the *.prx files (any case) in it and in its Resource and Override
// folders, as a game folder holds them. False, with the path and the reason, for a path that names
// nothing: a typing slip is told at once, not as an empty page.
bool MakeCatalog(const std::vector<std::string>& paths, Catalog& catalog, std::string& failedPath, std::string& why);

#endif
