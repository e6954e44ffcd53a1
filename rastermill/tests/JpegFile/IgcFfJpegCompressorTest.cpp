// The JPEG writer against libjpeg-turbo's tools, jpeginfo, exiftool and
// ImageMagick: segments and their order, the requests of the bag, strips,
// CMYK inversion, ICC pieces, Photoshop resources, the EXIF block.

#include "JpegWriteKit.h"

#include "../IgcFf/IgcFfFormatKit.h"
#include "../IgcFf/IgcFfPhotoshopKit.h"
#include "IgcFf/IgcFfException.h"
#include "JpegFile/IgcFfJpegDecompressor.h"

#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <sstream>

using namespace JpegWriteKit;
using IgcFfFormatKit::OpenWrite;
using IgcFfTestKit::ReadAll;
using IgcFfTestKit::Run;
using IgcFfTestKit::Tool;
using IgcFfTestKit::WriteAll;
using IrsJpegTestKit::Bytes;
using IrsJpegTestKit::Raised;

namespace {

int const kDim = IGC_KEY_ID(IgcKey_ImageDim);

IgcSmartPointer<IgcBufBase> Buf(std::string const& s) { return JpegTestKit::Buf(s); }

// A real sRGB profile, made by Pillow's littleCMS.
std::string SrgbProfile(std::string const& dir)
{
    std::string const p = dir + "/srgb.icc";
    Tool("/usr/bin/python3", "-c \"from PIL import ImageCms; open('" + p +
                                 "','wb').write(ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())\"");
    return ReadAll(p);
}

// Lies inside the smallest image it is given, 64 x 40.
IgcPath Square(char const* name = "clip")
{
    return IgcFfPsKit::Polygon({IgcFXY(4, 4), IgcFXY(40, 4), IgcFXY(40, 30), IgcFXY(4, 30)}, name);
}

class JpegWriter : public IrsJpegScratch {
protected:
    // Writes the image (after the thumbnail raster, when given) to a file of
    // the scratch directory; the writer's own bag is kept in `own`.
    std::string Write(IgcSmartPointer<IgcBag> const& bag, IrsRasConst const& image, IrsRasConst const* thumb = nullptr,
                      int rows = 16)
    {
        {
            // The inner block ends the writer before the file is read. Its bag outlives it through
            // `own`, so a test can compare what the writer recorded with what the file holds.
            IgcFfJpegCompressor c(OpenWrite(path("w.jpg")), bag);
            own = IgcSmartPointer<IgcBag>(c.bag());
            // The thumbnail raster has to come first: the EXIF block that holds it stands ahead of
            // the image data.
            if (thumb)
                c.writeStrip(*thumb);
            WriteImage(c, image, rows);
        }
        return ReadAll(path("w.jpg"));
    }
    std::string Exiftool(std::string const& args) { return Tool("/usr/bin/exiftool", args + " " + path("w.jpg")); }

    IgcSmartPointer<IgcBag> own;
};

// The markers in order with runs of APP2 pieces and scans collapsed, as the
// tables of the tests write them.
std::string Order(std::string const& s)
{
    std::ostringstream o;
    int last = -1;
    for (int m : Markers(s)) {
        // Drops an APP2 marker directly behind another and keeps other repeats: d8 e0 e2 e2 db is
        // written "d8 e0 e2 db ", with a blank at the end.
        if (m == last && m == 0xE2)
            continue;
        o << std::hex << m << ' ';
        last = m;
    }
    return o.str();
}

}  // namespace

