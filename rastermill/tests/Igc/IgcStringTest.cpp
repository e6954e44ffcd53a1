/*
 * Checks that a null string stays distinct from the empty text through comparison, copying,
 * assignment and moving, and that a copy holds its own buffer. Pointer comparisons show who owns a
 * buffer, text comparisons what it holds. The last test covers the raw copy functions, where null
 * turns into an empty text and the caller has to free the result.
 */
#include "Igc/IgcString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

namespace {

TEST(IgcString, EqualityAndOrderTreatNullApartFromText)
{
    // Null sorts before any text and equals only null. Byte 0xff counts as 255 and follows 'a' at
    // 97; as a signed char it would be -1 and come first.
    struct Case {
        char const* a;
        char const* b;
        bool equal;
        bool less;
    };
    Case const cases[] = {
        {nullptr, nullptr, true, false},
        {nullptr, "a", false, true},
        {"a", nullptr, false, false},
        {nullptr, "", false, true},  // null is not the empty text
        {"", nullptr, false, false},
        {"", "a", false, true},
        {"a", "a", true, false},
        {"a", "b", false, true},
        {"b", "a", false, false},
        {"a", "ab", false, true},
        {"a", "\xff", false, true},  // bytes compare unsigned
        {"\xff", "a", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)"));
        IgcString const a(c.a), b(c.b);
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        EXPECT_EQ(a < b, c.less);
    }
}

TEST(IgcString, CopiesOwnTheirTextAndNullStaysNull)
{
    char source[] = "name";
    IgcString const s(source);
    // If the string had kept the caller's pointer, this change would show up in s.
    source[0] = 'N';
    EXPECT_STREQ(s.c_str(), "name");
    EXPECT_NE(s.c_str(), source);
    EXPECT_EQ(IgcString().c_str(), nullptr);
    EXPECT_EQ(IgcString(nullptr).c_str(), nullptr);
    ASSERT_NE(IgcString("").c_str(), nullptr);

    IgcString copy(s);
    EXPECT_STREQ(copy.c_str(), "name");
    EXPECT_NE(copy.c_str(), s.c_str());
    EXPECT_EQ(IgcString(IgcString()).c_str(), nullptr);

    IgcString other("x");
    other = s;
    EXPECT_STREQ(other.c_str(), "name");
    EXPECT_NE(other.c_str(), s.c_str());
    other = IgcString();
    EXPECT_EQ(other.c_str(), nullptr);

    IgcString moved(std::move(copy));
    EXPECT_STREQ(moved.c_str(), "name");
    other = std::move(moved);
    EXPECT_STREQ(other.c_str(), "name");
}

TEST(IgcString, SelfAssignmentKeepsTheText)
{
    IgcString s("kept");
    char const* const before = s.c_str();
    IgcString& alias = s;
    s = alias;
    // The same buffer must survive: freeing it before copying from the alias would read freed
    // memory.
    EXPECT_EQ(s.c_str(), before);
    EXPECT_STREQ(s.c_str(), "kept");
    s = std::move(alias);
    EXPECT_STREQ(s.c_str(), "kept");
}

TEST(IgcString, WritesItsTextAndDumpsOneLine)
{
    std::ostringstream os;
    os << IgcString("abc") << '|' << IgcString() << '|';
    EXPECT_EQ(os.str(), "abc||");

    std::ostringstream dump;
    // Indent level 1 adds four spaces after the prefix; a null string dumps as a bare newline.
    IgcDump(IgcString("path"), dump, 1, IgcDumpPrefix("L", 1));
    IgcDump(IgcString(), dump, 0, IgcDumpPrefix());
    EXPECT_EQ(dump.str(), "L:     path\n\n");
}

TEST(IgcStrdup, NullGivesAnEmptyTextFreedLikeAnyCopy)
{
    // The sanitizer checks that each copy is freed by its own allocator.
    char* a = IgcStrdup(nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "");
    // This copy pairs with delete[], those of IgcStrdup_ below with std::free; mixing the two is
    // undefined behaviour.
    delete[] a;
    char* b = IgcStrdup("text");
    EXPECT_STREQ(b, "text");
    delete[] b;

    char* c = IgcStrdup_(nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, "");
    std::free(c);
    char* d = IgcStrdup_("text");
    EXPECT_STREQ(d, "text");
    std::free(d);
}

}  // namespace
