// The Windows host family.
#include "util/host.h"

#include "util/interrupt_slots.h"
#include "util/text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

namespace {

// Text inside the program is UTF-8; Windows takes names as UTF-16.
std::wstring WideText(const std::string& text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

std::string Utf8(const wchar_t* wide, size_t count) {
    if (count == 0) {
        return std::string();
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(count), &text[0], length, nullptr, nullptr);
    return text;
}

// A name as the wide file functions take it. An absolute path with backslashes alone, free of
// "." and ".." parts, that is too long for the old limit gets the prefix that lifts it, for a
// Windows that does not honour the manifest's long-path setting.
std::wstring Wide(const std::string& text) {
    std::wstring wide = WideText(text);
    const bool drive = wide.size() > 3 && wide[1] == L':' && wide[2] == L'\\';
    if (wide.size() < MAX_PATH || !drive || wide.find(L'/') != std::wstring::npos ||
        wide.find(L"\\.\\") != std::wstring::npos || wide.find(L"\\..\\") != std::wstring::npos) {
        return wide;
    }
    return L"\\\\?\\" + wide;
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_INVALID_NAME:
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

FILE* PRXOpenFileForReading(const std::string& hostPath) {
    FILE* file = _wfopen(Wide(hostPath).c_str(), L"rb");
    // No Windows name holds '*' or '?': such a name, a wildcard that matched nothing, names no
    // file, though the C library calls it an invalid argument.
    if (file == nullptr && errno == EINVAL && hostPath.find_first_of("*?") != std::string::npos) {
        errno = ENOENT;
    }
    // Windows refuses a folder as "permission denied"; say what it is, as other hosts do.
    if (file == nullptr && errno == EACCES) {
        const DWORD attributes = GetFileAttributesW(Wide(hostPath).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            errno = EISDIR;
        }
    }
    return file;
}

FILE* OpenFileBeingWritten(const std::string& hostPath) {
    // fopen() would not let the writer remove it while this is open.
    const HANDLE handle = CreateFileW(Wide(hostPath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        _close(fd);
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

namespace {

// The file system controls of block cloning (ReFS), which the toolchain's headers may lack.
constexpr DWORD kGetIntegrityInformation = 0x0009027C;  // FSCTL_GET_INTEGRITY_INFORMATION
constexpr DWORD kSetIntegrityInformation = 0x0009C280;  // FSCTL_SET_INTEGRITY_INFORMATION
constexpr DWORD kDuplicateExtents = 0x00098344;         // FSCTL_DUPLICATE_EXTENTS_TO_FILE
struct IntegrityInformation {
    WORD checksumAlgorithm;
    WORD reserved;
    DWORD flags;
    DWORD checksumChunkSizeInBytes;
    DWORD clusterSizeInBytes;
};
struct IntegrityChange {
    WORD checksumAlgorithm;
    WORD reserved;
    DWORD flags;
};
struct DuplicateExtents {
    HANDLE fileHandle;
    LARGE_INTEGER sourceFileOffset;
    LARGE_INTEGER targetFileOffset;
    LARGE_INTEGER byteCount;
};

bool SetLength(HANDLE file, int64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

}  // namespace

bool PRXHostCloneFile(FILE* from, FILE* to) {
    if (std::fflush(to) != 0) {
        return false;
    }
    const HANDLE source = HandleOf(from);
    const HANDLE target = HandleOf(to);
    LARGE_INTEGER length{};
    IntegrityInformation integrity{};
    DWORD returned = 0;
    // Only a file system that keeps integrity information (ReFS) clones blocks; the two files must
    // keep it alike.
    if (GetFileSizeEx(source, &length) == 0 || length.QuadPart <= 0 ||
        DeviceIoControl(source, kGetIntegrityInformation, nullptr, 0, &integrity, sizeof integrity, &returned,
                        nullptr) == 0 ||
        integrity.clusterSizeInBytes == 0) {
        return false;
    }
    IntegrityChange change{integrity.checksumAlgorithm, 0, integrity.flags};
    if (DeviceIoControl(target, kSetIntegrityInformation, &change, sizeof change, nullptr, 0, &returned, nullptr) == 0 ||
        !SetLength(target, length.QuadPart)) {
        return false;
    }
    // Whole clusters, the last one reaching past the end, in pieces of less than 4 GiB.
    const int64_t cluster = integrity.clusterSizeInBytes;
    const int64_t largest = (int64_t{1} << 31) / cluster * cluster;
    for (int64_t done = 0; done < length.QuadPart;) {
        const int64_t piece = std::min(length.QuadPart - done, largest);
        DuplicateExtents extents{};
        extents.fileHandle = source;
        extents.sourceFileOffset.QuadPart = done;
        extents.targetFileOffset.QuadPart = done;
        extents.byteCount.QuadPart = (piece + cluster - 1) / cluster * cluster;
        if (DeviceIoControl(target, kDuplicateExtents, &extents, sizeof extents, nullptr, 0, &returned, nullptr) == 0) {
            SetLength(target, 0);
            return false;
        }
        done += piece;
    }
    // A stream that cannot be moved to its end fails the length check when the file is finished.
    (void)_fseeki64(to, 0, SEEK_END);
    return true;
}

const char kPathSeparators[] = "/\\";
const char kPreferredSeparator = '\\';
const char kTextLineEnd[] = "\r\n";

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(Utf8(wide[i], wcslen(wide[i])));
    }
    LocalFree(wide);
    return arguments;
}

namespace {

// The files of `folder` (as typed, with its separator, or empty) whose names match `pattern` as
// a Unix shell matches them: without regard to case, as Windows names go, and a leading dot only
// when the pattern has one.
std::vector<std::string> FilesMatching(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide(folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    const std::string lowered = strtolower(pattern);
    do {
        const std::string name = Utf8(found.cFileName, wcslen(found.cFileName));
        if (name == "." || name == ".." || (name[0] == '.' && pattern[0] != '.')) {
            continue;
        }
        if (MatchWithWildcards(strtolower(name), lowered)) {
            names.push_back(folder + name);
        }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> ExpandWildcardArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> expanded;
    for (const std::string& argument : arguments) {
        const size_t slash = argument.find_last_of(kPathSeparators);
        const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        const std::string pattern = argument.substr(nameStart);
        const bool wild = pattern.find_first_of("*?") != std::string::npos;
        if (!wild || GetFileAttributesW(Wide(argument).c_str()) != INVALID_FILE_ATTRIBUTES) {
            expanded.push_back(argument);
            continue;
        }
        const std::vector<std::string> matches = FilesMatching(argument.substr(0, nameStart), pattern);
        if (matches.empty()) {
            expanded.push_back(argument);
        }
        expanded.insert(expanded.end(), matches.begin(), matches.end());
    }
    return expanded;
}

std::string DisplayPath(const std::string& path) {
    std::string shown = path;
    std::replace(shown.begin(), shown.end(), '/', '\\');
    return shown;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // A folder typed with its separator at the end is not given a second one.
    if (folder.empty() || folder.find_last_of(kPathSeparators) == folder.size() - 1) {
        return folder + name;
    }
    return folder + "\\" + name;
}

bool StandardInputIsConsole() { return IsConsole(STD_INPUT_HANDLE); }

bool StandardOutputIsConsole() { return IsConsole(STD_OUTPUT_HANDLE); }

bool StandardErrorIsConsole() { return IsConsole(STD_ERROR_HANDLE); }

void KeepFreedMemoryForReuse() {}

// Windows gives large pages only to a program holding a privilege that players do not grant.
void PrepareForFilling(void*, size_t) {}

namespace {

// Large pages are given only to an account holding the privilege to lock memory, which a player
// may have been granted; the privilege is then switched on for this program, once.
SIZE_T LargePageSize() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        return 0;
    }
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool held = LookupPrivilegeValueW(nullptr, L"SeLockMemoryPrivilege", &privileges.Privileges[0].Luid) &&
                      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                      GetLastError() == ERROR_SUCCESS;  // not ERROR_NOT_ALL_ASSIGNED: the account lacks it
    CloseHandle(token);
    return held ? GetLargePageMinimum() : 0;
}

}  // namespace

void* MapLargePiece(size_t& length) {
    static const SIZE_T large = LargePageSize();
    if (large == 0 || length > SIZE_MAX - large) {
        return nullptr;  // as before: the heap's own pages
    }
    const size_t rounded = (length + large - 1) / large * large;
    // Large pages are committed whole when given: nothing faults at the first touch.
    void* piece = VirtualAlloc(nullptr, rounded, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
    if (piece != nullptr) {
        length = rounded;
    }
    return piece;
}

void UseBinaryStandardOutput() { _setmode(1, _O_BINARY); }
void UseBinaryStandardInput() { _setmode(0, _O_BINARY); }

namespace {

CRITICAL_SECTION& InterruptLock();

// UTF-8 text to a console as UTF-16. A character split between two writes waits in `pending`
// for the rest of its bytes. False with errno when the console refuses.
// The console's handler of Ctrl-C runs beside the program and says what the interruption left
// in a line of its own: with the lock it takes, the program writes nothing more once that line
// has begun, which would run into it or leave a line without its end for the prompt after it.
bool WriteToConsole(HANDLE console, std::string& pending, const char* bytes, size_t count) {
    struct Locked {
        Locked() { EnterCriticalSection(&InterruptLock()); }
        ~Locked() { LeaveCriticalSection(&InterruptLock()); }
    } locked;
    pending.append(bytes, count);
    // The end of the last whole character: a lead byte whose sequence is still short stays.
    size_t whole = pending.size();
    for (size_t back = 1; back <= 3 && back <= pending.size(); ++back) {
        const auto byte = static_cast<unsigned char>(pending[pending.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: look further back for its lead
        }
        const size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (needed > back) {
            whole = pending.size() - back;
        }
        break;
    }
    const std::wstring wide = WideText(pending.substr(0, whole));
    pending.erase(0, whole);
    size_t done = 0;
    while (done < wide.size()) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 16384));
        if (WriteConsoleW(console, wide.data() + done, piece, &written, nullptr) == 0 || written == 0) {
            errno = ErrnoOf(GetLastError());
            return false;
        }
        done += written;
    }
    return true;
}

std::string gPendingStandardOutput;

// A standard stream's buffer while it is a console. Standard error, written piece by piece,
// goes out a line at a time (or up to a carriage return, as the progress bar redraws), so that
// the console draws each line whole; standard output goes out whenever it is flushed, as before
// a prompt.
class ConsoleBuffer : public std::streambuf {
public:
    ConsoleBuffer(DWORD standardHandle, bool wholeLines) : standardHandle_(standardHandle), wholeLines_(wholeLines) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            text_ += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        text_.append(bytes, static_cast<size_t>(count));
        return count;
    }
    int sync() override {
        const size_t lineEnd = text_.find_last_of("\n\r");
        return WriteUpTo(!wholeLines_ ? text_.size() : lineEnd == std::string::npos ? 0 : lineEnd + 1) ? 0 : -1;
    }

private:
    bool WriteUpTo(size_t end) {
        const bool written = end == 0 || WriteToConsole(GetStdHandle(standardHandle_), pending_, text_.data(), end);
        text_.erase(0, end);
        return written;
    }
    DWORD standardHandle_;
    bool wholeLines_;
    std::string text_;
    std::string pending_;
};

}  // namespace

// To a file or a pipe in text mode, as the C library's standard output is: line ends become
// CR LF. A console takes the text whole, as UTF-16.
long WriteToStandardOutput(const char* bytes, size_t count) {
    if (StandardOutputIsConsole()) {
        return WriteToConsole(GetStdHandle(STD_OUTPUT_HANDLE), gPendingStandardOutput, bytes, count)
                   ? static_cast<long>(count)
                   : -1;
    }
    return _write(1, bytes, static_cast<unsigned>(count));
}

// The buffers are never freed: the streams are flushed through them as the program ends, after
// any object of this file would be gone.
void ShowConsoleTextAsUnicode() {
    if (StandardOutputIsConsole()) {
        std::cout.flush();
        std::cout.rdbuf(new ConsoleBuffer(STD_OUTPUT_HANDLE, false));
    }
    if (StandardErrorIsConsole()) {
        std::cerr.rdbuf(new ConsoleBuffer(STD_ERROR_HANDLE, true));
    }
}

std::string HostPath(const std::string& gamePath) { return gamePath; }  // backslashes are the host's own

void TreatFileSizeLimitAsWriteError() {}  // Windows has no such limit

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

// Windows starts writing a file's bytes behind its writer by itself.
void StartWriteback(FILE*, int64_t, int64_t) {}

bool SyncFolderEntries(const std::string& folder) {
    const HANDLE handle = CreateFileW(Wide(folder).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return false;
    }
    const bool flushed = FlushFileBuffers(handle) != 0;
    const DWORD error = GetLastError();
    CloseHandle(handle);
    // A file system that cannot flush a folder (as some cannot sync one elsewhere) journals it.
    if (!flushed && error != ERROR_INVALID_FUNCTION && error != ERROR_ACCESS_DENIED && error != ERROR_INVALID_PARAMETER) {
        errno = ErrnoOf(error);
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
            resolved = Utf8(target, length);
        }
    }
    CloseHandle(handle);
    if (type != FILE_TYPE_DISK) {
        return OutputKind::Device;  // NUL, CON, a named pipe
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? OutputKind::Folder : OutputKind::RegularFile;
}

bool RenameOntoTarget(const std::string& from, const std::string& to, bool durable, std::string& why) {
    // Write-through: the call returns once the new name is on the disk, as a folder's sync
    // makes sure elsewhere.
    const DWORD flags = MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0);
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), flags) != 0) {
        return true;
    }
    why = std::strerror(ErrnoOf(GetLastError()));
    return false;
}

