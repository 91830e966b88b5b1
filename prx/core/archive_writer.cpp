#include "prx/core/archive_writer.h"

#include <cerrno>
#include <memory>

#include "prx/core/archive_headers.h"
#include "prx/core/basics.h"
#include "util/files.h"
#include "util/host.h"

namespace {

class Writer {
public:
    Writer(FILE* out, const std::vector<PRXRecordSource>& records, const PRXArchiveFile* source)
        : out_(out), records_(records), source_(source) {}

    prx::Status Write(const std::function<void(int64_t)>& advance) {
        std::vector<const PRXResource*> headers;
        headers.reserve(records_.size());
        for (const PRXRecordSource& record : records_) {
            headers.push_back(&record.header);
        }
        if (prx::Status put = PRXPutArchiveHeaders(out_, headers); !put) {
            return put;
        }
        for (size_t i = 0; i < records_.size();) {
            size_t next = 0;
            if (prx::Status written = WriteFrom(i, next); !written) {
                return written;
            }
            if (advance) {
                advance(static_cast<int64_t>(next - i));
            }
            i = next;
        }
        return {};
    }

private:
    static bool IsStored(const PRXRecordSource& record) {
        return record.block == nullptr && record.file.empty() && record.stored;
    }

    // Writes record `first`, or the run of stored records it starts; `next` is the index after them.
    prx::Status WriteFrom(size_t first, size_t& next) {
        const PRXRecordSource& record = records_[first];
        if (IsStored(record)) {
            return CopyStoredRun(first, next);
        }
        next = first + 1;
        if (prx::Status put = PRXPutRecordHeader(out_, record.header); !put) {
            return put;
        }
        const int64_t length = record.header.size - PRX_RESOURCE_HEADER_SIZE;
        if (record.block != nullptr) {
            return PRXPutRecordData(out_, record.header, PRXResourceData(record.block), static_cast<size_t>(length));
        }
        if (!record.file.empty()) {
            return CopyFile(record, length);
        }
        return CopyFromSource(*source_, record.position, length, first);
    }

    // Records stored back to back in the source archive are copied as one piece.
    prx::Status CopyStoredRun(size_t first, size_t& next) {
        const int64_t start = records_[first].position;
        int64_t end = start + records_[first].header.size;
        next = first + 1;
        while (next < records_.size() && IsStored(records_[next]) && records_[next].position == end) {
            end += records_[next].header.size;
            ++next;
        }
        return CopyFromSource(*source_, start, end - start, first);
    }

    // Copies `count` bytes of `from`, which begin in record `first`: a failed write names the
    // record it met, a failed read the file read.
    prx::Status CopyFromSource(const PRXArchiveFile& from, int64_t position, int64_t count, size_t first) {
        const PRXCopyOutcome copy = from.CopyTo(position, count, out_);
        switch (copy.failure) {
            case PRXCopyFailure::None:
                return {};
            case PRXCopyFailure::Read:
                return prx::Error{from.name(), "cannot read", prx::SystemWords(copy.error), copy.error};
            case PRXCopyFailure::ShortRead:
                return prx::Error{from.name(), "cannot read", "it ends sooner than it did"};
            case PRXCopyFailure::Write:
                break;
        }
        size_t failed = first;
        for (int64_t before = records_[first].stored ? 0 : PRX_RESOURCE_HEADER_SIZE;
             failed + 1 < records_.size() && records_[failed].stored &&
             before + records_[failed].header.size <= copy.copied;
             before += records_[failed].header.size, ++failed) {
        }
        return PRXUnwritableRecord(records_[failed].header, copy.error);
    }

    prx::Status CopyFile(const PRXRecordSource& record, int64_t length) {
        const FileHandle file(PRXOpenFileForReading(record.file));
        if (file == nullptr) {
            const int error = errno;  // the host's convention, read at once
            return prx::Error{record.file, "cannot open", prx::SystemWords(error), error};
        }
        const PRXArchiveFile from(file.get(), record.file);
        if (prx::Status copied = CopyFromSource(from, 0, length, &record - records_.data()); !copied) {
            return copied;
        }
        // The file must end where it ended when it was measured.
        if (PRXFileLength(file.get()) != length) {
            return prx::Error{record.file, "cannot pack it", "it grew while being packed"};
        }
        return {};
    }

    FILE* out_;
    const std::vector<PRXRecordSource>& records_;
    const PRXArchiveFile* source_;
};

}  // namespace

prx::Status PRXRecordFromFile(const std::string& hostPath, const char* type, int32_t id, PRXRecordSource& record) {
    const FileHandle file(PRXOpenFileForReading(hostPath));
    if (file == nullptr) {
        const int error = errno;  // the host's convention, read at once
        return prx::Error{hostPath, "cannot open", prx::SystemWords(error), error};
    }
    // Measured as the library measures any file: a device such as /dev/null has length 0.
    const int64_t length = PRXFileLength(file.get());
    if (length < 0) {
        return prx::Error{hostPath, "cannot make a resource of it", "it has no length that can be known"};
    }
    if (!PRXMakeResourceHeader(&record.header, type, id, length)) {
        const std::string line = PRXTooLargeForAResourceLine();
        return prx::Error{hostPath, "cannot make a resource of it", line, 0, line};
    }
    record.file = hostPath;
    return {};
}

prx::Status PRXWriteRecords(FILE* out, const std::vector<PRXRecordSource>& records, const PRXArchiveFile* source,
                            const std::function<void(int64_t)>& advance) {
    return Writer(out, records, source).Write(advance);
}