// Every file: SOI, APP0 (grey, RGB) or APP14 (CMYK), APP13, the APP2 pieces,
// APP1, one DQT, the frame, one DHT before every scan, EOI; jpeginfo, djpeg
// and exiftool accept it.
TEST_F(JpegWriter, SegmentsInOrderAndEveryToolAccepts)
{
    std::string const icc = SrgbProfile(dir_);
    // The wanted text is a prefix of the file's order. The progressive rows stop at the frame,
    // since their scans and tables vary; the sequential ones run to EOI. The original type is RGB,
    // so the profile's e2 is missing for grey and CMYK.
    struct Case {
        Irs::PixelTypeId pt;
        int order;
        bool exif;
        char const* want;
    } const cases[] = {
        {Irs::RGB, 1, true, "d8 e0 ed e2 e1 db c0 c4 da d9 "},
        {Irs::BW, 1, true, "d8 e0 ed e1 db c0 c4 da d9 "},
        {Irs::CMYK, 1, false, "d8 ee ed db c0 c4 da d9 "},
        {Irs::RGB, 2, false, "d8 e0 ed e2 db c2 "},
        {Irs::CMYK, 2, true, "d8 ee ed e1 db c2 "},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(std::to_string(int(k.pt)) + " order " + std::to_string(k.order));
        IgcSmartPointer<IgcBag> b = Bag(200, 90, k.pt);
        Dpi(b, 300, 300);
        Set<IgcPath, IgcBagItem_IgcPath>(b, IGC_KEY_ID(IgcKey_ImageClipPath), Square());
        Set(b, IGC_KEY_ID(IgcKey_ImageIccProfile), Buf(icc));
        Set(b, IGC_KEY_ID(IgcKey_ImageOriginalPixelType), IrsPixelType(Irs::RGB));
        Set(b, IGC_KEY_ID(IgcKey_JpegDataOrder), k.order);
        Set(b, IGC_KEY_ID(IgcKey_JpegIsExif), k.exif);
        IrsRas const image = Image(k.pt, 200, 90);
        // A writer without an output, asked just for the scale it would choose: 200 x 90 halves to
        // 100 x 45, which fits 160 x 120.
        IgcFfJpegCompressor probe(IgcSmartPointer<IgcAllocator>(), b);
        IrsRas const thumb = Scaled(image, probe.thumbnailScale(), 100, 45);
        std::string const s = Write(b, image, k.exif ? &thumb : nullptr);
        std::string const order = Order(s);
        EXPECT_EQ(0u, order.find(k.want)) << order;
        // One DQT; one DHT before each sequential scan, at most one before
        // a progressive one (refinements of DC need no table).
        std::vector<int> const m = Markers(s);
        EXPECT_EQ(1, IrsJpegTestKit::Count(m, 0xDB));
        EXPECT_EQ(0xD9, m.back());
        // Counts the tables since the last scan. A sequential scan needs exactly one. For a
        // progressive one the wanted value is min(tables, 1), which equals `tables` for 0 and 1
        // and differs from 2 on.
        int tables = 0;
        for (int x : m) {
            if (x == 0xC4)
                ++tables;
            if (x == 0xDA) {
                EXPECT_EQ(k.order == 1 ? 1 : std::min(tables, 1), tables);
                tables = 0;
            }
        }
        // jpeginfo decodes no CMYK file (of any writer): it checks the
        // headers of those.
        std::string const info = Tool("/usr/bin/jpeginfo", (k.pt == Irs::CMYK ? "" : "-c ") + path("w.jpg"));
        EXPECT_NE(std::string::npos, info.find(k.pt == Irs::CMYK ? "32bit" : " OK")) << info;
        Tool("/usr/bin/djpeg", "-outfile /dev/null " + path("w.jpg"));
        // Beside the Validate line itself one warning is allowed, and that just with an EXIF
        // block: a second pointer leads to the EXIF IFD already visited. Another line fails the
        // test.
        std::istringstream report(Exiftool("-validate -warning -a"));
        for (std::string line; std::getline(report, line);) {
            if (line.find("Validate") != std::string::npos)
                continue;
            EXPECT_NE(std::string::npos, line.find("ExifIFD pointer references previous ExifIFD directory")) << line;
            EXPECT_TRUE(k.exif) << line;
        }
    }
}

TEST_F(JpegWriter, QualityAndJfifDefaults)
{
    IrsRas const image = Image(Irs::RGB, 64, 48);
    std::string const s = Write(Bag(64, 48, Irs::RGB), image);
    EXPECT_EQ(75, own->getValue(IGC_KEY_ID(IgcKey_JpegQuality), 0));
    // The tables are turbo's at quality 75 (cjpeg writes each in a segment
    // of its own, we write them in one).
    std::string const ours = Contents(s, 0xDB).at(0);
    std::vector<std::string> const theirs = Contents(Cjpeg("-quality 75 -baseline", 64, 48), 0xDB);
    // Contents gives the segments without marker and length, so the tables can be joined and
    // compared with our single segment.
    std::string joined;
    for (std::string const& t : theirs)
        joined += t;
    EXPECT_EQ(joined, ours);
    EXPECT_EQ(1, IrsJpegTestKit::Count(Markers(s), 0xE0));

    std::string const grey = Write(Bag(64, 48, Irs::BW), Image(Irs::BW, 64, 48));
    EXPECT_EQ(1, IrsJpegTestKit::Count(Markers(grey), 0xE0));
    std::string const cmyk = Write(Bag(64, 48, Irs::CMYK), Image(Irs::CMYK, 64, 48));
    EXPECT_EQ(0, IrsJpegTestKit::Count(Markers(cmyk), 0xE0));
    EXPECT_EQ(1, IrsJpegTestKit::Count(Markers(cmyk), 0xEE));

    // RGB gets its JFIF header unless the bag says no; CMYK has none even without that key and
    // carries APP14 instead.
    IgcSmartPointer<IgcBag> off = Bag(64, 48, Irs::RGB);
    Set(off, IGC_KEY_ID(IgcKey_JpegWriteJfifHeader), false);
    EXPECT_EQ(0, IrsJpegTestKit::Count(Markers(Write(off, image)), 0xE0));
}

