// The host family of Linux, the BSDs and macOS.
#include "util/host.h"

#include "util/interrupt_slots.h"
#include "util/memory_files.h"
#include "util/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <spawn.h>
#include <fcntl.h>
#include <pthread.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

// The failure seam (host.h): counted operations, and streams whose reads and writes are counted.
namespace {

#ifdef PRX_FAILURE_SEAM
// The installer reads files on threads of its own too: the count and the streams are shared.
std::mutex gSeamLock;
long gFailFrom = 0;  // 0: nothing is counted
unsigned gFailKinds = 0;
int gFailError = 0;
long gCounted = 0;
long gFailed = 0;

bool SeamFails(FileOperation kind) {
    const std::lock_guard<std::mutex> held(gSeamLock);
    if (gFailFrom == 0 || (gFailKinds & kind) == 0 || ++gCounted < gFailFrom) {
        return false;
    }
    ++gFailed;
    errno = gFailError;
    return true;
}

// A stream over a descriptor whose every read and write passes the count (glibc's fopencookie).
struct SeamStream {
    int fd;
    FILE* stream;
};
std::vector<SeamStream*> gSeamStreams;  // for Descriptor: such a stream has no fileno

ssize_t SeamRead(void* cookie, char* into, size_t count) {
    if (SeamFails(kFileRead)) {
        return -1;
    }
    return read(static_cast<SeamStream*>(cookie)->fd, into, count);
}

// A failed write gives 0, never -1, with errno set: the C library takes what a cookie's write
// gives as a count, and one of its paths takes -1 for the largest count there is, then copies
// past the caller's bytes.
ssize_t SeamWrite(void* cookie, const char* from, size_t count) {
    if (SeamFails(kFileWrite)) {
        return 0;
    }
    size_t done = 0;
    while (done < count) {
        const ssize_t written = write(static_cast<SeamStream*>(cookie)->fd, from + done, count - done);
        if (written < 0 && errno != EINTR) {
            return static_cast<ssize_t>(done);
        }
        done += written > 0 ? static_cast<size_t>(written) : 0;
    }
    return static_cast<ssize_t>(done);
}

int SeamSeek(void* cookie, off64_t* offset, int whence) {
    const off64_t at = lseek64(static_cast<SeamStream*>(cookie)->fd, *offset, whence);
    if (at < 0) {
        return -1;
    }
    *offset = at;
    return 0;
}

int SeamClose(void* cookie) {
    auto* seam = static_cast<SeamStream*>(cookie);
    {
        const std::lock_guard<std::mutex> held(gSeamLock);
        gSeamStreams.erase(std::find(gSeamStreams.begin(), gSeamStreams.end(), seam));
    }
    const int closed = close(seam->fd);
    delete seam;
    return closed;
}

// The seam's watch (host.h): what was done to the host's files, in order, while it watches.
bool gWatching = false;
std::vector<SeenFileOperation> gSeen;

std::string Identity(const struct stat& status) {
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

bool Watching() {
    const std::lock_guard<std::mutex> held(gSeamLock);
    return gWatching;
}

void Saw(SeenFileOperation seen) {
    const std::lock_guard<std::mutex> held(gSeamLock);
    if (gWatching) {
        gSeen.push_back(std::move(seen));
    }
}

void SeeFileSynced(int descriptor) {
    struct stat status;
    if (Watching() && fstat(descriptor, &status) == 0) {
        Saw({kFileSync, "", Identity(status), ""});
    }
}

void SeeFolderSynced(int descriptor, const std::string& folder) {
    struct stat status;
    if (Watching() && fstat(descriptor, &status) == 0) {
        Saw({kFolderSync, folder, Identity(status), ""});
    }
}

// While the seam counts, a file just opened is given back as a stream through it.
bool SeamCounts() {
    const std::lock_guard<std::mutex> held(gSeamLock);
    return gFailFrom != 0;
}

FILE* Counted(FILE* file, const char* mode) {
    if (file == nullptr || !SeamCounts()) {
        return file;
    }
    auto* seam = new SeamStream{dup(fileno(file)), nullptr};
    std::fclose(file);
    seam->stream = fopencookie(seam, mode, {SeamRead, SeamWrite, SeamSeek, SeamClose});
    if (seam->fd < 0 || seam->stream == nullptr) {
        close(seam->fd);
        delete seam;
        return nullptr;
    }
    const std::lock_guard<std::mutex> held(gSeamLock);
    gSeamStreams.push_back(seam);
    return seam->stream;
}

int Descriptor(FILE* file) {
    const std::lock_guard<std::mutex> held(gSeamLock);
    for (const SeamStream* seam : gSeamStreams) {
        if (seam->stream == file) {
            return seam->fd;
        }
    }
    return fileno(file);
}
#else
constexpr bool SeamFails(unsigned) { return false; }
void SeeFileSynced(int) {}
void SeeFolderSynced(int, const std::string&) {}
FILE* Counted(FILE* file, const char*) { return file; }
int Descriptor(FILE* file) { return fileno(file); }
#endif

}  // namespace

#ifdef PRX_FAILURE_SEAM
void FailFileOperationsFrom(long nth, unsigned kinds, int error) {
    const std::lock_guard<std::mutex> held(gSeamLock);
    gFailFrom = nth;
    gFailKinds = kinds;
    gFailError = error;
    gCounted = 0;
    gFailed = 0;
}

long FileOperationsFailed() {
    const std::lock_guard<std::mutex> held(gSeamLock);
    return gFailed;
}

bool FileOperationsCounted() { return SeamCounts(); }

bool FileOperationFails(FileOperation kind) { return SeamFails(kind); }

void WatchFileOperations(bool on) {
    const std::lock_guard<std::mutex> held(gSeamLock);
    gWatching = on;
    if (on) {
        gSeen.clear();
    }
}

std::vector<SeenFileOperation> FileOperationsSeen() {
    const std::lock_guard<std::mutex> held(gSeamLock);
    return gSeen;
}
#endif

FILE* PRXOpenFileForReading(const std::string& hostPath) {
    if (SeamFails(kFileOpen)) {
        return nullptr;
    }
    PRX_IN_MEMORY_INSTEAD(memory_files::Open(hostPath, memory_files::Opening::Read));
    FILE* file = std::fopen(hostPath.c_str(), "rb");
    struct stat status;
    // POSIX hosts open a folder for reading; every host should refuse it.
    if (file != nullptr && fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return Counted(file, "rb");
}

FILE* OpenFileBeingWritten(const std::string& hostPath) { return PRXOpenFileForReading(hostPath); }

FILE* PRXOpenFileForOverwriting(const std::string& hostPath) {
    if (SeamFails(kFileOpen)) {
        return nullptr;
    }
    PRX_IN_MEMORY_INSTEAD(memory_files::Open(hostPath, memory_files::Opening::Overwrite));
    return Counted(std::fopen(hostPath.c_str(), "wb"), "wb");
}

FILE* PRXOpenFileForUpdating(const std::string& hostPath) {
    if (SeamFails(kFileOpen)) {
        return nullptr;
    }
    PRX_IN_MEMORY_INSTEAD(memory_files::Open(hostPath, memory_files::Opening::Update));
    return Counted(std::fopen(hostPath.c_str(), "r+b"), "r+b");
}

bool PRXRemoveFile(const std::string& hostPath) {
    PRX_IN_MEMORY_INSTEAD(memory_files::Remove(hostPath));
    return std::remove(hostPath.c_str()) == 0;
}

int64_t PRXHostFileLength(FILE* file) {
    PRX_IN_MEMORY_INSTEAD_FOR(file, memory_files::Length(file));
    struct stat status;
    if (fstat(Descriptor(file), &status) == 0 && S_ISREG(status.st_mode)) {
        return static_cast<int64_t>(status.st_size);
    }
    // A device tells its length only by being positioned at its end.
    const off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0) {
        return -1;
    }
    const off_t end = ftello(file);
    return fseeko(file, here, SEEK_SET) == 0 ? static_cast<int64_t>(end) : -1;
}

int64_t PRXHostReadAt(FILE* file, int64_t position, void* into, size_t count) {
    PRX_IN_MEMORY_INSTEAD_FOR(file, memory_files::ReadAt(file, position, into, count));
    auto* bytes = static_cast<char*>(into);
    size_t done = 0;
    while (done < count) {
        if (SeamFails(kFileRead)) {
            return -1;
        }
        const ssize_t read = pread(Descriptor(file), bytes + done, count - done, static_cast<off_t>(position) + done);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return -1;
        }
        if (read == 0) {
            break;
        }
        done += static_cast<size_t>(read);
    }
    return static_cast<int64_t>(done);
}

