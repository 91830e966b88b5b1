// Taking a resource out of an archive: a record's data copied to a stream. Files of resources are
// prx/resource_file.cpp's.
#include "prx/core/archive_file.h"
#include "prx/core/archive_headers.h"
#include "prx/blocks/block_lines.h"
#include "prx/blocks/prx.h"
#include "prx/core/record_cursor.h"

bool PRXExtractResource(FILE* archive, FILE* output, const PRXTOC* toc, int32_t index) {
    // The data is copied in pieces, never held: a resource of any size takes bounded memory.
    const PRXArchiveFile file(archive);
    const prx::Result<PRXRecord> record = PRXRecordCursor(file, *toc).Read(index);
    if (!record) {
        return PRXTellFailure(record.error());
    }
    for (const PRXMismatch& mismatch : PRXRecordMismatches(*record, toc->entries[index])) {
        PRXTellLine(mismatch.line);
    }
    const PRXCopyOutcome copy = file.CopyTo(record->dataPosition, record->dataLength, output);
    switch (copy.failure) {
        case PRXCopyFailure::None:
            return true;
        case PRXCopyFailure::Read:
        case PRXCopyFailure::ShortRead:
            return PRXTellLine(PRXUnreadableRecordLine(index), copy.error);
        case PRXCopyFailure::Write:
            break;
    }
    return PRXTellFailure(PRXUnwritableRecord(record->header, copy.error));
}
