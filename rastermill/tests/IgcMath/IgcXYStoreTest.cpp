// Storable-stream forms of the point types.

#include "IgcMath/IgcXY.h"

#include "Igc/IgcStore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

using Ctx = IgcLoadAndStoreContext;

std::string const Sod = "Start of Data\n";

std::string Header(Ctx::Mode mode, Ctx::ByteOrder order)
{
    std::ostringstream os;
    IgcStoreContext cx(os, mode, order);
    return os.str();
}

// The values after the header of a stream holding one point.
template <class P>
std::string Stored(P p, Ctx::Mode mode, Ctx::ByteOrder order)
{
    std::ostringstream os;
    IgcStoreContext cx(os, mode, order);
    IgcStore(p, cx);
    std::string const s = os.str();
    return s.substr(s.find(Sod) + Sod.size());
}

std::string Hex(std::string const& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        char b[4];
        std::snprintf(b, sizeof b, "%s%02X", out.empty() ? "" : " ", c);
        out += b;
    }
    return out;
}

// The engine exception raised while loading `data` into `into`, or null.
template <class P>
IgcSmartPointerConst<IgcException> Load(std::string const& data, Ctx::Mode mode, P& into)
{
    std::istringstream is(Header(mode, Ctx::BigEndian) + data);
    try {
        IgcLoadContext cx(is);
        IgcLoad(into, cx);
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return nullptr;
}

}  // namespace

namespace {
// Stores p in the three forms, compares the data with the expected text and
// bytes, and reads each form back.
template <class P>
void CheckForms(P p, char const* ascii, char const* bigEndian, char const* littleEndian)
{
    struct Form {
        Ctx::Mode mode;
        Ctx::ByteOrder order;
        char const* expected;
    } const forms[] = {
        {Ctx::ASCII, Ctx::BigEndian, ascii},
        {Ctx::Binary, Ctx::BigEndian, bigEndian},
        {Ctx::Binary, Ctx::LittleEndian, littleEndian},
    };
    for (Form const& f : forms) {
        SCOPED_TRACE(testing::Message() << f.mode << "/" << f.order);
        std::string const data = Stored(p, f.mode, f.order);
        EXPECT_EQ(f.mode == Ctx::ASCII ? data : Hex(data), f.expected);
        // The point ends the stream: its closing separator (or its last
        // byte) completes it, so the end is no failure.
        std::istringstream is(Header(f.mode, f.order) + data);
        IgcLoadContext cx(is);
        P back(12345, 12345);
        IgcLoad(back, cx);
        EXPECT_EQ(back, p);
    }
}
}  // namespace

TEST(IgcXYStore, TextAndBinaryForms)
{
    struct XYCase {
        IgcXY p;
        char const* ascii;
        char const* bigEndian;
        char const* littleEndian;
    } const xys[] = {
        {{1, 2}, "(1,2)", "00 00 00 01 00 00 00 02", "01 00 00 00 02 00 00 00"},
        {{-7, 0}, "(-7,0)", "FF FF FF F9 00 00 00 00", "F9 FF FF FF 00 00 00 00"},
        {{2147483647, -2147483647 - 1}, "(2147483647,-2147483648)", "7F FF FF FF 80 00 00 00",
         "FF FF FF 7F 00 00 00 80"},
    };
    for (XYCase const& c : xys) {
        SCOPED_TRACE(c.ascii);
        CheckForms(c.p, c.ascii, c.bigEndian, c.littleEndian);
    }

    // Doubles are most significant byte first whatever the header says.
    struct FXYCase {
        IgcFXY p;
        char const* ascii;
        char const* binary;
    } const fxys[] = {
        {{8.0, -0.5}, "(8,-0.5)", "40 20 00 00 00 00 00 00 BF E0 00 00 00 00 00 00"},
        {{0.0, 1.0}, "(0,1)", "00 00 00 00 00 00 00 00 3F F0 00 00 00 00 00 00"},
    };
    for (FXYCase const& c : fxys) {
        SCOPED_TRACE(c.ascii);
        CheckForms(c.p, c.ascii, c.binary, c.binary);
    }
}

