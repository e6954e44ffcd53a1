/*
 * Tests the BMP reader and writer behind IgcFfBmp by feeding it files and comparing decoded
 * samples, header bytes and exceptions with expected values. Hand-made files are described by a
 * BmpSpec, serialised by Bmp (or by Rle for run-length streams), wrapped in a fake file and
 * decoded through OpenAndRead. Tests on the IgcFfBmpFile fixture use real files in a scratch
 * directory instead, so that Pillow, netpbm and ImageMagick can write or decode the same bytes.
 * Expected pixels are top row first in RGB order, while BMP bodies are normally bottom row first
 * in BGR order, so many literals look reversed. A writer has to go out of scope before its file is
 * read back, which is why the create blocks have their own braces.
 */
#include "IgcFf/IgcFfBmp.h"

#include "IgcFfFormatKit.h"

#include "Igc/IgcKey.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

namespace {

using namespace IgcFfFormatKit;

// Appends the low n bytes of v, least significant first, so Le(s, 0x1234, 2) adds 0x34 and then
// 0x12. The widening to 64 bits matters for n = 8: shifting a 32-bit value by 32 or more is
// undefined, whereas here the upper four bytes come out as zeros.
void Le(std::string& s, uint32_t v, int n)
{
    for (int i = 0; i < n; ++i)
        s += char(uint64_t(v) >> (8 * i));
}

// A BMP written here from the header tables: file header, info header of
// headerSize bytes (masks in it from byte 40 when it is 52 or more, else
// after it), colour table (BGRx entries) and body.
struct BmpSpec {
    // The defaults describe a 1 by 1 uncompressed 24-bit image, so a test sets only the fields it
    // is about. A negative height means that the rows are stored top-down.
    int32_t width = 1, height = 1;
    int planes = 1, bpp = 24, compression = 0;
    uint32_t headerSize = 40;
    std::vector<uint32_t> masks;
    std::vector<uint32_t> palette;
    // Written as it stands: the test has to supply the padding that brings each uncompressed row
    // to a multiple of 4 bytes.
    std::string body;
    // Added to the computed data offset without moving any bytes, so a nonzero value makes the
    // header point somewhere other than the start of the body.
    int64_t dataOffsetDelta = 0;
};
// Builds the info header first because the data offset in the file header depends on the final
// sizes of the header, masks and table. An 8-bit file with a 10-entry table gets 14 + 40 + 40 =
// 94.
std::string Bmp(BmpSpec const& s)
{
    std::string ih;
    Le(ih, s.headerSize, 4);
    Le(ih, uint32_t(s.width), 4);
    Le(ih, uint32_t(s.height), 4);
    Le(ih, uint32_t(s.planes), 2);
    Le(ih, uint32_t(s.bpp), 2);
    Le(ih, uint32_t(s.compression), 4);
    Le(ih, 0, 4);
    // Pixels per metre on both axes: 2835 * 0.0254 is 72.009 dpi, the value that a test below
    // expects from dpi().
    Le(ih, 2835, 4);
    Le(ih, 2835, 4);
    Le(ih, 0, 8);
    std::string masks;
    for (uint32_t m : s.masks)
        Le(masks, m, 4);
    // From 52 bytes on, the three masks occupy bytes 40 to 51 of the header itself. They are
    // cleared after the move so that they are neither written nor counted a second time behind it.
    if (s.headerSize >= 52) {
        ih += masks;
        masks.clear();
    }
    // Fills the larger headers with zeros up to their claimed size: 108 with three masks needs 56
    // more bytes. Without this the table and body would start too early.
    while (ih.size() < s.headerSize)
        ih += '\0';
    std::string table;
    for (uint32_t e : s.palette)
        Le(table, e, 4);
    // The 14 is the file header: 2 bytes of signature and three 4-byte fields.
    uint32_t const off = uint32_t(14 + ih.size() + masks.size() + table.size() + s.dataOffsetDelta);
    std::string f = "BM";
    Le(f, uint32_t(off + s.body.size()), 4);
    Le(f, 0, 4);
    Le(f, off, 4);
    return f + ih + masks + table + s.body;
}

// Reads the whole image as one strip. Extents are half-open, so (0, height) covers every row.
std::vector<uint8_t> ReadAllRgb(IgcFfBmp& b)
{
    return Samples(b.readStripRas(IgcExtent(0, b.dim().y)));
}

// Decodes a file held in memory. Nothing is assigned to the result until both open and read have
// returned, so an exception also shows up as an empty vector in the caller's comparison.
std::vector<uint8_t> OpenAndRead(std::string const& bytes)
{
    IgcFfBmp b;
    std::vector<uint8_t> out;
    NoThrow([&] {
        b.open(IgcFfFakeFile::Make(bytes, "t.bmp").get(), nullptr);
        out = ReadAllRgb(b);
    });
    return out;
}

// A binary PPM of the colours, for netpbm's encoder.
std::string Ppm(int w, int h, std::vector<uint8_t> const& rgb)
{
    return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(rgb.begin(), rgb.end());
}

// A reproducible test image with at most the given number of colours. Pixel (1, 1) with 1000
// colours has c = 20 and becomes (228, 35, 144), each product being cut to 8 bits. Indexes below
// 256 give distinct colours, because 37 is odd and so the red values do not repeat.
std::vector<uint8_t> Picture(int w, int h, int colours)
{
    std::vector<uint8_t> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int const c = (x * 7 + y * 13) % colours;
            v.insert(v.end(), {uint8_t(c * 37), uint8_t(255 - c * 11), uint8_t(c * c)});
        }
    return v;
}

