// Every file operation of a command, failing in turn: the host layer's seam (util/host.h) fails
// the n-th open, read, write, sync of a file or of a folder, or rename, and every later one of
// that kind, for n = 1, 2, ...
// until the command meets none. Each failure must end the command with status 1 and one line that
// gives the system's reason; the files it writes onto stay as they were, or (extract and unpack,
// one file after another) are whole new ones; no temporary file stays; the installer leaves the
// game as it was but for the archives it says are already in place. Needs a build with
// -DPRX_FAILURE_SEAM=ON (scripts/test's sanitizer build); elsewhere each test says it skipped.
// The seam also watches the order of syncs and renames, which must put every new file on the disk
// before its name takes its place, and its folder after: a witness that needs no tracer.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "installer/install_steps.h"
#include "prx/archive.h"
#include "prx/staged_write.h"
#include "tests/test_support.h"
#include "tools/commands.h"
#include "tests/edit_oracle.h"
#include "util/host.h"
#include "tests/memory_file.h"
#include "util/memory_files.h"

namespace fs = std::filesystem;

namespace {

#ifdef PRX_FAILURE_SEAM
using Snapshot = std::map<std::string, Bytes>;

// On the host or in memory, read past the seam's count.
Snapshot Take(const std::string& folder) { return FolderContents(folder); }

const FileOperation kKinds[] = {kFileOpen, kFileRead, kFileWrite, kFileSync, kFolderSync, kFileRename};
const std::string kReason = std::strerror(EIO);

struct Command {
    const char* name;
    std::function<int(const std::string& folder)> run;
};

// Each command works in a folder made afresh: a.prx (four resources, one of 300 KiB so that
// the kernel copies it), new.bin, an extracted file and an unpacked folder to be overwritten,
// and a folder unpacked to pack from.
void Prepare(const std::string& folder) {
    StartEmptyFolder(folder);
    (void)MakeFolders(folder + "/x");
    (void)MakeFolders(folder + "/u");
    WriteFileBytes(folder + "/a.prx",
               ArchiveBytes(std::vector<SampleResource>{{"XPK", 600, 40}, {"LVS", 5, 300 * 1024, 0x10000},
                                                        {"XPK", 601, 20}, {"RDT", 1000, 8}}));
    WriteFileBytes(folder + "/new.bin", Bytes(70000, 3));
    WriteFileBytes(folder + "/x/001-0258.xpk", {'o', 'l', 'd'});
    WriteFileBytes(folder + "/u/prx-manifest.txt", {'o', 'l', 'd'});
    std::ostringstream quiet;
    std::streambuf* const console = std::cerr.rdbuf(quiet.rdbuf());
    UnpackArchive(folder + "/a.prx", folder + "/source", false);
    std::cerr.rdbuf(console);
}

Selection Chosen(const char* type, const char* id) {
    Selection selection;
    selection.haveType = selection.haveID = true;
    selection.typeText = type;
    selection.idText = id;
    std::string why;
    CompleteSelection(selection, true, why);
    return selection;
}

const Command kCommands[] = {
    {"add",
     [](const std::string& f) { return EditArchive(Edit::Add, f + "/a.prx", Chosen("LVS", "9"), f + "/new.bin"); }},
    {"replace",
     [](const std::string& f) {
         return EditArchive(Edit::Replace, f + "/a.prx", Chosen("XPK", "$00000258"), f + "/new.bin");
     }},
    {"remove",
     [](const std::string& f) { return EditArchive(Edit::Remove, f + "/a.prx", Chosen("XPK", "600"), ""); }},
    {"extract -f",
     [](const std::string& f) {
         ExtractOptions options;
         options.archive = f + "/a.prx";
         options.directory = f + "/x";
         options.overwrite = true;
         return ExtractResources(options);
     }},
    {"unpack -f", [](const std::string& f) { return UnpackArchive(f + "/a.prx", f + "/u", true); }},
    {"pack", [](const std::string& f) { return PackArchive(f + "/source", f + "/a.prx"); }},
};

void SweepEveryCommand(const std::string& folder) {
    for (const Command& command : kCommands) {
        Prepare(folder);
        const Snapshot before = Take(folder);
        ASSERT_EQ(command.run(folder), 0) << command.name;
        const Snapshot made = Take(folder);
        for (const FileOperation kind : kKinds) {
            for (long nth = 1;; ++nth) {
                Prepare(folder);
                std::ostringstream said;
                std::streambuf* const console = std::cerr.rdbuf(said.rdbuf());
                FailFileOperationsFrom(nth, kind, EIO);
                const int status = command.run(folder);
                const long failed = FileOperationsFailed();
                FailFileOperationsFrom(0, 0, 0);
                std::cerr.rdbuf(console);
                const Snapshot after = Take(folder);
                const std::string where = std::string(command.name) + ", operation " + std::to_string(nth) +
                                          " of kind " + std::to_string(kind) + ": " + said.str();
                if (failed == 0) {
                    EXPECT_EQ(status, 0) << where;
                    EXPECT_TRUE(after == made) << where;
                    break;
                }
                EXPECT_EQ(status, 1) << where;
                EXPECT_NE(said.str().find(kReason), std::string::npos) << where;
                for (const auto& [name, bytes] : after) {
                    const bool old = before.count(name) != 0 && before.at(name) == bytes;
                    const bool whole = made.count(name) != 0 && made.at(name) == bytes;
                    EXPECT_TRUE(old || whole) << name << " after " << where;
                }
            }
        }
    }
}

TEST(FailingFileOperations, EveryFailureOfACommandIsReportedAndLeavesOldOrWholeFiles) {
    TempDir dir;
    SweepEveryCommand(dir / "run");
}

// The fuzz targets' files in memory fail as the host's do, and the commands find no difference.
TEST(FailingFileOperations, FilesKeptInMemoryFailAndStayAsTheHostsDo) {
    TempDir dir;
    {
        const FilesInMemory inMemory;
        SweepEveryCommand(dir / "run");
        EXPECT_EQ(Take(dir / "run").count("a.prx"), 1u);
    }
    EXPECT_FALSE(fs::exists(dir / "run")) << "a file kept in memory reached the host";
}

// A read that fails while an archive is verified is that failure, never findings of what could be
// read: reads served from the read-ahead window go on succeeding after the system's first
// failure, and must not hide it. The archive departs from the writer's layout (an entry's
// reserved bytes), as the one unpack must not call only "laid out otherwise" when a read failed.
TEST(FailingFileOperations, AVerificationThatMeetsAFailedReadIsThatFailure) {
    TempDir dir;
    std::vector<SampleResource> resources;
    for (int32_t id = 1; id <= 60; ++id) {
        resources.push_back({"XPK", id, 3000});
    }
    resources.push_back({"LVS", 61, 300 * 1024});
    Bytes bytes = ArchiveBytes(resources);
    PutLE32(bytes, 144 + 24 * 5 + 4, 1);  // entry 5's reserved bytes
    const std::string path = dir / "a.prx";
    WriteBytes(path, bytes);
    const prx::Result<prx::Archive> archive = prx::Archive::Open(path);
    ASSERT_TRUE(archive.ok());
    const prx::Result<prx::Verification> reference = archive->Verify();
    ASSERT_TRUE(reference.ok());
    ASSERT_TRUE(reference->problems.empty());
    ASSERT_EQ(reference->notes.size(), 1u);
    for (long nth = 1;; ++nth) {
        const prx::Result<prx::Archive> opened = prx::Archive::Open(path);
        ASSERT_TRUE(opened.ok());
        FailFileOperationsFrom(nth, kFileRead, EIO);
        const prx::Result<prx::Verification> verified = opened->Verify();
        const long failed = FileOperationsFailed();
        FailFileOperationsFrom(0, 0, 0);
        if (failed == 0) {
            ASSERT_TRUE(verified.ok());
            EXPECT_EQ(verified->notes.size(), 1u);
            break;
        }
        ASSERT_FALSE(verified.ok()) << "read " << nth;
        EXPECT_EQ(verified.error().Text(), path + ": cannot read it: " + kReason) << "read " << nth;
    }
}

// Files replaced together, one a copy and one written: whatever fails, the failure is the
// system's, and each target holds its old bytes but for those the staged write says are in place.
TEST(FailingFileOperations, AFailedStagedWriteLeavesTheOldFilesButForWhatItSaysIsInPlace) {
    TempDir dir;
    const std::string folder = dir / "run";
    const auto reset = [&] {
        fs::remove_all(folder);
        fs::create_directories(folder);
        WriteBytes(folder + "/saved", Bytes(70000, 3));
        WriteBytes(folder + "/a.prx", {'o', 'l', 'd'});
    };
    const auto putBack = [&](std::vector<std::string>& inPlace) {
        prx::StagedWrite staged;
        prx::Status done = staged.StageCopyOf(folder + "/a.prx", folder + "/saved");
        if (done) {
            done = staged.Stage(folder + "/b.prx", [&](FILE* out) {
                errno = 0;
                return std::fwrite("new", 1, 3, out) == 3 ? prx::Status() : prx::Status(prx::StagedWrite::OutputFailed(errno));
            });
        }
        if (done) {
            done = staged.PutInPlace();
        }
        inPlace = staged.inPlace();
        return done;
    };
    reset();
    const Snapshot before = Take(folder);
    std::vector<std::string> inPlace;
    ASSERT_TRUE(putBack(inPlace));
    const Snapshot made = Take(folder);
    for (const FileOperation kind : kKinds) {
        for (long nth = 1;; ++nth) {
            reset();
            FailFileOperationsFrom(nth, kind, EIO);
            const prx::Status done = putBack(inPlace);
            const long failed = FileOperationsFailed();
            FailFileOperationsFrom(0, 0, 0);
            const std::string where = "operation " + std::to_string(nth) + " of kind " + std::to_string(kind) +
                                      (done ? std::string() : ": " + done.error().Text());
            if (failed == 0) {
                EXPECT_TRUE(done) << where;
                EXPECT_TRUE(Take(folder) == made) << where;
                break;
            }
            ASSERT_FALSE(done) << where;
            EXPECT_EQ(done.error().reason, kReason) << where;
            EXPECT_EQ(done.error().systemError, EIO) << where;
            if (kind == kFolderSync && nth == 1) {
                // Renamed, but its folder not synced: in place all the same, and the one named.
                EXPECT_EQ(inPlace, std::vector<std::string>{folder + "/a.prx"}) << where;
                EXPECT_EQ(done.error().file, folder + "/a.prx") << where;
            }
            Snapshot expected = before;
            for (const std::string& path : inPlace) {
                const std::string name = fs::path(path).filename().string();
                expected[name] = made.at(name);
            }
            EXPECT_TRUE(Take(folder) == expected) << where;
        }
    }
}

// The installer reads the add-on's files from the folder it runs in.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

TEST(FailingFileOperations, AFailedInstallationLeavesTheGameAsItWasButForWhatItSaysIsInPlace) {
    TempDir dir;
    const std::string game = dir / "game";
    ASSERT_TRUE(MakeSampleGame(game, dir / "addon"));
    const InFolder addOn(dir / "addon");
    // An earlier installation's archives, which a failed one must not replace.
    const auto reset = [&] {
        fs::remove_all(game + "/Override");
        fs::create_directories(game + "/Override");
        for (const char* name : {"MallWA.PRX", "Levels.PRX", "Other.txt"}) {
            WriteBytes(game + "/Override/" + name, {'o', 'l', 'd'});
        }
    };
    const auto install = [&](InstallationFailure& failure) {
        std::string pathInHand;
        std::ostringstream progress;
        std::streambuf* const console = std::cout.rdbuf(progress.rdbuf());
        bool done = true;
        try {
            InstallQuillmere(game + "/", pathInHand);
        } catch (const InstallationFailure& thrown) {
            failure = thrown;
            done = false;
        }
        std::cout.rdbuf(console);
        return done;
    };
    reset();
    const Snapshot before = Take(game);
    InstallationFailure none;
    ASSERT_TRUE(install(none));
    const Snapshot installed = Take(game);
    for (const FileOperation kind : kKinds) {
        for (long nth = 1;; ++nth) {
            reset();
            InstallationFailure failure;
            FailFileOperationsFrom(nth, kind, EIO);
            const bool done = install(failure);
            const long failed = FileOperationsFailed();
            FailFileOperationsFrom(0, 0, 0);
            const std::string where = "operation " + std::to_string(nth) + " of kind " + std::to_string(kind) +
                                      ": " + failure.file + ": " + failure.reason;
            if (failed == 0) {
                EXPECT_TRUE(done) << where;
                EXPECT_TRUE(Take(game) == installed) << where;
                break;
            }
            ASSERT_FALSE(done) << where;
            EXPECT_EQ(failure.reason, kReason) << where;
            Snapshot expected = before;
            for (const std::string& path : failure.inPlace) {
                // Paths in the game folder, the kept copies' in its Override folder's own folder.
                std::string name = path.substr(game.size() + 1);
                std::replace(name.begin(), name.end(), '\\', '/');
                expected[name] = installed.at(name);
                for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
                    if (installed.count(name.substr(0, slash)) != 0) {
                        expected[name.substr(0, slash)] = installed.at(name.substr(0, slash));  // its folder
                    }
                }
            }
            const Snapshot left = Take(game);
            std::string differs;
            for (const auto& file : left) {
                if (expected.count(file.first) == 0 || expected.at(file.first) != file.second) {
                    differs += " " + file.first;
                }
            }
            for (const auto& file : expected) {
                if (left.count(file.first) == 0) {
                    differs += " (gone) " + file.first;
                }
            }
            EXPECT_TRUE(left == expected) << where << "; differs:" << differs;
        }
    }
}

