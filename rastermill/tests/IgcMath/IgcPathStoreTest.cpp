// Storable and text forms of paths, and their dumps.

#include "IgcMath/IgcPath.h"

#include "Igc/IgcStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>

namespace {

using Ctx = IgcLoadAndStoreContext;

// Three lines are drawn and closepath adds the fourth, so the stored and text forms list 4
// segments.
IgcPath UnitSquare()
{
    IgcPath p;
    p.moveto({0, 0});
    p.lineto({1, 0});
    p.lineto({1, 1});
    p.lineto({0, 1});
    p.closepath();
    return p;
}

IgcPath Arch()
{
    IgcPath p;
    p.moveto({0, 0});
    p.curveto({0, 10}, {10, 10}, {10, 0});
    return p;
}

// The string is taken while cx still exists, so whatever a test compares must have reached the
// stream by the time IgcStore returns.
std::string Stored(IgcPath const& p, Ctx::Mode mode = Ctx::ASCII, Ctx::ByteOrder order = Ctx::LittleEndian)
{
    std::ostringstream os;
    IgcStoreContext cx(os, mode, order);
    IgcStore(p, cx);
    return os.str();
}

// The values after the header.
std::string Data(std::string const& stored)
{
    // The mark ends the header in both modes, so this also cuts binary records, whose data may
    // hold zero bytes. The mark has to be present in the input.
    std::string const sod = "Start of Data\n";
    return stored.substr(stored.find(sod) + sod.size());
}

// Put before hand-written records, so that the load context accepts the header and any failure
// comes from the record itself.
std::string const AsciiHeader = "IgcStorable Stream\nASCII Mode\nLittle Endian\nVersion 0\nStart of Data\n";

// Loads `stored` into `into`; the engine exception raised, or null.
IgcSmartPointerConst<IgcException> Load(std::string const& stored, IgcPath& into)
{
    // The context is built inside the try block, so a bad header is returned in the same way as a
    // bad record. Exceptions are thrown as pointers and therefore caught by pointer; the smart
    // pointer lets the tests inspect them after the catch.
    std::istringstream is(stored);
    try {
        IgcLoadContext cx(is);
        IgcLoad(into, cx);
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return nullptr;
}

std::string Text(IgcPath const& p)
{
    std::ostringstream os;
    os << p;
    return os.str();
}

// A path of whole-number coordinates of at most six digits, no move pending.
IgcPath RandomPath(std::mt19937& rng)
{
    // The text form writes six significant digits, so a seven-digit number such as 1234567 would
    // come back as 1234570 and break the round trip.
    std::uniform_int_distribution<int> coord(-999999, 999999);
    std::uniform_int_distribution<int> small(0, 5);
    auto pt = [&] { return IgcFXY(coord(rng), coord(rng)); };
    IgcPath p;
    p.fill(small(rng) % 2 ? IgcPath_types::EvenOdd : IgcPath_types::Winding);
    // Zero is possible, so empty paths take part in the round trips too.
    int const contours = small(rng);
    for (int c = 0; c < contours; ++c) {
        p.moveto(pt());
        // At least one segment follows each moveto. A contour of no segments is refused on
        // loading, and a move left pending would take part in equality although the record has no
        // field for it.
        int const segments = 1 + small(rng);
        for (int s = 0; s < segments; ++s) {
            if (small(rng) < 2)
                p.curveto(pt(), pt(), pt());
            else
                p.lineto(pt());
        }
        if (small(rng) % 2)
            p.closepath();
    }
    return p;
}

}  // namespace

// ---- Storable form ----------------------------------------------------------

TEST(IgcPathStoreTest, StoredUnitSquareAndEmptyPath)
{
    // The record holds the fill rule, the number of contours, then for each contour its closed
    // flag, its segment count and the segments. Both end points are written each time, so
    // neighbouring segments repeat the shared one.
    EXPECT_EQ(Data(Stored(UnitSquare())), "0\n1\n1\n4\nl(0,0)(1,0)\nl(1,0)(1,1)\nl(1,1)(0,1)\nl(0,1)(0,0)\n");
    // With no contours the record ends after the count. No bounds are stored.
    EXPECT_EQ(Data(Stored(IgcPath())), "0\n0\n");
    IgcPath a = Arch();
    a.fill(IgcPath_types::EvenOdd);
    // Even-odd is stored as 1. The open contour has flag 0, and a curve is written with all four
    // points after the tag c.
    EXPECT_EQ(Data(Stored(a)), "1\n1\n0\n1\nc(0,0)(0,10)(10,10)(10,0)\n");
}

TEST(IgcPathStoreTest, RandomPathsRoundTrip)
{
    std::mt19937 rng(20240611);
    struct Form {
        Ctx::Mode mode;
        Ctx::ByteOrder order;
    } const forms[] = {{Ctx::ASCII, Ctx::LittleEndian}, {Ctx::Binary, Ctx::LittleEndian}, {Ctx::Binary, Ctx::BigEndian}};
    for (int i = 0; i < 60; ++i) {
        IgcPath const p = RandomPath(rng);
        SCOPED_TRACE(testing::Message() << p);
        for (Form const& f : forms) {
            SCOPED_TRACE(f.mode);
            IgcPath back;
            ASSERT_FALSE(Load(Stored(p, f.mode, f.order), back));
            EXPECT_EQ(back, p);
            // Equality ignores bounds and the curved mark, so an error in rebuilding either of
            // them on load would go unnoticed without these two checks.
            EXPECT_EQ(back.boundRect(), p.boundRect());
            EXPECT_EQ(back.curved(), p.curved());
        }
        // The same path also goes through the text operators, which use a layout and a reader
        // apart from the storable form.
        std::istringstream is(Text(p));
        IgcPath back;
        is >> back;
        ASSERT_FALSE(is.fail());
        EXPECT_EQ(back, p);
        EXPECT_EQ(back.boundRect(), p.boundRect());
    }
}

TEST(IgcPathStoreTest, PointsInsideAPathTakeThePointForms)
{
    // Binary: the points are their doubles alone, most significant byte
    // first, and come back bit for bit.
    IgcPath line;
    line.moveto({1, 2});
    line.lineto({0.5, -3});
    std::string const bin = Data(Stored(line, Ctx::Binary, Ctx::BigEndian));
    // The length is given because the literal is full of zero bytes and would otherwise end at the
    // first one. It is four integers of 4 bytes, one tag byte and four doubles of 8 bytes: 16 + 1
    // + 32 = 49.
    std::string const want("\0\0\0\0"                          // fill rule
                           "\0\0\0\1"                          // contours
                           "\0\0\0\0"                          // open
                           "\0\0\0\1"                          // segments
                           "l"
                           "\x3F\xF0\0\0\0\0\0\0\x40\0\0\0\0\0\0\0"  // (1,2)
                           "\x3F\xE0\0\0\0\0\0\0\xC0\x08\0\0\0\0\0\0", // (0.5,-3)
                           16 + 1 + 32);
    EXPECT_EQ(bin, want);

    IgcPath fine;
    // Values such as -1.0 / 3 and the next double after 1 need more than six digits, so they
    // survive in binary but would not in text. The last line returns to the start exactly, so
    // closepath adds no segment.
    fine.moveto({0.1, -1.0 / 3});
    fine.curveto({1e-300, 2.5}, {-0.0, 1e300}, {std::nextafter(1.0, 2.0), 7});
    fine.lineto({0.1, -1.0 / 3});
    fine.closepath();
    for (Ctx::ByteOrder order : {Ctx::BigEndian, Ctx::LittleEndian}) {
        SCOPED_TRACE(order);
        IgcPath back;
        ASSERT_FALSE(Load(Stored(fine, Ctx::Binary, order), back));
        EXPECT_EQ(back, fine);
    }

    // Text: six significant digits, so values that need no more come back
    // exactly.
    IgcPath six;
    six.moveto({0.5, -2.25});
    six.curveto({123.456, 1e-05}, {-999999, 0.015625}, {3.5, 4});
    EXPECT_EQ(Data(Stored(six)), "0\n1\n0\n1\nc(0.5,-2.25)(123.456,1e-05)(-999999,0.015625)(3.5,4)\n");
    IgcPath back;
    ASSERT_FALSE(Load(Stored(six), back));
    EXPECT_EQ(back, six);
}

TEST(IgcPathStoreTest, LoadAppendsAndCopiesASharedTarget)
{
    IgcPath target = Arch();
    // A second handle on the same body. Loading into target has to copy that body before
    // appending, or other would gain the square as well.
    IgcPath const other = target;
    ASSERT_FALSE(Load(Stored(UnitSquare()), target));
    EXPECT_EQ(target.len(), 2);
    // The unit square lies inside the arch's bounds, so the union is still that of the arch.
    EXPECT_EQ(target.boundRect(), IgcFRect(IgcFXY(0, 0), IgcFXY(10, 7.5)));
    EXPECT_EQ(other, Arch());
    EXPECT_EQ(other.len(), 1);
}

TEST(IgcPathStoreTest, BadRecordsRaiseAndLeaveTheTarget)
{
    struct Case {
        char const* name;
        std::string data;
        int line;  // of the IgcPath location; 0: a failure of the stream readers
    } const cases[] = {
        {"bad tag", "0\n1\n1\n2\nl(0,0)(1,0)\nx(1,0)(1,1)\n", 951},
        {"upper-case tag", "0\n1\n0\n1\nL(0,0)(1,0)\n", 951},
        {"no segments", "0\n2\n0\n1\nl(0,0)(1,0)\n1\n0\n", 951},
        {"negative segments", "0\n1\n1\n-2\n", 951},
        {"negative contours", "0\n-1\n", 951},
        {"infinite point", "0\n1\n0\n1\nl(0,0)(inf,0)\n", 0},
        {"huge point", "0\n1\n0\n1\nl(0,0)(1e999,0)\n", 0},
        {"bad delimiter", "0\n1\n0\n1\nl(0;0)(1,0)\n", 0},
        {"missing contour", "0\n2\n0\n1\nl(0,0)(1,0)\n", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcPath target = Arch();
        // Comparing the address afterwards is stricter than comparing contents: a failed load may
        // not even replace the body by an equal copy.
        IgcPath_body const* const before = target.body();
        auto const e = Load(AsciiHeader + c.data, target);
        ASSERT_TRUE(e);
        // Several records are sound up to a point. "bad tag" has a good line first and "missing
        // contour" a whole good contour, yet nothing of them may show in the target.
        EXPECT_EQ(target.body(), before);
        EXPECT_EQ(target, Arch());
        if (c.line != 0) {
            auto const* const bad = dynamic_cast<IgcEx_StorableBadSyntax const*>(e.get());
            ASSERT_NE(bad, nullptr);
            EXPECT_GT(bad->position(), 0);  // the stream was still readable
            EXPECT_STREQ(e->where()->file(), "IgcPath");
            EXPECT_EQ(e->where()->line(), c.line);
        }
    }
}

TEST(IgcPathStoreTest, TruncatedRecordsRaise)
{
    // A closed contour of lines followed by an open one with a curve, so the cuts fall inside both
    // kinds of segment and between the contours.
    IgcPath p = UnitSquare();
    p.moveto({2, 2});
    p.curveto({3, 5}, {4, 5}, {5, 2});
    for (Ctx::Mode mode : {Ctx::ASCII, Ctx::Binary}) {
        std::string const full = Stored(p, mode, Ctx::BigEndian);
        std::string const header = full.substr(0, full.size() - Data(full).size());
        // The last byte of an ASCII record is the line end, which no reader
        // needs.
        size_t const complete = full.size() - (mode == Ctx::ASCII ? 1 : 0);
        // n is the number of bytes kept. The loop starts with the whole header and no data, and
        // the longest ASCII cut still lacks the closing parenthesis of the last point.
        for (size_t n = header.size(); n < complete; ++n) {
            SCOPED_TRACE(testing::Message() << mode << " cut at " << n);
            IgcPath target;
            auto const e = Load(full.substr(0, n), target);
            ASSERT_TRUE(e);
            // Which of the two is raised depends on where the cut falls, so both are accepted.
            EXPECT_TRUE(dynamic_cast<IgcEx_StorableBadSyntax const*>(e.get()) ||
                        dynamic_cast<IgcEx_StorableEOS const*>(e.get()));
            EXPECT_EQ(target.len(), 0);
        }
    }
}

TEST(IgcPathStoreTest, NonFiniteBinaryCoordinatesAreRefused)
{
    // In binary any bit pattern can be read as a double, so the stream itself does not fail. The
    // refusal has to come from the path's own check, which is why the location is compared. In
    // ASCII the word inf already fails in the stream readers.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        IgcPath p;
        p.moveto({0, 0});
        p.lineto({bad, 1});
        IgcPath target;
        auto const e = Load(Stored(p, Ctx::Binary, Ctx::LittleEndian), target);
        ASSERT_TRUE(e);
        ASSERT_NE(dynamic_cast<IgcEx_StorableBadSyntax const*>(e.get()), nullptr);
        EXPECT_STREQ(e->where()->file(), "IgcPath");
        EXPECT_EQ(target.len(), 0);
    }
}

// ---- Text form --------------------------------------------------------------

TEST(IgcPathStoreTest, TextOfUnitSquareEmptyPathAndCurve)
{
    // Unlike the storable form, the text starts with the bounds and numbers its contours from 1.
    EXPECT_EQ(Text(UnitSquare()),
              "PathBounds:   [(0,0)(1,1)]\n"
              "FillType:     0\n"
              "1 contours\n"
              "contour 1\n"
              "closed 1\n"
              "4 segments\n"
              "lineto (0,0)   (1,0)\n"
              "lineto (1,0)   (1,1)\n"
              "lineto (1,1)   (0,1)\n"
              "lineto (0,1)   (0,0)\n");
    EXPECT_EQ(Text(IgcPath()), "PathBounds:   [(0,0)(0,0)]\nFillType:     0\n0 contours\n");
    // The bounds show the curve's top at 7.5, not the control points at 10.
    EXPECT_EQ(Text(Arch()),
              "PathBounds:   [(0,0)(10,7.5)]\n"
              "FillType:     0\n"
              "1 contours\n"
              "contour 1\n"
              "closed 0\n"
              "1 segments\n"
              "curveto (0,0)   (0,10)   (10,10)   (10,0)\n");
}

TEST(IgcPathStoreTest, TextBoundsAreRebuiltNotRead)
{
    std::string text = Text(Arch());
    // The line end is kept, since the reader skips the first line as a whole. Wrong numbers and
    // extra words there must have no effect; the bounds come from the segments.
    text.replace(0, text.find('\n'), "PathBounds:   [(5,5)(6,6)] and anything else");
    std::istringstream is("  \n\t" + text);
    IgcPath p;
    is >> p;
    ASSERT_FALSE(is.fail());
    EXPECT_EQ(p, Arch());
    EXPECT_EQ(p.boundRect(), IgcFRect(IgcFXY(0, 0), IgcFXY(10, 7.5)));
}

TEST(IgcPathStoreTest, BadTextFailsAndLeavesTheTarget)
{
    std::string const good = Text(UnitSquare());
    // Replaces the first match, which has to exist in the good text, as replace throws for a
    // position past the end. "lineto (1,0)" first matches the second segment, so one segment has
    // been read before the error.
    auto edit = [&](std::string const& from, std::string const& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    struct Case {
        char const* name;
        std::string text;
    } const cases[] = {
        {"keyword case", edit("lineto (1,0)", "Lineto (1,0)")},
        {"unknown keyword", edit("lineto (1,0)", "moveto (1,0)")},
        {"bad delimiter", edit("(1,1)   (0,1)", "(1,1)   (0;1)")},
        {"infinite", edit("(1,1)   (0,1)", "(1,1)   (0,1e999)")},
        {"no segments", edit("4 segments", "0 segments")},
        {"negative contours", edit("1 contours", "-1 contours")},
        {"missing contour", edit("1 contours", "2 contours")},
        {"empty", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcPath target = Arch();
        IgcPath_body const* const before = target.body();
        std::istringstream is(c.text);
        is >> target;
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(target.body(), before);
    }
    // Every cut inside the record fails as well.
    for (size_t n = 0; n + 1 < good.size(); ++n) {
        SCOPED_TRACE(n);
        IgcPath target = Arch();
        std::istringstream is(good.substr(0, n));
        is >> target;
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(target, Arch());
    }
}

// ---- Dump -------------------------------------------------------------------

TEST(IgcPathStoreTest, DumpIsPrefixTextAndEmptyLine)
{
    IgcDumpPrefix const prefix("lbl", 2, "T");
    std::ostringstream expected;
    // The prefix is written by its own operator, so this test does not depend on how a prefix
    // looks, just on what follows it.
    expected << prefix << Text(UnitSquare()) << '\n';
    std::ostringstream os;
    IgcDump(UnitSquare(), os, 1, prefix);
    EXPECT_EQ(os.str(), expected.str());
    // One line end closes the last segment's line and the second makes the empty line.
    EXPECT_EQ(os.str().substr(os.str().size() - 2), "\n\n");
}