// The stream is a temporary, so it is flushed and closed when the statement ends and an external
// tool can read the file at once.
void WriteFile(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class IgcFfBmpFile : public IgcFfScratch {
protected:
    // Decodes a file on disk and also checks that the reader presents its pixels as RGB, whatever
    // depth or palette the file has.
    std::vector<uint8_t> ours(std::string const& p)
    {
        IgcFfBmp b;
        std::vector<uint8_t> out;
        NoThrow([&] {
            b.open(OpenRead(p).get(), nullptr);
            EXPECT_EQ(Irs::RGB, b.pixelType().id());
            out = ReadAllRgb(b);
        });
        return out;
    }
    // Decodes the same file with bmptopnm as an independent reference. The path is inserted into
    // the shell command without quotes of its own, so it must not contain spaces or quotes.
    std::vector<uint8_t> netpbm(std::string const& p)
    {
        // netpbm reports on the standard error: keep it out of the image.
        return PpmBody(IgcFfTestKit::Tool("/bin/sh", "-c '/usr/bin/bmptopnm " + p + " 2>/dev/null'"));
    }
};

TEST_F(IgcFfBmpFile, NetpbmFilesReadAsPillowAndBmptopnmDecodeThem)
{
    struct Case {
        int bpp, colours;
        char const* kind;
    } const cases[] = {
        {1, 2, "-windows"}, {4, 16, "-windows"}, {8, 200, "-windows"}, {24, 1000, "-windows"},
        {1, 2, "-os2"},     {4, 16, "-os2"},     {8, 200, "-os2"},     {24, 1000, "-os2"},
    };
    // Width 23 makes row padding matter: 3 bytes grow to 4 at 1 bit, 23 to 24 at 8 bits and 69 to
    // 72 at 24 bits. The colour counts fit the palette of each depth, so the source picture must
    // come back exactly.
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpp) + c.kind);
        std::string const ppm = path("in.ppm"), bmp = path("out.bmp");
        WriteFile(ppm, Ppm(23, 9, Picture(23, 9, c.colours)));
        IgcFfTestKit::Tool("/bin/sh", std::string("-c '/usr/bin/ppmtobmp -bpp ") + std::to_string(c.bpp) + " " +
                                          c.kind + " " + ppm + " 2>/dev/null > " + bmp + "'");
        std::vector<uint8_t> const got = ours(bmp);
        EXPECT_EQ(PillowRgb(bmp), got);
        EXPECT_EQ(netpbm(bmp), got);
        EXPECT_EQ(Picture(23, 9, c.colours), got);
    }
}

TEST_F(IgcFfBmpFile, ImageMagickFilesReadAsPillowDecodesThem)
{
    std::string const src = path("src.ppm");
    WriteFile(src, Ppm(17, 6, Picture(17, 6, 1000)));
    struct Case {
        char const* args;
        int depth;
    } const cases[] = {
        {"BMP3:", 24},
        {"BMP2:", 24},
        {"BMP:", 24},
        {"-alpha set -channel A -evaluate set 100% +channel BMP:", 32},  // V5 with bitfields
        {"-define bmp:subtype=RGB555 BMP:", 16},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args);
        std::string const bmp = path("im.bmp");
        std::string a = c.args;
        // The last word is the coder prefix and has to touch the output path, while the options
        // before it stay separate. "-define bmp:subtype=RGB555 BMP:" splits at its last space,
        // since the option contains a colon too. A string without a space is all prefix and leaves
        // the options empty.
        std::string const coder = a.substr(a.rfind(' ') == std::string::npos ? 0 : a.rfind(' ') + 1);
        std::string const opts = a.substr(0, a.size() - coder.size());
        IgcFfTestKit::ImageMagick(src + " -depth 8 -compress none " + opts + coder + bmp);
        IgcFfBmp b;
        NoThrow([&] {
            b.open(OpenRead(bmp).get(), nullptr);
            EXPECT_EQ(c.depth, b.fileDepth());
            // For the 16-bit case, a five-bit 16 is 131 in Pillow (16 * 255 / 31), and masking
            // with 0xF8 gives the 128 that the reader returns.
            std::vector<uint8_t> want = PillowRgb(bmp);
            // Five-bit channels read with their low bits clear (31 is 248),
            // where Pillow scales them.
            if (c.depth == 16)
                for (uint8_t& v : want)
                    v &= 0xF8;
            EXPECT_EQ(want, ReadAllRgb(b));
        });
    }
}

