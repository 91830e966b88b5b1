/*
 * Writes an archive front to back onto an open stream: first the headers built from the whole list
 * of records, then each record in list order. A record's bytes come from a block in memory, a
 * file, or a range of the source archive, and neighbouring stored ranges are merged into one copy.
 * Sizes are fixed before writing starts, so a file is measured when its record is made and checked
 * again once copied. Failures travel up as false: a source failure fills the problem, an output
 * failure prints a line and leaves it empty.
 */
#include "prx/archive_writer.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "prx/diagnostics.h"
#include "util/host.h"
#include "prx/prx.h"

namespace {

// Keeps errno across the printing, which may change it, and returns false so that callers can
// return it directly or end an || chain with it.
bool ReportUnwritable(const PRXResource& header) {
    const int error = errno;
    PRXDiagnostic() << "Error writing resource " << PRXPrintableTypeText(header.type) << " $" << std::hex
                    << static_cast<uint32_t>(header.id) << std::dec;
    errno = error;
    return false;
}

// Zero means no system error was met, and strerror(0) would still give words for it, so the reason
// stays empty.
std::string Reason(int error) { return error != 0 ? std::strerror(error) : ""; }

// unique_ptr does not call its deleter on null, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Borrows its arguments, several by reference, so they must outlive it.
class Writer {
public:
    Writer(FILE* out, const std::vector<PRXRecordSource>& records, const PRXArchiveFile* source,
           const std::string& sourceName, PRXWriteProblem& problem)
        : out_(out), records_(records), source_(source), sourceName_(sourceName), problem_(problem) {}

    bool Write(const std::function<void(int64_t)>& advance) {
        PRXResourceList headers;
        for (const PRXRecordSource& record : records_) {
            // The list takes non-const pointers; these point into records_ itself, with no header
            // copied.
            headers.push_back(const_cast<PRXResource*>(&record.header));
        }
        if (!PRXWriteArchiveHeaders(out_, headers)) {
            return false;
        }
        for (size_t i = 0; i < records_.size();) {
            const size_t next = WriteFrom(i);
            // Zero is free to mean failure, as the index after a record is at least 1.
            if (next == 0) {
                return false;
            }
            // A merged run is reported once: three records copied together give advance(3).
            if (advance) {
                advance(static_cast<int64_t>(next - i));
            }
            i = next;
        }
        return true;
    }

private:
    // Writes record `first`, or the run of stored records it starts; the index after them, or 0.
    size_t WriteFrom(size_t first) {
        const PRXRecordSource& record = records_[first];
        if (record.block == nullptr && record.file.empty() && record.stored) {
            return CopyStoredRun(first);
        }
        if (!PRXWriteResourceHeader(out_, &record.header)) {
            return 0;
        }
        // The header's size counts the header too, and that has just been written.
        const int64_t length = record.header.size - PRX_RESOURCE_HEADER_SIZE;
        bool written;
        if (record.block != nullptr) {
            written = length == 0 || std::fwrite(PRXResourceData(record.block), 1, static_cast<size_t>(length), out_) ==
                                         static_cast<size_t>(length) ||
                      ReportUnwritable(record.header);
        } else if (!record.file.empty()) {
            written = CopyFile(record, length);
        } else {
            // For a record not stored as it is, position is where its data starts, past the old
            // header.
            written = CopyFromSource(record.position, length, first);
        }
        return written ? first + 1 : 0;
    }

    // Records stored back to back in the source archive are copied as one piece.
    size_t CopyStoredRun(size_t first) {
        // With records of 100 and 50 bytes at 1000 and 1100, the run ends at 1150; a record at
        // 1200 leaves a gap and starts another copy.
        const int64_t start = records_[first].position;
        int64_t end = start + records_[first].header.size;
        size_t next = first + 1;
        while (next < records_.size() && records_[next].block == nullptr && records_[next].file.empty() &&
               records_[next].stored && records_[next].position == end) {
            end += records_[next].header.size;
            ++next;
        }
        return CopyFromSource(start, end - start, first) ? next : 0;
    }