TEST_F(JpegWriter, ResolutionUnits)
{
    // 300 is written per inch. 76.2 is no whole number per inch but exactly 30 per centimetre
    // (76.2 / 2.54), so the unit changes to 2. Zero means unknown: unit 0 with density 1 states
    // square pixels, and no resolution is noted in the writer's bag.
    struct Case {
        double dpi;
        int unit, density;
        bool recorded;
        double recordedDpi;
    } const cases[] = {
        {300, 1, 300, true, 300},
        {76.2, 2, 30, true, 76.2},
        {0, 0, 1, false, 0},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.dpi);
        IgcSmartPointer<IgcBag> b = Bag(32, 16, Irs::RGB);
        Dpi(b, k.dpi, k.dpi);
        std::string const app0 = Contents(Write(b, Image(Irs::RGB, 32, 16)), 0xE0).at(0);
        // Behind "JFIF\0" and two version bytes stands the unit at 7, then the two densities at 8
        // and 10.
        EXPECT_EQ(k.unit, app0[7]);
        EXPECT_EQ(unsigned(k.density), Be16(app0, 8));
        EXPECT_EQ(unsigned(k.density), Be16(app0, 10));
        IgcBagItemT_<IgcFXY> const* const d = own->getAs<IgcFXY>(IGC_KEY_ID(IgcKey_ImageDpi));
        ASSERT_EQ(k.recorded, d != nullptr);
        if (d) {
            EXPECT_NEAR(k.recordedDpi, d->value.x, 1e-9);
            EXPECT_NEAR(k.recordedDpi, d->value.y, 1e-9);
        }
    }
}

TEST_F(JpegWriter, IccProfileInPiecesReadBackWhole)
{
    // One byte more than a piece can hold: a segment has at most 65533 bytes behind its length,
    // less 14 for the name, the piece's number and the number of pieces, which leaves 65519.
    std::string profile(65520, '\0');
    // The i / 251 term breaks the 256-byte period of i * 7, so pieces joined at a wrong place
    // would show.
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = char(i * 7 + i / 251);
    // An ICC header's first word is the profile's size; an empty tag table
    // follows the 128-byte header.
    profile.replace(0, 4, IgcFfPsKit::Be32(65520));
    profile.replace(128, 4, IgcFfPsKit::Be32(0));
    IgcSmartPointer<IgcBag> b = Bag(32, 16, Irs::RGB);
    Set(b, IGC_KEY_ID(IgcKey_ImageIccProfile), Buf(profile));
    std::string const s = Write(b, Image(Irs::RGB, 32, 16));
    std::vector<std::string> const app2 = Contents(s, 0xE2);
    ASSERT_EQ(2u, app2.size());
    EXPECT_EQ(65519u + 14, app2[0].size());
    EXPECT_EQ(1u + 14, app2[1].size());
    EXPECT_EQ(std::string("ICC_PROFILE\0\x01\x02", 14), app2[0].substr(0, 14));
    EXPECT_EQ(std::string("ICC_PROFILE\0\x02\x02", 14), app2[1].substr(0, 14));

    IgcFfJpegDecompressor r(IgcFfFormatKit::OpenRead(path("w.jpg")), {}, 0, IgcXY(0, 0));
    IgcSmartPointer<IgcBufBase> const back = IgcFf_IccProfile(r.bag());
    ASSERT_FALSE(back.isNull());
    EXPECT_TRUE(profile == IrsJpegTestKit::Str(*back));
    // (Quiet: exiftool remarks on the made-up tag table.)
    Tool("/usr/bin/exiftool", "-q -q -b -ICC_Profile " + path("w.jpg") + " >" + path("out.icc"));
    std::string const tool = ReadAll(path("out.icc"));
    EXPECT_EQ(profile.size(), tool.size()) << tool.substr(0, 200);
    EXPECT_TRUE(profile == tool);
}

TEST_F(JpegWriter, ProfileOfAnotherColourGroupOnlyInTheBag)
{
    IgcSmartPointer<IgcBag> b = Bag(32, 16, Irs::RGB);
    // The bytes are no real profile and need not be: the CMYK original type keeps an RGB image
    // from carrying it. The bag must hold the same buffer, not just an equal one.
    IgcSmartPointer<IgcBufBase> const p = Buf(std::string(300, 'p'));
    Set(b, IGC_KEY_ID(IgcKey_ImageIccProfile), p);
    Set(b, IGC_KEY_ID(IgcKey_ImageOriginalPixelType), IrsPixelType(Irs::CMYK));
    std::string const s = Write(b, Image(Irs::RGB, 32, 16));
    EXPECT_EQ(0, IrsJpegTestKit::Count(Markers(s), 0xE2));
    EXPECT_EQ(p.get(), IgcFf_IccProfile(own.get()).get());
}

TEST_F(JpegWriter, EpsHexProfileWrittenDecoded)
{
    IgcSmartPointer<IgcBag> b = Bag(32, 16, Irs::RGB);
    // The profile comes as the text of an EPS comment: its length, then hex digits of either case
    // over several "% " lines. What is written is the six bytes they stand for; the piece header
    // of 14 is skipped below.
    Set(b, IGC_KEY_ID(IgcKey_ImageIccProfile), Buf("ICCProfile Hex 6\n% 00FF10\n% 7a2B3c\n"));
    std::vector<std::string> const app2 = Contents(Write(b, Image(Irs::RGB, 32, 16)), 0xE2);
    ASSERT_EQ(1u, app2.size());
    EXPECT_EQ(std::string("\x00\xFF\x10\x7A\x2B\x3C", 6), app2[0].substr(14));
}

