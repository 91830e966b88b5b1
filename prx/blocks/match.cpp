// Finding resources by their attributes: in a resource list and in a table of contents.
#include <cstring>

#include "prx/blocks/prx.h"

// Tests resources against optional criteria, and searches a table by type and ID. Each setter
// stores a value and raises its flag; each Clear lowers the flag alone. The constructors go
// through the same setters, and the call operator compares flagged values only.
PRXResourceMatcher::PRXResourceMatcher() = default;

PRXResourceMatcher::PRXResourceMatcher(int32_t id) { SetID(id); }

PRXResourceMatcher::PRXResourceMatcher(const char* type) { SetType(type); }

PRXResourceMatcher::PRXResourceMatcher(const char* type, int32_t id) { SetType(type).SetID(id); }

PRXResourceMatcher::PRXResourceMatcher(const char* type, int32_t id, int32_t flags) {
    SetType(type).SetID(id).SetFlags(flags);
}

PRXResourceMatcher& PRXResourceMatcher::SetType(const char* newType) {
    PRXSetType(type, newType);
    matchType = true;
    return *this;
}

PRXResourceMatcher& PRXResourceMatcher::SetID(int32_t newID) {
    id = newID;
    matchID = true;
    return *this;
}

PRXResourceMatcher& PRXResourceMatcher::SetFlags(int32_t newFlags) {
    flags = newFlags;
    matchFlags = true;
    return *this;
}

PRXResourceMatcher& PRXResourceMatcher::SetSize(int32_t newSize) {
    size = newSize;
    matchSize = true;
    return *this;
}

PRXResourceMatcher& PRXResourceMatcher::ClearType() {
    matchType = false;
    return *this;
}

PRXResourceMatcher& PRXResourceMatcher::ClearID() {
    matchID = false;
    return *this;
}

PRXResourceMatcher& PRXResourceMatcher::ClearFlags() {
    matchFlags = false;
    return *this;
}

PRXResourceMatcher& PRXResourceMatcher::ClearSize() {
    matchSize = false;
    return *this;
}

// With no flag set every resource matches. A flag, not a zero value, marks a criterion as absent,
// so SetID(0) matches only ID 0.
bool PRXResourceMatcher::operator()(const PRXResource* resource) const {
    if (matchType && !PRXTypeFieldsEqual(resource->type, type)) {
        return false;
    }
    if (matchID && resource->id != id) {
        return false;
    }
    if (matchFlags && resource->flags != flags) {
        return false;
    }
    // The size covers the 28 header bytes too: 100 bytes of data match 128.
    if (matchSize && resource->size != size) {
        return false;
    }
    return true;
}

int32_t PRXFindMatchingResource(const PRXTOC* toc, const char* type, int32_t id) {
    // Starting at 1 passes over the leading entry and leaves 0 free to mean no match; of
    // duplicates, the lowest index wins.
    for (int32_t index = 1; index < toc->numEntries; ++index) {
        if (PRXEntryMatches(toc->entries[index], type, id)) {
            return index;
        }
    }
    return 0;
}
