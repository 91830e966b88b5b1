#include "installer/install_plan.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <vector>

#include "frontend/failure.h"
#include "installer/checksum.h"
#include "installer/file_names.h"
#include "installer/file_probes.h"
#include "installer/install_steps.h"
#include "util/host.h"

namespace {

[[noreturn]] void Fail(const std::string& file, const std::string& reason) {
    throw InstallationFailure{file, reason, {}};
}

// A free place in the kept-files folder: never a name the record or this plan has given out, nor
// one a file already has, but for a copy of the very bytes to be kept that no record names: an
// installation stopped after its copies went into the folder and before its record did left it,
// and the new copy, the same again, takes its place rather than a second name.
void ChooseKeptPath(const std::string& prefix, const InstallPlan& plan, PlannedTarget& target) {
    for (int number = 1;; ++number) {
        const std::string kept = KeptPath(target.name, number);
        bool given = false;
        for (const RecordedFile& file : plan.earlier.files) {
            given = given || (file.kept && file.keptAs == kept);
        }
        for (const EarlierKept& earlier : plan.earlier.earlier) {
            given = given || earlier.keptAs == kept;
        }
        for (const PlannedTarget& other : plan.targets) {
            given = given || other.keepAs == kept;
        }
        if (given) {
            continue;
        }
        const std::string path = prefix + OverrideFolder + kept;
        FileSum standing;
        const bool leftOver = SomethingStandsAt(path) && SumOfFile(path, standing) && standing == target.now;
        if (leftOver || !SomethingStandsAt(path)) {
            target.keepAs = kept;
            target.keepAsLeftOver = leftOver;
            return;
        }
    }
}

// Whether what the record says it kept of a file is there, byte for byte.
bool KeptCopyIsWhole(const std::string& prefix, const RecordedFile& recorded) {
    FileSum kept;
    return SumOfFile(prefix + OverrideFolder + recorded.keptAs, kept) && kept == recorded.before;
}

int64_t SizeOr0(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(std::filesystem::u8path(HostPath(path)), error);
    return error ? 0 : static_cast<int64_t>(size);
}

}  // namespace

std::string CannotMoveReason(int error) {
    switch (error) {
        case EBUSY:
            return "in use by another program: close the game and try again";
        case EPERM:
            return "it is marked so that it cannot be changed (immutable or append-only): clear the\n"
                   "mark (chattr -i or -a) and try again";
        default:
            return SystemReason(error);
    }
}

std::string RoomNeededLine(int64_t needed, int64_t free) {
    constexpr int64_t kMB = 1 << 20;
    std::string line = "The installation needs about " + std::to_string((needed + kMB - 1) / kMB) +
                       " MB free on the disk of the Override folder";
    if (free >= 0) {
        line += ", where " + std::to_string(free / kMB) + " MB are free";
    }
    return line + ": make room there, then run the installer again.";
}

bool HoldTheGameForThisRun(const std::string& prefix, std::string& refusal) {
    // A name never made: on hosts that lock folders the Override folder itself is held, and
    // elsewhere a hidden file of that name lives as long as the program.
    static EditLock held;
    std::string why;
    // Any other reason it cannot be taken is met again, and told, where a file is written.
    if (held.Take(HostPath(prefix + OverrideFolder + "Quillmere-at-work"), why) || why != "another program is changing it") {
        return true;
    }
    refusal = "Another Quillmere installer or uninstaller is at work on this game:\nlet it finish, then try again.";
    return false;
}

std::string KeptFolderShown(const std::string& prefix) {
    return OverrideFolderShown(prefix) + (prefix.empty() ? std::string(1, kPreferredSeparator) : "\\") + kKeptFolder;
}

InstallPlan PlanInstallation(const std::string& prefix, std::string& pathInHand) {
    InstallPlan plan;
    plan.made = true;
    const std::string recordPath = prefix + OverrideFolder + kRecordFile;
    pathInHand = recordPath;
    std::string why;
    const RecordRead read = ReadRecord(recordPath, plan.earlier, why);
    if (read == RecordRead::Unusable) {
        Fail(recordPath, why);
    }
    plan.earlierRecord = read == RecordRead::Read;

    std::vector<const char*> names{QuillmereAudioFile, QuillmereGraphicsFile, LevelsPRXFile};
    if (!prefix.empty()) {
        names.push_back(QuillmereLevelsFile);
    }
    for (const char* name : names) {
        PlannedTarget target;
        target.name = name;
        target.path = prefix + OverrideFolder + name;
        pathInHand = target.path;
        const RecordedFile* recorded = nullptr;
        for (const RecordedFile& file : plan.earlier.files) {
            if (file.name == target.name) {
                recorded = &file;
            }
        }
        if (!SumOfFile(target.path, target.now)) {
            if (errno != ENOENT) {
                Fail(target.path, SystemReason(errno != 0 ? errno : EIO));
            }
            target.stands = PlannedTarget::Stands::Nothing;
        } else {
            const int unmovable = WhyFileCannotBeMoved(HostPath(target.path));
            if (unmovable != 0) {
                Fail(target.path, CannotMoveReason(unmovable));
            }
            if (recorded != nullptr && recorded->written == target.now) {
                target.stands = PlannedTarget::Stands::Quillmeres;
            } else if (recorded != nullptr && recorded->kept && recorded->before == target.now &&
                       KeptCopyIsWhole(prefix, *recorded)) {
                target.stands = PlannedTarget::Stands::KeptAlready;
            } else if (recorded != nullptr && recorded->kept && recorded->before == target.now &&
                       !SomethingStandsAt(prefix + OverrideFolder + recorded->keptAs)) {
                // Recorded as kept, but the copy never reached its folder (a power cut took it):
                // the file still stands, and is kept again where the record says.
                target.stands = PlannedTarget::Stands::Others;
                target.keepAs = recorded->keptAs;
                plan.roomNeeded += target.now.size;
            } else {
                target.stands = recorded != nullptr ? PlannedTarget::Stands::ChangedSince : PlannedTarget::Stands::Others;
                ChooseKeptPath(prefix, plan, target);
                plan.roomNeeded += target.now.size;
            }
        }
        plan.targets.push_back(target);
    }
    // Each source is opened and measured now, so that one that cannot be is told before the
    // question; its sum, which only the record needs, is made while the archives are built
    // (SourceSums): made here, one after another, the sums of the game's two large archives took
    // a third of the installation's time.
    for (const char* name : {BuilderWAudioFile, EditorRsrcFile, BuilderWGraphicsFile, CreditWGraphicsFile, LevelsPRXFile}) {
        pathInHand = prefix + ResourceFolder + name;
        SourceFile source;
        source.name = name;
        errno = 0;
        const FileHandle file = OpenFileForReading(HostPath(pathInHand), false);
        source.sum.size = file ? OpenFileLength(file.get()) : -1;
        if (source.sum.size < 0) {
            Fail(pathInHand, SystemReason(errno != 0 ? errno : EIO));
        }
        plan.sources.push_back(source);
        if (std::string(name) != EditorRsrcFile && std::string(name) != CreditWGraphicsFile) {
            plan.roomNeeded += source.sum.size;
        }
    }
    plan.roomNeeded += SizeOr0(std::string(OverrideFolder) + QuillmereLVSFile);
    if (!prefix.empty()) {
        plan.roomNeeded += SizeOr0(std::string(OverrideFolder) + QuillmereLevelsFile);
    }
    return plan;
}

