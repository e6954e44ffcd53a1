// Files made by netpbm, libtiff's tiffcp and ImageMagick, read tile by tile
// and compared with the source samples (lossless compressions) or with
// libtiff's own decode; asynchronous reads over a file that holds its
// requests and completes them in reverse order; reads on eight threads.

#include "IgcFfTiffKit.h"

#include "../IgcFf/IgcFfMemFile.h"

#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "Irs/IrsConfig.h"
#include "Irs/IrsDerive.h"
#include "JpegFile/IrsBuf_Jpeg.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace IgcFfTiffKit;

// Gives the lossless tests one comparison of a whole file against its source. Its ASSERT macros
// leave only the helper when they fail, so a calling loop still goes on to its next case.
class IgcFfTiffTool : public Fixture {
protected:
    // Every tile of level 0 compared with the source image.
    void expectTilesEqual(IgcFfTiff& f, Image const& im)
    {
        // The tile size comes from the opened file, so one loop serves strips and tiles alike. It
        // visits the tiles that start inside the image: at width 45 with tiles of 16, tx runs 0 to
        // 2 and the last tile is partly outside.
        IgcXY const t = f.tileDim(IgcPow2());
        for (int ty = 0; ty * t.y < im.h; ++ty)
            for (int tx = 0; tx * t.x < im.w; ++tx) {
                SCOPED_TRACE(testing::Message() << "tile " << tx << "," << ty);
                IrsRas const r = f.tileRead(IgcUnitSquare(tx, ty), IgcPow2(), nullptr);
                // The expected rectangle is not clipped to the image: for a 45 wide image the
                // third tile of 16 must report x from 32 to 48.
                IgcRect const want(IgcXY(tx * t.x, ty * t.y), IgcXY((tx + 1) * t.x, (ty + 1) * t.y));
                ASSERT_EQ(want, r.rect());
                // Only the part inside the image is compared, because pixels of an edge tile
                // beyond the image have no source sample to match.
                ASSERT_EQ(Crop(im, r.rect(), im.channels), Bytes(Cut(r, im.w, im.h)));
            }
    }
};

// One tiffcp run: channels and bits shape the source image, and the option string decides how it
// is laid out and compressed in the file.
struct ToolCase {
    char const* name;
    int channels, bits;
    char const* tiffcp;
};

TEST_F(IgcFfTiffTool, LosslessFilesReadAsTheirSource)
{
    // The 45 x 37 source is a multiple of none of the tile sides, and 37 rows do not divide evenly
    // by the strip heights below it, so edge tiles and short last strips occur. With 5 rows a
    // strip there are seven full strips and one of 2 rows; 1000 rows exceed the height and give a
    // single strip.
    ToolCase const cases[] = {
        {"grey strips", 1, 8, "-s -r 5"},
        {"grey tiles", 1, 8, "-t -w 16 -l 16"},
        {"grey 16 strips", 1, 16, "-s -r 7"},
        {"grey 16 tiles LZW", 1, 16, "-t -w 16 -l 32 -c lzw"},
        {"RGB strips", 3, 8, "-s -r 4"},
        {"RGB one strip", 3, 8, "-s -r 1000"},
        {"RGB tiles", 3, 8, "-t -w 32 -l 16"},
        {"RGB LZW", 3, 8, "-c lzw -r 6"},
        {"RGB LZW predictor", 3, 8, "-c lzw:2 -t -w 16 -l 16"},
        {"RGB PackBits", 3, 8, "-c packbits -r 9"},
        {"RGB Deflate tiles", 3, 8, "-c zip -t -w 16 -l 16"},
        {"RGB separate strips", 3, 8, "-p separate -r 5"},
        {"RGB separate tiles", 3, 8, "-p separate -t -w 16 -l 16"},
        {"RGB16 tiles", 3, 16, "-t -w 16 -l 16"},
        {"RGB16 separate", 3, 16, "-p separate -r 8"},
        {"RGB16 Deflate", 3, 16, "-c zip -r 8"},
    };
    // Both byte orders must read as the same samples. This matters most for the 16-bit cases,
    // where a file in the wrong order would show swapped bytes.
    for (ToolCase const& c : cases)
        for (char const* order : {"-B", "-L"}) {
            SCOPED_TRACE(std::string(c.name) + " " + order);
            Image const im = Pattern(45, 37, c.channels, c.bits, 3);
            // c is a reference into cases, so the pointer difference is its index. With the order
            // added, each variant gets its own path, such as t3-B.tif.
            std::string const name = std::string("t") + std::to_string(&c - cases) + order + ".tif";
            IgcFfTiff& f = openPath(tiffOf(im, name, std::string(c.tiffcp) + " " + order));
            expectTilesEqual(f, im);
        }
}

