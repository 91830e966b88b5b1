// The unpack manifest's grammar, line by line.
#include <gtest/gtest.h>

#include <cstring>

#include "prx/manifest.h"
#include "prx/type_code.h"
#include "tests/test_support.h"

namespace {

using prx::FormatManifestEntry;
using prx::ManifestEntry;
using prx::ParseManifestEntry;
using prx::ParseTypeCode;

// Exactly four bytes are read from type, zeros included, so a shorter code has to be padded by the
// caller, as in "XPK\0". The one reservedByte fills the whole reserved field: 0xA5 becomes "a5"
// twelve times in the written line.
ManifestEntry Entry(const char* file, const char type[4], int32_t id, int32_t flags, uint8_t reservedByte) {
    ManifestEntry entry;
    entry.file = file;
    std::memcpy(entry.type.data(), type, 4);
    entry.id = id;
    entry.flags = flags;
    std::memset(entry.reserved, reservedByte, sizeof entry.reserved);
    return entry;
}

TEST(Manifest, EveryEntryReadsBackAsItWasWritten) {
    // Zeros at the end of a type are dropped in the text, but a zero with something after it is
    // written as %00: "Z\0Y%" becomes Z%00Y%25, the percent sign itself being escaped too. A type
    // of four zeros keeps one %00, so that its field is not blank. Spaces are escaped because they
    // separate the fields. The lowest ID is spelled -2147483647 - 1 because 2147483648 does not
    // fit in an int.
    const struct {
        ManifestEntry entry;
        std::string line;
    } cases[] = {
        {Entry("001-0258.xpk", "XPK\0", 600, 0, 0), "001-0258.xpk XPK 600 0 000000000000000000000000"},
        {Entry("002-fffffff8.lvs", "LVS\0", -7, -1, 0xA5), "002-fffffff8.lvs LVS -7 -1 a5a5a5a5a5a5a5a5a5a5a5a5"},
        {Entry("003-0003.", "\0\0\0\0", 3, 65536, 0), "003-0003. %00 3 65536 000000000000000000000000"},
        {Entry("004-0004.z", "Z\0Y%", 4, 0, 1), "004-0004.z Z%00Y%25 4 0 010101010101010101010101"},
        {Entry("005-0005.a_b", "A B\x1b", 5, 0, 0), "005-0005.a_b A%20B%1b 5 0 000000000000000000000000"},
        {Entry("006-0006.abcd", "ABCD", -2147483647 - 1, 2147483647, 0xFF),
         "006-0006.abcd ABCD -2147483648 2147483647 ffffffffffffffffffffffff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatManifestEntry(c.entry), c.line);
        ManifestEntry parsed;
        std::string why;
        ASSERT_TRUE(ParseManifestEntry(c.line, parsed, why)) << c.line << ": " << why;
        // Writing the parsed entry out again covers all five fields in one comparison.
        EXPECT_EQ(FormatManifestEntry(parsed), c.line);
        // The raw bytes are compared as well, which proves that the zeros dropped from the text
        // come back as padding.
        EXPECT_EQ(std::memcmp(parsed.type.data(), c.entry.type.data(), 4), 0) << c.line;
    }
}

TEST(Manifest, LinesThatAreNoEntrySayWhy) {
    // Each row breaks one rule of the line. Separators and ".." are refused because such a file
    // name could lead out of the folder. IDs and flags differ: 0x1 is refused as flags, though
    // hexadecimal is accepted for an ID. The ID messages end with the offending text, and both
    // range rows lie one past a limit: 2147483648 in decimal, 0x100000000 in hexadecimal.
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"001-0258.xpk XPK 600", "expected: FILE TYPE ID FLAGS RESERVED"},
        {"001-0258.xpk XPK 600 0 000000000000000000000000 extra", "expected: FILE TYPE ID FLAGS RESERVED"},
        {"../a.prx XPK 600 0 000000000000000000000000", "the file must be a plain name in the folder"},
        {"a\\b XPK 600 0 000000000000000000000000", "the file must be a plain name in the folder"},
        {".. XPK 600 0 000000000000000000000000", "the file must be a plain name in the folder"},
        {"a XPKAB 600 0 000000000000000000000000", "a type has at most four bytes"},
        {"a X%4 600 0 000000000000000000000000", "a % in a type is followed by two hex digits"},
        {"a X%zz 600 0 000000000000000000000000", "a % in a type is followed by two hex digits"},
        {"a XPK 6e2 0 000000000000000000000000", "an ID is a whole number, such as 600, -2, 0x258 or $258: 6e2"},
        {"a XPK 2147483648 0 000000000000000000000000",
         "an ID lies between -2147483648 and 2147483647, or 0x0 and 0xFFFFFFFF: 2147483648"},
        {"a XPK 0x100000000 0 000000000000000000000000",
         "an ID lies between -2147483648 and 2147483647, or 0x0 and 0xFFFFFFFF: 0x100000000"},
        {"a XPK 600 0x1 000000000000000000000000", "the flags are a whole number"},
        {"a XPK 600 1.5 000000000000000000000000", "the flags are a whole number"},
        {"a XPK 600 0 00", "the reserved bytes are 24 hex digits"},
        {"a XPK 600 0 00000000000000000000000g", "the reserved bytes are 24 hex digits"},
    };
    for (const auto& c : cases) {
        ManifestEntry entry;
        std::string why;
        EXPECT_FALSE(ParseManifestEntry(c.line, entry, why)) << c.line;
        // The message is compared in full, so rewording one in the parser means changing this
        // table too.
        EXPECT_EQ(why, c.why) << c.line;
    }
}

// An ID copied from list or typed as for -i goes in as it is.
TEST(Manifest, IDsInEveryNotationTheCommandLineTakes) {
    // Hexadecimal is read as a 32-bit pattern and then taken as signed: 0xFFFFFFFE is -2 and
    // 0x80000000 is the lowest ID. 0x258 is 2 * 256 + 5 * 16 + 8 = 600. The row with 0x00010258
    // shows that bits above the low 16 are kept.
    const struct {
        const char* id;
        int32_t value;
    } cases[] = {{"600", 600},       {"-2", -2},          {"0x258", 600},           {"$258", 600},
                 {"0xFFFFFFFE", -2}, {"$FFFFFFFE", -2},   {"$fffffffe", -2},        {"0x00010258", 0x10258},
                 {"-2147483648", -2147483647 - 1},        {"0x80000000", -2147483647 - 1}};
    for (const auto& c : cases) {
        // Only the ID field varies, so a failure here can come from nothing else in the line.
        const std::string line = "001-0258.xpk XPK " + std::string(c.id) + " 0 000000000000000000000000";
        ManifestEntry entry;
        std::string why;
        ASSERT_TRUE(ParseManifestEntry(line, entry, why)) << c.id << ": " << why;
        EXPECT_EQ(entry.id, c.value) << c.id;
    }
}

// A code shorter than four bytes is padded with zeros. Since at least one byte must be given, the
// type of four zeros is typed as %00: one explicit zero, and padding for the other three.
TEST(Manifest, TypeCodesAsTheCommandLineTakesThem) {
    prx::TypeBytes type;
    std::string why;
    EXPECT_TRUE(ParseTypeCode("XPK", type, why));
    EXPECT_EQ(std::memcmp(type.data(), "XPK\0", 4), 0);
    EXPECT_TRUE(ParseTypeCode("%00", type, why));
    EXPECT_EQ(std::memcmp(type.data(), "\0\0\0\0", 4), 0);
    EXPECT_FALSE(ParseTypeCode("", type, why));
    EXPECT_EQ(why, "a type has one to four bytes");
}

}  // namespace
