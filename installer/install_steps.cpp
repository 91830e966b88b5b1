#include "installer/install_steps.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "frontend/failure.h"
#include "installer/file_names.h"
#include "installer/checksum.h"
#include "installer/file_probes.h"
#include "installer/install_plan.h"
#include "installer/install_record.h"
#include "installer/palette.h"
#include "prx/archive.h"
#include "prx/archive_streaming.h"
#include "prx/staged_write.h"
#include "util/host.h"

namespace {

constexpr int32_t kEditorXPKID = 600;
constexpr int32_t kFirstXPKCopyID = 1000;
constexpr int kXPKCopies = 8;
constexpr int32_t kCreditsRDTID = 1000;
constexpr int32_t kTutorialLVSID = 18010;

constexpr char kNotAnArchive[] = "it is not a PRX archive, or it is damaged";

[[noreturn]] void Fail(const std::string& file, const std::string& reason) {
    throw InstallationFailure{file, reason, {}};
}

// Files staged so far, each complete in a new file beside its target, which stays locked against
// other programs meanwhile. Whatever is not put in place is removed when this goes.
struct StagedFiles {
    prx::StagedWrite staged;
    std::vector<std::string> paths;  // as the player sees them, in staging order

    // The path as the player sees it of one the staging names by its host path.
    std::string PathOf(const std::string& hostPath) const {
        for (const std::string& path : paths) {
            if (HostPath(path) == hostPath) {
                return path;
            }
        }
        return DisplayPath(hostPath);
    }
};
// The length and checksum of a file as staged, which is what will take its target's place.
FileSum SumOfStaged(const std::function<prx::Status(const prx::StagedWrite::Consumer&)>& read,
                    const std::string& path) {
    Checksum checksum;
    FileSum sum;
    const prx::Status done = read([&](const char* bytes, size_t count) {
        checksum.Add(bytes, count);
        sum.size += static_cast<int64_t>(count);
    });
    if (!done) {
        Fail(path, done.error().reason);
    }
    sum.sum = checksum.Finish();
    return sum;
}

FileSum SumOfStaged(const prx::StagedWrite& staged, const std::string& path) {
    return SumOfStaged(staged.StagedReader(HostPath(path)), path);
}

// Sums a new file on a thread of its own while it is written, reading each piece soon after it
// reaches the file (an archive is written from its start to its end, never back): summing the
// archives once written took the installer as long as everything else it does.
class SumWhileWritten {
public:
    // `hostPath`: the file being filled, or empty when it is not a file to read back (`read`
    // then sums it once written, as it says).
    SumWhileWritten(const std::string& hostPath, const std::string& path,
                    std::function<prx::Status(const prx::StagedWrite::Consumer&)> read)
        : result_(promise_.get_future()) {
        thread_ = std::thread([this, hostPath, path, read] {
            LeaveInterruptsToOtherThreads();
            try {
                promise_.set_value(hostPath.empty() ? SumOfStaged(read, path) : SumAsWritten(hostPath, path));
            } catch (...) {
                promise_.set_exception(std::current_exception());
            }
        });
    }
    // A file given up: the thread stops at its next piece.
    ~SumWhileWritten() {
        Tell(kAbandoned);
        thread_.join();
    }
    SumWhileWritten(const SumWhileWritten&) = delete;
    SumWhileWritten& operator=(const SumWhileWritten&) = delete;

    // More bytes have reached the file: the thread reads on.
    void Advanced() {
        {
            const std::lock_guard<std::mutex> held(guard_);
            ++advances_;
        }
        news_.notify_one();
    }
    // Every byte is in the file: the thread reads to its end and is done.
    void Written() { Tell(kWritten); }
    // The sum, once it is made; a failure to read is thrown as the step's failure.
    FileSum Get() { return result_.get(); }

private:
    enum State { kWriting, kWritten, kAbandoned };

    void Tell(State state) {
        {
            const std::lock_guard<std::mutex> held(guard_);
            state_ = state;
        }
        news_.notify_one();
    }