TEST(JpegWriterScale, HasScaleOnlyAtTheExifThumbnailScale)
{
    // Scale 1 is there with or without EXIF. 0.25 is offered only when EXIF is on and the bag's
    // thumbnail scale is the same 0.25; a bag that says 0.5 refuses it.
    struct Case {
        bool exif;
        double bagScale;
        double asked;
        bool want;
    } const cases[] = {
        {true, 0.25, 0.25, true}, {false, 0.25, 0.25, false}, {true, 0.5, 0.25, false},
        {true, 0.25, 1.0, true},  {false, 0, 1.0, true},
    };
    for (Case const& k : cases) {
        IgcSmartPointer<IgcBag> b = Bag(640, 480, Irs::RGB);
        Set(b, IGC_KEY_ID(IgcKey_JpegIsExif), k.exif);
        Set(b, IGC_KEY_ID(IgcKey_JpegThumbnailScale), k.bagScale);
        IgcFfJpegCompressor c(IgcSmartPointer<IgcAllocator>(), b);
        EXPECT_EQ(k.want, c.hasScale(k.asked)) << k.exif << " " << k.bagScale << " " << k.asked;
    }
}

TEST(JpegWriterScale, ChosenThumbnailScale)
{
    // The scale is the largest of 1, 1/2, 1/4 and so on at which the image fits 160 x 120: 2000 x
    // 1500 is still 250 wide at 1/8 and gets 1/16. The fit is judged before rounding: 320 x 241
    // would be 160 x 120.5 at one half, so it gets a quarter.
    struct Case {
        int w, h;
        double scale;
    } const cases[] = {{2000, 1500, 0.0625}, {160, 120, 1}, {100, 30, 1}, {161, 120, 0.5}, {320, 241, 0.25}};
    for (Case const& k : cases) {
        IgcSmartPointer<IgcBag> b = Bag(k.w, k.h, Irs::RGB);
        Set(b, IGC_KEY_ID(IgcKey_JpegIsExif), true);
        IgcFfJpegCompressor c(IgcSmartPointer<IgcAllocator>(), b);
        EXPECT_EQ(k.scale, c.thumbnailScale()) << k.w << " x " << k.h;
    }
}

TEST_F(JpegWriter, StripBelowTheImageEndsAtItsLastRow)
{
    IrsRas const image = Image(Irs::RGB, 40, 50);
    IrsRas const tall = Image(Irs::RGB, 40, 64);
    std::string s;
    {
        IgcFfJpegCompressor c(OpenWrite(path("w.jpg")), Bag(40, 50, Irs::RGB));
        IrsRasConst top = image;
        top.rect(IgcRect(IgcXY(0, 0), IgcXY(40, 32)));
        c.writeStrip(top);
        // Rows 32 to 63 are offered, but the image ends at 50: 18 are taken and 14 left, and the
        // last row taken completes the file.
        IrsRasConst rest = tall;
        rest.rect(IgcRect(IgcXY(0, 32), IgcXY(40, 64)));
        c.writeStrip(rest);
        s = ReadAll(path("w.jpg"));
    }
    // Finished by the strip, before the writer is gone.
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(0xD9, Markers(s).back());
    IgcFfJpegDecompressor r(IgcFfFormatKit::OpenRead(path("w.jpg")), {}, 0, IgcXY(0, 0));
    EXPECT_EQ(IgcXY(40, 50), r.dim());
    EXPECT_EQ(size_t(40 * 50 * 3), Djpeg(s).size());
}

// libjpeg takes a whole image row from each row start: a strip narrower
// than the image is refused before any of its rows is passed on.
TEST_F(JpegWriter, StripNarrowerThanTheImageIsRefused)
{
    for (Irs::PixelTypeId pt : {Irs::RGB, Irs::CMYK, Irs::BW}) {
        SCOPED_TRACE(int(pt));
        // 24 pixels for an image 40 wide: each row would be read 16 pixels past its end.
        IrsRas const narrow = Image(pt, 24, 16);
        IgcFfJpegCompressor c(OpenWrite(path("w.jpg")), Bag(40, 16, pt));
        EXPECT_EQ("Internal Logic Error: JPEG strip narrower than the image",
                  Raised<IgcEx_LogicError>([&] { c.writeStrip(narrow); }));
    }
}

// Into memory the stream grows through many reallocations; with nothing
// that only a file receives (no resolution, no paths) it is the file's
// stream byte for byte, at odd sizes and strip heights too.
TEST_F(JpegWriter, MemoryStreamEqualsTheFileStream)
{
    // The strip heights include 7 and 1, which do not fill a row of 8 x 8 blocks, and the sizes go
    // down to a single pixel; the orders cover sequential and progressive.
    struct K {
        Irs::PixelTypeId pt;
        int w, h, rows, order;
    } const cases[] = {{Irs::RGB, 517, 333, 7, 1}, {Irs::CMYK, 301, 97, 16, 1}, {Irs::BW, 255, 129, 1, 2},
                       {Irs::RGB, 1, 1, 1, 2}, {Irs::RGB, 640, 480, 64, 2}};
    for (K const& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        IgcSmartPointer<IgcBag> b = Bag(k.w, k.h, k.pt);
        // Quality 100 swells the stream, so the memory buffer has to grow. The writer without an
        // allocator below collects its stream in buf().
        Set(b, IGC_KEY_ID(IgcKey_JpegQuality), 100);
        Set(b, IGC_KEY_ID(IgcKey_JpegDataOrder), k.order);
        IrsRas const image = Image(k.pt, k.w, k.h, unsigned(k.w));
        std::string const file = Write(b, image, nullptr, k.rows);
        IgcFfJpegCompressor m(IgcSmartPointer<IgcAllocator>(), b);
        WriteImage(m, image, k.rows);
        ASSERT_FALSE(m.buf().isNull());
        EXPECT_TRUE(file == IrsJpegTestKit::Str(*m.buf()));
        // The factor is 1 or 0: images wider than 200 must give more than 1000 bytes, the single
        // pixel more than none.
        EXPECT_GT(file.size(), size_t(1000) * (k.w > 200));
    }
}