// A PBM of w x h whose set bits follow a pattern; 1 is black in PBM.
std::string Pbm(int w, int h, std::vector<unsigned char>& ink)
{
    // The binary PBM header carries only the width and height; it has no maximum value line as PGM
    // and PPM do.
    std::string s = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    ink.clear();
    for (int y = 0; y < h; ++y) {
        // PBM rows start on a byte boundary: 37 pixels take 5 bytes, whose last 3 bits stay 0.
        int const rowBytes = (w + 7) / 8;
        std::string row(size_t(rowBytes), '\0');
        for (int x = 0; x < w; ++x) {
            // The pattern repeats every 7 pixels, out of step with the 8-pixel bytes. The first
            // byte of row 0 is 0x95, which reversed would be 0xA9, so a mistaken fill order shows
            // up in the comparison.
            bool const on = (x * 3 + y * 5) % 7 < 3;
            // ink holds one byte a pixel without row padding, so a pixel is found at y * w + x,
            // while the file's rows are packed and padded.
            ink.push_back(on ? 255 : 0);
            // The leftmost pixel is the most significant bit: x = 3 sets 0x10 in byte 0. The cast
            // back to char drops the upper bits that integer promotion may have added.
            if (on)
                row[size_t(x / 8)] = char(row[size_t(x / 8)] | (0x80 >> (x % 8)));
        }
        s += row;
    }
    return s;
}

TEST_F(IgcFfTiffTool, OneBitFilesInBothFillOrders)
{
    std::vector<unsigned char> ink;
    IgcTiffTestKit::WriteAll(path("ink.pbm"), Pbm(37, 21, ink));
    int n = 0;
    for (char const* opts : {"-r 4", "-f lsb2msb -r 4", "-t -w 16 -l 16", "-c lzw -r 3 -B", "-c packbits -f lsb2msb -r 5"}) {
        // One name a variant: the file layer shares an open file by its path.
        std::string const name = path("ink-" + std::to_string(n++) + ".tif");
        SCOPED_TRACE(opts);
        Shell("pnmtotiff -none " + path("ink.pbm") + " > " + path("ink0.tif"));
        Shell(std::string("tiffcp -c none ") + opts + " " + path("ink0.tif") + " " + name);
        IgcFfTiff& f = openPath(name);
        // A set bit reads 255 in either grey type: white in BW (pnmtotiff's
        // choice, which stores the ink as clear bits), black in WB.
        bool const whiteIsZero = f.pixelType() == Irs::WB;
        // The stored polarity is taken from the file rather than assumed, but only the two one-bit
        // grey types are accepted.
        EXPECT_TRUE(whiteIsZero || f.pixelType() == Irs::BW);
        IgcXY const t = f.tileDim(IgcPow2());
        for (int ty = 0; ty * t.y < 21; ++ty)
            for (int tx = 0; tx * t.x < 37; ++tx) {
                IrsRas const r = f.tileRead(IgcUnitSquare(tx, ty), IgcPow2(), nullptr);
                IrsRasConst const cut = Cut(r, 37, 21);
                std::vector<unsigned char> want;
                // The expected bytes are built row by row to match Bytes(cut). An ink pixel gives
                // 255 in WB and 0 in BW; a blank one gives 0 in WB and 255 in BW, where both sides
                // of the comparison are false.
                for (int y = cut.rect().mn().y; y < cut.rect().mx().y; ++y)
                    for (int x = cut.rect().mn().x; x < cut.rect().mx().x; ++x)
                        want.push_back((ink[size_t(y * 37 + x)] != 0) == whiteIsZero ? 255 : 0);
                ASSERT_EQ(want, Bytes(cut)) << tx << "," << ty;
            }
    }
}

TEST_F(IgcFfTiffTool, PalettesOfFourAndEightBits)
{
    // A few colours, so that pnmtotiff writes a palette.
    Image im = Pattern(29, 19, 3, 8);
    // Integer division leaves four levels a channel, 0, 85, 170 and 255 (130 becomes 170). That is
    // at most 64 colours, which fits a palette of 256.
    for (size_t i = 0; i < im.bytes.size(); ++i)
        im.bytes[i] = static_cast<unsigned char>((im.bytes[i] / 64) * 85);
    IgcTiffIoKit::WritePnm(im, path("few.ppm"));
    // Four-bit indexes can name at most 16 colours, so the image is reduced first. This alters
    // colours, which is why the 4-bit cases are compared with the reduced image read back from
    // q.ppm and not with im.
    Shell("pnmquant 16 " + path("few.ppm") + " > " + path("q.ppm") + " 2>/dev/null");
    // The copy supplies the dimensions and channel count; only the samples are replaced.
    Image q = im;
    {
        IgcFfTestKit::Pnm const p = IgcFfTestKit::ParsePnm(IgcTiffIoKit::Slurp(path("q.ppm")));
        q.bytes = p.px;
    }
    // The commands use bare file names and therefore run after a cd into the test directory. Each
    // must end in its output file, since the name to open is cut from the end of the command.
    struct {
        char const* cmd;
        Image const* want;
        int bits;
    } const cases[] = {
        {"pnmtotiff -none few.ppm > p8.tif", &im, 8},
        {"pamtotiff -none -indexbits=4 q.ppm > p4.tif", &q, 4},
        {"pamtotiff -lzw -indexbits=4 q.ppm > p4l.tif", &q, 4},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.cmd);
        Shell("cd " + dir_ + " && " + c.cmd);
        // Takes what follows the last space, for example p8.tif from the first command.
        std::string const file = path(std::string(c.cmd).substr(std::string(c.cmd).rfind(' ') + 1));
        IgcFfTiff& f = openPath(file);
        ASSERT_TRUE(f.colorMapRas().hasBuf());
        // A TIFF colour map has an entry for every possible index, so its width is 256 or 16 even
        // when the image uses fewer colours.
        EXPECT_EQ(1 << c.bits, f.colorMapRas().rect().width());
        // The expected images hold RGB samples, so this also checks that the indexes were looked
        // up in the right palette entries.
        expectTilesEqual(f, *c.want);
    }
}

