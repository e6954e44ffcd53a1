/*
 * Checks the text that prefixes, plain values and dumpable objects put on a stream, by writing
 * into a string stream and comparing the result. The prefix tests compare with literal strings;
 * the value test builds its expected text with Written and so relies on them. A small
 * self-printing class shows how level and prefix travel: dump reaches dump_, which hands both on
 * to its member with a deeper prefix. Addresses are parsed back rather than compared as text,
 * since they differ from run to run.
 */
#include "Igc/IgcDumpable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

// Uses a fresh stream per call, so format flags set by a test cannot change the text.
std::string Written(IgcDumpPrefix const& prefix)
{
    std::ostringstream os;
    os << prefix;
    return os.str();
}

TEST(IgcDumpPrefix, WritesLabelFourSpacesPerLevelAndTag)
{
    struct Case {
        char const* label;
        int indent;
        char const* tag;
        char const* expected;
    };
    // The indent stands between label and tag: {"L", 1, "T"} gives "L: ", four spaces, then "T: ",
    // which makes five spaces after the first colon. A null label or tag writes nothing, not even
    // its colon.
    Case const cases[] = {
        {"Ex Queue", 2, nullptr, "Ex Queue:         "},  // ": " then eight spaces
        {nullptr, 0, nullptr, ""},
        {nullptr, 1, nullptr, "    "},
        {nullptr, 3, nullptr, "            "},
        {"L", 0, nullptr, "L: "},
        {nullptr, 0, "T", "T: "},
        {"L", 1, "T", "L:     T: "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.label ? c.label : "(none)") << " / " << c.indent << " / "
                                          << (c.tag ? c.tag : "(none)"));
        EXPECT_EQ(Written(IgcDumpPrefix(c.label, c.indent, c.tag)), c.expected);
    }
    EXPECT_EQ(Written(IgcDumpPrefix()), "");
}

TEST(IgcDumpPrefix, DerivedPrefixesChangeOnePartEach)
{
    IgcDumpPrefix const p("Q", 1, "t");
    // One level on top of indent 1 puts eight spaces after "Q: "; deeper(2) makes three levels,
    // twelve spaces. The calls return new prefixes, so the later lines still start from indent 1.
    EXPECT_EQ(Written(p.deeper()), "Q:         t: ");
    EXPECT_EQ(Written(p.deeper(2)), "Q:             t: ");
    EXPECT_EQ(Written(p.withIndent(0)), "Q: t: ");
    EXPECT_EQ(Written(p.withTag(nullptr)), "Q:     ");
}

// Each row writes one value through IgcDump at both levels; the output must be
// the prefix, the value as the table says, and an end of line, whatever the level.
TEST(IgcDump, ValueTypesAreWrittenAsOneLineBehindThePrefix)
{
    struct Case {
        char const* name;
        std::function<void(std::ostream&, IgcDumpable::Level, IgcDumpPrefix)> dump;
        char const* value;
    };
    // These rows would expose a wrong overload or conversion: the unsigned char 65 must come out
    // as a letter, 4294967295 would read -1 if it passed through a 32-bit int, and negative zero
    // must keep its sign.
    Case const cases[] = {
        {"char", [](std::ostream& os, int l, IgcDumpPrefix p) { IgcDump('x', os, l, p); }, "x"},
        {"unsigned char 65",
         [](std::ostream& os, int l, IgcDumpPrefix p) { IgcDump(static_cast<unsigned char>(65), os, l, p); }, "A"},
        {"int", [](std::ostream& os, int l, IgcDumpPrefix p) { IgcDump(-42, os, l, p); }, "-42"},
        {"unsigned int", [](std::ostream& os, int l, IgcDumpPrefix p) { IgcDump(4294967295u, os, l, p); },
         "4294967295"},
        {"char const*", [](std::ostream& os, int l, IgcDumpPrefix p) { IgcDump("some text", os, l, p); },
         "some text"},
        {"double", [](std::ostream& os, int l, IgcDumpPrefix p) { IgcDump(0.25, os, l, p); }, "0.25"},
        {"double, negative zero", [](std::ostream& os, int l, IgcDumpPrefix p) { IgcDump(-0.0, os, l, p); },
         "-0"},
    };
    IgcDumpPrefix const prefixes[] = {IgcDumpPrefix(), IgcDumpPrefix("Lab", 1, "Tag")};
    for (Case const& c : cases) {
        for (IgcDumpPrefix const& prefix : prefixes) {
            for (int level : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << c.name << ", level " << level << ", prefix \""
                                                  << Written(prefix) << "\"");
                std::ostringstream os;
                c.dump(os, level, prefix);
                EXPECT_EQ(os.str(), Written(prefix) + c.value + "\n");
            }
        }
    }
}

