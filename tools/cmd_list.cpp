// prx list: the table of contents of each archive.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/each_file.h"

namespace {

// A selection that finds nothing in an archive is a failure for that archive.
bool ShowTable(const prx::Archive& archive, const Selection& selection, bool withName, Json* documents) {
    const std::vector<int32_t> chosen = archive.Select(selection);
    if (chosen.empty() && selection.SelectsSome()) {
        ReportFailure(archive.path(), "nothing matches " + DescribeSelection(selection));
        return false;
    }
    if (documents != nullptr) {
        Json entries = Json::array();
        for (int32_t index : chosen) {
            const prx::Entry entry = archive.EntryAt(index).value();  // chosen from the table
            Json row = {{"index", index}, {"offset", entry.offset}};
            row.update(TypeMembers(entry.type));
            row["id"] = entry.id;
            row["length"] = entry.length;
            entries.push_back(row);
        }
        documents->push_back({{"archive", archive.path()}, {"entries", entries}});
        return true;
    }
    // Without a selection, the listing shows the whole table, its leading entry too.
    archive.List(std::cout, selection.SelectsSome() ? &chosen : nullptr, withName ? archive.path().c_str() : nullptr);
    return true;
}

}  // namespace

int ListArchives(const std::vector<std::string>& archives, bool json, const Selection& selection) {
    const bool withNames = archives.size() > 1;
    return ForEachFile(archives, json, prx::Archive::Open,
                       [&](const std::string&, const prx::Archive& archive, Json* documents) {
                           return ShowTable(archive, selection, withNames, documents);
                       });
}
