// Reading an archive's table of contents, single resources through it, and whole archives.
#include <cstring>
#include <new>

#include "prx/archive_file.h"
#include "prx/diagnostics.h"
#include "util/host.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"

int32_t PRXBaseOffset(int16_t numEntries) { return PRX_BASE_OFFSET_START + PRX_TOC_ENTRY_SIZE * numEntries; }

int64_t PRXFileLength(FILE* file) { return PRXHostFileLength(file); }

bool PRXReadTableOfContents(FILE* file, PRXTOC* toc) {
    std::string problem;
    if (!PRXLoadTableOfContents(PRXArchiveFile(file), toc, problem)) {
        PRXDiagnostic() << problem;
        return false;
    }
    return true;
}

bool PRXLoadTableOfContents(const PRXArchiveFile& archive, PRXTOC* toc, std::string& problem) {
    uint8_t countBytes[2];
    if (!archive.ReadAt(PRX_COUNT_POSITION, countBytes, 2)) {
        problem = "Error reading number of resources in the file.";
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
        problem = "Memory allocation error while reading table of contents.";
        return false;
    }
    if (!archive.ReadAt(PRX_TOC_POSITION, entries, static_cast<size_t>(numEntries) * PRX_TOC_ENTRY_SIZE)) {
        problem = "Error reading table of contents.";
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

// The whole block of a record the cursor has found: its checked header, then its data. Every
// byte is read from the file: the block is not zeroed first, which for a whole archive would
// cost as much again as the read.
bool ReadBlock(const PRXArchiveFile& archive, const PRXRecord& record, PRXResource*& resource) {
    auto* block = reinterpret_cast<PRXResource*>(new (std::nothrow) uint8_t[static_cast<size_t>(record.header.size)]);
    if (block == nullptr) {
        PRXDiagnostic() << "Memory allocation error while reading resource " << record.index;
        return false;
    }
    std::memcpy(block, &record.header, PRX_RESOURCE_HEADER_SIZE);
    if (!archive.ReadAt(record.dataPosition, PRXResourceData(block), static_cast<size_t>(record.dataLength))) {
        PRXReleaseResource(block);
        PRXDiagnostic() << PRXUnreadableRecordLine(record.index);
        return false;
    }
    resource = block;
    return true;
}

}  // namespace

bool PRXReadResource(FILE* file, const PRXTOC* toc, int32_t index, PRXResource*& resource) {
    const PRXArchiveFile archive(file);
    PRXRecord record;
    return PRXRecordCursor(archive, *toc).Read(index, record) && ReadBlock(archive, record, resource);
}

bool PRXReadFile(FILE* file, PRXResourceList& list) {
    PRXTOC toc;
    if (!PRXReadTableOfContents(file, &toc)) {
        return false;
    }
    const PRXArchiveFile archive(file);
    PRXRecordCursor cursor(archive, toc);
    PRXRecord record;
    bool ok = true;
    while (ok && cursor.Next(record)) {
        PRXResource* resource = nullptr;
        ok = ReadBlock(archive, record, resource);
        if (ok) {
            list.push_back(resource);
        }
    }
    PRXReleaseTOC(&toc);
    return ok && !cursor.Failed();
}

void PRXReleaseTOC(PRXTOC* toc) {
    delete[] toc->entries;
    toc->entries = nullptr;
    toc->baseOffset = 0;
    toc->numEntries = 0;
}
