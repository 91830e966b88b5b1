// Writing a resource list as a complete archive, and the pieces that make it up.
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "prx/archive_writer.h"
#include "prx/diagnostics.h"
#include "prx/prx.h"

// Hands the work to PRXWriteRecords: each resource becomes one record source, a copy of its header
// plus a pointer to the caller's block, in list order. The data itself is not copied here, so the
// blocks must stay alive and unchanged until the call returns.
bool PRXWriteFile(FILE* file, const PRXResourceList& list) {
    std::vector<PRXRecordSource> records(list.size());
    auto record = records.begin();
    for (const PRXResource* resource : list) {
        std::memcpy(&record->header, resource, PRX_RESOURCE_HEADER_SIZE);
        record->block = resource;
        ++record;
    }
    PRXWriteProblem noSourceFails;
    return PRXWriteRecords(file, records, nullptr, "", noSourceFails);
}

std::string PRXTooManyResourcesLine(size_t count) {
    return "Too many resources for one archive (" + std::to_string(count) + "; at most " +
           std::to_string(PRX_MAX_RESOURCES) + ").";
}

// Writes what stands before the records, in file order: PRX header, table of contents, PRS header.
// Nothing here seeks, so the file must already stand at its start, and the records must follow at
// once in list order, since the table's offsets are computed for that layout.
bool PRXWriteArchiveHeaders(FILE* file, const PRXResourceList& headers) {
    if (headers.size() > static_cast<size_t>(PRX_MAX_RESOURCES)) {
        PRXDiagnostic() << PRXTooManyResourcesLine(headers.size());
        errno = 0;  // a refusal of the format's own: no system error stands behind it
        return false;
    }
    const auto count = static_cast<int16_t>(headers.size());
    if (!PRXWriteHeader(file, count)) {
        return false;
    }
    PRXTOC toc;
    if (!PRXNewTableOfContentsFromResourceList(&toc, headers)) {
        return false;
    }
    // The result is kept rather than returned at once, so that the table is released after a
    // failed write too.
    const bool ok = PRXWriteTableOfContents(file, &toc) && PRXWritePRSHeader(file, count);
    PRXReleaseTOC(&toc);
    return ok;
}

// The count goes out twice, 16-bit and then 32-bit, and PRXWritePRSHeader writes it a third time;
// CheckCounts reports an archive where the three differ. The swaps work on local copies.
bool PRXWriteHeader(FILE* file, int16_t count) {
    int16_t count16 = count;
    int32_t count32 = count;
    Swap2Bytes(true, &count16);
    Swap4Bytes(true, &count32);
    if (std::fwrite(PRX_HEADER_CONSTANTS, 1, sizeof PRX_HEADER_CONSTANTS, file) !=
        sizeof PRX_HEADER_CONSTANTS) {
        PRXDiagnostic() << "Error writing PRX header (1).";
        return false;
    }
    if (std::fwrite(&count16, 2, 1, file) != 1) {
        PRXDiagnostic() << "Error writing PRX header (2).";
        return false;
    }
    if (std::fwrite(&count32, 4, 1, file) != 1) {
        PRXDiagnostic() << "Error writing PRX header (3).";
        return false;
    }
    return true;
}

// Makes one entry more than there are resources, because entry 0 is the leading entry that
// CheckLeadingEntry expects; an empty list gives that entry alone. On success the caller owns the
// entries and must call PRXReleaseTOC. On failure toc is left as it was.
bool PRXNewTableOfContentsFromResourceList(PRXTOC* toc, const PRXResourceList& list) {
    // The count can wrap in 16 bits. 32767 resources give -32768 and are refused below as an
    // allocation error; 65536 give 1, and the first resource then runs into the cursor check in
    // the loop.
    const auto numEntries = static_cast<int16_t>(static_cast<uint16_t>(list.size() + 1));
    PRXTOC_Entry* entries =
        numEntries <= 0 ? nullptr : new (std::nothrow) PRXTOC_Entry[static_cast<size_t>(numEntries)]();
    if (entries == nullptr) {
        PRXDiagnostic() << "Memory allocation error while making table of contents.";
        return false;
    }
    entries[0].next = 1;
    entries[0].offset = -1;

    int32_t nextIndex = 2;
    int64_t runningOffset = PRX_FIRST_RESOURCE_OFFSET;
    PRXTOC_Entry* cursor = entries + 1;
    PRXTOC_Entry* const end = entries + numEntries;
    for (const PRXResource* resource : list) {
        if (cursor >= end) {
            PRXDiagnostic() << "Internal program error: curentry moved past end of table of contents."
                     ;
            delete[] entries;
            return false;
        }
        // Offsets are signed 32-bit on disk; an archive whose records pass that cannot be described.
        if (runningOffset > INT32_MAX) {
            PRXDiagnostic() << "Archive too large: resource offsets pass " << INT32_MAX << " bytes."
                     ;
            delete[] entries;
            return false;
        }
        // Each entry names the one after it, and 0 ends the chain. With three resources numEntries
        // is 4: entries 1 and 2 get next 2 and 3, nextIndex is then 4, and entry 3 gets 0.
        if (nextIndex == numEntries) {
            cursor->next = 0;
        } else {
            cursor->next = nextIndex++;
        }
        cursor->offset = static_cast<int32_t>(runningOffset);
        PRXSetType(cursor->type, resource->type);
        cursor->id = PRXRecordID(resource);
        cursor->length = resource->size - PRX_RESOURCE_HEADER_SIZE;
        // A resource's size counts its header as well as its data, so the records lie end to end.
        // The entry's length above leaves the header out.
        runningOffset += resource->size;
        ++cursor;
    }
    toc->numEntries = numEntries;
    toc->baseOffset = PRXBaseOffset(numEntries);
    toc->entries = entries;
    return true;
}

