// The one way the programs write a file: the bytes go to a new file beside the target, under a
// name of its own, and take the target's place only once they are complete. A failure or an
// interruption before that removes the new file and leaves the target as it was, or absent.
#ifndef UTIL_OUTPUT_FILE_H
#define UTIL_OUTPUT_FILE_H

#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/files.h"
#include "util/host.h"

class OutputFile {
public:
    // An archive must survive a power cut once it is in place, so it is synced before and after
    // the rename; an extracted file is not, as tar does not sync what it extracts.
    enum class Durability { Synced, Unsynced };

    OutputFile() = default;
    // A file never put in place is removed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens where the bytes for `hostPath` go. Through a link, the file it points to is the
    // target and the link stays; a device, a FIFO or a socket is written to as it stands (tar
    // writes to /dev/null so); a link to nothing, a folder, or a file that could not be written
    // is refused before anything is written. An interruption from now on removes the new file.
    // False with `why` on failure.
    bool Open(const std::string& hostPath, Durability durability, std::string& why);
    // Creates `hostPath` itself, in a folder being written whole (util/whole_folder.h), which no
    // one else knows of and an interruption removes whole: no temporary name, no rename, no
    // signal mask, nothing examined first. False with `why`; a name taken is refused. `buffered`:
    // for a file written in small pieces, a stream buffer as Open gives.
    bool OpenInHiddenFolder(const std::string& hostPath, std::string& why, Durability durability = Durability::Unsynced,
                            bool buffered = false);
    // The number of bytes the file will hold, known to the caller, who writes it unbuffered and
    // checks each write whole: Finish checks the file's length against it without asking the
    // stream where it stands, and in a hidden folder takes it as the length.
    void WillHold(int64_t bytes) { expectedLength_ = bytes; }
    FILE* stream() const { return file_.get(); }
    // The name the bytes will have once in place: the link's target, not the link.
    const std::string& target() const { return target_; }
    // The new file's own name until it is in place; empty when the target itself is written.
    const std::string& temporary() const { return temporary_; }

    // The system's error number behind a failed write to stream() (a writer of it that returned
    // false, errno being `reported`), 0 when there is none: the writer itself refused.
    int WriteError(int reported) const;

    // Every byte written is in the file: flushed, its length checked, the target's permission
    // bits and owner copied, synced when it must be, closed. Not yet in place. False with `why`.
    bool Finish(std::string& why);
    // Finish in two halves: everything but the sync and the close, then those two, which may run
    // on another thread while this one goes on (nothing else touching the file meanwhile).
    bool FinishWriting(std::string& why);
    bool FinishOnDisk(std::string& why);
    // Finish, then the target's place, with interruption held across the rename. A program whose
    // work ends with this file passes Interrupts::Ignored: an interruption once the file is in
    // place would only report a finished change as a failure.
    // `beforePlacing`, when given, runs once the file is finished, just before the rename: a
    // caller that throws from it abandons the file, which is removed as it unwinds.
    enum class Interrupts { EndTheProgram, Ignored };
    bool Commit(std::string& why, Interrupts after = Interrupts::EndTheProgram,
                const std::function<void()>& beforePlacing = nullptr);
    // Removes the new file now; the target stays as it was.
    void Discard();

private:
    friend bool PutInPlaceTogether(const std::vector<OutputFile*>& files, std::string& failedTarget, std::string& why,
                                   size_t& inPlace);
    bool PutInPlace(std::string& why);

    FileHandle file_;
    std::string target_;
    std::string temporary_;  // empty: the target itself is written (a device), or nothing is open
    Durability durability_ = Durability::Synced;
    bool finished_ = false;
    bool inHiddenFolder_ = false;  // the target itself is written, and removed if not finished
    int64_t expectedLength_ = -1;  // unknown
    std::unique_ptr<WritingIntoHiddenFolder> writing_;
};

// Puts every finished file in its target's place, one rename after another, with interruption
// held across them all, so that an interruption lands before the first or after the last.
// `inPlace` tells how many of them (from the first) took their target's place. On a failure,
// `failedTarget` and `why` say where; files not yet renamed are removed. A rename cannot be taken
// back once the old file is gone, so the ones before the failure stay in place, and so does the
// failed one itself when only the sync of its folder failed.
bool PutInPlaceTogether(const std::vector<OutputFile*>& files, std::string& failedTarget, std::string& why,
                        size_t& inPlace);

// Calls `write` with the new file and, when it returns true and every byte is on the disk, puts
// that file in the target's place: once this returns true with Durability::Synced, a power cut
// leaves the new file. When `write` fails, `whyNot` gets the system's reason (empty when no system
// error was behind it: the writer refused). On failure no temporary file remains and the target
// is as it was; nothing is printed here. The host path is used as it stands. When `write` fails,
// `writerError` (when given) gets the system's error number behind `whyNot`, or 0. `beforePlacing`
// as OutputFile::Commit takes it.
bool WriteFileSafely(const std::string& hostPath, const std::function<bool(FILE*)>& write,
                     std::string* whyNot = nullptr,
                     OutputFile::Interrupts after = OutputFile::Interrupts::EndTheProgram,
                     OutputFile::Durability durability = OutputFile::Durability::Synced, int* writerError = nullptr,
                     const std::function<void()>& beforePlacing = nullptr);

#endif
