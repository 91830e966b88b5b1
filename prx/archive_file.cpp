#include "prx/archive_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "util/host.h"

namespace {

constexpr size_t kCopyBuffer = 1 << 20;
// The kernel's copy costs a few system calls whatever the length; below this a buffer is cheaper.
constexpr int64_t kKernelCopyWorth = 256 * 1024;
constexpr size_t kWindow = 256 * 1024;
// Reads larger than this go to the host directly: the window would only copy them twice.
constexpr size_t kSmallRead = 64 * 1024;
// A read that starts no further than this after the last one ended follows it. A window costs
// a system call and a copy of its bytes; read ahead over gaps larger than this it would copy
// more than the calls it saves are worth.
constexpr int64_t kFollowingGap = 8 * 1024;

}  // namespace

PRXArchiveFile::PRXArchiveFile(FILE* file) : file_(file), length_(PRXHostFileLength(file)) {}

PRXArchiveFile::~PRXArchiveFile() = default;

bool PRXArchiveFile::ReadAt(int64_t position, void* into, size_t count) const {
    if (count == 0) {
        return true;
    }
    if (position < 0 || (length_ >= 0 && (position > length_ || static_cast<uint64_t>(length_ - position) < count))) {
        errno = 0;
        return false;
    }
    errno = 0;
    const int64_t read = Read(position, into, count);
    if (read >= 0 && read != static_cast<int64_t>(count)) {
        errno = 0;  // the file ended first
    }
    return read == static_cast<int64_t>(count);
}

int64_t PRXArchiveFile::Read(int64_t position, void* into, size_t count) const {
    if (count > kSmallRead) {
        {
            const std::lock_guard<std::mutex> guard(windowGuard_);
            lastEnd_ = position + static_cast<int64_t>(count);
        }
        return PRXHostReadAt(file_, position, into, count);
    }
    return ReadThroughWindow(position, into, count);
}

int64_t PRXArchiveFile::ReadThroughWindow(int64_t position, void* into, size_t count) const {
    const std::lock_guard<std::mutex> guard(windowGuard_);
    const bool follows = lastEnd_ >= 0 && position >= lastEnd_ && position - lastEnd_ <= kFollowingGap;
    lastEnd_ = position + static_cast<int64_t>(count);
    const bool inWindow = position >= windowStart_ && position - windowStart_ + static_cast<int64_t>(count) <= windowLength_;
    if (!inWindow) {
        if (!follows) {
            return PRXHostReadAt(file_, position, into, count);
        }
        if (window_ == nullptr) {
            window_.reset(new (std::nothrow) char[kWindow]);
            if (window_ == nullptr) {
                return PRXHostReadAt(file_, position, into, count);
            }
        }
        const int64_t read = PRXHostReadAt(file_, position, window_.get(), kWindow);
        if (read < 0) {
            windowLength_ = 0;
            return -1;
        }
        windowStart_ = position;
        windowLength_ = read;
    }
    const int64_t available = std::min<int64_t>(static_cast<int64_t>(count), windowLength_ - (position - windowStart_));
    std::memcpy(into, window_.get() + (position - windowStart_), static_cast<size_t>(available));
    return available;
}

PRXCopyFailure PRXArchiveFile::CopyTo(int64_t position, int64_t count, FILE* to, int& error, int64_t& copied) const {
    copied = 0;
    if (count >= kKernelCopyWorth) {
        const int64_t done = PRXHostKernelCopy(file_, position, to, count);
        if (done > 0) {
            copied = done;
        }
        // What the kernel could not copy (or would not) goes through the buffer, which tells a
        // failed read from a failed write.
    }
    // A buffer of the copy's own, no larger than the copy: copies may run at once in threads.
    const auto size = static_cast<size_t>(std::min<int64_t>(count - copied, static_cast<int64_t>(kCopyBuffer)));
    const std::unique_ptr<char[]> buffer(copied < count ? new (std::nothrow) char[size] : nullptr);
    if (buffer == nullptr && copied < count) {
        error = ENOMEM;
        return PRXCopyFailure::Read;
    }
    while (copied < count) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(count - copied, static_cast<int64_t>(size)));
        errno = 0;
        const int64_t read = Read(position + copied, buffer.get(), piece);
        if (read < 0) {
            error = errno;
            return PRXCopyFailure::Read;
        }
        if (read != static_cast<int64_t>(piece)) {
            error = 0;
            return PRXCopyFailure::ShortRead;
        }
        if (std::fwrite(buffer.get(), 1, piece, to) != piece) {
            error = errno;
            return PRXCopyFailure::Write;
        }
        copied += static_cast<int64_t>(piece);
    }
    return PRXCopyFailure::None;
}

PRXCopyFailure PRXCopyFromStream(FILE* from, int64_t count, FILE* to, int& error) {
    int64_t copied = 0;
    if (count >= kKernelCopyWorth) {
        const int64_t here = std::ftell(from);  // a file just opened: at its start
        const int64_t done = here < 0 ? -1 : PRXHostKernelCopy(from, here, to, count);
        if (done > 0) {
            copied = done;
            // The stream is read on from where the kernel stopped.
            if (copied < count && std::fseek(from, static_cast<long>(here + copied), SEEK_SET) != 0) {
                error = errno;
                return PRXCopyFailure::Read;
            }
        }
    }
    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBuffer]);
    if (buffer == nullptr && copied < count) {
        error = ENOMEM;
        return PRXCopyFailure::Read;
    }
    while (copied < count) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(count - copied, static_cast<int64_t>(kCopyBuffer)));
        const size_t read = std::fread(buffer.get(), 1, piece, from);
        if (read != piece) {
            error = std::ferror(from) ? errno : 0;
            return std::ferror(from) ? PRXCopyFailure::Read : PRXCopyFailure::ShortRead;
        }
        if (std::fwrite(buffer.get(), 1, piece, to) != piece) {
            error = errno;
            return PRXCopyFailure::Write;
        }
        copied += static_cast<int64_t>(piece);
    }
    return PRXCopyFailure::None;
}
