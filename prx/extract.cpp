// Taking resources out of an archive: a record's data copied to a stream, and the resources an
// old-style call chooses each written as a file of its own (prx/resource_file.cpp).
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

bool PRXExtractMatchingResource(FILE* archive, const PRXTOC* toc, const std::string& prefix,
                                const std::string& directory, const char* type, int32_t id,
                                bool overwrite, bool verbose) {
    const int32_t index = PRXFindMatchingResource(toc, type, id);
    if (index == 0) {
        return false;
    }
    return PRXExtractResourceEntry(archive, toc, index, prefix, directory, overwrite, verbose);
}

bool PRXExtractAllResourcesOfType(FILE* archive, const PRXTOC* toc, const std::string& prefix,
                                  const std::string& directory, const char* type, bool overwrite,
                                  bool verbose) {
    for (int32_t index = 1; index < toc->numEntries; ++index) {
        if (PRXTypeEquals(toc->entries[index].type, type) &&
            !PRXExtractResourceEntry(archive, toc, index, prefix, directory, overwrite, verbose)) {
            return false;
        }
    }
    return true;
}

bool PRXExtractAllResources(FILE* archive, const PRXTOC* toc, const std::string& prefix,
                            const std::string& directory, bool overwrite, bool verbose) {
    for (int32_t index = 1; index < toc->numEntries; ++index) {
        if (!PRXExtractResourceEntry(archive, toc, index, prefix, directory, overwrite, verbose)) {
            return false;
        }
    }
    return true;
}
