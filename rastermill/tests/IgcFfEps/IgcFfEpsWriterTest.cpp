// Writing EPS files and DCS sets: the fixed PostScript texts, the comments
// and bounding boxes (also under a decimal-comma locale), the image bytes,
// the TIFF preview against epstool and tiffinfo, DCS plates, the refusals
// at creation, and whole files rendered by Ghostscript and read back by our
// reader.

#include "IgcFfEps/IgcFfEpsWriter.h"
#include "IgcFfEps/IgcFfEpsWriterTexts.h"
#include "IgcFfEps/IgcFfEpsWriter_.h"

#include "../IgcFf/IgcFfFormatKit.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFfEps/IgcFfEpsReader.h"
#include "IgcIo/IgcIoException.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace IgcFfTestKit;
using namespace IgcFfFormatKit;

namespace {

using Bytes = std::vector<uint8_t>;

// T is deduced from the argument, so the argument's own type decides which kind of item lands in
// the bag. That is why callers pass IgcString("t") rather than a bare literal, which would deduce
// a char array, and a bool or double where the property is one.
template <class T>
void Put(IgcBag* bag, int key, T const& v)
{
    bag->set(new IgcBagItemT_<T>(key, v));
}

// The properties of an image to write.
struct Image {
    // Tests fill this as an aggregate in the order type, width, height, encoding, dpi, and leave
    // off what they do not vary: Image{Irs::BW, 4, 2} is a binary file at 72 dpi. At 72 dpi a
    // pixel is one point, so the box in points has the numbers of the pixel size.
    Irs::PixelTypeId type = Irs::RGB;
    int w = 8, h = 4;
    int encoding = 1;
    double dpi = 72;
};

// Each call makes a fresh bag, so a test can add keys to it without touching another case. Keys
// left out here (title, creator, DCS, preview) stay absent, and the writer then falls back to its
// own defaults.
IgcSmartPointer<IgcBag> Props(Image const& im)
{
    // Encoding 1 is raw binary, 2 is hex, and 3 to 6 are JPEG qualities wrapped in ASCII85. The
    // creation tests expect 0 and 7 to be refused.
    IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
    Put(b.get(), IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(im.type));
    Put(b.get(), IGC_KEY_ID(IgcKey_ImageDim), IgcXY(im.w, im.h));
    Put(b.get(), IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(im.dpi, im.dpi));
    Put(b.get(), IGC_KEY_ID(IgcKey_EpsEncoding), im.encoding);
    return b;
}

// A raster of the type over rect at the scale holding the bytes.
class Scaled : public IrsRas {
public:
    // The subclass exists to set the inherited scale_ on a copy of the raster. Strip returns it by
    // value as an IrsRas; slicing drops the derived type but keeps the scale, because the member
    // belongs to the base.
    Scaled(IrsRas const& r, double s) : IrsRas(r) { scale_ = s; }
};
// The scale tells the writer what a strip is for: 1.0 is image data, while a DCS set's reduced
// composite and the TIFF preview come at their own scales. The rect is in the pixels of that
// scale, so a quarter-size strip of a 40 x 20 image spans 10 x 5.
IrsRas Strip(Irs::PixelTypeId type, IgcRect rect, Bytes const& bytes, double scale = 1.0)
{
    return Scaled(Raster(IrsPixelType(type), rect, bytes), scale);
}

// Bytes 0 .. n-1 of a pattern every sample of which differs from its
// neighbours.
Bytes Pattern(size_t n, unsigned mul = 37, unsigned add = 11)
{
    // With the defaults the bytes run 11, 48, 85 and so on modulo 256; i = 7 gives 259 + 11 + 1 =
    // 271, stored as 15. The i / 7 term keeps the sequence from repeating every 256 bytes, so data
    // shifted by a multiple of 256 does not compare equal by accident.
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * mul + add + i / 7);
    return b;
}

std::string Str(Bytes const& b) { return std::string(b.begin(), b.end()); }

// The text of the line that begins with the prefix, without its line end;
// "<none>" when no line does.
std::string LineOf(std::string const& text, std::string const& prefix)
{
    // A CR or an LF ends a line, since the files mix both: "beginimage" of a binary file is
    // followed by CR. A CR LF pair merely yields an empty line in between. The first match wins,
    // and because the scan also runs through image bytes, prefixes should be distinctive.
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find_first_of("\r\n", p);
        if (e == std::string::npos)
            e = text.size();
        if (text.compare(p, prefix.size(), prefix) == 0)
            return text.substr(p, e - p);
        p = e + 1;
    }
    return "<none>";
}
bool HasLine(std::string const& text, std::string const& prefix) { return LineOf(text, prefix) != "<none>"; }

// The casts through uint8_t matter where char is signed: a byte such as 0xD0 would otherwise be
// sign-extended and fill the upper bits. D0 07 00 00 reads as 2000. The caller must make sure that
// four bytes exist at the offset.
uint32_t Le32(std::string const& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The samples of an image file as Pillow decodes it (RGB, CMYK, L, LA ...).
Bytes PillowBytes(std::string const& file, std::string const& convert = "")
{
    // The script is passed inside double quotes on a command line, so its own strings use single
    // quotes. It writes through sys.stdout.buffer because the text layer would encode the samples
    // instead of passing them on unchanged.
    std::string const script = "import sys; from PIL import Image; im = Image.open(sys.argv[1]); " +
                               (convert.empty() ? std::string() : "im = im.convert('" + convert + "'); ") +
                               "sys.stdout.buffer.write(im.tobytes())";
    std::string const out = Tool("/usr/bin/python3", "-c \"" + script + "\" " + file);
    return Bytes(out.begin(), out.end());
}
std::string PillowMode(std::string const& file)
{
    // Python's print ends the mode with a line feed; it is stripped so that the result compares
    // equal to a plain "RGBA".
    std::string m = Tool("/usr/bin/python3",
                         "-c \"import sys; from PIL import Image; print(Image.open(sys.argv[1]).mode)\" " + file);
    while (!m.empty() && (m.back() == '\n' || m.back() == '\r'))
        m.pop_back();
    return m;
}

// The fixture works on real files under the scratch folder's path(), because Ghostscript, Pillow,
// epstool and exiftool are separate programs that need a file to open.
class IgcFfEpsWrite : public IgcFfScratch {
protected:
    // Writes the strips (each through the public writer) and returns the file.
    std::string write(IgcSmartPointer<IgcBag> const& props, std::vector<IrsRas> const& strips,
                      std::string const& name = "out.eps", int stripRows = 0)
    {
        {
            // The inner block ends the writer's life before the file is read, so anything its
            // destructor still has to write is included in the result.
            IgcFfEpsWriter w(OpenWrite(path(name)), props);
            // Zero leaves the writer's own strip height, which RenameAndStripSizeReachEveryPlate
            // shows to be 64 rows. Another height has to be set before the first strip.
            if (stripRows)
                w.stripSize(stripRows);
            for (IrsRas const& s : strips)
                w.writeStrip(s);
        }
        // Files the registry holds open to read are let go between writes. Many tests write the
        // same name again in a loop, and a file being read is refused to a writer, as
        // APlateBeingReadIsRefused shows.
        IgcFileRaw::CloseReadOnlyFiles();
        return ReadAll(path(name));
    }
    // The image in strips of `rows` rows.
    static std::vector<IrsRas> Strips(Image const& im, Bytes const& pixels, int rows = 64)
    {
        // Cuts the interleaved pixels into full-width strips from top to bottom, each rect in
        // image coordinates. The last strip takes the rest: 70 rows in strips of 16 give four of
        // 16 and one of 6.
        int const n = Irs::NumCompsOf(im.type);
        std::vector<IrsRas> out;
        for (int y = 0; y < im.h; y += rows) {
            int const r = std::min(rows, im.h - y);
            auto const first = pixels.begin() + ptrdiff_t(y) * im.w * n;
            // Row y starts at byte y * w * n and the strip holds r * w * n bytes; for a 37-wide
            // RGB image, row 16 starts at 16 * 37 * 3 = 1776.
            out.push_back(Strip(im.type, IgcRect(IgcXY(0, y), IgcXY(im.w, y + r)),
                                Bytes(first, first + ptrdiff_t(r) * im.w * n)));
        }
        return out;
    }
    // Ghostscript's pixels of a file: RGB, CMYK (tiff32nc) or grey (ppmraw,
    // whose three channels must agree: gs's grey device rounds some levels).
    Bytes render(std::string const& file, int channels)
    {
        // At -r72 an image of 72 dpi comes out with one output pixel for each sample, so the
        // result can be compared byte by byte without any resampling.
        std::string const out = path(channels == 4 ? "gs.tif" : "gs.ppm");
        Tool("/usr/bin/gs", std::string("-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=") +
                                (channels == 4 ? "tiff32nc" : "ppmraw") + " -o " + out + " " + file);
        Bytes const b = PillowBytes(out);
        if (channels != 1)
            return b;
        // Folds three equal channels back into one grey sample. The check is an EXPECT because a
        // gtest ASSERT returns without a value, which a function returning Bytes does not allow.
        Bytes grey;
        for (size_t i = 0; i + 2 < b.size(); i += 3) {
            EXPECT_TRUE(b[i] == b[i + 1] && b[i] == b[i + 2]) << "pixel " << i / 3;
            grey.push_back(b[i]);
        }
        return grey;
    }
};

}  // namespace

