// The samples as resources of the block functions (prx/blocks/prx.h), for the tests of those
// functions, which make and compare blocks.
#ifndef SAMPLES_SAMPLE_BLOCKS_H
#define SAMPLES_SAMPLE_BLOCKS_H

#include "prx/core/format.h"

struct SampleResource;

// A resource of that type and ID whose data is SampleData's. The caller owns it.
PRXResource* MakeSampleResource(const SampleResource& sample);

#endif
