// The built installer, run in made-up game folders with its answers piped in: the fixture the
// installation's and the uninstallation's tests share.
#ifndef TESTS_INSTALLER_RUN_H
#define TESTS_INSTALLER_RUN_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "prx/blocks/prx.h"
#include "tests/run_program.h"
#include "tests/test_support.h"

inline const std::string kDefaultPrefix = "C:\\Program Files\\Tarrowind\\";
inline const std::string kClosing = "\n\nPress 'Enter' to exit.\n";
// The success line, and how to go back: on Windows also by the script the zips hold.
inline std::string SuccessLines() {
    const bool windows = IsWindowsProgram(ProgramUnderTest("QUILLMERE_INSTALLER", QUILLMERE_INSTALLER_BUILT));
    return std::string("\nInstallation was successful!\n") +
           (windows ? "To take Quillmere out again, double-click \"Uninstall Quillmere.cmd\" in the\n"
                      "add-on's folder, or run: quillmere-installer --uninstall\n"
                    : "To take Quillmere out again, run: quillmere-installer --uninstall\n") +
           kClosing;
}
inline const std::string kSuccess = SuccessLines();

struct GameContents {
    std::vector<SampleResource> buildWA = {{"AIF", 100, 60}, {"SID", 200, 30}};
    std::vector<SampleResource> buildWG = {{"XPK", 500, 50}, {"RDT", 1000, 40}, {"MSK", 510, 20}};
    std::vector<SampleResource> creditWG = {{"XPK", 700, 30}, {"RDT", 1000, 45}};
    std::vector<SampleResource> editor = {{"XPK", 599, 30}, {"XPK", 600, 64}};
    std::vector<SampleResource> levels = {{"LVL", 18000, 70}, {"LVS", 18010, 50}, {"LVL", 18020, 60}};
    std::vector<SampleResource> addOnLevels = {{"LVL", 19000, 80}, {"LVS", 19001, 25, 2}};
    Bytes lvs = SampleLevelFile(90);
};

inline std::string PlatformLine() {
    const char* bigEndian = std::getenv("PRX_TEST_EXPECT_BIG_ENDIAN");
    const bool big = bigEndian != nullptr ? std::strcmp(bigEndian, "1") == 0 : !gNativeByteOrderIsLittleEndian;
    return big ? "Platform is big-endian.\n" : "Platform is little-endian.\n";
}

inline const SampleResource& First(const std::vector<SampleResource>& resources, const char* type, int32_t id) {
    return *std::find_if(resources.begin(), resources.end(),
                         [&](const SampleResource& r) { return r.type == type && r.id == id; });
}

inline Bytes ExpectedGraphics(const GameContents& game) {
    PRXResourceList list;
    list.push_back(MakeSampleResource(First(game.creditWG, "RDT", 1000)));
    const uint8_t palette[32] = {0x2C, 0x00, 0x7C, 0x00, 0x2C, 0xE0, 0x7E, 0x80, 0x2D, 0x60, 0x7F,
                                 0xE0, 0x01, 0x60, 0x03, 0xE0, 0x00, 0x0B, 0x00, 0x1F, 0x18, 0x06,
                                 0x40, 0x10, 0x01, 0x6B, 0x03, 0xFF, 0x2C, 0x0B, 0x7C, 0x1F};
    for (int i = 0; i < 8; ++i) {
        PRXResource* copy = MakeSampleResource(First(game.editor, "XPK", 600));
        copy->id = 1000 + i;
        if (copy->size >= 48) {
            std::memcpy(reinterpret_cast<uint8_t*>(copy) + 44, palette + 4 * i, 4);
        }
        list.push_back(copy);
    }
    bool removed = false;
    for (const SampleResource& r : game.buildWG) {
        if (!removed && r.type == "RDT" && r.id == 1000) {
            removed = true;
            continue;
        }
        list.push_back(MakeSampleResource(r));
    }
    Bytes bytes = ArchiveBytes(list);
    PRXReleaseResourceList(list);
    return bytes;
}

inline Bytes ExpectedLevels(const GameContents& game) {
    PRXResourceList list = SampleList(game.levels);
    PRXResource* level = PRXAllocateResource(static_cast<int32_t>(game.lvs.size()) + 28);
    std::memcpy(level->type, "LVS", 4);
    level->id = 18010;
    level->size = static_cast<int32_t>(game.lvs.size()) + 28;
    std::memcpy(PRXResourceData(level), game.lvs.data(), game.lvs.size());
    auto old = std::find_if(list.begin(), list.end(), PRXResourceMatcher("LVS", 18010));
    if (old != list.end()) {
        PRXReleaseResource(*old);
        *old = level;
    } else {
        list.push_back(level);
    }
    Bytes bytes = ArchiveBytes(list);
    PRXReleaseResourceList(list);
    return bytes;
}