TEST_F(IgcFfTiffTool, PalettesOfOneAndTwoBitsAreRefusedByName)
{
    // pnmquant leaves 2 or 4 colours, so that pamtotiff writes 1- or 2-bit
    // indexes; libtiff reads them, this format has no pixel type for them.
    Image im = Pattern(21, 13, 3, 8);
    // Leaves only 0 and 255 in a channel, so at most 8 colours remain for pnmquant to cut down to
    // 2 or 4.
    for (auto& b : im.bytes)
        b = static_cast<unsigned char>((b / 128) * 255);
    IgcTiffIoKit::WritePnm(im, path("src.ppm"));
    struct {
        int colours, bits;
        char const* text;
    } const cases[] = {
        {2, 1, "Unsupported: TIFF format (1 components) (colors=2) (photometric=3) (inkset=1)"},
        {4, 2, "Unsupported: TIFF format (1 components) (colors=4) (photometric=3) (inkset=1)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.bits);
        std::string const q = path("q" + std::to_string(c.bits) + ".ppm");
        std::string const out = path("p" + std::to_string(c.bits) + ".tif");
        Shell("pnmquant " + std::to_string(c.colours) + " " + path("src.ppm") + " > " + q + " 2>/dev/null");
        Shell("pamtotiff -none -indexbits=" + std::to_string(c.bits) + " " + q + " > " + out);
        Shell("tiffinfo " + out + " > " + out + ".txt");
        std::string const info = IgcTiffIoKit::Slurp(out + ".txt");
        // Confirms through libtiff that the tool really wrote a palette file of this bit depth.
        // Otherwise the refusal below could be about some other kind of file.
        ASSERT_NE(std::string::npos, info.find("Bits/Sample: " + std::to_string(c.bits))) << info;
        ASSERT_NE(std::string::npos, info.find("palette color")) << info;
        EXPECT_EQ(c.text, IgcTiffIoKit::ThrownText([&] { openPath(out); }));
    }
}

TEST_F(IgcFfTiffTool, CmykOfImageMagickReadsAsLibtiffDecodesIt)
{
    Image const im = Pattern(27, 19, 3, 8, 5);
    IgcTiffIoKit::WritePnm(im, path("c.ppm"));
    struct {
        int bits;
        char const* compress;
        Irs::PixelTypeId type;
    } const cases[] = {{8, "none", Irs::CMYK}, {8, "lzw", Irs::CMYK}, {16, "none", Irs::CMYK16}, {16, "zip", Irs::CMYK16}};
    for (auto const& c : cases) {
        std::string const name = "c" + std::to_string(c.bits) + c.compress;
        SCOPED_TRACE(name);
        std::string const out = path(name + ".tif");
        Shell("convert-im6.q16 " + path("c.ppm") + " -colorspace CMYK -depth " + std::to_string(c.bits) +
              " -compress " + c.compress + " " + out);
        // ImageMagick's read goes through libtiff: its samples, least
        // significant byte first like the raster's bytes below.
        Shell("convert-im6.q16 " + out + " -depth " + std::to_string(c.bits) + " -endian LSB cmyk:" + path(name + ".raw"));
        std::string const raw = IgcTiffIoKit::Slurp(path(name + ".raw"));
        // The raw dump has no header, so its shape is stated here: four samples a pixel of the
        // depth asked for.
        Image ref{27, 19, 4, c.bits, std::vector<unsigned char>(raw.begin(), raw.end())};
        // The length is checked before the samples are compared: 2052 bytes at 8 bits and 4104 at
        // 16. A shorter dump would not cover the whole image.
        ASSERT_EQ(size_t(27 * 19 * 4 * c.bits / 8), ref.bytes.size());
        IgcFfTiff& f = openPath(out);
        EXPECT_EQ(IrsPixelType(c.type), f.pixelType());
        expectTilesEqual(f, ref);
    }
}

// A small grey display profile (header, tag table, description, white
// point, one gamma curve), enough for ImageMagick to attach it.
std::string GreyProfile()
{
    // ICC profiles store their numbers most significant byte first, whatever the machine's own
    // order.
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
    };
    // Makes an XYZ tag of 20 bytes: signature, four reserved bytes and three numbers with 16
    // fraction bits. 0.9642 * 65536 + 0.5 is cut to 63190, or 0xF6D6; adding 0.5 rounds positive
    // values to the nearest step.
    auto xyz = [&](double x, double y, double z) {
        return std::string("XYZ ") + std::string(4, '\0') + be32(uint32_t(int32_t(x * 65536 + 0.5))) +
               be32(uint32_t(int32_t(y * 65536 + 0.5))) + be32(uint32_t(int32_t(z * 65536 + 0.5)));
    };
    std::string const text = "rastermill grey";
    // The count includes the terminating zero, hence the + 1. The zeros after the text are that
    // terminator and the empty Unicode and script parts of the description.
    std::string desc = std::string("desc") + std::string(4, '\0') + be32(uint32_t(text.size() + 1)) + text +
                       std::string(1 + 4 + 4 + 2 + 1 + 67, '\0');
    // Rounds the length up to a multiple of 4 so that the next tag starts aligned. The 15 letters
    // of the text give 106 bytes, padded to 108.
    desc.resize((desc.size() + 3) / 4 * 4, '\0');
    // A curve of one entry is a gamma with 8 fraction bits: 0x0233 is 2 + 51/256, about 2.2. The
    // length is passed explicitly because the literal holds zero bytes, at which the string would
    // otherwise end.
    std::string const curve = std::string("curv") + std::string(4, '\0') + be32(1) + std::string("\x02\x33\0\0", 4);
    std::pair<char const*, std::string> const tags[] = {{"desc", desc}, {"wtpt", xyz(0.9642, 1.0, 0.8249)}, {"kTRC", curve}};
    // Offsets in the table count from the start of the profile, so the data begins after the
    // 128-byte header, the tag count and three entries of 12 bytes: at 168.
    uint32_t const first = 128 + 4 + 12 * 3;
    std::string table = be32(3), body;
    for (auto const& [sig, data] : tags) {
        // The offset must be taken before the data is appended to body. The three tags thus land
        // at 168, 276 and 296.
        table += std::string(sig, 4) + be32(first + uint32_t(body.size())) + be32(uint32_t(data.size()));
        body += data;
    }
    std::string header = be32(first + uint32_t(body.size())) + "none" + be32(0x02100000) + "mntrGRAYXYZ " +
                         std::string(12, '\0') + "acsp" + std::string(24, '\0') + std::string(8, '\0') + be32(0) +
                         xyz(0.9642, 1.0, 0.8249).substr(8);
    // Fills the header to exactly 128 bytes, the length on which the offsets in the table rely.
    header.resize(128, '\0');
    return header + table + body;
}