// ---- The fixed texts: one table each, the hex twins derived from it.

TEST(IgcFfEpsWriterTexts, HexTwinsReadHexStringsAndKeepTheirOneExtraBlank)
{
    namespace T = IgcFfEpsWriterTexts;
    // The expected hex text is built from the binary one by rule instead of being spelled out, so
    // an edit to one table without the other fails here. The step of 13 is the length of
    // "readhexstring" and continues the search just behind the replacement.
    for (int p = 0; p < T::ProcedureCount; ++p) {
        SCOPED_TRACE(p);
        std::string expected(T::Binary[p]);
        for (size_t at = 0; (at = expected.find("readstring", at)) != std::string::npos; at += 13)
            expected.replace(at, 10, "readhexstring");
        if (p == T::RgbPlanes) {
            // The RGB plane procedure has one blank more in its hex twin. The search text starts
            // with an LF, four blanks and "pop", which is eight characters, so inserting at line6
            // + 8 puts the blank right before that line's LF.
            size_t const line6 = expected.find("\n    pop\n");
            ASSERT_NE(std::string::npos, line6);
            expected.insert(line6 + 8, " ");
        }
        EXPECT_EQ(expected, std::string(T::Hex[p]));
        // The procedure must define beginimage, because the file later calls it by that name, and
        // must end in "} def" and an LF, because the %%BeginBinary comment is appended directly
        // and has to begin a line of its own. The 6 is the length of that ending.
        EXPECT_EQ(0u, T::Binary[p].find("/beginimage\n{\n"));
        EXPECT_EQ(T::Binary[p].size() - 6, T::Binary[p].rfind("} def\n"));
    }
    // 34 lines, the last one empty; two of them end with a blank.
    EXPECT_EQ(34, std::count(T::Preamble.begin(), T::Preamble.end(), '\n'));
    // The last 12 characters are "} bind def" and two LFs, so the preamble ends in an empty line.
    // The two trailing blanks checked next are part of the fixed bytes; an editor that trims line
    // ends would break them.
    EXPECT_EQ("} bind def\n\n", std::string(T::Preamble.substr(T::Preamble.size() - 12)));
    EXPECT_NE(std::string::npos, T::Preamble.find("1 sub \n"));
    EXPECT_NE(std::string::npos, T::Preamble.find("\n  } \n"));
    EXPECT_EQ(14, std::count(T::Jpeg.begin(), T::Jpeg.end(), '\n'));
}

// ---- The prolog, byte by byte where the text is fixed.

TEST_F(IgcFfEpsWrite, SmallRgbBinaryFileHasTheWholeLayout)
{
    // The small image keeps the numbers easy to check: 8 * 4 * 3 = 96 data bytes. The title is set
    // explicitly because the writer would otherwise take the file's name.
    Image const im;  // 8 x 4 RGB, binary, 72 dpi
    Bytes const px = Pattern(96);
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsTitle), IgcString("t"));
    std::string const f = write(props, Strips(im, px));

    // The comments, the date line aside.
    std::string const head = "%!PS-Adobe-3.0 EPSF-3.0\n%%Creator: Varlo, Inc.\n%%CreationDate: ";
    // An ASSERT, since the offsets that follow are counted from the end of this text and would
    // mean nothing if it differed.
    ASSERT_EQ(head, f.substr(0, head.size()));
    size_t const afterDate = f.find('\n', head.size()) + 1;
    EXPECT_EQ(afterDate, head.size() + 25);  // ctime's 24 characters and LF
    std::string const comments =
        "%%Title: t\n%%BoundingBox: 0 0 8 4\n%%HiResBoundingBox: 0.0000 0.0000 8.0000 4.0000\n%%EndComments\n"
        "%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n\n%ImageData: 8 4 8 3 0 1 1 \"beginimage\"\n\n"
        "%BeginPhotoshop: ";
    EXPECT_EQ(comments, f.substr(afterDate, comments.size()));

    // From the preamble to the data.
    namespace T = IgcFfEpsWriterTexts;
    // The content of the %BeginPhotoshop block is not compared here; the check picks up again at
    // the first line of the preamble.
    size_t const pre = f.find("save\n15 dict begin\n");
    ASSERT_NE(std::string::npos, pre);
    EXPECT_EQ(std::string(T::Preamble), f.substr(pre, T::Preamble.size()));
    std::string const setup =
        "0.000000 0.000000 translate\n/rows 4 def\n/cols 8 def\n8.000000 4.000000 scale\n"
        "/cmykstring 32 string def\n/rgbstring 24 string def\n/graystring 8 string def\n" +
        std::string(T::Binary[T::RgbInterleaved]) + "%%BeginBinary: 108\nbeginimage\r";
    // The setup text must follow the preamble without a gap. The string buffers hold one row each:
    // 8 * 4 = 32 for CMYK, 8 * 3 = 24 for RGB and 8 for grey. The count 108 is "beginimage" (10),
    // the CR, 96 data bytes and one LF.
    size_t const at = pre + T::Preamble.size();
    EXPECT_EQ(setup, f.substr(at, setup.size()));
    EXPECT_EQ(Str(px), f.substr(at + setup.size(), 96));
    // The LF that opens the trailer is the one already included in the count. No text may follow
    // %%EOF in a file without a preview.
    EXPECT_EQ("\n%%EndBinary\nend\nrestore\nshowpage\n%%Trailer\n%%EOF\n", f.substr(at + setup.size() + 96));
}

