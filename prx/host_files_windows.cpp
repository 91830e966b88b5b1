#include "prx/host_files.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Names are UTF-8 inside the program; Windows takes them as UTF-16. An absolute path with
// backslashes alone, free of "." and ".." parts, that is too long for the old limit gets the
// prefix that lifts it, for a Windows that does not honour the manifest's long-path setting.
std::wstring Wide(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    const bool drive = wide.size() > 3 && wide[1] == L':' && wide[2] == L'\\';
    if (wide.size() < MAX_PATH || !drive || wide.find(L'/') != std::wstring::npos ||
        wide.find(L"\\.\\") != std::wstring::npos || wide.find(L"\\..\\") != std::wstring::npos) {
        return wide;
    }
    return L"\\\\?\\" + wide;
}

HANDLE HandleOf(FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        default:
            return EIO;
    }
}

}  // namespace

FILE* PRXOpenFileForReading(const std::string& hostPath) {
    FILE* file = _wfopen(Wide(hostPath).c_str(), L"rb");
    // Windows refuses a folder as "permission denied"; say what it is, as other hosts do.
    if (file == nullptr && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(Wide(hostPath).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EISDIR;
        }
    }
    return file;
}

FILE* PRXOpenFileForOverwriting(const std::string& hostPath) {
    // fopen() would not let the file be removed while open.
    const HANDLE handle = CreateFileW(Wide(hostPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
    }
    return file;
}

FILE* PRXOpenFileForUpdating(const std::string& hostPath) { return _wfopen(Wide(hostPath).c_str(), L"r+b"); }

bool PRXRemoveFile(const std::string& hostPath) { return _wremove(Wide(hostPath).c_str()) == 0; }

int64_t PRXHostFileLength(FILE* file) {
    if (GetFileType(HandleOf(file)) != FILE_TYPE_DISK) {
        return -1;
    }
    LARGE_INTEGER size;
    return GetFileSizeEx(HandleOf(file), &size) != 0 ? static_cast<int64_t>(size.QuadPart) : -1;
}

int64_t PRXHostReadAt(FILE* file, int64_t position, void* into, size_t count) {
    // A read with an offset of its own; the C library's stream is not read from, so the handle's
    // own position that such a read moves is of no concern.
    auto* bytes = static_cast<char*>(into);
    size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        const int64_t offset = position + static_cast<int64_t>(done);
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD piece = count - done > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count - done);
        DWORD read = 0;
        if (ReadFile(HandleOf(file), bytes + done, piece, &read, &at) == 0) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            errno = ErrnoOf(error);
            return -1;
        }
        if (read == 0) {
            break;
        }
        done += read;
    }
    return static_cast<int64_t>(done);
}

int64_t PRXHostKernelCopy(FILE*, int64_t, FILE*, int64_t) {
    errno = ENOSYS;
    return -1;
}
