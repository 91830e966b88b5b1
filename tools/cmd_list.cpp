// prx list: the table of contents of each archive.
#include <iostream>
#include <nlohmann/json.hpp>

#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"

int ListArchives(const std::vector<std::string>& archives, bool json) {
    int status = 0;
    nlohmann::ordered_json listing = nlohmann::ordered_json::array();
    for (const std::string& path : archives) {
        OpenArchive archive;
        if (!archive.Open(path)) {
            status = 1;
            continue;
        }
        const PRXTOC& toc = *archive.toc;
        if (json) {
            nlohmann::ordered_json entries = nlohmann::ordered_json::array();
            for (int32_t index = 1; index < toc.numEntries; ++index) {
                const PRXTOC_Entry& entry = toc.entries[index];
                entries.push_back({{"index", index},
                                   {"offset", entry.offset},
                                   {"type", PRXTypeText(entry.type)},
                                   {"id", entry.id},
                                   {"length", entry.length}});
            }
            listing.push_back({{"archive", path}, {"entries", entries}});
        } else {
            PRXListTableOfContents(&toc, archives.size() > 1 ? path.c_str() : nullptr);
        }
    }
    if (json) {
        // Type codes and paths are bytes; whatever is not UTF-8 is shown as U+FFFD.
        std::cout << listing.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    }
    return status;
}