TEST_F(IgcFfTiffTool, IccProfileOfImageMagickComesBackByteExact)
{
    std::string const profile = GreyProfile();
    IgcTiffTestKit::WriteAll(path("g.icc"), profile);
    for (char const* layout : {"-compress none", "-compress lzw -define tiff:tile-geometry=16x16"}) {
        SCOPED_TRACE(layout);
        // Index 10 is the first letter after "-compress ", so the two layouts get different file
        // names.
        std::string const out = path(std::string("icc") + (layout[10] == 'n' ? "n" : "l") + ".tif");
        Shell("convert-im6.q16 -size 20x12 gradient: -colorspace gray -profile " + path("g.icc") + " -depth 8 " +
              layout + " " + out);
        // ImageMagick's own extraction agrees that the file holds it.
        Shell("convert-im6.q16 " + out + " " + out + ".icc");
        // Checked first, so that a difference found below comes from reading the file and not from
        // how it was written.
        ASSERT_EQ(profile, IgcTiffIoKit::Slurp(out + ".icc"));
        IgcFfTiff& f = openPath(out);
        IgcSmartPointer<IgcBufBase> const icc = IgcFfTiff_IccProfile(f.bag());
        ASSERT_TRUE(icc);
        // The length comes from the buffer, not from a terminator, as the profile is full of zero
        // bytes.
        EXPECT_EQ(profile, std::string(reinterpret_cast<char const*>(icc->buf()), size_t(icc->bytes())));
    }
}

TEST_F(IgcFfTiffTool, AlphaStoredAfterTheColour)
{
    // RGBA source samples, written by ImageMagick with either alpha kind.
    Image const im = Pattern(23, 11, 4, 8, 9);
    // The samples are written without any header, which is why the command below has to state the
    // size and depth.
    IgcTiffTestKit::WriteAll(path("src.rgba"), std::string(im.bytes.begin(), im.bytes.end()));
    for (char const* kind : {"unassociated", "associated"}) {
        SCOPED_TRACE(kind);
        std::string const out = path(std::string(kind) + ".tif");
        Shell("convert-im6.q16 -size 23x11 -depth 8 rgba:" + path("src.rgba") + " -alpha set -define tiff:alpha=" +
              kind + " -depth 8 -compress none " + out);
        // libtiff's own samples of the file, as stored.
        Shell("tiffcp -c none -p contig -r 1000 " + out + " " + out + ".raw.tif");
        IgcFfTiff& f = openPath(out);
        ASSERT_TRUE(f.hasAlpha());
        // These are the TIFF ExtraSamples values: 1 for associated alpha, 2 for unassociated.
        EXPECT_EQ(std::string(kind) == "associated" ? 1 : 2, IgcFf_TiffExtraSample_(f.bag()));
        IrsRas const r = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
        IrsRasConst const cut = Cut(r, 23, 11);
        // Compares the alpha alone, the one channel that starts at index 3 of the source. The
        // source is cropped to the rectangle that was read, so a first strip of fewer than 11 rows
        // is still compared correctly.
        EXPECT_EQ(Crop(im, cut.rect(), 1, 3), Bytes(cut, true));
        // Associated alpha means colours already multiplied by it, so only the unassociated file
        // keeps the source's colour samples.
        if (std::string(kind) == "unassociated") {
            EXPECT_EQ(Crop(im, cut.rect(), 3), Bytes(cut));
        }
    }
}

