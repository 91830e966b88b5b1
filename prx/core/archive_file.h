// An archive's bytes as the library reads them. This is the one place that measures an archive,
// reads it at a position and copies a range of it; everything above asks it, so a record's
// position is never computed from a stream's idea of where it stands.
#ifndef PRX_CORE_ARCHIVE_FILE_H
#define PRX_CORE_ARCHIVE_FILE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

// How a read at a position ended: every byte read, or not, and then the system's error number,
// 0 when the file ended first. Never left in errno: a caller learns it from this value alone.
struct [[nodiscard]] PRXReadOutcome {
    bool read = true;
    int error = 0;
    explicit operator bool() const { return read; }
};

// Why a copy stopped: reading failed (error set), the source ended early, or writing failed
// (error set); and how many bytes reached the output before it did.
enum class PRXCopyFailure { None, Read, ShortRead, Write };
struct [[nodiscard]] PRXCopyOutcome {
    PRXCopyFailure failure = PRXCopyFailure::None;
    int error = 0;
    int64_t copied = 0;
    // The kernel's copy began and failed before its end, and the buffer wrote the rest: what
    // stopped it (a full disk, a size limit) may stop those bytes too, at the stream's next flush.
    bool kernelStopped = false;
    // For a source that ended first: how many bytes of the copy it still held.
    int64_t readable = 0;
};

// The file is the caller's: opened before, closed after. Reads never move its stream nor use
// its buffer; 64-bit positions on every host, so a 2 GiB archive reads on a 32-bit one too.
// Threads may share one: reads are positioned, and the window below is guarded.
//
// Read-ahead is chosen from how the file is read, never asked for. A small read that starts at,
// or a little after, where the one before it ended is taken for a walk through the records
// (header then data, or headers alone of small records): it is served from a window read ahead
// of it, so that a walk costs a system call per window, not one or two per record. A read that
// jumps back, or far ahead (headers alone of large records), reads only what it asks for.
class PRXArchiveFile {
public:
    // `name` is how failures name the file: the caller's path, or nothing for a caller that
    // names it itself.
    explicit PRXArchiveFile(FILE* file, std::string name = "");
    ~PRXArchiveFile();
    PRXArchiveFile(const PRXArchiveFile&) = delete;
    PRXArchiveFile& operator=(const PRXArchiveFile&) = delete;

    FILE* file() const { return file_; }
    const std::string& name() const { return name_; }
    // Learnt once, when made; -1 for a file with no length (a pipe).
    int64_t Length() const { return length_; }
    // Exactly `count` bytes at `position`, or why not.
    PRXReadOutcome ReadAt(int64_t position, void* into, size_t count) const;
    // Appends `count` bytes at `position` to `to`: the kernel copies long runs where the host
    // lets it, a bounded buffer the rest: the caller's `buffer` of `bufferSize` bytes when it
    // gives one (a writer that copies record after record reuses one), else one of the copy's own.
    PRXCopyOutcome CopyTo(int64_t position, int64_t count, FILE* to, char* buffer = nullptr,
                          size_t bufferSize = 0) const;

private:
    // What the host read at `position`: from the window where it can, else directly. The number
    // read, fewer only at the file's end, or -1 with the system's error number in `error`.
    int64_t Read(int64_t position, void* into, size_t count, int& error) const;
    // The same through the window, filled at `position` when the read follows the one before.
    int64_t ReadThroughWindow(int64_t position, void* into, size_t count, int& error) const;
    // The host's positioned read, its failure's error number taken at once.
    int64_t HostRead(int64_t position, void* into, size_t count, int& error) const;

    FILE* file_;
    std::string name_;
    int64_t length_;
    mutable std::mutex windowGuard_;          // guards the four below
    mutable std::unique_ptr<char[]> window_;  // made on the first read that follows another
    mutable int64_t windowStart_ = 0;
    mutable int64_t windowLength_ = 0;
    mutable int64_t lastEnd_ = -1;  // where the last read ended; -1 before the first
};

#endif