bool CopyModificationTime(const std::string& from, const std::string& to) {
    const HANDLE source = CreateFileW(Wide(from).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return false;
    }
    FILETIME created;
    FILETIME accessed;
    FILETIME written;
    const bool read = GetFileTime(source, &created, &accessed, &written) != 0;
    CloseHandle(source);
    if (!read) {
        errno = EIO;
        return false;
    }
    const HANDLE target = CreateFileW(Wide(to).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
        return false;
    }
    const bool set = SetFileTime(target, nullptr, &accessed, &written) != 0;
    CloseHandle(target);
    if (!set) {
        errno = EIO;
    }
    return set;
}

int WhyFileCannotBeMoved(const std::string& hostPath) {
    // Asking for the right to delete is refused while another program holds the file open
    // without sharing that right, as a rename would be.
    const HANDLE handle = CreateFileW(Wide(hostPath).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? EBUSY : ErrnoOf(error);
    }
    CloseHandle(handle);
    return 0;
}

bool MakeHiddenFolderBeside(const std::string& target, std::string& made) {
    std::string path = target;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    const size_t slash = path.find_last_of(kPathSeparators);
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // A long name is shortened, so that the hidden one still fits the folder.
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1, 200);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t mixed = (static_cast<uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount64();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string letters;
        for (int i = 0; i < 6; ++i) {
            mixed = mixed * 6364136223846793005ull + 1442695040888963407ull;
            letters += kLetters[(mixed >> 33) % 36];
        }
        made = folder + "." + name + ".prx-unpack-" + letters;
        if (CreateDirectoryW(Wide(made).c_str(), nullptr) != 0) {
            SetFileAttributesW(Wide(made).c_str(), FILE_ATTRIBUTE_HIDDEN);
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    errno = ErrnoOf(GetLastError());
    made.clear();
    return false;
}

bool RenameFolderOntoTarget(const std::string& from, const std::string& to, bool durable, std::string& why) {
    // A folder is never moved onto another: an empty one there goes first.
    const DWORD there = GetFileAttributesW(Wide(to).c_str());
    if (there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        RemoveDirectoryW(Wide(to).c_str());
    }
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), durable ? MOVEFILE_WRITE_THROUGH : 0) == 0) {
        why = std::strerror(ErrnoOf(GetLastError()));
        return false;
    }
    SetFileAttributesW(Wide(to).c_str(), FILE_ATTRIBUTE_NORMAL);
    return true;
}

