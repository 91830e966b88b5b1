// The table of contents as a listing, as prx list shows it.
#include <cstdio>
#include <iomanip>
#include <iostream>

#include "prx/core/listing.h"
#include "prx/core/basics.h"
#include "util/text.h"

static void ListHeading(std::ostream& out, const PRXTOC& toc, const char* filename) {
    out << "Num of entries: " << toc.numEntries << std::endl;
    out << std::left << std::uppercase;
    if (filename != nullptr) {
        out << std::setw(20) << "Filename";
    }
    out << std::setw(12) << "Index" << std::setw(12) << "Offset" << std::setw(12) << "Type"
        << std::setw(12) << "ID" << std::setw(12) << "Length" << std::endl;
    out << std::endl;
}

// Built as text, column by column: a file name or an escaped type wider than its field shifts the
// rest of the row but stays apart from the next column, so that fields split on blanks.
static void ListRow(std::ostream& out, const PRXTOC_Entry& entry, const char* filename) {
    std::string row;
    if (filename != nullptr) {
        AppendColumn(row, PadToWidth(filename, 20));
    }
    AppendColumn(row, PadToWidth(std::to_string(entry.next), 12));
    AppendColumn(row, PadToWidth(std::to_string(entry.offset), 12));
    AppendColumn(row, PadToWidth(PRXPrintableTypeText(entry.type), 12));
    AppendColumn(row, PRXListedIDText(entry.id) + "   ");
    AppendColumn(row, std::to_string(entry.length));
    out << row << std::endl;
}

std::string PRXListedIDText(int32_t id) {
    char text[10];
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(static_cast<uint32_t>(id)));
    return text;
}

void PRXWriteListing(std::ostream& out, const PRXTOC& toc, const char* filename, const std::vector<int32_t>* indexes) {
    ListHeading(out, toc, filename);
    if (indexes == nullptr) {
        for (int32_t index = 0; index < toc.numEntries; ++index) {
            ListRow(out, toc.entries[index], filename);
        }
        return;
    }
    for (int32_t index : *indexes) {
        if (index >= 0 && index < toc.numEntries) {
            ListRow(out, toc.entries[index], filename);
        }
    }
}
