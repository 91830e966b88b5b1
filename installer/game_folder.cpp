#include "installer/game_folder.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <vector>

#include "frontend/failure.h"
#include "installer/file_names.h"
#include "installer/file_probes.h"
#include "installer/prompts.h"
#include "util/files.h"
#include "util/host.h"
#include "util/output_file.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace {

constexpr char kNoteTitle[] =
    "Quillmere was installed from this folder into the game folder on the next line; "
    "quillmere-installer --uninstall run here takes it out of that folder again.";
constexpr size_t kLongestNote = 65536;

// The folder as typed, shown as the host shows paths, with one separator at its end. At a Windows
// console a folder typed in quotes with its backslash at the end ("D:\Games\") comes with the
// quote after that backslash, which no Windows name may hold; a drive alone ("D:") stands for
// that drive's current folder and is given no separator.
std::string PrefixOf(const std::string& folder) {
    std::string shown = DisplayPath(folder);
    if (kPreferredSeparator == '\\' && shown.size() > 1 && shown.back() == '"') {
        shown.pop_back();
    }
    if (shown.find_last_of(kPathSeparators) == shown.size() - 1 || (kPreferredSeparator == '\\' && shown.back() == ':')) {
        return shown;
    }
    return shown + kPreferredSeparator;
}

bool IsFolder(const std::string& prefix) {
    std::error_code error;
    return fs::is_directory(fs::u8path(prefix.empty() ? "." : HostPath(prefix)), error);
}

// Whether two game folder prefixes (empty: the current folder) name one folder. Where the C
// library knows no file's identity (Windows' knows none), by their full paths, whose names have
// no case there.
bool SameFolder(const std::string& prefix, const std::string& other) {
    std::error_code error;
    const fs::path a = fs::u8path(prefix.empty() ? "." : HostPath(prefix));
    const fs::path b = fs::u8path(other.empty() ? "." : HostPath(other));
    if (fs::equivalent(a, b, error) && !error) {
        return true;
    }
    std::error_code ignored;
    std::string fullA = fs::absolute(a, ignored).lexically_normal().u8string();
    std::string fullB = fs::absolute(b, ignored).lexically_normal().u8string();
    for (std::string* full : {&fullA, &fullB}) {
        while (full->size() > 1 && full->find_last_of(kPathSeparators) == full->size() - 1) {
            full->pop_back();
        }
        if (kPreferredSeparator == '\\') {
            *full = strtolower(*full);
        }
    }
    return IsFolder(prefix) && fullA == fullB;
}

bool IsCurrentFolder(const std::string& prefix) { return SameFolder(prefix, ""); }

// The folder the note names, or empty.
std::string NotedFolder() {
    FileHandle file = OpenFileForReading(kGameFolderNote, false);
    if (!file) {
        return std::string();
    }
    std::string text(kLongestNote, '\0');
    text.resize(std::fread(&text[0], 1, text.size(), file.get()));
    // Read back as a person's editor may have saved it: line ends of either kind.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines.size() == 2 && lines[0] == kNoteTitle ? lines[1] : std::string();
}

struct Candidate {
    std::string prefix;
    std::string shown;  // as the list of folders tried names it
};

// Why the game is not in the folder of `prefix`, in a few words.
std::string WhyNotHere(const std::string& prefix) {
    if (!IsFolder(prefix)) {
        return "there is no such folder";
    }
    errno = 0;
    DoesFileExist(prefix + ResourceFolder + BuilderWAudioFile);
    const int error = errno;
    return error == 0 || error == ENOENT ? "it is not there" : "it cannot be read: " + SystemReason(error);
}

// Named a folder inside the game folder rather than the game folder itself.
const char* InsideTheGame(const std::string& prefix) {
    if (DoesFileExist(prefix + BuilderWAudioFile)) {
        return "That is the game's Resource folder: name the folder that holds it.";
    }
    if (DoesFileExist(prefix + "..\\" + ResourceFolder + BuilderWAudioFile)) {
        return "That folder is inside the game folder: name the folder that holds it.";
    }
    return nullptr;
}

