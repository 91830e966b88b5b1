// Reading an archive's table of contents, single resources through it, and whole archives.
#include <algorithm>
#include <cstring>
#include <new>

#include "prx/diagnostics.h"
#include "prx/prx.h"

int32_t PRXBaseOffset(int16_t numEntries) { return PRX_BASE_OFFSET_START + PRX_TOC_ENTRY_SIZE * numEntries; }

int64_t PRXFileLength(FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0) {
        return -1;
    }
    return end;
}

bool PRXReadTableOfContents(FILE* file, PRXTOC* toc) {
    uint8_t countBytes[2];
    if (std::fseek(file, PRX_COUNT_POSITION, SEEK_SET) != 0 || std::fread(countBytes, 1, 2, file) != 2) {
        PRXDiagnostic() << "Error reading number of resources in the file.";
        return false;
    }
    Swap2Bytes(true, countBytes);
    uint16_t count;
    std::memcpy(&count, countBytes, 2);
    // Signed 16-bit arithmetic: a count of 0xFFFF gives an empty table, 0x7FFF and 0x8000..0xFFFE
    // give a negative number of entries, which no table can hold.
    const auto numEntries = static_cast<int16_t>(static_cast<uint16_t>(count + 1));

    PRXTOC_Entry* entries =
        numEntries < 0 ? nullptr : new (std::nothrow) PRXTOC_Entry[static_cast<size_t>(numEntries)];
    if (entries == nullptr) {
        PRXDiagnostic() << "Memory allocation error while reading table of contents.";
        return false;
    }
    if (std::fseek(file, PRX_TOC_POSITION, SEEK_SET) != 0 ||
        std::fread(entries, PRX_TOC_ENTRY_SIZE, static_cast<size_t>(numEntries), file) !=
        static_cast<size_t>(numEntries)) {
        PRXDiagnostic() << "Error reading table of contents.";
        delete[] entries;
        return false;
    }
    PRXSwapEntryNumbers(entries, numEntries);
    toc->numEntries = numEntries;
    toc->baseOffset = PRXBaseOffset(numEntries);
    toc->entries = entries;
    return true;
}

namespace {

bool ReportUnreadable(int32_t index) {
    PRXDiagnostic() << "Error reading resource " << index;
    return false;
}

// Where the record of entry `index` lies and how large it must be. A record that starts before
// the file or runs past its end cannot be read; refusing it here keeps a damaged entry from
// costing a block of its claimed size, or from being read from wherever a failed positioning
// left the file. False for an index outside the table, silently, and with the line otherwise.
bool LocateRecord(const PRXTOC* toc, int32_t index, int64_t fileLength, int64_t& position, int32_t& expectedSize) {
    if (index < 0 || index >= toc->numEntries) {
        return false;
    }
    const PRXTOC_Entry& entry = toc->entries[index];
    // A record must hold its 28-byte header and its size must fit the 32-bit field.
    if (entry.length < 0 || entry.length > PRX_MAX_DATA_LENGTH) {
        return ReportUnreadable(index);
    }
    expectedSize = entry.length + PRX_RESOURCE_HEADER_SIZE;
    position = static_cast<int64_t>(toc->baseOffset) + entry.offset;
    if (position < 0 || static_cast<int64_t>(static_cast<long>(position)) != position ||
        (fileLength >= 0 && (position > fileLength || fileLength - position < expectedSize))) {
        return ReportUnreadable(index);
    }
    return true;
}

// Records read in archive order follow one another: a file already standing at the record is
// not positioned again, and one standing a little before it reads its way there. Positioning
// throws away what the stream has buffered and costs system calls for each record.
constexpr long kReadOverAtMost = 64 * 1024;

bool MoveTo(FILE* file, int64_t position) {
    const long here = std::ftell(file);
    if (here == position) {
        return true;
    }
    if (here >= 0 && position > here && position - here <= kReadOverAtMost) {
        char skipped[4096];
        auto left = static_cast<size_t>(position - here);
        while (left > 0) {
            const size_t read = std::fread(skipped, 1, std::min(left, sizeof skipped), file);
            if (read == 0) {
                break;
            }
            left -= read;
        }
        if (left == 0) {
            return true;
        }
        std::clearerr(file);
    }
    return std::fseek(file, static_cast<long>(position), SEEK_SET) == 0;
}

// The warnings of a record header that disagrees with its entry. The size is then trimmed to
// the expected one: the block holds exactly that, and everything after the read trusts `size`.
void CheckAgainstEntry(PRXResource* header, const PRXTOC_Entry& entry, int32_t index, int32_t expectedSize) {
    if (!PRXTypeFieldsEqual(header->type, entry.type)) {
        PRXDiagnostic() << "Resource " << index << " type (" << PRXPrintableTypeText(header->type)
                  << ") does not match expected type " << PRXPrintableTypeText(entry.type);
    }
    const int32_t recordID = PRXRecordID(header);
    if (recordID != entry.id) {
        PRXDiagnostic() << "Resource " << index << " ID (" << recordID << ") does not match expected ID " << entry.id
                 ;
    }
    if (header->size != expectedSize) {
        PRXDiagnostic() << "Resource " << index << " size (" << header->size << ") does not match expected size "
                  << expectedSize;
        header->size = expectedSize;
    }
}

}  // namespace