// Local time, not UTC: under a zone five hours east the dates run five
// hours ahead of UTC.
TEST_F(JpegWriter, ExifDatesFollowTheZone)
{
    ::setenv("TZ", "<+05>-5", 1);
    ::tzset();
    // POSIX counts the offset westwards, so the -5 above sets local time five hours ahead of UTC.
    IgcSmartPointer<IgcBag> b = Bag(100, 80, Irs::RGB);
    Set(b, IGC_KEY_ID(IgcKey_JpegIsExif), true);
    // The two clock readings enclose the writing. The dates have whole seconds like time(), so
    // equality at either end is allowed.
    std::time_t const before = std::time(nullptr);
    std::string const s = Write(b, Image(Irs::RGB, 100, 80));
    std::time_t const after = std::time(nullptr);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::string const a = Contents(s, 0xE1).at(0);
    // After the length and "Exif\0\0": IFD0's DateTime at 138, the EXIF
    // IFD's two dates at e + 114 and e + 134.
    uint32_t const e = 158 + 14 + 14 + 118;
    // Make and model take 14 bytes each here, so e = 304 and the dates lie at 138, 418 and 438.
    for (size_t at : {size_t(138), size_t(e + 114), size_t(e + 134)}) {
        std::tm t{};
        std::istringstream in(a.substr(6 + at, 19));
        in >> std::get_time(&t, "%Y:%m:%d %H:%M:%S");
        ASSERT_FALSE(in.fail()) << a.substr(6 + at, 19);
        // timegm() takes the local fields for UTC, which yields a time five hours too late;
        // subtracting them gives the real moment.
        std::time_t const when = timegm(&t) - 5 * 3600;
        EXPECT_LE(before, when);
        EXPECT_GE(after, when);
    }
}

TEST_F(JpegWriter, CmykStoredInvertedCallerUntouched)
{
    // Flat blocks survive quality 100 almost exactly.
    std::string px;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Numbers the four 16 x 16 quarters: pixel (20, 5) is in 1, (20, 20) in 3. Their edges
            // fall on those of the 8 x 8 blocks, so no block mixes two colours.
            int const q = (x / 16) + 2 * (y / 16);
            unsigned char const v[4][4] = {{10, 200, 30, 0}, {250, 5, 128, 64}, {0, 0, 0, 255}, {90, 90, 180, 20}};
            px.append(reinterpret_cast<char const*>(v[q]), 4);
        }
    IrsRas const image = IrsJpegTestKit::Ras(Irs::CMYK, 32, 32, px);
    IgcSmartPointer<IgcBag> b = Bag(32, 32, Irs::CMYK);
    Set(b, IGC_KEY_ID(IgcKey_JpegQuality), 100);
    std::string const s = Write(b, image);
    // The inversion must not happen in the caller's raster, which still holds its own values after
    // the write.
    EXPECT_EQ(px, Bytes(image));

    IgcFfJpegDecompressor r(IgcFfFormatKit::OpenRead(path("w.jpg")), {}, 0, IgcXY(0, 0));
    r.stripSize(32);
    std::string const back = Bytes(r.readStripRas());
    // libjpeg's own decode holds the stored (inverted) samples.
    int comps = 0;
    std::string const stored = IrsJpegTestKit::TurboDecode(s, JCS_CMYK, comps);
    ASSERT_EQ(px.size(), back.size());
    ASSERT_EQ(px.size(), stored.size());
    // Ink 200 is stored near 55 and read back near 200. Checking both shows that the file is
    // inverted, and not merely that writer and reader agree.
    for (size_t i = 0; i < px.size(); ++i) {
        int const v = static_cast<unsigned char>(px[i]);
        EXPECT_NEAR(v, static_cast<unsigned char>(back[i]), 2) << i;
        EXPECT_NEAR(255 - v, static_cast<unsigned char>(stored[i]), 2) << i;
    }
    Tool("/usr/bin/djpeg", "-outfile /dev/null " + path("w.jpg"));
}

