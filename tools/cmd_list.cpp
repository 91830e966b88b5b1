// prx list: the table of contents of each archive.
#include <iostream>

#include "frontend/failure.h"
#include "prx/archive.h"
#include "tools/commands.h"
#include "tools/each_file.h"
#include "util/text.h"

namespace {

// The table for people: a row per resource, numbered by its position as --index, the extracted
// names and --json count it, with the columns of the library's listing after the first.
void ShowResources(const prx::Archive& archive, const std::vector<int32_t>& chosen, const char* name) {
    std::string heading;
    if (name != nullptr) {
        AppendColumn(heading, PadToWidth("Filename", 20));
    }
    for (const char* column : {"Index", "Offset", "Type", "ID"}) {
        AppendColumn(heading, PadToWidth(column, 12));
    }
    AppendColumn(heading, "Length");
    std::cout << "Resources: " << archive.size() << "\n" << heading << "\n\n";
    for (int32_t index : chosen) {
        const prx::Entry entry = archive.EntryAt(index).value();  // chosen from the table
        std::string row;
        if (name != nullptr) {
            AppendColumn(row, PadToWidth(name, 20));
        }
        AppendColumn(row, PadToWidth(std::to_string(index), 12));
        AppendColumn(row, PadToWidth(std::to_string(entry.offset), 12));
        AppendColumn(row, PadToWidth(prx::PrintableTypeText(entry.type), 12));
        AppendColumn(row, prx::ListedIDText(entry.id) + "   ");
        AppendColumn(row, std::to_string(entry.length));
        std::cout << row << "\n";
    }
    std::cout << std::flush;
}

// A selection that finds nothing in an archive is a failure for that archive.
bool ShowTable(const prx::Archive& archive, const Selection& selection, bool withName, bool toc, Json* documents) {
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
    const char* name = withName ? archive.path().c_str() : nullptr;
    if (!toc) {
        ShowResources(archive, chosen, name);
        return true;
    }
    // The table of contents as the library lists it: without a selection the whole table, its
    // leading entry too, each row's first column its chain pointer.
    archive.List(std::cout, selection.SelectsSome() ? &chosen : nullptr, name);
    return true;
}

}  // namespace

int ListArchives(const std::vector<std::string>& archives, bool json, bool toc, const Selection& selection) {
    const bool withNames = archives.size() > 1;
    return ForEachFile(archives, json, prx::Archive::Open,
                       [&](const std::string&, const prx::Archive& archive, Json* documents) {
                           return ShowTable(archive, selection, withNames, toc, documents);
                       });
}
