// What differs between the host families, declared once: platform_posix.cpp and
// platform_windows.cpp each define all of it, and no other front-end file asks which host it is.
#ifndef FRONTEND_PLATFORM_H
#define FRONTEND_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// The characters that end a folder's name in a path on this host.
extern const char kPathSeparators[];

// A name as the standard library's file system functions take it, and back: read in the same
// code page as the C library's file functions read names, so that both reach the same file
// whatever letters the name holds.
std::filesystem::path FileSystemPath(const std::string& hostPath);
std::string HostPathOf(const std::filesystem::path& path);

// Consoles: whether a person is at the other end of a standard stream.
bool StandardInputIsConsole();
bool StandardOutputIsConsole();
bool StandardErrorIsConsole();

// A write past the file-size limit (ulimit -f) then fails with an error instead of ending the
// process at once, which would leave a half-written file behind.
void TreatFileSizeLimitAsWriteError();

// Opens an existing file for binary reading; a folder is refused with errno EISDIR on every host.
// Null on failure, errno saying why.
FILE* OpenExistingFileForReading(const std::string& hostPath);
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

// Puts `from` in the place of `to` (which may exist) so that the change survives a power cut
// once this returns true; on failure says why.
bool ReplaceFileDurably(const std::string& from, const std::string& to, std::string& why);

// From now on, an interruption (Ctrl-C, a hang-up, a termination; on Windows also Ctrl-Break and
// closing the console) first removes the files named with RemoveIfInterrupted, then ends the
// program as the interruption would have.
void RemoveUnfinishedFilesOnInterrupt();
// Names a file an interruption must remove; false when no room is left for the name (then it
// is not removed). Only a few names are kept at once.
bool RemoveIfInterrupted(const std::string& hostPath);
// The file is finished, or already removed: an interruption leaves it alone.
void KeepIfInterrupted(const std::string& hostPath);

#endif
