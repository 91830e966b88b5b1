// prx list: the table of contents of each archive.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/error_report.h"
#include "tools/json_output.h"

int ListArchives(const std::vector<std::string>& archives, bool json, const Selection& selection) {
    int status = 0;
    Json listing = Json::array();
    for (const std::string& path : archives) {
        const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
        if (!archive) {
            ReportError(archive.error());
            status = 1;
            continue;
        }
        const std::vector<int32_t> chosen = archive->Select(LibraryRule(selection));
        if (chosen.empty() && selection.SelectsSome()) {
            ReportFailure(path, "nothing matches " + DescribeSelection(selection));
            status = 1;
            continue;
        }
        if (json) {
            Json entries = Json::array();
            for (int32_t index : chosen) {
                const prx::Entry entry = archive->EntryAt(index);
                Json row = {{"index", index}, {"offset", entry.offset}};
                row.update(TypeMembers(entry.type.data()));
                row["id"] = entry.id;
                row["length"] = entry.length;
                entries.push_back(row);
            }
            listing.push_back({{"archive", path}, {"entries", entries}});
            continue;
        }
        // Without a selection, the listing shows the whole table, its leading entry too.
        archive->List(std::cout, selection.SelectsSome() ? &chosen : nullptr,
                      archives.size() > 1 ? path.c_str() : nullptr);
    }
    if (json) {
        PrintJson(listing);
    }
    return status;
}
