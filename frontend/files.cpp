#include "frontend/files.h"

#include <cerrno>
#include <new>

#ifdef _WIN32
#include <filesystem>
#else
#include <sys/stat.h>
#endif

void FileCloser::operator()(FILE* file) const {
    std::fclose(file);
    delete[] buffer;
}

void GiveLargeBuffer(FileHandle& file) {
    if (!file || file.get_deleter().buffer != nullptr) {
        return;
    }
    char* buffer = new (std::nothrow) char[kFileBufferSize];
    if (buffer != nullptr && std::setvbuf(file.get(), buffer, _IOFBF, kFileBufferSize) == 0) {
        file.get_deleter().buffer = buffer;
    } else {
        delete[] buffer;  // the stream keeps the buffer it has
    }
}

FileHandle OpenFileForReading(const std::string& hostPath, bool largeBuffer) {
    FileHandle file(std::fopen(hostPath.c_str(), "rb"));
    if (largeBuffer) {
        GiveLargeBuffer(file);
    }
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
    GiveLargeBuffer(file);
    return file;
}

bool CloseFile(FileHandle& file) {
    char* buffer = file.get_deleter().buffer;
    file.get_deleter().buffer = nullptr;
    const bool closed = std::fclose(file.release()) == 0;
    delete[] buffer;
    return closed;
}
