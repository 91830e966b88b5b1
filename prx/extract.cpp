// Taking a resource out of an archive: a record's data copied to a stream. Files of resources are
// prx/resource_file.cpp's.
#include <iostream>

#include "prx/archive_file.h"
#include "prx/diagnostics.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"

bool PRXExtractResource(FILE* archive, FILE* output, const PRXTOC* toc, int32_t index) {
    // The data is copied in pieces, never held: a resource of any size takes bounded memory.
    const PRXArchiveFile file(archive);
    PRXRecord record;
    if (!PRXRecordCursor(file, *toc).Read(index, record)) {
        return false;
    }
    int error = 0;
    int64_t copied = 0;
    switch (file.CopyTo(record.dataPosition, record.dataLength, output, error, copied)) {
        case PRXCopyFailure::None:
            return true;
        case PRXCopyFailure::Read:
        case PRXCopyFailure::ShortRead:
            PRXDiagnostic() << PRXUnreadableRecordLine(index);
            return false;
        case PRXCopyFailure::Write:
            break;
    }
    PRXDiagnostic() << "Error writing resource " << PRXPrintableTypeText(record.header.type) << " $" << std::hex
                    << static_cast<uint32_t>(record.header.id) << std::dec;
    return false;
}