TEST(IgcFfBmp, HandMadeFilesReadTheirDocumentedPixels)
{
    // Top-down equals bottom-up with the rows reversed.
    std::string rowA = "\x01\x02\x03\x04\x05\x06", rowB = "\x0A\x0B\x0C\x0D\x0E\x0F";
    // Two 3-byte pixels make 6 bytes, so 2 more complete the 8-byte row.
    rowA += std::string(2, '\0');
    rowB += std::string(2, '\0');
    BmpSpec up;
    // The picture has rowA on top, so the bottom-up body starts with rowB. Bytes 1, 2, 3 are blue,
    // green and red, hence 3, 2, 1 in the expected samples.
    up.width = 2, up.height = 2, up.body = rowB + rowA;
    BmpSpec down = up;
    down.height = -2, down.body = rowA + rowB;
    std::vector<uint8_t> const want = {3, 2, 1, 6, 5, 4, 12, 11, 10, 15, 14, 13};
    EXPECT_EQ(want, OpenAndRead(Bmp(up)));
    EXPECT_EQ(want, OpenAndRead(Bmp(down)));

    // 16 bits without masks: 5-5-5, 31 reads as 248.
    BmpSpec w16;
    // The length is given explicitly because the literal contains zero bytes, at which the plain
    // conversion to a string would stop. The pixel is 0x7FFF: all three five-bit channels at 31.
    w16.bpp = 16, w16.body = std::string("\xFF\x7F\0\0", 4);
    EXPECT_EQ((std::vector<uint8_t>{248, 248, 248}), OpenAndRead(Bmp(w16)));
    // Red mask 0xF800: 5-6-5, green keeps six bits (0x07E0 >> 3 = 252).
    for (uint32_t size : {40u, 108u}) {
        SCOPED_TRACE(size);
        // Size 40 puts the masks behind the header and 108 puts them inside it, and both layouts
        // must decode alike.
        BmpSpec m565 = w16;
        m565.compression = 3, m565.headerSize = size, m565.masks = {0xF800, 0x07E0, 0x001F};
        m565.body = std::string("\xE0\x07\0\0", 4);  // green all ones
        EXPECT_EQ((std::vector<uint8_t>{0, 252, 0}), OpenAndRead(Bmp(m565)));
        // The pixel is 0x0020, and 0x20 >> 3 is 4: the sixth green bit survives, where a 5-5-5
        // reading would treat it as the lowest bit of five.
        m565.body = std::string("\x20\x00\0\0", 4);  // the lowest green bit
        EXPECT_EQ((std::vector<uint8_t>{0, 4, 0}), OpenAndRead(Bmp(m565)));
    }
    // 32 bits: bytes 2, 1, 0 whatever the masks.
    BmpSpec w32;
    // These masks put red in the lowest byte. Honouring them would give 1, 2, 3, so the expected
    // 3, 2, 1 shows that they are ignored at 32 bits.
    w32.bpp = 32, w32.compression = 3, w32.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    w32.body = "\x01\x02\x03\x04";
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 1}), OpenAndRead(Bmp(w32)));

    // An 8-bit file with a 10-entry table: indexes 10 and up are black, and
    // the colour map still has 256 entries.
    BmpSpec p8;
    // Three pixels of one byte each, so the body has one padding byte.
    p8.bpp = 8, p8.width = 3;
    for (uint32_t i = 0; i < 10; ++i)
        p8.palette.push_back(0x00102030u + i);
    // Index 9 is the last entry, 0x00102039, stored as bytes 39 20 10 00 and read as (0x10, 0x20,
    // 0x39). Indexes 10 and 255 lie beyond the table.
    p8.body = std::string("\x09\x0A\xFF\0", 4);
    EXPECT_EQ((std::vector<uint8_t>{0x10, 0x20, 0x39, 0, 0, 0, 0, 0, 0}), OpenAndRead(Bmp(p8)));
    IgcFfBmp b;
    b.open(IgcFfFakeFile::Make(Bmp(p8)).get(), nullptr);
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(256, 1)), b.colorMapRas().rect());
    EXPECT_EQ(Irs::BGRxU, b.colorMapRas().bufRawConst()->pixelType().id());
    EXPECT_NEAR(72.009, b.dpi().x, 1e-3);

    // A core header: 3-byte entries, 16-bit sizes; shorter than 54 bytes.
    std::string core = "BM";
    // The file size field stays zero, and the file must open all the same.
    Le(core, 0, 4);
    Le(core, 0, 4);
    Le(core, 14 + 12 + 6, 4);
    Le(core, 12, 4);
    Le(core, 2, 2);
    Le(core, 1, 2);
    Le(core, 1, 2);
    Le(core, 1, 2);
    // Two palette entries in BGR order, then one 4-byte row. The top two bits of 0x40 are 0 and 1,
    // so the pixels show entry 0 and then entry 1. The file is 36 bytes long, too short for a
    // reader that always loads 54 bytes of headers.
    core += std::string("\x01\x02\x03\x04\x05\x06", 6) + std::string("\x40\0\0\0", 4);
    ASSERT_LT(core.size(), 54u);
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 1, 6, 5, 4}), OpenAndRead(core));
}

TEST(IgcFfBmp, BadHeadersRaiseTheirMessages)
{
    BmpSpec ok;
    ok.body = std::string(4, '\0');
    // Each change breaks one property of a valid 1 by 1 file. With zero planes the reported depth
    // is 0 although bpp is still 24, so the message does not show the raw field. INT32_MIN has no
    // positive counterpart in 32 bits, and INT32_MAX pixels of 4 bytes make a row size that
    // exceeds 32 bits. The two offset cases point at byte 46, inside the 54 bytes of headers, and
    // at byte 60, inside the masks at 54 to 65.
    struct Case {
        std::function<void(BmpSpec&)> change;
        char const* what;  // null: FileCorrupt
    } const cases[] = {
        {[](BmpSpec& s) { s.planes = 2; }, "Unsupported: Windows BMP bitplanes (2)"},
        {[](BmpSpec& s) { s.planes = 0; }, "Unsupported: Windows BMP depth (0)"},
        {[](BmpSpec& s) { s.bpp = 16, s.compression = 3, s.masks = {0x1F, 0x3E0, 0x7C00}; },
         "Unsupported: Windows BMP red mask (31)"},
        {[](BmpSpec& s) { s.compression = 4; }, "Unsupported: Windows BMP compression: Unknown"},
        {[](BmpSpec& s) { s.bpp = 12; }, "Unsupported: Windows BMP depth (12)"},
        {[](BmpSpec& s) { s.width = 0; }, nullptr},
        {[](BmpSpec& s) { s.width = -3; }, nullptr},
        {[](BmpSpec& s) { s.height = 0; }, nullptr},
        {[](BmpSpec& s) { s.height = INT32_MIN; }, nullptr},
        {[](BmpSpec& s) { s.width = INT32_MAX, s.bpp = 32; }, nullptr},
        // Data offsets before the end of the header or of the masks.
        {[](BmpSpec& s) { s.bpp = 8, s.palette = {1, 2, 3}, s.dataOffsetDelta = -20; }, nullptr},
        {[](BmpSpec& s) { s.bpp = 16, s.compression = 3, s.masks = {0xF800, 0x7E0, 0x1F}, s.dataOffsetDelta = -6; },
         nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what ? c.what : "corrupt " + std::to_string(&c - cases));
        // Works on a copy so that one case's damage does not carry over into the next.
        BmpSpec s = ok;
        c.change(s);
        IgcFfBmp b;
        auto f = IgcFfFakeFile::Make(Bmp(s), "/x/bad.bmp");
        if (c.what)
            ExpectThrow<IgcFfBmpEx_Unsupported>([&] { b.open(f.get(), nullptr); }, c.what);
        else
            ExpectThrow<IgcFfBmpEx_FileCorrupt>([&] { b.open(f.get(), nullptr); }, "File is corrupt: /x/bad.bmp");
    }
    // A data offset past the end fails the first strip, not open.
    BmpSpec past = ok;
    // The offset becomes 1054 in a 58-byte file.
    past.dataOffsetDelta = 1000;
    IgcFfBmp b;
    b.open(IgcFfFakeFile::Make(Bmp(past)).get(), nullptr);
    ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { (void)b.readStripRas(IgcExtent(0, 1)); });
    // The format test: "BM" is enough; one byte is not, without an exception.
    EXPECT_TRUE(IgcFfBmp::QuickFormatTest(IgcFfFakeFile::Make("BMxx")));
    EXPECT_FALSE(IgcFfBmp::QuickFormatTest(IgcFfFakeFile::Make("B")));
    EXPECT_FALSE(IgcFfBmp::QuickFormatTest(IgcFfFakeFile::Make("MB......")));
}