int64_t PRXHostKernelCopy(FILE* from, int64_t position, FILE* to, int64_t count) {
#ifdef PRX_FAILURE_SEAM
    if (memory_files::Holds(from) || memory_files::Holds(to)) {
        errno = ENOSYS;  // the library copies through memory
        return -1;
    }
#endif
#ifdef __linux__
    if (std::fflush(to) != 0) {
        return -1;
    }
    // Where the two positions lie differently within a page, the kernel writes every page of the
    // copy in two parts: 100 MB then took half as long again as a copy through memory (an edit
    // that drops one table entry shifts every record by 24 bytes). Where they lie alike, as a
    // whole file's copy does, its own copy is as fast, and on some file systems shares the blocks.
    const off_t at = lseek(Descriptor(to), 0, SEEK_CUR);
    const auto page = static_cast<int64_t>(sysconf(_SC_PAGESIZE));
    if (at < 0 || page <= 0 || (position - static_cast<int64_t>(at)) % page != 0) {
        errno = ENOSYS;
        return -1;
    }
    off64_t in = position;
    int64_t done = 0;
    int error = 0;
    while (done < count) {
        const int64_t piece = count - done < (int64_t{1} << 30) ? count - done : int64_t{1} << 30;
        const ssize_t copied = SeamFails(kFileWrite) ? -1
                               : copy_file_range(Descriptor(from), &in, Descriptor(to), nullptr,
                                                 static_cast<size_t>(piece), 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied <= 0) {
            error = copied < 0 ? errno : 0;
            break;
        }
        done += copied;
    }
    // The stream's idea of its position is behind the file's.
    if (fseeko(to, 0, SEEK_END) != 0) {
        return -1;
    }
    if (done == 0 && error != 0) {
        errno = error;
        return -1;
    }
    return done;
#else
    (void)from;
    (void)position;
    (void)to;
    (void)count;
    errno = ENOSYS;
    return -1;
#endif
}

