/*
 * Checks how a resource type is found, first from a leading 32-bit value alone, then from a whole
 * file, where contents, extension and the warnings on stderr count together. Both tests run
 * through a table of cases and fill the type bytes with x beforehand, so that a refusal can be
 * seen to leave them alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "prx/blocks/prx.h"
#include "tests/test_support.h"

namespace {

TEST(DetermineResourceType, KnowsEachLeadingValueAndNothingElse) {
    const struct {
        uint32_t value;
        const char* type;
    } known[] = {
        {0x464F524D, "AIF"}, {0xD87E1B17, "LVL"}, {0x171B7ED8, "LVL"}, {0x0B1C7EC3, "LVS"},
        {0x161C7EDE, "MLT"}, {0x171C7EDF, "MLT"}, {0xBF7E6B00, "MSK"}, {0xBB7E6E01, "SID"},
        {0x01047ED1, "SSA"}, {0x01027ED7, "TSD"}, {0xBA7E6D03, "XMV"}, {0xA57E7001, "XPK"},
        {0x01017ED4, "***"}, {0x01707EA5, "XPK"},  // the last: XPK data as it lies in a resource
    };
    for (const auto& k : known) {
        char type[4] = {'x', 'x', 'x', 'x'};
        EXPECT_TRUE(PRXDetermineResourceType(static_cast<int32_t>(k.value), type)) << k.type;
        // Four bytes are compared, so the zero after the three characters counts too.
        EXPECT_EQ(std::memcmp(type, k.type, 4), 0) << k.type;
    }
    char untouched[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(PRXDetermineResourceType(0x4D524F46, untouched));  // FORM the right way round
    EXPECT_FALSE(PRXDetermineResourceType(0, untouched));
    EXPECT_EQ(std::memcmp(untouched, "xxxx", 4), 0);
}

TEST(DetermineResourceFileType, CombinesContentsAndExtension) {
    // Read as little-endian numbers, the first two begin with 0xA57E7001, an XPK value, and
    // 0x01017ED4, the *** value of the table above, with which the extension has to settle the
    // type.
    const Bytes xpk = {0x01, 0x70, 0x7E, 0xA5, 9, 9};
    const Bytes uncertain = {0xD4, 0x7E, 0x01, 0x01};
    const Bytes form = {'F', 'O', 'R', 'M', 0, 0};
    // Known contents win over the extension, with a warning when the two differ: a.lvl with XPK
    // data is XPK. A longer extension such as xpk2 still agrees, a shorter one such as xp does
    // not. When the contents tell nothing, the extension is taken in capitals and filled up with
    // zeros, as in a.b.
    const struct {
        const char* name;
        std::optional<Bytes> contents;
        bool found;
        const char* type;  // four bytes
        std::string err;
    } cases[] = {
        {"a.xpk", xpk, true, "XPK\0", ""},
        {"a.lvl", xpk, true, "XPK\0",
         "Warning: file @/a.lvl has extension 'lvl' but appears to be an XPK resource.\n"
         "Using resource type XPK for file @/a.lvl\n"},
        {"a.Xpk", xpk, true, "XPK\0", ""},
        {"a.xpk2", xpk, true, "XPK\0", ""},
        {"a.xp", xpk, true, "XPK\0",
         "Warning: file @/a.xp has extension 'xp' but appears to be an XPK resource.\n"
         "Using resource type XPK for file @/a.xp\n"},
        {"noext", xpk, true, "XPK\0", ""},
        {"extracted-xpk", Bytes{0xA5, 0x7E, 0x70, 0x01, 0, 0}, true, "XPK\0", ""},
        {"a.rdt", uncertain, true, "RDT\0", ""},
        {"uncertain", uncertain, false, nullptr,
         "Warning: File @/uncertain appears to be an RDT, SDT, or XUI resource,\n"
         "but I was unable to determine which one for sure.\n"},
        {"plain", Bytes{1, 2, 3, 4}, false, nullptr, ""},
        {"missing.lvl", std::nullopt, true, "LVL\0", ""},
        {"missing", std::nullopt, false, nullptr, ""},
        {"short.msk", Bytes{0x00, 0x6B, 0x7E}, true, "MSK\0", ""},
        {"a.b", Bytes{1, 2, 3, 4}, true, "B\0\0\0", ""},
        {"a.", xpk, true, "XPK\0", ""},
        {"form.aif", form, true, "AIF\0", ""},
        {"dir.x/file", Bytes{1, 2, 3, 4}, true, "X/F\0", ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / c.name;
        // The case dir.x/file needs a folder of its own below the temporary one.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Without contents no file is made, so missing.lvl is judged by its name alone.
        if (c.contents) {
            WriteBytes(path, *c.contents);
        }
        char type[4] = {'x', 'x', 'x', 'x'};
        testing::internal::CaptureStderr();
        EXPECT_EQ(PRXDetermineResourceFileType(path.c_str(), type), c.found) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        // Each case has a new folder, so its path is replaced by @ before the warnings are
        // compared.
        for (size_t at; (at = err.find(dir.path())) != std::string::npos;) {
            err.replace(at, dir.path().size(), "@");
        }
        EXPECT_EQ(err, c.err) << c.name;
        EXPECT_EQ(std::memcmp(type, c.found ? c.type : "xxxx", 4), 0) << c.name;
        if (c.contents) {
            EXPECT_EQ(ReadBytes(path), *c.contents) << c.name;
        }
    }
}

}  // namespace
