/*
 * Turns a list of resource headers into the bytes that open an archive: the PRX header, a table of
 * contents worked out from the record sizes, then the PRS header. The other functions build one
 * record's header and write it and its data, which must follow in the order of the list, since the
 * table has already promised each record's offset. Nothing here seeks, so call order alone decides
 * the layout. Numbers are swapped to file order in copies just before writing. Success means only
 * that the stream took the bytes; buffered ones can still fail at a later flush.
 */
#include "prx/core/archive_headers.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sstream>

#include "prx/core/basics.h"

namespace {

// A write of the headers failed: the system's number, read at once, and the line for it.
prx::Status Unwritable(const char* sentence) {
    // Read before anything else, since building the strings below could change errno.
    const int error = errno;
    return prx::Error{"", "cannot write", prx::SystemWords(error), error, sentence};
}

// The old functions print the sentence; the public face gives the reason, in the words of a line
// that names the file.
prx::Status Refused(const std::string& sentence, const std::string& reason = "") {
    // The number is 0 because no system call failed; without a separate reason the sentence serves
    // as both.
    return prx::Error{"", "cannot write", reason.empty() ? sentence : reason, 0, sentence};
}

}  // namespace

std::string PRXTooManyResourcesLine(size_t count) {
    return "Too many resources for one archive (" + std::to_string(count) + "; at most " +
           std::to_string(PRX_MAX_RESOURCES) + ").";
}

std::string PRXTooManyResourcesReason(size_t count) {
    return "an archive holds at most " + std::to_string(PRX_MAX_RESOURCES) + " resources, and this one would hold " +
           std::to_string(count);
}

prx::Status PRXPutArchiveHeaders(FILE* out, const std::vector<const PRXResource*>& headers) {
    // Checked before the narrowing below, which would otherwise give the headers a wrapped count.
    if (headers.size() > static_cast<size_t>(PRX_MAX_RESOURCES)) {
        return Refused(PRXTooManyResourcesLine(headers.size()), PRXTooManyResourcesReason(headers.size()));
    }
    const auto count = static_cast<int16_t>(headers.size());
    if (prx::Status put = PRXPutPRXHeader(out, count); !put) {
        return put;
    }
    PRXTOC toc;
    if (prx::Status made = PRXMakeTable(&toc, headers); !made) {
        return made;
    }
    prx::Status put = PRXPutTable(out, toc);
    if (put) {
        put = PRXPutPRSHeader(out, count);
    }
    // Reached whether or not the writes succeeded, so the entries never leak; a failure's errno is
    // already held in `put`.
    PRXReleaseTOC(&toc);
    return put;
}

prx::Status PRXPutPRXHeader(FILE* out, int16_t count) {
    // The count is stored twice, in 16 and in 32 bits, both widened from the host value before any
    // swap. It leaves out the table's leading entry: 3 resources give 3 here and 4 table entries.
    int16_t count16 = count;
    int32_t count32 = count;
    Swap2Bytes(true, &count16);
    Swap4Bytes(true, &count32);
    if (std::fwrite(PRX_HEADER_CONSTANTS, 1, sizeof PRX_HEADER_CONSTANTS, out) != sizeof PRX_HEADER_CONSTANTS) {
        return Unwritable("Error writing PRX header (1).");
    }
    if (std::fwrite(&count16, 2, 1, out) != 1) {
        return Unwritable("Error writing PRX header (2).");
    }
    if (std::fwrite(&count32, 4, 1, out) != 1) {
        return Unwritable("Error writing PRX header (3).");
    }
    return {};
}

prx::Status PRXMakeTable(PRXTOC* toc, const std::vector<const PRXResource*>& headers) {
    // One more than the resources, for the leading entry. The sum wraps at 16 bits: 65535 headers
    // give 0 and are refused below, while 65537 give 2, and the cursor check in the loop stops the
    // second header.
    const auto numEntries = static_cast<int16_t>(static_cast<uint16_t>(headers.size() + 1));
    PRXTOC_Entry* entries =
        numEntries <= 0 ? nullptr : new (std::nothrow) PRXTOC_Entry[static_cast<size_t>(numEntries)]();
    if (entries == nullptr) {
        return Refused("Memory allocation error while making table of contents.");
    }
    entries[0].next = 1;
    entries[0].offset = -1;

    int32_t nextIndex = 2;
    // Kept in 64 bits so that adding sizes cannot overflow before the range check. Records of 128
    // and 28 bytes start at this first offset and 128 past it.
    int64_t runningOffset = PRX_FIRST_RESOURCE_OFFSET;
    PRXTOC_Entry* cursor = entries + 1;
    PRXTOC_Entry* const end = entries + numEntries;
    for (const PRXResource* resource : headers) {
        if (cursor >= end) {
            delete[] entries;
            return Refused("Internal program error: curentry moved past end of table of contents.");
        }
        // Offsets are signed 32-bit on disk; an archive whose records pass that cannot be described.
        if (runningOffset > INT32_MAX) {
            // The leading entry takes index 0, so this difference is the resource's number counted
            // from 1.
            const std::ptrdiff_t resource = cursor - entries;
            delete[] entries;
            return Refused("Archive too large: resource offsets pass " + std::to_string(INT32_MAX) + " bytes.",
                           "resource " + std::to_string(resource) + " would begin past byte " +
                               std::to_string(INT32_MAX) + ", the last an archive's table can point to");
        }
        // Each entry links to the one after it and the last to 0: with two resources numEntries is
        // 3, so the links are 2, then 0.
        cursor->next = nextIndex == numEntries ? 0 : nextIndex++;
        cursor->offset = static_cast<int32_t>(runningOffset);
        PRXSetType(cursor->type, resource->type);
        cursor->id = PRXRecordID(resource);
        cursor->length = resource->size - PRX_RESOURCE_HEADER_SIZE;
        runningOffset += resource->size;
        ++cursor;
    }
    toc->numEntries = numEntries;
    toc->baseOffset = PRXBaseOffset(numEntries);
    toc->entries = entries;
    return {};
}

