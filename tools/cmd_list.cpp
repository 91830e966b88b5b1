// prx list: the table of contents of each archive.
#include <iostream>

#include "frontend/failure.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/json_output.h"

int ListArchives(const std::vector<std::string>& archives, bool json, const Selection& selection) {
    int status = 0;
    Json listing = Json::array();
    for (const std::string& path : archives) {
        OpenArchive archive;
        if (!archive.Open(path)) {
            status = 1;
            continue;
        }
        const PRXTOC& toc = *archive.toc;
        const std::vector<int32_t> chosen = SelectEntries(toc, selection);
        if (chosen.empty() && selection.SelectsSome()) {
            ReportFailure(path, "nothing matches " + DescribeSelection(selection));
            status = 1;
            continue;
        }
        if (json) {
            Json entries = Json::array();
            for (int32_t index : chosen) {
                const PRXTOC_Entry& entry = toc.entries[index];
                Json row = {{"index", index}, {"offset", entry.offset}};
                row.update(TypeMembers(entry.type));
                row["id"] = entry.id;
                row["length"] = entry.length;
                entries.push_back(row);
            }
            listing.push_back({{"archive", path}, {"entries", entries}});
        } else if (selection.SelectsSome()) {
            PRXListTableOfContentsEntries(&toc, archives.size() > 1 ? path.c_str() : nullptr, chosen);
        } else {
            PRXListTableOfContents(&toc, archives.size() > 1 ? path.c_str() : nullptr);
        }
    }
    if (json) {
        PrintJson(listing);
    }
    return status;
}
