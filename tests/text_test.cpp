/*
 * Runs the text helpers on small inputs with known answers. The wildcard matcher is held first to
 * a table of written-out rules, then to the recursive OracleMatch on random inputs, and last to a
 * pattern that OracleMatch could not finish. The tests share no state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/wildcard_oracle.h"
#include "util/text.h"

namespace {

TEST(CaseConversion, OnlyAsciiLettersChange) {
    EXPECT_EQ(strtoupper(""), "");
    EXPECT_EQ(strtolower(""), "");
    EXPECT_EQ(strtolower("Yes"), "yes");
    EXPECT_EQ(strtoupper("Yes"), "YES");
    // Holds digits, punctuation and bytes above 127, none of which may be taken for a letter.
    const std::string others = "09 !~\x80\xC3\xA9\xFF";
    EXPECT_EQ(strtoupper(others), others);
    EXPECT_EQ(strtolower(others), others);
    EXPECT_EQ(makeuppercase('z'), 'Z');
    EXPECT_EQ(makelowercase('A'), 'a');
    EXPECT_EQ(makeuppercase('['), '[');
    // The explicit length keeps the zero byte inside the string; a plain literal would end at it.
    EXPECT_EQ(strtolower(std::string("A\0B", 3)), std::string("a\0b", 3));  // length never changes
}

TEST(AnyNonWhitespace, FindsTheFirstOtherByte) {
    EXPECT_FALSE(AnyNonWhitespace(""));
    EXPECT_FALSE(AnyNonWhitespace(" \t\n\v\f\r"));
    EXPECT_TRUE(AnyNonWhitespace("  x "));
    // This byte is negative where char is signed, and must still count as something other than
    // whitespace.
    EXPECT_TRUE(AnyNonWhitespace("\x80"));
}

// The folder is cut before the extension is looked for, so the dot in "a.b/c" does not count. A
// leading dot does, which leaves nothing of ".profile", and a backslash is an ordinary byte.
TEST(GetFileBasename, CutsFoldersAtSlashAndTheLastExtension) {
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"dir/sub/name.ext.bak", "name.ext"}, {"name", "name"}, {"dir/", ""},
        {".profile", ""}, {"Resource\\Levels.PRX", "Resource\\Levels"}, {"a.b/c", "c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileBasename(c.path), c.base) << c.path;
    }
}

// An empty text matches nothing, not even "*". One star may be left over when the text ends, so
// "a*" takes "a" but "a**" does not.
TEST(MatchWithWildcards, FollowsTheWildcardRules) {
    const struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"", "*", false},       {"a", "", false},       {"anything", "*", true},
        {"abc", "???", true},   {"ab", "???", false},   {"abcd", "???", false},
        {"ab", "a*b", true},    {"axxb", "a*b", true},  {"AB", "ab", false},
        {"a", "a*", true},      {"a", "a**", false},    {"ab", "a**", true},
        {"001-0258.xpk", "*.xpk", true}, {"001-0258.xpk", "0?1-*.x*", true},
        {"a", "a?", false},     {"abcabc", "*abc", true}, {"mississippi", "m*iss*ppi", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchWithWildcards(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
    }
}

TEST(MatchWithWildcards, AgreesWithTheRecursiveProcedureOnRandomInputs) {
    // The fixed seed gives the same inputs in every run, so a mismatch can be repeated.
    std::mt19937 random(20261214);
    const char textBytes[] = "ab*?";
    const char patternBytes[] = "ab*?**";
    for (int round = 0; round < 40000; ++round) {
        // Lengths run from 0 to 6, which includes empty strings and keeps the recursion cheap.
        std::string text(random() % 7, ' '), pattern(random() % 7, ' ');
        for (char& c : text) c = textBytes[random() % 4];
        for (char& c : pattern) c = patternBytes[random() % 6];
        ASSERT_EQ(MatchWithWildcards(text, pattern), OracleMatch(text, pattern))
            << '"' << text << "\" ~ \"" << pattern << '"';
    }
}

TEST(MatchWithWildcards, ManyStarsStayCheap) {
    const std::string text(2000, 'a');
    const std::string pattern = std::string(30, '*') + "b";
    EXPECT_FALSE(MatchWithWildcards(text, pattern));  // the recursive procedure would never end
    EXPECT_TRUE(MatchWithWildcards(text + "b", pattern));
}

}  // namespace
