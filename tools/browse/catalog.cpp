/*
 * Turns the paths a user names into groups of archives that can be found by the name shown for
 * them. MakeCatalog makes a group for each folder named and one shared group for loose files, then
 * calls Refresh, which fills the folder groups from the disk. A loose group has an empty path,
 * which is how Refresh knows to leave it alone. Archives carry their group's position in the
 * catalog, so groups must keep their order.
 */
#include "tools/browse/catalog.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/host.h"
#include "frontend/failure.h"

namespace fs = std::filesystem;

namespace {

// Ignores case for ASCII letters only, whatever the locale, and leaves the bytes of other UTF-8
// characters as they are. `lower` must already be in lower case.
bool SameLetters(std::string text, const std::string& lower) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text == lower;
}

// A name as addresses give it: '/' between folders, whatever the host writes.
std::string Shown(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// The archives directly in `folder`, which is `subfolder` ("" or "Resource") of the folder named;
// `prefix` is the shown name's part before theirs.
void AddArchivesIn(const fs::path& folder, const std::string& prefix, const std::string& subfolder, int groupNumber,
                   BrowsedGroup& group, std::vector<std::string>& subfolders) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().u8string();
        // Kept apart from `error`, so that one entry whose kind cannot be told does not end the
        // listing.
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            subfolders.push_back(name);
        } else if (name.size() > 4 && SameLetters(name.substr(name.size() - 4), ".prx")) {
            // With the prefix "games/one", Levels.PRX in Resource is shown as
            // "games/one/Resource/Levels.PRX"; without a prefix, as "Resource/Levels.PRX".
            const std::string inFolder = Shown(subfolder.empty() ? name : subfolder + "/" + name);
            group.archives.push_back({(folder / fs::u8path(name)).u8string(),
                                      prefix.empty() ? inFolder : prefix + "/" + inFolder, groupNumber, inFolder});
        }
    }
    // Archives listed before the failure stay in the group, and the first folder's error is the
    // one kept.
    if (error && group.error.empty()) {
        group.error = DisplayPath(folder.u8string()) + ": cannot read the folder: " + error.message();
    }
}

// A folder group's archives, read from the disk as they are now.
void ReadFolder(BrowsedGroup& group, int groupNumber, bool namedByFolder) {
    group.archives.clear();
    group.error.clear();
    const fs::path named = fs::u8path(group.path);
    std::string prefix = namedByFolder ? Shown(group.name) : "";
    // "games/" becomes "games", so that joining does not double the slash. A lone "/" stays, since
    // an empty prefix would mean none.
    while (prefix.size() > 1 && prefix.back() == '/') {
        prefix.pop_back();
    }
    std::vector<std::string> subfolders;
    AddArchivesIn(named, prefix, "", groupNumber, group, subfolders);
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& subfolder : subfolders) {
        // Where the disk tells case apart, both Resource and resource may exist, and both are
        // read.
        if (SameLetters(subfolder, "resource") || SameLetters(subfolder, "override")) {
            std::vector<std::string> deeper;  // a game keeps its archives no deeper
            AddArchivesIn(named / fs::u8path(subfolder), prefix, subfolder, groupNumber, group, deeper);
        }
    }
    std::sort(group.archives.begin(), group.archives.end(),
              [](const BrowsedArchive& a, const BrowsedArchive& b) { return a.name < b.name; });
}

// More than one thing named: a folder's archives carry its name before theirs, so that two
// folders' Resource/Levels.PRX are told apart.
bool NamedByFolder(const Catalog& catalog) { return catalog.groups.size() > 1; }

}  // namespace

// The pointer leads into a group's vector, so a Refresh, which clears and refills folder groups,
// makes it invalid. Null when no archive has the name; the first when several do.
const BrowsedArchive* Catalog::Find(const std::string& name) const {
    for (const BrowsedGroup& group : groups) {
        for (const BrowsedArchive& archive : group.archives) {
            if (archive.name == name) {
                return &archive;
            }
        }
    }
    return nullptr;
}

void Catalog::Refresh() {
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g].path.empty()) {
            ReadFolder(groups[g], static_cast<int>(g), NamedByFolder(*this));
        }
    }
}

// Stops at the first path that does not exist, leaving the groups made so far in `catalog`. A
// folder that exists but cannot be read is no failure here: its group carries the error.
bool MakeCatalog(const std::vector<std::string>& paths, Catalog& catalog, std::string& failedPath, std::string& why) {
    int looseGroup = -1;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::path named = fs::u8path(path);
        const fs::file_status status = fs::status(named, error);
        // A missing file may come back as an error or only as a status, so both are tested; the
        // second case supplies its own reason.
        if (error || !fs::exists(status)) {
            failedPath = path;
            why = error ? error.message() : SystemReason(ENOENT);
            return false;
        }
        if (!fs::is_directory(status)) {
            if (looseGroup < 0) {
                // A position, not a pointer, because adding later groups can move the earlier
                // ones. Given a file, a folder and another file, both files land in group 0 and
                // the folder is group 1.
                looseGroup = static_cast<int>(catalog.groups.size());
                catalog.groups.push_back({});
            }
            BrowsedGroup& loose = catalog.groups[static_cast<size_t>(looseGroup)];
            // The same archive named twice is shown once.
            const std::string shown = Shown(path);
            if (std::none_of(loose.archives.begin(), loose.archives.end(),
                             [&](const BrowsedArchive& archive) { return archive.name == shown; })) {
                loose.archives.push_back({path, shown, looseGroup, ""});
            }
            continue;
        }
        catalog.groups.push_back({path, path, {}, ""});
    }
    // Waits until all groups are in place, since their number decides whether names carry their
    // folder.
    catalog.Refresh();
    return true;
}
