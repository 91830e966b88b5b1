// prx list and prx info: what an archive holds.
#include <iomanip>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "prx/prx.h"
#include "tools/commands.h"
#include "tools/tool_support.h"

namespace {

// Reads an archive's table of contents; on failure the reason has been written.
bool ReadTable(const std::string& path, PRXTOC& toc) {
    FILE* file = OpenForReading(path);
    if (file == nullptr) {
        return false;
    }
    const bool ok = PRXReadTableOfContents(file, &toc);
    std::fclose(file);
    return ok;
}

}  // namespace

int ListArchives(const std::vector<std::string>& archives, bool json) {
    int status = 0;
    nlohmann::ordered_json listing = nlohmann::ordered_json::array();
    for (const std::string& path : archives) {
        PRXTOC toc;
        if (!ReadTable(path, toc)) {
            status = 1;
            continue;
        }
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
        PRXReleaseTOC(&toc);
    }
    if (json) {
        // Type codes and paths are bytes; whatever is not UTF-8 is shown as U+FFFD.
        std::cout << listing.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
    }
    return status;
}

int ShowArchiveInfo(const std::vector<std::string>& archives) {
    int status = 0;
    for (const std::string& path : archives) {
        PRXTOC toc;
        if (!ReadTable(path, toc)) {
            status = 1;
            continue;
        }
        struct Totals {
            int64_t count = 0;
            int64_t bytes = 0;
        };
        std::map<std::string, Totals> byType;
        Totals all;
        for (int32_t index = 1; index < toc.numEntries; ++index) {
            const PRXTOC_Entry& entry = toc.entries[index];
            Totals& totals = byType[PRXPrintableTypeText(entry.type)];
            ++totals.count;
            totals.bytes += entry.length;
            ++all.count;
            all.bytes += entry.length;
        }
        PRXReleaseTOC(&toc);
        if (archives.size() > 1) {
            std::cout << path << ":" << std::endl;
        }
        std::cout << std::left << std::setw(8) << "Type" << std::right << std::setw(10) << "Resources"
                  << std::setw(14) << "Data bytes" << std::endl;
        for (const auto& [type, totals] : byType) {
            std::cout << std::left << std::setw(8) << type << std::right << std::setw(10) << totals.count
                      << std::setw(14) << totals.bytes << std::endl;
        }
        std::cout << std::left << std::setw(8) << "Total" << std::right << std::setw(10) << all.count
                  << std::setw(14) << all.bytes << std::endl;
    }
    return status;
}
