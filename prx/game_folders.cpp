/*
 * Gathers the archives of a folder and of its resource and override subfolders, and pairs two such
 * lists by names that ignore case and the kind of slash. Folders that cannot be read are reported
 * beside the archives found, so a failure in one does not lose the others' results. Names are
 * sorted at each step, so the order of the results does not hang on the order in which the system
 * lists a folder.
 */
#include "prx/game_folders.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <system_error>

#include "util/host.h"
#include "util/text.h"

namespace prx {

namespace {

bool IsArchiveName(const std::string& name) {
    // The size test keeps the subtraction from wrapping round on shorter names, and refuses a file
    // called just ".prx".
    return name.size() > 4 && strtolower(name.substr(name.size() - 4)) == ".prx";
}

bool IsGameSubfolder(const std::string& name) {
    const std::string lower = strtolower(name);
    return lower == "resource" || lower == "override";
}

// The archives directly in `folder`, sorted, named below the folder named with `shownAs` before
// them; the names of what else it holds go to `others`, for the subfolders among them.
std::error_code AddArchivesIn(const std::string& folder, const std::string& shownAs, std::vector<FolderArchive>& archives,
                              std::vector<std::string>& others) {
    std::vector<FolderEntry> entries;
    const std::error_code error = ListFolder(folder, entries);
    if (error) {
        return error;
    }
    std::vector<std::string> names;
    for (const FolderEntry& entry : entries) {
        // A regular file with another ending is dropped. What goes to others is only known not to
        // be a regular file, so the caller still has to ask whether it is a folder.
        if (entry.regularFile && IsArchiveName(entry.name)) {
            names.push_back(entry.name);
        } else if (!entry.regularFile) {
            others.push_back(entry.name);
        }
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        archives.push_back({JoinPath(folder, name), shownAs.empty() ? name : JoinPath(shownAs, name)});
    }
    return {};
}

Error Unreadable(const std::string& folder, const std::error_code& error) {
    // Only the generic category's values are errno numbers. Any other category passes 0, which
    // makes the error's kind Other, with the message still as its reason.
    return Error{folder, "cannot read the folder", error.message(), error.category() == std::generic_category() ? error.value() : 0};
}

}  // namespace

bool IsFolder(const std::string& path) {
    std::string resolved;
    return ExamineOutput(path, resolved) == OutputKind::Folder;
}

FolderArchives ArchivesInFolder(const std::string& folder) {
    FolderArchives found;
    std::vector<std::string> others;
    // When the folder itself cannot be listed there are no names to look for subfolders among, so
    // this one error is the whole result.
    if (const std::error_code error = AddArchivesIn(folder, "", found.archives, others)) {
        found.unreadable.push_back(Unreadable(folder, error));
        return found;
    }
    std::sort(others.begin(), others.end());
    for (const std::string& name : others) {
        if (!IsGameSubfolder(name)) {
            // Where file names differ by case, "Override" and "override" can both be there, and
            // both are read; their archives may then share a game name.
            continue;
        }
        const std::string subfolder = JoinPath(folder, name);
        if (!IsFolder(subfolder)) {
            continue;  // a device or a FIFO of that name holds no archives
        }
        std::vector<std::string> deeper;  // a game keeps its archives no deeper
        if (const std::error_code error = AddArchivesIn(subfolder, name, found.archives, deeper)) {
            found.unreadable.push_back(Unreadable(subfolder, error));
        }
    }
    return found;
}

FolderArchives ArchivesNamed(const std::vector<std::string>& paths) {
    FolderArchives named;
    for (const std::string& path : paths) {
        // Anything that is not a folder is taken as an archive by its path alone, whatever its
        // ending and even if it does not exist; opening it is left to the caller.
        if (!IsFolder(path)) {
            named.archives.push_back({path, path});
            continue;
        }
        FolderArchives inside = ArchivesInFolder(path);
        for (FolderArchive& archive : inside.archives) {
            archive.name = archive.path;  // shown as it can be named again
            named.archives.push_back(std::move(archive));
        }
        for (Error& error : inside.unreadable) {
            named.unreadable.push_back(std::move(error));
        }
    }
    return named;
}

std::string GameName(const std::string& name) {
    // "Override\A.PRX" becomes "override/a.prx".
    std::string game = strtolower(name);
    std::replace(game.begin(), game.end(), '\\', '/');
    return game;
}

FolderPairing PairByGameName(const std::vector<FolderArchive>& a, const std::vector<FolderArchive>& b) {
    // Each game name's archives on either side, in the order of their names.
    std::map<std::string, std::pair<std::vector<FolderArchive>, std::vector<FolderArchive>>> byName;
    for (const FolderArchive& archive : a) byName[GameName(archive.name)].first.push_back(archive);
    for (const FolderArchive& archive : b) byName[GameName(archive.name)].second.push_back(archive);

    FolderPairing pairing;
    const auto byItsName = [](const FolderArchive& x, const FolderArchive& y) { return x.name < y.name; };
    // The map gives the groups in order of game name, and a group may have archives on one side
    // only.
    for (auto& [gameName, sides] : byName) {
        std::vector<FolderArchive>& inA = sides.first;
        std::vector<FolderArchive>& inB = sides.second;
        std::sort(inA.begin(), inA.end(), byItsName);
        std::sort(inB.begin(), inB.end(), byItsName);
        for (const std::vector<FolderArchive>* side : {&inA, &inB}) {
            // Sharing a name is noted but stops nothing: the archives are still paired below. A
            // group with several on both sides adds two lists, that of a first.
            if (side->size() > 1) pairing.sharedNames.push_back(*side);
        }
        // With A.prx and a.prx in a and only a.prx in b, the two a.prx are paired and A.prx stays
        // alone. Pairing in order at once would have given b's a.prx to A.prx, which sorts first.
        std::vector<PairedArchive> paired;
        // The very name first, then what is left in order.
        std::vector<bool> takenB(inB.size(), false);
        std::vector<FolderArchive> leftA;
        for (const FolderArchive& archive : inA) {
            const auto same = std::find_if(inB.begin(), inB.end(), [&](const FolderArchive& other) {
                // The position comes from the element's address within inB. Skipping taken ones
                // lets an archive listed twice be matched twice, each time with another entry.
                return !takenB[static_cast<size_t>(&other - inB.data())] && other.name == archive.name;
            });
            if (same != inB.end()) {
                takenB[static_cast<size_t>(same - inB.begin())] = true;
                paired.push_back({archive, *same});
            } else {
                leftA.push_back(archive);
            }
        }
        size_t nextB = 0;
        for (const FolderArchive& archive : leftA) {
            while (nextB < inB.size() && takenB[nextB]) ++nextB;
            if (nextB < inB.size()) {
                takenB[nextB] = true;
                paired.push_back({archive, inB[nextB]});
            } else {
                paired.push_back({archive, std::nullopt});
            }
        }
        // Archives are left here only if b has more in the group than a, so no pair above lacks
        // its b side when this adds one.
        for (size_t j = 0; j < inB.size(); ++j) {
            if (!takenB[j]) paired.push_back({std::nullopt, inB[j]});
        }
        // Puts the pairs of the passes above back into one order by name, a's where there is one.
        // Each pair has at least one side, so reading x.b when x.a is empty is valid; equal names
        // keep the order in which they were paired.
        std::stable_sort(paired.begin(), paired.end(), [](const PairedArchive& x, const PairedArchive& y) {
            return (x.a ? x.a->name : x.b->name) < (y.a ? y.a->name : y.b->name);
        });
        for (PairedArchive& one : paired) pairing.archives.push_back(std::move(one));
    }
    return pairing;
}

}  // namespace prx
