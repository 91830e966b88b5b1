// What differs between the host families, declared once: platform_posix.cpp and
// platform_windows.cpp each define all of it, and no other front-end file asks which host it is.
#ifndef FRONTEND_PLATFORM_H
#define FRONTEND_PLATFORM_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The characters that end a folder's name in a path on this host.
extern const char kPathSeparators[];
// The one separator paths are joined with and shown with on this host.
extern const char kPreferredSeparator;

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

// Consoles: whether a person is at the other end of a standard stream.
bool StandardInputIsConsole();
bool StandardOutputIsConsole();
bool StandardErrorIsConsole();

// Each archive the installer reads whole is freed once written; the next one's resources then
// take the same memory instead of new pages, each of which costs a fault when first touched, and
// the heap grows in large steps. Where the C library cannot be told, nothing changes.
void KeepFreedMemoryForReuse();

// Standard output as bytes: written as they are (no CR LF for LF on Windows) from now on.
void UseBinaryStandardOutput();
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
// While one lives, an interruption waits: a file created and then named with RemoveIfInterrupted
// in its lifetime is never left behind by an interruption that came between the two.
class InterruptsHeld {
public:
    InterruptsHeld();
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    unsigned char saved_[256];  // what the host needs to restore (a POSIX signal mask)
};

#endif