TEST_F(JpegWriter, ProgressiveAndTwoByOneSampling)
{
    IgcSmartPointer<IgcBag> b = Bag(48, 32, Irs::RGB);
    Set(b, IGC_KEY_ID(IgcKey_JpegDataOrder), 2);
    std::string const p = Write(b, Image(Irs::RGB, 48, 32));
    EXPECT_EQ(1, IrsJpegTestKit::Count(Markers(p), 0xC2));
    EXPECT_LT(1, IrsJpegTestKit::Count(Markers(p), 0xDA));
    EXPECT_EQ(1, own->getValue(IGC_KEY_ID(IgcKey_JpegDataOrder), 0));

    IgcSmartPointer<IgcBag> h = Bag(48, 32, Irs::RGB);
    Set(h, IGC_KEY_ID(IgcKey_JpegSample2H1V), true);
    std::string const sof = Contents(Write(h, Image(Irs::RGB, 48, 32)), 0xC0).at(0);
    // Precision, height, width, count; then id and factors per component.
    EXPECT_EQ(0x21, static_cast<unsigned char>(sof[7]));
    EXPECT_EQ(0x11, static_cast<unsigned char>(sof[10]));
}

// ---- Photoshop resources

TEST_F(JpegWriter, PhotoshopSegmentFromWhatTheBagHolds)
{
    using namespace IgcFfPsKit;
    std::string const head("Photoshop 3.0\0", 14);
    IrsRas const image = Image(Irs::RGB, 64, 40);

    // Three states of the resolution key: set, it gives resource 1005; zero, the segment has the
    // signature and no resource; absent, there is no segment at all.
    IgcSmartPointer<IgcBag> b = Bag(64, 40, Irs::RGB);
    Dpi(b, 300, 150);
    std::vector<std::string> app13 = Contents(Write(b, image), 0xED);
    ASSERT_EQ(1u, app13.size());
    EXPECT_EQ(head + Block(1005, "", IgcFfPsKit::Resolution(300, 150)), app13[0]);
    EXPECT_EQ("300", Tool("/usr/bin/exiftool", "-s3 -Photoshop:XResolution " + path("w.jpg")).substr(0, 3));

    IgcSmartPointer<IgcBag> z = Bag(64, 40, Irs::RGB);
    Dpi(z, 0, 0);
    app13 = Contents(Write(z, image), 0xED);
    ASSERT_EQ(1u, app13.size());
    EXPECT_EQ(head, app13[0]);

    EXPECT_EQ(0, IrsJpegTestKit::Count(Markers(Write(Bag(64, 40, Irs::RGB), image)), 0xED));
    // Never into memory.
    IgcFfJpegCompressor m(IgcSmartPointer<IgcAllocator>(), b);
    WriteImage(m, image);
    EXPECT_EQ(0, IrsJpegTestKit::Count(Markers(IrsJpegTestKit::Str(*m.buf())), 0xED));
}

TEST_F(JpegWriter, ClipPathFlatnessOnlyInRange)
{
    IrsRas const image = Image(Irs::RGB, 64, 40);
    // 150 lies above the limit of 100 and is dropped from the bag and the file, while the path
    // itself is kept. 2 comes back within the tolerance.
    for (double flatness : {150.0, 2.0}) {
        SCOPED_TRACE(flatness);
        IgcSmartPointer<IgcBag> b = Bag(64, 40, Irs::RGB);
        Set<IgcPath, IgcBagItem_IgcPath>(b, IGC_KEY_ID(IgcKey_ImageClipPath), Square());
        Set(b, IGC_KEY_ID(IgcKey_ImageClipPathFlatness), flatness);
        Write(b, image);
        bool const kept = flatness <= 100;
        EXPECT_EQ(kept, own->getAs<double>(IGC_KEY_ID(IgcKey_ImageClipPathFlatness)) != nullptr);
        IgcFfJpegDecompressor r(IgcFfFormatKit::OpenRead(path("w.jpg")), {}, 0, IgcXY(0, 0));
        ASSERT_NE(nullptr, r.bag()->getAs<IgcPath>(IGC_KEY_ID(IgcKey_ImageClipPath)));
        IgcBagItemT_<double> const* const f = r.bag()->getAs<double>(IGC_KEY_ID(IgcKey_ImageClipPathFlatness));
        ASSERT_EQ(kept, f != nullptr);
        if (f) {
            EXPECT_NEAR(2.0, f->value, 1e-4);
        }
        std::string const im = Tool("/usr/bin/identify-im6.q16", "-verbose " + path("w.jpg"));
        EXPECT_NE(std::string::npos, im.find("Clipping path")) << im;
    }
}

// ---- EXIF

namespace {

// The APP1 segment (from its marker) of a file.
std::string App1(std::string const& s)
{
    // The length counts its own two bytes but not the marker, hence + 2. In the result the TIFF
    // header starts at 10, behind marker, length and "Exif\0\0"; in Contents it starts at 6. The
    // result is empty when there is no APP1.
    for (Seg const& g : Walk(s))
        if (g.marker == 0xE1)
            return s.substr(g.at, size_t(g.length) + 2);
    return {};
}

}  // namespace

