// The table of contents as a listing, as prx list shows it, written to any stream: what the old
// functions print and the public face gives as text.
#ifndef PRX_CORE_LISTING_H
#define PRX_CORE_LISTING_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "prx/core/format.h"

// A heading, then one row per entry: every entry, the leading one first, when `indexes` is null;
// else those at these indexes, in the order given. With `filename`, each row begins with it in a
// column of its own.
void PRXWriteListing(std::ostream& out, const PRXTOC& toc, const char* filename, const std::vector<int32_t>* indexes);

#endif
