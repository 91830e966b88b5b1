#include "util/safe_write.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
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
    if (FILE* existing = std::fopen(path.c_str(), "r+b")) {
        std::fclose(existing);
        return true;
    }
    if (errno == ENOENT) {
        return true;
    }
    return Fail(whyNot, LastError());
}

bool Exists(const std::string& path) {
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::fclose(file);
        return true;
    }
    return errno != ENOENT;
}

// A name beside the target that nothing else uses yet.
std::string UnusedTemporaryName(const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        std::string candidate = path + ".tmp" + std::to_string(attempt);
        if (!Exists(candidate)) {
            return candidate;
        }
    }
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
    const std::string temporary = UnusedTemporaryName(hostPath);
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return Fail(whyNot, LastError());
    }
    const bool written = write(file);
    const int writeError = std::ferror(file) ? errno : 0;
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    if (!written || !closed) {
        std::remove(temporary.c_str());
        return Fail(whyNot, std::strerror(!written && writeError != 0 ? writeError
                                          : !closed                    ? closeError
                                                                       : EIO));
    }
    std::string why;
    if (!ReplaceFile(temporary, hostPath, why)) {
        std::remove(temporary.c_str());
        return Fail(whyNot, why);
    }
    return true;
}
