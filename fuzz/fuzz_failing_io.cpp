// Every file operation that can fail, failing: the host layer's seam (util/host.h) fails the n-th
// open, read, write, sync (of a file or of its folder) or rename of the kinds the input chooses,
// and every later one, with the error the input chooses, while the tool's edits, extract -f,
// unpack -f, pack, or the installer run. A run that meets a failure must fail, and say so in one
// line that names the file and the reason; every file it leaves is the one that was there before
// or the one it was making, whole; no temporary file stays; and the installer leaves the game's
// Override folder as it was, but for the archives it says are already in place. A run that meets
// none does what it does without the seam.
// The commands' files are kept in memory (util/memory_files.h) unless the scenario has 0x40.
// A scenario of 0x80 or more calls the library as the Python module does (an edit of the public
// face committed with callbacks, unpack, pack), and a callback may throw at its n-th call as the
// module's do on Ctrl-C: then the target is as it was and nothing of the call's stays.
// Input: the scenario, n (2 bytes), the kinds, the error, then the scenario's own bytes (for the
// tool: the command's switches, for the module the callback that throws, 8 selection bytes and
// the archive, fuzz/fuzz_input.h; for the installer: which game).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_support.h"
#include "installer/install_steps.h"
#include "prx/archive_writing.h"
#include "samples/sample_archives.h"
#include "tools/commands.h"
#include "util/host.h"
#include "util/memory_files.h"

namespace fs = std::filesystem;

