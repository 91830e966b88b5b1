// What differs between the host families, declared once for the library and the front ends
// alike: host_posix.cpp and host_windows.cpp each define all of it, but for the slots of the names
// an interruption removes, which interrupt_slots.cpp keeps for both; no other file asks which
// host it is.
#ifndef UTIL_HOST_H
#define UTIL_HOST_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

// Files as the library opens, measures and reads them.
// Opens an existing file for binary reading. A folder is not a file: it is refused on every
// host with errno EISDIR. Null on failure, errno saying why.
FILE* PRXOpenFileForReading(const std::string& hostPath);

// Opens a file this program is writing, for binary reading beside the writer: on Windows it may
// still be removed meanwhile, as a failure or an interruption removes what was not finished.
// Null on failure, errno saying why.
FILE* OpenFileBeingWritten(const std::string& hostPath);

// Creates or truncates a file for binary writing, as fopen(path, "wb") does. On Windows the file
// may be removed while it is open, as an interrupted front end removes what it had not finished.
// Null on failure, errno saying why.
FILE* PRXOpenFileForOverwriting(const std::string& hostPath);

// Opens an existing file for reading and writing without changing it, as fopen(path, "r+b")
// does: whether it could be written. Null on failure, errno saying why.
FILE* PRXOpenFileForUpdating(const std::string& hostPath);

// Removes a file, as remove() does; false with errno on failure.
bool PRXRemoveFile(const std::string& hostPath);

// The length of the open file in bytes (64-bit on every host), or -1 when it has none, as a
// pipe has none. The stream's position is kept.
int64_t PRXHostFileLength(FILE* file);

// Reads up to `count` bytes at `position` without moving the stream or using its buffer; the
// number read (fewer only at the file's end), or -1 with errno.
int64_t PRXHostReadAt(FILE* file, int64_t position, void* into, size_t count);

// Has the kernel copy up to `count` bytes at `position` of `from` to the end of `to` (flushed
// first), without passing them through this process. The number copied (0: `from` ended), or -1
// with errno; errno ENOSYS where the host has no such copy, or where it would be slower than a
// copy through memory (the two positions lie differently within a page).
int64_t PRXHostKernelCopy(FILE* from, int64_t position, FILE* to, int64_t count);

// Makes the new, empty file `to` hold the whole of `from` by sharing its blocks, where the file
// system clones files: nothing is read or written, and no room is taken until one of the two
// changes. `to` then stands at its end. False where it cannot be done (a file system that does
// not clone, two of them, a device), `to` left empty, to be copied into instead.
bool PRXHostCloneFile(FILE* from, FILE* to);

// Folders as the library makes and reads them (util/folders.cpp, the same on every host).
// Makes the folder and the missing folders above it; an error when that fails, or when a file
// has the name.
std::error_code MakeFolders(const std::string& hostPath);
// One entry of a folder: its name, and whether it is a file (a link to one counts as one).
struct FolderEntry {
    std::string name;
    bool regularFile;
};
// The entries of a folder, "." and ".." left out, in no order; an error when it cannot be read,
// or is no folder.
std::error_code ListFolder(const std::string& hostPath, std::vector<FolderEntry>& entries);

#ifdef _WIN32
// ListFolder's work on Windows, through the wide functions and the long-path form of a deep folder.
std::error_code ListHostFolder(const std::string& hostPath, std::vector<FolderEntry>& entries);
#endif

// The characters that end a folder's name in a path on this host.
extern const char kPathSeparators[];
// The one separator paths are joined with and shown with on this host.
extern const char kPreferredSeparator;
// How this host's editors end a line of text: "\r\n" on Windows, "\n" elsewhere.
extern const char kTextLineEnd[];

// The program's arguments as UTF-8, whatever the host gave: on Windows they are taken again from
// the UTF-16 command line, since the C library's argv holds only what the ANSI code page can.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// Each argument holding '*' or '?' that names no file becomes the files its last component
// matches, sorted, the folder part kept as typed; one that matches nothing stays as it is. Only
// on Windows, where no shell has done it; elsewhere the arguments come back unchanged.
std::vector<std::string> ExpandWildcardArguments(const std::vector<std::string>& arguments);
// A path as it is shown to people: on Windows every '/' becomes '\', so that one path never
// mixes the two; elsewhere as it stands.
std::string DisplayPath(const std::string& path);
// Joins a folder and a name in it with the host's own separator (just the name when the folder
// is empty).
std::string JoinPath(const std::string& folder, const std::string& name);