TEST(IgcFfBmp, AdjustPixelTypeTable)
{
    // The type is changed in place and the return value tells how far it moved. In these cases
    // false goes with a mere change of channel order or padding, and true with a change of colour
    // model, from CMYK or BW to BGR.
    struct Case {
        Irs::PixelTypeId in, out;
        bool result;
    } const cases[] = {
        {Irs::RGB, Irs::BGR, false},   {Irs::BGR, Irs::BGR, false},  {Irs::xRGB, Irs::BGRx, false},
        {Irs::BGRxU, Irs::BGRx, false}, {Irs::CMYK, Irs::BGR, true}, {Irs::BW, Irs::BGR, true},
    };
    for (Case const& c : cases) {
        IrsPixelType t(c.in);
        EXPECT_EQ(c.result, IgcFfBmp::AdjustPixelType(t)) << int(c.in);
        EXPECT_EQ(c.out, t.id()) << int(c.in);
    }
}

// Collects the parameters for create. The colour map key is left out when no map is given, and its
// presence is what selects a palette file in the tests below.
IgcSmartPointer<IgcBag> Request(IrsPixelType type, IgcXY dim, IgcFXY dpi, IrsRas const& cmap = IrsRas())
{
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), type));
    bag->set(new IgcBagItemT_<IgcXY>(IGC_KEY_ID(IgcKey_ImageDim), dim));
    bag->set(new IgcBagItemT_<IgcFXY>(IGC_KEY_ID(IgcKey_ImageDpi), dpi));
    if (cmap.hasBuf())
        bag->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_ImageColorMap), cmap));
    return bag;
}

// Reads a little-endian header field. Each char goes through uint8_t first, since a negative char
// would otherwise be sign-extended and spoil the higher bytes. The caller must make sure that at +
// 3 is within the string.
uint32_t Le32At(std::string const& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

TEST_F(IgcFfBmpFile, WrittenFilesHaveTheDocumentedLayoutAndDecodeElsewhere)
{
    // The 32-bit layout starts its pixels at 66, 12 bytes after the 54 bytes of headers that the
    // 24-bit files have.
    struct Case {
        Irs::PixelTypeId type;
        int w, h;
        int depth;
        uint32_t dataOffset;
    } const cases[] = {
        {Irs::RGB, 1, 3, 24, 54}, {Irs::BGRx, 5, 4, 32, 66}, {Irs::RGB, 13, 70, 24, 54},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.w);
        std::string const p = path("w.bmp");
        std::vector<uint8_t> const px = Picture(c.w, c.h, 1000);
        {
            IgcFfBmp b;
            // 72 dpi is 2834.6 pixels per metre, which must be rounded to the 2835 checked at
            // bytes 38 and 42.
            b.create(OpenWrite(p).get(), Request(IrsPixelType(c.type), IgcXY(c.w, c.h), IgcFXY(72, 72)).get());
            EXPECT_EQ(c.depth, b.fileDepth());
            // Strips in any order: the bottom one first.
            int const cut = c.h / 2;
            // The factor 3 is for RGB input: the strips are handed over as RGB even when the file
            // is created as BGRx.
            std::vector<uint8_t> const top(px.begin(), px.begin() + cut * c.w * 3), bottom(px.begin() + cut * c.w * 3, px.end());
            b.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, cut), IgcXY(c.w, c.h)), bottom));
            b.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(c.w, cut)), top));
        }
        std::string const bytes = IgcFfTestKit::ReadAll(p);
        // Rounds a row up to whole 32-bit words: 13 pixels of 24 bits are 312 bits, so 10 words or
        // 40 bytes. The fixed value 4 for width 1 below checks this formula itself.
        int64_t const row = (int64_t(c.w) * c.depth + 31) / 32 * 4;
        EXPECT_EQ(c.dataOffset, Le32At(bytes, 10));
        EXPECT_EQ(c.dataOffset + row * c.h, int64_t(bytes.size()));
        EXPECT_EQ(2835u, Le32At(bytes, 38));
        EXPECT_EQ(2835u, Le32At(bytes, 42));
        EXPECT_EQ(0u, Le32At(bytes, 30));
        if (c.w == 1) {
            EXPECT_EQ(4, row);
        }
        EXPECT_EQ(px, PillowRgb(p));
        EXPECT_EQ(px, netpbm(p));
        EXPECT_EQ(px, ours(p));
    }
}