// The entries are swapped in place for writing and swapped back before the result is looked at, so
// the caller's table is usable again even after a failed write.
bool PRXWriteTableOfContents(FILE* file, PRXTOC* toc) {
    const size_t count = toc->numEntries > 0 ? static_cast<size_t>(toc->numEntries) : 0;
    PRXSwapEntryNumbers(toc->entries, toc->numEntries);
    const size_t written = std::fwrite(toc->entries, PRX_TOC_ENTRY_SIZE, count, file);
    PRXSwapEntryNumbers(toc->entries, toc->numEntries);
    if (written != count) {
        PRXDiagnostic() << "Error writing table of contents.";
        return false;
    }
    return true;
}

bool PRXWritePRSHeader(FILE* file, int16_t count) {
    int32_t count32 = count;
    Swap4Bytes(true, &count32);
    if (std::fwrite(PRS_HEADER_STRING, 1, 26, file) != 26) {
        PRXDiagnostic() << "Error writing PRS header string (1).";
        return false;
    }
    if (std::fwrite(PRS_HEADER_CONSTANTS, 1, sizeof PRS_HEADER_CONSTANTS, file) !=
        sizeof PRS_HEADER_CONSTANTS) {
        PRXDiagnostic() << "Error writing PRS header constants (2).";
        return false;
    }
    if (std::fwrite(&count32, 4, 1, file) != 1) {
        PRXDiagnostic() << "Error writing PRS header (3).";
        return false;
    }
    return true;
}

// Always returns false, so that a writer can end in "written || ReportUnwritable(resource)". The
// ID is printed in hexadecimal: 600 appears as $258.
static bool ReportUnwritable(const PRXResource* resource) {
    PRXDiagnostic() << "Error writing resource " << PRXPrintableTypeText(resource->type) << " $" << std::hex
              << static_cast<uint32_t>(resource->id) << std::dec;
    return false;
}

bool PRXWriteResourceHeader(FILE* file, const PRXResource* resource) {
    // The header goes out through a copy in file order, so the caller's block is never touched.
    PRXResource header;
    std::memcpy(&header, resource, PRX_RESOURCE_HEADER_SIZE);
    PRXSwapRecordNumbers(&header);
    return std::fwrite(&header, 1, PRX_RESOURCE_HEADER_SIZE, file) == PRX_RESOURCE_HEADER_SIZE ||
           ReportUnwritable(resource);
}

// The size must be at least PRX_RESOURCE_HEADER_SIZE: the subtraction is unsigned, and a smaller
// size would wrap to a huge length. A resource without data succeeds once its header is out.
bool PRXWriteResource(FILE* file, PRXResource* resource, bool withHeader) {
    if (withHeader && !PRXWriteResourceHeader(file, resource)) {
        return false;
    }
    const auto dataLength = static_cast<size_t>(resource->size) - PRX_RESOURCE_HEADER_SIZE;
    return dataLength == 0 || std::fwrite(PRXResourceData(resource), 1, dataLength, file) == dataLength ||
           ReportUnwritable(resource);
}

// Stops at the first failure and leaves the records already written in the file.
bool PRXWriteResourceList(FILE* file, const PRXResourceList& list) {
    for (PRXResource* resource : list) {
        if (!PRXWriteResource(file, resource, true)) {
            return false;
        }
    }
    return true;
}