// Game paths are built and shown with backslashes, the game's own separator; this turns one into
// what the host's file functions take, the name of the file that stands there for the game: on
// Windows the path as it stands (its names have no case); elsewhere every backslash becomes '/',
// and each name that is not there as written becomes the one there that differs from it only in
// the case of ASCII letters (the first in byte order, should there be several). A name written
// exactly wins; a path to nothing keeps the names below the first that is missing as written.
std::string HostPath(const std::string& gamePath);

// Consoles: whether a person is at the other end of a standard stream.
bool StandardInputIsConsole();
bool StandardOutputIsConsole();
bool StandardErrorIsConsole();

// Each archive the installer reads whole is freed once written; the next one's resources then
// take the same memory instead of new pages, each of which costs a fault when first touched, and
// the heap grows in large steps. Where the C library cannot be told, nothing changes.
void KeepFreedMemoryForReuse();

// Tells the host that the block is about to be written whole, once: where it can, it then backs
// the block with large pages, so that filling it costs a fault per large page instead of one per
// small page (on a virtual machine a fault is dear: a 100 MB read took eight times as long).
// Only a hint; the block is the caller's and stays as it was.
void PrepareForFilling(void* block, size_t length);

// A piece of memory for many blocks at once (util/block_memory.h): at least `length` bytes, which
// becomes what was given, backed with large pages where the host offers them to this program at
// no more cost than small ones, and filled in at once, so that no first touch of it faults. Null where the host has no such memory:
// the blocks then come from the heap. Kept until the program ends, and reused by it meanwhile.
void* MapLargePiece(size_t& length);

// Standard output as bytes: written as they are (no CR LF for LF on Windows) from now on.
void UseBinaryStandardOutput();
// The same for standard input: bytes come in as they are, a CR LF is not made an LF.
void UseBinaryStandardInput();
// Writes to file descriptor 1; what write() returns (on Windows in text mode until the above).
// Text is UTF-8; a Windows console is given it as UTF-16, so that any name shows as it is.
long WriteToStandardOutput(const char* bytes, size_t count);
// From now on, what std::cout and std::cerr are given (UTF-8 text) reaches a Windows console as
// UTF-16, so that a prompt or a failure line shows any name as it is; to a pipe or a file, and on
// other hosts, the bytes go as they are.
void ShowConsoleTextAsUnicode();

// A write past the file-size limit (ulimit -f) then fails with an error instead of ending the
// process at once, which would leave a half-written file behind.
void TreatFileSizeLimitAsWriteError();

// Creates `hostPath` for binary writing, failing with errno EEXIST when the name is taken, so
// that a file of someone else's is never opened. On Windows it may be removed while open, which
// is what an interrupted program does with it. Null on failure, errno saying why.
FILE* CreateNewFile(const std::string& hostPath);
// Whether the archive readers can read this file at any position: a pipe or a terminal cannot.
bool CanBeReadAtAnyPosition(FILE* file);
// The stream's position and the file's length as the system has it, or -1; 64-bit everywhere.
int64_t StreamPosition(FILE* file);
int64_t OpenFileLength(FILE* file);
// Puts the bytes of a flushed stream on the disk, so that they survive a power cut. False with
// errno on failure.
bool SyncFile(FILE* file);
// Asks the system to begin writing bytes `from` to `to` of the file to the disk now, without
// waiting: a large file's sync then finds most of its bytes already written. Nothing where the
// host has no such call; never a failure, as the sync that follows is what counts.
void StartWriteback(FILE* file, int64_t from, int64_t to);
// Why writing to `file` failed, once its stream has said so: the error the C library reported,
// or the system's own answer where the library had none to give (one C library takes a short
// write on a full disk for an error without a reason). Only for a file about to be removed: it
// may be written to once more to ask.
int ReasonWritingFailed(FILE* file, int reported);
// Gives a new file the permission bits of `target` and, where the program may set them, its
// owner and group.
void CopyOwnerAndPermissions(const std::string& target, FILE* file);

