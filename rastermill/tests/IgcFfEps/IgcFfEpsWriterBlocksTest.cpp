// The optional blocks of a written EPS: the clip path as PostScript (its
// text, its clipping as Ghostscript draws it, its numbers under a comma
// locale), the Photoshop resource block and the ICC profile block, read back
// by our EPS reader and by exiftool.

#include "IgcFfEpsWriterKit.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcFf/IgcFfPhotoshopResourceReader.h"
#include "IgcFfEps/IgcFfEpsReader.h"
#include "IgcFfEps/IgcFfEpsWriter.h"
#include "IgcMath/IgcMathBagItems.h"

#include <clocale>
#include <cmath>
#include <cstdio>

using namespace IgcFfEpsWriterKit;
using IgcFfTestKit::ReadAll;
using IgcFfTestKit::Tool;
using IgcFfTestKit::WriteAll;

namespace {

// Needs at least one point, since points[0] is read unchecked for the moveto. The fill rule
// belongs to the whole path, not to a contour.
IgcPath Polygon(std::vector<IgcFXY> const& points, bool closed, IgcPath::FillType rule = IgcPath::Winding)
{
    IgcPath p;
    p.moveto(points[0]);
    for (size_t i = 1; i < points.size(); ++i)
        p.lineto(points[i]);
    if (closed)
        p.closepath();
    p.fill(rule);
    return p;
}

// The rectangle (x0, y0)-(x1, y1) clockwise on screen, back to its start.
std::vector<IgcFXY> Rect(double x0, double y0, double x1, double y1)
{
    // Repeating the first point means closepath has no gap left to bridge, so the written text
    // shows four linetos per rectangle and not a fifth of zero length.
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// Both contours go into one path, so the rule set through Polygon governs how they combine. An
// empty `b` is not allowed, as b[0] is read at once.
IgcPath TwoContours(std::vector<IgcFXY> const& a, std::vector<IgcFXY> const& b, IgcPath::FillType rule)
{
    IgcPath p = Polygon(a, true, rule);
    p.moveto(b[0]);
    for (size_t i = 1; i < b.size(); ++i)
        p.lineto(b[i]);
    p.closepath();
    return p;
}

// Returns the PostScript that writeClipPath produces for an image of this size. The scale defaults
// to 2 and not 1, so calls without `master` also show that it is ignored there: if it counted, an
// x of 10 in 100 columns would come out as 0.2 instead of 0.1.
std::string ClipText(IgcPath const& path, int cols, int rows, bool master = false, double scale = 2.0)
{
    Writer k(Irs::RGB, cols, rows, 1);
    k.w->clipPath = path;
    k.w->dcsMaster = master;
    k.w->compositeScale = scale;
    // Two bytes stand in the output beforehand and writing starts at offset 2. The returned count
    // must cover just the new bytes, hence the `+ 2` in the check, and substr(2) drops the prefix
    // again.
    k.mem->bytes = "xy";
    int const n = k.w->writeClipPath(2);
    EXPECT_EQ(k.bytes().size(), size_t(n) + 2);
    return k.bytes().substr(2);
}

// A file our reader takes: the comments, the blocks, and grey image data.
std::string Eps(int cols, int rows, std::string const& blocks)
{
    std::string const c = std::to_string(cols), r = std::to_string(rows);
    // `blocks` lands between the image comment and the definition of beginimage, so each block
    // must bring its own final newline. The data is one byte per pixel, matching the single 8-bit
    // channel announced in the comment.
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + c + " " + r + "\n%ImageData: " + c + " " + r +
           " 8 1 0 1 1 \"beginimage\"\n" + blocks + "/beginimage { } def\nbeginimage\n" +
           std::string(size_t(cols * rows), 'x') + "\n%%EOF\n" + std::string(300, ' ');
}

// The start and segment ends of every contour.
std::vector<std::vector<IgcFXY>> Ends(IgcPath const& path)
{
    std::vector<std::vector<IgcFXY>> out;
    for (IgcContour const* k = path.body()->contours().first(); k != nullptr; k = k->next()) {
        // Makes a new contour holding one point, its start. The loop below then adds where each
        // segment ends; the control points of curves are left out.
        out.emplace_back(1, k->body()->pointFirst());
        for (IgcContourSegment const* s = k->body()->segments().first(); s != nullptr; s = s->next())
            out.back().push_back(s->pointLast());
    }
    return out;
}

// Every end point of `want` lies near one of `got`'s, contour by contour.
void ExpectSameOutline(IgcPath const& want, IgcPath const& got)
{
    // The comparison runs one way: extra points in `got` pass, and neither the starting point nor
    // the direction of a contour is checked. The order of the contours does matter, as they are
    // paired by index.
    auto const a = Ends(want), b = Ends(got);
    // Equal counts must hold before b[i] is indexed below.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        for (IgcFXY p : a[i]) {
            bool found = false;
            // A tolerance is needed because Photoshop path records hold coordinates as fixed-point
            // fractions of the image size, so they come back slightly rounded.
            for (IgcFXY q : b[i])
                found = found || (std::fabs(p.x - q.x) < 1e-3 && std::fabs(p.y - q.y) < 1e-3);
            std::string seen;
            for (IgcFXY q : b[i])
                seen += " (" + std::to_string(q.x) + ", " + std::to_string(q.y) + ")";
            EXPECT_TRUE(found) << "contour " << i << " point " << p.x << ", " << p.y << " among" << seen;
        }
}

IgcSmartPointer<IgcBufBase> Buffer(std::string const& bytes)
{
    // The same spec goes to operator new and to the constructor.
    IgcBufSpec spec(int(bytes.size()), 8);
    IgcSmartPointer<IgcBufBase> b(new (spec) IgcBufBase(spec));
    // Copies exactly the given bytes and adds no terminating zero, which the tests with short
    // texts depend on.
    if (!bytes.empty())
        std::memcpy(b->buf(), bytes.data(), bytes.size());
    return b;
}

// A profile of n bytes with an ICC header's size and signature.
std::string Profile(size_t n)
{
    // n must be at least 40, because the signature is put at bytes 36 to 39; below 36 the replace
    // would throw.
    std::string p = Str(Noise(n, 5));
    // The size is stored big-endian, highest byte first: 2048 becomes 00 00 08 00.
    for (int i = 0; i < 4; ++i)
        p[size_t(i)] = char((n >> (24 - 8 * i)) & 0xFF);
    p.replace(36, 4, "acsp");
    return p;
}

// Ends in a space. A stored text that itself begins with a space therefore gives two in a row, and
// that is expected.
std::string const BeginIcc = "%%BeginICCProfile: (Photoshop Profile) ";

}  // namespace

