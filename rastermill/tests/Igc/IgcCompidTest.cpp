#include "Igc/IgcCompid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines()
{
    std::ostringstream os;
    IgcCompid::Dump(os);
    std::istringstream in(os.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(IgcCompid, TagTextIsCutOutOfTheTagInPlace)
{
    struct Case {
        char const* tag;
        char const* want;
    } const cases[] = {
        {"$Name: R1_2 $", "R1_2"},
        {"$Name:  $", "(no tag)"},
        {"", "(no tag)"},
        {"$Name: two words $", "two words"},
        {" R3 $", "R3"},
        {"$Name:", "(no tag)"},
        {"$Name: R4", "(no tag)"},  // the last word is always cut
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.tag);
        // A writable copy, declared before the id so that it outlives it: when there is a tag
        // text, str() points into this buffer instead of a copy.
        std::string tag = c.tag;
        IgcCompid id(tag.data());
        EXPECT_STREQ(id.str(), c.want);
        if (std::string(c.want) != "(no tag)") {
            EXPECT_TRUE(id.str() >= tag.data() && id.str() < tag.data() + tag.size());
        }
    }
    IgcCompid none(nullptr);
    EXPECT_STREQ(none.str(), "(no tag)");
}

TEST(IgcCompid, DumpListsTheBuildFirstThenByText)
{
    // Declared outside the inner scope because the ids below keep pointing into these buffers
    // until they are destroyed.
    std::string tags[] = {"$Name: zzz $", "$Name: !!! $", "$Name: AAA $", "$Name: (mid $"};
    std::vector<std::string> before = Lines();
    {
        IgcCompid a(tags[0].data());
        IgcCompid b(tags[1].data());
        IgcCompid c(tags[2].data());
        IgcCompid d(tags[3].data());
        std::vector<std::string> lines = Lines();
        ASSERT_EQ(lines.size(), before.size() + 4);
        EXPECT_EQ(lines.front(), std::string("\t") + IgcCompid::BuildId());
        EXPECT_EQ(lines[1], "\t!!!");  // sorts below every other text, yet after the build
        EXPECT_TRUE(std::is_sorted(lines.begin() + 1, lines.end()));
        for (char const* t : {"\tzzz", "\tAAA", "\t(mid"})
            EXPECT_NE(std::find(lines.begin(), lines.end(), t), lines.end()) << t;
        EXPECT_EQ(IgcCompid::ConstQ_().count(), int(lines.size()));
    }
    // Destroyed ids leave the list.
    EXPECT_EQ(Lines(), before);
}

TEST(IgcCompid, CoreIdsAreListed)
{
    EXPECT_EQ(IgcCompid::Igc(), IgcCompid_.str());
    EXPECT_EQ(IgcCompid::BuildId(), QaBuildCompid.str());
    // A lower bound for the three ids checked below; further linked ids may raise the count.
    EXPECT_GE(IgcCompid::ConstQ_().count(), 3);
    EXPECT_TRUE(QaBuildCompid.isLinked() && IgcCompid_.isLinked() && TopMakeCompid.isLinked());
}

}  // namespace
