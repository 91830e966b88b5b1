#include "prx/host_files.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

FILE* PRXOpenFileForOverwriting(const std::string& hostPath) {
    // Names reach the program in the ANSI code page, as the C library's own functions take them.
    const int length = MultiByteToWideChar(CP_ACP, 0, hostPath.c_str(), -1, nullptr, 0);
    std::vector<wchar_t> wide(static_cast<size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, hostPath.c_str(), -1, wide.data(), length);
    // fopen() would not let the file be removed while open.
    const HANDLE handle = CreateFileW(wide.data(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
                : error == ERROR_DISK_FULL                                      ? ENOSPC
                                                                                : EACCES;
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
