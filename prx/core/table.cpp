// An archive's table of contents, read from its bytes.
#include <cstring>
#include <new>

#include "prx/core/basics.h"
#include "prx/core/record_cursor.h"

namespace {

// A read the system failed is that failure; a file whose bytes end first, or whose count no table
// can hold, is no archive, said in words of its own (the sentence is the old functions' line).
prx::Status Unreadable(const PRXArchiveFile& archive, const PRXReadOutcome& read, const char* sentence,
                       const char* notAnArchive) {
    if (read.error != 0) {
        return prx::Error{archive.name(), "cannot read its table of contents", prx::SystemWords(read.error),
                          read.error, sentence};
    }
    return prx::Error{prx::ErrorKind::NotAnArchive, archive.name(), "not a PRX archive", notAnArchive, 0, sentence};
}

}  // namespace

int32_t PRXBaseOffset(int16_t numEntries) { return PRX_BASE_OFFSET_START + PRX_TOC_ENTRY_SIZE * numEntries; }

prx::Status PRXLoadTableOfContents(const PRXArchiveFile& archive, PRXTOC* toc) {
    uint8_t countBytes[2];
    const PRXReadOutcome countRead = archive.ReadAt(PRX_COUNT_POSITION, countBytes, 2);
    if (!countRead) {
        return Unreadable(archive, countRead, "Error reading number of resources in the file.",
                          "the file ends before its count of resources");
    }
    Swap2Bytes(true, countBytes);
    uint16_t count;
    std::memcpy(&count, countBytes, 2);
    // Signed 16-bit arithmetic: a count of 0xFFFF gives an empty table, 0x7FFF and 0x8000..0xFFFE
    // give a negative number of entries, which no table can hold.
    const auto numEntries = static_cast<int16_t>(static_cast<uint16_t>(count + 1));

    PRXTOC_Entry* entries =
        numEntries < 0 ? nullptr : new (std::nothrow) PRXTOC_Entry[static_cast<size_t>(numEntries)];
    if (numEntries < 0) {
        return Unreadable(archive, {false, 0}, "Memory allocation error while reading table of contents.",
                          "its count of resources is more than a table can hold");
    }
    if (entries == nullptr) {
        const char* sentence = "Memory allocation error while reading table of contents.";
        return prx::Error{archive.name(), "cannot read its table of contents", sentence, 0, sentence};
    }
    const PRXReadOutcome tableRead =
        archive.ReadAt(PRX_TOC_POSITION, entries, static_cast<size_t>(numEntries) * PRX_TOC_ENTRY_SIZE);
    if (!tableRead) {
        delete[] entries;
        return Unreadable(archive, tableRead, "Error reading table of contents.",
                          "the file ends inside its table of contents");
    }
    PRXSwapEntryNumbers(entries, numEntries);
    toc->numEntries = numEntries;
    toc->baseOffset = PRXBaseOffset(numEntries);
    toc->entries = entries;
    return {};
}

// Clearing the pointer makes a second release a delete of null, which does nothing, and the zero
// count keeps loops over the entries from running.
void PRXReleaseTOC(PRXTOC* toc) {
    delete[] toc->entries;
    toc->entries = nullptr;
    toc->baseOffset = 0;
    toc->numEntries = 0;
}
