#include "util/output_file.h"

#include <cerrno>
#include <cstring>

#include "util/host.h"

namespace {

std::string LastError() { return std::strerror(errno); }

// A target may be replaced when it is absent, or when it is a file we could open for writing.
// Opening with "r+b" tests that without changing the file.
bool TargetIsReplaceable(const std::string& path, std::string& why) {
    errno = 0;
    if (FileHandle(PRXOpenFileForUpdating(path)) || errno == ENOENT) {
        return true;
    }
    why = LastError();
    return false;
}

// Longest temporary file name made here; names of up to 255 bytes fit every host's folders.
constexpr size_t kLongestTemporaryName = 250;
constexpr int kTemporaryNameAttempts = 1000;

// Creates a new file beside the target, never one that exists (so never a file of someone
// else's); an interruption from then on removes it. Only a name that is taken leads to the next
// attempt; any other failure is final and says why.
FileHandle CreateTemporaryFile(const std::string& target, std::string& temporary, std::string& why) {
    const size_t slash = target.find_last_of(kPathSeparators);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A long target name gives a shortened temporary one, so that the name still fits the folder.
    const std::string stem = target.substr(0, nameStart) + target.substr(nameStart, kLongestTemporaryName - 10);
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
        if (file) {
            GiveLargeBuffer(file);
            return file;
        }
        if (errno != EEXIST) {
            why = LastError();
            temporary.clear();
            return nullptr;
        }
    }
    why = "no free temporary name beside it";
    temporary.clear();
    return nullptr;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open(const std::string& hostPath, Durability durability, std::string& why) {
    durability_ = durability;
    switch (ExamineOutput(hostPath, target_)) {
        case OutputKind::DanglingLink:
            why = "it is a link to a file that does not exist";
            return false;
        case OutputKind::Folder:
            why = std::strerror(EISDIR);
            return false;
        case OutputKind::Device:
            file_.reset(PRXOpenFileForOverwriting(target_));
            if (!file_) {
                why = LastError();
            }
            return static_cast<bool>(file_);
        case OutputKind::Absent:
        case OutputKind::RegularFile:
            break;
    }
    if (!TargetIsReplaceable(target_, why)) {
        return false;
    }
    file_ = CreateTemporaryFile(target_, temporary_, why);
    return static_cast<bool>(file_);
}

bool OutputFile::OpenInHiddenFolder(const std::string& hostPath, std::string& why, Durability durability,
                                    bool buffered) {
    durability_ = durability;
    target_ = hostPath;
    inHiddenFolder_ = true;
    writing_ = std::make_unique<WritingIntoHiddenFolder>();
    file_.reset(CreateNewFile(hostPath));
    if (!file_) {
        why = LastError();
        writing_.reset();
        target_.clear();
        return false;
    }
    if (buffered) {
        GiveLargeBuffer(file_);
    }
    return true;
}

int OutputFile::WriteError(int reported) const {
    return file_ && std::ferror(file_.get()) ? ReasonWritingFailed(file_.get(), reported) : reported;
}

bool OutputFile::Finish(std::string& why) { return FinishWriting(why) && FinishOnDisk(why); }

bool OutputFile::FinishWriting(std::string& why) {
    if (!file_) {
        why = "it is not open";
        return false;
    }
    if (temporary_.empty() && !inHiddenFolder_) {  // a device: its bytes are gone once written
        return true;
    }
    // Everything written must be in the file before it takes the target's place: a close that
    // hides a failed flush would otherwise leave a short file.
    if (!FlushFile(file_.get())) {
        why = std::strerror(WriteError(errno));
        return false;
    }
    // A file of a hidden folder whose length the caller knows was written unbuffered, each write
    // checked whole, and no one else knows of it: asking the system its length again would only
    // cost a call for each of thousands of files.
    const bool checkedAsWritten = inHiddenFolder_ && expectedLength_ >= 0;
    const int64_t written = expectedLength_ >= 0 ? expectedLength_ : StreamPosition(file_.get());
    const int64_t length = checkedAsWritten ? written : OpenFileLength(file_.get());
    if (written < 0 || length < 0) {
        why = LastError();
        return false;
    }
    if (written != length) {
        why = "only " + std::to_string(length) + " of " + std::to_string(written) + " bytes reached the disk";
        return false;
    }
    if (!inHiddenFolder_) {  // a new file in a new folder has nothing of its own to copy
        CopyOwnerAndPermissions(target_, file_.get());
    }
    return true;
}

bool OutputFile::FinishOnDisk(std::string& why) {
    if (!file_) {
        why = "it is not open";
        return false;
    }
    const bool device = temporary_.empty() && !inHiddenFolder_;
    if ((!device && durability_ == Durability::Synced && !SyncFile(file_.get())) || !CloseFile(file_)) {
        why = LastError();
        return false;
    }
    writing_.reset();
    finished_ = true;
    return true;
}

bool OutputFile::PutInPlace(std::string& why) {
    if (!finished_) {
        why = "it is not complete";
        return false;
    }
    if (temporary_.empty()) {
        return true;
    }
    if (!RenameOntoTarget(temporary_, target_, durability_ == Durability::Synced, why)) {
        // Renamed, but the folder could not be synced: the file is in place all the same.
        std::string unused;
        if (ExamineOutput(temporary_, unused) == OutputKind::Absent) {
            KeepIfInterrupted(temporary_);
            temporary_.clear();
        }
        return false;
    }
    KeepIfInterrupted(temporary_);
    temporary_.clear();
    return true;
}

bool OutputFile::Commit(std::string& why, Interrupts after, const std::function<void()>& beforePlacing) {
    if (!Finish(why)) {
        Discard();
        return false;
    }
    if (beforePlacing) {
        beforePlacing();
    }
    if (inHiddenFolder_) {  // in place with its folder, or removed with it
        return true;
    }
    const InterruptsHeld held;
    if (!PutInPlace(why)) {
        Discard();
        return false;
    }
    if (after == Interrupts::Ignored) {
        IgnoreInterruptsFromNowOn();
    }
    return true;
}

void OutputFile::Discard() {
    file_.reset();  // closed before it is removed, as Windows requires
    if (inHiddenFolder_ && !finished_ && !target_.empty()) {
        PRXRemoveFile(target_);
        target_.clear();
    }
    writing_.reset();
    if (temporary_.empty()) {
        return;
    }
    const InterruptsHeld held;
    PRXRemoveFile(temporary_);
    KeepIfInterrupted(temporary_);
    temporary_.clear();
}

bool PutInPlaceTogether(const std::vector<OutputFile*>& files, std::string& failedTarget, std::string& why,
                        size_t& inPlace) {
    bool allInPlace = true;
    inPlace = 0;
    {
        const InterruptsHeld held;
        for (OutputFile* file : files) {
            const bool put = file->PutInPlace(why);
            if (file->temporary_.empty()) {
                ++inPlace;
            }
            if (!put) {
                failedTarget = file->target();
                allInPlace = false;
                break;
            }
        }
    }
    if (!allInPlace) {
        for (OutputFile* file : files) {
            file->Discard();
        }
    }
    return allInPlace;
}

bool WriteFileSafely(const std::string& hostPath, const std::function<bool(FILE*)>& write, std::string* whyNot,
                     OutputFile::Interrupts after, OutputFile::Durability durability, int* writerError,
                     const std::function<void()>& beforePlacing) {
    OutputFile output;
    std::string why;
    bool written = output.Open(hostPath, durability, why);
    if (written) {
        errno = 0;
        written = write(output.stream());
        if (!written) {
            const int error = output.WriteError(errno);
            why = error != 0 ? std::strerror(error) : "";
            if (writerError != nullptr) {
                *writerError = error;
            }
        }
    }
    written = written && output.Commit(why, after, beforePlacing);
    if (!written && whyNot != nullptr) {
        *whyNot = why;
    }
    return written;
}