// What a name an output is written to stands for.
enum class OutputKind {
    Absent,        // nothing: a file is made there
    RegularFile,   // replaced by a new file
    Folder,        // refused
    Device,        // a device, a FIFO or a socket: written to directly, never replaced
    DanglingLink,  // a link to nothing: refused, as writing through it would surprise
};
// Examines `hostPath`, following links: `resolved` is then the name of what the link points to,
// else `hostPath` itself.
OutputKind ExamineOutput(const std::string& hostPath, std::string& resolved);

// Puts the names made or removed in a folder on the disk, so that they survive a power cut, as a
// durable rename does. False with errno on failure.
bool SyncFolderEntries(const std::string& folder);

// Puts `from` in the place of `to` (which may exist); `durable`: so that the change survives a
// power cut once this returns true. On failure says why.
bool RenameOntoTarget(const std::string& from, const std::string& to, bool durable, std::string& why);

// Gives the file `toHostPath` the modification time of `fromHostPath`, to the finest the host
// keeps: a copy kept of someone's file carries when it was last changed. False with errno.
bool CopyModificationTime(const std::string& fromHostPath, const std::string& toHostPath);

// Whether the file could be given another name in its folder now, without moving it: 0 when it
// can; EBUSY when another program holds it open so that it cannot (a Windows program that did
// not share its deletion, as a running game holds its archives); EPERM when it is marked
// immutable or append-only; else the system's error number (ENOENT: it is not there).
int WhyFileCannotBeMoved(const std::string& hostPath);

// A folder written whole (util/whole_folder.h) is filled under a hidden name beside its target.
// Makes a new folder beside `target`, hidden, named after it and free (".NAME.prx-unpack-" and
// six letters or digits): `made` is its path. False with errno; ENOSYS where this host cannot
// remove such a folder whole as an interruption ends the program.
bool MakeHiddenFolderBeside(const std::string& target, std::string& made);
// Puts the folder `from` in the place of `to`, which is absent or an empty folder, in one step;
// `durable`: `from` is synced before and the folder holding `to` after (a write-through move on
// Windows), so that the change survives a power cut once this returns true.
bool RenameFolderOntoTarget(const std::string& from, const std::string& to, bool durable, std::string& why);
// Removes a folder and the files in it (it holds no folders).
void RemoveFolderAndFiles(const std::string& hostPath);
// Removes a folder only when it holds nothing; false with errno otherwise.
bool RemoveEmptyFolder(const std::string& hostPath);
// While one lives, the file being written into such a folder is not removed from under it by an
// interruption: on Windows the handler runs beside the program and must wait until the file is
// closed, else the folder could not go; on POSIX the handler runs in the program's place and
// unlinks an open file all the same, so this costs nothing there (no signal mask per file).
class WritingIntoHiddenFolder {
public:
    WritingIntoHiddenFolder();
    ~WritingIntoHiddenFolder();
    WritingIntoHiddenFolder(const WritingIntoHiddenFolder&) = delete;
    WritingIntoHiddenFolder& operator=(const WritingIntoHiddenFolder&) = delete;
};

// While one is held, no other program (of ours) changes the file: taken by an edit before it
// reads the archive and kept past the rename that puts the new one in place. The system lets it
// go when the program ends, however it ends, so no stale lock is ever left.
class EditLock {
public:
    EditLock() = default;
    ~EditLock();
    EditLock(const EditLock&) = delete;
    EditLock& operator=(const EditLock&) = delete;
    // Takes the lock on `hostPath`, or refuses at once when another program holds it: false with
    // `why`. An archive not there yet is locked too, so that two programs making it are not both
    // told they did (on POSIX its folder is locked meanwhile); one in a folder that is not there
    // takes no lock.
    bool Take(const std::string& hostPath, std::string& why);

private:
    intptr_t handle_ = -1;  // a file descriptor, or a Windows handle
};

