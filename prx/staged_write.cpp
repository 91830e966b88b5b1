#include "prx/staged_write.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "util/files.h"
#include "util/host.h"
#include "util/output_file.h"

namespace prx {

struct StagedWrite::Staged {
    std::string hostPath;
    EditLock lock;  // before the file, so that it is let go only after the file is removed
    OutputFile output;
    std::thread syncing;     // syncs and closes the file, when that is done aside
    bool onDisk = true;      // what the sync aside gave, once it is joined
    std::string whyNot;

    void Join() {
        if (syncing.joinable()) {
            syncing.join();
        }
    }
    ~Staged() { Join(); }
};

namespace {

// The output file and the lock give their reasons as words only; the number behind words the
// system gave is found again from them (0 for the library's own words).
int SystemErrorIn(const std::string& reason) {
    for (int number = 1; number < 256; ++number) {
        if (reason == std::strerror(number)) {
            return number;
        }
    }
    return 0;
}

Error CannotWrite(const std::string& hostPath, const std::string& why) {
    return Error{hostPath, "cannot write", why, SystemErrorIn(why)};
}

Error AlreadyPutInPlace(const std::string& hostPath) {
    return Error{hostPath, "cannot write", "the staged files were already put in place"};
}

// Reads `file` from where it stands to its end, a buffer's worth at a time (no more memory than that).
Status ReadInPieces(FILE* file, const std::string& hostPath, const std::function<Status(const char*, size_t)>& consume) {
    std::vector<char> buffer(kFileBufferSize);
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (std::ferror(file)) {
            const int error = errno != 0 ? errno : EIO;  // the read's own word, taken at once
            return Error{hostPath, "cannot read", std::strerror(error), error};
        }
        if (got == 0) {
            return {};
        }
        const Status consumed = consume(buffer.data(), got);
        if (!consumed) {
            return consumed;
        }
    }
}

Status ReadWholeFile(const std::string& hostPath, const std::function<Status(const char*, size_t)>& consume) {
    const FileHandle file = OpenFileForReading(hostPath, false);  // read in pieces as large as its buffer
    if (!file) {
        const int error = errno != 0 ? errno : EIO;
        return Error{hostPath, "cannot open", std::strerror(error), error};
    }
    return ReadInPieces(file.get(), hostPath, consume);
}

}  // namespace

StagedWrite::StagedWrite() = default;
StagedWrite::StagedWrite(StagedWrite&&) noexcept = default;
StagedWrite& StagedWrite::operator=(StagedWrite&&) noexcept = default;

StagedWrite::~StagedWrite() {
    for (const auto& staged : staged_) {
        staged->Join();
        staged->output.Discard();
    }
}

Error StagedWrite::OutputFailed(int systemError, std::string sentence) {
    return Error{"", "cannot write", SystemWords(systemError), systemError, std::move(sentence)};
}

Status StagedWrite::Stage(const std::string& hostPath, const std::function<Status(FILE* out)>& write) {
    return StageFile(hostPath, write, false);
}

Status StagedWrite::StageSyncingAside(const std::string& hostPath, const std::function<Status(FILE* out)>& write) {
    return StageFile(hostPath, write, true);
}

Status StagedWrite::StageFile(const std::string& hostPath, const std::function<Status(FILE* out)>& write,
                              bool syncAside) {
    if (putInPlace_) {
        return AlreadyPutInPlace(hostPath);
    }
    auto staged = std::make_unique<Staged>();
    staged->hostPath = hostPath;
    std::string why;
    if (!staged->lock.Take(hostPath, why) || !staged->output.Open(hostPath, OutputFile::Durability::Synced, why)) {
        return CannotWrite(hostPath, why);
    }
    writing_ = staged.get();
    const Status written = write(staged->output.stream());
    writing_ = nullptr;
    if (!written) {
        if (!written.error().file.empty()) {
            return written;  // the writer's source, named by the writer
        }
        // The output file's account of why its stream failed, where the writer's was partial.
        Error failed = written.error();
        failed.file = hostPath;
        failed.systemError = staged->output.WriteError(failed.systemError);
        failed.reason = SystemWords(failed.systemError);
        return failed;
    }
    if (!syncAside) {
        if (!staged->output.Finish(why)) {
            return CannotWrite(hostPath, why);
        }
    } else {
        if (!staged->output.FinishWriting(why)) {
            return CannotWrite(hostPath, why);
        }
        Staged* const aside = staged.get();
        aside->onDisk = false;
        aside->syncing = std::thread([aside] {
            LeaveInterruptsToOtherThreads();
            aside->onDisk = aside->output.FinishOnDisk(aside->whyNot);
        });
    }
    staged_.push_back(std::move(staged));
    return {};
}

