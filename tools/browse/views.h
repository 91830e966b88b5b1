// What prx browse's pages show, as JSON documents made from the library's public face alone
// (prx/archive.h, prx/search.h, prx/game_folders.h): the same listing, selection rule,
// verification, search and diff as the tool's other commands, so that the pages hold no knowledge
// of the format. Every text from an archive (types,
// names, findings) is data in a document, for the page to set as text.
//
// Safe for the server's threads at once: the catalog is read again behind a lock as the folder
// pages are asked for (and when a name is not found), and the records walked are kept per
// archive, behind a lock, until the file changes. Archives are named by their catalog names.
#ifndef TOOLS_BROWSE_VIEWS_H
#define TOOLS_BROWSE_VIEWS_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "prx/archive.h"
#include "tools/browse/catalog.h"
#include "tools/json_output.h"

// How the archive page asks for its table.
struct TableQuery {
    std::string selection;  // as typed on the command line: "-t XPK -i 600", "--index 3"
    std::string sortBy = "index";  // index, type, id, flags, length, offset or agrees
    bool descending = false;
    int64_t first = 0;  // the first row of the page, from 0
    int64_t count = 100;
};

// What a download gives: the resource's bytes under the name prx extract gives its file.
struct Download {
    prx::Archive archive;
    int32_t index;
    int64_t length;
    std::string fileName;
};

class Views {
public:
    explicit Views(Catalog catalog);

    // Each is nullopt for a name or number not in the catalog (the page then says so, 404); a
    // failure of the library is part of the document, as "error", with its reason.
    Json Overview() const;
    std::optional<Json> Folder(int group) const;
    std::optional<Json> Table(const std::string& archive, const TableQuery& query) const;
    std::optional<Json> Resource(const std::string& archive, int32_t index) const;
    // The changes from `first` (from 0), at most `count` of them, and how many of each kind.
    std::optional<Json> Diff(const std::string& archiveA, const std::string& archiveB, int64_t first = 0,
                             int64_t count = 100) const;
    // Up to `length` bytes of a resource's data from `position`, read where they lie.
    std::optional<prx::Result<std::string>> Bytes(const std::string& archive, int32_t index, int64_t position,
                                                  int64_t length) const;
    std::optional<prx::Result<Download>> Downloading(const std::string& archive, int32_t index) const;
    // What prx find finds through every archive shown: the resources the typed selection chooses
    // and, with `data` not empty, each place their data holds those bytes. The hits from `first`
    // (from 0), at most `count` of them, and whether there are more; the search stops there, so a
    // page costs only what it and those before it need. An archive that cannot be searched is
    // told, by name, and skipped.
    Json Search(const std::string& selection, const std::string& data, int64_t first = 0, int64_t count = 100) const;
    // Two folders' archives paired by the names the game knows them by, as prx diff of two
    // folders pairs them: those only in one, and each pair's changes. Nullopt unless both numbers
    // name folders, and not the same one.
    std::optional<Json> CompareFolders(int groupA, int groupB) const;

private:
    struct Walked;
    // The catalog's entry of that name, the catalog read again when it is not there; nullopt when
    // it is not there either.
    std::optional<BrowsedArchive> Find(const std::string& name) const;
    // The archive opened and its records walked, kept while the file stays as it was.
    prx::Result<std::shared_ptr<const Walked>> Walk(const BrowsedArchive& archive) const;
    static Json ArchiveMembers(const BrowsedArchive& archive);

    mutable std::mutex catalogLock_;
    mutable Catalog catalog_;
    mutable std::mutex lock_;
    mutable std::map<std::string, std::shared_ptr<const Walked>> walked_;  // by path
};

// Reads a selection typed as on the command line, its words split as a shell splits them (quoted
// with ' or " where one holds spaces), by the tool's own options (tools/command_line.h) into
// `selection`. False with the reason the tool would give.
bool ReadTypedSelection(const std::string& typed, prx::Selection& selection, std::string& why);

#endif
