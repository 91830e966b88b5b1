#include "tools/byte_copy.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "frontend/files.h"

#ifdef __linux__
#include <unistd.h>
#endif

CopyFailure CopyBytes(FILE* from, int64_t position, FILE* to, int64_t count, int& error, bool kernelCopy) {
#ifdef __linux__
    if (kernelCopy && std::fflush(to) == 0) {
        off64_t in = position == kWhereItStands ? std::ftell(from) : position;
        int64_t left = count;
        while (left > 0) {
            const ssize_t copied = copy_file_range(fileno(from), &in, fileno(to), nullptr,
                                                   static_cast<size_t>(std::min<int64_t>(left, 1 << 30)), 0);
            if (copied <= 0) {
                break;
            }
            left -= copied;
        }
        if (left == 0) {
            // The stream's idea of its position is behind the file's.
            return std::fseek(to, 0, SEEK_END) == 0 ? CopyFailure::None : (error = errno, CopyFailure::Write);
        }
        if (left != count) {
            error = errno != 0 ? errno : EIO;
            return CopyFailure::Write;  // part was copied: the kernel failed on the way, not at the start
        }
    }
#else
    (void)kernelCopy;
#endif
    // A file read in order already stands at the bytes; positioning it would empty its buffer.
    if (position != kWhereItStands && std::ftell(from) != position &&
        std::fseek(from, static_cast<long>(position), SEEK_SET) != 0) {
        error = errno;
        return CopyFailure::Read;
    }
    static std::unique_ptr<char[]> buffer(new char[kFileBufferSize]);
    while (count > 0) {
        const size_t piece = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(kFileBufferSize)));
        const size_t read = std::fread(buffer.get(), 1, piece, from);
        if (read != piece) {
            error = std::ferror(from) ? errno : 0;
            return std::ferror(from) ? CopyFailure::Read : CopyFailure::ShortRead;
        }
        if (std::fwrite(buffer.get(), 1, piece, to) != piece) {
            error = errno;
            return CopyFailure::Write;
        }
        count -= static_cast<int64_t>(piece);
    }
    return CopyFailure::None;
}