Status StagedWrite::WaitForSyncs() {
    for (const auto& staged : staged_) {
        staged->Join();
    }
    for (const auto& staged : staged_) {
        if (!staged->onDisk) {
            return CannotWrite(staged->hostPath, staged->whyNot);
        }
    }
    return {};
}

const std::string& StagedWrite::Filling() const {
    static const std::string kNone;
    return writing_ == nullptr ? kNone : writing_->output.temporary();
}

Status StagedWrite::StageCopyOf(const std::string& hostPath, const std::string& sourceHostPath) {
    // Opened before the target is locked, so that a source missing is told as such.
    FileHandle source = OpenFileForReading(sourceHostPath, false);
    if (!source) {
        const int error = errno != 0 ? errno : EIO;
        return Error{sourceHostPath, "cannot open", std::strerror(error), error};
    }
    return Stage(hostPath, [&](FILE* out) -> Status {
        // A copy kept of someone's file is theirs as the file was: a file only its owner could
        // read is not kept where others can.
        CopyOwnerAndPermissions(sourceHostPath, out);
        // Where the file system clones files, the copy shares the source's blocks: nothing is
        // read or written, and no room is taken until one of the two changes.
        if (PRXHostCloneFile(source.get(), out)) {
            return {};
        }
        return ReadInPieces(source.get(), sourceHostPath, [&](const char* bytes, size_t count) -> Status {
            if (std::fwrite(bytes, 1, count, out) != count) {
                return OutputFailed(errno);  // the write's own word, taken at once
            }
            return {};
        });
    });
}

Status StagedWrite::ReadStaged(const std::string& hostPath,
                               const std::function<void(const char* bytes, size_t count)>& consume) const {
    return StagedReader(hostPath)(consume);
}

std::function<Status(const StagedWrite::Consumer& consume)> StagedWrite::StagedReader(const std::string& hostPath) const {
    const Staged* found = nullptr;
    for (const auto& staged : staged_) {
        if (staged->hostPath == hostPath) {
            found = staged.get();
        }
    }
    if (found == nullptr || found->output.temporary().empty() || putInPlace_) {
        return [hostPath](const Consumer&) -> Status {
            return Error{hostPath, "cannot read", "nothing was staged for it"};
        };
    }
    return [temporary = found->output.temporary()](const Consumer& consume) -> Status {
        return ReadWholeFile(temporary, [&](const char* bytes, size_t count) -> Status {
            consume(bytes, count);
            return {};
        });
    };
}

Status StagedWrite::PutInPlace() {
    if (putInPlace_) {
        return AlreadyPutInPlace(staged_.empty() ? "" : staged_.front()->hostPath);
    }
    putInPlace_ = true;
    // Every new file on the disk before the first rename, or a power cut could put one in place
    // that is not.
    if (const Status synced = WaitForSyncs(); !synced) {
        for (const auto& staged : staged_) {
            staged->output.Discard();
        }
        return synced;
    }
    std::vector<OutputFile*> files;
    for (const auto& staged : staged_) {
        files.push_back(&staged->output);
    }
    std::string failedTarget;
    std::string why;
    size_t renamed = 0;
    const bool allInPlace = PutInPlaceTogether(files, failedTarget, why, renamed);
    for (size_t i = 0; i < renamed; ++i) {
        inPlace_.push_back(staged_[i]->hostPath);
    }
    if (allInPlace) {
        return {};
    }
    // The failed file is the first not renamed, or the last renamed when only its folder's sync
    // failed; the name it was staged under, not the one a link led to, is the caller's.
    size_t failed = renamed;
    if (failed == staged_.size() || (failed > 0 && files[failed]->target() != failedTarget)) {
        --failed;
    }
    return CannotWrite(staged_[failed]->hostPath, why);
}

}  // namespace prx
