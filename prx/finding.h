// The public face's name for a word of the vocabulary every floor of the library shares, which
// lives in the core (prx/core/finding.h) so that the core needs nothing above it.
#ifndef PRX_FINDING_H
#define PRX_FINDING_H

#include "prx/core/finding.h"

#endif