TEST_F(IgcFfEpsWrite, ImageDataFieldsAndCountsFollowTheLayout)
{
    // After the size and depth, %ImageData gives channels, pad channels, block size and encoding.
    // Like Photoshop, colour data gets a grey plane and is stored in planes by row, so RGB 10 x 3
    // is 10 * 3 * 4 + 12 = 132 instead of 102; grey has no extra plane. Hex doubles the bytes and
    // adds line ends: the 2044 for 10 x 100 is 2000 digits, 12, and 32 line ends, which fits lines
    // of 64 digits.
    struct Case {
        Irs::PixelTypeId type;
        int w, h, encoding;
        bool photoshop;
        char const* imageData;
        char const* count;
    } const cases[] = {
        {Irs::RGB, 10, 3, 1, true, "%ImageData: 10 3 8 3 1 10 1 \"beginimage\"", "%%BeginBinary: 132"},
        {Irs::RGB, 10, 3, 1, false, "%ImageData: 10 3 8 3 0 1 1 \"beginimage\"", "%%BeginBinary: 102"},
        {Irs::BW, 10, 3, 1, true, "%ImageData: 10 3 8 1 0 1 1 \"beginimage\"", "%%BeginBinary: 42"},
        {Irs::CMYK, 5, 2, 2, true, "%ImageData: 5 2 8 4 1 5 2 \"beginimage\"", "%%BeginBinary: 114"},
        {Irs::BW, 10, 100, 2, false, "%ImageData: 10 100 8 1 0 1 2 \"beginimage\"", "%%BeginBinary: 2044"},
        {Irs::BW, 10, 128, 2, false, "%ImageData: 10 128 8 1 0 1 2 \"beginimage\"", "%%BeginBinary: 2612"},
        {Irs::RGB, 10, 3, 3, true, "%ImageData: 10 3 8 3 0 1 3 \"beginimage\"", "%%BeginBinary: "},
    };
    // The pattern is as long as width * height * channels of the case, without the grey plane: the
    // caller hands over plain pixels and the writer makes the extra plane itself.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.imageData);
        Image im{c.type, c.w, c.h, c.encoding};
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsWriteLikePhotoshop), c.photoshop);
        std::string const f = write(props, Strips(im, Pattern(size_t(c.w) * c.h * Irs::NumCompsOf(c.type))));
        EXPECT_EQ(c.imageData, LineOf(f, "%ImageData"));
        std::string const count = LineOf(f, "%%BeginBinary");
        // The length of compressed data is known only after compression, so the count is a field
        // of fixed width. A 4-digit length is preceded by six blanks, and the text after it stays
        // where it is.
        if (IgcFfEpsImageData::IsJpeg(c.encoding)) {
            // Ten blank-padded digits holding the bytes from "beginimage" to "~>".
            ASSERT_EQ(std::string(c.count).size() + 10, count.size());
            // The search starts at the count because "beginimage" and an LF also occur earlier, in
            // the definition of the procedure. The end is moved by 2 so that "~>" is counted too.
            size_t const start = f.find("beginimage\n", f.find(count)) ;
            size_t const end = f.find("~>", start) + 2;
            char digits[16];
            std::snprintf(digits, sizeof digits, "%10d", int(end - start));
            EXPECT_EQ(std::string(c.count) + digits, count);
            EXPECT_NE(std::string::npos, f.find("%%LanguageLevel: 2\n"));
            EXPECT_NE(std::string::npos, f.find("/DeviceRGB setcolorspace\n/decodeArray [0 1 0 1 0 1] def\n"));
        } else {
            EXPECT_EQ(c.count, count);
            // The count covers "beginimage", its line end, the data and the trailer's first LF.
            size_t const start = f.find("beginimage", f.find(count));
            // The data stops right before "%%EndBinary", which puts the trailer's LF inside the
            // measured range. The 15 in substr is the length of "%%BeginBinary: ".
            size_t const end = f.find("%%EndBinary", start);
            EXPECT_EQ(std::to_string(end - start), count.substr(15));
        }
    }
}

// ---- Comments.

TEST_F(IgcFfEpsWrite, BoundingBoxesTruncateTheCornerAndIgnoreTheLocale)
{
    // The corner (10.7, -3.2) is cut towards zero to (10, -3); rounding down would give -4. The
    // upper right is that corner plus the size in points: 100 x 50 pixels at 72 dpi end at 110 and
    // 47, at 144 dpi they are 50 x 25 points and end at 60 and 22. The translate and scale
    // operators must use the same numbers.
    struct Case {
        bool german;
        double dpi;
        char const* box;
        char const* hiRes;
        char const* translateAndScale;
    } const cases[] = {
        {false, 72, "%%BoundingBox: 10 -2 110 47", "%%HiResBoundingBox: 10.0000 -3.0000 110.0000 47.0000",
         "10.000000 -3.000000 translate\n/rows 50 def\n/cols 100 def\n100.000000 50.000000 scale\n"},
        {true, 72, "%%BoundingBox: 10 -2 110 47", "%%HiResBoundingBox: 10.0000 -3.0000 110.0000 47.0000",
         "10.000000 -3.000000 translate\n/rows 50 def\n/cols 100 def\n100.000000 50.000000 scale\n"},
        {true, 144, "%%BoundingBox: 10 -2 60 22", "%%HiResBoundingBox: 10.0000 -3.0000 60.0000 22.0000",
         "10.000000 -3.000000 translate\n/rows 50 def\n/cols 100 def\n50.000000 25.000000 scale\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.box);
        // The locale belongs to the whole process, so it changes how printf-style calls inside the
        // writer format numbers. A decimal comma in "10,0000" would not be a PostScript number.
        if (c.german) {
            ASSERT_NE(nullptr, std::setlocale(LC_ALL, "de_DE.UTF-8")) << "scripts/setup makes this locale";
        }
        char buf[16];
        // Confirms that the locale is really in force. Without this check, the German cases could
        // pass while testing nothing but the C locale.
        std::snprintf(buf, sizeof buf, "%.1f", 0.5);
        EXPECT_EQ(c.german ? "0,5" : "0.5", std::string(buf));
        Image im{Irs::RGB, 100, 50, 1, c.dpi};
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsLowerLeft), IgcFXY(10.7, -3.2));
        std::string const f = write(props, Strips(im, Pattern(15000)));
        EXPECT_EQ(c.box, LineOf(f, "%%BoundingBox:"));
        EXPECT_EQ(c.hiRes, LineOf(f, "%%HiResBoundingBox:"));
        EXPECT_NE(std::string::npos, f.find(c.translateAndScale));
        // Put back within the loop, so that neither the next case nor a later test formats its
        // numbers with a comma.
        std::setlocale(LC_ALL, "C");
    }
}

TEST_F(IgcFfEpsWrite, CreatorAndTitleLines)
{
    // Absent and empty are different: without a key the writer uses its default creator and the
    // file's name as title, whereas an empty string gives a comment with nothing after the blank.
    // The 300-character title is expected whole, neither cut nor continued on a second line.
    std::string const longTitle(300, 'T');
    struct Case {
        char const* creator;  // null: absent
        char const* title;
        char const* creatorLine;
        std::string titleLine;
    } const cases[] = {
        {nullptr, nullptr, "%%Creator: Varlo, Inc.", "%%Title: photo.eps"},
        {"", "", "%%Creator: ", "%%Title: "},
        {"Me", longTitle.c_str(), "%%Creator: Me", "%%Title: " + longTitle},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.titleLine.substr(0, 20));
        Image const im{Irs::BW, 4, 2};
        IgcSmartPointer<IgcBag> const props = Props(im);
        if (c.creator)
            Put(props.get(), IGC_KEY_ID(IgcKey_EpsCreator), IgcString(c.creator));
        if (c.title)
            Put(props.get(), IGC_KEY_ID(IgcKey_EpsTitle), IgcString(c.title));
        std::string const f = write(props, Strips(im, Pattern(8)), "photo.eps");
        EXPECT_EQ(c.creatorLine, LineOf(f, "%%Creator:"));
        EXPECT_EQ(c.titleLine, LineOf(f, "%%Title:"));
    }
}

