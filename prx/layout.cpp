// Where an archive departs from the layout the writer gives the same resources. Readers ignore
// these bytes, so they are notes, not inconsistencies; but an archive with any of them does not
// come back byte for byte when it is read and written again, or unpacked and packed.
#include <cstring>

#include "prx/archive_file.h"
#include "prx/diagnostics.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"

namespace {

int NoteHeaderConstants(const PRXArchiveFile& file) {
    uint8_t header[sizeof PRX_HEADER_CONSTANTS];
    if (file.ReadAt(0, header, sizeof header) && std::memcmp(header, PRX_HEADER_CONSTANTS, sizeof header) == 0) {
        return 0;
    }
    PRXDiagnostic() << "Note: the first " << sizeof header << " bytes are not the fixed header the writer makes.";
    return 1;
}

// The writer chains entry i to i + 1 and ends the chain with 0.
int NoteNextChain(const PRXTOC& toc, int32_t index) {
    const int32_t expected = index + 1 < toc.numEntries ? index + 1 : 0;
    if (toc.entries[index].next == expected) {
        return 0;
    }
    PRXDiagnostic() << "Note: entry " << index << " leads on to " << toc.entries[index].next << "; the writer puts "
                    << expected << ".";
    return 1;
}

int NoteReservedBytes(const PRXTOC& toc, int32_t index) {
    const uint8_t zeros[4] = {0, 0, 0, 0};
    if (std::memcmp(toc.entries[index].reserved, zeros, 4) == 0) {
        return 0;
    }
    PRXDiagnostic() << "Note: entry " << index << " has reserved bytes that are not zero.";
    return 1;
}

// The writer copies a type up to its first zero byte and fills the rest of the entry's field with zeros.
int NoteTypeBytes(const PRXTOC& toc, int32_t index) {
    if (!PRXTypeHasBytesAfterItsEnd(toc.entries[index].type)) {
        return 0;
    }
    PRXDiagnostic() << "Note: entry " << index << "'s type has bytes after its end; the writer puts zeros there.";
    return 1;
}

// The writer puts each record right after the one before it, the first right after the PRS header.
int NotePlace(const PRXRecord& record, int64_t expected) {
    if (record.position == expected) {
        return 0;
    }
    if (record.position > expected) {
        PRXDiagnostic() << "Note: " << (record.position - expected) << " bytes lie before resource " << record.index
                        << " that the writer would not put there.";
    } else {
        PRXDiagnostic() << "Note: resource " << record.index
                        << " starts before the end of the one before it; the writer puts it after.";
    }
    return 1;
}

}  // namespace

int PRXNoteLayoutDepartures(FILE* file) {
    PRXTOC toc;
    int notes = 0;
    {
        const PRXDiagnosticSink unreadable;  // reading problems are verify's to report
        if (!PRXReadTableOfContents(file, &toc)) {
            return 0;
        }
    }
    const PRXArchiveFile archive(file);
    notes += NoteHeaderConstants(archive);
    int64_t expected = int64_t{toc.baseOffset} + PRX_FIRST_RESOURCE_OFFSET;  // right after the PRS header
    for (int32_t index = 1; index < toc.numEntries; ++index) {
        notes += NoteNextChain(toc, index) + NoteReservedBytes(toc, index) + NoteTypeBytes(toc, index);
        PRXRecord record;
        bool read;
        {
            const PRXDiagnosticSink warnings;  // the cursor's warnings are verify's to report
            read = PRXRecordCursor(archive, toc).Read(index, record);
        }
        if (read) {
            notes += NotePlace(record, expected);
            expected = record.position + record.header.size;
        }
    }
    PRXReleaseTOC(&toc);
    return notes;
}