bool PRXHostCloneFile(FILE* from, FILE* to) {
#ifdef PRX_FAILURE_SEAM
    if (memory_files::Holds(from) || memory_files::Holds(to)) {
        return false;  // the library copies through memory
    }
#endif
#if defined(__linux__) && defined(FICLONE)
    // btrfs and XFS clone; elsewhere the call fails at once (EOPNOTSUPP, EXDEV, EINVAL), nothing done.
    if (std::fflush(to) != 0 || ioctl(Descriptor(to), FICLONE, Descriptor(from)) != 0) {
        return false;
    }
    // A stream that cannot be moved to its end fails the length check when the file is finished.
    (void)fseeko(to, 0, SEEK_END);
    return true;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

const char kPathSeparators[] = "/";

bool StandardInputIsConsole() { return isatty(0) != 0; }

bool StandardOutputIsConsole() { return isatty(1) != 0; }

bool StandardErrorIsConsole() { return isatty(2) != 0; }

void KeepFreedMemoryForReuse() {
#ifdef __GLIBC__
    // The archives read whole take their blocks from large pieces instead (util/block_memory.h);
    // the heap still holds everything else the installer makes and frees between steps.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc allows
#endif
}

void PrepareForFilling(void* block, size_t length) {
#ifdef MADV_HUGEPAGE
    // Only whole pages inside the block are advised: the pages at its ends may hold other data.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + length) & ~(page - 1);
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)length;
#endif
}

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23  // Linux 5.14; older C library headers lack it
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
namespace {

// Whether the kernel hands free memory back to the host it runs on (a virtio balloon that
// reports free pages, feature bit 5). The large pages it then gives are mostly those handed
// back, which the host must fill again page by page: measured on such a machine, an install
// with large pages took 0.31 s instead of 0.15 when it came a few seconds after another, and
// one in three stalled when it came at once; small pages filled in at once did neither.
bool HostTakesBackFreeMemory() {
    const char* const drivers = "/sys/bus/virtio/drivers/virtio_balloon";
    DIR* folder = opendir(drivers);
    if (folder == nullptr) {
        return false;
    }
    bool reporting = false;
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, "virtio", 6) != 0) {
            continue;
        }
        const std::string features = std::string(drivers) + "/" + entry->d_name + "/features";
        if (FILE* file = std::fopen(features.c_str(), "r")) {
            char bits[8] = {};
            reporting = reporting || (std::fread(bits, 1, sizeof bits, file) > 5 && bits[5] == '1');
            std::fclose(file);
        }
    }
    closedir(folder);
    return reporting;
}

}  // namespace
#endif