TEST_F(JpegWriter, ExifLengthFromMakeModelAndThumbnail)
{
    // m is the size of the make with its NUL, made even: five letters give 6, six letters 7 and so
    // 8.
    struct Case {
        char const* make;
        unsigned m;
    } const cases[] = {{"Canon", 6}, {"Nikon1", 8}};
    for (Case const& k : cases) {
        SCOPED_TRACE(k.make);
        IgcSmartPointer<IgcBag> b = Bag(160, 120, Irs::RGB);
        Set(b, IGC_KEY_ID(IgcKey_JpegIsExif), true);
        Set(b, IGC_KEY_ID(IgcKey_JpegExifMake), IgcString(k.make));
        std::string const a = App1(Write(b, Image(Irs::RGB, 160, 120)));
        ASSERT_FALSE(a.empty());
        // IFD1 starts at 158 + M + D of the TIFF header (segment byte 10);
        // its sixth entry holds the thumbnail's length.
        unsigned const d = 14;
        // 188 for the five-letter make. An IFD has a count word and 12-byte entries, so index 6
        // from zero starts at i1 + 74, and its value stands 8 further on.
        size_t const i1 = 10 + 158 + k.m + d;
        EXPECT_EQ(8u, Be16(a, i1));
        EXPECT_EQ(0x0202u, Be16(a, i1 + 2 + 12 * 6));
        uint32_t const t = Be32(a, i1 + 2 + 12 * 6 + 8);
        // The fixed parts add up to 468 with the length word itself; the two strings and the
        // thumbnail are what varies.
        EXPECT_EQ(468 + k.m + d + t, Be16(a, 2));
        EXPECT_EQ(std::string(k.make) + std::string(k.m - std::strlen(k.make), '\0'), a.substr(10 + 158, k.m));
        EXPECT_EQ(std::string("Unknown model\0", 14), a.substr(10 + 158 + k.m, d));
        EXPECT_EQ(k.make, Tool("/usr/bin/exiftool", "-s3 -Make " + path("w.jpg")).substr(0, std::strlen(k.make)));
    }
}

TEST_F(JpegWriter, ExifDatesAreNowInLocalTime)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    IgcSmartPointer<IgcBag> b = Bag(100, 80, Irs::RGB);
    Set(b, IGC_KEY_ID(IgcKey_JpegIsExif), true);
    std::time_t const before = std::time(nullptr);
    std::string const a = App1(Write(b, Image(Irs::RGB, 100, 80)));
    std::time_t const after = std::time(nullptr);
    // The defaults have 12 and 13 letters; with a NUL and made even both take 14, so e is 304.
    uint32_t const m = 14, d = 14;  // "Unknown make", "Unknown model"
    uint32_t const e = 158 + m + d + 118;
    std::string const dates[] = {a.substr(10 + 138, 20), a.substr(10 + e + 114, 20), a.substr(10 + e + 134, 20)};
    for (std::string const& date : dates) {
        EXPECT_EQ('\0', date[19]);
        std::tm t{};
        // The form is checked character by character first, since get_time would also accept
        // fields of a single digit.
        std::string const form = "dddd:dd:dd dd:dd:dd";
        for (size_t i = 0; i < form.size(); ++i)
            ASSERT_TRUE(form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0 : date[i] == form[i])
                << date;
        std::istringstream in(date.substr(0, 19));
        in >> std::get_time(&t, "%Y:%m:%d %H:%M:%S");
        std::time_t const when = timegm(&t);
        EXPECT_LE(before, when);
        EXPECT_GE(after, when);
    }
}

TEST_F(JpegWriter, ThumbnailResolutionAndSize)
{
    IgcSmartPointer<IgcBag> b = Bag(1280, 960, Irs::RGB);
    Set(b, IGC_KEY_ID(IgcKey_JpegIsExif), true);
    Set(b, IGC_KEY_ID(IgcKey_JpegThumbnailScale), 0.125);
    Dpi(b, 300, 150);
    IrsRas const image = Image(Irs::RGB, 1280, 960);
    IrsRas const thumb = Scaled(image, 0.125, 160, 120);
    std::string const a = App1(Write(b, image, &thumb, 64));
    // IFD1 has eight entries, so its values begin 2 + 96 + 4 = 102 behind its start. The
    // resolution shrinks with the picture: 300 x 0.125 = 37.5, written 375000 / 10000, and 150 x
    // 0.125 = 18.75.
    size_t const i1 = 10 + 158 + 14 + 14;
    EXPECT_EQ(375000u, Be32(a, i1 + 102));
    EXPECT_EQ(10000u, Be32(a, i1 + 106));
    EXPECT_EQ(187500u, Be32(a, i1 + 110));
    EXPECT_EQ(10000u, Be32(a, i1 + 114));
    // IFD0 keeps the image's own.
    EXPECT_EQ(3000000u, Be32(a, 10 + 122));
    Tool("/usr/bin/exiftool", "-q -q -b -ThumbnailImage " + path("w.jpg") + " >" + path("t.jpg"));

    std::string const info = Tool("/usr/bin/jpeginfo", "-c " + path("t.jpg"));
    std::istringstream fields(info);
    std::string name, w, x, h;
    fields >> name >> w >> x >> h;
    EXPECT_EQ("160 x 120", w + " " + x + " " + h) << info;
    EXPECT_NE(std::string::npos, info.find(" OK")) << info;
}