void RemoveFolderAndFiles(const std::string& hostPath) {
    const std::string form = RemovableFormOf(hostPath);
    if (!form.empty()) {
        RemoveFolderNow(form.c_str());
    }
}

bool RemoveEmptyFolder(const std::string& hostPath) {
    if (RemoveDirectoryW(Wide(hostPath).c_str()) != 0) {
        return true;
    }
    errno = GetLastError() == ERROR_DIR_NOT_EMPTY ? ENOTEMPTY : EACCES;
    return false;
}

EditLock::~EditLock() {
    if (handle_ != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

// A file open on Windows cannot be replaced, so the lock is a file of its own beside the target,
// made only where none is, and removed by the system as the handle closes: when the edit ends,
// or the program, however it ends.
bool EditLock::Take(const std::string& hostPath, std::string& why) {
    // A long name gives a shortened lock's name, so that it still fits the folder.
    const size_t slash = hostPath.find_last_of(kPathSeparators);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string lock = hostPath.substr(0, nameStart) + hostPath.substr(nameStart, 240) + ".lock";
    const HANDLE handle = CreateFileW(Wide(lock).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // In a folder that is not there no other program can change the archive either; the
        // write that follows fails with its own reason.
        if (error == ERROR_PATH_NOT_FOUND) {
            return true;
        }
        // One that is being removed, as its program ends, is refused as taken too.
        const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ||
                           error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        why = taken ? "another program is changing it" : std::strerror(ErrnoOf(error));
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(handle);
    return true;
}

// The console's handler runs on a thread of its own while the program goes on. One lock is taken
// by the handler and by the program around making and naming a file, removing one and putting one
// in place: the handler then never comes between the two halves of such a step.
namespace {

std::atomic<bool> gIgnoringInterrupts{false};
// The handler waits for the lock: the program lets it go first (see TakeInterruptLock).
std::atomic<bool> gInterruptWaiting{false};
thread_local int tLockDepth = 0;  // how often this thread holds the lock

// A lock the same thread may take again, as a step inside another step does.
CRITICAL_SECTION& InterruptLock() {
    struct Lock {
        Lock() { InitializeCriticalSection(&section); }
        CRITICAL_SECTION section;
    };
    static Lock lock;
    return lock.section;
}

BOOL WINAPI RemoveUnfinishedFilesAndEnd(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    gInterruptWaiting.store(true);
    EnterCriticalSection(&InterruptLock());
    if (gIgnoringInterrupts.load()) {
        gInterruptWaiting.store(false);
        LeaveCriticalSection(&InterruptLock());
        return TRUE;
    }
    if (LineOpenWhenInterrupted()) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), "\r\n", 2, &written, nullptr);
    }
    RemoveNamedFilesNow();
    size_t length = 0;
    const char* line = LineToSayWhenInterrupted(length);
    if (length > 0) {
        // The bytes as they are: the line is plain ASCII, each '\n' written as a console line end,
        // and each run of text between them in one write, as a console shows a line written whole.
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD written = 0;
        for (size_t start = 0; start < length;) {
            size_t end = start;
            while (end < length && line[end] != '\n') {
                ++end;
            }
            if (end > start) {
                WriteFile(out, line + start, static_cast<DWORD>(end - start), &written, nullptr);
            }
            if (end < length) {
                WriteFile(out, "\r\n", 2, &written, nullptr);
            }
            start = end + 1;
        }
    }
    // Ended at once, as the console's own handler ends it, with its status; nothing else runs,
    // and the lock stays taken so that the program makes no file meanwhile.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// A critical section is not fair: a program that lets go of the lock and takes it again at once
// would take it back before the handler's thread ran each time, and a Ctrl-C would land only once
// the work is done. So a step that takes the lock first lets a waiting interruption in; not for
// long, so that a thread the program waits for while it holds the lock is never stopped for good.
void TakeInterruptLock() {
    for (int waited = 0; tLockDepth == 0 && gInterruptWaiting.load() && waited < 200; ++waited) {
        Sleep(1);
    }
    EnterCriticalSection(&InterruptLock());
    ++tLockDepth;
}

void LetGoOfInterruptLock() {
    --tLockDepth;
    LeaveCriticalSection(&InterruptLock());
}

}  // namespace

void RemoveUnfinishedFilesOnInterrupt() {
    InterruptLock();  // made before the handler could need it
    SetConsoleCtrlHandler(RemoveUnfinishedFilesAndEnd, TRUE);
}

// A name is removed by its UTF-16 form, within the longest the wide file functions take.
std::string RemovableFormOf(const std::string& hostPath) {
    const std::wstring wide = Wide(hostPath);
    if (hostPath.size() >= 32768 || wide.empty() || wide.size() >= 32768) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
}

// The program's files are opened so that they may be removed while open; the name goes at once
// and the data when the process ends. A file being written may refuse for a moment as shared
// (wine has been seen to, while its writer is busy), so the removal is tried again for a while.
void RemoveFileNow(const char* form) {
    const auto* name = reinterpret_cast<const wchar_t*>(form);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (DeleteFileW(name) != 0 || GetLastError() != ERROR_SHARING_VIOLATION) {
            return;
        }
        Sleep(10);
    }
}