void* MapLargePiece(size_t& length) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr size_t kLargePage = size_t{2} << 20;
    if (length == 0 || length > SIZE_MAX - 2 * kLargePage) {
        return nullptr;
    }
    const size_t rounded = (length + kLargePage - 1) / kLargePage * kLargePage;
    // One large page more than asked, so that the piece can start where a large page may back it.
    void* mapped = mmap(nullptr, rounded + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    if (aligned > start) {
        munmap(mapped, aligned - start);
    }
    if (start + kLargePage > aligned) {
        munmap(reinterpret_cast<void*>(aligned + rounded), start + kLargePage - aligned);
    }
    auto* piece = reinterpret_cast<void*>(aligned);
    static const bool smallPagesOnly = HostTakesBackFreeMemory();
    if (!smallPagesOnly) {
        madvise(piece, rounded, MADV_HUGEPAGE);
    }
    // Filled in by the kernel in one call, rather than by a fault at the read's first touch of
    // each page. Only a hint: a kernel without it leaves the pages to that touch, as before.
    madvise(piece, rounded, MADV_POPULATE_WRITE);
    length = rounded;
    return piece;
#else
    (void)length;
    return nullptr;
#endif
}

void UseBinaryStandardOutput() {}  // bytes are written as they are
void UseBinaryStandardInput() {}

long WriteToStandardOutput(const char* bytes, size_t count) { return static_cast<long>(write(1, bytes, count)); }

namespace {

// The entry of `folder` ("" for the current one, else ending in '/') whose name differs from
// `name` in the case of its ASCII letters alone; the first in byte order when several do, empty
// when none does.
std::string EntryWhateverItsCase(const std::string& folder, const std::string& name) {
    DIR* entries = opendir(folder.empty() ? "." : folder.c_str());
    if (entries == nullptr) {
        return std::string();
    }
    const std::string wanted = strtolower(name);
    std::string found;
    while (const dirent* entry = readdir(entries)) {
        const std::string candidate = entry->d_name;
        if (strtolower(candidate) == wanted && (found.empty() || candidate < found)) {
            found = candidate;
        }
    }
    closedir(entries);
    return found;
}

}  // namespace

std::string HostPath(const std::string& gamePath) {
    std::string path = gamePath;
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    PRX_IN_MEMORY_INSTEAD(path);
    // The game knows its files whatever their case, as its own host does: a name not there as
    // written is the one there that differs only in case (another mod's "mallwg.prx", a folder
    // "override"). Below a name that is not there at all, nothing can be.
    std::string resolved;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string name = path.substr(start, slash - start);
        std::string standing = name;
        struct stat status;
        if (!name.empty() && name != "." && name != ".." && lstat((resolved + name).c_str(), &status) != 0 &&
            errno == ENOENT) {
            standing = EntryWhateverItsCase(resolved, name);
            if (standing.empty()) {
                return resolved + path.substr(start);
            }
        }
        resolved += standing;
        if (slash < path.size()) {
            resolved += '/';
        }
        start = slash + 1;
    }
    return resolved;
}

void TreatFileSizeLimitAsWriteError() { std::signal(SIGXFSZ, SIG_IGN); }

FILE* CreateNewFile(const std::string& hostPath) {
    if (SeamFails(kFileOpen)) {
        return nullptr;
    }
    PRX_IN_MEMORY_INSTEAD(memory_files::Open(hostPath, memory_files::Opening::CreateNew));
#ifdef __GLIBC__
    // One call where fdopen would ask the descriptor's flags again: a folder unpacked whole makes
    // thousands.
    return Counted(std::fopen(hostPath.c_str(), "wbxe"), "wb");
#else
    const int fd = open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlink(hostPath.c_str());
        errno = error;
    }
    return Counted(file, "wb");
#endif
}

bool CanBeReadAtAnyPosition(FILE* file) {
    PRX_IN_MEMORY_INSTEAD_FOR(file, true);
    struct stat status;
    return fstat(Descriptor(file), &status) == 0 && (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode));
}

int64_t StreamPosition(FILE* file) { return static_cast<int64_t>(ftello(file)); }

