/*
 * Opens, measures, reads and copies files through POSIX calls, with errno giving the reason for a
 * failure. Reading and kernel copying work on the descriptor under the stream and take an explicit
 * offset in the source, so the source stream's position stays where it was. The copy writes behind
 * the output stream's back, so it flushes that stream before and repositions it after.
 */
#include "prx/host_files.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

FILE* PRXOpenFileForReading(const std::string& hostPath) {
    FILE* file = std::fopen(hostPath.c_str(), "rb");
    struct stat status;
    // POSIX hosts open a folder for reading; every host should refuse it.
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

FILE* PRXOpenFileForOverwriting(const std::string& hostPath) { return std::fopen(hostPath.c_str(), "wb"); }

FILE* PRXOpenFileForUpdating(const std::string& hostPath) { return std::fopen(hostPath.c_str(), "r+b"); }

bool PRXRemoveFile(const std::string& hostPath) { return std::remove(hostPath.c_str()) == 0; }

int64_t PRXHostFileLength(FILE* file) {
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
        return static_cast<int64_t>(status.st_size);
    }
    // A device tells its length only by being positioned at its end.
    const off_t here = ftello(file);
    // A pipe fails here and so has no length.
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const off_t end = ftello(file);
    // A stream that can't be put back where it was also counts as a failure, since callers rely on
    // its position being kept.
    return fseeko(file, here, SEEK_SET) == 0 ? static_cast<int64_t>(end) : -1;
}

// pread may return less than asked, so it is repeated: if 60 of 100 bytes arrive, the next call
// asks for 40 at position + 60. An error after some bytes still gives -1, and the count so far is
// lost.
int64_t PRXHostReadAt(FILE* file, int64_t position, void* into, size_t count) {
    auto* bytes = static_cast<char*>(into);
    size_t done = 0;
    while (done < count) {
        const ssize_t read = pread(fileno(file), bytes + done, count - done, static_cast<off_t>(position) + done);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return -1;
        }
        // Zero is the file's end, not an error; the caller sees it as a short count.
        if (read == 0) {
            break;
        }
        done += static_cast<size_t>(read);
    }
    return static_cast<int64_t>(done);
}

int64_t PRXHostKernelCopy(FILE* from, int64_t position, FILE* to, int64_t count) {
#ifdef __linux__
    // Bytes still in the stream's buffer must reach the file first, or they would land after the
    // copied ones.
    if (std::fflush(to) != 0) {
        return -1;
    }
    // The call advances this offset itself, so the loop never adds to it, and the descriptor's own
    // offset in `from` does not move.
    off64_t in = position;
    int64_t done = 0;
    int error = 0;
    while (done < count) {
        // At most 1 GiB is asked for at a time.
        const int64_t piece = count - done < (int64_t{1} << 30) ? count - done : int64_t{1} << 30;
        const ssize_t copied = copy_file_range(fileno(from), &in, fileno(to), nullptr, static_cast<size_t>(piece), 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied <= 0) {
            // Kept aside because the fseeko below may overwrite errno; 0 means that `from` ended.
            error = copied < 0 ? errno : 0;
            break;
        }
        done += copied;
    }
    // The stream's idea of its position is behind the file's.
    if (fseeko(to, 0, SEEK_END) != 0) {
        return -1;
    }
    // An error after some bytes were copied is not reported: the count is returned, and the caller
    // can go on from position + done.
    if (done == 0 && error != 0) {
        errno = error;
        return -1;
    }
    return done;
#else
    (void)from;
    (void)position;
    (void)to;
    (void)count;
    errno = ENOSYS;
    return -1;
#endif
}