// The handler runs on a thread of its own, where the wide file functions may be called. No file
// of the folder is open meanwhile (WritingIntoHiddenFolder), so each goes at once.
void RemoveFolderNow(const char* form) {
    const std::wstring folder(reinterpret_cast<const wchar_t*>(form));
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") {
                const std::wstring file = folder + L"\\" + name;
                RemoveFileNow(reinterpret_cast<const char*>(file.c_str()));
            }
        } while (FindNextFileW(search, &found) != 0);
        FindClose(search);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (RemoveDirectoryW(folder.c_str()) != 0 || GetLastError() != ERROR_DIR_NOT_EMPTY) {
            return;
        }
        Sleep(10);
    }
}

void IgnoreInterruptsFromNowOn() { gIgnoringInterrupts.store(true); }

WritingIntoHiddenFolder::WritingIntoHiddenFolder() { TakeInterruptLock(); }

WritingIntoHiddenFolder::~WritingIntoHiddenFolder() { LetGoOfInterruptLock(); }

InterruptsHeld::InterruptsHeld() : saved_{} { TakeInterruptLock(); }

InterruptsHeld::~InterruptsHeld() { LetGoOfInterruptLock(); }

// The console's handler runs on a thread of its own and takes the lock InterruptsHeld holds.
void LeaveInterruptsToOtherThreads() {}

