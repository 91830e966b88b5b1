// Files as this host opens, measures and reads them, for the library and the front ends above
// it. One file per host family defines it: host_files_posix.cpp, host_files_windows.cpp.
#ifndef PRX_HOST_FILES_H
#define PRX_HOST_FILES_H

#include <cstdint>
#include <cstdio>
#include <string>

// Opens an existing file for binary reading. A folder is not a file: it is refused on every
// host with errno EISDIR. Null on failure, errno saying why.
FILE* PRXOpenFileForReading(const std::string& hostPath);

// Creates or truncates a file for binary writing, as fopen(path, "wb") does. On Windows the file
// may be removed while it is open, as an interrupted front end removes what it had not finished.
// Null on failure, errno saying why.
FILE* PRXOpenFileForOverwriting(const std::string& hostPath);

// Opens an existing file for reading and writing without changing it, as fopen(path, "r+b")
// does: whether it could be written. Null on failure, errno saying why.
FILE* PRXOpenFileForUpdating(const std::string& hostPath);

// Removes a file, as remove() does; false with errno on failure.
bool PRXRemoveFile(const std::string& hostPath);

// The length of the open file in bytes (64-bit on every host), or -1 when it has none, as a
// pipe has none. The stream's position is kept.
int64_t PRXHostFileLength(FILE* file);

// Reads up to `count` bytes at `position` without moving the stream or using its buffer; the
// number read (fewer only at the file's end), or -1 with errno.
int64_t PRXHostReadAt(FILE* file, int64_t position, void* into, size_t count);

// Has the kernel copy up to `count` bytes at `position` of `from` to the end of `to` (flushed
// first), without passing them through this process. The number copied (0: `from` ended), or -1
// with errno; errno ENOSYS where the host has no such copy.
int64_t PRXHostKernelCopy(FILE* from, int64_t position, FILE* to, int64_t count);

#endif