TEST_F(IgcFfEpsWrite, ProcessColorsAndPlateComments)
{
    // An ordinary grey file names Black; its plates name nothing; a grey
    // master names only its black plate; a CMYK master all four, in order,
    // and never an %ImageData line.
    Image const grey{Irs::BW, 4, 2};
    // Props sets no DCS key, so this is a single file, and its one channel is reported as the
    // Black process colour.
    std::string const f = write(Props(grey), Strips(grey, Pattern(8)));
    EXPECT_EQ("%%DocumentProcessColors: Black", LineOf(f, "%%DocumentProcessColors:"));

    for (bool cmyk : {false, true}) {
        SCOPED_TRACE(cmyk);
        Image const im{cmyk ? Irs::CMYK : Irs::BW, 4, 2};
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
        // Exponent -1 stands for a scale of 1/2, so the composite of a 4 x 2 image is 2 x 1. Two
        // strips are written: the one at full scale feeds the plates and the one at 0.5 is drawn
        // in the master.
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(-1));
        std::string const m = write(props, {Strip(im.type, IgcRect(IgcXY(0, 0), IgcXY(4, 2)), Pattern(cmyk ? 32 : 8)),
                                            Strip(im.type, IgcRect(IgcXY(0, 0), IgcXY(2, 1)), Pattern(cmyk ? 8 : 2),
                                                  0.5)},
                                    "photo.eps");
        EXPECT_FALSE(HasLine(m, "%ImageData"));
        std::string const k = LineOf(m, "%%BlackPlate: ");
        if (cmyk) {
            // Since npos is the largest size_t, the chain of comparisons together with b != npos
            // proves both that all four lines exist and that they stand in this order.
            size_t const c = m.find("%%CyanPlate: photo.c\n"), mg = m.find("%%MagentaPlate: photo.m\n"),
                         y = m.find("%%YellowPlate: photo.y\n"), b = m.find("%%BlackPlate: photo.k\n");
            EXPECT_TRUE(c < mg && mg < y && y < b && b != std::string::npos) << m;
            EXPECT_EQ("%%DocumentProcessColors: Cyan Magenta Yellow Black", LineOf(m, "%%DocumentProcessColors:"));
        } else {
            EXPECT_EQ("%%BlackPlate: photo.k", k);
            EXPECT_FALSE(HasLine(m, "%%CyanPlate:"));
        }
        // A plate is an EPS file of its own, so its default title is its own name and not that of
        // the master.
        std::string const plate = ReadAll(path("photo.k"));
        EXPECT_FALSE(HasLine(plate, "%%DocumentProcessColors:"));
        EXPECT_EQ("%%Title: photo.k", LineOf(plate, "%%Title:"));
    }
}

// ---- Whole files through Ghostscript and our reader.

TEST_F(IgcFfEpsWrite, GhostscriptRendersEveryLayoutPixelExact)
{
    // Covers the interleaved and planar procedures in binary and hex. With the Photoshop layout
    // the procedure must read past the grey plane of each row, or every following row would be
    // drawn from the wrong bytes.
    struct Case {
        Irs::PixelTypeId type;
        int encoding;
        bool photoshop;
    } const cases[] = {
        {Irs::RGB, 1, false}, {Irs::RGB, 2, false}, {Irs::RGB, 1, true},  {Irs::RGB, 2, true},
        {Irs::CMYK, 1, false}, {Irs::CMYK, 2, false}, {Irs::CMYK, 1, true}, {Irs::CMYK, 2, true},
        {Irs::BW, 1, false},  {Irs::BW, 2, false},  {Irs::BW, 1, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.type)) + " encoding " + std::to_string(c.encoding) +
                     (c.photoshop ? " photoshop" : ""));
        // The size is deliberately uneven: 37 columns do not fill whole hex lines, and 70 rows go
        // past the 64-row default. The writer is told about the 16-row strips it gets, so its
        // announced count is based on the same height.
        Image const im{c.type, 37, 70, c.encoding};
        int const n = Irs::NumCompsOf(c.type);
        Bytes const px = Pattern(size_t(im.w) * im.h * n);
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsWriteLikePhotoshop), c.photoshop);
        write(props, Strips(im, px, 16), "out.eps", 16);
        EXPECT_EQ(px, render(path("out.eps"), n));
    }
}

TEST_F(IgcFfEpsWrite, GhostscriptDecodesTheJpegData)
{
    // Smooth content: the worst sample stays within the quality's loss.
    struct Case {
        // The number in each row is the largest difference allowed between a source sample and the
        // rendered one; it is tighter for the higher qualities.
        Irs::PixelTypeId type;
        int encoding;
        int worst;
    } const cases[] = {
        {Irs::RGB, 3, 12}, {Irs::RGB, 6, 3}, {Irs::CMYK, 4, 12}, {Irs::BW, 5, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.type)) + " encoding " + std::to_string(c.encoding));
        // The ramp peaks at 20 + 47 * 2 + 39 * 2 + 15 * 3 = 237, so no sample wraps past 255. A
        // wrap would put a hard edge into the picture, and JPEG ringing around it would exceed the
        // limits.
        Image const im{c.type, 48, 40, c.encoding};
        int const n = Irs::NumCompsOf(c.type);
        Bytes px(size_t(im.w) * im.h * n);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t(20 + (i / n) % im.w * 2 + (i / n / im.w) * 2 + 15 * (i % n));
        std::string const f = write(Props(im), Strips(im, px, 16), "out.eps", 16);
        Bytes const got = render(path("out.eps"), n);
        // The stream itself, through Python's ASCII85 decoder and Pillow
        // (which reads CMYK streams with an Adobe marker as inverted).
        size_t const start = f.find("beginimage\n", f.find("%%BeginBinary")) + 11;
        // The 11 added to start skips "beginimage" and its LF. The closing "~>" is kept because
        // Python's decoder insists on it when adobe=True.
        WriteAll(path("a85.txt"), f.substr(start, f.find("~>", start) + 2 - start));
        Tool("/usr/bin/python3", "-c \"import sys, base64; open(sys.argv[2], 'wb').write(base64.a85decode("
                                 "open(sys.argv[1], 'rb').read(), adobe=True))\" " +
                                     path("a85.txt") + " " + path("stream.jpg"));
        Bytes const decoded = PillowBytes(path("stream.jpg"));
        ASSERT_EQ(px.size(), got.size());
        ASSERT_EQ(px.size(), decoded.size());
        int worst = 0, apart = 0;
        // Two measures: worst compares Ghostscript's pixels with the source and contains the JPEG
        // loss, apart compares them with Pillow's decoding of the same stream. The second may
        // differ by rounding alone, so a wrong colour transform or Decode array shows up there
        // even if the loss would hide it.
        for (size_t i = 0; i < px.size(); ++i) {
            worst = std::max(worst, std::abs(int(px[i]) - int(got[i])));
            int const d = n == 4 ? 255 - decoded[i] : decoded[i];
            apart = std::max(apart, std::abs(d - int(got[i])));
        }
        EXPECT_LE(worst, c.worst);
        EXPECT_LE(apart, 1);
    }
}

TEST_F(IgcFfEpsWrite, BgrStripsAreWrittenRedFirst)
{
    // The image is declared RGB but the strip arrives as BGR, so the writer must swap on the way
    // out: 1 2 3 becomes 3 2 1. "beginimage" followed by CR occurs at the call, while the
    // procedure's definition has an LF, so the plain find lands on the data.
    Image const im{Irs::RGB, 2, 1};
    std::string const f = write(Props(im), {Strip(Irs::BGR, IgcRect(IgcXY(0, 0), IgcXY(2, 1)), {1, 2, 3, 4, 5, 6})});
    EXPECT_EQ(std::string("\x03\x02\x01\x06\x05\x04", 6), f.substr(f.find("beginimage\r") + 11, 6));
}

TEST_F(IgcFfEpsWrite, OurReaderReadsEveryEncodingBack)
{
    struct Case {
        Irs::PixelTypeId type;
        int encoding;
        bool photoshop;
    } const cases[] = {
        {Irs::RGB, 1, true}, {Irs::RGB, 2, false}, {Irs::CMYK, 1, false}, {Irs::CMYK, 2, true},
        {Irs::BW, 2, false}, {Irs::RGB, 6, false}, {Irs::CMYK, 6, false}, {Irs::BW, 4, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.type)) + " encoding " + std::to_string(c.encoding));
        // 33 x 70 takes two strips at the default height of 64. The brightest sample is 30 + 32 *
        // 3 + 69 + 20 * 3 = 255, which just fits a byte without wrapping.
        Image const im{c.type, 33, 70, c.encoding};
        int const n = Irs::NumCompsOf(c.type);
        // Smooth content, so that JPEG stays close.
        Bytes px(size_t(im.w) * im.h * n);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t(30 + (i / n) % im.w * 3 + (i / n / im.w) + 20 * (i % n));
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsWriteLikePhotoshop), c.photoshop);
        write(props, Strips(im, px));
        IgcFfEpsReader r(OpenRead(path("out.eps")), IgcSmartPointer<IgcBag>(), 4096);
        ASSERT_EQ(c.type, r.pixelType().id());
        ASSERT_EQ(IgcXY(im.w, im.h), r.dim());
        EXPECT_EQ(c.encoding, IgcFfEps_Encoding(r.bag()));
        Bytes got;
        // The reader signals its end with a raster that has no buffer. Strips come from top to
        // bottom, so appending their samples rebuilds the image whatever strip height the reader
        // chooses.
        for (IrsRas s; (s = r.readStripRas(IgcSmartPointer<IgcAllocator>())).hasBuf();) {
            Bytes const b = Samples(s);
            got.insert(got.end(), b.begin(), b.end());
        }
        ASSERT_EQ(px.size(), got.size());
        int worst = 0;
        for (size_t i = 0; i < px.size(); ++i)
            worst = std::max(worst, std::abs(int(px[i]) - int(got[i])));
        // Binary and hex must come back exactly; a JPEG encoding may be off by up to 8 at any
        // sample.
        EXPECT_LE(worst, IgcFfEpsImageData::IsJpeg(c.encoding) ? 8 : 0);
    }
}

