/*
 * Builds a test resource from a sample: one allocation holds header and data, then the type, ID,
 * flags and data are filled in.
 */
#include "samples/sample_blocks.h"

#include <cstring>

#include "prx/blocks/prx.h"
#include "samples/sample_archives.h"

PRXResource* MakeSampleResource(const SampleResource& sample) {
    PRXResource* resource = PRXAllocateResource(sample.dataLength + PRX_RESOURCE_HEADER_SIZE);
    PRXSetType(resource->type, sample.type.c_str());
    resource->id = sample.id;
    resource->flags = sample.flags;
    const std::vector<uint8_t> data = SampleData(sample);
    // An empty vector's data() may be null, which memcpy must not be given.
    if (!data.empty()) {
        std::memcpy(PRXResourceData(resource), data.data(), data.size());
    }
    return resource;
}
