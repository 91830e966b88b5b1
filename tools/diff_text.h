// A difference between two archives as the tool tells it, in `prx diff`'s lines and JSON and on
// `prx browse`'s diff page alike, so that both say the same words.
#ifndef TOOLS_DIFF_TEXT_H
#define TOOLS_DIFF_TEXT_H

#include <string>

#include "prx/archive.h"
#include "tools/json_output.h"

// The resource as list shows it, so that what diff names, cat -i and extract -i find.
std::string DiffName(const prx::Record& record);

struct ToldDifference {
    const prx::Record* record;  // the one named: the first archive's, but for "added"; null for layout
    std::string text;           // the line's detail: "index 3, 480 bytes", "data (10 bytes -> 12 bytes)"
    Json details;               // the JSON's members for it
};
// Whether the difference is a change of the resource where it stands (its data, flags, reserved
// bytes, or the layout around the resources), not one removed, added or moved.
bool ChangedInPlace(const prx::Difference& difference);

// Points into `comparison`, which must outlive it.
ToldDifference TellDifference(const prx::ArchiveComparison& comparison, const prx::Difference& difference);

#endif
