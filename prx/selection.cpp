#include "prx/selection.h"

#include <algorithm>

#include "prx/prx.h"
#include "util/text.h"

std::vector<int32_t> PRXSelectEntries(const PRXTOC& toc, const PRXSelection& selection) {
    std::vector<int32_t> chosen;
    if (selection.haveID) {
        if (const int32_t index = PRXFindMatchingResource(&toc, selection.type.c_str(), selection.id)) {
            chosen.push_back(index);
        }
    } else {
        for (int32_t index = 1; index < toc.numEntries; ++index) {
            if (!selection.haveType || PRXTypeEquals(toc.entries[index].type, selection.type.c_str())) {
                chosen.push_back(index);
            }
        }
    }
    const auto rejected = [&](int32_t index) {
        if (selection.haveIndex && index != selection.index) {
            return true;
        }
        return !selection.namePattern.empty() &&
               !MatchWithWildcards(MakePathnameForResourceFile(toc.entries[index], index, selection.prefix, ""),
                                   selection.namePattern);
    };
    chosen.erase(std::remove_if(chosen.begin(), chosen.end(), rejected), chosen.end());
    return chosen;
}
