/*
 * Checks the installer's small helpers: the palette patch made in place in a resource's data, the
 * yes-or-no question, the test for a console, and the mapping of the game's file names onto the
 * host's. What is printed is checked along with the result, by capturing stdout or by giving the
 * question string streams. Path expectations are split by _WIN32, since Windows keeps a name as
 * asked while other hosts look for the one that stands there.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "util/host.h"
#include "installer/file_probes.h"
#include "installer/palette.h"
#include "installer/prompts.h"
#include "prx/blocks/prx.h"
#include "tests/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const uint8_t kXPKMagic[4] = {0xA5, 0x7E, 0x70, 0x01};

// The caller releases the resource. With withMagic, dataLength must be at least 4 to hold the
// magic; without it, a zero first byte breaks the match with 0xA5, and a resource with no data has
// no byte to change.
PRXResource* ResourceWithData(int32_t dataLength, bool withMagic) {
    PRXResource* resource = MakeSampleResource({"XPK", 600, dataLength});
    if (!withMagic && dataLength >= 1) {
        PRXResourceData(resource)[0] = 0x00;
    }
    if (withMagic) {
        std::memcpy(PRXResourceData(resource), kXPKMagic, 4);
    }
    return resource;
}

TEST(CopyBytesToPalette, PatchesOrReportsAsTheResourceAllows) {
    const std::string notXPK = "CopyBytesToPalette(): rsrc is not an XPK!\n";
    const std::string tooShort = "CopyBytesToPalette(): rsrc is not long enough!\n";
    // The patch starts 16 bytes into the data, so it needs 16 + count bytes: 20 for count 4, and
    // still 16 for count 0. A wrong magic is reported but the bytes are patched all the same; too
    // little data is reported and nothing is written. When both hold, both lines appear, the
    // magic's first.
    const struct {
        const char* name;
        int32_t dataLength;
        bool magic;
        int32_t count;
        std::string out;
        bool patched;
    } cases[] = {
        {"exactly long enough", 20, true, 4, "", true},
        {"one byte short", 19, true, 4, tooShort, false},
        {"wrong magic, long enough", 40, false, 4, notXPK, true},
        {"wrong magic and too short", 10, false, 4, notXPK + tooShort, false},
        {"count 0 still needs 16 data bytes", 15, true, 0, tooShort, false},
        {"count 0", 16, true, 0, "", false},
        {"no data at all", 0, false, 4, notXPK + tooShort, false},
    };
    for (const auto& c : cases) {
        PRXResource* resource = ResourceWithData(c.dataLength, c.magic);
        const Bytes before = ResourceBytes(resource);
        testing::internal::CaptureStdout();
        CopyBytesToPalette(PRXResourceData(resource), resource->size - PRX_RESOURCE_HEADER_SIZE, NewPaletteData + 28,
                           c.count);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.name;
        Bytes expected = before;
        if (c.patched) {
            // The copy starts with the 28-byte header, so data byte 16 is at 44. With count 0 and
            // 16 data bytes the copy ends at 44, so that case has patched false and never indexes
            // there.
            std::memcpy(&expected[44], NewPaletteData + 28, static_cast<size_t>(c.count));
        }
        // Comparing the whole record also catches a byte written outside the patch.
        EXPECT_EQ(ResourceBytes(resource), expected) << c.name;
        PRXReleaseResource(resource);
    }
}

// The patch test takes its expected bytes from NewPaletteData itself and would pass with other
// contents; this one pins them.
TEST(CopyBytesToPalette, PaletteDataHoldsTheEightColourPairs) {
    const uint8_t expected[32] = {0x2C, 0x00, 0x7C, 0x00, 0x2C, 0xE0, 0x7E, 0x80, 0x2D, 0x60, 0x7F,
                                  0xE0, 0x01, 0x60, 0x03, 0xE0, 0x00, 0x0B, 0x00, 0x1F, 0x18, 0x06,
                                  0x40, 0x10, 0x01, 0x6B, 0x03, 0xFF, 0x2C, 0x0B, 0x7C, 0x1F};
    EXPECT_EQ(std::memcmp(NewPaletteData, expected, 32), 0);
}

struct Asked {
    bool answer;
    std::string shown;
};

Asked Ask(const std::string& input, bool defaultAnswer, bool console = false) {
    std::istringstream in(input);
    std::ostringstream out;
    const bool answer = AskYesOrNo("Continue?", defaultAnswer, in, out, console);
    return {answer, out.str()};
}

TEST(AskYesOrNo, AcceptsWholeAnswersInAnyCaseAndAsksAgainOtherwise) {
    const std::string prompt = "Continue? (yes or no)? [no] ";
    // The whole line must match: a space before or after the word makes the question come again.
    // The last row has five refused lines and then y, hence 6 prompts. An empty line takes the
    // default, and "Yes" counts although no newline follows it.
    const struct {
        const char* input;
        bool answer;
        int prompts;
    } cases[] = {
        {"y\n", true, 1},     {"Y\n", true, 1},      {"yes\n", true, 1},  {"YES\n", true, 1},
        {"Yes", true, 1},     {"n\n", false, 1},     {"N\n", false, 1},   {"no\n", false, 1},
        {"NO\n", false, 1},   {"\n", false, 1},      {" yes\nyes\n", true, 2},
        {"yes \nye\nyeah\nok\n1\ny\n", true, 6},
    };
    for (const auto& c : cases) {
        const Asked asked = Ask(c.input, false);
        EXPECT_EQ(asked.answer, c.answer) << c.input;
        std::string expected;
        for (int i = 0; i < c.prompts; ++i) {
            expected += prompt;
        }
        EXPECT_EQ(asked.shown, expected) << c.input;
    }
    const Asked withDefaultYes = Ask("\n", true);
    EXPECT_TRUE(withDefaultYes.answer);
    EXPECT_EQ(withDefaultYes.shown, "Continue? (yes or no)? [yes] ");
}

TEST(AskYesOrNo, EndOfInputThatCannotGrowAnswersNo) {
    // "maybe" is refused, the second prompt meets the end of input, and the answer is no although
    // the default is yes.
    const Asked asked = Ask("maybe\n", true);
    EXPECT_FALSE(asked.answer);
    EXPECT_EQ(asked.shown, "Continue? (yes or no)? [yes] Continue? (yes or no)? [yes] \n");
}

#ifdef _WIN32
// The NUL device passes _isatty(); asking it a question would never end.
TEST(StandardInputIsConsole, TheNulDeviceIsNoConsole) {
    const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    // Asserted before the standard handle is changed, so a failed open returns with it untouched.
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_INPUT_HANDLE, nul);
    const bool console = StandardInputIsConsole();
    // Put back before nul is closed, so that standard input never names a closed handle.
    SetStdHandle(STD_INPUT_HANDLE, saved);
    CloseHandle(nul);
    EXPECT_FALSE(console);
}
#endif

TEST(HostPath, BackslashesBecomeTheHostSeparator) {
#ifdef _WIN32
    EXPECT_EQ(HostPath("C:\\Program Files\\Tarrowind\\Override\\Levels.PRX"),
              "C:\\Program Files\\Tarrowind\\Override\\Levels.PRX");
#else
    EXPECT_EQ(HostPath("C:\\Program Files\\Tarrowind\\Override\\Levels.PRX"),
              "C:/Program Files/Tarrowind/Override/Levels.PRX");
    EXPECT_EQ(HostPath("Resource\\BuildWA.PRX"), "Resource/BuildWA.PRX");
#endif
    EXPECT_EQ(HostPath("plain name.prx"), "plain name.prx");
}

// The game sees its files whatever their case; on a host whose names have case the installer
// finds the one that stands there, as the game would, and the name as written when it stands.
TEST(HostPath, FindsTheNameThatStandsThereWhateverItsCase) {
    TempDir dir;
    std::filesystem::create_directories(dir / "game/override");
    std::filesystem::create_directories(dir / "game/RESOURCE");
    WriteBytes(dir / "game/override/mallwg.prx", {1});
    WriteBytes(dir / "game/RESOURCE/BuildWA.PRX", {2});
    WriteBytes(dir / "game/RESOURCE/buildwa.prx", {3});
    WriteBytes(dir / "game/RESOURCE/editor.prx", {4});
    WriteBytes(dir / "game/RESOURCE/EDITOR.PRX", {5});
    const std::string game = dir.path() + "/game";
    struct Case {
        const char* gameName;
        const char* standing;  // on a host whose names have case
    };
    // Each part of the path is matched by itself: Override finds override even when the file below
    // it is missing, and a part without a match stays as asked. Editor.PRX has no exact match, and
    // EDITOR.PRX comes first since E is 0x45 and e is 0x65.
    const Case cases[] = {
        {"Override\\MallWG.PRX", "override/mallwg.prx"},
        {"Resource\\BuildWA.PRX", "RESOURCE/BuildWA.PRX"},  // written exactly wins
        {"Resource\\Editor.PRX", "RESOURCE/EDITOR.PRX"},    // the first in byte order
        {"Override\\Levels.PRX", "override/Levels.PRX"},    // nothing there: the game's name
        {"Missing\\Levels.PRX", "Missing/Levels.PRX"},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        EXPECT_EQ(HostPath(game + "\\" + c.gameName), game + "\\" + c.gameName);
#else
        EXPECT_EQ(HostPath(game + "\\" + c.gameName), game + "/" + c.standing) << c.gameName;
#endif
    }
    EXPECT_EQ(ReadBytes(HostPath(game + "\\Override\\MALLWG.prx")), Bytes{1});
#ifdef _WIN32
    // Windows gives the name as asked, not the lower-case one the file was written under.
    EXPECT_EQ(NameStandingAt(game + "\\Override\\MallWG.PRX"), "MallWG.PRX");
#else
    EXPECT_EQ(NameStandingAt(game + "\\Override\\MallWG.PRX"), "mallwg.prx");
#endif
    EXPECT_EQ(NameStandingAt(game + "\\Override\\Levels.PRX"), "Levels.PRX");
}

TEST(DoesFileExist, OnlyFilesThatOpenForReading) {
    TempDir dir;
    WriteBytes(dir / "empty", {});
    WriteBytes(dir / "data", {1, 2, 3});
    EXPECT_TRUE(DoesFileExist(dir / "empty"));
    EXPECT_TRUE(DoesFileExist(dir / "data"));
    // The probe must leave the contents as they were.
    EXPECT_EQ(ReadBytes(dir / "data"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(DoesFileExist(dir / "missing"));
    // A folder is no file, though on Linux fopen() alone would open it for reading.
    EXPECT_FALSE(DoesFileExist(dir.path()));
}

}  // namespace