    FileSum SumAsWritten(const std::string& hostPath, const std::string& path) {
        FileHandle file(OpenFileBeingWritten(hostPath));
        if (!file) {
            Fail(path, SystemReason(errno != 0 ? errno : EIO));
        }
        std::vector<char> buffer(kFileBufferSize);
        Checksum checksum;
        FileSum sum;
        for (;;) {
            // What was told is taken before the read, so that a piece read as empty while writing
            // goes on is read again once the writer tells of more, or that it is done.
            State state;
            long advances;
            {
                const std::lock_guard<std::mutex> held(guard_);
                state = state_;
                advances = advances_;
            }
            const int64_t got = PRXHostReadAt(file.get(), sum.size, buffer.data(), buffer.size());
            if (got < 0) {
                Fail(path, SystemReason(errno != 0 ? errno : EIO));
            }
            if (got > 0) {
                checksum.Add(buffer.data(), static_cast<size_t>(got));
                sum.size += got;
            } else if (state == kWritten) {
                break;
            } else if (state == kAbandoned) {
                Fail(path, "it was not written whole");
            } else {
                std::unique_lock<std::mutex> held(guard_);
                news_.wait(held, [&] { return advances_ != advances || state_ != kWriting; });
            }
        }
        sum.sum = checksum.Finish();
        return sum;
    }