// Makes a colour map raster with one RGB triple per entry. The size must divide evenly by 3 and by
// the number of rows: 6 bytes in 2 rows give a map 1 wide and 2 high.
IrsRas Map(std::vector<uint8_t> const& rgb, int rows = 1)
{
    int const n = int(rgb.size() / 3) / rows;
    return Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(n, rows)), rgb);
}

TEST_F(IgcFfBmpFile, ColourMapsChooseTheDepthAndTheNearestEntry)
{
    // The table is always filled to the full size of its depth. Three entries need 4 bits and so
    // 16 slots, which puts the pixels at 54 + 4 * 16 = 118.
    struct Case {
        int entries, depth, table;
    } const cases[] = {{3, 4, 16}, {17, 8, 256}, {1, 1, 2}, {2, 1, 2}, {256, 8, 256}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.entries);
        std::vector<uint8_t> cm;
        // A red ramp from 0 to 255 with green rising and blue falling. The max prevents a division
        // by zero for the one-entry map.
        for (int i = 0; i < c.entries; ++i)
            cm.insert(cm.end(), {uint8_t(i * 255 / std::max(1, c.entries - 1)), uint8_t(i), uint8_t(255 - i)});
        IrsRas const map = Map(cm);
        std::vector<uint8_t> const before = Samples(map);
        std::string const p = path("p.bmp");
        // Every map colour, then off-map colours.
        std::vector<uint8_t> px = cm;
        px.insert(px.end(), {10, 200, 30, 250, 250, 250});
        int const w = int(px.size() / 3);
        {
            IgcFfBmp b;
            b.create(OpenWrite(p).get(), Request(IrsPixelType(Irs::RGB), IgcXY(w, 1), IgcFXY(0, 0), map).get());
            EXPECT_EQ(c.depth, b.fileDepth());
            b.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(w, 1)), px));
        }
        EXPECT_EQ(before, Samples(map));  // the caller's map is unchanged
        std::string const bytes = IgcFfTestKit::ReadAll(p);
        EXPECT_EQ(uint32_t(54 + 4 * c.table), Le32At(bytes, 10));
        // The reference: nearest entry by squared distance of the bin centre,
        // ties to the lower index.
        std::vector<uint8_t> want;
        for (size_t i = 0; i < px.size(); i += 3) {
            // The starting distance exceeds the largest possible one, 3 * 252 * 252 = 190512, so
            // entry 0 always replaces it.
            int best = 255, bestD = 198147;
            for (int e = 0; e < c.entries; ++e) {
                int d = 0;
                for (int k = 0; k < 3; ++k) {
                    // Colours are compared by the centre of their bin of eight: 10 counts as 12
                    // and 200 as 204. Even map colours can therefore change. In the 256-entry map,
                    // entries 8 to 15 share the centre (12, 12, 244) and all become entry 12,
                    // which is why the expectation is computed and not copied from the input.
                    int const v = (px[i + size_t(k)] >> 3) * 8 + 4 - cm[size_t(e * 3 + k)];
                    d += v * v;
                }
                // The strict comparison keeps the earlier entry when distances are equal.
                if (d < bestD)
                    bestD = d, best = e;
            }
            want.insert(want.end(), cm.begin() + best * 3, cm.begin() + best * 3 + 3);
        }
        EXPECT_EQ(want, PillowRgb(p));
        EXPECT_EQ(want, netpbm(p));
    }
    // A tie: two equal entries give the lower index.
    {
        std::string const p = path("tie.bmp");
        {
            IgcFfBmp b;
            b.create(OpenWrite(p).get(),
                     Request(IrsPixelType(Irs::RGB), IgcXY(1, 1), IgcFXY(0, 0), Map({0, 0, 0, 8, 8, 8, 8, 8, 8})).get());
            b.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(1, 1)), {4, 4, 4}));
        }
        // Level 4 is its own bin centre, equally far from 0 and 8 (48 each), so entry 0 wins. The
        // pixel is in the high half of the first byte after 54 bytes of headers and the 64-byte
        // table.
        EXPECT_EQ(0x00, IgcFfTestKit::ReadAll(p).at(54 + 64) >> 4);
        std::string const q = path("tie2.bmp");
        {
            IgcFfBmp b;
            b.create(OpenWrite(q).get(),
                     Request(IrsPixelType(Irs::RGB), IgcXY(1, 1), IgcFXY(0, 0), Map({0, 0, 0, 9, 9, 9, 9, 9, 9})).get());
            b.writeStrip(Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(1, 1)), {12, 12, 12}));
        }
        // Level 12 is at distance 27 from both copies of 9 and at 432 from black, so the first
        // copy, entry 1, is chosen.
        EXPECT_EQ(1, IgcFfTestKit::ReadAll(q).at(54 + 64) >> 4);
    }
    // A map two rows high.
    IgcFfBmp b;
    ExpectThrow<IgcFfEx_BmpBadColormap>(
        [&] {
            b.create(OpenWrite(path("x.bmp")).get(),
                     Request(IrsPixelType(Irs::RGB), IgcXY(1, 1), IgcFXY(0, 0), Map({1, 2, 3, 4, 5, 6}, 2)).get());
        },
        "Bad colormap in Bmp creation: Invalid dimensions");
}