// The order a durable write keeps, read from what the seam saw: each file or folder renamed into
// place was synced before (`together`: before the first rename of all, as files replaced as one
// change are), and its folder synced after it. Empty when kept, else how it was broken.
std::string OrderBroken(const std::vector<SeenFileOperation>& seen, bool together) {
    const auto isRename = [](const SeenFileOperation& seenOne) { return seenOne.kind == kFileRename; };
    const auto firstRename = std::find_if(seen.begin(), seen.end(), isRename);
    if (firstRename == seen.end()) {
        return "nothing was renamed into place";
    }
    for (auto renamed = firstRename; renamed != seen.end(); renamed = std::find_if(renamed + 1, seen.end(), isRename)) {
        const auto syncedBy = together ? firstRename : renamed;
        const bool synced = std::any_of(seen.begin(), syncedBy, [&](const SeenFileOperation& sync) {
            return sync.kind != kFileRename && sync.file == renamed->file;
        });
        if (!synced) {
            return renamed->path + (together ? " was not synced before the first of the files replaced with it took its place"
                                             : " took its place before it was synced");
        }
        const bool folderSynced = std::any_of(renamed + 1, seen.end(), [&](const SeenFileOperation& sync) {
            return sync.kind == kFolderSync && sync.file == renamed->folder;
        });
        if (!folderSynced) {
            return "the folder of " + renamed->path + " was not synced after it took its place";
        }
    }
    return "";
}