TEST_F(IgcFfTiffTool, JpegTilesDecodeLikeLibtiff)
{
    // 48 x 32 is exactly 3 x 2 tiles of 16, so no tile has padding and each decodes to 768 bytes
    // of image.
    Image const im = Pattern(48, 32, 3, 8);
    // The r in jpeg:r keeps the samples RGB instead of converting them to YCbCr.
    std::string const file = tiffOf(im, "j.tif", "-c jpeg:r -t -w 16 -l 16");
    // libtiff's decode of the same file, to RGBA.
    Shell("tiff2rgba -c none " + file + " " + path("j.rgba.tif"));
    Shell("convert-im6.q16 " + path("j.rgba.tif") + " -depth 8 rgb:" + path("j.rgb"));
    std::string const ref = IgcTiffIoKit::Slurp(path("j.rgb"));
    ASSERT_EQ(size_t(48 * 32 * 3), ref.size());
    IgcFfTiff& f = openPath(file);
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 3; ++tx) {
            IrsRas const r = f.tileRead(IgcUnitSquare(tx, ty), IgcPow2(), nullptr);
            // The read hands back the tile still compressed; decoding is the separate step that
            // follows.
            ASSERT_TRUE(r.bufRawConst()->isEncoded());
            IrsRasConst const dec = IrsEnsureDecoded(r, nullptr);
            std::vector<unsigned char> const got = Bytes(dec);
            ASSERT_EQ(size_t(16 * 16 * 3), got.size());
            int worst = 0;
            // x counts samples, not pixels. The tile's rows are 16 * 3 = 48 bytes long, while the
            // reference is indexed by its 48 pixels a row and then times 3: tile (2, 1) starts at
            // (16 * 48 + 32) * 3 = 2400.
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16 * 3; ++x) {
                    int const a = got[size_t(y * 48 + x)];
                    // The cast is needed where char is signed: a sample of 255 would otherwise
                    // count as -1.
                    int const b = uint8_t(ref[size_t(((ty * 16 + y) * 48 + tx * 16) * 3 + x)]);
                    worst = std::max(worst, std::abs(a - b));
                }
            // JPEG decoders may round differently, so a small difference in a sample is accepted;
            // a wrong tile or channel order would go far beyond it.
            EXPECT_LE(worst, 2) << tx << "," << ty;
        }
}

TEST_F(IgcFfTiffTool, PyramidsOfVips)
{
    Image const im = Pattern(256, 128, 3, 8);
    IgcTiffIoKit::WritePnm(im, path("p.ppm"));
    Shell("vips tiffsave " + path("p.ppm") + " " + path("pyr.tif") +
          " --tile --tile-width 64 --tile-height 64 --pyramid --compression none");
    IgcFfTiff& f = openPath(path("pyr.tif"));
    // Scales are powers of two: 0 is full size and -1 is half, so the next line asks for at least
    // one reduced level.
    EXPECT_EQ(0, f.maxScale().n());
    EXPECT_LE(f.minScale().n(), -1);
    expectTilesEqual(f, im);
    IrsRas const half = f.tileRead(IgcUnitSquare(0, 0), IgcPow2().n(-1), nullptr);
    EXPECT_EQ(0.5, half.scale());
    // The rectangle is in the pixels of the reduced level. The first tile there is 64 x 64 even
    // though it covers 128 x 128 pixels of the full image.
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(64, 64)), half.rect());
}

// ---- Asynchronous reads.

// Holds the read requests handed to it; release() issues them, last first.
class HoldFile : public IgcFileRaw_Path {
public:
    using IgcFileRaw_Path::IgcFileRaw_Path;
    // Only queues the request, so an asynchronous read stays pending until the test calls
    // release().
    void read_(IgcSmartPointer<IgcFileRequest> const& request) override
    {
        std::lock_guard<std::mutex> hold(m);
        held.push_back(request);
    }
    void release()
    {
        // The queue is emptied under the lock but issued after it is let go, because a read may
        // call back into this class and the mutex is not recursive. A request that arrives
        // meanwhile waits for the next release().
        std::vector<IgcSmartPointer<IgcFileRequest>> now;
        {
            std::lock_guard<std::mutex> hold(m);
            now.swap(held);
        }
        // The base class is named explicitly: a plain read_ call would reach the override and
        // queue the request again.
        for (auto it = now.rbegin(); it != now.rend(); ++it)
            IgcFileRaw_Path::read_(*it);
    }
    std::mutex m;
    // Guarded by m. A test may touch it directly only while no other thread is handing in
    // requests.
    std::vector<IgcSmartPointer<IgcFileRequest>> held;
};

class HoldSpec : public IgcFileSpec_Path {
public:
    using IgcFileSpec_Path::IgcFileSpec_Path;
    // The hook through which IgcFileRaw::FindCreate ends up with a HoldFile, so the format code
    // runs unchanged on a file that delays its reads.
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr attr) const override
    {
        return IgcSmartPointer<IgcFileRaw>(new HoldFile(this, attr));
    }
};

