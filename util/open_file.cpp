#include "util/open_file.h"

#include <cerrno>

#ifdef _WIN32
#include <filesystem>
#else
#include <sys/stat.h>
#endif

FILE* OpenFileForReading(const std::string& hostPath) {
    FILE* file = std::fopen(hostPath.c_str(), "rb");
#ifndef _WIN32
    // POSIX hosts open a folder for reading; every host should refuse it.
    struct stat status;
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
#else
    // Windows refuses a folder as "permission denied"; say what it is, as other hosts do.
    std::error_code ignored;
    if (file == nullptr && errno == EACCES && std::filesystem::is_directory(hostPath, ignored)) {
        errno = EISDIR;
    }
#endif
    return file;
}