namespace {

using Snapshot = std::map<std::string, Bytes>;  // every file under a folder, by its path in it

fs::path gRoot;
std::string gGamePrefix[2];   // a small game, and one with records of megabytes
Snapshot gInstalled[2];       // its Override folder after an installation that met no failure

const int kErrors[] = {EIO, ENOSPC, EDQUOT, EFBIG, EROFS, EACCES};

Snapshot Take(const fs::path& folder) { return FolderContents(folder.string()); }

// The names of the files that differ between two snapshots.
std::string Differences(const Snapshot& a, const Snapshot& b) {
    std::string names;
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        if (other == b.end() || other->second != bytes) {
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    for (const auto& [name, bytes] : b) {
        if (a.count(name) == 0) {
            names += (names.empty() ? "" : ", ") + name + " (new)";
        }
    }
    return names;
}

std::string LastLine(const std::string& text) {
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) {
        return "";
    }
    const size_t newline = text.rfind('\n', end);
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    return text.substr(start, end + 1 - start);
}

// The line that reports a failure names a file of the run and gives the system's reason.
void CheckLine(const std::string& line, const std::vector<std::string>& files, int error) {
    bool named = false;
    for (const std::string& file : files) {
        named = named || line.find(file) != std::string::npos;
    }
    if (!named || line.find(std::strerror(error)) == std::string::npos) {
        Finding("the failure's line does not name the file and the reason (" + std::string(std::strerror(error)) +
                "): " + line);
    }
}

// After a failure, each file is the one that was there before or the one the run was making.
void CheckLeftovers(const Snapshot& before, const Snapshot& after, const Snapshot& made) {
    for (const auto& [name, bytes] : after) {
        const auto old = before.find(name);
        const auto finished = made.find(name);
        if ((old == before.end() || old->second != bytes) && (finished == made.end() || finished->second != bytes)) {
            Finding("after a failure, " + name + " is neither the file that was there nor a whole new one");
        }
    }
}

struct ToolRun {
    int status = 0;
    std::string said;
};

// A folder for one run of a command: the archive, a file to put in, and what the commands write
// onto: an extracted file, an unpacked folder with its manifest, a packed archive.
void Prepare(const fs::path& run, const ArchiveInput& archive) {
    StartEmptyFolder(run.string());
    (void)MakeFolders((run / "x").string());
    (void)MakeFolders((run / "u").string());
    WriteFileBytes((run / "a.prx").string(), archive.bytes);
    WriteFileBytes((run / "new.bin").string(), FillPattern(7, PRXSized(300 * 1024)));
    WriteFileBytes((run / "p.prx").string(), {'o', 'l', 'd'});
    WriteFileBytes((run / "u" / "prx-manifest.txt").string(), {'o', 'l', 'd'});
    const std::vector<OracleEntry> entries = ReadEntries(archive.bytes);
    for (int32_t index = 1; index <= 3 && index <= static_cast<int32_t>(entries.size()); ++index) {
        WriteFileBytes((run / "x" / ExtractedName(entries[index - 1], index)).string(), {'o', 'l', 'd'});
    }
    // What pack reads: the archive unpacked, with nothing failing.
    std::ostringstream quiet;
    std::streambuf* const console = std::cerr.rdbuf(quiet.rdbuf());
    UnpackArchive((run / "a.prx").string(), (run / "source").string(), false);
    std::cerr.rdbuf(console);
}

// What a script's call does when its user presses Ctrl-C: the module's callbacks throw, and the
// library unwinds. Thrown at the `at`-th call of a callback (0: never).
struct Abandoned {};

struct AbandonAt {
    long at = 0;
    long calls = 0;
    void operator()() {
        if (at != 0 && ++calls == at) {
            throw Abandoned{};
        }
    }
};

// The command as the Python module calls the library: one edit of the public face committed with
// callbacks that may throw, an unpack into the folder that holds files, a pack. The status is the
// tool's (0 or 1), the words the failure's text; `abandoned` when a callback threw.
ToolRun RunAsTheModule(const fs::path& run, uint8_t switches, const OracleSelection& typed, long abandonAt,
                       bool& abandoned) {
    ToolRun result;
    AbandonAt stop{abandonAt};
    prx::Committing how;
    how.advance = [&](int64_t) { stop(); };
    how.placing = [&] { stop(); };
    const std::string archive = (run / "a.prx").string();
    abandoned = false;
    prx::Status done;
    try {
        switch (switches % 4) {
            case 0: {
                Selection selection = TypedSelection(typed);
                std::string why;
                const int edit = (switches >> 2) % 3;
                if (!CompleteSelection(selection, true, why)) {
                    done = prx::Error{archive, "usage", why};
                    break;
                }
                prx::Result<prx::Edit> opened = prx::Edit::Open(archive);
                if (!opened) {
                    done = opened.error();
                    break;
                }
                static const OracleCommand kCommands[] = {OracleCommand::Add, OracleCommand::Replace,
                                                          OracleCommand::Remove};
                done = MakeEdit(*opened, kCommands[edit], selection, prx::Data::File((run / "new.bin").string()));
                if (done) {
                    done = opened->Commit(how);
                }
                break;
            }
            case 1:
            case 2: {
                const prx::Result<prx::Archive> opened = prx::Archive::Open(archive);
                if (!opened) {
                    done = opened.error();
                    break;
                }
                prx::Unpacking unpacking;
                unpacking.intoNonEmptyFolder = true;
                unpacking.advance = [&](int64_t) { stop(); };
                const prx::Result<prx::Unpacked> unpacked = prx::Unpack(*opened, (run / "u").string(), unpacking);
                done = unpacked ? unpacked->agreement : prx::Status(unpacked.error());
                break;
            }
            default:
                done = prx::Pack((run / "source").string(), (run / "p.prx").string(), how);
                break;
        }
    } catch (const Abandoned&) {
        abandoned = true;
    }
    result.status = done ? 0 : 1;
    result.said = done ? "" : done.error().Text() + "\n";
    return result;
}

ToolRun RunCommand(const fs::path& run, uint8_t switches, const OracleSelection& typed) {
    ToolRun result;
    std::ostringstream said;
    std::streambuf* const console = std::cerr.rdbuf(said.rdbuf());
    const std::string archive = (run / "a.prx").string();
    Selection selection = TypedSelection(typed);
    std::string why;
    static const Edit kEdits[] = {Edit::Add, Edit::Replace, Edit::Remove};
    switch (switches % 4) {
        case 0:
            CompleteSelection(selection, true, why);
            result.status = EditArchive(kEdits[(switches >> 2) % 3], archive, selection, (run / "new.bin").string());
            break;
        case 1: {
            ExtractOptions options;
            options.archive = archive;
            options.directory = (run / "x").string();
            options.selection = selection;
            options.overwrite = true;
            CompleteSelection(options.selection, false, why);
            result.status = ExtractResources(options);
            break;
        }
        case 2:
            result.status = UnpackArchive(archive, (run / "u").string(), true);
            break;
        default:
            result.status = PackArchive((run / "source").string(), (run / "p.prx").string());
            break;
    }
    std::cerr.rdbuf(console);
    result.said = said.str();
    return result;
}

void FuzzTool(InputReader& in, long nth, unsigned kinds, int error, bool asTheModule) {
    const uint8_t switches = in.Byte();
    // As the module calls it, a callback may throw at its n-th call (0: none does).
    const long abandonAt = asTheModule ? in.Byte() % 8 : 0;
    SelectionInput selectionInput = ReadSelection(in);
    if (switches % 4 == 0 && (switches >> 2) % 3 == 0 && selectionInput.bytes[0] % 3 == 0) {
        selectionInput.bytes[0] = 1;  // add names its resource with -t and -i
    }
    const ArchiveInput archive = DecodeArchive(in);
    if (!archive.present) {
        return;
    }
    const OracleSelection typed = DecodeSelection(selectionInput, archive.bytes, switches % 4 == 1);
    const fs::path run = gRoot / "run";

    bool abandoned = false;
    const auto command = [&](long abandoning) {
        return asTheModule ? RunAsTheModule(run, switches, typed, abandoning, abandoned)
                           : RunCommand(run, switches, typed);
    };
    Prepare(run, archive);
    const ToolRun reference = command(0);
    const Snapshot made = Take(run);

    Prepare(run, archive);
    const Snapshot before = Take(run);
    FailFileOperationsFrom(nth, kinds, error);
    const ToolRun failing = command(abandonAt);
    const long failed = FileOperationsFailed();
    FailFileOperationsFrom(0, 0, 0);
    const Snapshot after = Take(run);

    if (abandoned) {
        // An edit, a write or a pack abandoned leaves its target as it was, and nothing of its
        // own; an unpack may leave the files it finished, each whole.
        const bool writesOneFile = switches % 4 == 0 || switches % 4 == 3;
        if (writesOneFile && after != before) {
            Finding("an abandoned call changed " + Differences(before, after));
        }
        CheckLeftovers(before, after, made);
        return;
    }
    if (failed == 0) {
        if (failing.status != reference.status || after != made) {
            Finding("with nothing failing, the command did other than it does without the seam");
        }
        return;
    }
    if (failing.status == 0) {
        Finding("the command succeeded though a file operation failed (" + std::string(std::strerror(error)) +
                "); it said:\n" + failing.said);
    }
    CheckLeftovers(before, after, made);
    // A command that fails anyway may stop at its own failure first, with its own words. A folder
    // written whole is named itself when it cannot take its place.
    if (reference.status == 0) {
        CheckLine(LastLine(failing.said), {"a.prx", "new.bin", "p.prx", "prx-manifest.txt", "/x/", "/u/", "/source/", "/x: ", "/u: "},
                  error);
    }
}

// A game's Override folder holding an earlier installation's files.
void PrepareOverride(const std::string& prefix) {
    const fs::path override = fs::path(prefix) / "Override";
    std::error_code ignored;
    fs::remove_all(override, ignored);
    fs::create_directories(override);
    for (const char* name : {"MallWA.PRX", "Levels.PRX", "QuillmereLevels.prx", "Other.txt"}) {
        WriteFileBytes((override / name).string(), {'o', 'l', 'd'});
    }
}

// The installer reads the add-on's files from the folder it runs in; the fuzzer's own paths are
// relative to the folder it was started in.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(saved_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path saved_;
};