// The caller's receiver, told last: a copy of the raster's bytes then.
class Caller : public IgcIoReceiver {
public:
    // Runs when the request ends, whether it succeeded or not. It copies the pixels at that
    // moment, so the copy shows whether they were already final when the caller was told.
    void notifyDone_(IgcIoRequest* request) override
    {
        std::lock_guard<std::mutex> hold(m);
        state = request->state();
        // Rows past the image are not read: only the image's part is compared.
        if (state == IgcIoRequest::CompletedSuccess && ras.hasBuf() && !ras.bufRawConst()->isEncoded())
            seen = Bytes(Cut(ras, dim.x, dim.y));
    }
    // Nothing is counted here: the tests own the receiver, on the stack or through a unique_ptr,
    // and must keep it until the request drops it.
    void ioReceiverGrab_() override {}
    // The end of the request's use of this object, and therefore what wait() looks for rather than
    // notifyDone_. Notifying under the lock keeps the waiter from returning, and destroying cv,
    // while notify_all still runs.
    void ioReceiverDrop_() override
    {
        std::lock_guard<std::mutex> hold(m);
        dropped = true;
        cv.notify_all();
    }
    // The predicate covers a drop that came before the wait. After 20 seconds the result is false,
    // so a lost completion fails the test instead of hanging it.
    bool wait()
    {
        std::unique_lock<std::mutex> hold(m);
        return cv.wait_for(hold, std::chrono::seconds(20), [&] { return dropped; });
    }
    // Must be assigned before the held reads are released, since notifyDone_ reads it, possibly on
    // another thread.
    IrsRas ras;
    // The image's size, used to trim edge tiles. The default is large enough to trim nothing.
    IgcXY dim = IgcXY(1 << 30, 1 << 30);
    std::mutex m;
    std::condition_variable cv;
    bool dropped = false;
    // Stays -1 until notifyDone_ has run.
    int state = -1;
    std::vector<unsigned char> seen;
};

class IgcFfTiffAsync : public IgcFfTiffTool {
protected:
    IgcFfTiff& openHeld(std::string const& p)
    {
        IgcSmartPointerConst<IgcFileSpec> const spec(new HoldSpec(IgcFilePath(p.c_str())));
        IgcSmartPointer<IgcFileRaw> const f = IgcFileRaw::FindCreate(spec.get(), IgcIo::ReadOnly);
        // Keeps the file reachable for release() after this function returns. The pointer would be
        // null if FindCreate gave some other class of file.
        held = dynamic_cast<HoldFile*>(f.get());
        ff = std::make_unique<IgcFfTiff>();
        ff->open(f.get(), nullptr);
        return *ff;
    }
    void TearDown() override
    {
        held = nullptr;
        IgcFfTiffTool::TearDown();
    }
    // Every tile read asynchronously, completed in reverse order, equals
    // the synchronous read in the read type.
    void expectAsyncEqualsSync(IgcFfTiff& f)
    {
        ASSERT_TRUE(f.supportsAsyncRead(IgcPow2()));
        IgcXY const t = f.tileDim(IgcPow2());
        IgcXY const d = f.dim();
        // The requests hold the plain address of their receiver, so each Caller is allocated on
        // its own and does not move when the vector grows.
        std::vector<std::unique_ptr<Caller>> callers;
        std::vector<IgcUnitSquare> tiles;
        // The caller keeps its requests until they are done (the file layer
        // must not be left as the last holder of a queued request).
        std::vector<IgcSmartPointer<IgcFileRequest>> requests;
        for (int ty = 0; ty * t.y < d.y; ++ty)
            for (int tx = 0; tx * t.x < d.x; ++tx) {
                auto c = std::make_unique<Caller>();
                c->dim = d;
                IgcSmartPointer<IgcFileRequest> const r = IgcFileRequest::Create();
                r->addReceiver(c.get());
                // The raster comes back before its pixels are there; they are filled in once the
                // held request is issued.
                c->ras = f.tileRead(IgcUnitSquare(tx, ty), IgcPow2(), nullptr, r);
                requests.push_back(r);
                callers.push_back(std::move(c));
                tiles.emplace_back(tx, ty);
            }
        // Comes after the loop so that all tiles are pending together, and the last one asked for
        // is read first.
        held->release();
        for (size_t i = 0; i < callers.size(); ++i) {
            ASSERT_TRUE(callers[i]->wait());
            EXPECT_EQ(IgcIoRequest::CompletedSuccess, callers[i]->state);
            // An asynchronous read may leave the pixels in the type they were read in, so the
            // synchronous raster is converted to that type before comparing. Encoded tiles have no
            // pixels to convert.
            IrsRas sync = f.tileRead(tiles[i], IgcPow2(), nullptr);
            if (!sync.bufRawConst()->isEncoded())
                sync.matchPixelTypeInPlace(callers[i]->ras.bufRawConst()->pixelType(), nullptr, nullptr);
            // JPEG tiles stay encoded in both reads, so the compressed bytes are compared; seen is
            // empty for them.
            if (sync.bufRawConst()->isEncoded()) {
                auto const* a = dynamic_cast<IrsBuf_Jpeg const*>(callers[i]->ras.bufRawConst());
                auto const* b = dynamic_cast<IrsBuf_Jpeg const*>(sync.bufRawConst());
                ASSERT_TRUE(a && b);
                // Equal lengths are required first, as memcmp would otherwise run past the shorter
                // buffer.
                ASSERT_EQ(a->data()->bytes(), b->data()->bytes());
                EXPECT_EQ(0, std::memcmp(a->data()->bufConst(), b->data()->bufConst(), size_t(a->data()->bytes())));
            } else {
                EXPECT_EQ(Bytes(Cut(sync, d.x, d.y)), callers[i]->seen) << i;
            }
        }
    }
    IgcSmartPointer<HoldFile> held;
};