void KeepRunningWhenConnectionsClose() {}  // a closed socket is an error on Windows, never a signal

void OpenInBrowser(const std::string& url, void (*whenNoBrowser)()) {
    // The shell gives back a value above 32 when it found a program to show the address.
    const HINSTANCE opened = ShellExecuteW(nullptr, L"open", WideText(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<intptr_t>(opened) <= 32) {
        whenNoBrowser();
    }
}

std::string WritePrivateFile(const std::string& prefix, const std::string& suffix, const std::string& contents) {
    // The user's own temporary folder, which their profile's permissions keep from other users.
    wchar_t folder[MAX_PATH + 2];
    const DWORD length = GetTempPathW(MAX_PATH + 2, folder);
    if (length == 0 || length > MAX_PATH + 1) {
        return "";
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = prefix + RandomLetters(12);
        const std::string path = Utf8(folder, length) + name + suffix;
        const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) {
                continue;
            }
            return "";
        }
        DWORD written = 0;
        const bool whole = WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) != 0 &&
                           written == contents.size();
        if (CloseHandle(file) == 0 || !whole) {
            DeleteFileW(Wide(path).c_str());
            return "";
        }
        return path;
    }
    return "";
}

std::error_code ListHostFolder(const std::string& hostPath, std::vector<FolderEntry>& entries) {
    // The wide search takes a deep folder by its long-path form, where the standard library's
    // listing of one past the old limit lists another folder.
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(Wide(JoinPath(hostPath, "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return {ErrnoOf(GetLastError()), std::generic_category()};
    }
    do {
        const std::string name = Utf8(found.cFileName, wcslen(found.cFileName));
        if (name != "." && name != "..") {
            entries.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0});
        }
    } while (FindNextFileW(search, &found) != 0);
    const DWORD ended = GetLastError();
    FindClose(search);
    return ended == ERROR_NO_MORE_FILES ? std::error_code() : std::error_code(ErrnoOf(ended), std::generic_category());
}
