#include "prx/core/archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "prx/core/archive_headers.h"
#include "prx/core/basics.h"
#include "prx/core/record_cursor.h"
#include "util/files.h"
#include "util/host.h"

namespace {

// Pieces of a copy: each is followed by a word to whoever follows the output.
constexpr int64_t kPiece = PRXSized(1 << 20);
// Bytes written between two requests that the system start writing them to the disk.
constexpr int64_t kWritebackStep = PRXSized(8 << 20);

class Writer {
public:
    Writer(FILE* out, const std::vector<PRXRecordSource>& records, const PRXArchiveFile* source, const PRXWriting& how)
        : out_(out), records_(records), source_(source), how_(how) {}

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
            Progress();
            if (advance) {
                advance(static_cast<int64_t>(next - i));
            }
            i = next;
        }
        return {};
    }

private:
    // A block comes before a file and a file before the source archive, so the stored flag counts
    // only when neither of the others is set.
    static bool IsStored(const PRXRecordSource& record) {
        return record.block == nullptr && record.file.empty() && record.stored;
    }

    const PRXArchiveFile& SourceOf(const PRXRecordSource& record) const {
        return record.from != nullptr ? *record.from : *source_;
    }

    // Tells how far the output has come, and has the system start writing what lies behind.
    void Progress() {
        if (!how_.written && !how_.startWriteback) {
            return;
        }
        const int64_t at = StreamPosition(out_);
        if (at < 0) {
            return;
        }
        if (how_.startWriteback && at - writebackFrom_ >= kWritebackStep) {
            // From a buffer's length back: what the stream held at the last request has reached
            // the file since.
            StartWriteback(out_, std::max<int64_t>(0, writebackFrom_ - static_cast<int64_t>(kFileBufferSize)), at);
            writebackFrom_ = at;
        }
        if (how_.written) {
            how_.written(at);
        }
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
        return CopyFromSource(SourceOf(record), record.position, length, first);
    }

    // Records stored back to back in one source archive are copied as one piece.
    prx::Status CopyStoredRun(size_t first, size_t& next) {
        const int64_t start = records_[first].position;
        int64_t end = start + records_[first].header.size;
        next = first + 1;
        while (next < records_.size() && IsStored(records_[next]) && records_[next].from == records_[first].from &&
               records_[next].position == end) {
            end += records_[next].header.size;
            ++next;
        }
        return CopyFromSource(SourceOf(records_[first]), start, end - start, first);
    }

    // The buffer every copy through memory reuses, made on the first.
    char* Buffer() {
        if (buffer_ == nullptr) {
            buffer_.reset(new (std::nothrow) char[static_cast<size_t>(kPiece)]);
        }
        return buffer_.get();
    }

    // Copies `count` bytes of `from`, which begin in record `first`, a piece at a time: a failed
    // write names the record it met, a failed read the file read (and the record, where the
    // records say which of its own it is).
    prx::Status CopyFromSource(const PRXArchiveFile& from, int64_t position, int64_t count, size_t first) {
        int64_t done = 0;
        PRXCopyOutcome copy;
        // Followed or not, the copy goes in pieces only when someone hears of them.
        const bool inPieces = how_.written || how_.startWriteback;
        while (done < count) {
            const int64_t piece = inPieces ? std::min(count - done, kPiece) : count - done;
            char* const buffer = Buffer();
            copy = from.CopyTo(position + done, piece, out_, buffer, buffer != nullptr ? static_cast<size_t>(kPiece) : 0);
            // A copy in pieces meets a failed write by the record it stopped in, not at the file's
            // last flush, which could not tell where.
            if (inPieces && copy.failure == PRXCopyFailure::None && (copy.kernelStopped || std::ferror(out_)) &&
                std::fflush(out_) != 0) {
                copy.failure = PRXCopyFailure::Write;
                copy.error = errno;
            }
            if (copy.failure != PRXCopyFailure::None) {
                break;
            }
            done += piece;
            if (done < count) {
                Progress();
            }
        }
        if (copy.failure == PRXCopyFailure::None) {
            return {};
        }
        // The record the failure met: the one the bytes copied so far end in, or for a source
        // that ended first, the one it ends in.
        const int64_t copied = done + (copy.failure == PRXCopyFailure::ShortRead ? copy.readable : copy.copied);
        size_t failed = first;
        for (int64_t before = records_[first].stored ? 0 : PRX_RESOURCE_HEADER_SIZE;
             failed + 1 < records_.size() && records_[failed].stored &&
             before + records_[failed].header.size <= copied;
             before += records_[failed].header.size, ++failed) {
        }
        switch (copy.failure) {
            case PRXCopyFailure::None:
            case PRXCopyFailure::Write:
                break;
            case PRXCopyFailure::Read:
            case PRXCopyFailure::ShortRead: {
                const int error = copy.failure == PRXCopyFailure::Read ? copy.error : 0;
                if (records_[failed].sourceIndex > 0) {
                    prx::Error unreadable = PRXUnreadableData(from, records_[failed].sourceIndex, error);
                    unreadable.sentence = PRXUnreadableRecordLine(records_[failed].sourceIndex);
                    return unreadable;
                }
                if (copy.failure == PRXCopyFailure::Read) {
                    return prx::Error{from.name(), "cannot read", prx::SystemWords(copy.error), copy.error};
                }
                return prx::Error{from.name(), "cannot read", "it ends sooner than it did"};
            }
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
    const PRXWriting& how_;
    int64_t writebackFrom_ = 0;
    std::unique_ptr<char[]> buffer_;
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
                            const std::function<void(int64_t)>& advance, const PRXWriting& how) {
    return Writer(out, records, source, how).Write(advance);
}