    // `first` is the record the copied bytes begin in: a failed write names the one it met.
    bool CopyFromSource(int64_t position, int64_t count, size_t first) {
        int error = 0;
        int64_t copied = 0;
        switch (source_->CopyTo(position, count, out_, error, copied)) {
            case PRXCopyFailure::None:
                return true;
            case PRXCopyFailure::Read:
                return SourceFailure(sourceName_, "cannot read", Reason(error));
            case PRXCopyFailure::ShortRead:
                return SourceFailure(sourceName_, "cannot read", "it ends sooner than it did");
            case PRXCopyFailure::Write:
                break;
        }
        // Walks the run by record sizes to where the copy stopped. With sizes 300000 and 200000
        // and 400000 bytes copied, the first record fits, the second would end at 500000, so the
        // second is named.
        size_t failed = first;
        for (int64_t before = records_[first].stored ? 0 : PRX_RESOURCE_HEADER_SIZE;
             failed + 1 < records_.size() && records_[failed].stored &&
             before + records_[failed].header.size <= copied;
             before += records_[failed].header.size, ++failed) {
        }
        errno = error;
        return ReportUnwritable(records_[failed].header);
    }

    bool CopyFile(const PRXRecordSource& record, int64_t length) {
        const std::unique_ptr<FILE, FileCloser> file(PRXOpenFileForReading(record.file));
        if (file == nullptr) {
            return SourceFailure(record.file, "cannot open", Reason(errno));
        }
        int error = 0;
        switch (PRXCopyFromStream(file.get(), length, out_, error)) {
            case PRXCopyFailure::None:
                break;
            case PRXCopyFailure::Read:
                return SourceFailure(record.file, "cannot read", Reason(error));
            case PRXCopyFailure::ShortRead:
                return SourceFailure(record.file, "cannot read", "it ends sooner than it did");
            case PRXCopyFailure::Write:
                // ReportUnwritable reads errno, so the copy's error is put back there first.
                errno = error;
                return ReportUnwritable(record.header);
        }
        // The file must end where it ended when it was measured.
        if (PRXFileLength(file.get()) != length) {
            // The copy stops at the measured length and would not notice extra bytes; a file that
            // shrank before its end was read already failed as a short read.
            return SourceFailure(record.file, "cannot pack it", "it grew while being packed");
        }
        return true;
    }

    bool SourceFailure(const std::string& file, const std::string& what, const std::string& reason) {
        problem_ = {file, what, reason};
        return false;
    }

    FILE* out_;
    const std::vector<PRXRecordSource>& records_;
    const PRXArchiveFile* source_;
    const std::string& sourceName_;
    PRXWriteProblem& problem_;
};

}  // namespace

bool PRXRecordFromFile(const std::string& hostPath, const char* type, int32_t id, PRXRecordSource& record,
                       PRXWriteProblem& problem) {
    const std::unique_ptr<FILE, FileCloser> file(PRXOpenFileForReading(hostPath));
    if (file == nullptr) {
        problem = {hostPath, "cannot open", Reason(errno)};
        return false;
    }
    // Measured as the library measures any file: a device such as /dev/null has length 0.
    errno = 0;
    const int64_t length = PRXFileLength(file.get());
    // A pipe, for one, has no length, and the header needs one before any data is read.
    if (length < 0) {
        problem = {hostPath, "cannot make a resource of it", "it has no length that can be known"};
        return false;
    }
    if (!PRXNewResourceHeader(&record.header, type, id, length)) {
        problem = {hostPath, "cannot make a resource of it", ""};
        return false;
    }
    // Just the path is kept: this handle closes on return, and CopyFile opens the file again when
    // its turn comes.
    record.file = hostPath;
    return true;
}

bool PRXWriteRecords(FILE* out, const std::vector<PRXRecordSource>& records, const PRXArchiveFile* source,
                     const std::string& sourceName, PRXWriteProblem& problem,
                     const std::function<void(int64_t)>& advance) {
    // Cleared first, so that a problem left from an earlier call is not taken for a source failure
    // in this one.
    problem = {};
    return Writer(out, records, source, sourceName, problem).Write(advance);
}
