// The one rule by which resources of an archive are chosen, for every front end:
//   a type    the resources of that type;
//   an ID     with a type, those of them whose listed ID has the same low 16 bits as the one given
//             (the first of them is the one the library's lookup finds);
//   an index  the resource at that position alone (1 for the first), with nothing else;
//   a name    of those, only the ones whose extracted file name matches the pattern.
// Nothing given: every resource. The front ends refuse what the rule does not allow (an ID
// without a type, an index with anything else, a type with bytes after a zero byte).
#ifndef PRX_SELECTION_H
#define PRX_SELECTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "prx/core/format.h"

struct PRXSelection {
    bool haveType = false;
    std::string type;         // the bytes before the type's first zero; may be empty
    bool haveID = false;      // with a type: the resources of that type whose listed ID has the
    int32_t id = 0;           // same low 16 bits as this one
    bool haveIndex = false;   // the resource at this index (1 for the first), alone
    int32_t index = 0;
    std::string namePattern;  // empty: every name; else ? and * as wildcards
    std::string prefix;       // the names are those extraction gives with this prefix

    bool SelectsSome() const { return haveType || haveID || haveIndex || !namePattern.empty(); }
};

// Indexes of the entries chosen, in archive order; every entry but the leading one when the
// selection selects nothing.
std::vector<int32_t> PRXSelectEntries(const PRXTOC& toc, const PRXSelection& selection);

#endif