// From now on, an interruption (Ctrl-C, a hang-up, a termination; on Windows also Ctrl-Break and
// closing the console) first removes the files named with RemoveIfInterrupted, then ends the
// program as the interruption would have.
void RemoveUnfinishedFilesOnInterrupt();
// Names a file an interruption must remove; false when no room is left for the name (then it
// is not removed). Only a few names are kept at once.
bool RemoveIfInterrupted(const std::string& hostPath);
// The file is finished, or already removed: an interruption leaves it alone.
void KeepIfInterrupted(const std::string& hostPath);
// Names a folder made by MakeHiddenFolderBeside that an interruption must remove whole, with every
// file in it; KeepIfInterrupted with the same name lets it be. False when no room is left.
bool RemoveFolderIfInterrupted(const std::string& hostPath);
// While one lives, an interruption waits: a file created and then named with RemoveIfInterrupted
// in its lifetime is never left behind by an interruption that came between the two.
// While `lineOpen`, an interruption first ends standard error's line (a progress bar drawn
// without one), so that the shell's prompt after it starts on a line of its own.
void EndLineIfInterrupted(bool lineOpen);
// The line an interruption writes to standard output before the program ends (empty: none), to
// tell the player what it left; replaced at each call, and safe to call at any time.
void SayIfInterrupted(const std::string& line);
// Called while interruptions are held: from now on an interruption is ignored, as the work it
// would cut short is done and in place.
void IgnoreInterruptsFromNowOn();
// Called first on a thread the program starts beside its own: an interruption is then met by a
// thread that holds it off while InterruptsHeld says so, never by this one, which the system could
// otherwise choose (on POSIX a held signal is held for the thread that holds it alone).
void LeaveInterruptsToOtherThreads();
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    unsigned char saved_[256];  // what the host needs to restore (a POSIX signal mask)
};

// A local server's connections: a browser that closes one while a reply is being written is
// told by an error on that write, never by a signal that would end the program.
void KeepRunningWhenConnectionsClose();
// Asks the person's default browser to show `url`, or a page's file by its path (xdg-open, open, or the Windows shell), without
// waiting for it and without letting the opener write to the terminal. `whenNoBrowser` is called
// once if none could be started: at once, or later on a thread of the host layer's own when the
// opener gives up. What is given is on the opener's command line, which every user may read.
void OpenInBrowser(const std::string& url, void (*whenNoBrowser)());
// Writes `contents` into a new file that only this user may read (mode 0600 where the host has
// modes), in the user's own runtime folder or else the temporary one, named `prefix`, random
// letters and digits, then `suffix`: its path, or "" when none could be made.
std::string WritePrivateFile(const std::string& prefix, const std::string& suffix, const std::string& contents);
// `count` letters and digits drawn from the system's source of randomness: a name no other user
// can foretell.
std::string RandomLetters(size_t count);

// The kinds of file operation the failure seam below counts.
// A file's sync and its folder's are counted apart, so that either can fail while the other works.
enum FileOperation : unsigned {
    kFileOpen = 1,
    kFileRead = 2,
    kFileWrite = 4,
    kFileSync = 8,
    kFolderSync = 16,
    kFileRename = 32,
};
#ifdef PRX_FAILURE_SEAM
// Only in builds made with the CMake option PRX_FAILURE_SEAM (the fuzz targets' builds), so that
// every way a file operation can fail is tried under the sanitizers. Counts the operations of the
// kinds given in `kinds` (FileOperation bits) from now on; the `nth` of them (from 1) fails with
// `error`, and so does every later one of those kinds, as on a disk that has failed or filled.
// Files opened meanwhile are read and written through the count. `nth` 0 counts and fails
// nothing, and files then opened are the host's own again.
void FailFileOperationsFrom(long nth, unsigned kinds, int error);
// How many operations of those kinds have failed since then.
long FileOperationsFailed();
// For the files kept in memory (util/memory_files.h): whether the seam counts now, and the count
// of one operation of `kind`: whether it fails, errno then saying why.
bool FileOperationsCounted();
bool FileOperationFails(FileOperation kind);

// What the seam saw done on the host's files while it watched, in the order done, so that a test
// can tell a new file reached the disk before its name took the old one's place, and its folder
// after, with no tracer: each sync of a file that worked, each of a folder (kFolderSync, a folder
// written whole with its files as well), and each rename.
struct SeenFileOperation {
    FileOperation kind;  // kFileSync, kFolderSync or kFileRename
    std::string path;    // the folder synced, or the name a file or folder was renamed to; empty for a file's sync
    std::string file;    // the file or folder synced or renamed, as the host tells them apart ("device:inode")
    std::string folder;  // a rename's: the folder it took its place in, told apart so too
};
// Starts watching, forgetting what was seen before (`on` true), or stops.
void WatchFileOperations(bool on);
std::vector<SeenFileOperation> FileOperationsSeen();
#endif

#endif