int64_t OpenFileLength(FILE* file) {
    PRX_IN_MEMORY_INSTEAD_FOR(file, memory_files::Length(file));
    struct stat status;
    return fstat(Descriptor(file), &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

bool SyncFile(FILE* file) {
    if (SeamFails(kFileSync)) {
        return false;
    }
    PRX_IN_MEMORY_INSTEAD_FOR(file, memory_files::SyncFile(file));
#if defined(__linux__)
    // The data and the length it needs are enough; the times can wait.
    const bool synced = fdatasync(Descriptor(file)) == 0;
#else
    const bool synced = fsync(Descriptor(file)) == 0;
#endif
    if (synced) {
        SeeFileSynced(Descriptor(file));
    }
    return synced;
}

void StartWriteback(FILE* file, int64_t from, int64_t to) {
    PRX_IN_MEMORY_INSTEAD_FOR(file, void());  // files in memory have no disk behind them
#if defined(__linux__)
    if (to > from) {
        (void)sync_file_range(Descriptor(file), static_cast<off64_t>(from), static_cast<off64_t>(to - from),
                              SYNC_FILE_RANGE_WRITE);
    }
#else
    (void)file;
    (void)from;
    (void)to;
#endif
}

int ReasonWritingFailed(FILE*, int reported) { return reported != 0 ? reported : EIO; }

void CopyOwnerAndPermissions(const std::string& target, FILE* file) {
    PRX_IN_MEMORY_INSTEAD_FOR(file, void());  // files in memory have neither
    struct stat status;
    if (stat(target.c_str(), &status) != 0) {
        return;
    }
    // Only a program run as root may give a file away; others keep what they may.
    if (fchown(Descriptor(file), status.st_uid, status.st_gid) != 0) {
        (void)!fchown(Descriptor(file), static_cast<uid_t>(-1), status.st_gid);
    }
    // After the owner: a change of owner may clear the set-user-ID and set-group-ID bits.
    (void)!fchmod(Descriptor(file), status.st_mode & 07777);
}

OutputKind ExamineOutput(const std::string& hostPath, std::string& resolved) {
    resolved = hostPath;
    PRX_IN_MEMORY_INSTEAD(memory_files::Examine(hostPath));
    struct stat status;
    if (lstat(hostPath.c_str(), &status) != 0) {
        return OutputKind::Absent;
    }
    if (S_ISLNK(status.st_mode)) {
        char* target = realpath(hostPath.c_str(), nullptr);
        if (target == nullptr) {
            return OutputKind::DanglingLink;
        }
        resolved = target;
        std::free(target);
        if (stat(resolved.c_str(), &status) != 0) {
            return OutputKind::DanglingLink;
        }
    }
    if (S_ISDIR(status.st_mode)) {
        return OutputKind::Folder;
    }
    return S_ISREG(status.st_mode) ? OutputKind::RegularFile : OutputKind::Device;
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

#ifdef PRX_FAILURE_SEAM
void SeeRenamed(const std::string& to) {
    struct stat renamed;
    struct stat folder;
    if (Watching() && lstat(to.c_str(), &renamed) == 0 && stat(FolderOf(to).c_str(), &folder) == 0) {
        Saw({kFileRename, to, Identity(renamed), Identity(folder)});
    }
}
#else
void SeeRenamed(const std::string&) {}
#endif

// Opens the folder and syncs it by `sync`, the seam's watch seeing it; errno as the sync left it.
bool SyncOpenedFolder(const std::string& folder, bool (*sync)(int fd)) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = sync(fd);
    const int error = errno;
    if (synced) {
        SeeFolderSynced(fd, folder);
    }
    close(fd);
    errno = error;
    return synced;
}

// A rename is an entry in the folder: it is durable only once the folder is.
bool SyncFolder(const std::string& folder) {
    if (SeamFails(kFolderSync)) {
        return false;
    }
    PRX_IN_MEMORY_INSTEAD(memory_files::SyncFolder(folder));
    // Some file systems cannot sync a folder.
    return SyncOpenedFolder(folder, [](int fd) { return fsync(fd) == 0 || errno == EINVAL; });
}

// A folder written whole, with everything in it: the data of its files as well as its names, as
// the rename that puts it in place could otherwise reach the disk before the files' bytes. One
// call syncs the whole file system, where each of thousands of files would cost a sync of its own.
bool SyncFolderAndFiles(const std::string& folder) {
    if (SeamFails(kFolderSync)) {
        return false;
    }
    PRX_IN_MEMORY_INSTEAD(memory_files::SyncTree(folder));
#ifdef __linux__
    return SyncOpenedFolder(folder, [](int fd) { return syncfs(fd) == 0; });
#else
    return SyncFolder(folder);
#endif
}

bool RenameName(const std::string& from, const std::string& to) {
    PRX_IN_MEMORY_INSTEAD(memory_files::Rename(from, to));
    const bool renamed = std::rename(from.c_str(), to.c_str()) == 0;
    if (renamed) {
        SeeRenamed(to);
    }
    return renamed;
}

bool MakeOneFolder(const std::string& path) {
    PRX_IN_MEMORY_INSTEAD(memory_files::MakeFolder(path));
    // The modes a folder made by mkdir would have, so that renaming it in place changes nothing.
    return mkdir(path.c_str(), 0777) == 0;
}

}  // namespace

bool SyncFolderEntries(const std::string& folder) { return SyncFolder(folder); }

bool RenameOntoTarget(const std::string& from, const std::string& to, bool durable, std::string& why) {
    const bool renamed = !SeamFails(kFileRename) && RenameName(from, to);
    if (!renamed || (durable && !SyncFolder(FolderOf(to)))) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

bool CopyModificationTime(const std::string& from, const std::string& to) {
    PRX_IN_MEMORY_INSTEAD(true);  // files in memory carry no times
    struct stat status;
    if (stat(from.c_str(), &status) != 0) {
        return false;
    }
#ifdef __APPLE__
    const struct timespec times[2] = {status.st_atimespec, status.st_mtimespec};
#else
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
#endif
    return utimensat(AT_FDCWD, to.c_str(), times, 0) == 0;
}

int WhyFileCannotBeMoved(const std::string& hostPath) {
    PRX_IN_MEMORY_INSTEAD(0);  // files in memory carry no marks
    const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
#ifdef __linux__
    // A file system that keeps no such flags cannot mark a file so.
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
        error = EPERM;
    }
#endif
    close(fd);
    return error;
}

namespace {

// A name no other program is likely to take at the same moment; mkdir refuses a taken one anyway.
std::string HiddenNameOf(const std::string& target, unsigned attempt) {
    std::string path = target;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    // A long name is shortened, so that the hidden one still fits the folder.
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1, 200);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t mixed = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(time(nullptr)) ^
                     (static_cast<uint64_t>(attempt) * 0x9E3779B97F4A7C15ull);
    std::string letters;
    for (int i = 0; i < 6; ++i) {
        mixed = mixed * 6364136223846793005ull + 1442695040888963407ull;
        letters += kLetters[(mixed >> 33) % 36];
    }
    return folder + "." + name + ".prx-unpack-" + letters;
}

}  // namespace

