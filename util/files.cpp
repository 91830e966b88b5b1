#include "util/files.h"

#include <cerrno>
#include <new>

#include "util/host.h"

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
    FileHandle file(PRXOpenFileForReading(hostPath));
    if (largeBuffer) {
        GiveLargeBuffer(file);
    }
    return file;
}

FileHandle OpenFileForWriting(const std::string& hostPath) {
    FileHandle file(PRXOpenFileForOverwriting(hostPath));
    GiveLargeBuffer(file);
    return file;
}

bool WriteWhole(FILE* file, const void* bytes, size_t length, int& error) {
    errno = 0;
    if (length == 0 || std::fwrite(bytes, 1, length, file) == length) {
        error = 0;
        return true;
    }
    error = errno;
    return false;
}

bool FlushFile(FILE* file) {
    // Some C libraries report a failed final flush from fflush but not from fclose, so the
    // flush is asked for on its own; a stream that failed earlier keeps its error flag.
    if (std::fflush(file) != 0) {
        return false;
    }
    if (std::ferror(file)) {
        errno = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool CloseFile(FileHandle& file) {
    char* buffer = file.get_deleter().buffer;
    file.get_deleter().buffer = nullptr;
    FILE* stream = file.release();
    const bool flushed = FlushFile(stream);
    const int flushError = errno;
    const bool closed = std::fclose(stream) == 0;
    delete[] buffer;
    if (!flushed) {
        errno = flushError;
    }
    return flushed && closed;
}
