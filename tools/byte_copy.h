// Copying a run of bytes from one file to the end of another in pieces.
#ifndef TOOLS_BYTE_COPY_H
#define TOOLS_BYTE_COPY_H

#include <cstdint>
#include <cstdio>

// Why a copy stopped: reading failed (error set), the source ended early, or writing failed
// (error set).
enum class CopyFailure { None, Read, ShortRead, Write };

// Copies `count` bytes from `from` at `position` to the end of `to`. With `kernelCopy` on Linux
// the kernel copies them without passing them through this process (best for long runs; the
// streams' buffers are bypassed); otherwise, or where the kernel cannot, a buffer does, reading
// `from` in order without positioning it when it stands at `position` already.
// As `position`: copy from where `from` stands, as a file just opened does at its start.
constexpr int64_t kWhereItStands = -1;

CopyFailure CopyBytes(FILE* from, int64_t position, FILE* to, int64_t count, int& error, bool kernelCopy);

#endif
