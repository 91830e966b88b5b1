// The Windows host family.
#include "frontend/platform.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// Names reach the program in the ANSI code page, as the C library's own functions take them.
std::wstring Wide(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::vector<wchar_t> wide(static_cast<size_t>(length));
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    return std::wstring(wide.data());
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        default:
            return EIO;
    }
}

HANDLE HandleOf(FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

// _isatty() is also true for the NUL device; only a real console has a console mode.
bool IsConsole(DWORD standardHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

}  // namespace

const char kPathSeparators[] = "/\\";

// The standard library would read a narrow name byte by byte, as Latin-1, where the C library
// reads it in the ANSI code page.
std::filesystem::path FileSystemPath(const std::string& hostPath) { return std::filesystem::path(Wide(hostPath)); }

std::string HostPathOf(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    const int length = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::vector<char> text(static_cast<size_t>(length));
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
    return std::string(text.data());
}

bool StandardInputIsConsole() { return IsConsole(STD_INPUT_HANDLE); }

bool StandardOutputIsConsole() { return IsConsole(STD_OUTPUT_HANDLE); }

bool StandardErrorIsConsole() { return IsConsole(STD_ERROR_HANDLE); }

void TreatFileSizeLimitAsWriteError() {}  // Windows has no such limit

FILE* OpenExistingFileForReading(const std::string& hostPath) {
    FILE* file = std::fopen(hostPath.c_str(), "rb");
    // Windows refuses a folder as "permission denied"; say what it is, as other hosts do.
    if (file == nullptr && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(Wide(hostPath).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EISDIR;
        }
    }
    return file;
}

FILE* CreateNewFile(const std::string& hostPath) {
    const HANDLE handle = CreateFileW(Wide(hostPath).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        fd < 0 ? CloseHandle(handle) : _close(fd);
        DeleteFileW(Wide(hostPath).c_str());
        errno = error;
    }
    return file;
}

bool CanBeReadAtAnyPosition(FILE* file) { return GetFileType(HandleOf(file)) == FILE_TYPE_DISK; }

int64_t StreamPosition(FILE* file) { return _ftelli64(file); }

int64_t OpenFileLength(FILE* file) { return _filelengthi64(_fileno(file)); }

bool SyncFile(FILE* file) {
    if (FlushFileBuffers(HandleOf(file)) == 0) {
        errno = ErrnoOf(GetLastError());
        return false;
    }
    return true;
}

int ReasonWritingFailed(FILE* file, int reported) {
    // The C library reports a short write on a full disk with a stale or made-up errno; one more
    // byte at the end makes the system say what stands in the way.
    const HANDLE handle = HandleOf(file);
    LARGE_INTEGER none{};
    const char byte = 0;
    DWORD written = 0;
    if (SetFilePointerEx(handle, none, nullptr, FILE_END) != 0 && WriteFile(handle, &byte, 1, &written, nullptr) == 0) {
        return ErrnoOf(GetLastError());
    }
    return reported != 0 ? reported : EIO;
}

void CopyOwnerAndPermissions(const std::string&, FILE*) {}  // a new file inherits the folder's

OutputKind ExamineOutput(const std::string& hostPath, std::string& resolved) {
    resolved = hostPath;
    const std::wstring wide = Wide(hostPath);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        return link ? OutputKind::DanglingLink : OutputKind::Absent;
    }
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_DISK && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // A link: the new file goes where it points, and the link stays.
        wchar_t target[MAX_PATH * 4];
        const DWORD length = GetFinalPathNameByHandleW(handle, target, MAX_PATH * 4, FILE_NAME_NORMALIZED);
        if (length > 0 && length < MAX_PATH * 4) {
            const int narrow = WideCharToMultiByte(CP_ACP, 0, target, -1, nullptr, 0, nullptr, nullptr);
            std::vector<char> text(static_cast<size_t>(narrow > 0 ? narrow : 1));
            WideCharToMultiByte(CP_ACP, 0, target, -1, text.data(), narrow, nullptr, nullptr);
            resolved = text.data();
        }
    }
    CloseHandle(handle);
    if (type != FILE_TYPE_DISK) {
        return OutputKind::Device;  // NUL, CON, a named pipe
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? OutputKind::Folder : OutputKind::RegularFile;
}

bool ReplaceFileDurably(const std::string& from, const std::string& to, std::string& why) {
    // Write-through: the call returns once the new name is on the disk, as a folder's sync
    // makes sure elsewhere.
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return true;
    }
    why = "cannot replace it (Windows error " + std::to_string(GetLastError()) + ")";
    return false;
}

// The console's handler runs on a thread of its own while the program goes on; the names are
// kept ready in fixed slots, each published by a flag set once its name is complete.
namespace {

constexpr int kInterruptSlots = 4;
constexpr size_t kLongestPath = 32768;
struct InterruptSlot {
    std::atomic<bool> inUse{false};
    char path[kLongestPath];
    wchar_t widePath[kLongestPath];
};
InterruptSlot gInterruptSlots[kInterruptSlots];

BOOL WINAPI RemoveUnfinishedFilesAndEnd(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    for (InterruptSlot& slot : gInterruptSlots) {
        if (slot.inUse.load()) {
            // The program's files are opened so that they may be removed while open; the name
            // goes at once and the data when the process ends.
            DeleteFileW(slot.widePath);
        }
    }
    // Ended at once, as the console's own handler ends it, with its status; nothing else runs.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

}  // namespace

void RemoveUnfinishedFilesOnInterrupt() { SetConsoleCtrlHandler(RemoveUnfinishedFilesAndEnd, TRUE); }

bool RemoveIfInterrupted(const std::string& hostPath) {
    const std::wstring wide = Wide(hostPath);
    if (hostPath.size() >= kLongestPath || wide.empty() || wide.size() >= kLongestPath) {
        return false;
    }
    for (InterruptSlot& slot : gInterruptSlots) {
        if (!slot.inUse.load()) {
            std::memcpy(slot.path, hostPath.c_str(), hostPath.size() + 1);
            std::memcpy(slot.widePath, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
            slot.inUse.store(true);
            return true;
        }
    }
    return false;
}

void KeepIfInterrupted(const std::string& hostPath) {
    for (InterruptSlot& slot : gInterruptSlots) {
        if (slot.inUse.load() && hostPath == slot.path) {
            slot.inUse.store(false);
        }
    }
}