bool PRXReadResourceOfLength(FILE* file, const PRXTOC* toc, int32_t index, int64_t fileLength,
                             PRXResource*& resource) {
    int64_t position = 0;
    int32_t expectedSize = 0;
    if (!LocateRecord(toc, index, fileLength, position, expectedSize)) {
        return false;
    }
    // Every byte of the block is read from the file: it is not zeroed first, which for a whole
    // archive would cost as much again as the read.
    auto* block = reinterpret_cast<PRXResource*>(new (std::nothrow) uint8_t[static_cast<size_t>(expectedSize)]);
    if (block == nullptr) {
        PRXDiagnostic() << "Memory allocation error while reading resource " << index;
        return false;
    }
    if (!MoveTo(file, position) ||
        std::fread(block, 1, static_cast<size_t>(expectedSize), file) != static_cast<size_t>(expectedSize)) {
        PRXReleaseResource(block);
        return ReportUnreadable(index);
    }
    PRXSwapRecordNumbers(block);
    CheckAgainstEntry(block, toc->entries[index], index, expectedSize);
    resource = block;
    return true;
}

bool PRXReadResource(FILE* file, const PRXTOC* toc, int32_t index, PRXResource*& resource) {
    return PRXReadResourceOfLength(file, toc, index, PRXFileLength(file), resource);
}

bool PRXReadResourceHeader(FILE* file, const PRXTOC* toc, int32_t index, int64_t fileLength, PRXResource* header,
                           bool* asStored) {
    int64_t position = 0;
    int32_t expectedSize = 0;
    if (!LocateRecord(toc, index, fileLength, position, expectedSize)) {
        return false;
    }
    if (!MoveTo(file, position) ||
        std::fread(header, 1, PRX_RESOURCE_HEADER_SIZE, file) != static_cast<size_t>(PRX_RESOURCE_HEADER_SIZE)) {
        return ReportUnreadable(index);
    }
    PRXSwapRecordNumbers(header);
    const int32_t storedSize = header->size;
    CheckAgainstEntry(header, toc->entries[index], index, expectedSize);
    if (asStored != nullptr) {
        *asStored = header->size == storedSize;
    }
    return true;
}

bool PRXReadFile(FILE* file, PRXResourceList& list) {
    PRXTOC toc;
    if (!PRXReadTableOfContents(file, &toc)) {
        return false;
    }
    bool ok = true;
    const int64_t fileLength = PRXFileLength(file);
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        PRXResource* resource = nullptr;
        if (!PRXReadResourceOfLength(file, &toc, index, fileLength, resource)) {
            ok = false;
            break;
        }
        list.push_back(resource);
    }
    PRXReleaseTOC(&toc);
    return ok;
}

void PRXReleaseTOC(PRXTOC* toc) {
    delete[] toc->entries;
    toc->entries = nullptr;
    toc->baseOffset = 0;
    toc->numEntries = 0;
}