TEST(IgcFfBmp, SetWriteableRefusesRunLengthAndSixteenBitFiles)
{
    // All three files must open normally. The refusal belongs to setWriteable alone, so formats
    // that can be read but not saved remain readable.
    BmpSpec rle;
    rle.bpp = 8, rle.compression = 1, rle.palette = {0}, rle.body = std::string("\0\1", 2);
    BmpSpec w16;
    w16.bpp = 16, w16.body = std::string(4, '\0');
    BmpSpec w24;
    w24.body = std::string(4, '\0');
    IgcFfBmp a, b, c;
    a.open(IgcFfFakeFile::Make(Bmp(rle)).get(), nullptr);
    ExpectThrow<IgcFfBmpEx_Unsupported>([&] { a.setWriteable(); }, "Unsupported: Save RLE compressed");
    b.open(IgcFfFakeFile::Make(Bmp(w16)).get(), nullptr);
    ExpectThrow<IgcFfBmpEx_Unsupported>([&] { b.setWriteable(); }, "Unsupported: Save BMP pixel depth 16");
    c.open(IgcFfFakeFile::Make(Bmp(w24)).get(), nullptr);
    NoThrow([&] { c.setWriteable(); });
}

// ---- Run-length streams.

// An 8-bit (or 4-bit) run-length file over a palette whose entry i is
// (i, 2i, 3i) (as RGB), so a pixel shows its index.
std::string Rle(int bpp, int w, int h, std::string const& stream, int compression = 0)
{
    BmpSpec s;
    s.bpp = bpp, s.width = w, s.height = h, s.compression = compression ? compression : bpp == 8 ? 1 : 2;
    // Entries are stored as BGRx, so bits 16 to 23 are red. Red holds i without wrapping, and
    // Indexes relies on that to recover the index, while green and blue wrap from i = 128 and i =
    // 86.
    for (uint32_t i = 0; i < (1u << bpp); ++i)
        s.palette.push_back((i & 0xFF) << 16 | (2 * i & 0xFF) << 8 | (3 * i & 0xFF));
    s.body = stream;
    return Bmp(s);
}
// Indexes of the decoded image, top row first.
std::vector<int> Indexes(std::vector<uint8_t> const& rgb)
{
    std::vector<int> v;
    for (size_t i = 0; i < rgb.size(); i += 3)
        v.push_back(rgb[i]);
    return v;
}
// Builds a stream from numbers, so zero bytes and values above 127 need neither an explicit length
// nor escapes.
std::string S(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += char(b);
    return s;
}

