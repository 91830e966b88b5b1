#include "tools/archive_writer.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "frontend/failure.h"
#include "frontend/files.h"
#include "frontend/platform.h"
#include "frontend/safe_write.h"
#include "prx/prx.h"
#include "tools/archive_files.h"
#include "tools/byte_copy.h"
#include "tools/progress.h"

namespace {

constexpr int64_t kKernelCopyWorth = 256 * 1024;

class Writer {
public:
    Writer(const std::vector<RecordSource>& records, FILE* archive, const std::string& archivePath)
        : records_(records), archive_(archive), archivePath_(archivePath) {}

    bool Write(FILE* out) {
        PRXResourceList headers;
        for (const RecordSource& record : records_) {
            headers.push_back(const_cast<PRXResource*>(&record.header));
        }
        if (!PRXWriteArchiveHeaders(out, headers)) {
            return false;
        }
        Progress progress("Writing", static_cast<int64_t>(records_.size()));
        for (size_t i = 0; i < records_.size();) {
            const RecordSource& record = records_[i];
            size_t next = i + 1;
            if (record.file.empty() && record.stored) {
                next = CopyStoredRun(i, out);
                if (next == 0) {
                    return false;
                }
            } else if (!PRXWriteResourceHeader(out, &record.header) || !CopyData(record, out)) {
                return false;
            }
            progress.Advance(static_cast<int64_t>(next - i));
            i = next;
        }
        return true;
    }

    // A failure of the sources was reported here; what remains is the output's own.
    bool SourceFailed() const { return sourceFailed_; }

private:
    // Records stored back to back in the source archive are copied as one piece. Returns the
    // index after the run, or 0 on failure.
    size_t CopyStoredRun(size_t first, FILE* out) {
        const int64_t start = records_[first].position;
        int64_t end = start + records_[first].header.size;
        size_t next = first + 1;
        while (next < records_.size() && records_[next].file.empty() && records_[next].stored &&
               records_[next].position == end) {
            end += records_[next].header.size;
            ++next;
        }
        return Copy(archive_, archivePath_, start, out, end - start) ? next : 0;
    }

    bool CopyData(const RecordSource& record, FILE* out) {
        const int64_t length = record.header.size - PRX_RESOURCE_HEADER_SIZE;
        if (record.file.empty()) {
            return Copy(archive_, archivePath_, record.position, out, length);
        }
        // Read once from start to end: the copy's own buffer serves, or the kernel copies.
        const FileHandle file = OpenFileForReading(record.file, false);
        if (!file) {
            return SourceFailure(record.file, "cannot open", SystemReason(errno));
        }
        if (!Copy(file.get(), record.file, kWhereItStands, out, length)) {
            return false;
        }
        // The file must end where it ended when its size was taken. A short file was read
        // through its stream, which stands at that end; a long one the kernel copied.
        const bool grew = length < kKernelCopyWorth ? std::fgetc(file.get()) != EOF
                                                    : PRXFileLength(file.get()) != length;
        if (grew) {
            return SourceFailure(record.file, "cannot pack it", "it grew while being packed");
        }
        return true;
    }

    bool Copy(FILE* from, const std::string& fromPath, int64_t position, FILE* out, int64_t count) {
        int error = 0;
        // Short pieces go through the output's buffer; the kernel's copy pays off for long ones.
        switch (CopyBytes(from, position, out, count, error, count >= kKernelCopyWorth)) {
            case CopyFailure::None:
                return true;
            case CopyFailure::Read:
                return SourceFailure(fromPath, "cannot read", SystemReason(error));
            case CopyFailure::ShortRead:
                return SourceFailure(fromPath, "cannot read", "it ends sooner than it did");
            case CopyFailure::Write:
                errno = error;
                return false;
        }
        return false;
    }

    bool SourceFailure(const std::string& file, const std::string& what, const std::string& why) {
        ReportFailure(file, what, why);
        sourceFailed_ = true;
        return false;
    }

    const std::vector<RecordSource>& records_;
    FILE* archive_;
    const std::string& archivePath_;
    bool sourceFailed_ = false;
};

}  // namespace

bool RecordFromFile(const std::string& path, const char* type, int32_t id, RecordSource& record) {
    std::error_code error;
    const auto size = std::filesystem::file_size(FileSystemPath(path), error);  // an error for all but a file
    if (error) {
        if (OpenForReading(path)) {  // says why it cannot be opened, where that is the reason
            ReportFailure(path, "cannot make a resource of it", error.message());
        }
        return false;
    }
    const auto length = static_cast<int64_t>(std::min<uintmax_t>(size, INT64_MAX));
    if (!PRXNewResourceHeader(&record.header, type, id, length)) {
        ReportFailure(path, "cannot make a resource of it");
        return false;
    }
    record.file = path;
    return true;
}

bool WriteArchiveFromSources(const std::string& path, const std::vector<RecordSource>& records, FILE* archive,
                             const std::string& archivePath, const std::function<void()>& beforeReplacing) {
    Writer writer(records, archive, archivePath);
    std::string why;
    const bool written = WriteFileSafely(
        path,
        [&](FILE* out) {
            if (!writer.Write(out)) {
                return false;
            }
            if (beforeReplacing) {
                beforeReplacing();
            }
            return true;
        },
        &why);
    if (!written && !writer.SourceFailed()) {
        ReportFailure(path, "cannot write", why);
    }
    return written;
}