void FuzzInstaller(InputReader& in, long nth, unsigned kinds, int error) {
    const int game = in.Byte() & 1;
    const std::string& prefix = gGamePrefix[game];
    PrepareOverride(prefix);
    const Snapshot before = Take(fs::path(prefix));
    FailFileOperationsFrom(nth, kinds, error);
    bool installed = true;
    InstallationFailure failure;
    {
        const InFolder addOn(gRoot / "addon");
        std::string pathInHand;
        try {
            InstallQuillmere(prefix, pathInHand);
        } catch (const InstallationFailure& thrown) {
            installed = false;
            failure = thrown;
        }
    }
    const long failed = FileOperationsFailed();
    FailFileOperationsFrom(0, 0, 0);
    const Snapshot after = Take(fs::path(prefix));
    if (failed == 0) {
        if (!installed || Take(fs::path(prefix) / "Override") != gInstalled[game]) {
            Finding("with nothing failing, the installation did other than it does without the seam");
        }
        return;
    }
    if (installed) {
        Finding("the installation succeeded though a file operation failed (" + std::string(std::strerror(error)) +
                ")");
    }
    // The game as it was, but for the archives the failure says are in place already: those are
    // the new ones, whole.
    Snapshot expected = before;
    for (const std::string& path : failure.inPlace) {
        // Paths in the game folder: the kept copies' in the Override folder's own folder, which
        // comes with them.
        std::string name = path.substr(prefix.size());
        std::replace(name.begin(), name.end(), '\\', '/');
        expected[name] = gInstalled[game].at(name.substr(9));
        for (size_t slash = name.find('/', 9); slash != std::string::npos; slash = name.find('/', slash + 1)) {
            expected[name.substr(0, slash)] = gInstalled[game].at(name.substr(9, slash - 9));
        }
    }
    if (after != expected) {
        Finding("a failed installation changed " + Differences(expected, after) + " (" + failure.file + ": " +
                failure.reason + ")");
    }
    CheckLine(failure.file + ": " + failure.reason,
              {"BuildWA.PRX", "BuildWG.PRX", "CreditWG.PRX", "Editor.PRX", "Levels.PRX", "MallWA.PRX", "MallWG.PRX",
               "QuillmereLevels.prx", "Quillmere.lvs", "Quillmere-installation.txt", "Quillmere-kept"},
              error);
}

