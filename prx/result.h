// The public face's name for a word of the vocabulary every floor of the library shares, which
// lives in the core (prx/core/result.h) so that the core needs nothing above it.
#ifndef PRX_RESULT_H
#define PRX_RESULT_H

#include "prx/core/result.h"

#endif