// ---- The clip path

TEST(IgcFfEpsWriterClip, PostScriptTextOfEveryKindOfPath)
{
    // Coordinates are fractions of the image size with y turned over, since PostScript counts
    // upwards: (10, 10) in 100 x 50 becomes 10/100 = 0.1 and 1 - 10/50 = 0.8. The newpath after
    // clip is needed because clip leaves the path current, and later drawing would add to it.
    std::string const rect = "newpath\n0.1000000 0.8000000 moveto\n0.9000000 0.8000000 lineto\n"
                             "0.9000000 0.2000000 lineto\n0.1000000 0.2000000 lineto\n"
                             "0.1000000 0.8000000 lineto\n";
    IgcPath curve;
    curve.moveto(IgcFXY(0, 0));
    // Control points go through the same mapping as end points: in 4 x 4, (1, 0) becomes 0.25 1.0
    // and (2, 1) becomes 0.5 0.75.
    curve.curveto(IgcFXY(1, 0), IgcFXY(2, 1), IgcFXY(2, 2));
    struct Case {
        char const* name;
        IgcPath path;
        int cols, rows;
        std::string text;
    } const cases[] = {
        {"rectangle", Polygon(Rect(10, 10, 90, 40), true), 100, 50, rect + "closepath\nclip\nnewpath\n"},
        {"even-odd", Polygon(Rect(10, 10, 90, 40), true, IgcPath::EvenOdd), 100, 50,
         rect + "closepath\neoclip\nnewpath\n"},
        {"open", Polygon({{10, 10}, {90, 10}}, false), 100, 50,
         "newpath\n0.1000000 0.8000000 moveto\n0.9000000 0.8000000 lineto\nclip\nnewpath\n"},
        // closepath gives each contour its line back to the start.
        {"two contours", TwoContours({{0, 0}, {2, 0}, {2, 2}}, {{1, 1}, {3, 1}, {3, 2}}, IgcPath::Winding), 4, 2,
         "newpath\n0.0000000 1.0000000 moveto\n0.5000000 1.0000000 lineto\n0.5000000 0.0000000 lineto\n"
         "0.0000000 1.0000000 lineto\nclosepath\n0.2500000 0.5000000 moveto\n0.7500000 0.5000000 lineto\n"
         "0.7500000 0.0000000 lineto\n0.2500000 0.5000000 lineto\nclosepath\nclip\nnewpath\n"},
        {"seven decimals", Polygon({{1, 0}, {2, 3}}, false), 3, 3,
         "newpath\n0.3333333 1.0000000 moveto\n0.6666667 0.0000000 lineto\nclip\nnewpath\n"},
        {"curve", curve, 4, 4,
         "newpath\n0.0000000 1.0000000 moveto\n0.2500000 1.0000000 0.5000000 0.7500000 0.5000000 0.5000000 "
         "curveto\nclip\nnewpath\n"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.text, ClipText(c.path, c.cols, c.rows)) << c.name;
}

TEST(IgcFfEpsWriterClip, AReducedMasterWritesTheFullImagesCoordinates)
{
    IgcPath const p = Polygon({{10, 10}, {90, 10}, {90, 40}}, true);
    // The reduced sizes divided by the scale give the full ones: 50 / 0.5 = 100 and 25 / 0.5 = 50.
    // The path stays in full-size pixels, so its fractions must not change.
    std::string const full = ClipText(p, 100, 50);
    EXPECT_EQ(full, ClipText(p, 50, 25, true, 0.5));
    // Here 13 / 0.25 = 52 rows, so y = 10 becomes 1 - 10/52, about 0.8077, and not the 0.8 of a
    // 50-row image.
    EXPECT_EQ(ClipText(p, 100, 52), ClipText(p, 25, 13, true, 0.25));
    // Only a master's composite scale counts.
    EXPECT_NE(full, ClipText(p, 50, 25, false, 0.5));
}

TEST(IgcFfEpsWriterClip, NumbersKeepTheirPointUnderACommaLocale)
{
    // setlocale changes the whole process. If the German locale is not installed it returns null
    // and leaves the current one in place, so stopping here needs no restoring.
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "de_DE.UTF-8"));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    // An EXPECT, not an ASSERT: the test must go on to the line that sets the locale back, or
    // later tests would run with commas.
    EXPECT_STREQ("0,5", probe);  // the locale is in force
    std::string const text = ClipText(Polygon({{1, 0}, {2, 3}}, false), 3, 3);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ("newpath\n0.3333333 1.0000000 moveto\n0.6666667 0.0000000 lineto\nclip\nnewpath\n", text);
}

