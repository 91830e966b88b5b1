#include "tools/browse/catalog.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "util/host.h"
#include "frontend/failure.h"

namespace fs = std::filesystem;

namespace {

bool SameLetters(std::string text, const std::string& lower) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text == lower;
}

// The archives directly in `folder`, sorted by name; `shownAs` is the folder's part of their names.
void AddArchivesIn(const fs::path& folder, const std::string& shownAs, Catalog& catalog, BrowsedGroup& group,
                   int groupNumber, std::vector<std::string>& subfolders) {
    std::error_code error;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().u8string();
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            subfolders.push_back(name);
        } else if (name.size() > 4 && SameLetters(name.substr(name.size() - 4), ".prx")) {
            names.push_back(name);
        }
    }
    if (error && group.error.empty()) {
        group.error = DisplayPath(folder.u8string()) + ": cannot read the folder: " + error.message();
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        catalog.archives.push_back({(folder / fs::u8path(name)).u8string(), shownAs.empty() ? name : JoinPath(shownAs, name),
                                    groupNumber});
        group.archives.push_back(static_cast<int>(catalog.archives.size()));
    }
}

}  // namespace

const BrowsedArchive* Catalog::Find(int number) const {
    return number >= 1 && static_cast<size_t>(number) <= archives.size() ? &archives[static_cast<size_t>(number - 1)]
                                                                           : nullptr;
}

bool MakeCatalog(const std::vector<std::string>& paths, Catalog& catalog, std::string& failedPath, std::string& why) {
    int looseGroup = -1;
    for (const std::string& path : paths) {
        std::error_code error;
        const fs::path named = fs::u8path(path);
        const fs::file_status status = fs::status(named, error);
        if (error || !fs::exists(status)) {
            failedPath = path;
            why = error ? error.message() : SystemReason(ENOENT);
            return false;
        }
        if (!fs::is_directory(status)) {
            if (looseGroup < 0) {
                looseGroup = static_cast<int>(catalog.groups.size());
                catalog.groups.push_back({});
            }
            catalog.archives.push_back({path, path, looseGroup});
            catalog.groups[static_cast<size_t>(looseGroup)].archives.push_back(static_cast<int>(catalog.archives.size()));
            continue;
        }
        const int groupNumber = static_cast<int>(catalog.groups.size());
        catalog.groups.push_back({path, {}, ""});
        std::vector<std::string> subfolders;
        AddArchivesIn(named, "", catalog, catalog.groups.back(), groupNumber, subfolders);
        std::sort(subfolders.begin(), subfolders.end());
        for (const std::string& subfolder : subfolders) {
            if (SameLetters(subfolder, "resource") || SameLetters(subfolder, "override")) {
                std::vector<std::string> deeper;  // a game keeps its archives no deeper
                AddArchivesIn(named / fs::u8path(subfolder), subfolder, catalog, catalog.groups.back(), groupNumber, deeper);
            }
        }
    }
    return true;
}