TEST(IgcXYStore, TextReadSkipsWhiteSpaceBeforeEveryItem)
{
    IgcXY p;
    ASSERT_FALSE(Load(" (\t3 ,\n-4 ) ", Ctx::ASCII, p));
    EXPECT_EQ(p, IgcXY(3, -4));
    IgcFXY f;
    ASSERT_FALSE(Load("\n( 2.5 , 1e-3 )\n", Ctx::ASCII, f));
    EXPECT_EQ(f, IgcFXY(2.5, 0.001));
}

TEST(IgcXYStore, FailedReadRaisesAndLeavesTheTarget)
{
    struct Case {
        char const* data;
        bool badSyntax;  // else any storable failure (the stream ends early)
    } const cases[] = {
        {"[3,4)", true},  {"(3;4)", true}, {"(3,4]", true}, {"(3,4,", true}, {"3,4)", true},
        {"(x,4)", true},  {"(3,)", true},  {"(3,4", false}, {"(3,4 ", false}, {"(3", false},
        {"", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.data);
        IgcXY p(9, 8);
        auto const e = Load(c.data, Ctx::ASCII, p);
        ASSERT_TRUE(e);
        if (c.badSyntax) {
            EXPECT_NE(dynamic_cast<IgcEx_StorableBadSyntax const*>(e.get()), nullptr) << e->what();
        } else {
            EXPECT_TRUE(dynamic_cast<IgcEx_StorableBadSyntax const*>(e.get()) ||
                        dynamic_cast<IgcEx_StorableEOS const*>(e.get()))
                << e->what();
        }
        EXPECT_EQ(p, IgcXY(9, 8));

        IgcFXY f(0.25, -0.75);
        auto const ef = Load(c.data, Ctx::ASCII, f);
        ASSERT_TRUE(ef);
        if (c.badSyntax) {
            EXPECT_NE(dynamic_cast<IgcEx_StorableBadSyntax const*>(ef.get()), nullptr) << ef->what();
        }
        EXPECT_EQ(f, IgcFXY(0.25, -0.75));
    }

    // Binary mode has no separators to check: a point cut short fails on
    // its last value.
    std::string const xy = Stored(IgcXY(1, 2), Ctx::Binary, Ctx::BigEndian);
    std::string const fxy = Stored(IgcFXY(1, 2), Ctx::Binary, Ctx::BigEndian);
    for (size_t n = 0; n < fxy.size(); ++n) {
        SCOPED_TRACE(n);
        IgcFXY f(0.25, -0.75);
        EXPECT_TRUE(Load(fxy.substr(0, n), Ctx::Binary, f));
        EXPECT_EQ(f, IgcFXY(0.25, -0.75));
        if (n < xy.size()) {
            IgcXY p(9, 8);
            EXPECT_TRUE(Load(xy.substr(0, n), Ctx::Binary, p));
            EXPECT_EQ(p, IgcXY(9, 8));
        }
    }
}

TEST(IgcXYStore, WrongSeparatorReportsItsPosition)
{
    // The position is just past the byte that did not match.
    std::string const header = Header(Ctx::ASCII, Ctx::BigEndian);
    struct Case {
        char const* data;
        long long offset;
    } const cases[] = {{"(3;4)", 3}, {"  <3,4)", 3}, {"(3,4 ]", 6}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.data);
        IgcXY p(9, 8);
        auto const e = Load(c.data, Ctx::ASCII, p);
        ASSERT_TRUE(e);
        auto const* syntax = dynamic_cast<IgcEx_StorableBadSyntax const*>(e.get());
        ASSERT_NE(syntax, nullptr);
        EXPECT_EQ(syntax->position(), static_cast<long long>(header.size()) + c.offset);
        EXPECT_EQ(p, IgcXY(9, 8));
    }
}
