// Where an archive departs from the layout the writer gives the same resources. Readers ignore
// these bytes, so they are notes, not inconsistencies; but an archive with any of them does not
// come back byte for byte when it is read and written again, or unpacked and packed.
#include <cstring>

#include "prx/core/archive_file.h"
#include "prx/core/consistency.h"
#include "prx/core/basics.h"
#include "prx/core/record_cursor.h"

namespace {

void NoteHeaderConstants(const PRXArchiveFile& file, std::vector<prx::Finding>& notes, int* readError) {
    uint8_t header[sizeof PRX_HEADER_CONSTANTS];
    const PRXReadOutcome read = file.ReadAt(0, header, sizeof header);
    if (!read) {
        PRXKeepReadError(readError, read.error);
    }
    if (!read || std::memcmp(header, PRX_HEADER_CONSTANTS, sizeof header) != 0) {
        PRXAddFinding(notes, "header-bytes", 0, "Note: the first ", sizeof header,
                      " bytes are not the fixed header the writer makes.");
    }
}

// The writer chains entry i to i + 1 and ends the chain with 0.
void NoteNextChain(const PRXTOC& toc, int32_t index, std::vector<prx::Finding>& notes) {
    const int32_t expected = index + 1 < toc.numEntries ? index + 1 : 0;
    if (toc.entries[index].next != expected) {
        PRXAddFinding(notes, "chain", index, "Note: entry ", index, " leads on to ", toc.entries[index].next,
                      "; the writer puts ", expected, ".");
    }
}

void NoteReservedBytes(const PRXTOC& toc, int32_t index, std::vector<prx::Finding>& notes) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    if (std::memcmp(toc.entries[index].reserved, zeros, 4) != 0) {
        PRXAddFinding(notes, "reserved", index, "Note: entry ", index, " has reserved bytes that are not zero.");
    }
}

// The writer copies a type up to its first zero byte and fills the rest of the entry's field with zeros.
void NoteTypeBytes(const PRXTOC& toc, int32_t index, std::vector<prx::Finding>& notes) {
    if (PRXTypeHasBytesAfterItsEnd(toc.entries[index].type)) {
        PRXAddFinding(notes, "type-bytes", index, "Note: entry ", index,
                      "'s type has bytes after its end; the writer puts zeros there.");
    }
}

// The writer puts each record right after the one before it, the first right after the PRS header.
void NotePlace(const PRXRecord& record, int64_t expected, std::vector<prx::Finding>& notes) {
    if (record.position > expected) {
        PRXAddFinding(notes, "gap", record.index, "Note: ", record.position - expected, " bytes lie before resource ",
                      record.index, " that the writer would not put there.");
    } else if (record.position < expected) {
        PRXAddFinding(notes, "order", record.index, "Note: resource ", record.index,
                      " starts before the end of the one before it; the writer puts it after.");
    }
}

}  // namespace

std::vector<prx::Finding> PRXFindLayoutDepartures(const PRXArchiveFile& archive, const PRXTOC& toc, int* readError) {
    std::vector<prx::Finding> notes;
    NoteHeaderConstants(archive, notes, readError);
    int64_t expected = int64_t{toc.baseOffset} + PRX_FIRST_RESOURCE_OFFSET;  // right after the PRS header
    // Records that cannot be read, or disagree with their entries, are verify's to report.
    const PRXRecordCursor cursor(archive, toc);
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        NoteNextChain(toc, index, notes);
        NoteReservedBytes(toc, index, notes);
        NoteTypeBytes(toc, index, notes);
        const prx::Result<PRXRecord> record = cursor.Read(index);
        if (record) {
            NotePlace(*record, expected, notes);
            expected = record->position + record->header.size;
        } else {
            PRXKeepReadError(readError, record.error().systemError);
        }
    }
    return notes;
}