// Every write that puts an archive or a new folder in place keeps that order, witnessed by the
// seam as it happens. (Files extracted into a folder that is there already are not synced, as an
// archiver's are not: those of extract -f and unpack -f have no such order to keep.)
TEST(FailingFileOperations, EveryNewFileIsSyncedBeforeItTakesItsPlaceAndItsFolderAfter) {
    TempDir dir;
    const std::string folder = dir / "run";
    struct Run {
        std::string name;
        bool together;
        std::function<bool()> run;
    };
    std::vector<Run> runs;
    for (const Command& command : kCommands) {
        const std::string name = command.name;
        if (name != "extract -f" && name != "unpack -f") {
            runs.push_back({name, false, [&folder, &command] { return command.run(folder) == 0; }});
        }
    }
    runs.push_back({"extract into a new folder", false, [&folder] {
                        ExtractOptions options;
                        options.archive = folder + "/a.prx";
                        options.directory = folder + "/new";
                        return ExtractResources(options) == 0;
                    }});
    runs.push_back({"unpack into a new folder", false,
                    [&folder] { return UnpackArchive(folder + "/a.prx", folder + "/new", false) == 0; }});
    runs.push_back({"a staged write of two files", true, [&folder] {
                        prx::StagedWrite staged;
                        prx::Status done = staged.StageCopyOf(folder + "/a.prx", folder + "/new.bin");
                        if (done) {
                            done = staged.Stage(folder + "/b.prx", [](FILE* out) {
                                return std::fwrite("new", 1, 3, out) == 3
                                           ? prx::Status()
                                           : prx::Status(prx::StagedWrite::OutputFailed(errno));
                            });
                        }
                        return done && staged.PutInPlace();
                    }});
    for (const Run& run : runs) {
        Prepare(folder);
        std::ostringstream said;
        std::streambuf* const console = std::cerr.rdbuf(said.rdbuf());
        WatchFileOperations(true);
        const bool done = run.run();
        WatchFileOperations(false);
        std::cerr.rdbuf(console);
        ASSERT_TRUE(done) << run.name << ": " << said.str();
        EXPECT_EQ(OrderBroken(FileOperationsSeen(), run.together), "") << run.name;
    }
}

TEST(FailingFileOperations, AnInstallationSyncsEveryArchiveBeforeTheFirstTakesItsPlace) {
    TempDir dir;
    const std::string game = dir / "game";
    ASSERT_TRUE(MakeSampleGame(game, dir / "addon"));
    const InFolder addOn(dir / "addon");
    for (const char* name : {"MallWA.PRX", "Levels.PRX"}) {
        WriteBytes(game + "/Override/" + name, {'o', 'l', 'd'});
    }
    std::string pathInHand;
    std::ostringstream progress;
    std::streambuf* const console = std::cout.rdbuf(progress.rdbuf());
    WatchFileOperations(true);
    InstallQuillmere(game + "/", pathInHand);
    WatchFileOperations(false);
    std::cout.rdbuf(console);
    EXPECT_EQ(OrderBroken(FileOperationsSeen(), true), "");
}
#else
TEST(FailingFileOperations, NeedsTheFailureSeam) {
    GTEST_SKIP() << "built without the host layer's failure seam (configure with -DPRX_FAILURE_SEAM=ON)";
}
#endif

}  // namespace
