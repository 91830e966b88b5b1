#include "util/open_file.h"

#include <cerrno>

#ifndef _WIN32
#include <sys/stat.h>
#endif

FILE* OpenFileForReading(const std::string& hostPath) {
    FILE* file = std::fopen(hostPath.c_str(), "rb");
#ifndef _WIN32
    // POSIX hosts open a folder for reading; Windows refuses, and every host should.
    struct stat status;
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
#endif
    return file;
}