    std::mutex guard_;  // guards the two below
    State state_ = kWriting;
    long advances_ = 0;
    std::condition_variable news_;
    std::promise<FileSum> promise_;
    std::future<FileSum> result_;
    std::thread thread_;
};

// The archives staged so far, with their sums in staging order.
struct NewArchives : StagedFiles {
    std::vector<std::unique_ptr<SumWhileWritten>> sums;
};

// The copies of what the archives replace, and the record of the installation.
// Each copy is staged beside the files it is kept of, in the Override folder, and goes into the
// kept-files folder only as the files take their places: an interruption before then removes
// what is staged as it removes every staged file, and no folder is left made.
struct KeptFiles : StagedFiles {
    std::vector<std::string> sources;  // what each copy was made of, in the same order
    std::vector<std::string> keptAt;   // where each goes in the kept-files folder
    std::vector<bool> keptAtLeftOver;  // where a stopped run left a copy of the same bytes
    // The record goes in place after the copies are in their folder, and before any archive: a
    // record then never names a copy that is not there.
    prx::StagedWrite record;
    bool earlierRecord = false;        // the record takes the place of an earlier installation's
};

// The name in the Override folder of a path into it.
std::string NameInFolder(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// A read through the library failed: the line the block functions wrote for it, when there is
// one, on standard error as they wrote it; then the system's reason when reading the file failed,
// else the installer's own words for what the bytes were.
[[noreturn]] void FailReading(const std::string& file, const prx::Error& error, const char* ownWords) {
    if (!error.sentence.empty()) {
        std::cerr << error.sentence << std::endl;
    }
    Fail(file, error.systemError != 0 ? SystemReason(error.systemError) : ownWords);
}

// Opens a game file for reading; a step that cannot fails with its path and the system's reason.
FileHandle OpenOrFail(const std::string& path, bool largeBuffer = true) {
    errno = 0;
    FileHandle file = OpenGameFile(path, "rb", largeBuffer);
    if (!file) {
        Fail(path, SystemReason(errno != 0 ? errno : EINVAL));
    }
    return file;
}

// A game's archive, its table read; its records are read only as the new archives are written.
prx::Archive OpenArchive(const std::string& path) {
    FileHandle file = OpenOrFail(path, false);  // read at positions alone: no stream buffer to free
    prx::Result<prx::Archive> archive = prx::Archive::AdoptAsBlocksRead(file.release(), path);
    if (!archive) {
        FailReading(path, archive.error(), kNotAnArchive);
    }
    return std::move(*archive);
}

// Each way a record disagrees with its entry is told, and the record is taken all the same.
void TellDisagreements(const prx::Record& record) {
    for (const prx::Finding& disagreement : record.disagreements) {
        std::cerr << disagreement.text << std::endl;
    }
}

prx::TypeBytes TypeOf(const char* code) { return prx::MakeType(code).value_or(prx::TypeBytes{}); }

// The records of a new archive, in order.
using Records = std::vector<prx::RecordToWrite>;

// Every record of the archive, to be copied as the new archive is written; each record's header
// is read now, so that a damaged archive is told before anything is written.
void AddRecordsOf(const std::string& path, Records& records) {
    const prx::Archive archive = OpenArchive(path);
    prx::RecordWalk walk = archive.Walk();
    for (prx::Record record; walk.Next(record);) {
        TellDisagreements(record);
        records.push_back(prx::RecordToWrite::CopyOf(archive, record));
    }
    if (walk.error()) {
        FailReading(path, *walk.error(), kNotAnArchive);
    }
}

// The archive is written whole to a new file beside the target; it takes the target's place
// only with all the others, so the game never meets a half-installed add-on. Its records are
// copied from the game's archives as it is written, in pieces, never held whole; it is synced
// on a thread of its own while the next one is built.
void BuildArchive(const std::string& path, const Records& records, NewArchives& built) {
    std::cout << "Installing " << path << " ..." << std::endl;
    std::unique_ptr<SumWhileWritten> sum;
    const prx::Status staged = built.staged.StageSyncingAside(HostPath(path), [&](FILE* out) -> prx::Status {
        sum = std::make_unique<SumWhileWritten>(built.staged.Filling(), path,
                                                built.staged.StagedReader(HostPath(path)));
        // The summing thread is woken once a buffer's worth more can have reached the file.
        int64_t told = 0;
        prx::StreamWriting how;
        how.written = [&](int64_t written) {
            if (written - told >= static_cast<int64_t>(kFileBufferSize)) {
                told = written;
                sum->Advanced();
            }
        };
        return prx::WriteArchiveTo(out, records, how);
    });
    if (!staged) {
        const prx::Error& failure = staged.error();
        if (failure.file != HostPath(path)) {
            FailReading(failure.file, failure, kNotAnArchive);  // a game's archive it was copying
        }
        if (!failure.sentence.empty()) {
            std::cerr << failure.sentence << std::endl;
        }
        // No reason: the library refused the records themselves, and its line said why.
        Fail(path, failure.reason.empty() ? kNotAnArchive : failure.reason);
    }
    sum->Written();  // flushed whole by the staging
    built.paths.push_back(path);
    built.sums.push_back(std::move(sum));
}

// Reads the one resource of that type and ID from an archive, into memory.
prx::RecordToWrite ReadSingleResource(const std::string& path, const char* type, int32_t id) {
    const prx::Archive archive = OpenArchive(path);
    const std::optional<int32_t> index = prx::FirstListed(archive, TypeOf(type), id);
    if (!index) {
        Fail(path, "it holds no " + std::string(type) + " resource " + std::to_string(id));
    }
    const prx::Result<prx::Record> record = archive.At(*index);
    if (!record) {
        FailReading(path, record.error(), kNotAnArchive);
    }
    TellDisagreements(*record);
    prx::Result<prx::RecordToWrite> held = prx::RecordToWrite::Read(archive, *record);
    if (!held) {
        FailReading(path, held.error(), kNotAnArchive);
    }
    return std::move(*held);
}

// The first record whose header gives that type and ID.
Records::iterator FindRecord(Records& records, const char* type, int32_t id) {
    const prx::TypeBytes code = TypeOf(type);
    return std::find_if(records.begin(), records.end(),
                        [&](const prx::RecordToWrite& record) { return record.Is(code, id); });
}

// Both places the add-on's level file is looked for: beside the installer, then the game's.
std::vector<std::string> LevelFilePlaces(const std::string& prefix) {
    std::vector<std::string> places{std::string(OverrideFolder) + QuillmereLVSFile};
    if (!prefix.empty()) {
        places.push_back(prefix + OverrideFolder + QuillmereLVSFile);
    }
    return places;
}

// One of the add-on's files: when it is missing, the player is told where to run the installer.
void OpenAddOnFileOrFail(const std::string& path) {
    try {
        OpenOrFail(path);
    } catch (InstallationFailure& failure) {
        failure.addOnFileMissing = failure.reason == SystemReason(ENOENT);
        throw;
    }
}

}  // namespace

void CheckInstallationInputs(const std::string& prefix, std::string& pathInHand) {
    for (const char* name : {BuilderWAudioFile, EditorRsrcFile, BuilderWGraphicsFile, CreditWGraphicsFile, LevelsPRXFile}) {
        pathInHand = prefix + ResourceFolder + name;
        OpenOrFail(pathInHand);
    }
    const std::vector<std::string> places = LevelFilePlaces(prefix);
    pathInHand = places.back();
    if (places.size() == 1) {
        OpenAddOnFileOrFail(pathInHand);
    } else if (!DoesFileExist(places.front())) {
        errno = 0;
        if (!DoesFileExist(places.back())) {
            // Missing from both is the common mistake; a file there that cannot be read is another.
            const int error = errno;
            if (error != 0 && error != ENOENT) {
                Fail(pathInHand, SystemReason(error));
            }
            throw InstallationFailure{pathInHand,
                                      "it is in neither place the installer looks: " + places.front() + " and " +
                                          places.back(),
                                      {},
                                      true};
        }
    }
    if (!prefix.empty()) {
        pathInHand = std::string(OverrideFolder) + QuillmereLevelsFile;
        OpenAddOnFileOrFail(pathInHand);
    }
    // An earlier installation's record that cannot be read would lose what it kept.
    pathInHand = prefix + OverrideFolder + kRecordFile;
    InstallRecord earlier;
    std::string why;
    if (ReadRecord(pathInHand, earlier, why) == RecordRead::Unusable) {
        Fail(pathInHand, why);
    }
}

namespace {

void InstallAudio(const std::string& prefix, std::string& pathInHand, NewArchives& built) {
    Records records;
    pathInHand = prefix + ResourceFolder + BuilderWAudioFile;
    AddRecordsOf(pathInHand, records);
    pathInHand = prefix + OverrideFolder + QuillmereAudioFile;
    BuildArchive(pathInHand, records, built);
}

void AddPatchedXPKCopies(const std::string& prefix, std::string& pathInHand, Records& records) {
    pathInHand = prefix + ResourceFolder + EditorRsrcFile;
    const prx::RecordToWrite xpk = ReadSingleResource(pathInHand, "XPK", kEditorXPKID);
    for (int i = 0; i < kXPKCopies; ++i) {
        try {
            records.push_back(xpk);
        } catch (const std::bad_alloc&) {
            std::cerr << "Memory allocation error while copying resource." << std::endl;
            Fail("[copying XPKs]", "there was not enough memory");
        }
        prx::RecordToWrite& copy = records.back();
        copy.SetID(kFirstXPKCopyID + i);
        CopyBytesToPalette(copy.data(), copy.length(), NewPaletteData + 4 * i, 4);
    }
}

void InstallGraphics(const std::string& prefix, std::string& pathInHand, NewArchives& built) {
    Records records;
    AddPatchedXPKCopies(prefix, pathInHand, records);

    pathInHand = prefix + ResourceFolder + BuilderWGraphicsFile;
    AddRecordsOf(pathInHand, records);
    const auto oldCredits = FindRecord(records, "RDT", kCreditsRDTID);
    if (oldCredits != records.end()) {
        records.erase(oldCredits);
    }

    pathInHand = prefix + ResourceFolder + CreditWGraphicsFile;
    records.insert(records.begin(), ReadSingleResource(pathInHand, "RDT", kCreditsRDTID));

    pathInHand = prefix + OverrideFolder + QuillmereGraphicsFile;
    BuildArchive(pathInHand, records, built);
}

// The add-on's level file, from the Override folder beside the installer or else the game's.
prx::RecordToWrite ReadQuillmereLevel(const std::string& prefix, std::string& pathInHand) {
    const std::vector<std::string> places = LevelFilePlaces(prefix);
    pathInHand = places.front();
    FileHandle file = OpenGameFile(pathInHand, "rb");
    if (!file) {
        pathInHand = places.back();
        file = OpenOrFail(pathInHand);
    }
    prx::Result<prx::RecordToWrite> level = prx::RecordToWrite::OfWholeFile(file.get(), TypeOf("LVS"), kTutorialLVSID);
    if (!level) {
        FailReading(pathInHand, level.error(), "it is empty, or it could not be read whole");
    }
    return std::move(*level);
}

void InstallLevels(const std::string& prefix, std::string& pathInHand, NewArchives& built) {
    Records records;
    pathInHand = prefix + ResourceFolder + LevelsPRXFile;
    AddRecordsOf(pathInHand, records);

    prx::RecordToWrite level = ReadQuillmereLevel(prefix, pathInHand);
    const auto tutorial = FindRecord(records, "LVS", kTutorialLVSID);
    if (tutorial != records.end()) {
        *tutorial = std::move(level);
    } else {
        std::cout << "Warning: Did not find Tutorial LVS resource in Resource/Levels.PRX." << std::endl;
        std::cout << "Your Levels.PRX has been previously modified.  Quillmere may not work." << std::endl;
        records.push_back(std::move(level));
    }

    pathInHand = prefix + OverrideFolder + LevelsPRXFile;
    BuildArchive(pathInHand, records, built);
}

// Run from the game folder itself, both paths would name the same file.
void InstallAddOnLevels(const std::string& prefix, std::string& pathInHand, NewArchives& built) {
    if (prefix.empty()) {
        return;
    }
    Records records;
    pathInHand = std::string(OverrideFolder) + QuillmereLevelsFile;
    AddRecordsOf(pathInHand, records);
    pathInHand = prefix + OverrideFolder + QuillmereLevelsFile;
    BuildArchive(pathInHand, records, built);
}

// The kept-files folder, made for this installation when it keeps anything and is not there;
// a failure that leaves it empty takes it away again.
struct KeptFolder {
    std::string hostPath;
    bool made = false;
    ~KeptFolder() {
        if (made) {
            RemoveEmptyFolder(hostPath);
        }
    }
};

// A copy of what stands at the target is staged to be kept, and checked against the plan.
void KeepWhatStands(const std::string& prefix, std::string& pathInHand, KeptFiles& keeping, KeptFolder& folder,
                    const PlannedTarget& target, RecordedFile& file) {
    pathInHand = target.path;
    (void)folder;
    // Beside the file, under a name nothing has, until it goes into the kept-files folder.
    std::string keptPath = target.path + ".Quillmere-keeping";
    for (int number = 2; SomethingStandsAt(keptPath); ++number) {
        keptPath = target.path + ".Quillmere-keeping" + std::to_string(number);
    }
    // Told before the copy, which takes a while for a large archive.
    std::cout << "Keeping " << target.path << " as " << target.keepAs << " ..." << std::endl;
    const prx::Status kept = keeping.staged.StageCopyOf(HostPath(keptPath), HostPath(target.path));
    if (!kept) {
        const bool gone = kept.error().file == HostPath(target.path) && kept.error().systemError == ENOENT;
        Fail(kept.error().file == HostPath(target.path) ? target.path : keptPath,
             gone ? kChangedAfterQuestion : kept.error().reason);
    }
    keeping.paths.push_back(keptPath);
    keeping.keptAt.push_back(prefix + OverrideFolder + target.keepAs);
    keeping.keptAtLeftOver.push_back(target.keepAsLeftOver);
    keeping.sources.push_back(target.path);
    file.kept = true;
    file.before = SumOfStaged(keeping.staged, keptPath);
    file.keptAs = target.keepAs;
    if (file.before != target.now) {
        Fail(target.path, kChangedAfterQuestion);
    }
}

// Stages, to be put in place before the archives, a copy of each file they replace that is not
// Quillmere's own, and the record of what they are. What an earlier installation kept stays kept:
// the files it replaced are the player's, where those this one replaces as it wrote them are
// Quillmere's own. A file another program put where Quillmere's was is kept too, and what was
// kept before Quillmere's earlier write stays kept as an earlier file.
void KeepWhatIsReplaced(const std::string& prefix, std::string& pathInHand, NewArchives& built,
                        const InstallPlan& plan, SourceSums& sourceSums, KeptFiles& keeping, KeptFolder& folder) {
    const std::string recordPath = prefix + OverrideFolder + kRecordFile;
    keeping.earlierRecord = plan.earlierRecord;
    InstallRecord record;
    record.earlier = plan.earlier.earlier;
    record.sources = sourceSums.Get(pathInHand);
    std::vector<RecordedFile> earlierFiles = plan.earlier.files;
    for (size_t i = 0; i < built.paths.size(); ++i) {
        const PlannedTarget& target = plan.targets.at(i);
        RecordedFile file;
        file.name = NameInFolder(built.paths[i]);
        file.written = built.sums[i]->Get();
        if (file.name != target.name) {
            Fail(built.paths[i], "the installer planned another file here");
        }
        const auto recorded = std::find_if(earlierFiles.begin(), earlierFiles.end(),
                                           [&](const RecordedFile& earlier) { return earlier.name == file.name; });
        const bool wasKept = recorded != earlierFiles.end() && recorded->kept;
        switch (target.stands) {
            case PlannedTarget::Stands::Nothing:
                if (SomethingStandsAt(target.path)) {
                    Fail(target.path, kChangedAfterQuestion);
                }
                break;
            case PlannedTarget::Stands::KeptAlready:
            case PlannedTarget::Stands::Quillmeres: {
                pathInHand = target.path;
                FileSum now;
                if (!SumOfFile(target.path, now) || now != target.now) {
                    Fail(target.path, kChangedAfterQuestion);
                }
                file.kept = wasKept;
                if (wasKept) {
                    file.before = recorded->before;
                    file.keptAs = recorded->keptAs;
                }
                break;
            }
            case PlannedTarget::Stands::Others:
            case PlannedTarget::Stands::ChangedSince:
                KeepWhatStands(prefix, pathInHand, keeping, folder, target, file);
                break;
        }
        if (wasKept && target.stands != PlannedTarget::Stands::Quillmeres &&
            target.stands != PlannedTarget::Stands::KeptAlready && target.keepAs != recorded->keptAs) {
            record.earlier.push_back({recorded->name, recorded->before, recorded->keptAs});
        }
        if (recorded != earlierFiles.end()) {
            earlierFiles.erase(recorded);
        }
        record.files.push_back(file);
    }
    // Written by an earlier installation and not by this one (run from the game folder, it writes
    // no add-on archive): still Quillmere's, to be taken back in the same way.
    record.files.insert(record.files.end(), earlierFiles.begin(), earlierFiles.end());
    pathInHand = recordPath;
    const std::string text = RecordText(record, kTextLineEnd);
    const prx::Status staged = keeping.record.Stage(HostPath(recordPath), [&](FILE* out) -> prx::Status {
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
            return prx::StagedWrite::OutputFailed(errno);
        }
        return {};
    });
    if (!staged) {
        Fail(recordPath, staged.error().reason);
    }
    keeping.paths.push_back(recordPath);
}

// Once no archive took its place, the copies and the record that did are taken back: the copies
// are new files of this installation, and so is the record, unless it replaced an earlier one,
// which is then gone, and its successor, naming as kept what still stands in its place, loses
// nothing: going back leaves a file that is not as Quillmere wrote it.
void TakeBackWhatWasKept(const KeptFiles& keeping, size_t moved = 0) {
    for (const std::string& hostPath : keeping.staged.inPlace()) {
        PRXRemoveFile(hostPath);
    }
    for (size_t i = 0; i < moved; ++i) {
        PRXRemoveFile(HostPath(keeping.keptAt[i]));
    }
    if (!keeping.earlierRecord) {
        for (const std::string& hostPath : keeping.record.inPlace()) {
            PRXRemoveFile(hostPath);
        }
    }
}

// The copies, in place beside their files, go into the kept-files folder, made now when it is
// not there. False, with the file and the reason, when one cannot; `moved` says how many did.
bool MoveCopiesIntoTheirFolder(KeptFiles& keeping, KeptFolder& folder, const std::string& folderPath,
                               size_t& moved, std::string& file, std::string& why) {
    moved = 0;
    if (keeping.keptAt.empty()) {
        return true;
    }
    folder.hostPath = HostPath(folderPath);
    const bool there = SomethingStandsAt(folderPath);
    const std::error_code made = MakeFolders(folder.hostPath);
    if (made) {
        file = folderPath;
        why = made.message();
        return false;
    }
    folder.made = !there;
    // A folder made is a name in the Override folder: on the disk before the copies go into it,
    // else a power cut could keep the record that names them and lose the folder that holds them.
    if (folder.made && !SyncFolderEntries(HostPath(folderPath.substr(0, folderPath.rfind('\\'))))) {
        file = folderPath;
        why = SystemReason(errno != 0 ? errno : EIO);
        return false;
    }
    for (; moved < keeping.keptAt.size(); ++moved) {
        file = keeping.keptAt[moved];
        if (SomethingStandsAt(file) && !keeping.keptAtLeftOver[moved]) {
            why = kChangedAfterQuestion;
            return false;
        }
        if (!RenameOntoTarget(HostPath(keeping.paths[moved]), HostPath(file), true, why)) {
            // Renamed, but not yet sure to survive a power cut: it is taken back all the same.
            if (!SomethingStandsAt(keeping.paths[moved]) && SomethingStandsAt(file)) {
                ++moved;
            }
            return false;
        }
    }
    return true;
}

namespace fs = std::filesystem;

bool IsReadOnly(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(fs::u8path(HostPath(path)), error);
    return !error && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

// A kept copy carries what its file carried beside its bytes: when it was last changed, and its
// read-only mark (the permission bits were copied with the bytes).
void GiveKeptCopiesTheirMarks(const KeptFiles& keeping) {
    for (size_t i = 0; i < keeping.sources.size(); ++i) {
        const fs::path kept = fs::u8path(HostPath(keeping.keptAt[i]));
        CopyModificationTime(HostPath(keeping.sources[i]), HostPath(keeping.keptAt[i]));
        if (IsReadOnly(keeping.sources[i])) {
            std::error_code error;
            fs::permissions(kept, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove, error);
        }
    }
}

// A read-only file cannot be replaced on every host; its copy is kept with the mark.
void MakeReplaceable(const KeptFiles& keeping, std::vector<std::string>& madeWritable) {
    for (const std::string& source : keeping.sources) {
        if (IsReadOnly(source)) {
            std::error_code error;
            fs::permissions(fs::u8path(HostPath(source)), fs::perms::owner_write, fs::perm_options::add, error);
            madeWritable.push_back(source);
        }
    }
}

void PutArchivesInPlace(const std::string& prefix, KeptFiles& keeping, KeptFolder& folder, NewArchives& built,
                        std::string& pathInHand) {
    // Held past the renames, so that an interruption among them, which waits until they are
    // done, is told what they left.
    const InterruptsHeld held;
    // What is kept, and then the record of it, are in place before any archive: whatever comes
    // between, nothing of the player's is replaced unkept.
    const prx::Status kept = keeping.staged.PutInPlace();
    if (!kept) {
        TakeBackWhatWasKept(keeping);
        pathInHand = keeping.PathOf(kept.error().file);
        Fail(pathInHand, kept.error().reason);
    }
    size_t moved = 0;
    std::string why;
    if (!MoveCopiesIntoTheirFolder(keeping, folder, prefix + OverrideFolder + kKeptFolder, moved, pathInHand, why)) {
        TakeBackWhatWasKept(keeping, moved);
        SayIfInterrupted(kUnchangedIfInterrupted);
        Fail(pathInHand, why);
    }
    GiveKeptCopiesTheirMarks(keeping);
    const prx::Status recorded = keeping.record.PutInPlace();
    if (!recorded) {
        TakeBackWhatWasKept(keeping, moved);
        SayIfInterrupted(kUnchangedIfInterrupted);
        pathInHand = keeping.PathOf(recorded.error().file);
        Fail(pathInHand, recorded.error().reason);
    }
    std::vector<std::string> madeWritable;
    MakeReplaceable(keeping, madeWritable);
    SayIfInterrupted(kInstalledIfInterrupted);
    const prx::Status put = built.staged.PutInPlace();
    if (!put) {
        pathInHand = built.PathOf(put.error().file);
        const auto inPlace = static_cast<std::ptrdiff_t>(built.staged.inPlace().size());
        for (const std::string& path : madeWritable) {
            if (std::find(built.paths.begin(), built.paths.begin() + inPlace, path) == built.paths.begin() + inPlace) {
                std::error_code error;
                fs::permissions(fs::u8path(HostPath(path)), fs::perms::owner_write | fs::perms::group_write |
                                fs::perms::others_write, fs::perm_options::remove, error);
            }
        }
        if (inPlace == 0) {
            TakeBackWhatWasKept(keeping, moved);
            SayIfInterrupted(kUnchangedIfInterrupted);
            Fail(pathInHand, put.error().reason);
        }
        // Some in place and some not is neither line: the failure report, if it comes, says which,
        // the copies and the record that go with them included.
        SayIfInterrupted("");
        std::vector<std::string> placed = keeping.keptAt;
        placed.push_back(keeping.paths.back());  // the record
        placed.insert(placed.end(), built.paths.begin(), built.paths.begin() + inPlace);
        throw InstallationFailure{pathInHand, put.error().reason, placed};
    }
}

}  // namespace

void InstallQuillmere(const std::string& gameFolderPrefix, std::string& pathInHand, const InstallPlan& plan) {
    try {
        SourceSums sourceSums(plan, gameFolderPrefix);  // summed while the archives are built
        NewArchives built;
        InstallAudio(gameFolderPrefix, pathInHand, built);
        InstallGraphics(gameFolderPrefix, pathInHand, built);
        InstallLevels(gameFolderPrefix, pathInHand, built);
        InstallAddOnLevels(gameFolderPrefix, pathInHand, built);
        KeptFolder folder;  // goes after the copies staged in it
        KeptFiles keeping;
        KeepWhatIsReplaced(gameFolderPrefix, pathInHand, built, plan, sourceSums, keeping, folder);
        // Every new archive on the disk before anything takes a place.
        const prx::Status synced = built.staged.WaitForSyncs();
        if (!synced) {
            pathInHand = built.PathOf(synced.error().file);
            Fail(pathInHand, synced.error().reason);
        }
        PutArchivesInPlace(gameFolderPrefix, keeping, folder, built, pathInHand);
        folder.made = false;  // it holds what was kept
    } catch (InstallationFailure& failure) {
        if (failure.reason == SystemReason(ENOSPC)) {
            failure.roomNeeded = plan.roomNeeded;
            std::error_code error;
            const fs::space_info space = fs::space(fs::u8path(HostPath(gameFolderPrefix + OverrideFolder)), error);
            failure.roomFree = error ? -1 : static_cast<int64_t>(space.available);
        }
        throw;
    }
}

void InstallQuillmere(const std::string& gameFolderPrefix, std::string& pathInHand) {
    const InstallPlan plan = PlanInstallation(gameFolderPrefix, pathInHand);
    InstallQuillmere(gameFolderPrefix, pathInHand, plan);
}
