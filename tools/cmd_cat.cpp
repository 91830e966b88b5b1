// prx cat: one resource's data to standard output, as tar -O does.
#include <iostream>
#include <memory>

#include "frontend/failure.h"
#include "util/files.h"
#include "prx/prx.h"
#include "prx/record_cursor.h"
#include "tools/archive_files.h"
#include "tools/commands.h"
#include "tools/standard_output.h"

int CatResource(const std::string& path, const Selection& selection) {
    OpenArchive archive;
    if (!archive.Open(path)) {
        return 1;
    }
    const std::vector<int32_t> chosen = SelectEntries(*archive.toc, selection);
    if (chosen.empty()) {
        ReportFailure(path, "nothing matches " + DescribeSelection(selection));
        return 1;
    }
    PRXRecord record;
    if (!PRXRecordCursor(*archive.bytes, *archive.toc).Read(chosen.front(), record)) {
        ReportFailure(path, "cannot read resource " + std::to_string(chosen.front()), ReasonReadingFailed());
        return 1;
    }
    StandardOutput::UseBinaryMode();
    // Copied in pieces, never held whole.
    const std::unique_ptr<char[]> buffer(new char[kFileBufferSize]);
    for (int64_t done = 0; done < record.dataLength;) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(record.dataLength - done, kFileBufferSize));
        if (!archive.bytes->ReadAt(record.dataPosition + done, buffer.get(), piece)) {
            ReportFailure(path, "cannot read resource " + std::to_string(record.index),
                          ReasonReadingFailed());
            return 1;
        }
        std::cout.write(buffer.get(), static_cast<std::streamsize>(piece));
        done += static_cast<int64_t>(piece);
    }
    // What was read goes out, as tar goes on after an error; the status tells it is not trusted.
    return RecordAgreesWithItsEntry(path, record) ? 0 : 1;
}