// ---- The preview.

TEST_F(IgcFfEpsWrite, PreviewHeaderAgreesWithEpstoolAndItsTiffWithTiffinfo)
{
    // The preview strip is 40 * 0.25 = 10 by 20 * 0.25 = 5 pixels. It comes from its own pattern
    // (factor 3), so a preview made from the image's data would not match. It is pushed last,
    // since the writer takes nothing after it.
    Image const im{Irs::RGB, 40, 20, 2};
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsHasTiffPreview), true);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsTiffScale), 0.25);
    std::vector<IrsRas> strips = Strips(im, Pattern(2400));
    strips.push_back(Strip(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(10, 5)), Pattern(150, 3), 0.25));
    std::string const f = write(props, strips);

    ASSERT_GT(f.size(), 30u);
    EXPECT_EQ(std::string("\xC5\xD0\xD3\xC6\x1E\x00\x00\x00", 8), f.substr(0, 8));
    // The 30-byte header holds little-endian pairs of offset and length: PostScript at 4 and 8,
    // Windows metafile at 12 and 16, TIFF at 20 and 24. The two bytes at 28 are the checksum,
    // where FF FF means that there is none.
    uint32_t const psLength = Le32(f, 8), tiffOffset = Le32(f, 20), tiffLength = Le32(f, 24);
    EXPECT_EQ(0u, Le32(f, 12));
    EXPECT_EQ(0u, Le32(f, 16));
    // The sections must be contiguous: the TIFF begins where the PostScript ends and runs to the
    // end of the file, so neither length can be off by even one byte.
    EXPECT_EQ(30 + psLength, tiffOffset);
    EXPECT_EQ(f.size() - tiffOffset, tiffLength);
    EXPECT_EQ("\xFF\xFF", f.substr(28, 2));
    EXPECT_EQ(0u, f.find("%!PS-Adobe-3.0 EPSF-3.0", 30) - 30);
    EXPECT_EQ("\n%%Trailer\n%%EOF\n", f.substr(tiffOffset - 17, 17));
    EXPECT_EQ("II*", f.substr(tiffOffset, 3));

    std::string const dump = Tool("/usr/bin/epstool", "--dump " + path("out.eps"));
    // epstool parses the header independently of our own code, so an error shared by our writer
    // and our reader would still be seen.
    EXPECT_NE(std::string::npos, dump.find("doseps: ps=30 " + std::to_string(psLength) + "  wmf=0 0  tiff=" +
                                           std::to_string(tiffOffset) + " " + std::to_string(tiffLength)))
        << dump;
    Tool("/usr/bin/epstool", "--quiet --extract-preview " + path("out.eps") + " " + path("p.tif"));
    std::string const info = TiffInfo(path("p.tif"));
    EXPECT_NE(std::string::npos, info.find("Image Width: 10 Image Length: 5")) << info;
    EXPECT_EQ(Pattern(150, 3), PillowBytes(path("p.tif")));

    // Our reader finds the PostScript behind the header and the preview.
    IgcFfEpsReader r(OpenRead(path("out.eps")), IgcSmartPointer<IgcBag>(), 4096);
    EXPECT_TRUE(IgcFfEps_HasTiffPreview(r.bag()));
    Bytes got;
    for (IrsRas s; (s = r.readStripRas(IgcSmartPointer<IgcAllocator>())).hasBuf();) {
        Bytes const b = Samples(s);
        got.insert(got.end(), b.begin(), b.end());
    }
    EXPECT_EQ(Pattern(2400), got);
}

TEST_F(IgcFfEpsWrite, ClipPathMasksThePreviewAndGivesItAlpha)
{
    // A full-resolution rectangle (40, 20)-(200, 100): at preview scale 0.5
    // it covers (20, 10)-(100, 50) of a 110 x 60 preview.
    Image const im{Irs::RGB, 220, 120, 1};
    // The clip path is in full-resolution pixels and has to be scaled along with the preview. Its
    // edges halve to whole pixels, so every preview pixel is either fully inside or fully outside
    // and no half-covered alpha values arise. The preview is 200 and the image 90, which shows
    // where the pixels come from.
    for (bool clipped : {false, true}) {
        SCOPED_TRACE(clipped);
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsHasTiffPreview), true);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsTiffScale), 0.5);
        if (clipped) {
            IgcPath clip;
            clip.moveto(IgcFXY(40, 20));
            clip.lineto(IgcFXY(200, 20));
            clip.lineto(IgcFXY(200, 100));
            clip.lineto(IgcFXY(40, 100));
            clip.closepath();
            Put(props.get(), IGC_KEY_ID(IgcKey_ImageClipPath), clip);
        }
        Bytes const preview(110 * 60 * 3, 200);
        std::vector<IrsRas> strips = Strips(im, Bytes(220 * 120 * 3, 90));
        strips.push_back(Strip(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(110, 60)), preview, 0.5));
        std::string const f = write(props, strips);
        uint32_t const tiffOffset = Le32(f, 20);
        WriteAll(path("p.tif"), f.substr(tiffOffset));
        // Without a clip path there is nothing to mask, and the TIFF keeps three channels and its
        // samples unchanged.
        if (!clipped) {
            EXPECT_EQ("RGB", PillowMode(path("p.tif")));
            EXPECT_EQ(preview, PillowBytes(path("p.tif")));
            continue;
        }
        ASSERT_EQ("RGBA", PillowMode(path("p.tif")));
        Bytes const px = PillowBytes(path("p.tif"));
        ASSERT_EQ(110u * 60 * 4, px.size());
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 110; ++x) {
                uint8_t const* p = &px[(size_t(y) * 110 + x) * 4];
                // The right and bottom edges are exclusive: 80 x 40 pixels are opaque. Outside,
                // the colour is zeroed along with the alpha, so a viewer that ignores alpha shows
                // black and not the hidden picture.
                bool const inside = x >= 20 && x < 100 && y >= 10 && y < 50;
                Bytes const want = inside ? Bytes{200, 200, 200, 255} : Bytes{0, 0, 0, 0};
                ASSERT_EQ(want, Bytes(p, p + 4)) << x << "," << y;
            }
    }
}

TEST_F(IgcFfEpsWrite, NoPreviewWithoutTheSwitchAndNothingAfterThePreview)
{
    // A preview scale alone reserves no header.
    Image const im{Irs::BW, 8, 8, 1};
    // The same bag serves both halves of the test; the switch is added only after the first file
    // has been written without it.
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsTiffScale), 0.5);
    std::string const f = write(props, Strips(im, Pattern(64)));
    EXPECT_EQ(0u, f.find("%!PS-Adobe-3.0 EPSF-3.0\n"));

    // After the preview the writer adds nothing, and refuses image data.
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsHasTiffPreview), true);
    // The test keeps its own pointer to the file, so that its length can still be asked for after
    // the writer is gone. The writer is on the heap to let reset() choose the moment of its
    // destruction.
    IgcSmartPointer<IgcFileRaw> const file = OpenWrite(path("p.eps"));
    auto w = std::make_unique<IgcFfEpsWriter>(file, props);
    w->writeStrip(Strips(im, Pattern(64))[0]);
    w->writeStrip(Strip(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(4, 4)), Pattern(16), 0.5));
    unsigned const length = file->length();
    // The preview is the last part of the file, and the header already describes what precedes it,
    // so more image data is a caller's error and must leave the length as it was.
    ExpectThrow<IgcEx_LogicError>([&] { w->writeStrip(Strips(im, Pattern(64))[0]); });
    w.reset();
    EXPECT_EQ(length, file->length());
}

