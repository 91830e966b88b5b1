// The one rule by which resources of an archive are chosen, for every front end: by type, then by
// ID, then by the name extraction gives them, then by index.
#ifndef PRX_SELECTION_H
#define PRX_SELECTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "prx/prx_format.h"

struct PRXSelection {
    bool haveType = false;
    std::string type;         // the bytes before the type's first zero; may be empty
    bool haveID = false;      // with a type: only the first resource of that type whose listed
    int32_t id = 0;           // ID has the same low 16 bits as this one
    std::string namePattern;  // empty: every name; else ? and * as wildcards
    std::string prefix;       // the names are those extraction gives with this prefix
    bool haveIndex = false;   // only the resource at this index (1 for the first), if chosen
    int32_t index = 0;

    bool SelectsSome() const { return haveType || haveID || !namePattern.empty() || haveIndex; }
};

// Indexes of the entries chosen, in archive order; every entry but the leading one when the
// selection selects nothing.
std::vector<int32_t> PRXSelectEntries(const PRXTOC& toc, const PRXSelection& selection);

#endif
