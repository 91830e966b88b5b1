/*
 * Copies one record out of an open archive through an OutputFile: open, copy, then commit, in that
 * order. The first step that fails is reported and ends the work, and every return before Commit
 * leaves the file uncommitted.
 */
#include "tools/record_file.h"

#include "frontend/failure.h"
#include "util/host.h"
#include "util/output_file.h"

bool WriteRecordFile(const std::string& path, const OpenArchive& archive, const std::string& archivePath,
                     const PRXRecord& record) {
    OutputFile output;
    std::string why;
    if (!output.Open(path, OutputFile::Durability::Unsynced, why)) {
        ReportFailure(DisplayPath(path), "cannot create", why);
        return false;
    }
    // The data goes out in pieces of up to a megabyte, each in one write: a stream buffer
    // would only split them.
    std::setvbuf(output.stream(), nullptr, _IONBF, 0);
    int error = 0;
    int64_t copied = 0;
    // The failures blame different files: the archive when reading fails or ends early, the output
    // when writing does. None is the one case that goes on to Commit.
    switch (archive.bytes->CopyTo(record.dataPosition, record.dataLength, output.stream(), error, copied)) {
        case PRXCopyFailure::None:
            break;
        case PRXCopyFailure::Read:
            ReportFailure(archivePath, "cannot read", SystemReason(error));
            return false;
        case PRXCopyFailure::ShortRead:
            ReportFailure(archivePath, "cannot read", "it ends sooner than it did");
            return false;
        case PRXCopyFailure::Write:
            ReportFailure(DisplayPath(path), "cannot write", output.WriteFailure(error));
            return false;
    }
    if (!output.Commit(why)) {
        ReportFailure(DisplayPath(path), "cannot write", why);
        return false;
    }
    return true;
}
