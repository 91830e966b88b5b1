// The selection rule over a table of contents, and the lookup by type and ID it keeps.
#include "prx/core/basics.h"
#include "prx/core/selection.h"
#include "util/text.h"

std::vector<int32_t> PRXSelectEntries(const PRXTOC& toc, const prx::Selection& selection) {
    std::vector<int32_t> chosen;
    if (selection.haveIndex) {
        if (selection.index >= 1 && selection.index < toc.numEntries) {
            chosen.push_back(selection.index);
        }
    } else {
        // An ID of 16 bits keeps every resource of the type that the library's lookup would take
        // for that ID; the first of them is the one the lookup finds. An ID typed with its upper
        // bits means that ID alone: the lookup's rule would give a neighbour's data in silence.
        const std::string type = PRXTypeText(selection.type.data());
        const bool exactID = selection.haveID && !prx::IDWithinSixteenBits(selection.id);
        for (int32_t index = 1; index < toc.numEntries; ++index) {
            const PRXTOC_Entry& entry = toc.entries[index];
            const bool matches = exactID ? PRXTypeEquals(entry.type, type.c_str()) && entry.id == selection.id
                                : selection.haveID ? PRXEntryMatches(entry, type.c_str(), selection.id)
                                                   : !selection.haveType || PRXTypeEquals(entry.type, type.c_str());
            if (matches) {
                chosen.push_back(index);
            }
        }
    }
    if (!selection.namePattern.empty()) {
        std::vector<int32_t> named;
        for (int32_t index : chosen) {
            const std::string name = MakePathnameForResourceFile(toc.entries[index], index, selection.prefix, "");
            if (MatchWithWildcards(name, selection.namePattern)) {
                named.push_back(index);
            }
        }
        chosen.swap(named);
    }
    return chosen;
}

bool PRXEntryMatches(const PRXTOC_Entry& entry, const char* type, int32_t id) {
    return PRXTypeEquals(entry.type, type) &&
           (static_cast<uint32_t>(entry.id) & 0xFFFFu) == (static_cast<uint32_t>(id) & 0xFFFFu);
}