TEST(IgcDump, NumbersFollowTheStreamsCurrentFormat)
{
    std::ostringstream os;
    os << std::hex;
    IgcDump(255, os, 1, IgcDumpPrefix());
    IgcDump(4096u, os, 1, IgcDumpPrefix());
    os << std::dec << std::fixed << std::setprecision(2);
    IgcDump(1.5, os, 1, IgcDumpPrefix());
    // scientific replaces fixed, as both share one format field; with one decimal 1500.0 becomes
    // 1.5e+03.
    os << std::scientific << std::setprecision(1);
    IgcDump(1500.0, os, 1, IgcDumpPrefix());
    EXPECT_EQ(os.str(), "ff\n1000\n1.50\n1.5e+03\n");
}

TEST(IgcDump, AddressIsHexadecimalAndTheStreamsFormatIsRestored)
{
    int target = 0;
    void const* address = &target;
    std::ostringstream os;
    os << std::setprecision(3);
    std::ios_base::fmtflags const before = os.flags();
    IgcDump(address, os, 1, IgcDumpPrefix("P", 0));
    EXPECT_EQ(os.flags(), before);
    // If the hexadecimal flag leaked out of the address dump, 1234 would appear here as 4d2.
    IgcDump(1234, os, 1, IgcDumpPrefix("P", 0));

    std::string const text = os.str();
    std::string const first = text.substr(0, text.find('\n'));
    ASSERT_EQ(first.substr(0, 3), "P: ");
    std::string const digits = first.substr(3);
    ASSERT_FALSE(digits.empty());
    char* end = nullptr;
    // Base 16 accepts the digits with or without a leading 0x, so the test leaves that open. end
    // must reach the terminator, which shows that nothing follows the number.
    unsigned long long const read = std::strtoull(digits.c_str(), &end, 16);
    EXPECT_EQ(*end, '\0') << digits;
    EXPECT_EQ(read, reinterpret_cast<std::uintptr_t>(address)) << digits;
    EXPECT_EQ(text.substr(first.size() + 1), "P: 1234\n");
}

// An owner that prints itself in brief and full form and its member one level deeper.
class Node : public IgcDumpable {
public:
    Node(char const* name, Node const* child = nullptr) : name_(name), child_(child) {}
    // Level 0 stops after the name line. From level 1 on, the tag "level" is put on a temporary
    // prefix, so the child gets the deeper prefix without it.
    void dump_(std::ostream& os, Level level, IgcDumpPrefix prefix) const override
    {
        os << prefix << "node " << name_ << '\n';
        if (level >= 1) {
            IgcDump(level, os, level, prefix.deeper().withTag("level"));
            if (child_)
                child_->dump(os, level, prefix.deeper());
        }
    }

private:
    char const* name_;
    // Not owned: the child must outlive this node.
    Node const* child_;
};

TEST(IgcDumpable, DumpAndStreamOperatorPassLevelAndPrefix)
{
    Node const leaf("b");
    Node const root("a", &leaf);
    struct Case {
        char const* name;
        std::function<void(std::ostream&)> write;
        char const* expected;
    };
    // With indent 1 the root's name has four spaces after "Q: ", its level line and child eight,
    // and the child's level line twelve. In the last row the line break comes from Node itself;
    // for plain values IgcDump adds it.
    Case const cases[] = {
        {"operator<<: full form, empty prefix", [&](std::ostream& os) { os << root; },
         "node a\n    level: 1\n    node b\n        level: 1\n"},
        {"dump at level 0", [&](std::ostream& os) { root.dump(os, 0); }, "node a\n"},
        {"dump with a prefix", [&](std::ostream& os) { root.dump(os, 1, IgcDumpPrefix("Q", 1)); },
         "Q:     node a\nQ:         level: 1\nQ:         node b\nQ:             level: 1\n"},
        {"IgcDump of a dumpable writes no line of its own",
         [&](std::ostream& os) { IgcDump(static_cast<IgcDumpable const&>(leaf), os, 0, IgcDumpPrefix("R", 0, "t")); },
         "R: t: node b\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream os;
        c.write(os);
        EXPECT_EQ(os.str(), c.expected);
    }
}

}  // namespace