struct DiskFull;

class InstallerRun : public testing::Test {
protected:
    void SetUp() override {
        const char* defaultFolder = std::getenv("PRX_TEST_DEFAULT_GAME_FOLDER");
        defaultGame_ = defaultFolder != nullptr ? defaultFolder
                                                : root_ / "addon/C:/Program Files/Tarrowind";
        RemoveDefaultGame();
        std::filesystem::create_directories(root_ / "addon");
    }
    void TearDown() override { RemoveDefaultGame(); }

    // A shared default folder (under an emulator's drive) must not outlive the test.
    void RemoveDefaultGame() {
        std::error_code ignored;
        if (std::getenv("PRX_TEST_DEFAULT_GAME_FOLDER") != nullptr) {
            std::filesystem::remove_all(defaultGame_, ignored);
        }
    }

    static void WriteGame(const std::string& folder, const GameContents& game) {
        std::filesystem::create_directories(folder + "/Resource");
        std::filesystem::create_directories(folder + "/Override");
        ASSERT_TRUE(WriteSampleArchive(folder + "/Resource/BuildWA.PRX", game.buildWA));
        ASSERT_TRUE(WriteSampleArchive(folder + "/Resource/BuildWG.PRX", game.buildWG));
        ASSERT_TRUE(WriteSampleArchive(folder + "/Resource/CreditWG.PRX", game.creditWG));
        ASSERT_TRUE(WriteSampleArchive(folder + "/Resource/Editor.PRX", game.editor));
        ASSERT_TRUE(WriteSampleArchive(folder + "/Resource/Levels.PRX", game.levels));
    }
    static void WriteAddOn(const std::string& folder, const GameContents& game) {
        std::filesystem::create_directories(folder + "/Override");
        WriteBytes(folder + "/Override/Quillmere.lvs", game.lvs);
        ASSERT_TRUE(WriteSampleArchive(folder + "/Override/QuillmereLevels.prx", game.addOnLevels));
    }

    // The installer copied into the game folder, its Override folder merged with the game's.
    void ExpectOverrideRefused(const char* name, const std::function<void(const std::string&)>& damage,
                               const char* reason);
    std::string InGameFolder(const GameContents& game = GameContents()) {
        const std::string folder = root_ / "game";
        WriteGame(folder, game);
        WriteAddOn(folder, game);
        return folder;
    }
    // The game in its default folder, the installer run from the add-on's own folder.
    std::string FromAddOnFolder(const GameContents& game = GameContents()) {
        WriteGame(defaultGame_, game);
        WriteAddOn(root_ / "addon", game);
        return root_ / "addon";
    }

    static std::string Program() { return ProgramUnderTest("QUILLMERE_INSTALLER", QUILLMERE_INSTALLER_BUILT); }
    static bool IsWindowsProgram() { return ::IsWindowsProgram(Program()); }
    static int InterruptedStatus() { return ::InterruptedStatus(Program()); }

    RunResult Install(const std::string& folder, const std::string& input = "", long fileSizeLimit = -1) {
        RunOptions options;
        options.folder = folder;
        options.input = input;
        options.fileSizeLimit = fileSizeLimit;
        return RunProgram(ProgramUnderTest("QUILLMERE_INSTALLER", QUILLMERE_INSTALLER_BUILT),
                          {}, options);
    }

    // The installer run in `folder` with these arguments and answers.
    RunResult RunWith(const std::string& folder, const std::vector<std::string>& arguments, const std::string& input = "") {
        RunOptions options;
        options.folder = folder;
        options.input = input;
        return RunProgram(Program(), arguments, options);
    }
    // The current folder as the installer shows it: under wine on its drive Z:, with backslashes.
    static std::string ShownFolder(const std::string& folder) {
        const std::string real = std::filesystem::canonical(folder).string();
        return IsWindowsProgram() ? "Z:" + ShownPath(Program(), real) : real;
    }
    // How the installer tells the player to name the game folder, as typed at its host's console.
    static std::string NamingExample(bool uninstall) {
        return std::string(uninstall ? "quillmere-installer --uninstall " : "quillmere-installer ") +
               (IsWindowsProgram() ? "\"C:\\Program Files (x86)\\Tarrowind\"" : "\"$HOME/Games/Tarrowind\"");
    }

    void ExpectDiskFullKeepsTheOldArchive(const std::string& folder, const DiskFull& c,
                                          const std::function<void()>& fillDisk, long fileSizeLimit);

    void ExpectInstalled(const std::string& gameFolder, const GameContents& game) {
        EXPECT_EQ(ReadBytes(gameFolder + "/Override/MallWA.PRX"), ArchiveBytes(game.buildWA));
        EXPECT_EQ(ReadBytes(gameFolder + "/Override/MallWG.PRX"), ExpectedGraphics(game));
        EXPECT_EQ(ReadBytes(gameFolder + "/Override/Levels.PRX"), ExpectedLevels(game));
    }

