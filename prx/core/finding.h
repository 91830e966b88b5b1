// One finding of a check of a whole archive: an inconsistency, or a departure from the layout
// the writer gives. Every floor's word, given by the public face as prx/finding.h.
#ifndef PRX_CORE_FINDING_H
#define PRX_CORE_FINDING_H

#include <cstdint>
#include <string>

namespace prx {

struct Finding {
    std::string kind;  // the rule, in a word or two: "counts", "overlap", "chain", ...
    int32_t index;     // the resource concerned (1 for the first); 0 for the archive as a whole
    std::string text;  // the line, as verify writes it
};

}  // namespace prx

#endif
