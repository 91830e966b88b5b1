// Table columns that never run together, whatever the width of what they hold.
#include "util/text.h"

std::string PadToWidth(const std::string& text, size_t width, bool rightAligned) {
    if (text.size() >= width) {
        return text;
    }
    const std::string blanks(width - text.size(), ' ');
    return rightAligned ? blanks + text : text + blanks;
}

void AppendColumn(std::string& row, const std::string& column) {
    if (!row.empty() && !column.empty() && row.back() != ' ' && column.front() != ' ') {
        row += ' ';
    }
    row += column;
}