    TempDir root_;
    std::string defaultGame_;
};

inline std::string NameOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// What follows the list of files to be overwritten for those that are not Quillmere's: each is
// kept under its name in the installer's folder (`changed`: Quillmere had written it).
inline std::string KeptLines(const std::vector<std::string>& paths, bool changed = false) {
    std::string lines = "These files are not as Quillmere wrote them; each is kept, byte for byte,\n"
                        "in the Override folder's Quillmere-kept folder, and put back by --uninstall:\n";
    for (const std::string& path : paths) {
        lines += path + " as Quillmere-kept\\" + NameOf(path) + ".kept" +
                 (changed ? " (WARNING! changed since Quillmere installed it)" : "") + "\n";
    }
    return lines + "\n";
}
inline std::string Keeping(const std::string& path) {
    return "Keeping " + path + " as Quillmere-kept\\" + NameOf(path) + ".kept ...\n";
}

inline std::string Installing(const std::string& prefix, const char* name) {
    return "Installing " + prefix + "Override\\" + name + " ...\n";
}

// Every file of a folder with its bytes: what an installation that failed must leave as it was.
inline std::map<std::string, Bytes> FolderContents(const std::string& folder) {
    std::map<std::string, Bytes> contents;
    for (const std::string& name : FolderEntries(folder)) {
        contents[name] = std::filesystem::is_directory(folder + "/" + name) ? Bytes{} : ReadBytes(folder + "/" + name);
    }
    return contents;
}

// A file's bytes as TreeContents shows them: its length and a hash.
inline std::string ContentOf(const Bytes& bytes) {
    const size_t hash = std::hash<std::string>()(std::string(bytes.begin(), bytes.end()));
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(hash);
}

// Every file and folder under `folder`, by its path there, each file as its length, a hash of
// its bytes, its modification time (to the second) and whether it is read-only: going back must
// give the whole tree as it was, names, bytes and marks alike, and a tree that differs is shown
// in a few lines.
// `withMarks` false leaves the time and the mark out, for comparing two games made apart, whose
// files were written in different seconds.
inline std::map<std::string, std::string> TreeContents(const std::string& folder, bool withMarks = true) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).generic_string();
        if (entry.is_directory()) {
            tree[name] = "folder";
            continue;
        }
        const auto modified = std::chrono::duration_cast<std::chrono::seconds>(
                                  fs::last_write_time(entry.path()).time_since_epoch())
                                  .count();
        const bool readOnly = (entry.status().permissions() & fs::perms::owner_write) == fs::perms::none;
        tree[name] = ContentOf(ReadBytes(entry.path().string()));
        if (withMarks) {
            tree[name] += ", changed at " + std::to_string(modified) + (readOnly ? ", read-only" : "");
        }
    }
    return tree;
}

// The tree entry of a file as it is now.
inline std::string EntryOf(const std::string& folder, const std::string& name) {
    const auto tree = TreeContents(folder);
    const auto found = tree.find(name);
    return found == tree.end() ? "(none)" : found->second;
}

// The last line a terminal shows of a program's output: its colour and cursor codes (wine's
// console writes some) and carriage returns left out. A line that ends its line is followed by
// nothing; one that does not is still open for whatever comes next.
inline std::string LastLineShown(const std::string& terminalOutput, bool& ended) {
    std::string plain;
    for (size_t i = 0; i < terminalOutput.size(); ++i) {
        if (terminalOutput[i] == '\x1b' && i + 1 < terminalOutput.size() && terminalOutput[i + 1] == '[') {
            i += 2;
            while (i < terminalOutput.size() && (terminalOutput[i] < 0x40 || terminalOutput[i] > 0x7E)) {
                ++i;
            }
        } else if (terminalOutput[i] != '\r') {
            plain += terminalOutput[i];
        }
    }
    ended = !plain.empty() && plain.back() == '\n';
    while (!plain.empty() && plain.back() == '\n') {
        plain.pop_back();
    }
    return plain.substr(plain.rfind('\n') == std::string::npos ? 0 : plain.rfind('\n') + 1);
}

// The names of a folder, by their lower-case form: more than one under a form is one file to
// the game under a host whose names have no case.
inline std::map<std::string, std::vector<std::string>> NamesWhateverTheirCase(const std::string& folder) {
    std::map<std::string, std::vector<std::string>> names;
    for (const std::string& name : FolderEntries(folder)) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        names[lower].push_back(name);
    }
    return names;
}

inline std::string FailureReport(const std::string& file, const std::string& reason) {
    return "Installation failed while reading or writing file " + file + "\nReason: " + reason +
           "\nThe game was left unchanged: no file in its Override folder was written.\n" + kClosing;
}

#endif
