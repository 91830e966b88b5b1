// prx info: resources and data bytes of each type.
#include <iomanip>
#include <iostream>
#include <map>

#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/json_output.h"

namespace {

struct Totals {
    int64_t count = 0;
    int64_t bytes = 0;
};

void PrintRow(const std::string& label, const std::string& count, const std::string& bytes) {
    std::cout << std::left << std::setw(8) << label << std::right << std::setw(10) << count << std::setw(14)
              << bytes << std::endl;
}

}  // namespace

int ShowArchiveInfo(const std::vector<std::string>& archives, bool json) {
    int status = 0;
    Json document = Json::array();
    for (const std::string& path : archives) {
        OpenArchive archive;
        if (!archive.Open(path)) {
            status = 1;
            continue;
        }
        std::map<std::string, Totals> byType;
        Totals all;
        for (int32_t index = 1; index < archive.toc->numEntries; ++index) {
            const PRXTOC_Entry& entry = archive.toc->entries[index];
            // A table shows control bytes escaped; JSON escapes them itself.
            Totals& totals = byType[json ? PRXTypeText(entry.type) : PRXPrintableTypeText(entry.type)];
            ++totals.count;
            totals.bytes += entry.length;
            ++all.count;
            all.bytes += entry.length;
        }
        if (json) {
            Json types = Json::array();
            for (const auto& [type, totals] : byType) {
                types.push_back({{"type", type}, {"resources", totals.count}, {"bytes", totals.bytes}});
            }
            document.push_back({{"archive", path}, {"types", types}, {"resources", all.count}, {"bytes", all.bytes}});
            continue;
        }
        if (archives.size() > 1) {
            std::cout << path << ":" << std::endl;
        }
        PrintRow("Type", "Resources", "Data bytes");
        for (const auto& [type, totals] : byType) {
            PrintRow(type, std::to_string(totals.count), std::to_string(totals.bytes));
        }
        PrintRow("Total", std::to_string(all.count), std::to_string(all.bytes));
    }
    if (json) {
        PrintJson(document);
    }
    return status;
}
