// Files as the front ends hold them: opened the same way everywhere, closed on every way out.
#ifndef UTIL_FILES_H
#define UTIL_FILES_H

#include <cstdio>
#include <memory>
#include <string>

#include "util/sizes.h"

// Closes the file, then releases the buffer it was given (the stream uses it until closed).
struct FileCloser {
    char* buffer = nullptr;
    void operator()(FILE* file) const;
};
// An open file, closed when the handle goes (a close that fails then goes unseen: files being
// written are closed with CloseFile instead).
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Archives are read and written in large pieces: a handful of system calls per megabyte, not
// several per resource.
constexpr auto kFileBufferSize = static_cast<size_t>(PRXSized(1 << 20));
// Gives a newly opened stream that buffer (before its first read or write). The C library
// sizes a buffer it allocates itself as it likes, so the handle owns this one.
void GiveLargeBuffer(FileHandle& file);

// Opens a file for binary reading. A folder is not a file: where the host would open one, it is
// refused as if it could not be opened, with errno EISDIR. Null on failure, errno saying why.
// `largeBuffer` false suits a small file read once from start to end: it spares the buffer.
FileHandle OpenFileForReading(const std::string& hostPath, bool largeBuffer = true);
// Creates or truncates a file for binary writing. Null on failure, errno saying why.
FileHandle OpenFileForWriting(const std::string& hostPath);
// Writes the bytes to the stream whole: true when every one went; else false, with `error` the
// system's number for why (0 when it gave none). For a caller that carries the number on as a
// value rather than reading errno.
bool WriteWhole(FILE* file, const void* bytes, size_t length, int& error);
// Writes what the stream holds. False when that or any earlier write failed, errno saying why.
bool FlushFile(FILE* file);
// Flushes and closes the file now. False when a write or the close failed, as a full disk may
// show only there; errno says why.
bool CloseFile(FileHandle& file);

#endif