TEST_F(IgcFfEpsWrite, AStripThatIsAlsoThePreviewIsWrittenAsDataAndThenAsThePreview)
{
    // The whole image at a scale that is both the data's and the preview's,
    // higher than a hex run of 64 rows: an ordinary file with the preview at
    // 1.0, and a grey set whose composite and preview are both at 0.5.
    struct Case {
        bool dcs;
        int encoding;
    };
    for (Case const c : {Case{false, 1}, Case{false, 2}, Case{true, 1}, Case{true, 2}}) {
        SCOPED_TRACE(std::to_string(c.dcs) + " " + std::to_string(c.encoding));
        // 160 rows make hex runs of 64, 64 and 32, and the 80 rows of the composite make 64 and
        // 16. The short last run has to be written out before the trailer and the preview follow.
        Image const im{Irs::BW, 20, 160, c.encoding};
        IgcSmartPointer<IgcBag> const props = Props(im);
        double const scale = c.dcs ? 0.5 : 1.0;
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsHasTiffPreview), true);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsTiffScale), scale);
        if (c.dcs) {
            Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
            Put(props.get(), IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(-1));
        }
        // The two patterns differ, so data that went to the wrong destination is noticed. In the
        // DCS case the full strip feeds the black plate and the half one serves as both composite
        // and preview.
        Bytes const full = Pattern(20 * 160);
        Bytes const half = Pattern(10 * 80, 53, 7);
        std::vector<IrsRas> strips{Strip(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(20, 160)), full)};
        if (c.dcs)
            strips.push_back(Strip(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(10, 80)), half, 0.5));
        std::string f;
        ASSERT_NO_THROW(f = write(props, strips, "both.eps"));
        uint32_t const psLength = Le32(f, 8), tiffOffset = Le32(f, 20);
        EXPECT_EQ(30 + psLength, tiffOffset);
        EXPECT_EQ("\n%%Trailer\n%%EOF\n", f.substr(tiffOffset - 17, 17));
        WriteAll(path("p.tif"), f.substr(tiffOffset));
        EXPECT_EQ(c.dcs ? half : full, PillowBytes(path("p.tif")));
        // A master draws its composite over the full image's box.
        Bytes doubled(full.size());
        // The composite has half the samples on each side but covers the same box, so at 72 dpi
        // each sample fills 2 x 2 output pixels: pixel (3, 5) shows half[2 * 10 + 1].
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 20; ++x)
                doubled[size_t(y) * 20 + x] = half[size_t(y / 2) * 10 + x / 2];
        // The binary header and the TIFF are cut off here, leaving Ghostscript the bare PostScript
        // section.
        WriteAll(path("ps.eps"), f.substr(30, psLength));
        EXPECT_EQ(c.dcs ? doubled : full, render(path("ps.eps"), 1));
    }
}

// ---- DCS sets.

TEST_F(IgcFfEpsWrite, ScalesEachWriterTakes)
{
    // Full scale is taken in each case. 0.5 is taken if the set's composite has exponent -1 or the
    // preview is switched on at 0.5; a preview scale without its switch counts for nothing, as
    // does a composite exponent on a file that is not a set. Exponent 1 would mean 2.0, which is
    // not taken: a positive exponent stands for no composite.
    struct Case {
        bool dcs;
        int exponent;  // the composite's
        bool preview;
        double previewScale;
        bool at1, atHalf, at2;
    } const cases[] = {
        {false, 1, false, 2.0, true, false, false}, {true, 1, false, 2.0, true, false, false},
        {true, -1, false, 2.0, true, true, false},  {true, -2, false, 2.0, true, false, false},
        {false, 1, true, 0.5, true, true, false},   {false, 1, false, 0.5, true, false, false},
        {true, 1, true, 0.25, true, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.dcs) + " " + std::to_string(c.exponent) + " " + std::to_string(c.preview));
        Image const im{Irs::CMYK, 8, 8, 1};
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), c.dcs);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(c.exponent));
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsHasTiffPreview), c.preview);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsTiffScale), c.previewScale);
        IgcFfEpsWriter const w(OpenWrite(path("s.eps")), props);
        EXPECT_EQ(c.at1, w.hasScale(1.0));
        EXPECT_EQ(c.atHalf, w.hasScale(0.5));
        // The scale can be asked for as a number or as a power of two, and both must agree, since
        // 2 to the power -1 is 0.5.
        EXPECT_EQ(c.atHalf, w.hasScale(IgcPow2().n(-1)));
        EXPECT_EQ(c.at2, w.hasScale(2.0));
    }
}

TEST_F(IgcFfEpsWrite, ReducedCompositeGetsItsOwnSizeAndResolution)
{
    Image const im{Irs::CMYK, 1001, 701, 1, 300};
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(-2));
    IgcFfEpsWriter const w(OpenWrite(path("big.eps")), props);
    IgcSmartPointer<IgcBag> const m = w.masterProps();
    // The reduced size rounds up so that the last partial pixel is kept: 1001 / 4 = 250.25 becomes
    // 251 and 701 / 4 = 175.25 becomes 176. The resolution falls by the same factor, 300 / 4 = 75,
    // which keeps the printed size about the same.
    EXPECT_EQ(IgcXY(251, 176), IgcFf_Dim_(m.get()));
    EXPECT_EQ(75.0, IgcFf_Dpi_(m.get()).x);
    EXPECT_EQ(75.0, IgcFf_Dpi_(m.get()).y);
    EXPECT_EQ(int(IgcFf_Types::FF_Eps), IgcFf_FileFormat_(m.get()));
    // The writer itself goes on reporting the full image: its size is that of the plates, and its
    // depth is four channels of 8 bits.
    EXPECT_EQ(IgcXY(1001, 701), w.dim());
    EXPECT_EQ(32, w.fileDepth());
}

TEST_F(IgcFfEpsWrite, CmykSetSplitsInvertedPlatesThatGhostscriptRenders)
{
    Image const im{Irs::CMYK, 3, 2, 2};
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
    Bytes const px = {0, 64, 128, 255, 1, 2, 3, 4, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 250, 0, 7, 9};
    // The default exponent gives the master no composite.
    std::string const m = write(props, {Strip(Irs::CMYK, IgcRect(IgcXY(0, 0), IgcXY(3, 1)), Bytes(px.begin(), px.begin() + 12)),
                                        Strip(Irs::CMYK, IgcRect(IgcXY(0, 1), IgcXY(3, 2)), Bytes(px.begin() + 12, px.end()))},
                                "photo.EPS");
    // Without a composite the master neither defines nor calls a procedure; it carries the
    // comments that name the plates and a proper trailer.
    EXPECT_EQ(std::string::npos, m.find("beginimage"));
    EXPECT_EQ("\n%%Trailer\n%%EOF\n", m.substr(m.size() - 17));
    char const* const names[] = {"photo.c", "photo.m", "photo.y", "photo.k"};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(names[p]);
        ASSERT_TRUE(std::filesystem::exists(path(names[p])));
        Bytes want;
        // A plate is a grey image in which black means full ink, so each sample is 255 minus the
        // ink. Plate p collects every fourth byte of the interleaved pixels, beginning at p.
        for (int i = 0; i < 6; ++i)
            want.push_back(uint8_t(255 - px[size_t(i) * 4 + p]));
        EXPECT_EQ(want, render(path(names[p]), 1));
    }
    // The first pixel again with plain numbers: inks 0, 64, 128 and 255 give 255, 191, 127 and 0.
    // This guards against a mistake shared by the loop and the writer.
    EXPECT_EQ(uint8_t(255), render(path("photo.c"), 1)[0]);
    EXPECT_EQ(uint8_t(191), render(path("photo.m"), 1)[0]);
    EXPECT_EQ(uint8_t(127), render(path("photo.y"), 1)[0]);
    EXPECT_EQ(uint8_t(0), render(path("photo.k"), 1)[0]);

    // Our reader puts the set back together.
    IgcFfEpsReader r(OpenRead(path("photo.EPS")), IgcSmartPointer<IgcBag>(), 4096);
    ASSERT_TRUE(r.isDcs());
    EXPECT_EQ(Irs::CMYK, r.pixelType().id());
    Bytes got;
    for (IrsRas s; (s = r.readStripRas(IgcSmartPointer<IgcAllocator>())).hasBuf();) {
        Bytes const b = Samples(s);
        got.insert(got.end(), b.begin(), b.end());
    }
    EXPECT_EQ(px, got);
}

