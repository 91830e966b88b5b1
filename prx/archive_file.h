// An archive's bytes as the library reads them. This is the one place that measures an archive,
// reads it at a position and copies a range of it; everything above asks it, so a record's
// position is never computed from a stream's idea of where it stands.
#ifndef PRX_ARCHIVE_FILE_H
#define PRX_ARCHIVE_FILE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

// Why a copy stopped: reading failed (error set), the source ended early, or writing failed
// (error set).
enum class PRXCopyFailure { None, Read, ShortRead, Write };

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
    explicit PRXArchiveFile(FILE* file);
    ~PRXArchiveFile();
    PRXArchiveFile(const PRXArchiveFile&) = delete;
    PRXArchiveFile& operator=(const PRXArchiveFile&) = delete;

    FILE* file() const { return file_; }
    // Learnt once, when made; -1 for a file with no length (a pipe).
    int64_t Length() const { return length_; }
    // Exactly `count` bytes at `position`, or false (errno 0 when the file ends first).
    bool ReadAt(int64_t position, void* into, size_t count) const;
    // Appends `count` bytes at `position` to `to`: the kernel copies long runs where the host
    // lets it, a bounded buffer the rest. `copied` tells how many reached `to` before a failure.
    PRXCopyFailure CopyTo(int64_t position, int64_t count, FILE* to, int& error, int64_t& copied) const;

private:
    // What the host read at `position`: from the window where it can, else directly. The number
    // read, fewer only at the file's end, or -1 with errno.
    int64_t Read(int64_t position, void* into, size_t count) const;
    // The same through the window, filled at `position` when the read follows the one before.
    int64_t ReadThroughWindow(int64_t position, void* into, size_t count) const;

    FILE* file_;
    int64_t length_;
    mutable std::mutex windowGuard_;          // guards the four below
    mutable std::unique_ptr<char[]> window_;  // made on the first read that follows another
    mutable int64_t windowStart_ = 0;
    mutable int64_t windowLength_ = 0;
    mutable int64_t lastEnd_ = -1;  // where the last read ended; -1 before the first
};

// Appends `count` bytes read from where `from` stands (a plain file read once, start to end) to
// `to`, through a bounded buffer, or the kernel for long runs where the host lets it.
PRXCopyFailure PRXCopyFromStream(FILE* from, int64_t count, FILE* to, int& error);

#endif
