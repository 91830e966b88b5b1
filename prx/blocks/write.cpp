// Writing a resource list as a complete archive, and the pieces that make it up, as blocks: the
// old functions' way, with their lines, over the one writer.
#include <vector>

#include "prx/core/archive_headers.h"
#include "prx/core/archive_writer.h"
#include "prx/blocks/block_lines.h"
#include "prx/blocks/prx.h"

namespace {

// Copies the pointers alone; the blocks still belong to the list.
std::vector<const PRXResource*> HeadersOf(const PRXResourceList& list) { return {list.begin(), list.end()}; }

// Turns a Status into the old functions' bool: success passes silently, while a failure is told
// first and the teller's result is returned.
bool Told(const prx::Status& status) { return status || PRXTellFailure(status.error()); }

}  // namespace

bool PRXWriteFile(FILE* file, const PRXResourceList& list) {
    std::vector<PRXRecordSource> records(list.size());
    auto record = records.begin();
    // The vector was sized from the list, so the iterator keeps step with it. Each record copies
    // the header but borrows the block, which must live until the write ends. With a block set on
    // each record, the writer takes data from memory and never needs the null source.
    for (const PRXResource* resource : list) {
        record->header = *resource;
        record->block = resource;
        ++record;
    }
    return Told(PRXWriteRecords(file, records, nullptr));
}

bool PRXWriteArchiveHeaders(FILE* file, const PRXResourceList& headers) {
    return Told(PRXPutArchiveHeaders(file, HeadersOf(headers)));
}

bool PRXWriteHeader(FILE* file, int16_t count) { return Told(PRXPutPRXHeader(file, count)); }

bool PRXNewTableOfContentsFromResourceList(PRXTOC* toc, const PRXResourceList& list) {
    return Told(PRXMakeTable(toc, HeadersOf(list)));
}

bool PRXWriteTableOfContents(FILE* file, PRXTOC* toc) { return Told(PRXPutTable(file, *toc)); }

bool PRXWritePRSHeader(FILE* file, int16_t count) { return Told(PRXPutPRSHeader(file, count)); }

bool PRXWriteResourceHeader(FILE* file, const PRXResource* resource) {
    return Told(PRXPutRecordHeader(file, *resource));
}

bool PRXWriteResource(FILE* file, PRXResource* resource, bool withHeader) {
    if (withHeader && !PRXWriteResourceHeader(file, resource)) {
        return false;
    }
    // Only the data is counted here: a size of 128 with a 28-byte header leaves 100 bytes. The
    // size must be at least the header's, as the subtraction is unsigned.
    const auto dataLength = static_cast<size_t>(resource->size) - PRX_RESOURCE_HEADER_SIZE;
    return Told(PRXPutRecordData(file, *resource, PRXResourceData(resource), dataLength));
}

bool PRXWriteResourceList(FILE* file, const PRXResourceList& list) {
    for (PRXResource* resource : list) {
        if (!PRXWriteResource(file, resource, true)) {
            return false;
        }
    }
    return true;
}
