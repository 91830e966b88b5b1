// The public face's name for a word of the vocabulary every floor of the library shares, which
// lives in the core (prx/core/type_code.h) so that the core needs nothing above it.
#ifndef PRX_TYPE_CODE_H
#define PRX_TYPE_CODE_H

#include "prx/core/type_code.h"

#endif