void TellWhatBecomesOfEach(const InstallPlan& plan) {
    bool keeps = false;
    bool replacesOwn = false;
    bool keptAlready = false;
    for (const PlannedTarget& target : plan.targets) {
        keeps = keeps || !target.keepAs.empty();
        replacesOwn = replacesOwn || target.stands == PlannedTarget::Stands::Quillmeres;
        keptAlready = keptAlready || target.stands == PlannedTarget::Stands::KeptAlready;
    }
    if (keeps) {
        std::cout << "These files are not as Quillmere wrote them; each is kept, byte for byte," << std::endl;
        std::cout << "in the Override folder's " << kKeptFolder << " folder, and put back by --uninstall:" << std::endl;
        for (const PlannedTarget& target : plan.targets) {
            if (target.keepAs.empty()) {
                continue;
            }
            std::cout << target.path << " as " << target.keepAs
                      << (target.stands == PlannedTarget::Stands::ChangedSince
                              ? " (WARNING! changed since Quillmere installed it)"
                              : "")
                      << std::endl;
        }
    }
    if (keptAlready) {
        std::cout << "These are as they were before Quillmere, which keeps them already, and are replaced:" << std::endl;
        for (const PlannedTarget& target : plan.targets) {
            if (target.stands == PlannedTarget::Stands::KeptAlready) {
                std::cout << target.path << std::endl;
            }
        }
    }
    if (replacesOwn) {
        std::cout << "These were written by an earlier Quillmere installation, and are replaced:" << std::endl;
        for (const PlannedTarget& target : plan.targets) {
            if (target.stands == PlannedTarget::Stands::Quillmeres) {
                std::cout << target.path << std::endl;
            }
        }
    }
    if (keeps || replacesOwn || keptAlready) {
        std::cout << std::endl;
    }
}

SourceSums::SourceSums(const InstallPlan& plan, const std::string& prefix) : sources_(plan.sources) {
    for (const SourceFile& source : sources_) {
        auto sum = std::make_unique<Sum>();
        sum->path = prefix + ResourceFolder + source.name;
        Sum* const made = sum.get();
        made->thread = std::thread([this, made] {
            LeaveInterruptsToOtherThreads();
            Make(*made);
        });
        sums_.push_back(std::move(sum));
    }
}

SourceSums::~SourceSums() {
    abandoned_ = true;
    for (const auto& sum : sums_) {
        if (sum->thread.joinable()) {
            sum->thread.join();
        }
    }
}

void SourceSums::Make(Sum& sum) {
    errno = 0;
    const FileHandle file = OpenFileForReading(HostPath(sum.path), false);
    if (!file) {
        sum.error = errno != 0 ? errno : EIO;
        return;
    }
    std::vector<char> buffer(kPiece);
    Checksum checksum;
    while (!abandoned_) {
        const int64_t got = PRXHostReadAt(file.get(), sum.sum.size, buffer.data(), buffer.size());
        if (got < 0) {
            sum.error = errno != 0 ? errno : EIO;
            return;
        }
        if (got == 0) {
            sum.sum.sum = checksum.Finish();
            return;
        }
        checksum.Add(buffer.data(), static_cast<size_t>(got));
        sum.sum.size += got;
    }
}

std::vector<SourceFile> SourceSums::Get(std::string& pathInHand) {
    for (size_t i = 0; i < sums_.size(); ++i) {
        Sum& sum = *sums_[i];
        if (sum.thread.joinable()) {
            sum.thread.join();
        }
        if (sum.error != 0) {
            pathInHand = sum.path;
            throw InstallationFailure{sum.path, SystemReason(sum.error), {}};
        }
        sources_[i].sum = sum.sum;
    }
    return sources_;
}