// Adds the scratch directory for tests that run external tools. They need a suite name of their
// own because googletest does not allow TEST and TEST_F in one suite.
class IgcFfEpsWriterBlockTools : public IgcFfScratch {};

TEST_F(IgcFfEpsWriterBlockTools, GhostscriptClipsToThePath)
{
    // A black page through the clip: black inside the path, white outside.
    // Nested rectangles turned the same way keep a hole only under even-odd.
    int const cols = 40, rows = 20;
    // In the inner rectangle the winding number is 2: not zero, so Winding paints it, but even, so
    // EvenOdd leaves it out. All edges lie on whole pixels, which lets every pixel be expected
    // fully black or fully white.
    auto const outer = Rect(4, 2, 36, 18), inner = Rect(12, 6, 28, 14);
    struct Case {
        IgcPath::FillType rule;
        bool hole;
    } const cases[] = {{IgcPath::Winding, false}, {IgcPath::EvenOdd, true}};
    for (auto const& c : cases) {
        std::string const clip = ClipText(TwoContours(outer, inner, c.rule), cols, rows);
        // The clip text works in a unit square, so the scale must come first to stretch that
        // square over the 40 x 20 page. The rectfill of 0 0 1 1 then covers the whole page.
        std::string const eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 40 20\n40 20 scale\n" + clip +
                                "0 setgray 0 0 1 1 rectfill\nshowpage\n";
        Bytes const px = Render(dir_, eps, 1);
        ASSERT_EQ(size_t(cols * rows), px.size());
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                // Upper bounds are exclusive: pixel x covers x to x + 1, so an edge at 36 has 35
                // as its last inside column.
                bool const inOuter = x >= 4 && x < 36 && y >= 2 && y < 18;
                bool const inInner = x >= 12 && x < 28 && y >= 6 && y < 14;
                bool const black = inOuter && !(c.hole && inInner);
                EXPECT_EQ(black ? 0 : 255, px[size_t(y * cols + x)]) << x << ", " << y << " hole " << c.hole;
            }
    }
}

