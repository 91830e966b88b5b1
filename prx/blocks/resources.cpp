// Resources made and copied as blocks, and lists of them released: the block interface's own.
#include <cerrno>
#include <cstring>

#include "prx/blocks/block_lines.h"
#include "prx/blocks/prx.h"
#include "prx/core/archive_headers.h"

// Since size counts the header as well as the data, a single copy of that many bytes carries the
// whole record. A newID of -1 keeps the source's ID, so -1 itself cannot be given as a new one.
// The copy is handed out only on success, and the caller then releases it.
bool PRXCopyResource(const PRXResource* source, PRXResource*& copy, int32_t newID) {
    PRXResource* block = PRXAllocateResource(source->size);
    if (block == nullptr) {
        return PRXTellLine("Memory allocation error while copying resource.", errno);
    }
    std::memcpy(block, source, static_cast<size_t>(source->size));
    if (newID != -1) {
        block->id = newID;
    }
    copy = block;
    return true;
}

// Bytes between the file's position and its end, or -1 when the stream cannot tell.
static int64_t BytesRemaining(FILE* file) {
    const long here = std::ftell(file);
    const int64_t end = PRXFileLength(file);
    // If either measure fails the answer is -1, and the caller then leaves it to the read itself
    // to find a shortage.
    return here < 0 || end < here ? -1 : end - here;
}

static bool ReportTooLarge() { return PRXTellLine(PRXTooLargeForAResourceLine(), errno); }

bool PRXNewResourceHeader(PRXResource* header, const char* type, int32_t id, int64_t dataLength) {
    return PRXMakeResourceHeader(header, type, id, dataLength) || ReportTooLarge();
}

bool PRXNewResourceFromFile(FILE* file, const char* type, int32_t id, uint32_t length,
                            PRXResource*& resource) {
    // A length of 0 asks for the whole file from its start; any other length is read from wherever
    // the stream now stands.
    if (length == 0) {
        if (std::fseek(file, 0, SEEK_END) != 0) {
            return PRXTellLine("Error seeking to the end of input file.", errno);
        }
        const long end = std::ftell(file);
        if (end <= 0) {
            return PRXTellLine("Error finding file length (input file may be empty).", errno);
        }
        // Checked before the narrowing below, so a length too great for 32 bits is refused rather
        // than cut short.
        if (static_cast<unsigned long>(end) > static_cast<unsigned long>(PRX_MAX_DATA_LENGTH)) {
            return ReportTooLarge();
        }
        length = static_cast<uint32_t>(end);
        std::fseek(file, 0, SEEK_SET);
    } else if (length > static_cast<uint32_t>(PRX_MAX_DATA_LENGTH)) {
        return ReportTooLarge();
    }

    // A length the file cannot supply is refused before its block is obtained.
    const int64_t remaining = BytesRemaining(file);
    if (remaining >= 0 && remaining < int64_t{length}) {
        return PRXTellLine("Error reading resource data from file.", errno);
    }

    const int32_t size = static_cast<int32_t>(length) + PRX_RESOURCE_HEADER_SIZE;
    PRXResource* block = PRXAllocateResource(size);
    if (block == nullptr) {
        return PRXTellLine("Memory allocation error while creating new resource from file.", errno);
    }
    if (std::fread(PRXResourceData(block), 1, length, file) != length) {
        // Kept now because releasing the block may change errno before the line is written.
        const int error = errno;
        PRXReleaseResource(block);
        return PRXTellLine("Error reading resource data from file.", error);
    }
    PRXSetType(block->type, type);
    block->id = id;
    resource = block;
    return true;
}

void PRXReleaseResourceList(PRXResourceList& list) {
    // Taken by reference, so that the null replaces the list's own pointer and no released block
    // stays reachable through it.
    for (PRXResource*& resource : list) {
        PRXReleaseResource(resource);
        resource = nullptr;
    }
    list.clear();
}