TEST_F(IgcFfEpsWrite, GreySetHasOnlyABlackPlateAndAReducedComposite)
{
    Image const im{Irs::BW, 4, 4, 1};
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(-1));
    // A grey image already has 0 for black, so its plate is written as it is, without the
    // inversion that CMYK inks need.
    Bytes const px = Pattern(16);
    std::string const m = write(props, {Strip(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(4, 4)), px),
                                        Strip(Irs::BW, IgcRect(IgcXY(0, 0), IgcXY(2, 2)), {1, 2, 3, 4}, 0.5)},
                                "photo");
    for (char const* other : {"photo.c", "photo.m", "photo.y"})
        EXPECT_FALSE(std::filesystem::exists(path(other))) << other;
    EXPECT_EQ(px, render(path("photo.k"), 1));
    // The composite is 2 x 2, so the count is 4 data bytes plus the usual 12. The main file has no
    // extension here, and ".k" is simply added to "photo".
    EXPECT_EQ("%%BeginBinary: 16", LineOf(m, "%%BeginBinary"));
    EXPECT_EQ(std::string("\x01\x02\x03\x04", 4), m.substr(m.find("beginimage\r") + 11, 4));
}

TEST_F(IgcFfEpsWrite, RenameAndStripSizeReachEveryPlate)
{
    // The target folder is made first, because the rename moves the files into it.
    std::filesystem::create_directory(path("x"));
    Image const im{Irs::CMYK, 4, 100, 2};
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
    // Exponent 0 is a composite at full scale, so the master takes the same strips as the plates.
    // The strip height must reach all five files, because each announces its own byte count from
    // it.
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(0));
    {
        IgcFfEpsWriter w(OpenWrite(path("photo.eps")), props);
        EXPECT_EQ(64, w.stripSize());
        w.stripSize(32);
        EXPECT_EQ(32, w.stripSize());
        EXPECT_EQ(32, w.master()->stripRows);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(32, w.plate(p)->stripRows);
        // Renaming the main file while the set is being written must take the plates along, with
        // names derived afresh from the new one: x/new.eps gives x/new.c. The checks run after the
        // writer has closed its files.
        w.rename(IgcFilePath(path("x/new.eps").c_str()));
    }
    for (char const* n : {"x/new.eps", "x/new.c", "x/new.m", "x/new.y", "x/new.k"})
        EXPECT_TRUE(std::filesystem::exists(path(n))) << n;
    for (char const* n : {"photo.eps", "photo.c", "photo.m", "photo.y", "photo.k"})
        EXPECT_FALSE(std::filesystem::exists(path(n))) << n;
}

TEST_F(IgcFfEpsWrite, UnreadableRequestsAreRefusedAndLeaveNoFile)
{
    // Each case has to fail in the constructor. A set can be CMYK or grey but not RGB, the
    // encoding must lie in 1 to 6, and a resolution of 0 gives no size in points, since that is
    // pixels * 72 / dpi.
    struct Case {
        char const* what;
        Irs::PixelTypeId type;
        int encoding;
        double dpi;
        bool dcs;
    } const cases[] = {
        {"an RGB DCS set", Irs::RGB, 1, 72, true},
        {"encoding 0", Irs::CMYK, 0, 72, true},
        {"encoding 7", Irs::BW, 7, 72, false},
        {"dpi 0", Irs::CMYK, 1, 0, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Image const im{c.type, 4, 4, c.encoding, c.dpi};
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), c.dcs);
        // The file is opened outside the constructor call, so the test can see that the refusal
        // came before anything was written to it.
        IgcSmartPointer<IgcFileRaw> file = OpenWrite(path("r.eps"));
        ExpectThrow<IgcFfEpsEx_Unsupported>([&] { IgcFfEpsWriter w(file, props); });
        EXPECT_EQ(0u, file->length());
        file.reset();
        for (char const* n : {"r.c", "r.m", "r.y", "r.k"})
            EXPECT_FALSE(std::filesystem::exists(path(n))) << n;
    }
}

TEST_F(IgcFfEpsWrite, PlatesMadeBeforeAFailingOneAreGivenUp)
{
    // The magenta plate's name is taken by a folder: the cyan plate, already
    // written, goes again, and nothing follows. Plates of an old set at
    // those names stay byte for byte, with nothing left beside them.
    for (bool const oldSet : {false, true}) {
        SCOPED_TRACE(oldSet ? "over an old set" : "over free names");
        std::string const dir = oldSet ? "old" : "free";
        std::filesystem::create_directory(path(dir));
        // A folder of that name makes opening the magenta plate fail. Plates are made in the order
        // cyan, magenta, yellow, black, so exactly one has been made when the error occurs.
        std::filesystem::create_directory(path(dir + "/photo.m"));
        if (oldSet)
            for (char const* n : {"photo.c", "photo.y", "photo.k"})
                WriteAll(path(dir + "/" + n), std::string("the user's ") + n);
        Image const im{Irs::CMYK, 4, 4, 1};
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
        ExpectThrow<IgcIoEx_OpenFailure>([&] { IgcFfEpsWriter w(OpenWrite(path(dir + "/photo.eps")), props); });
        // The entire folder is listed, instead of probing for known names, so a temporary or
        // backup file left under some other name would fail the comparison. photo.eps is in both
        // lists because it was opened by the caller, before the writer existed.
        std::vector<std::string> names;
        for (auto const& e : std::filesystem::directory_iterator(path(dir)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        std::vector<std::string> const want =
            oldSet ? std::vector<std::string>{"photo.c", "photo.eps", "photo.k", "photo.m", "photo.y"}
                   : std::vector<std::string>{"photo.eps", "photo.m"};
        EXPECT_EQ(want, names);
        if (oldSet) {
            for (char const* n : {"photo.c", "photo.y", "photo.k"})
                EXPECT_EQ(std::string("the user's ") + n, ReadAll(path(dir + "/" + n))) << n;
        }
        EXPECT_TRUE(std::filesystem::is_directory(path(dir + "/photo.m")));
    }
}

// A plate the registry holds open to read (an image reading the old set)
// is refused as the main file is, and left as it was.
TEST_F(IgcFfEpsWrite, APlateBeingReadIsRefused)
{
    WriteAll(path("photo.k"), "the user's photo.k");
    // The pointer must stay alive during the attempt, as it is what keeps the plate open in the
    // registry. A grey set is enough, since black is its one plate.
    IgcSmartPointer<IgcFileRaw> const reading = IgcFileRaw::FindCreate(IgcFilePath(path("photo.k").c_str()), IgcIo::ReadOnly);
    Image const im{Irs::BW, 4, 4, 1};
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
    ExpectThrow<IgcIoEx_WriteAccess_UseConflict_ThisApplication>(
        [&] { IgcFfEpsWriter w(OpenWrite(path("photo.eps")), props); });
    EXPECT_EQ("the user's photo.k", ReadAll(path("photo.k")));
}

TEST_F(IgcFfEpsWrite, SixteenBitCmykStripsReachThePlatesAsEightBits)
{
    Image const im{Irs::CMYK16, 2, 1, 1};
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
    IgcRect const rect(IgcXY(0, 0), IgcXY(2, 1));
    IrsRas const strip = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::CMYK16), rect, 1.0), nullptr, IgcXY(0, 0));
    // The values are multiples of 257, which maps a byte onto 16 bits exactly: 255 * 257 = 65535.
    // Dividing by 257 therefore gives the byte back without a rounding question, and 64 * 257 must
    // reach the magenta plate as 255 - 64 = 191.
    uint16_t const values[8] = {0, 64 * 257, 128 * 257, 65535, 10 * 257, 20 * 257, 30 * 257, 40 * 257};
    {
        // The buffer has its own coordinates, so the strip's offset is added to the image rect.
        // Pixels are incs().x samples apart, which need not be 4; i / 4 picks the pixel and i % 4
        // the ink.
        IrsTAccessR<IgcDtBit16Id> a;
        a.access(strip.bufRawConst(), IgcRect(rect.mn() + strip.offset(), rect.mx() + strip.offset()),
                 rect.mn() + strip.offset());
        for (int i = 0; i < 8; ++i)
            a.ptr()[(i / 4) * a.incs().x + i % 4] = values[i];
        a.unaccess();
        strip.buf()->setHasContents();
    }
    write(props, {strip}, "deep.eps");
    char const* const names[] = {"deep.c", "deep.m", "deep.y", "deep.k"};
    for (int p = 0; p < 4; ++p) {
        // The files are binary, so the two samples of each plate stand directly behind
        // "beginimage" and its CR and can be compared without rendering.
        std::string const f = ReadAll(path(names[p]));
        Bytes const want = {uint8_t(255 - values[p] / 257), uint8_t(255 - values[4 + p] / 257)};
        EXPECT_EQ(Str(want), f.substr(f.find("beginimage\r") + 11, 2)) << names[p];
    }
}