[[noreturn]] void SayWhereItLookedAndExit(const RunArguments& run, const std::vector<Candidate>& tried) {
    std::cout << "Unable to locate the Tarrowind resource files!" << std::endl;
    if (!run.gameFolderGiven) {
        std::cout << "Please copy this installer and the Override folder to " << std::endl;
        std::cout << "your Tarrowind directory and then run the installer again." << std::endl;
    }
    std::cout << "Looked for the game's Resource\\BuildWA.PRX in "
              << (tried.size() == 1 ? "this folder:" : "these folders:") << std::endl;
    for (const Candidate& candidate : tried) {
        std::cout << "  " << candidate.shown << ": " << WhyNotHere(candidate.prefix) << std::endl;
    }
    if (run.gameFolderGiven) {
        if (const char* inside = InsideTheGame(tried.front().prefix)) {
            std::cout << inside << std::endl;
        }
    }
    std::cout << (run.gameFolderGiven ? "Name" : "Or name") << " the game folder, in double quotes if its name has spaces:"
              << std::endl;
    std::cout << "  " << NamingExample(run.ask == RunArguments::Ask::Uninstall) << std::endl;
    MyExit(1);
}

}  // namespace

std::string CurrentFolderShown() {
    std::error_code error;
    const std::string current = fs::current_path(error).u8string();
    return error ? std::string("the current directory") : DisplayPath(current);
}

std::string NamingThisFolder(const std::string& prefix) {
    std::string folder = prefix.empty() ? CurrentFolderShown() : prefix;
    // Without a backslash before the closing quote, which a Windows console takes into the name
    // (the default folder's is the game's own, whatever the host).
    while (folder.size() > 1 && folder.find_last_of("/\\") == folder.size() - 1) {
        folder.pop_back();
    }
    return "quillmere-installer \"" + folder + "\"";
}

std::string NamingExample(bool uninstall) {
    const std::string program = uninstall ? "quillmere-installer --uninstall " : "quillmere-installer ";
    return program + (kPreferredSeparator == '\\' ? "\"C:\\Program Files (x86)\\Tarrowind\"" : "\"$HOME/Games/Tarrowind\"");
}

std::string FindGameFolder(const RunArguments& run, std::string& pathInHand) {
    std::vector<Candidate> candidates;
    if (run.gameFolderGiven) {
        const std::string prefix = PrefixOf(run.gameFolder);
        candidates.push_back({IsCurrentFolder(prefix) ? std::string() : prefix, prefix});
    } else {
        candidates.push_back({"", CurrentFolderShown() + " (the current directory)"});
        const std::string noted = NotedFolder();
        if (run.ask == RunArguments::Ask::Uninstall && !noted.empty()) {
            candidates.push_back({noted, noted + " (where Quillmere was installed from here)"});
        }
        candidates.push_back({DefaultGameFolder, DefaultGameFolder});
    }
    for (const Candidate& candidate : candidates) {
        pathInHand = candidate.prefix + ResourceFolder + BuilderWAudioFile;
        if (DoesFileExist(pathInHand)) {
            if (candidate.prefix.empty()) {
                std::cout << "Tarrowind directory is the current directory." << std::endl;
            } else {
                std::cout << "Tarrowind directory is " << candidate.prefix << std::endl;
            }
            return candidate.prefix;
        }
    }
    SayWhereItLookedAndExit(run, candidates);
}

bool NoteGameFolder(const RunArguments& run, const std::string& prefix, std::string& why) {
    if (!run.gameFolderGiven || prefix.empty()) {
        return true;
    }
    // In the host's line ends, as its editors show them.
    const std::string lineEnd = kPreferredSeparator == '\\' ? "\r\n" : "\n";
    const std::string text = kNoteTitle + lineEnd + prefix + lineEnd;
    std::string whyNot;
    if (WriteFileSafely(kGameFolderNote, [&](FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); },
                        &whyNot)) {
        return true;
    }
    why = whyNot.empty() ? SystemReason(EIO) : whyNot;
    return false;
}

void ForgetGameFolder(const std::string& prefix) {
    const std::string noted = NotedFolder();
    if (noted.empty()) {
        return;
    }
    if (noted == prefix || SameFolder(noted, prefix)) {
        PRXRemoveFile(kGameFolderNote);
    }
}
