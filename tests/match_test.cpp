/*
 * Checks two ways of finding a resource: PRXResourceMatcher, a predicate applied to resources in
 * memory, and PRXFindMatchingResource, a search through a table of contents. They treat IDs
 * differently: the matcher compares all 32 bits, the table search only the low 16. The table
 * search returns an entry's index, with 0 for no match.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "prx/blocks/prx.h"
#include "tests/test_support.h"

namespace {

TEST(ResourceMatcher, TestsOnlyTheCriteriaThatAreSet) {
    PRXResource* rdt = MakeSampleResource({"RDT", 1000, 12, 4});  // size 40
    PRXResource* lower = MakeSampleResource({"rdt", 1000, 12, 4});
    // 66536 has the same low 16 bits as 1000, so only a full comparison tells the two apart.
    PRXResource* highID = MakeSampleResource({"RDT", 1000 + 65536, 12, 4});

    EXPECT_TRUE(PRXResourceMatcher()(rdt));
    EXPECT_TRUE(PRXResourceMatcher()(lower));
    EXPECT_TRUE(PRXResourceMatcher(1000)(rdt));
    EXPECT_TRUE(PRXResourceMatcher("RDT")(rdt));
    EXPECT_TRUE(PRXResourceMatcher("RDT", 1000)(rdt));
    EXPECT_FALSE(PRXResourceMatcher("RDT", 1000)(lower));   // case matters
    EXPECT_FALSE(PRXResourceMatcher("RDT", 1000)(highID));  // all 32 bits of the id
    EXPECT_FALSE(PRXResourceMatcher("RD", 1000)(rdt));

    // The sample carries flags 4, so 5 must fail until the criterion is cleared or changed.
    PRXResourceMatcher withFlags("RDT", 1000, 5);
    EXPECT_FALSE(withFlags(rdt));
    EXPECT_TRUE(PRXResourceMatcher(withFlags).ClearFlags()(rdt));
    EXPECT_TRUE(withFlags.SetFlags(4)(rdt));

    EXPECT_FALSE(PRXResourceMatcher().SetSize(12)(rdt));  // the size counts the 28-byte header
    EXPECT_TRUE(PRXResourceMatcher().SetSize(40)(rdt));
    EXPECT_TRUE(PRXResourceMatcher().SetSize(41).ClearSize()(rdt));
    EXPECT_TRUE(PRXResourceMatcher().SetType("XPK").SetID(1).ClearType().ClearID()(rdt));

    // A chained matcher behaves like the constructed one, and serves a find-first search.
    PRXResourceList list{lower, highID, rdt};
    // The two near misses stand first in the list, so a matcher that ignored case or the upper ID
    // bits would stop too early.
    auto chained = std::find_if(list.begin(), list.end(), PRXResourceMatcher().SetType("RDT").SetID(1000));
    auto built = std::find_if(list.begin(), list.end(), PRXResourceMatcher("RDT", 1000));
    EXPECT_EQ(chained, built);
    EXPECT_EQ(*built, rdt);
    PRXReleaseResourceList(list);
}

TEST(FindMatchingResource, FindsTheFirstEntryByTypeAndLow16BitsOfId) {
    // Table indexes start at 1 for these resources, because entry 0 is the leading one.
    PRXResourceList list = SampleList({{"LVS", 5, 1}, {"XPK", 600 + 65536, 1}, {"XPK", 600, 1}, {"XPKA", 7, 1}});
    PRXTOC toc;
    ASSERT_TRUE(PRXNewTableOfContentsFromResourceList(&toc, list));
    // Entry 2 has ID 66136, whose low 16 bits are 600, so it wins over the exact match at entry 3.
    EXPECT_EQ(PRXFindMatchingResource(&toc, "XPK", 600), 2);
    EXPECT_EQ(PRXFindMatchingResource(&toc, "XPK", 600 + 3 * 65536), 2);
    // Types are compared whole: neither a prefix nor another case matches.
    EXPECT_EQ(PRXFindMatchingResource(&toc, "XP", 600), 0);
    EXPECT_EQ(PRXFindMatchingResource(&toc, "XPKA", 600), 0);
    EXPECT_EQ(PRXFindMatchingResource(&toc, "xpk", 600), 0);
    EXPECT_EQ(PRXFindMatchingResource(&toc, "LVS", 6), 0);
    EXPECT_EQ(PRXFindMatchingResource(&toc, "", 0), 0);  // entry 0 is never examined
    PRXReleaseTOC(&toc);
    PRXReleaseResourceList(list);

    // The list is empty once released, so this table holds entry 0 alone.
    ASSERT_TRUE(PRXNewTableOfContentsFromResourceList(&toc, list));
    EXPECT_EQ(toc.numEntries, 1);
    EXPECT_EQ(PRXFindMatchingResource(&toc, "", 0), 0);
    PRXReleaseTOC(&toc);
}

}  // namespace