// ---- The Photoshop resource block

TEST(IgcFfEpsWriterResources, ReadBackByOurReaderWithTheFlatnessInRange)
{
    // Photoshop tells the clip path from the others by its name.
    IgcPath clip = Polygon(Rect(10, 10, 90, 40), true);
    clip.name("Clip");
    IgcPath second = Polygon({{5, 5}, {50, 45}, {95, 5}}, true);
    second.name("Second");
    // Flatness values of 0.2 and 100 are themselves kept, while 0.1 and 150 are dropped. Dropping
    // one must not harm the paths, which are compared in every case.
    struct Case {
        bool set;
        double flatness;
        bool kept;
    } const cases[] = {{false, 0, false}, {true, 0.1, false}, {true, 0.2, true}, {true, 100, true},
                       {true, 150, false}, {true, 3.5, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.flatness);
        Writer k(Irs::BW, 100, 50, 1);
        if (c.set)
            k.bag->set(new IgcBagItemT_<double>(IGC_KEY_ID(IgcKey_ImageClipPathFlatness), c.flatness));
        k.w->clipPath = clip;
        // Slot 2 is filled with slots 0 and 1 left empty. The path is read back from slot 0 below,
        // so the slot number does not survive the round trip.
        k.w->embeddedPaths[2] = second;
        int const n = k.w->writePhotoshopResources(0);
        ASSERT_EQ(size_t(n), k.bytes().size());
        EXPECT_EQ(0u, k.bytes().find("%BeginPhotoshop: "));
        // The closing line with its two newlines is 15 characters long and must be the very end of
        // the block.
        EXPECT_EQ(k.bytes().size() - 15, k.bytes().rfind("%EndPhotoshop\n\n"));

        auto const file = IgcFfFakeFile::Make(Eps(100, 50, k.bytes()), "t.eps");
        IgcFfEpsReader_ r(IgcSmartPointer<IgcFileRaw>(file), 0, 4096);
        // The low-level reader hands over paths as Photoshop stores them, so they need the image
        // size to become pixels again.
        ExpectSameOutline(clip, IgcFfPhotoshopResourceReader::ConvertPathFromPhotoshop(r.clipPath, 100, 50));
        ExpectSameOutline(second,
                          IgcFfPhotoshopResourceReader::ConvertPathFromPhotoshop(r.embeddedPaths[0], 100, 50));
        auto const* f = IgcBag::GetAs<double>(r.props.get(), IGC_KEY_ID(IgcKey_ImageClipPathFlatness));
        ASSERT_EQ(c.kept, f != nullptr);
        if (f) {
            EXPECT_NEAR(c.flatness, f->value, 1e-4);
        }
    }
}

TEST(IgcFfEpsWriterResources, AReducedMasterConvertsWithTheFullSize)
{
    IgcPath const clip = Polygon(Rect(10, 10, 90, 40), true);
    Writer k(Irs::CMYK, 50, 25, 1);
    k.w->dcsMaster = true;
    // 50 / 0.5 = 100 and 25 / 0.5 = 50, the size used for the header and for converting back. Had
    // the writer used 50 x 25, the points would return at twice their place.
    k.w->compositeScale = 0.5;
    k.w->clipPath = clip;
    k.w->writePhotoshopResources(0);
    auto const file = IgcFfFakeFile::Make(Eps(100, 50, k.bytes()), "t.eps");
    IgcFfEpsReader_ r(IgcSmartPointer<IgcFileRaw>(file), 0, 4096);
    ExpectSameOutline(clip, IgcFfPhotoshopResourceReader::ConvertPathFromPhotoshop(r.clipPath, 100, 50));
}

TEST(IgcFfEpsWriterResources, ABlockIsWrittenWithoutAnyResource)
{
    Writer k(Irs::RGB, 0, 0, 1);  // a master without composite has no size to convert with
    EXPECT_EQ(int(k.bytes().size()), k.w->writePhotoshopResources(0));
    // With nothing to store the count is 0, yet the `%` that starts a data line is still written.
    EXPECT_EQ("%BeginPhotoshop: 0\n%\n%EndPhotoshop\n\n", k.bytes());
}

// ---- The ICC profile block