// A sample game whose archives hold a record of several times the stream's buffer each (megabytes
// as people run it; tens of KiB in fuzz builds, whose buffers are as small), so that a write
// fails while the buffer is being filled, not only when it is flushed.
bool MakeLargeGame(const std::string& game, const std::string& addOn) {
    if (!MakeSampleGame(game, addOn)) {
        return false;
    }
    return WriteSampleArchive(game + "/Resource/BuildWA.PRX", {{"AIF", 100, 480}, {"AIF", 101, static_cast<int32_t>(PRXSized(3 << 20))}}) &&
           WriteSampleArchive(game + "/Resource/Levels.PRX",
                              {{"LVL", 18000, 400}, {"LVS", 18010, 256}, {"LVL", 18020, static_cast<int32_t>(PRXSized(2 << 20))}});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietStartup();
    gRoot = FolderOfThisProcess("failing-io", FilesKept::OnTheHost);
    // The installer reads the add-on's files from the folder it runs in.
    const fs::path addOn = gRoot / "addon";
    for (int game = 0; game < 2; ++game) {
        const fs::path folder = gRoot / ("game" + std::to_string(game));
        const bool made = game == 0 ? MakeSampleGame(folder.string(), addOn.string())
                                    : MakeLargeGame(folder.string(), addOn.string());
        if (!made) {
            std::abort();
        }
        gGamePrefix[game] = folder.string() + "/";
    }
    const InFolder inAddOn(addOn);
    for (int game = 0; game < 2; ++game) {
        PrepareOverride(gGamePrefix[game]);
        std::string pathInHand;
        InstallQuillmere(gGamePrefix[game], pathInHand);
        gInstalled[game] = Take(fs::path(gGamePrefix[game]) / "Override");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ForgetFilesAtTheEnd forget;
    InputReader in(data, size);
    const uint8_t scenario = in.Byte();
    const long nth = 1 + in.U16() % 512;
    const unsigned chosenKinds = in.Byte() & 63u;
    const unsigned every = kFileOpen | kFileRead | kFileWrite | kFileSync | kFolderSync | kFileRename;
    const unsigned kinds = chosenKinds != 0 ? chosenKinds : every;
    const int error = kErrors[in.Byte() % (sizeof kErrors / sizeof *kErrors)];
    const KeepSignalHandlers handlers;
    // The installer's games are on the host, and so are the commands' files with 0x40: the
    // kernel's own paths (its copy, renames, syncs) stay covered.
    const bool onTheHost = scenario % 4 == 0 || (scenario & 0x40) != 0;
    KeepFilesInMemory(!onTheHost);
    if (scenario % 4 == 0) {
        FuzzInstaller(in, nth, kinds, error);
    } else {
        FuzzTool(in, nth, kinds, error, scenario & 0x80);
    }
    return 0;
}