bool MakeHiddenFolderBeside(const std::string& target, std::string& made) {
#ifdef __linux__
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        made = HiddenNameOf(target, attempt);
        if (MakeOneFolder(made)) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
#else
    (void)target;
    errno = ENOSYS;  // its handler has no safe way to read a folder (RemoveFolderNow)
#endif
    made.clear();
    return false;
}

namespace {

void KeepFolderPermissions(const std::string& of, const std::string& on) {
    PRX_IN_MEMORY_INSTEAD(void());  // folders in memory have none
    struct stat there;
    if (lstat(of.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) {
        (void)!chmod(on.c_str(), there.st_mode & 07777);
    }
}

}  // namespace

bool RenameFolderOntoTarget(const std::string& from, const std::string& to, bool durable, std::string& why) {
    // An empty folder there is replaced in the same step; its permission bits are kept.
    KeepFolderPermissions(to, from);
    if ((durable && !SyncFolderAndFiles(from)) || SeamFails(kFileRename) || !RenameName(from, to) ||
        (durable && !SyncFolder(FolderOf(to)))) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}

void RemoveFolderAndFiles(const std::string& hostPath) {
    PRX_IN_MEMORY_INSTEAD(memory_files::RemoveTree(hostPath));
    RemoveFolderNow(hostPath.c_str());
}

bool RemoveEmptyFolder(const std::string& hostPath) {
    PRX_IN_MEMORY_INSTEAD(memory_files::Examine(hostPath) == OutputKind::Folder && memory_files::Remove(hostPath));
    return rmdir(hostPath.c_str()) == 0;
}

WritingIntoHiddenFolder::WritingIntoHiddenFolder() {}

WritingIntoHiddenFolder::~WritingIntoHiddenFolder() {}

namespace {

constexpr char kTaken[] = "another program is changing it";

// The folders locked for archives not there yet: each lock's descriptor, with the folder and the
// archive's name in it. New archives of one folder made by one program (an installer makes
// several) share the folder's lock, as a descriptor duplicated from one that holds it holds it
// too; the same name twice is refused, as a second lock on one archive is.
struct FolderLock {
    dev_t device;
    ino_t inode;
    std::string name;
    int fd;
};
std::mutex gFolderLocksGuard;
std::vector<FolderLock> gFolderLocks;

enum class FolderLocking { Held, Unlocked, Refused, ArchiveAppeared };

// An archive not there yet has no file to lock: the folder it would be in is locked instead, so
// that two programs making it are not both told they did. The system lets the lock go with the
// program, and no file is left behind.
FolderLocking LockFolderFor(const std::string& hostPath, intptr_t& handle) {
    // A folder that is not there, or cannot be opened: as before, nothing is locked, and the
    // write that follows fails with its own reason.
    const int folder = open(FolderOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return FolderLocking::Unlocked;
    }
    struct stat status;
    if (fstat(folder, &status) != 0) {
        close(folder);
        return FolderLocking::Unlocked;
    }
    const size_t slash = hostPath.rfind('/');
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    const std::lock_guard<std::mutex> guard(gFolderLocksGuard);
    int held = -1;
    for (const FolderLock& lock : gFolderLocks) {
        if (lock.device == status.st_dev && lock.inode == status.st_ino) {
            if (lock.name == name) {
                close(folder);
                return FolderLocking::Refused;
            }
            held = fcntl(lock.fd, F_DUPFD_CLOEXEC, 0);
            close(folder);
            if (held < 0) {
                return FolderLocking::Unlocked;
            }
            break;
        }
    }
    if (held < 0) {
        if (flock(folder, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(folder);
            // A file system that keeps no locks is edited unlocked, as a new archive always was.
            return error == EWOULDBLOCK ? FolderLocking::Refused : FolderLocking::Unlocked;
        }
        held = folder;
    }
    // Put in place by another program before the lock was taken: its own file is locked.
    struct stat archive;
    if (stat(hostPath.c_str(), &archive) == 0) {
        close(held);
        return FolderLocking::ArchiveAppeared;
    }
    gFolderLocks.push_back({status.st_dev, status.st_ino, name, held});
    handle = held;
    return FolderLocking::Held;
}

}  // namespace

EditLock::~EditLock() {
    if (handle_ >= 0) {
        // Under the guard, so that the number is not given to another lock before it is forgotten.
        const std::lock_guard<std::mutex> guard(gFolderLocksGuard);
        gFolderLocks.erase(std::remove_if(gFolderLocks.begin(), gFolderLocks.end(),
                                          [&](const FolderLock& lock) { return lock.fd == handle_; }),
                           gFolderLocks.end());
        close(static_cast<int>(handle_));
    }
}

bool EditLock::Take(const std::string& hostPath, std::string& why) {
    // The lock is on the file, and an edit puts a new file under the name: one that waited for
    // the old file's lock finds, once it has it, that the name names another, and starts again.
    PRX_IN_MEMORY_INSTEAD(true);  // one program alone sees the files in memory
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Without waiting for a FIFO's writer: only a file is locked, a device or a FIFO never.
        const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            switch (LockFolderFor(hostPath, handle_)) {
                case FolderLocking::Held:
                case FolderLocking::Unlocked:
                    return true;
                case FolderLocking::Refused:
                    why = kTaken;
                    return false;
                case FolderLocking::ArchiveAppeared:
                    continue;
            }
        }
        if (fd < 0) {
            why = std::strerror(errno);
            return false;
        }
        struct stat opened;
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            close(fd);
            return true;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) {
                why = kTaken;
                return false;
            }
            // A file system that keeps no locks (some network ones) is edited unlocked, as before.
            return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || (why = std::strerror(error), false);
        }
        struct stat locked;
        struct stat named;
        if (fstat(fd, &locked) == 0 && stat(hostPath.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
            locked.st_ino == named.st_ino) {
            handle_ = fd;
            return true;
        }
        close(fd);
    }
    why = kTaken;
    return false;
}