TEST(IgcFfEpsWriterProfile, StoredTextIsWrittenBackUnchanged)
{
    // Each text has "Hex" near its start, which marks it as already encoded. It is copied as it
    // stands, including a CR LF, and just the newline before the end comment is added.
    struct Case {
        std::string stored;
    } const cases[] = {
        {" -1 Hex\n% 00112233\n% 4455"},  // as our reader keeps it
        {"-1 Hex\r\n% 0a0b"},
        {std::string(31, ' ') + "Hex\n% 01"},
    };
    for (auto const& c : cases) {
        Writer k(Irs::RGB, 1, 1, 1);
        k.w->iccProfile = Buffer(c.stored);
        k.mem->bytes = "ab";
        int const n = k.w->writeColorProfile(2);
        EXPECT_EQ("ab" + BeginIcc + c.stored + "\n%%EndICCProfile\n", k.bytes());
        // The two bytes already present are not part of the returned length.
        EXPECT_EQ(int(k.bytes().size()) - 2, n);
    }
}

TEST_F(IgcFfEpsWriterBlockTools, BinaryProfilesAsLowerCaseHexLinesOfXxd)
{
    // 33 bytes spill one byte onto a second line, 32 fill one line exactly, 1 is the smallest
    // profile tried, and 2048 makes many lines.
    for (size_t n : {33, 32, 1, 2048}) {
        SCOPED_TRACE(n);
        // Small sizes use plain noise, as Profile needs room for its header fields.
        std::string const profile = n < 40 ? Str(Noise(n, 1)) : Profile(n);
        WriteAll(path("p.icc"), profile);
        std::string lines;
        std::string const xxd = Tool("xxd", "-p -c 32 " + path("p.icc"));
        // Each xxd line loses its own newline and gets one in front instead, so the result follows
        // directly on "Hex" and ends without a newline.
        for (size_t from = 0, at; (at = xxd.find('\n', from)) != std::string::npos; from = at + 1)
            lines += "\n% " + xxd.substr(from, at - from);

        Writer k(Irs::RGB, 1, 1, 1);
        k.w->iccProfile = Buffer(profile);
        int const len = k.w->writeColorProfile(0);
        EXPECT_EQ(BeginIcc + "-1 Hex" + lines + "\n%%EndICCProfile\n", k.bytes());
        EXPECT_EQ(int(k.bytes().size()), len);
        if (n == 2048) {
            // 2048 / 32 = 64 lines, each of 3 prefix characters and 64 hex digits: 64 * 67 = 4288.
            EXPECT_EQ(4288u, lines.size());
        }
        if (n == 33) {
            // The first 32 bytes take digits 0 to 63, xxd's newline sits at 64, and the last byte
            // is the two digits from 65.
            EXPECT_EQ("\n% " + std::string(xxd, 0, 64) + "\n% " + std::string(xxd, 65, 2), lines);
        }
    }
}

TEST_F(IgcFfEpsWriterBlockTools, ExiftoolAndOurReaderReadTheProfileBack)
{
    std::string const profile = Profile(2048);
    Writer k(Irs::RGB, 3, 2, 1);
    k.w->iccProfile = Buffer(profile);
    k.w->writeColorProfile(0);
    std::string const eps = Eps(3, 2, k.bytes());
    WriteAll(path("p.eps"), eps);
    Tool("exiftool", "-q -q -b -ICC_Profile " + path("p.eps") + " > " + path("out.icc"));
    EXPECT_EQ(profile, ReadAll(path("out.icc")));

    auto const file = IgcFfFakeFile::Make(eps, "t.eps");
    IgcFfEpsReader_ r(IgcSmartPointer<IgcFileRaw>(file), 0, 4096);
    ASSERT_FALSE(r.iccProfile.isNull());
    int length = 0;
    // The reader keeps the profile as text, so it is decoded before comparing. `length` tells how
    // many bytes of the returned buffer count.
    IgcSmartPointer<IgcBufBase> const back = formatEpsProfileData(r.iccProfile, &length);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(profile, std::string(reinterpret_cast<char const*>(back->bufConst()), size_t(length)));

    // Written back, the stored text makes the same block once more.
    Writer again(Irs::RGB, 3, 2, 1);
    // This time the writer is given text, not binary, and must copy it; encoding it a second time
    // would make the decoded profile differ.
    again.w->iccProfile = r.iccProfile;
    again.w->writeColorProfile(0);
    auto const file2 = IgcFfFakeFile::Make(Eps(3, 2, again.bytes()), "t.eps");
    IgcFfEpsReader_ r2(IgcSmartPointer<IgcFileRaw>(file2), 0, 4096);
    IgcSmartPointer<IgcBufBase> const back2 = formatEpsProfileData(r2.iccProfile, &length);
    ASSERT_FALSE(back2.isNull());
    EXPECT_EQ(profile, std::string(reinterpret_cast<char const*>(back2->bufConst()), size_t(length)));
}

