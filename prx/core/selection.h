// The one rule by which resources of an archive are chosen, for every front end:
//   a type    the resources of that type;
//   an ID     with a type: an ID from 0 to 65535, those of them whose listed ID has the same low
//             16 bits (the first of them is the one the library's lookup finds); any other ID
//             (upper bits set, or below 0), those whose listed ID is exactly that one;
//   an index  the resource at that position alone (1 for the first), with nothing else;
//   a name    of those, only the ones whose extracted file name matches the pattern.
// Nothing given: every resource. What the rule does not allow (an ID without a type, an index
// with anything else, a type with bytes after a zero byte, an index below 1) is said here once,
// as a fault each front end words in its own terms. Every floor's word, given by the public face
// as prx/selection.h.
#ifndef PRX_CORE_SELECTION_H
#define PRX_CORE_SELECTION_H

#include <cstdint>
#include <optional>
#include <string>

#include "prx/core/type_code.h"

namespace prx {

struct Selection {
    bool haveType = false;
    TypeBytes type{};         // compared up to its first zero byte; zeros only: the empty type
    bool haveID = false;      // with a type: the resources of that type whose listed ID has the
    int32_t id = 0;           // same low 16 bits; outside 0 to 65535, whose listed ID is this one
    bool haveIndex = false;   // the resource at this index (1 for the first), alone
    int32_t index = 0;
    std::string namePattern;  // empty: every name; else ? and * as wildcards
    std::string prefix;       // the names are those extraction gives with this prefix

    bool SelectsSome() const { return haveType || haveID || haveIndex || !namePattern.empty(); }
};

// Whether an ID lies in 0 to 65535, where the rule compares the low 16 bits alone, as the game
// looks resources up; any other ID is compared whole.
inline bool IDWithinSixteenBits(int32_t id) { return id >= 0 && id <= 0xFFFF; }

// What the rule refuses, in the order it looks: what was given together first, then the values.
enum class SelectionFault {
    IndexWithOthers,       // an index with a type, an ID or a name
    IDWithoutType,         // an ID without a type
    TypeBytesAfterItsEnd,  // a type with bytes after its first zero byte, which no reader sees
    IndexBelowOne,         // an index below 1
};

// Which parts a caller gave, before any value is read: all the rule's first two faults look at.
// A front end that counts a name given empty as given says so here.
struct SelectionParts {
    bool type = false;
    bool id = false;
    bool index = false;
    bool name = false;
};

// The first fault in what was given together (IndexWithOthers or IDWithoutType), if any.
std::optional<SelectionFault> FaultIn(const SelectionParts& given);
// The first fault in the selection, if any; its name counts as given when not empty.
std::optional<SelectionFault> FaultIn(const Selection& selection);
// The library's own sentence for the selection's first fault, if any.
std::optional<std::string> WhyNotASelection(const Selection& selection);

// The refusal's `what` when a selection that is fine chooses nothing; its reason is Describe's.
inline constexpr char NothingMatches[] = "nothing matches";
// The selection in words: "type XPK, ID 600", "index 3", "type LVS, name *.lvs"; "every resource"
// for one that selects nothing.
std::string Describe(const Selection& selection);

}  // namespace prx

#endif
