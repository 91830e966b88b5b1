#include "frontend/safe_write.h"

#include "frontend/files.h"
#include "prx/prx.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

bool Fail(std::string* whyNot, const std::string& why) {
    if (whyNot != nullptr) {
        *whyNot = why;
    }
    return false;
}

std::string LastError() { return std::strerror(errno); }

// A target may be replaced when it is absent, or when it is a file we could open for writing.
// Opening with "r+b" tests that without changing the file.
bool TargetIsReplaceable(const std::string& path, std::string* whyNot) {
    errno = 0;
    if (FileHandle(std::fopen(path.c_str(), "r+b"))) {
        return true;
    }
    if (errno == ENOENT) {
        return true;
    }
    return Fail(whyNot, LastError());
}

// Longest temporary file name made here; names of up to 255 bytes fit every host's folders.
constexpr size_t kLongestTemporaryName = 250;
constexpr int kTemporaryNameAttempts = 1000;

// Creates a new file beside the target, never one that exists (so never a file of someone
// else's), and opens it for writing. Only a name that is taken leads to the next attempt; any
// other failure is final and says why.
FileHandle CreateTemporaryFile(const std::string& target, std::string& temporary, std::string* whyNot) {
#ifdef _WIN32
    const size_t slash = target.find_last_of("/\\");
#else
    const size_t slash = target.rfind('/');
#endif
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A long target name gives a shortened temporary one, so that the name still fits the folder.
    const std::string stem = target.substr(0, nameStart) +
                             target.substr(nameStart, kLongestTemporaryName - 10);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = stem + ".tmp" + std::to_string(attempt);
#ifdef _WIN32
        const int fd = _open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                             _S_IREAD | _S_IWRITE);
#else
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
#endif
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            Fail(whyNot, LastError());
            return nullptr;
        }
#ifdef _WIN32
        FileHandle file(_fdopen(fd, "wb"));
#else
        FileHandle file(fdopen(fd, "wb"));
#endif
        GiveLargeBuffer(file);
        if (!file) {
            Fail(whyNot, LastError());
#ifdef _WIN32
            _close(fd);
#else
            close(fd);
#endif
            std::remove(temporary.c_str());
        }
        return file;
    }
    Fail(whyNot, "no free temporary name beside it");
    return nullptr;
}

// The new file gets the permission bits of the one it replaces.
void KeepPermissions(const std::string& target, const std::string& temporary) {
#ifndef _WIN32
    struct stat status;
    if (stat(target.c_str(), &status) == 0) {
        chmod(temporary.c_str(), status.st_mode & 07777);
    }
#else
    (void)target;
    (void)temporary;
#endif
}

// Puts `from` in the place of `to`, which may exist; on failure says why.
bool ReplaceFile(const std::string& from, const std::string& to, std::string& why) {
#ifdef _WIN32
    // rename() refuses an existing target on Windows; this replaces it in one step.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        return true;
    }
    why = "cannot replace it (Windows error " + std::to_string(GetLastError()) + ")";
    return false;
#else
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        return true;
    }
    why = LastError();
    return false;
#endif
}

}  // namespace

bool WriteFileSafely(const std::string& hostPath, const std::function<bool(FILE*)>& write,
                     std::string* whyNot) {
    if (!TargetIsReplaceable(hostPath, whyNot)) {
        return false;
    }
    std::string temporary;
    FileHandle file = CreateTemporaryFile(hostPath, temporary, whyNot);
    if (!file) {
        return false;
    }
    errno = 0;
    const bool written = write(file.get());
    const int writeError = written ? 0 : errno;
    const bool closed = CloseFile(file);
    const int closeError = errno;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        // A write that failed without a system error (one the writer refused) has no reason to give.
        return Fail(whyNot, !written ? (writeError != 0 ? std::strerror(writeError) : "")
                                     : std::strerror(closeError));
    }
    KeepPermissions(hostPath, temporary);
    std::string why;
    if (!ReplaceFile(temporary, hostPath, why)) {
        std::remove(temporary.c_str());
        return Fail(whyNot, why);
    }
    return true;
}

bool WriteArchiveSafely(const std::string& hostPath, const PRXResourceList& list, std::string* whyNot) {
    return WriteFileSafely(hostPath, [&](FILE* file) { return PRXWriteFile(file, list); }, whyNot);
}