namespace {

void RemoveUnfinishedFilesAndEnd(int signalNumber) {
    if (LineOpenWhenInterrupted()) {
        (void)!write(2, "\n", 1);
    }
    RemoveNamedFilesNow();
    size_t length = 0;
    const char* line = LineToSayWhenInterrupted(length);
    while (length > 0) {
        const ssize_t written = write(1, line, length);
        if (written <= 0) {
            break;  // an interrupted write or a closed output: the line is not worth waiting for
        }
        line += written;
        length -= static_cast<size_t>(written);
    }
    // Ends the program as the signal would have, so a shell sees 128 + its number.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

}  // namespace

void RemoveUnfinishedFilesOnInterrupt() {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        sigaction(signalNumber, nullptr, &action);
        if (action.sa_handler == SIG_IGN) {
            continue;  // started to ignore it (nohup, a background job): keep it so
        }
        action.sa_handler = RemoveUnfinishedFilesAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signalNumber, &action, nullptr);
    }
}

// A name is removed as it is given, within the system's limit.
std::string RemovableFormOf(const std::string& hostPath) {
    return hostPath.size() < PATH_MAX ? std::string(hostPath.c_str(), hostPath.size() + 1) : std::string();
}

void RemoveFileNow(const char* form) {
    PRX_IN_MEMORY_INSTEAD(void(memory_files::Remove(form)));
    unlink(form);
}