prx::Status PRXPutTable(FILE* out, const PRXTOC& toc) {
    // Written from a copy in file order, so the caller's table is never touched.
    const size_t count = toc.numEntries > 0 ? static_cast<size_t>(toc.numEntries) : 0;
    // An empty table writes nothing and succeeds, as fwrite then returns the 0 asked for. The
    // write steps by PRX_TOC_ENTRY_SIZE, so the struct must be exactly that size.
    std::vector<PRXTOC_Entry> entries(toc.entries, toc.entries + count);
    PRXSwapEntryNumbers(entries.data(), static_cast<int>(count));
    if (std::fwrite(entries.data(), PRX_TOC_ENTRY_SIZE, count, out) != count) {
        return Unwritable("Error writing table of contents.");
    }
    return {};
}

prx::Status PRXPutPRSHeader(FILE* out, int16_t count) {
    int32_t count32 = count;
    Swap4Bytes(true, &count32);
    if (std::fwrite(PRS_HEADER_STRING, 1, PRS_HEADER_STRING_LENGTH, out) != PRS_HEADER_STRING_LENGTH) {
        return Unwritable("Error writing PRS header string (1).");
    }
    if (std::fwrite(PRS_HEADER_CONSTANTS, 1, sizeof PRS_HEADER_CONSTANTS, out) != sizeof PRS_HEADER_CONSTANTS) {
        return Unwritable("Error writing PRS header constants (2).");
    }
    if (std::fwrite(&count32, 4, 1, out) != 1) {
        return Unwritable("Error writing PRS header (3).");
    }
    return {};
}

std::string PRXTooLargeForAResourceLine() {
    return "Input file is too large for a resource (more than " + std::to_string(PRX_MAX_DATA_LENGTH) + " bytes).";
}

bool PRXMakeResourceHeader(PRXResource* header, const char* type, int32_t id, int64_t dataLength) {
    // Tested in 64 bits before the cast; a refusal leaves the header untouched. Zero is allowed
    // and gives a record that is all header, while 100 data bytes give a size of 128.
    if (dataLength < 0 || dataLength > PRX_MAX_DATA_LENGTH) {
        return false;
    }
    std::memset(header, 0, PRX_RESOURCE_HEADER_SIZE);
    PRXSetType(header->type, type);
    header->id = id;
    header->size = static_cast<int32_t>(dataLength) + PRX_RESOURCE_HEADER_SIZE;
    return true;
}

prx::Error PRXUnwritableRecord(const PRXResource& header, int error) {
    std::ostringstream sentence;
    // The ID is shown as unsigned hexadecimal without padding: 128 reads $80 and -1 reads
    // $ffffffff.
    sentence << "Error writing resource " << PRXPrintableTypeText(header.type) << " $" << std::hex
             << static_cast<uint32_t>(header.id);
    return {"", "cannot write", prx::SystemWords(error), error, sentence.str()};
}

prx::Status PRXPutRecordHeader(FILE* out, const PRXResource& header) {
    PRXResource stored;
    std::memcpy(&stored, &header, PRX_RESOURCE_HEADER_SIZE);
    PRXSwapRecordNumbers(&stored);
    if (std::fwrite(&stored, 1, PRX_RESOURCE_HEADER_SIZE, out) != PRX_RESOURCE_HEADER_SIZE) {
        // Named from `header`, not `stored`, whose numbers are in file order by now.
        return PRXUnwritableRecord(header, errno);
    }
    return {};
}

prx::Status PRXPutRecordData(FILE* out, const PRXResource& header, const uint8_t* data, size_t length) {
    // The length is not compared with the header, which only names the record on failure; a length
    // other than size less 28 would shift every later record from its table offset. With length 0,
    // `data` is not used.
    if (length != 0 && std::fwrite(data, 1, length, out) != length) {
        return PRXUnwritableRecord(header, errno);
    }
    return {};
}