TEST(IgcFfEpsWriterProfile, ShortAndUnterminatedTextsStayInTheirBuffer)
{
    // No "Hex" within reach: each is taken as a binary profile, and no look
    // passes the buffer's end (the sanitizer would fail the test).
    for (std::string const& t : {std::string("He"), std::string("H"), std::string("xxH"), std::string(40, 'a') + "Hex"}) {
        Writer k(Irs::RGB, 1, 1, 1);
        k.w->iccProfile = Buffer(t);
        k.w->writeColorProfile(0);
        // The bytes of the text itself are written as hex, so "He" gives a data line starting with
        // 4865.
        EXPECT_EQ(0u, k.bytes().find(BeginIcc + "-1 Hex\n% ")) << t;
    }
}

// ---- The blocks in a whole file

TEST_F(IgcFfEpsWriterBlockTools, AWholeFileClipsItsImageAndCarriesItsBlocks)
{
    int const cols = 40, rows = 20;
    IgcPath clip = Polygon(Rect(4, 2, 36, 18), true);
    clip.name("Clip");
    IgcPath other = Polygon({{1, 1}, {20, 19}, {39, 1}}, true);
    other.name("Other");
    std::string const profile = Profile(300);
    IgcSmartPointer<IgcBag> props = IgcBag::Create();
    props->set(new IgcBagItemT_<IrsPixelType>(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    props->set(new IgcBagItemT_<IrsPixelType>(IGC_KEY_ID(IgcKey_ImageOriginalPixelType), IrsPixelType(Irs::RGB)));
    props->set(new IgcBagItemT_<IgcXY>(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(cols, rows)));
    // At 72 dpi one pixel is one PostScript point, so the page has one rendered pixel per image
    // pixel and the two can be compared directly.
    props->set(new IgcBagItemT_<IgcFXY>(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(72, 72)));
    props->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_EpsEncoding), 1));
    props->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), clip));
    props->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageEmbeddedPath1), other));
    props->set(new IgcBagItemT_<IgcSmartPointer<IgcBufBase>>(IGC_KEY_ID(IgcKey_ImageIccProfile), Buffer(profile)));
    Bytes const image = Noise(size_t(cols * rows * 3), 17);
    {
        // The inner scope ends the writer's life before the file is read back.
        IgcFfEpsWriter w(IgcFfFormatKit::OpenWrite(path("c.eps")), props);
        w.writeStrip(Ras(Irs::RGB, cols, rows, image));
    }
    IgcFileRaw::CloseReadOnlyFiles();
    std::string const file = ReadAll(path("c.eps"));

    // Printed, only what lies inside the clip path shows.
    Bytes const px = Render(dir_, file, 3);
    ASSERT_EQ(image.size(), px.size());
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            // Same exclusive upper bounds as the rectangle of the clip path: columns 4 to 35 and
            // rows 2 to 17.
            bool const inside = x >= 4 && x < 36 && y >= 2 && y < 18;
            for (int k = 0; k < 3; ++k) {
                // Samples are interleaved, three per pixel: pixel (4, 2) starts at (2 * 40 + 4) *
                // 3 = 252.
                size_t const i = size_t((y * cols + x) * 3 + k);
                EXPECT_EQ(inside ? image[i] : 255, px[i]) << x << ", " << y;
            }
        }

    Tool("exiftool", "-q -q -b -ICC_Profile " + path("c.eps") + " > " + path("c.icc"));
    EXPECT_EQ(profile, ReadAll(path("c.icc")));

    IgcFfEpsReader r(IgcFfFormatKit::OpenRead(path("c.eps")), IgcBag::Create(), 4096);
    // Unlike the low-level reader used above, this one yields paths already in pixels, so no
    // conversion is applied. The profile in its bag is still text and has to be decoded.
    ExpectSameOutline(clip, IgcFf_ClipPath(r.bag()));
    ExpectSameOutline(other, IgcFf_EmbeddedPath1(r.bag()));
    int length = 0;
    IgcSmartPointer<IgcBufBase> const back = formatEpsProfileData(IgcFf_IccProfile(r.bag()), &length);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(profile, std::string(reinterpret_cast<char const*>(back->bufConst()), size_t(length)));
}