// Only calls a signal handler may make: the folder is opened and read with the system's own calls
// into a buffer on the stack, each entry unlinked by its name in the folder. Reading a folder
// while its entries go may skip some, so it is read again until a reading removes nothing.
void RemoveFolderNow(const char* form) {
    PRX_IN_MEMORY_INSTEAD(memory_files::RemoveTree(form));
#ifdef __linux__
    const int folder = open(form, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        alignas(8) char entries[16384];
        for (int reading = 0; reading < 1000; ++reading) {
            bool removed = false;
            if (lseek(folder, 0, SEEK_SET) != 0) {
                break;
            }
            long got;
            while ((got = syscall(SYS_getdents64, folder, entries, sizeof entries)) > 0) {
                for (long at = 0; at < got;) {
                    // struct linux_dirent64: inode (8 bytes), offset (8), record length (2), type (1), name
                    unsigned short length;
                    std::memcpy(&length, entries + at + 16, sizeof length);
                    const char* name = entries + at + 19;
                    const bool self = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
                    if (!self && unlinkat(folder, name, 0) == 0) {
                        removed = true;
                    }
                    at += length > 0 ? length : got;
                }
            }
            if (!removed) {
                break;
            }
        }
        close(folder);
    }
    rmdir(form);
#else
    (void)form;  // never made on these hosts: MakeHiddenFolderBeside refuses
#endif
}

const char kPreferredSeparator = '/';
const char kTextLineEnd[] = "\n";

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

// The shell has already expanded them.
std::vector<std::string> ExpandWildcardArguments(const std::vector<std::string>& arguments) { return arguments; }

std::string DisplayPath(const std::string& path) { return path; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    // A folder typed with its separator at the end is not given a second one.
    if (folder.empty() || folder.find_last_of(kPathSeparators) == folder.size() - 1) {
        return folder + name;
    }
    return folder + "/" + name;
}

void ShowConsoleTextAsUnicode() {}  // a terminal takes UTF-8 as it is

void IgnoreInterruptsFromNowOn() {
    // An interruption that came while they were held is dropped with them.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signalNumber, SIG_IGN);
    }
}

InterruptsHeld::InterruptsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_, "a signal mask fits");
    sigset_t interruptions;
    sigemptyset(&interruptions);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&interruptions, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &interruptions, reinterpret_cast<sigset_t*>(saved_));
}

// A signal that came meanwhile is delivered here, once the file is named.
InterruptsHeld::~InterruptsHeld() { sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }

void LeaveInterruptsToOtherThreads() {
    sigset_t interruptions;
    sigemptyset(&interruptions);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&interruptions, signalNumber);
    }
    pthread_sigmask(SIG_BLOCK, &interruptions, nullptr);
}

void KeepRunningWhenConnectionsClose() { std::signal(SIGPIPE, SIG_IGN); }

extern char** environ;

void OpenInBrowser(const std::string& url, void (*whenNoBrowser)()) {
#ifdef __APPLE__
    const char* opener = "open";
#else
    const char* opener = "xdg-open";
#endif
    // The opener's own words (on a machine without a display, a line for each program it tried)
    // are not the person's: its streams lead nowhere, and its verdict, its status, is told in the
    // caller's words. It is waited for on a thread of its own, so that the server answers at once,
    // whatever the opener waits for: a browser it started may be its child until it ends.
    posix_spawn_file_actions_t streams;
    posix_spawn_file_actions_init(&streams);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&streams, stream, "/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    char* const arguments[] = {const_cast<char*>(opener), const_cast<char*>(url.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, opener, &streams, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&streams);
    if (spawned != 0) {
        whenNoBrowser();
        return;
    }
    std::thread([child, whenNoBrowser] {
        LeaveInterruptsToOtherThreads();
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) {
                return;
            }
        }
        // An opener ended by a signal was ended with us (Ctrl-C reaches the whole group): no verdict.
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            whenNoBrowser();
        }
    }).detach();
}

std::string WritePrivateFile(const std::string& prefix, const std::string& suffix, const std::string& contents) {
    // The runtime folder is the user's alone; the temporary one is shared, so the name is taken
    // only if it is new, and never through a link.
    std::string folder;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        struct stat status;
        if (value != nullptr && value[0] == '/' && stat(value, &status) == 0 && S_ISDIR(status.st_mode)) {
            folder = value;
            break;
        }
    }
    if (folder.empty()) {
        folder = "/tmp";
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = prefix + RandomLetters(12);
        const std::string path = folder + "/" + name + suffix;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return "";
        }
        size_t written = 0;
        while (written < contents.size()) {
            const ssize_t wrote = write(fd, contents.data() + written, contents.size() - written);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                break;
            }
            written += static_cast<size_t>(wrote);
        }
        if (close(fd) != 0 || written != contents.size()) {
            unlink(path.c_str());
            return "";
        }
        return path;
    }
    return "";
}
