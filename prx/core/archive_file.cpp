#include "prx/core/archive_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "prx/core/basics.h"
#include "util/host.h"
#include "util/sizes.h"

namespace {

constexpr auto kCopyBuffer = static_cast<size_t>(PRXSized(1 << 20));
// The kernel's copy costs a few system calls whatever the length; below this a buffer is cheaper.
constexpr int64_t kKernelCopyWorth = PRXSized(256 * 1024);
constexpr auto kWindow = static_cast<size_t>(PRXSized(256 * 1024));
// Reads larger than this go to the host directly: the window would only copy them twice.
constexpr auto kSmallRead = static_cast<size_t>(PRXSized(64 * 1024));
// A read that starts no further than this after the last one ended follows it. A window costs
// a system call and a copy of its bytes; read ahead over gaps larger than this it would copy
// more than the calls it saves are worth.
constexpr int64_t kFollowingGap = PRXSized(8 * 1024);

}  // namespace

int64_t PRXFileLength(FILE* file) { return PRXHostFileLength(file); }

PRXArchiveFile::PRXArchiveFile(FILE* file, std::string name)
    : file_(file), name_(std::move(name)), length_(PRXHostFileLength(file)) {}

PRXArchiveFile::~PRXArchiveFile() = default;

PRXReadOutcome PRXArchiveFile::ReadAt(int64_t position, void* into, size_t count) const {
    if (count == 0) {
        return {};
    }
    if (position < 0 || (length_ >= 0 && (position > length_ || static_cast<uint64_t>(length_ - position) < count))) {
        return {false, 0};
    }
    int error = 0;
    const int64_t read = Read(position, into, count, error);
    if (read < 0) {
        return {false, error};
    }
    return {read == static_cast<int64_t>(count), 0};  // else the file ended first
}

int64_t PRXArchiveFile::HostRead(int64_t position, void* into, size_t count, int& error) const {
    const int64_t read = PRXHostReadAt(file_, position, into, count);
    if (read < 0) {
        error = errno;  // the host's own convention, read at once
    }
    return read;
}

int64_t PRXArchiveFile::Read(int64_t position, void* into, size_t count, int& error) const {
    if (count > kSmallRead) {
        {
            const std::lock_guard<std::mutex> guard(windowGuard_);
            lastEnd_ = position + static_cast<int64_t>(count);
        }
        return HostRead(position, into, count, error);
    }
    return ReadThroughWindow(position, into, count, error);
}

int64_t PRXArchiveFile::ReadThroughWindow(int64_t position, void* into, size_t count, int& error) const {
    const std::lock_guard<std::mutex> guard(windowGuard_);
    const bool follows = lastEnd_ >= 0 && position >= lastEnd_ && position - lastEnd_ <= kFollowingGap;
    lastEnd_ = position + static_cast<int64_t>(count);
    const bool inWindow = position >= windowStart_ && position - windowStart_ + static_cast<int64_t>(count) <= windowLength_;
    if (!inWindow) {
        if (!follows) {
            return HostRead(position, into, count, error);
        }
        if (window_ == nullptr) {
            window_.reset(new (std::nothrow) char[kWindow]);
            if (window_ == nullptr) {
                return HostRead(position, into, count, error);
            }
        }
        const int64_t read = HostRead(position, window_.get(), kWindow, error);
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

PRXCopyOutcome PRXArchiveFile::CopyTo(int64_t position, int64_t count, FILE* to, char* given, size_t givenSize) const {
    PRXCopyOutcome outcome;
    bool kernelStopped = false;  // the kernel's copy began and failed before its end
    if (count >= kKernelCopyWorth) {
        const int64_t done = PRXHostKernelCopy(file_, position, to, count);
        const int error = errno;  // the host's convention, read at once
        if (done > 0) {
            outcome.copied = done;
        }
        kernelStopped = done < count && !(done < 0 && error == ENOSYS);
        // What the kernel could not copy (or would not) goes through the buffer, which tells a
        // failed read from a failed write.
    }
    // A buffer of the copy's own, no larger than the copy: copies may run at once in threads.
    const bool useGiven = given != nullptr && givenSize > 0;
    const auto size = static_cast<size_t>(std::min<int64_t>(count - outcome.copied,
                                                            static_cast<int64_t>(useGiven ? givenSize : kCopyBuffer)));
    const std::unique_ptr<char[]> own(!useGiven && outcome.copied < count ? new (std::nothrow) char[size] : nullptr);
    char* const buffer = useGiven ? given : own.get();
    if (buffer == nullptr && outcome.copied < count) {
        return {PRXCopyFailure::Read, ENOMEM, outcome.copied};
    }
    while (outcome.copied < count) {
        const auto piece = static_cast<size_t>(std::min<int64_t>(count - outcome.copied, static_cast<int64_t>(size)));
        int error = 0;
        const int64_t read = Read(position + outcome.copied, buffer, piece, error);
        if (read < 0) {
            return {PRXCopyFailure::Read, error, outcome.copied};
        }
        if (read != static_cast<int64_t>(piece)) {
            outcome.failure = PRXCopyFailure::ShortRead;
            outcome.readable = outcome.copied + read;
            return outcome;
        }
        if (std::fwrite(buffer, 1, piece, to) != piece) {
            return {PRXCopyFailure::Write, errno, outcome.copied};
        }
        outcome.copied += static_cast<int64_t>(piece);
    }
    outcome.kernelStopped = kernelStopped;
    return outcome;
}
