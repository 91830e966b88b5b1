// prx info: resources and data bytes of each type.
#include <iostream>
#include <map>

#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/each_file.h"
#include "util/text.h"

namespace {

struct Totals {
    int64_t count = 0;
    int64_t bytes = 0;
};

// A wide label or number shifts the rest of its row but never runs into the next column.
void PrintRow(const std::string& label, const std::string& count, const std::string& bytes) {
    std::string row;
    AppendColumn(row, PadToWidth(label, 8));
    AppendColumn(row, PadToWidth(count, 10, true));
    AppendColumn(row, PadToWidth(bytes, 14, true));
    std::cout << row << std::endl;
}

// The totals of each type, as readers see types: up to their first zero byte.
bool ShowTotals(const prx::Archive& archive, bool withName, Json* documents) {
    std::map<std::string, Totals> byType;
    Totals all;
    for (int32_t index = 1; index <= archive.size(); ++index) {
        const prx::Entry entry = archive.EntryAt(index).value();  // chosen from the table
        Totals& totals = byType[prx::TypeText(entry.type)];
        ++totals.count;
        totals.bytes += entry.length;
        ++all.count;
        all.bytes += entry.length;
    }
    if (documents != nullptr) {
        Json types = Json::array();
        for (const auto& [type, totals] : byType) {
            Json row = TypeMembers(*prx::MakeType(type));
            row["resources"] = totals.count;
            row["bytes"] = totals.bytes;
            types.push_back(row);
        }
        documents->push_back(
            {{"archive", archive.path()}, {"types", types}, {"resources", all.count}, {"bytes", all.bytes}});
        return true;
    }
    if (withName) {
        std::cout << archive.path() << ":" << std::endl;
    }
    PrintRow("Type", "Resources", "Data bytes");
    for (const auto& [type, totals] : byType) {
        PrintRow(prx::PrintableTypeText(*prx::MakeType(type)), std::to_string(totals.count),
                 std::to_string(totals.bytes));
    }
    PrintRow("Total", std::to_string(all.count), std::to_string(all.bytes));
    return true;
}

}  // namespace

int ShowArchiveInfo(const std::vector<std::string>& archives, bool json) {
    const bool withNames = archives.size() > 1;
    return ForEachFile(archives, json, prx::Archive::Open,
                       [withNames](const std::string&, const prx::Archive& archive, Json* documents) {
                           return ShowTotals(archive, withNames, documents);
                       });
}