TEST_F(IgcFfEpsWrite, SeparationNamesReplaceTheDerivedOnesWhereGiven)
{
    // The plate files keep their derived names; the comments carry the
    // names asked for, and the derived name where none is given.
    Image const im{Irs::CMYK, 2, 2, 1};
    IgcSmartPointer<IgcBag> const props = Props(im);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), true);
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsUseSeparationNames), true);
    // Three names are given and the black one is left out on purpose, to show that the fallback
    // works for each plate separately.
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsCyanSeparation), IgcString("Sky"));
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsMagentaSeparation), IgcString("Rose"));
    Put(props.get(), IGC_KEY_ID(IgcKey_EpsYellowSeparation), IgcString("Sun"));
    // No strip is written: the comments and all the plate files must exist even so.
    std::string const m = write(props, {}, "set.eps");
    EXPECT_NE(std::string::npos,
              m.find("%%CyanPlate: Sky\n%%MagentaPlate: Rose\n%%YellowPlate: Sun\n%%BlackPlate: set.k\n"));
    for (char const* n : {"set.c", "set.m", "set.y", "set.k"})
        EXPECT_TRUE(std::filesystem::exists(path(n))) << n;
}

TEST_F(IgcFfEpsWrite, HexStripsOfAnyHeightFillTheAnnouncedCount)
{
    // The count announces strips of 64 rows; strips of other heights, as
    // the image file cuts them, are regrouped so that the count holds.
    struct Case {
        int encoding;
        bool dcs;
        std::vector<int> heights;
    } const cases[] = {
        {2, false, {100, 50}},         {2, false, {5, 30, 29, 1, 64, 21}},
        {2, true, {150}},              {2, false, {70, 10, 70}},
        {1, false, {100, 50}},
    };
    // The RGB image is 9 wide, so a row is 54 digits. At 64 digits a line, runs of 64, 64 and 22
    // rows take 54 + 54 + 19 = 127 line ends. Written as they come, strips of 100 and 50 rows
    // would take 85 + 43 = 128, one byte more than announced. The binary case is a control, as its
    // data has no line ends.
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.heights.front()) + (c.dcs ? " dcs" : ""));
        Image const im{c.dcs ? Irs::CMYK : Irs::RGB, 9, 150, c.encoding};
        int const n = Irs::NumCompsOf(im.type);
        Bytes const px = Pattern(size_t(im.w) * im.h * n);
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsIsDcs), c.dcs);
        Put(props.get(), IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(0));
        std::vector<IrsRas> strips;
        int y = 0;
        for (int h : c.heights) {
            // The heights of each case add up to 150; the minimum merely keeps a strip from
            // running past the last row.
            h = std::min(h, im.h - y);
            auto const first = px.begin() + ptrdiff_t(y) * im.w * n;
            strips.push_back(Strip(im.type, IgcRect(IgcXY(0, y), IgcXY(im.w, y + h)),
                                   Bytes(first, first + ptrdiff_t(h) * im.w * n)));
            y += h;
        }
        std::string const f = write(props, strips);
        // In a set the master's full-scale composite and the plates each carry their own count,
        // and the plates have one channel instead of four, so they are measured separately.
        for (std::string const& name : c.dcs ? std::vector<std::string>{"out.eps", "out.c", "out.k"}
                                              : std::vector<std::string>{"out.eps"}) {
            SCOPED_TRACE(name);
            std::string const g = ReadAll(path(name));
            std::string const count = LineOf(g, "%%BeginBinary");
            size_t const start = g.find("beginimage", g.find(count));
            EXPECT_EQ(std::to_string(g.find("%%EndBinary", start) - start), count.substr(15));
        }
        // A correct count could still hide rows in the wrong order or lost at a regrouping seam,
        // so the pixels are compared as well.
        IgcFfEpsReader r(OpenRead(path("out.eps")), IgcSmartPointer<IgcBag>(), 4096);
        Bytes got;
        for (IrsRas s; (s = r.readStripRas(IgcSmartPointer<IgcAllocator>())).hasBuf();) {
            Bytes const b = Samples(s);
            got.insert(got.end(), b.begin(), b.end());
        }
        EXPECT_EQ(px, got);
    }
}

TEST_F(IgcFfEpsWrite, ProfileBlockOnlyForTheOriginalsColourGroup)
{
    // The profile of an RGB original describes an RGB file, not its CMYK
    // conversion; written, exiftool and our reader find it in the whole file.
    std::string profile(300, '\0');
    // The bytes run through all 256 values, zero included: i = 73 gives 73 * 7 + 1 = 512, stored
    // as 0. Code that treated the profile as a C string would stop there.
    for (size_t i = 0; i < profile.size(); ++i)
        profile[i] = char(i * 7 + 1);
    IgcBufSpec spec(int(profile.size()), 8);
    IgcSmartPointer<IgcBufBase> const icc(new (spec) IgcBufBase(spec));
    std::memcpy(icc->buf(), profile.data(), profile.size());
    for (Irs::PixelTypeId type : {Irs::RGB, Irs::CMYK}) {
        SCOPED_TRACE(Irs::Str(type));
        Image const im{type, 6, 4, 2};
        IgcSmartPointer<IgcBag> const props = Props(im);
        Put(props.get(), IGC_KEY_ID(IgcKey_ImageIccProfile), icc);
        // The original is declared RGB in both rounds while the file's type changes, so the CMYK
        // round is the one where the groups differ and the block must be missing.
        Put(props.get(), IGC_KEY_ID(IgcKey_ImageOriginalPixelType), IrsPixelType(Irs::RGB));
        std::string const f = write(props, Strips(im, Pattern(size_t(24) * Irs::NumCompsOf(type))));
        bool const rgb = type == Irs::RGB;
        EXPECT_EQ(rgb, HasLine(f, "%%BeginICCProfile: (Photoshop Profile) -1 Hex"));
        if (!rgb)
            continue;
        // The profile is binary, so exiftool's raw output goes to a file by redirection and is
        // compared from there.
        Tool("exiftool", "-q -q -b -ICC_Profile " + path("out.eps") + " > " + path("out.icc"));
        EXPECT_EQ(profile, ReadAll(path("out.icc")));
        IgcFfEpsReader_ r(OpenRead(path("out.eps")), 0, 4096);
        int length = 0;
        // The reader keeps the block in its encoded form; the helper turns it into bytes and
        // reports their number through length. The string below is built with that length, since
        // the data contains zeros.
        IgcSmartPointer<IgcBufBase> const back = formatEpsProfileData(r.iccProfile, &length);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(profile, std::string(reinterpret_cast<char const*>(back->bufConst()), size_t(length)));
    }
}
