// Several files replaced as one change: each is written whole into a new file beside its target,
// synced, and only once every one is complete do they all take their targets' places, one rename
// after another with interruptions held off. The installer builds its archives so, and putting a
// player's saved files back needs the same. Nothing is printed; failures come back as values.
//
//   prx::StagedWrite staged;
//   prx::Status done = staged.Stage("Override/Levels.PRX", writeLevels);
//   if (done) done = staged.StageCopyOf("Override/MallWA.PRX", "Saved/MallWA.PRX");
//   if (done) done = staged.PutInPlace();
//   // on failure, staged.inPlace() names the targets already replaced
#ifndef PRX_STAGED_WRITE_H
#define PRX_STAGED_WRITE_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "prx/result.h"

namespace prx {

class StagedWrite {
public:
    StagedWrite();
    // Whatever was staged and not put in place is removed, then the targets' locks are let go.
    ~StagedWrite();
    StagedWrite(StagedWrite&&) noexcept;
    StagedWrite& operator=(StagedWrite&&) noexcept;

    // Locks `hostPath` against our other programs (refused at once when one of them holds it),
    // opens a new file beside it, has `write` fill it, and completes it: flushed, its length
    // checked, synced, closed. The target is not touched yet, and stays locked until this object
    // goes. On failure nothing new is left. `write` gives its outcome: a failure of its own
    // output names no file (OutputFailed), and comes back naming `hostPath` with the system's
    // reason and number; any other (a source it copies from, say) comes back as it stands. A
    // failure of the staging itself names `hostPath` with the reason (and the system's error
    // number behind it, or 0). A device or a FIFO is written to as it stands: it has no place to
    // be put in.
    Status Stage(const std::string& hostPath, const std::function<Status(FILE* out)>& write);
    // The same, but the new file is synced and closed on a thread of its own while the caller goes
    // on (building the next file, say): a failure there is told by WaitForSyncs, or by
    // PutInPlace, which waits for every sync before the first rename.
    Status StageSyncingAside(const std::string& hostPath, const std::function<Status(FILE* out)>& write);
    // Waits until every file staged is on the disk; the first, in staging order, whose sync or
    // close failed names its target with the reason.
    Status WaitForSyncs();
    // Stage with the bytes of the file `sourceHostPath` as the content, cloned where the file
    // system clones files (sharing the source's blocks), else copied; a source that cannot be
    // opened or read is named in the failure.
    Status StageCopyOf(const std::string& hostPath, const std::string& sourceHostPath);
    // For a `write` that Stage is calling, when writing to `out` failed: the failure it returns,
    // with the system's error number the failed write gave (0 when the writer refused on its
    // own), and the writer's own line, if it has one, as the sentence. Stage names the file.
    static Error OutputFailed(int systemError = 0, std::string sentence = "");
    // For a `write` that Stage is calling: the new file it fills, by the host's name, so that
    // another thread may read what is written as it comes; empty for a device, which has no such
    // file to read back.
    const std::string& Filling() const;

    // Reads back the file staged for `hostPath` (the name Stage was given), in pieces, each given
    // to `consume`: the bytes that will take the target's place, as they are on the disk. A name
    // not staged, or staged as a device, is refused.
    Status ReadStaged(const std::string& hostPath, const std::function<void(const char* bytes, size_t count)>& consume) const;
    // The same read as work to do later, on any thread, while more files are staged: which file it
    // reads is settled now, and the work touches nothing of this object.
    using Consumer = std::function<void(const char* bytes, size_t count)>;
    std::function<Status(const Consumer& consume)> StagedReader(const std::string& hostPath) const;

    // Every staged file takes its target's place, in staging order, with interruptions held until
    // the last rename is done. Once only, after the last Stage. A rename cannot be taken back: on
    // a failure the error names the target that failed, inPlace() those already replaced, and
    // the staged files not yet in place are removed.
    Status PutInPlace();
    // The targets (as staged) that took their places, in staging order: all of them after a
    // PutInPlace that succeeded, those before the failure (and the failed one itself, when only
    // the sync of its folder failed) after one that failed.
    const std::vector<std::string>& inPlace() const { return inPlace_; }

private:
    struct Staged;
    std::vector<std::unique_ptr<Staged>> staged_;
    std::vector<std::string> inPlace_;
    const Staged* writing_ = nullptr;  // the one Stage's `write` is filling
    bool putInPlace_ = false;

    Status StageFile(const std::string& hostPath, const std::function<Status(FILE* out)>& write, bool syncAside);
};

}  // namespace prx

#endif