TEST(IgcFfBmpRle, HandMadeStreamsDecodeAsDocumented)
{
    // A pair (n, v) with n above 0 is a run. After a 0 come 0 for end of line, 1 for end of
    // bitmap, 2 for a delta with its two distances, or a count of 3 or more literal pixels padded
    // to an even number of bytes. Pixels that no code reaches are expected as index 0. The carry
    // case traces as follows: at width 2, three 4s fill the bottom row and the first pixel above
    // it, and then the single 5 completes that row.
    struct Case {
        char const* name;
        int bpp, w, h;
        std::string stream;
        std::vector<int> want;  // top row first
    } const cases[] = {
        {"4-bit repeat of 5", 4, 5, 1, S({5, 0x12, 0, 1}), {1, 2, 1, 2, 1}},
        {"4-bit absolute of 3, no pad", 4, 4, 1, S({0, 3, 0x12, 0x30, 1, 0x44, 0, 1}), {1, 2, 3, 4}},
        // A pad byte (0xEE) after an odd run of 3: it is not a code.
        {"8-bit absolute of 3 with pad", 8, 4, 1, S({0, 3, 7, 8, 9, 0xEE, 1, 5, 0, 1}), {7, 8, 9, 5}},
        {"8-bit absolute of 4", 8, 5, 1, S({0, 4, 7, 8, 9, 10, 1, 5, 0, 1}), {7, 8, 9, 10, 5}},
        // Bottom row first: a delta (3, 1) at x = 5 resumes at x = 8 of the next.
        {"delta", 8, 10, 2, S({5, 1, 0, 2, 3, 1, 2, 9, 0, 1}), {0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
        {"early end of line", 8, 4, 2, S({2, 6, 0, 0, 4, 7}), {7, 7, 7, 7, 6, 6, 0, 0}},
        {"end of bitmap", 8, 3, 2, S({2, 6, 0, 1}), {0, 0, 0, 6, 6, 0}},
        {"end of line at a row start is skipped", 8, 2, 2, S({2, 4, 0, 0, 2, 5, 0, 0}), {5, 5, 4, 4}},
        {"runs carry over row ends", 8, 2, 2, S({3, 4, 1, 5}), {4, 5, 4, 4}},
        {"4-bit end of line at x = 1 restarts the row", 4, 2, 1, S({1, 0x70, 0, 0, 2, 0x12}), {1, 2}},
        {"a zero delta skips nothing", 8, 2, 1, S({0, 2, 0, 0, 2, 3}), {3, 3}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> const got = Indexes(OpenAndRead(Rle(c.bpp, c.w, c.h, c.stream)));
        EXPECT_EQ(c.want, got);
    }
}

TEST(IgcFfBmpRle, EndOfBitmapReadsNothingMore)
{
    // Rows 0 and 1 are filled by the end of bitmap; nothing after it is read.
    std::string const stream = S({4, 6, 0, 1}) + std::string(5000, '\x01');
    auto f = IgcFfFakeFile::Make(Rle(8, 4, 3, stream));
    IgcFfBmp b;
    b.open(f.get(), nullptr);
    // Forgets the reads made by open, so that the checks below see only those of the two strips.
    f->reads.clear();
    // The upper rows are requested first although they come last in the stream, so the decoder has
    // to pass the bottom row and the end of bitmap before it can fill them.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}), Indexes(Samples(b.readStripRas(IgcExtent(0, 2)))));
    EXPECT_EQ((std::vector<int>{6, 6, 6, 6}), Indexes(Samples(b.readStripRas(IgcExtent(2, 3)))));
    // Each strip's reader loads its chunk at the data offset, none beyond.
    ASSERT_FALSE(f->reads.empty());
    for (IgcFfFakeFile::Read const& r : f->reads)
        EXPECT_EQ(b.dataOffset(), r.offset);
}

// A stream of mixed codes over many rows, its image decoded in one strip.
std::string BusyStream(int w, int h)
{
    std::string s;
    for (int r = 0; r < h; ++r) {
        int x = 0;
        while (x < w) {
            // Lengths are 1 to 9 and are cut at the row end, so no code crosses into the next row.
            int const n = std::min(w - x, 1 + (r * 7 + x) % 9);
            // Literal runs need at least 3 pixels, because a 0 followed by 1 or 2 would be read as
            // end of bitmap or as a delta.
            if ((r + x) % 3 == 0 && n >= 3) {
                s += S({0, n});
                for (int i = 0; i < n; ++i)
                    s += char((r * 5 + x + i) % 256);
                if (n % 2)
                    s += '\0';
            } else {
                s += S({n, (r * 3 + x) % 256});
            }
            x += n;
        }
        s += S({0, 0});
    }
    return s + S({0, 1});
}

class IgcFfBmpRleFile : public IgcFfScratch {};

TEST_F(IgcFfBmpRleFile, StripsInAnyOrderAndOnTwoThreadsEqualTheSequentialRead)
{
    int const w = 37, h = 64;
    std::string const file = Rle(8, w, h, BusyStream(w, h));
    std::vector<uint8_t> const whole = OpenAndRead(file);
    ASSERT_EQ(size_t(w * h * 3), whole.size());
    // Cuts rows a up to but not including b out of the sequential decode.
    auto part = [&](int a, int b) { return std::vector<uint8_t>(whole.begin() + a * w * 3, whole.begin() + b * w * 3); };
    {
        IgcFfBmp b;
        b.open(IgcFfFakeFile::Make(file).get(), nullptr);
        // The stream runs from the bottom up, so this strip is its beginning, the next one its
        // end, and the third lies in between. The reader must go both forwards and back.
        EXPECT_EQ(part(48, 64), Samples(b.readStripRas(IgcExtent(48, 64))));
        EXPECT_EQ(part(0, 16), Samples(b.readStripRas(IgcExtent(0, 16))));
        EXPECT_EQ(part(20, 30), Samples(b.readStripRas(IgcExtent(20, 30))));
    }
    // Threads read a real file: it serialises its positioned reads.
    std::string const p = path("rle.bmp");
    WriteFile(p, file);
    for (int round = 0; round < 4; ++round) {
        // A fresh reader in each round means that the threads start without any state left by
        // earlier strips.
        IgcFfBmp b;
        b.open(OpenRead(p).get(), nullptr);
        std::vector<uint8_t> a, c;
        // Each thread fills its own vector, and both are compared only after the joins, so the
        // test itself shares nothing but the reader.
        std::thread t1([&] { NoThrow([&] { a = Samples(b.readStripRas(IgcExtent(0, 32))); }); });
        std::thread t2([&] { NoThrow([&] { c = Samples(b.readStripRas(IgcExtent(32, 64))); }); });
        t1.join();
        t2.join();
        EXPECT_EQ(part(0, 32), a);
        EXPECT_EQ(part(32, 64), c);
    }
}

TEST_F(IgcFfBmpFile, ImageMagickRle8EqualsPillow)
{
    std::string const src = path("src.ppm"), bmp = path("rle.bmp");
    // An even width: at odd widths ImageMagick encodes one pixel more than
    // the row holds (bmptopnm refuses such files).
    WriteFile(src, Ppm(60, 23, Picture(60, 23, 150)));
    // The picture has at most 150 colours, so the reduction to 200 need not merge any.
    IgcFfTestKit::ImageMagick(src + " -depth 8 -colors 200 -compress RLE BMP3:" + bmp);
    // Makes sure that the file really is run-length coded; otherwise the comparisons would pass
    // without testing the decoder.
    EXPECT_EQ(1u, Le32At(IgcFfTestKit::ReadAll(bmp), 30));
    std::vector<uint8_t> const got = ours(bmp);
    EXPECT_EQ(PillowRgb(bmp), got);
    EXPECT_EQ(netpbm(bmp), got);
}

TEST(IgcFfBmpRle, CutStreamsAndWrongDepths)
{
    // Cut mid-row: the strip with the cut fails; the one before does not.
    int const w = 9, h = 8;
    std::string const full = Rle(8, w, h, BusyStream(w, h));
    // The end of the stream holds the top rows, so the cut damages the strip (0, 4), while rows 6
    // and 7 are complete near the start.
    std::string const cut = full.substr(0, full.size() - 30);
    IgcFfBmp b;
    b.open(IgcFfFakeFile::Make(cut).get(), nullptr);
    ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { (void)b.readStripRas(IgcExtent(0, 4)); });
    NoThrow([&] { (void)b.readStripRas(IgcExtent(6, 8)); });

    BmpSpec d24;
    // Compression 2 at 24 bits passes open and is refused only when a strip is read.
    d24.compression = 2, d24.body = std::string(4, '\0');
    IgcFfBmp c;
    c.open(IgcFfFakeFile::Make(Bmp(d24)).get(), nullptr);
    ExpectThrow<IgcFfBmpEx_Unsupported>([&] { (void)c.readStripRas(IgcExtent(0, 1)); },
                                        "Unsupported: Read Compressed BMP pixel depth 24");
    // Compression 1 at depth 4 decodes as 4-bit.
    EXPECT_EQ((std::vector<int>{1, 2, 1}), Indexes(OpenAndRead(Rle(4, 3, 1, S({3, 0x12, 0, 1}), 1))));
}

TEST(IgcFfBmp, HostileCopiesEndInDefinedExceptions)
{
    // The four fixtures cover different paths: a 4-bit palette, masks in a large header with
    // top-down rows, and run-length streams of 8 and 4 bits, the last with literals and a delta.
    std::vector<std::string> fixtures;
    BmpSpec p4;
    p4.bpp = 4, p4.width = 7, p4.height = 3, p4.palette = std::vector<uint32_t>(16, 0x123456);
    p4.body = std::string(12, '\x5A');
    fixtures.push_back(Bmp(p4));
    BmpSpec m16;
    m16.bpp = 16, m16.compression = 3, m16.headerSize = 108, m16.masks = {0xF800, 0x7E0, 0x1F}, m16.width = 3,
    m16.height = -2, m16.body = std::string(16, '\x33');
    fixtures.push_back(Bmp(m16));
    fixtures.push_back(Rle(8, 9, 5, BusyStream(9, 5)));
    fixtures.push_back(Rle(4, 9, 5, S({9, 0x12, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 2, 2, 1, 0, 1})));
    for (std::string const& fx : fixtures)
        for (std::string const& c : HostileCopies(fx, 70)) {
            // Either outcome is accepted, a decoded image or one of the defined exceptions. The
            // pixel count is multiplied in 64 bits because the dimensions come from damaged
            // headers and could overflow an int. The lower half is read before the whole image, so
            // the second read also runs on a reader that has been used.
            ExpectDefined([&] {
                IgcFfBmp b;
                auto f = IgcFfFakeFile::Make(c);
                (void)IgcFfBmp::QuickFormatTest(f);
                b.open(f.get(), nullptr);
                // Sizes a damaged header claims are not allocated here.
                if (int64_t(b.dim().x) * b.dim().y > 1 << 16)
                    return;
                (void)b.readStripRas(IgcExtent(b.dim().y / 2, b.dim().y));
                (void)b.readStripRas(IgcExtent(0, b.dim().y));
            });
        }
}


// Peak resident memory of this process so far, in bytes.
int64_t PeakRss()
{
    struct rusage u = {};
    ::getrusage(RUSAGE_SELF, &u);
    // Linux reports ru_maxrss in kibibytes. The peak never falls, so the difference of two calls
    // shows only growth beyond the earlier maximum.
    return int64_t(u.ru_maxrss) * 1024;
}

// Run-length files whose headers claim more rows than their streams can
// reach without an end of bitmap: refused at open with the end of the file,
// quickly and without memory for the claimed rows. Two hand-made files (a
// bare header; a well-formed stream of only an end of bitmap) and an
// ImageMagick file whose height was changed.
TEST_F(IgcFfBmpFile, RowsTheStreamCannotReachAreRefusedAtOpen)
{
    BmpSpec bare;
    bare.bpp = 8, bare.compression = 1, bare.width = 37, bare.height = 603979799;
    BmpSpec eob = bare;
    // Keeps the depth, compression and width of the bare file. The two palette entries and the two
    // stream bytes bring it to 54 + 8 + 2 = 64 bytes.
    eob.height = 200000000, eob.palette = {0, 0xFFFFFF}, eob.body = S({0, 1});
    std::string const src = path("src.ppm"), bmp = path("rle.bmp");
    WriteFile(src, Ppm(38, 9, Picture(38, 9, 100)));
    IgcFfTestKit::ImageMagick(src + " -depth 8 -colors 100 -compress RLE BMP3:" + bmp);
    std::string im = IgcFfTestKit::ReadAll(bmp);
    // Checks that ImageMagick did compress the file before its height, at bytes 22 to 25, is
    // overwritten.
    ASSERT_EQ(1u, Le32At(im, 30));
    im.replace(22, 4, std::string("\xFF\xFF\xFF\x00", 4));  // 16 777 215 rows
    struct Case {
        char const* name;
        std::string bytes;
        // Zero means that the size is not checked, since the length of ImageMagick's output is not
        // fixed here.
        size_t size;
    } const cases[] = {{"bare header", Bmp(bare), 54}, {"end of bitmap only", Bmp(eob), 64}, {"ImageMagick", im, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.size) {
            ASSERT_EQ(c.size, c.bytes.size());
        }
        int64_t const before = PeakRss();
        // The steady clock cannot jump when the system time is adjusted, so the one-second limit
        // measures only elapsed time.
        auto const start = std::chrono::steady_clock::now();
        ExpectThrow<IgcIoEx_Unexpected_EndOfFile>(
            [&] {
                IgcFfBmp b;
                b.open(IgcFfFakeFile::Make(c.bytes, "t.bmp").get(), nullptr);
                (void)b.readStripRas(IgcExtent(0, 64));
            },
            "Unexpected end of file reading file t.bmp");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        EXPECT_LT(PeakRss() - before, int64_t(100) << 20);
    }
    // A stream that reaches its last row with deltas is no such file.
    EXPECT_EQ(size_t(4 * 300 * 3), OpenAndRead(Rle(8, 4, 300, S({0, 2, 0, 255, 0, 2, 0, 44, 4, 9, 0, 1}))).size());
}

}  // namespace