TEST_F(JpegWriter, OversizedExifRefusedBeforeItIsWritten)
{
    IgcSmartPointer<IgcBag> b = Bag(100, 80, Irs::RGB);
    Set(b, IGC_KEY_ID(IgcKey_JpegIsExif), true);
    // A segment's length word ends at 65535, so 70000 letters cannot fit.
    Set(b, IGC_KEY_ID(IgcKey_JpegExifMake), IgcString(std::string(70000, 'M').c_str()));
    IrsRas const image = Image(Irs::RGB, 100, 80);
    std::string s;
    {
        IgcFfJpegCompressor c(OpenWrite(path("w.jpg")), b);
        // The constructor accepts the bag; the refusal comes with the first strip and must leave
        // no part of the block in the file.
        IrsRasConst first = image;
        first.rect(IgcRect(IgcXY(0, 0), IgcXY(100, 16)));
        EXPECT_EQ("Unsupported (Jpeg): EXIF block too large for one APP1 segment",
                  Raised<IgcFfEx_JpegUnsupported>([&] { c.writeStrip(first); }));
        // The writer is still sound: the image goes on without the block.
        WriteImage(c, image);
    }
    s = ReadAll(path("w.jpg"));
    // The image was sent again from row 0 after the refusal, so the refused strip must not have
    // counted any rows.
    EXPECT_EQ(0, IrsJpegTestKit::Count(Markers(s), 0xE1));
    EXPECT_EQ(0xD9, Markers(s).back());
    Tool("/usr/bin/djpeg", "-outfile /dev/null " + path("w.jpg"));
}

TEST_F(JpegWriter, OversizedPhotoshopSegmentRefused)
{
    IgcSmartPointer<IgcBag> b = Bag(100, 80, Irs::RGB);
    IgcPath big;
    big.moveto(IgcFXY(0, 0));
    // A path knot takes a 26-byte record, so 2600 lines need about 67600 bytes, more than a
    // segment's 65533. The constructor itself throws here, before a strip is passed.
    for (int i = 0; i < 2600; ++i)
        big.lineto(IgcFXY(i % 100, i % 80));
    big.closepath();
    Set<IgcPath, IgcBagItem_IgcPath>(b, IGC_KEY_ID(IgcKey_ImageClipPath), big);
    EXPECT_EQ("Unsupported (Jpeg): Photoshop resources too large for one APP13 segment",
              Raised<IgcFfEx_JpegUnsupported>([&] { IgcFfJpegCompressor c(OpenWrite(path("w.jpg")), b); }));
}

TEST_F(JpegWriter, SmallImageHasOneExifBlock)
{
    IgcSmartPointer<IgcBag> b = Bag(100, 80, Irs::RGB);
    Set(b, IGC_KEY_ID(IgcKey_JpegIsExif), true);
    // At 100 x 80 the thumbnail scale is 1, so the strips of the image are at the thumbnail's
    // scale too. Five strips of 16 rows must still give a single block.
    std::string const s = Write(b, Image(Irs::RGB, 100, 80), nullptr, 16);
    EXPECT_EQ(1, IrsJpegTestKit::Count(Markers(s), 0xE1));
    Tool("/usr/bin/djpeg", "-outfile /dev/null " + path("w.jpg"));
}

// ---- Transparency colour

TEST(JpegWriterTransparency, FullyTransparentPixelsTakeTheColour)
{
    struct Case {
        Irs::PixelTypeId pt;
        std::string fill;
    } const cases[] = {{Irs::BW, std::string(1, '\xFF')}, {Irs::RGB, std::string(3, '\xFF')}};
    for (Case const& k : cases) {
        int const n = IrsPixelType(k.pt).numComps();
        IrsRas const strip = IrsCreateNormal(IrsSpec(k.pt, IgcRect(IgcXY(0, 0), IgcXY(4, 2)), 1.0), true, false, {});
        std::string const colour = Busy(4, 2, n, 3);
        for (int y = 0; y < 2; ++y)
            IgcFfRows_::WriteRow(strip, y, reinterpret_cast<unsigned char const*>(colour.data()) + y * 4 * n, n);
        // The values between 0 and 255 show that nothing is blended: 1, 128 and 254 keep their
        // colour, and just the three zeros are painted.
        unsigned char const alpha[2][4] = {{0, 255, 1, 0}, {128, 0, 254, 255}};
        for (int y = 0; y < 2; ++y)
            IgcFfRows_::WriteRow(strip.alphaBuf(), y, alpha[y], 1);
        IgcSmartPointer<IgcBag> b = Bag(4, 2, k.pt);
        Set(b, IGC_KEY_ID(IgcKey_ImageTransparencyToColor), 0xFFFFFF);
        IgcFfJpegCompressor c(IgcSmartPointer<IgcAllocator>(), b);
        c.writeStrip(strip);
        // Pixel x of row y starts at byte (y * 4 + x) * n: pixel 1 of row 1 at 15 in RGB.
        std::string want = colour;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                if (alpha[y][x] == 0)
                    want.replace(size_t(y * 4 + x) * n, size_t(n), k.fill);
        // The colour is painted into the caller's own strip, unlike the inversion of CMYK, which
        // leaves the caller's raster alone.
        EXPECT_EQ(want, Bytes(strip)) << int(k.pt);
    }
}
