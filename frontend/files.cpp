#include "frontend/files.h"

#include <cerrno>

#ifdef _WIN32
#include <filesystem>
#else
#include <sys/stat.h>
#endif

void FileCloser::operator()(FILE* file) const { std::fclose(file); }

void GiveLargeBuffer(FILE* file) {
    if (file != nullptr) {
        std::setvbuf(file, nullptr, _IOFBF, kFileBufferSize);
    }
}

FileHandle OpenFileForReading(const std::string& hostPath) {
    FileHandle file(std::fopen(hostPath.c_str(), "rb"));
    GiveLargeBuffer(file.get());
#ifndef _WIN32
    // POSIX hosts open a folder for reading; every host should refuse it.
    struct stat status;
    if (file && fstat(fileno(file.get()), &status) == 0 && S_ISDIR(status.st_mode)) {
        file.reset();
        errno = EISDIR;
    }
#else
    // Windows refuses a folder as "permission denied"; say what it is, as other hosts do.
    std::error_code ignored;
    if (!file && errno == EACCES && std::filesystem::is_directory(hostPath, ignored)) {
        errno = EISDIR;
    }
#endif
    return file;
}

FileHandle OpenFileForWriting(const std::string& hostPath) {
    FileHandle file(std::fopen(hostPath.c_str(), "wb"));
    GiveLargeBuffer(file.get());
    return file;
}

bool CloseFile(FileHandle& file) { return std::fclose(file.release()) == 0; }
