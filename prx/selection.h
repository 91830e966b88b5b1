// The public face's name for a word of the vocabulary every floor of the library shares, which
// lives in the core (prx/core/selection.h) so that the core needs nothing above it.
#ifndef PRX_SELECTION_H
#define PRX_SELECTION_H

#include "prx/core/selection.h"

#endif