TEST_F(IgcFfTiffAsync, ReorderedCompletionsEqualTheSynchronousReads)
{
    // At 40 x 30, tiles of 16 overhang on the right and at the bottom, and strips of 7 rows leave
    // a last one of 2.
    Image const rgb = Pattern(40, 30, 3, 8);
    Image const grey16 = Pattern(40, 30, 1, 16);
    Image few = rgb;
    for (auto& b : few.bytes)
        b = static_cast<unsigned char>((b / 64) * 85);
    IgcTiffIoKit::WritePnm(few, path("few.ppm"));
    Shell("pnmtotiff -none " + path("few.ppm") + " > " + path("pal.tif"));
    struct {
        std::string file;
    } const cases[] = {
        {tiffOf(rgb, "a.tif", "-t -w 16 -l 16")},
        {tiffOf(rgb, "b.tif", "-r 7 -B")},
        {tiffOf(grey16, "c.tif", "-t -w 16 -l 16 -B")},
        {tiffOf(grey16, "d.tif", "-r 5 -L")},
        {tiffOf(rgb, "e.tif", "-c jpeg -t -w 16 -l 16")},
        {path("pal.tif")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        expectAsyncEqualsSync(openHeld(c.file));
    }
}

TEST_F(IgcFfTiffAsync, AsynchronousReadsGiveTheReadType)
{
    // RgbType is a setting that outlives this test, so its value is kept to be put back after the
    // read.
    Irs::PixelTypeId const was = RgbType.load();
    RgbType.store(Irs::BGR);
    IgcFfTiff& f = openHeld(tiffOf(Pattern(16, 16, 3, 8), "bgr.tif", "-t -w 16 -l 16"));
    EXPECT_EQ(IrsPixelType(Irs::BGR), f.pixelType());
    Caller c;
    IgcSmartPointer<IgcFileRequest> const r = IgcFileRequest::Create();
    r->addReceiver(&c);
    c.ras = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr, r);
    // Checked while the read is still held: the raster has its type from the start, and it is RGB
    // although the file reports BGR as its pixel type.
    EXPECT_EQ(IrsPixelType(Irs::RGB), c.ras.bufRawConst()->pixelType());
    held->release();
    ASSERT_TRUE(c.wait());
    RgbType.store(was);
}

TEST_F(IgcFfTiffAsync, PaletteReceiverNeedsAFreeSlotAndIgnoresCancelledRequests)
{
    Image few = Pattern(16, 8, 3, 8);
    for (auto& b : few.bytes)
        b = static_cast<unsigned char>((b / 128) * 255);
    IgcTiffIoKit::WritePnm(few, path("few.ppm"));
    Shell("pnmtotiff -none " + path("few.ppm") + " > " + path("pal.tif"));
    IgcFfTiff& f = openHeld(path("pal.tif"));
    ASSERT_TRUE(f.supportsAsyncRead(IgcPow2()));
    Caller a, b, c;
    // Three receivers fill the request. A palette read has to add one of its own to turn indexes
    // into colours, and finds no place for it.
    IgcSmartPointer<IgcFileRequest> const full = IgcFileRequest::Create();
    full->addReceiver(&a);
    full->addReceiver(&b);
    full->addReceiver(&c);
    EXPECT_EQ("Internal Logic Error: too many receivers for IgcIoRequest",
              IgcTiffIoKit::ThrownText([&] { f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr, full); }));
    // The error comes before anything is handed to the file, so no read is left behind that would
    // write into a raster nobody holds.
    EXPECT_TRUE(held->held.empty());

    Caller d;
    IgcSmartPointer<IgcFileRequest> r = IgcFileRequest::Create();
    r->addReceiver(&d);
    d.ras = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr, r);
    // Taken while the request is held, so these are the raster's bytes before any read or palette
    // lookup.
    std::vector<unsigned char> const before = Bytes(d.ras);
    // The order matters: the request is cancelled first, then the queue and the test give up their
    // references without ever issuing it. Its end is what tells d, and the unchanged bytes show
    // that the palette lookup was not run.
    r->cancel();
    held->held.clear();
    r = nullptr;
    ASSERT_TRUE(d.wait());
    EXPECT_NE(IgcIoRequest::CompletedSuccess, d.state);
    EXPECT_EQ(before, Bytes(d.ras));
}

// Tiles of one object read on eight threads at once (the ThreadSanitizer
// build runs this one).
TEST_F(IgcFfTiffTool, EightThreadsReadOneObject)
{
    Image const im = Pattern(128, 96, 3, 8);
    struct {
        std::string file;
    } const cases[] = {{tiffOf(im, "t8a.tif", "-t -w 16 -l 16")}, {tiffOf(im, "t8b.tif", "-c lzw -r 8")}};
    for (auto const& c : cases) {
        IgcFfTiff& f = openPath(c.file);
        IgcXY const t = f.tileDim(IgcPow2());
        // Rounded up so that partial tiles count. Tiles of 16 give 8 x 6 here.
        int const nx = (128 + t.x - 1) / t.x, ny = (96 + t.y - 1) / t.y;
        std::vector<std::thread> threads;
        // The threads only count mismatches; the one assertion on the count is made after they
        // have been joined.
        std::atomic<int> bad{0};
        // k is captured by value because the loop changes it while threads start. Thread k takes
        // every eighth index from k on, and the indexes go round the tiles four times: 48 tiles
        // make 192 reads, 24 a thread.
        for (int k = 0; k < 8; ++k)
            threads.emplace_back([&, k] {
                for (int i = k; i < nx * ny * 4; i += 8) {
                    IgcUnitSquare const sq(i % nx, (i / nx) % ny);
                    // An exception that left the thread's function would end the whole process, so
                    // it is caught here and counted as a failure.
                    try {
                        IrsRas const r = f.tileRead(sq, IgcPow2(), nullptr);
                        if (Bytes(Cut(r, 128, 96)) != Crop(im, Cut(r, 128, 96).rect(), 3))
                            ++bad;
                    } catch (IgcException* e) {
                        IgcAdopt(e);
                        ++bad;
                    }
                }
            });
        // The threads use f, t and im by reference, so they must be finished before the next file
        // is opened.
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(0, bad.load());
    }
}

}  // namespace

