#include "frontend/safe_write.h"

#include "frontend/files.h"
#include "frontend/platform.h"
#include "prx/host_files.h"
#include "prx/prx.h"

#include <cerrno>
#include <cstring>

namespace {

bool Fail(std::string* whyNot, const std::string& why) {
    if (whyNot != nullptr) {
        *whyNot = why;
    }
    return false;
}

std::string LastError() { return std::strerror(errno); }

// A target may be replaced when it is absent, or when it is a file we could open for writing.
// Opening with "r+b" tests that without changing the file.
bool TargetIsReplaceable(const std::string& path, std::string* whyNot) {
    errno = 0;
    if (FileHandle(PRXOpenFileForUpdating(path))) {
        return true;
    }
    if (errno == ENOENT) {
        return true;
    }
    return Fail(whyNot, LastError());
}

// Longest temporary file name made here; names of up to 255 bytes fit every host's folders.
constexpr size_t kLongestTemporaryName = 250;
constexpr int kTemporaryNameAttempts = 1000;

// Creates a new file beside the target, never one that exists (so never a file of someone
// else's), and opens it for writing; an interruption from then on removes it. Only a name that
// is taken leads to the next attempt; any other failure is final and says why.
FileHandle CreateTemporaryFile(const std::string& target, std::string& temporary, std::string* whyNot) {
    const size_t slash = target.find_last_of(kPathSeparators);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A long target name gives a shortened temporary one, so that the name still fits the folder.
    const std::string stem = target.substr(0, nameStart) +
                             target.substr(nameStart, kLongestTemporaryName - 10);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        temporary = stem + ".tmp" + std::to_string(attempt);
        FileHandle file;
        {
            const InterruptsHeld held;
            file.reset(CreateNewFile(temporary));
            if (file) {
                RemoveIfInterrupted(temporary);
            }
        }
        if (!file) {
            if (errno == EEXIST) {
                continue;
            }
            Fail(whyNot, LastError());
            return nullptr;
        }
        GiveLargeBuffer(file);
        return file;
    }
    Fail(whyNot, "no free temporary name beside it");
    return nullptr;
}

// Everything written must be on the disk before the file takes the target's place: a close that
// hides a failed flush, or a power cut after the rename, would otherwise leave a short archive.
bool FinishTemporaryFile(FileHandle& file, const std::string& target, std::string* whyNot) {
    if (!FlushFile(file.get())) {
        return Fail(whyNot, std::strerror(ReasonWritingFailed(file.get(), errno)));
    }
    // The bytes the stream wrote must all have reached the file.
    const int64_t written = StreamPosition(file.get());
    const int64_t length = OpenFileLength(file.get());
    if (written < 0 || length < 0) {
        return Fail(whyNot, LastError());
    }
    if (written != length) {
        return Fail(whyNot, "only " + std::to_string(length) + " of " + std::to_string(written) +
                                " bytes reached the disk");
    }
    CopyOwnerAndPermissions(target, file.get());
    if (!SyncFile(file.get()) || !CloseFile(file)) {
        return Fail(whyNot, LastError());
    }
    return true;
}

// A device or a FIFO is written as it stands, as tar writes to /dev/null: replacing it with a
// file would break what it is for.
bool WriteDirectly(const std::string& device, const std::function<bool(FILE*)>& write, std::string* whyNot) {
    FileHandle file(PRXOpenFileForOverwriting(device));
    if (!file) {
        return Fail(whyNot, LastError());
    }
    errno = 0;
    if (!write(file.get())) {
        return Fail(whyNot, errno != 0 ? LastError() : "");
    }
    return CloseFile(file) || Fail(whyNot, LastError());
}

}  // namespace

bool WriteFileSafely(const std::string& hostPath, const std::function<bool(FILE*)>& write,
                     std::string* whyNot) {
    // Through a link, the file it points to is replaced and the link stays as it was.
    std::string target;
    switch (ExamineOutput(hostPath, target)) {
        case OutputKind::Device:
            return WriteDirectly(target, write, whyNot);
        case OutputKind::DanglingLink:
            return Fail(whyNot, "it is a link to a file that does not exist");
        default:
            break;
    }
    if (!TargetIsReplaceable(target, whyNot)) {
        return false;
    }
    std::string temporary;
    FileHandle file = CreateTemporaryFile(target, temporary, whyNot);
    if (!file) {
        return false;
    }
    errno = 0;
    const bool written = write(file.get());
    // A failed write has the system's reason; a writer that refused, none.
    const int writeError = written ? 0 : std::ferror(file.get()) ? ReasonWritingFailed(file.get(), errno) : errno;
    // A write that failed without a system error (one the writer refused) has no reason to give.
    bool finished = written ? FinishTemporaryFile(file, target, whyNot)
                            : Fail(whyNot, writeError != 0 ? std::strerror(writeError) : "");
    if (finished) {
        std::string why;
        finished = ReplaceFileDurably(temporary, target, why) || Fail(whyNot, why);
    }
    if (!finished) {
        file.reset();  // closed before it is removed, as Windows requires
        PRXRemoveFile(temporary);
    }
    KeepIfInterrupted(temporary);
    return finished;
}

bool WriteArchiveSafely(const std::string& hostPath, const PRXResourceList& list, std::string* whyNot) {
    return WriteFileSafely(hostPath, [&](FILE* file) { return PRXWriteFile(file, list); }, whyNot);
}