namespace {

// Tile fields set by libtiff's tiffset over a 256 x 256 RGB file of 128 x 128
// tiles (49152 bytes each). A tile reaching far past the image that the
// file could not hold uncompressed, or whose decoded bytes no read can
// carry, is refused at open, before a raster is sized from it; libtiff
// will not copy the square one either.
TEST_F(IgcFfTiffTool, TilesTheFileCannotHoldAreRefusedAtOpen)
{
    Image const im = Pattern(256, 256, 3, 8, 5);
    // The flags give the expected refusal for each compression. 65520 is a multiple of 16, as TIFF
    // asks of tile sides. The square tile would decode to 12,878,611,200 bytes, beyond 32 bits,
    // while 65520 x 128 needs only 25,159,680.
    struct Case {
        char const* name;
        uint32_t w, l;
        bool refusedNone, refusedZip;
    } const cases[] = {
        {"as made", 128, 128, false, false},
        {"65520 square", 65520, 65520, true, true},
        // Within what one read carries: they open, and their short data
        // fails when read.
        {"65520 wide", 65520, 128, false, false},
        {"65520 long", 128, 65520, false, false},
    };
    for (char const* compression : {"none", "zip"})
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + compression);
            std::string const name = std::string(compression) + std::to_string(&c - cases) + ".tif";
            std::string const p = tiffOf(im, name, std::string("-c ") + compression + " -t -w 128 -l 128");
            // Only the declared width (322) and length (323) change; the stored tiles and their
            // byte counts remain those of 128 x 128.
            Shell("tiffset -s 322 " + std::to_string(c.w) + " " + p + " && tiffset -s 323 " +
                  std::to_string(c.l) + " " + p);
            if (c.w == 65520 && c.l == 65520) {
                EXPECT_NE(0, IgcFfTestKit::Run("tiffcp " + p + " " + path("copy" + name)).status);
            }
            bool const refused = std::string(compression) == "none" ? c.refusedNone : c.refusedZip;
            // An empty text stands for an open that threw nothing.
            EXPECT_EQ(refused ? "Bad tile size in Tiff file: " + p : "",
                      IgcTiffIoKit::ThrownText([&] { openPath(p); }));
            ff.reset();
        }
    // No tool sets a tile side of 0 (libtiff refuses the directory).
    for (unsigned tag : {322u, 323u}) {
        SCOPED_TRACE(tag);
        // -L fixes the byte order of the file, so the fields patched below look the same on any
        // machine.
        std::string const p = tiffOf(im, "zero" + std::to_string(tag) + ".tif", "-L -t -w 128 -l 128");
        std::string bytes = IgcTiffIoKit::Slurp(p);
        IgcTiffIoKit::PatchArray(bytes, tag, 0, 0);
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // disk before tiffinfo and openPath read them.
        std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        EXPECT_NE(0, IgcFfTestKit::Run("tiffinfo " + p).status);
        EXPECT_EQ("Bad tile size in Tiff file: " + p, IgcTiffIoKit::ThrownText([&] { openPath(p); }));
    }
}

// The stored bytes of the second tile one short of its 49152: its read ends
// as at the end of the file, the first tile still reads as its source.
TEST_F(IgcFfTiffTool, ShortUncompressedTileEndsItsRead)
{
    Image const im = Pattern(256, 256, 3, 8, 5);
    std::string const p = tiffOf(im, "short.tif", "-L -t -w 128 -l 128");
    std::string bytes = IgcTiffIoKit::Slurp(p);
    // Tag 325 holds the tiles' byte counts. With two tiles a row, entry 1 belongs to tile (1, 0),
    // and a full tile is 128 * 128 * 3 = 49152 bytes.
    IgcTiffIoKit::PatchArray(bytes, 325, 1, 49151);
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    IgcFfTiff& f = openPath(p);
    ASSERT_EQ(IgcXY(128, 128), f.tileDim(IgcPow2()));
    IrsRas const first = f.tileRead(IgcUnitSquare(0, 0), IgcPow2(), nullptr);
    EXPECT_EQ(Crop(im, first.rect(), 3), Bytes(first));
    EXPECT_EQ("Unexpected end of file reading file " + p,
              IgcTiffIoKit::ThrownText([&] { f.tileRead(IgcUnitSquare(1, 0), IgcPow2(), nullptr); }));
}

}  // namespace
