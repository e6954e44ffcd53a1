/*
 * Checks Photoshop reading, writing and in-place saving. Real files come from ImageMagick and are
 * compared with what Pillow or ImageMagick decode, while a small builder puts together exact byte
 * strings for header limits, packed rows, layers, resources and corrupt input. Reading is open
 * followed by strips in any order, even from several threads. Writing is create, which puts out
 * the header and resources, followed by strips that each go to a fixed place in every plane.
 * In-place saving is open, setWriteable, then writeStrip. Most cases work on in-memory files;
 * tests that need outside tools use scratch files.
 */
#include "IgcFf/IgcFfPsd.h"

#include "IgcFfMemFile.h"
#include "IgcFfPhotoshopKit.h"

#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfException.h"
#include "Irs/IrsConfig.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace IgcFfFormatKit;
using namespace IgcFfPsKit;
using enum Irs::PixelTypeId;

// A PSD file written here from the section and header tables.
struct Psd {
    // The defaults describe a valid raw RGB file of one 8-bit pixel, which needs three bytes of
    // data. Tests change single fields and must keep data in step with channels, rows, columns and
    // depth, unless a mismatch is the point.
    unsigned channels = 3;
    uint32_t rows = 1, columns = 1;
    unsigned depth = 8, mode = 3;
    std::string colourData;
    std::string resources;
    // The content of the whole layer section, so it starts with the length of its inner layer
    // block. Left empty, the section is written with length 0.
    std::string layers;
    unsigned compression = 0;
    // What follows the compression word: for raw files the planes one after another, for
    // compression 1 first a 16-bit byte count for each row of each channel and then the packed
    // rows.
    std::string data;

    std::string bytes() const
    {
        // The fixed header is 26 bytes, and three sections follow, each behind its own 32-bit
        // length. With the sections empty the lengths sit at offsets 26, 30 and 34, which is where
        // some tests patch the bytes directly.
        std::string b = "8BPS" + Be16(1) + Zeros(6) + Be16(channels) + Be32(rows) + Be32(columns) + Be16(depth) +
                        Be16(mode);
        b += Be32(uint32_t(colourData.size())) + colourData;
        b += Be32(uint32_t(resources.size())) + resources;
        b += Be32(uint32_t(layers.size())) + layers;
        return b + Be16(compression) + data;
    }
};

// The name given here comes back in the text of the not-Photoshop exception, so tests below depend
// on it.
IgcSmartPointer<IgcFfMemFile> Mem(std::string const& bytes) { return IgcFfMemFile::Make(bytes, "mem.psd"); }

IgcSmartPointer<IgcBag> DoAlpha(bool v)
{
    IgcSmartPointer<IgcBag> b = IgcBag::Create(nullptr);
    b->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), v));
    return b;
}

// Reads rows a up to but not including b, with a null allocator.
IrsRas Strip(IgcFfPsd& psd, int a, int b) { return psd.readStripRas(IgcExtent(a, b), {}); }

// The alpha plane's samples over the raster's rect.
std::vector<uint8_t> AlphaOf(IrsRasConst const& r) { return Samples(r.alphaBuf()); }

// Makes sample lists readable in failure messages. The cast matters for byte types, which are to
// appear as numbers and not as characters.
template <class T>
std::string Str(std::vector<T> const& v)
{
    std::string s;
    for (T x : v)
        s += std::to_string(unsigned(x)) + " ";
    return s;
}

// ---- Reading: against independent tools.

// The engine's colour samples and, for RGBA, alpha, in Pillow's order.
std::vector<uint8_t> Interleaved(IrsRasConst const& r, bool alpha)
{
    std::vector<uint8_t> const c = Samples(r);
    if (!alpha)
        return c;
    std::vector<uint8_t> const a = AlphaOf(r);
    // The colour components per pixel follow from the two sizes, so RGB and grey both work.
    // Colours 1 2 3 4 5 6 with alpha 9 8 come out as 1 2 3 9 4 5 6 8. The alpha plane must hold at
    // least one sample, or this divides by zero.
    size_t const k = c.size() / a.size();
    std::vector<uint8_t> out;
    for (size_t i = 0; i < a.size(); ++i) {
        out.insert(out.end(), c.begin() + std::ptrdiff_t(i * k), c.begin() + std::ptrdiff_t(i * k + k));
        out.push_back(a[i]);
    }
    return out;
}

std::vector<uint8_t> PillowBytes(std::string const& path)
{
    // Writes through the binary buffer of stdout, because text output would re-encode the pixel
    // bytes. No mode conversion is asked for, so a grey file gives one byte per pixel and a CMYK
    // file four.
    std::string const out = IgcFfTestKit::Tool(
        "/usr/bin/python3",
        "-c \"import sys; from PIL import Image; sys.stdout.buffer.write(Image.open(sys.argv[1]).tobytes())\" " +
            path);
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Needed for the scratch directory. It has its own name because GoogleTest does not allow one
// suite to mix TEST and TEST_F.
class IgcFfPsdFiles : public IgcFfScratch {};

// Covers raw and packed rows for each colour mode. The files one and two pixels wide give packed
// rows that are as short as they can be.
TEST_F(IgcFfPsdFiles, EightBitFilesReadAsPillowReadsThem)
{
    struct Case {
        char const* make;
        Irs::PixelTypeId type;
        bool alpha;
    } const cases[] = {
        {"-size 37x23 gradient:red-blue -depth 8 -compress None", RGB, false},
        {"-size 37x23 gradient:red-blue -depth 8 -compress RLE", RGB, false},
        {"-size 37x23 gradient: -colorspace Gray -depth 8 -compress None", BW, false},
        {"-size 37x23 gradient: -colorspace Gray -depth 8 -compress RLE", BW, false},
        {"-size 37x23 gradient:red-blue -colorspace CMYK -depth 8 -compress None", CMYK, false},
        {"-size 37x23 gradient:cyan-yellow -colorspace CMYK -depth 8 -compress RLE", CMYK, false},
        {"-size 37x23 plasma:fractal -seed 3 -alpha set -channel A -fx 'i/w' +channel -depth 8 -compress RLE", RGB,
         true},
        {"-size 1x9 gradient:red-blue -depth 8 -compress RLE", RGB, false},
        {"-size 2x9 xc:gray50 -colorspace Gray -depth 8 -compress RLE", BW, false},
    };
    // Numbers the files so that each case reads its own and not one left by the case before.
    int i = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.make);
        std::string const p = path("f" + std::to_string(i++) + ".psd");
        IgcFfTestKit::ImageMagick(std::string(c.make) + " " + p);
        IgcFfPsd psd;
        psd.open(OpenRead(p).get(), nullptr);
        EXPECT_EQ(IrsPixelType(c.type), psd.pixelType());
        EXPECT_EQ(c.alpha, psd.hasAlpha());
        IrsRas const r = Strip(psd, 0, psd.dim().y);
        EXPECT_EQ(PillowBytes(p), Interleaved(r, c.alpha));
    }
}

// Pillow reads no 16-bit PSD: ImageMagick's own decode is the oracle.
TEST_F(IgcFfPsdFiles, SixteenBitFilesReadAsImageMagickReadsThem)
{
    struct Case {
        char const* make;
        // The raw output format to ask ImageMagick for; it has to give as many components per
        // pixel as the type expected on the same line.
        char const* raw;
        Irs::PixelTypeId type;
    } const cases[] = {
        {"-size 29x17 gradient:red-blue -depth 16 -compress RLE", "rgb", RGB16},
        {"-size 29x17 gradient: -colorspace Gray -depth 16 -compress RLE", "gray", BW16},
        {"-size 29x17 gradient: -colorspace Gray -depth 16 -compress None", "gray", BW16},
    };
    int i = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.make);
        std::string const p = path("g" + std::to_string(i++) + ".psd");
        IgcFfTestKit::ImageMagick(std::string(c.make) + " " + p);
        // The [0] picks the first image of the file, the merged picture, and leaves out any
        // layers. The big-endian order is fixed so that the byte pairs below can be joined the
        // same way on every host.
        std::string const ref =
            IgcFfTestKit::ImageMagick(p + "[0] -depth 16 -endian MSB -compress none " + c.raw + ":-");
        IgcFfPsd psd;
        psd.open(OpenRead(p).get(), nullptr);
        EXPECT_EQ(IrsPixelType(c.type), psd.pixelType());
        EXPECT_EQ(0, psd.numAlphaChannels());
        std::vector<uint16_t> const s = Samples16(Strip(psd, 0, psd.dim().y));
        std::vector<uint16_t> want;
        // Joins two bytes into one sample, 0x12 and 0x34 into 0x1234. The casts to uint8_t come
        // first because a signed char of 0x80 or more would otherwise fill the upper bits with
        // ones.
        for (size_t k = 0; k + 1 < ref.size(); k += 2)
            want.push_back(uint16_t((uint8_t(ref[k]) << 8) | uint8_t(ref[k + 1])));
        EXPECT_EQ(want, s);
    }
}

// One open reader is shared by the threads, so reading a strip must not depend on a file position
// or buffer that another thread can move.
TEST_F(IgcFfPsdFiles, EightThreadsReadingDisjointBandsGiveTheSerialResult)
{
    std::string const p = path("big.psd");
    IgcFfTestKit::ImageMagick("-size 301x257 plasma:fractal -seed 7 -depth 8 -compress RLE " + p);
    IgcFfPsd psd;
    psd.open(OpenRead(p).get(), nullptr);
    std::vector<uint8_t> const serial = Samples(Strip(psd, 0, 257));
    // Sized before the first thread starts. Each thread assigns only its own element and the outer
    // vector never grows meanwhile, so no lock is needed.
    std::vector<std::vector<uint8_t>> bands(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Bands of 33 rows: eight of them reach row 264, past the height of 257. The last band
            // asks for rows 231 to 264 and gets 26, which relies on strips being cut at the image
            // height.
            NoThrow([&] { bands[size_t(t)] = Samples(Strip(psd, t * 33, t * 33 + 33)); });
        });
    // The bands may be read only after all threads have ended.
    for (std::thread& t : threads)
        t.join();
    std::vector<uint8_t> joined;
    for (auto const& b : bands)
        joined.insert(joined.end(), b.begin(), b.end());
    EXPECT_EQ(serial, joined);
}

// ---- Reading: hand-made files.

TEST(IgcFfPsd, HeaderFieldsGiveTheImageProperties)
{
    // RGB mode with four channels means one extra, which counts as alpha. The data is 4 channels *
    // 2 rows * 3 columns = 24 bytes, and the file depth counts all channels: 4 * 8 = 32.
    Psd f;
    f.channels = 4;
    f.rows = 2;
    f.columns = 3;
    f.data = Zeros(24);
    IgcFfPsd a;
    a.open(Mem(f.bytes()).get(), nullptr);
    EXPECT_EQ(IrsPixelType(RGB), a.pixelType());
    EXPECT_TRUE(a.hasAlpha());
    EXPECT_EQ(1, a.numAlphaChannels());
    EXPECT_EQ(32, a.fileDepth());
    EXPECT_EQ(IgcXY(3, 2), a.dim());
    EXPECT_EQ(IgcFf_Types::FF_Psd, a.fileFormat());
    EXPECT_FALSE(a.isCompressed());
    EXPECT_TRUE(a.frozen());

    // The same header with three 16-bit channels: no extra is left for alpha, the data doubles to
    // 36 bytes for the three planes, and the file depth is 3 * 16 = 48.
    f.channels = 3;
    f.depth = 16;
    f.data = Zeros(36);
    IgcFfPsd b;
    b.open(Mem(f.bytes()).get(), nullptr);
    EXPECT_EQ(IrsPixelType(RGB16), b.pixelType());
    EXPECT_FALSE(b.hasAlpha());
    EXPECT_EQ(48, b.fileDepth());
}

TEST(IgcFfPsd, RawChannelsGoToTheirComponentsAndTheFirstExtraIsAlpha)
{
    // Grey 2 x 1 with extra channels: plane bytes 10 20 | 30 40 | 50 60 | 70 80.
    Psd f;
    f.mode = 1;
    f.rows = 1;
    f.columns = 2;
    f.channels = 2;
    // Two planes of two pixels: 10 20 is the grey and 30 40 the extra channel, which becomes the
    // alpha.
    f.data = "\x0A\x14\x1E\x28";
    {
        IgcFfPsd psd;
        psd.open(Mem(f.bytes()).get(), nullptr);
        IrsRas const r = Strip(psd, 0, 1);
        EXPECT_EQ(IrsPixelType(BW), psd.pixelType());
        EXPECT_EQ((std::vector<uint8_t>{10, 20}), Samples(r));
        EXPECT_EQ((std::vector<uint8_t>{30, 40}), AlphaOf(r));
    }
    f.channels = 4;
    // Three extra channels now. The count reports them all, but only the first, 30 40, reaches the
    // alpha plane; 50 to 80 must not show up in the strip.
    f.data = "\x0A\x14\x1E\x28\x32\x3C\x46\x50";
    {
        IgcFfPsd psd;
        psd.open(Mem(f.bytes()).get(), nullptr);
        EXPECT_EQ(3, psd.numAlphaChannels());
        IrsRas const r = Strip(psd, 0, 1);
        EXPECT_EQ((std::vector<uint8_t>{10, 20}), Samples(r));
        EXPECT_EQ((std::vector<uint8_t>{30, 40}), AlphaOf(r));
    }
    // Without do-alpha the strip has no alpha plane, though the file has one.
    IgcFfPsd psd;
    psd.open(Mem(f.bytes()).get(), DoAlpha(false).get());
    // hasAlpha tells what the file holds, and the option changes only what the strips carry.
    EXPECT_TRUE(psd.hasAlpha());
    EXPECT_FALSE(Strip(psd, 0, 1).bufRawConst()->hasAlpha());
}

TEST(IgcFfPsd, TheRgbSettingBgrPutsTheFileRedInTheThirdComponent)
{
    Psd f;
    f.columns = 2;
    f.data = "\x01\x02\x03\x04\x05\x06";  // red 1 2, green 3 4, blue 5 6
    // Keeps the current settings, since the component order is a global that other tests in this
    // process use too.
    Irs_Config const saved;
    RgbType.store(BGR);
    IgcFfPsd psd;
    psd.open(Mem(f.bytes()).get(), nullptr);
    // Put back before the strip is read. The samples below still come out in BGR order, so the
    // setting counts when the file is opened, not at each read.
    RgbType.store(saved.rgbType());
    EXPECT_EQ(IrsPixelType(BGR), psd.pixelType());
    // Pixel 0 takes the first byte of each plane as blue 5, green 3, red 1; pixel 1 takes the
    // second bytes 6, 4, 2.
    EXPECT_EQ((std::vector<uint8_t>{5, 3, 1, 6, 4, 2}), Samples(Strip(psd, 0, 1)));
}

TEST(IgcFfPsd, PackBitsRunsLiteralsAndNoOps)
{
    // 0xFE is -2 as a signed byte and repeats the next byte 1 + 2 = 3 times. 0x02 copies the 3
    // bytes after it, and 0x80 does nothing. Seven bytes of input fill six of output.
    unsigned char const in[] = {0xFE, 0xAA, 0x02, 0x01, 0x02, 0x03, 0x80};
    unsigned char out[6] = {};
    IgcFfPsd::UnpackBits(in, sizeof in, out, sizeof out, "t");
    EXPECT_EQ((std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 1, 2, 3}), std::vector<uint8_t>(out, out + 6));

    // As a file: one grey row of six, its count 7.
    Psd f;
    f.mode = 1;
    f.channels = 1;
    f.columns = 6;
    f.compression = 1;
    // The count is the packed size of the row, 7 with the trailing no-op included, and not its 6
    // pixels.
    f.data = Be16(7) + std::string(reinterpret_cast<char const*>(in), sizeof in);
    IgcFfPsd psd;
    psd.open(Mem(f.bytes()).get(), nullptr);
    EXPECT_TRUE(psd.isCompressed());
    EXPECT_EQ((std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 1, 2, 3}), Samples(Strip(psd, 0, 1)));
}

TEST(IgcFfPsd, PackBitsThatPassesItsInputOrItsRowIsCorrupt)
{
    // Each case breaks one bound, on the input or on the row. A control byte of 0x05 announces 6
    // literal bytes and 0xFB, which is -5, a run of 6.
    struct Case {
        std::string in;
        int out;
    } const cases[] = {
        {"\x05\x01\x02", 6},           // literal past the input
        {"\x05\x01\x02\x03\x04\x05\x06", 3},  // literal past the row
        {"\xFB\x07", 3},               // run of 6 into a row of 3
        {"\xFE", 3},                   // run without its byte
        {"\x00\x01", 3},               // input ends before the row is full
        {std::string(1, '\x80'), 1},   // only no-ops
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Str(std::vector<uint8_t>(c.in.begin(), c.in.end())));
        // Holds exactly one row, so a decoder that writes before it checks would leave the
        // vector's bounds.
        std::vector<unsigned char> out(size_t(c.out));
        ExpectThrow<IgcFfPsdEx_FileCorrupt>([&] {
            IgcFfPsd::UnpackBits(reinterpret_cast<unsigned char const*>(c.in.data()), int64_t(c.in.size()),
                                 out.data(), c.out, "t");
        });
    }
}

TEST(IgcFfPsd, BitmapRowsGiveOneSamplePerBit)
{
    // Bits are taken from the top of each byte and a set bit gives 255: 0xA5 is 1010 0101, so the
    // row is 255 0 255 0 0 255 0 255. Data with zero bytes is built with an explicit length, as a
    // plain literal would end at the first of them.
    struct Case {
        unsigned compression;
        uint32_t width;
        std::string data;
        std::vector<uint8_t> want;
    } const cases[] = {
        {1, 8, Be16(2) + std::string("\x00\xA5", 2), {255, 0, 255, 0, 0, 255, 0, 255}},
        {0, 8, std::string("\xA5", 1), {255, 0, 255, 0, 0, 255, 0, 255}},
        // Ten pixels take two bytes; the second gives its two top bits.
        {0, 10, std::string("\xFF\x7F", 2), {255, 255, 255, 255, 255, 255, 255, 255, 0, 255}},
        {1, 10, Be16(3) + std::string("\x01\x00\xBF", 3), {0, 0, 0, 0, 0, 0, 0, 0, 255, 0}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.width);
        Psd f;
        f.mode = 0;
        f.depth = 1;
        f.channels = 1;
        // The width counts pixels, while rows are stored in whole bytes: 10 pixels take 2. In the
        // packed case the count 3 covers the control byte 0x01 and its two literals, and of 0xBF
        // only the top bits 1 and 0 are used.
        f.columns = c.width;
        f.compression = c.compression;
        f.data = c.data;
        IgcFfPsd psd;
        psd.open(Mem(f.bytes()).get(), nullptr);
        EXPECT_EQ(IrsPixelType(WB), psd.pixelType());
        EXPECT_EQ(1, psd.fileDepth());
        EXPECT_EQ(c.want, Samples(Strip(psd, 0, 1)));
    }
}

// One-pixel rows whose sample is their own row number show directly which rows came back.
TEST(IgcFfPsd, StripsAreCutAtTheImageHeight)
{
    Psd f;
    f.mode = 1;
    f.channels = 1;
    f.rows = 100;
    for (int r = 0; r < 100; ++r)
        f.data += char(r);
    IgcFfPsd psd;
    psd.open(Mem(f.bytes()).get(), nullptr);
    // Asks for 40 rows of which 10 exist. The raster must shrink to rows 90 to 100 and not be
    // padded.
    IrsRas const r = Strip(psd, 90, 130);
    EXPECT_EQ(IgcRect(IgcXY(0, 90), IgcXY(1, 100)), r.rect());
    EXPECT_EQ((std::vector<uint8_t>{90, 91, 92, 93, 94, 95, 96, 97, 98, 99}), Samples(r));
}

TEST(IgcFfPsd, CompressedAndRawSixteenBitGreyReadAlike)
{
    // 3 x 2 samples 0x0102 0x0102 0x0102 / 0xA0B0 0x0001 0xFFFF.
    std::string const row0 = "\x01\x02\x01\x02\x01\x02", row1 = std::string("\xA0\xB0\x00\x01\xFF\xFF", 6);
    Psd raw;
    raw.mode = 1;
    raw.channels = 1;
    raw.depth = 16;
    raw.rows = 2;
    raw.columns = 3;
    raw.data = row0 + row1;
    Psd packed = raw;
    packed.compression = 1;
    // A control byte of 0x05 followed by six literal bytes is a packed row that did not get
    // smaller: 7 bytes for 3 samples.
    std::string const p0 = std::string("\x05", 1) + row0, p1 = std::string("\x05", 1) + row1;
    // The counts for all rows come before the first packed row. Row 1 therefore starts 7 bytes
    // after the end of the table.
    packed.data = Be16(7) + Be16(7) + p0 + p1;
    std::vector<uint16_t> const want{0x0102, 0x0102, 0x0102, 0xA0B0, 0x0001, 0xFFFF};
    for (Psd const* f : {&raw, &packed}) {
        IgcFfPsd psd;
        psd.open(Mem(f->bytes()).get(), nullptr);
        EXPECT_EQ(want, Samples16(Strip(psd, 0, 2)));
        // Reading only the second row shows that a strip can start in the middle. In the packed
        // file that means adding up the counts of the rows above it.
        EXPECT_EQ((std::vector<uint16_t>{0xA0B0, 0x0001, 0xFFFF}), Samples16(Strip(psd, 1, 2)));
    }
}

// Only a compression word of 1 means packed rows here. Any of the other values tried is read as
// raw planes and reported as not compressed.
TEST(IgcFfPsd, CompressionWordsOtherThanOneReadAsRaw)
{
    for (unsigned c : {0u, 2u, 3u}) {
        Psd f;
        f.mode = 1;
        f.channels = 1;
        f.columns = 2;
        f.compression = c;
        f.data = "\x07\x09";
        IgcFfPsd psd;
        psd.open(Mem(f.bytes()).get(), nullptr);
        EXPECT_FALSE(psd.isCompressed());
        EXPECT_EQ((std::vector<uint8_t>{7, 9}), Samples(Strip(psd, 0, 1)));
    }
}

TEST(IgcFfPsd, CmykIsStoredInverted)
{
    Psd f;
    f.mode = 4;
    f.channels = 4;
    // Files store CMYK with 255 for no ink. The three 0xFF bytes become 0 and the 0x00 of black
    // becomes 255, full ink.
    f.data = std::string("\xFF\xFF\xFF\x00", 4);
    IgcFfPsd psd;
    psd.open(Mem(f.bytes()).get(), nullptr);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), Samples(Strip(psd, 0, 1)));
}

// A layer record of no channels and no extra data.
std::string Layer(int16_t channels = 0, std::string const& entries = {}, int32_t extra = 0)
{
    // A 16-byte rectangle, the channel count, 6 bytes per channel, signature and blend mode, 4
    // more bytes, then the length of the extra data and that data as zeros. Without arguments it
    // is 34 bytes. The entries must match the channel count, because nothing here checks them.
    return Zeros(16) + Be16(uint16_t(channels)) + entries + "8BIMnorm" + std::string("\xFF\0\0\0", 4) +
           Be32(uint32_t(extra)) + Zeros(size_t(extra));
}

TEST(IgcFfPsd, LayerSectionsSetHasLayers)
{
    // Puts the given bytes in as the whole layer section of a valid one-pixel RGB file, so only
    // that section can decide the result.
    auto open = [](std::string const& layers, IgcFfPsd& psd) {
        Psd f;
        f.layers = layers;
        f.data = Zeros(3);
        psd.open(Mem(f.bytes()).get(), nullptr);
    };
    {
        IgcFfPsd psd;
        open("", psd);
        // With no section the key is missing altogether, which differs from the false of a section
        // that lists zero layers.
        EXPECT_EQ(nullptr, IgcBag::GetAs<bool>(psd.bag(), IGC_KEY_ID(IgcKey_ImageHasLayers)));
    }
    {
        IgcFfPsd psd;
        // A layer block of 2 bytes that holds nothing but the count 0.
        open(Be32(2) + Be16(0), psd);
        EXPECT_FALSE(IgcBag::GetAs<bool>(psd.bag(), IGC_KEY_ID(IgcKey_ImageHasLayers))->value);
    }
    {
        // −3: three records, the second with a channel of 4 data bytes.
        std::string const entry = Be16(0) + Be32(6);
        // A negative count still means that many records, here three. The second is longer by its
        // channel entry and 4 extra bytes, so the third is found only if both are skipped
        // properly. The body is 2 + 34 + 44 + 34 + 6 = 120 bytes.
        std::string const body = Be16(uint16_t(-3)) + Layer() + Layer(1, entry, 4) + Layer() + Be16(0) + Zeros(4);
        IgcFfPsd psd;
        open(Be32(uint32_t(body.size())) + body, psd);
        EXPECT_TRUE(IgcBag::GetAs<bool>(psd.bag(), IGC_KEY_ID(IgcKey_ImageHasLayers))->value);
    }
    // The same count with the records cut short runs past the section.
    std::string const body = Be16(uint16_t(-3)) + Layer() + Layer();
    IgcFfPsd psd;
    ExpectThrow<IgcFfPsdEx_FileCorrupt>([&] { open(Be32(uint32_t(body.size())) + body, psd); });
}

TEST(IgcFfPsd, ResourcesGivePathsAndFlatnessInRange)
{
    std::string const square = [] {
        // Three corners at a quarter and three quarters of the image size. Each knot repeats its
        // anchor as both control points, which makes the sides straight.
        Fixed const a{One / 4, One / 4}, b{3 * One / 4, One / 4}, c{3 * One / 4, 3 * One / 4};
        std::string d = FillRecord() + LengthRecord(0, 3);
        for (Fixed const& p : {a, b, c})
            d += KnotRecord(2, p, p, p);
        return d;
    }();
    std::string const dpi = Block(1005, "", Resolution(150, 150));
    {
        Psd f;
        f.columns = 4;
        f.rows = 4;
        f.data = Zeros(48);
        // A path resource alone: the path is counted and found as an embedded path, but without a
        // clipping record it must not be taken for the clip path.
        f.resources = dpi + Block(2000, "A", square);
        IgcFfPsd psd;
        psd.open(Mem(f.bytes()).get(), nullptr);
        EXPECT_EQ(IgcFXY(150, 150), psd.dpi());
        EXPECT_EQ(1, IgcBag::GetAs<int>(psd.bag(), IGC_KEY_ID(IgcKey_ImagePathCount))->value);
        EXPECT_EQ(0, IgcFf_ClipPath(psd.bag()).len());
        EXPECT_NE(0, IgcFf_EmbeddedPath1(psd.bag()).len());
    }
    Psd f;
    f.columns = 4;
    f.rows = 4;
    f.data = Zeros(48);
    // The clipping record refers to path "A" by name and stands before the path itself, so the
    // name can be resolved only after the path resource has been read as well.
    f.resources = dpi + Block(2999, "", ClipInfo("A", Be32(0x199A))) + Block(2000, "A", square);
    IgcFfPsd psd;
    psd.open(Mem(f.bytes()).get(), nullptr);
    EXPECT_NE(0, IgcFf_ClipPath(psd.bag()).len());
    // The flatness value is left out of the bag, but the path still counts as the clip path.
    EXPECT_EQ(nullptr, IgcBag::GetAs<double>(psd.bag(), IGC_KEY_ID(IgcKey_ImageClipPathFlatness)));
}

// ---- Refusals.

TEST(IgcFfPsd, QuickTestNeedsTwentyEightBytesStarting8BPS)
{
    Psd f;
    f.data = Zeros(3);
    std::string const good = f.bytes();
    EXPECT_TRUE(IgcFfPsd::QuickFormatTest(Mem(good)));
    // The test file is cut to 27 bytes with its signature intact, so the length alone must make
    // the quick test say no.
    EXPECT_FALSE(IgcFfPsd::QuickFormatTest(Mem(good.substr(0, 27))));
    EXPECT_FALSE(IgcFfPsd::QuickFormatTest(Mem("8BPX" + good.substr(4))));
}

TEST(IgcFfPsd, OpenRefusesHeadersWithTheirMessages)
{
    // Starts from a valid file and applies one change, so that a refusal can be blamed on the
    // changed field.
    auto with = [](auto change) {
        Psd f;
        f.data = Zeros(3);
        change(f);
        return f.bytes();
    };
    struct Case {
        std::string bytes;
        // The full text expected. It names the offending value or mode, so the cases also tell
        // apart the checks that share one exception type.
        char const* what;
    } const cases[] = {
        {with([](Psd& f) { f.depth = 32; }), "Unsupported: Photoshop pixel depth: 32"},
        {with([](Psd& f) { f.mode = 9; }), "Unsupported: Photoshop pixel type: Lab color"},
        {with([](Psd& f) { f.mode = 2; }), "Unsupported: Photoshop pixel type: Indexed color"},
        {with([](Psd& f) { f.mode = 7; }), "Unsupported: Photoshop pixel type: Multichannel"},
        {with([](Psd& f) { f.mode = 8; }), "Unsupported: Photoshop pixel type: Duotone"},
        {with([](Psd& f) { f.mode = 5; }), "Unsupported: Photoshop pixel type: Unknown"},
        {with([](Psd& f) { f.mode = 12; }), "Unsupported: Photoshop pixel type: Unknown"},
        {with([](Psd& f) { f.channels = 25; }), "Unsupported: Photoshop channel count: 25"},
        {with([](Psd& f) { f.channels = 2; }), "Unsupported: Photoshop channel count: 2"},
        {with([](Psd& f) { f.channels = 0; }), "Unsupported: Photoshop channel count: 0"},
        {with([](Psd& f) { f.depth = 1; }), "Unsupported: Photoshop pixel depth 1 for RGB"},
        {with([](Psd& f) { f.mode = 0; f.depth = 16; f.channels = 1; }),
         "Unsupported: Photoshop pixel depth 16 for Bitmap"},
        {with([](Psd& f) { f.mode = 0; f.depth = 1; f.channels = 2; }),
         "Unsupported: Photoshop bitmap with 2 channels"},
        {with([](Psd& f) { f.columns = 65536; }), "Unsupported: Photoshop row of 65536 bytes"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcFfPsd psd;
        ExpectThrow<IgcFfPsdEx_Unsupported>([&] { psd.open(Mem(c.bytes).get(), nullptr); }, c.what);
    }
}

TEST(IgcFfPsd, NotPsdFilesAndShortFilesAreNotPsd)
{
    Psd f;
    f.data = Zeros(3);
    std::string v2 = f.bytes();
    // The version is a big-endian 16-bit number behind the 4-byte signature; offset 5 is its low
    // byte, which turns version 1 into 2.
    v2[5] = 2;
    IgcFfPsd a;
    ExpectThrow<IgcFfPsdEx_NotPsd>([&] { a.open(Mem(v2).get(), nullptr); },
                                   "File is not Photoshop format: mem.psd");
    IgcFfPsd b;
    // Caught by hand instead of with ExpectThrow, because the test also looks at the cause that
    // the exception carries.
    try {
        // 20 bytes end inside the 26-byte header. The signature is right, yet the file is still
        // reported as not Photoshop.
        b.open(Mem(f.bytes().substr(0, 20)).get(), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (IgcFfPsdEx_NotPsd* e) {
        // Exceptions are thrown as pointers. Adopting it first releases it on each way out of the
        // handler, also when the assertion below returns early.
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        EXPECT_STREQ("File is not Photoshop format: mem.psd", e->what());
        ASSERT_FALSE(e->cause().isNull());
        // The end-of-file error from the lower layer has to stay attached, so that a short file
        // can be told from a wrong one.
        EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(e->cause().get()));
    }
}

TEST(IgcFfPsd, HostileSectionsAndTablesAreRefusedBeforeAllocation)
{
    // Opens the file and asks for as many rows as an extent can name. A case passes whether open
    // or the read refuses it.
    auto open = [](std::string const& bytes) {
        IgcFfPsd psd;
        psd.open(Mem(bytes).get(), nullptr);
        (void)psd.readStripRas(IgcExtent(0, INT32_MAX), {});
    };
    Psd big;
    // With three channels the table of row counts alone would take about 12.9 GB, and the raw
    // planes about 6.4 GB, while the file has 16 bytes of data. The size must be checked against
    // the file before memory is reserved.
    big.rows = 0x7FFFFFFF;
    big.columns = 1;
    big.compression = 1;
    big.data = Zeros(16);
    ExpectThrow<IgcFfPsdEx_FileCorrupt>([&] { open(big.bytes()); });
    big.compression = 0;
    ExpectThrow<IgcFfPsdEx_FileCorrupt>([&] { open(big.bytes()); });
    Psd negative;
    negative.data = Zeros(3);
    std::string b = negative.bytes();
    // Offset 26 is the length of the colour data. 0xFFFFFFF0 would be -16 as a signed number and
    // could move the position backwards.
    b.replace(26, 4, Be32(0xFFFFFFF0));
    ExpectThrow<IgcFfPsdEx_FileCorrupt>([&] { open(b); });
    b = negative.bytes();
    // Offset 30 is the length of the resources, here far past the end of the file.
    b.replace(30, 4, Be32(0x7FFFFFFF));
    ExpectThrow<IgcFfPsdEx_FileCorrupt>([&] { open(b); });
    // Row counts that add up past the file.
    Psd counts;
    counts.compression = 1;
    counts.channels = 3;
    // One row in each of three channels. The counts add up to 65539 bytes, but only 6 follow the
    // table.
    counts.data = Be16(0xFFFF) + Be16(2) + Be16(2) + Zeros(6);
    ExpectThrow<IgcFfPsdEx_FileCorrupt>([&] { open(counts.bytes()); });
}

// Every cut, bit flip and extreme header byte of real files ends in success
// or an engine exception (ASan and UBSan watch the rest).
TEST_F(IgcFfPsdFiles, HostileCopiesEndInDefinedExceptions)
{
    std::vector<std::string> files;
    for (char const* make : {"-size 5x4 gradient:red-blue -depth 8 -compress RLE",
                             "-size 2x3 gradient: -colorspace Gray -depth 16 -compress RLE",
                             "-size 3x3 gradient:red-blue -alpha set -depth 8 -compress RLE"}) {
        std::string const p = path("h" + std::to_string(files.size()) + ".psd");
        IgcFfTestKit::ImageMagick(std::string(make) + " " + p);
        files.push_back(IgcFfTestKit::ReadAll(p));
    }
    for (std::string const& bytes : files)
        for (std::string const& copy : HostileCopies(bytes, 40))
            ExpectDefined([&] {
                IgcFfPsd psd;
                psd.open(Mem(copy).get(), nullptr);
                (void)psd.readStripRas(IgcExtent(0, psd.dim().y), {});
            });
}

// ---- Writing.

IgcSmartPointer<IgcBag> Request(IrsPixelType type, IgcXY dim, IgcFXY dpi = IgcFXY(72, 72), bool alpha = false)
{
    // The properties that create needs; by default 72 dpi and no alpha. Tests add further keys,
    // such as a profile or a clip path, to the bag returned.
    IgcSmartPointer<IgcBag> bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), type));
    bag->set(new IgcBagItemT_<IgcXY>(IGC_KEY_ID(IgcKey_ImageDim), dim));
    bag->set(new IgcBagItemT_<IgcFXY>(IGC_KEY_ID(IgcKey_ImageDpi), dpi));
    bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), alpha));
    return bag;
}

// A raster whose sample k of pixel (x, y) is f(x, y, k), alpha a(x, y) when
// given; 8- or 16-bit by the type.
template <class F>
IrsRas Make(IrsPixelType type, IgcRect rect, F f, std::function<unsigned(int, int)> a = {})
{
    // An empty function object converts to false, so leaving out the last argument also gives a
    // raster without an alpha plane.
    IrsRas r = IrsCreateNormal(IrsSpec(type, rect, 1.0), bool(a), false, IgcSmartPointer<IgcAllocator>());
    // The accessor works in buffer coordinates, which differ from image coordinates by the
    // raster's offset. The functions f and a are still called with image coordinates, so a band
    // starting at y = 16 sees y from 16 up.
    IgcRect const s(rect.mn() + r.offset(), rect.mx() + r.offset());
    // Taking the accessor as a generic parameter lets one loop serve 8-bit, 16-bit and alpha
    // samples. For alpha there is one sample per pixel, whatever the colour type. Values wider
    // than the sample keep only their low bits.
    auto fill = [&](auto acc, bool alpha) {
        acc.access(r.bufRawConst(), s, s.mn());
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                for (int k = 0; k < (alpha ? 1 : type.numComps()); ++k)
                    acc.ptr()[y * acc.incs().y + x * acc.incs().x + k] =
                        alpha ? a(x + rect.mn().x, y + rect.mn().y) : f(x + rect.mn().x, y + rect.mn().y, k);
        acc.unaccess();
    };
    if (type.depth() == 16)
        fill(IrsTAccessR<IgcDtBit16Id>(), false);
    else
        fill(IrsTAccessR<IgcDtBit8Id>(), false);
    r.buf()->setHasContents();
    if (a) {
        // The alpha plane is accessed as 8-bit even when the colours have 16 bits.
        fill(IrsTAccessR<IgcDtBit8Id>(true, false, true), true);
        r.buf()->setAlphaHasContents();
    }
    return r;
}

// Takes n bytes from offset at, where the offsets are those given by channelOffset.
std::string Plane(std::string const& file, int64_t at, int64_t n) { return file.substr(size_t(at), size_t(n)); }

TEST_F(IgcFfPsdFiles, ASmallRgbFileIsLaidOutByteForByte)
{
    // An empty file in memory, so its bytes can be looked at right after the strip is written,
    // with no closing step in between.
    auto const file = IgcFfMemFile::Make();
    IgcFfPsd psd;
    psd.create(file.get(), Request(IrsPixelType(RGB), IgcXY(3, 2)).get());
    psd.writeStrip(Make(IrsPixelType(RGB), IgcRect(IgcXY(0, 0), IgcXY(3, 2)),
                        [](int x, int y, int k) { return unsigned(10 * k + 3 * y + x); }));
    std::string const b = file->bytes;
    // 26 bytes of header, 4 of empty colour data, 4 + 28 of resources, 4 of empty layer section, 2
    // of compression word and 18 of samples make 86.
    ASSERT_EQ(86u, b.size());
    std::string const head = "8BPS" + Be16(1) + Zeros(6) + Be16(3) + Be32(2) + Be32(3) + Be16(8) + Be16(3) + Be32(0) +
                             Be32(28);
    EXPECT_EQ(head, b.substr(0, 34));
    // The resolution, id 1005, is the only resource when the request carries no profile or path.
    EXPECT_EQ((std::vector<int>{1005}), Ids(b.substr(34, 28)));
    EXPECT_EQ(Be32(0) + Be16(0), b.substr(62, 6));
    // The file is planar: all 6 samples of one component come before the next. The tens digit is
    // the component and the ones digit the pixel, which makes a mix-up easy to see.
    std::string planes;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 6; ++i)
            planes += char(10 * k + i);
    EXPECT_EQ(planes, b.substr(68));
    file->save(path("s.psd"));
    // Pillow returns the same samples pixel by pixel, so an outside reader agrees on the layout.
    EXPECT_EQ((std::vector<uint8_t>{0, 10, 20, 1, 11, 21, 2, 12, 22, 3, 13, 23, 4, 14, 24, 5, 15, 25}),
              PillowBytes(path("s.psd")));
}

TEST_F(IgcFfPsdFiles, AlphaIsTheLastPlaneAndPillowReadsItBack)
{
    auto const file = IgcFfMemFile::Make();
    IgcFfPsd psd;
    // Alpha has to be asked for here, because create fixes the channel count in the header before
    // it has seen a raster.
    psd.create(file.get(), Request(IrsPixelType(RGB), IgcXY(100, 50), IgcFXY(72, 72), true).get());
    EXPECT_EQ(4, psd.channelCount());
    EXPECT_EQ(32, psd.fileDepth());
    auto colour = [](int x, int y, int k) { return unsigned((x * 7 + y * 3 + k * 50) & 255); };
    auto alpha = [](int x, int y) { return unsigned((x + 2 * y) & 255); };
    // Bands in reverse order: each has its fixed place.
    for (int y = 40; y >= 0; y -= 10)
        psd.writeStrip(Make(IrsPixelType(RGB), IgcRect(IgcXY(0, y), IgcXY(100, y + 10)), colour, alpha));
    std::string const b = file->bytes;
    // channelOffset(0) is where the samples start, just behind the 2-byte compression word.
    int64_t const data = psd.channelOffset(0);
    EXPECT_EQ(Be16(0), b.substr(size_t(data - 2), 2));
    // Each plane is 100 * 50 = 5000 bytes and there are four. The file must end exactly there,
    // even though the last rows were written first.
    EXPECT_EQ(int64_t(b.size()), data + 4 * 5000);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(data + c * 5000, psd.channelOffset(c));
    std::string want;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            want += char(alpha(x, y));
    // The alpha plane is number 3, so it starts 15000 bytes into the samples.
    EXPECT_EQ(want, Plane(b, data + 3 * 5000, 5000));
    file->save(path("a.psd"));
    std::vector<uint8_t> const px = PillowBytes(path("a.psd"));
    ASSERT_EQ(20000u, px.size());
    // The first, an inner and the last pixel. Index 1234 is x = 34, y = 12.
    for (int i : {0, 1234, 4999}) {
        int const x = i % 100, y = i / 100;
        EXPECT_EQ((std::vector<uint8_t>{uint8_t(colour(x, y, 0)), uint8_t(colour(x, y, 1)), uint8_t(colour(x, y, 2)),
                                        uint8_t(alpha(x, y))}),
                  std::vector<uint8_t>(px.begin() + 4 * i, px.begin() + 4 * i + 4));
    }
}

TEST(IgcFfPsd, BgrAndCmykRastersAreWrittenAsTheFileStoresThemAndLeftAsTheyWere)
{
    {
        auto const file = IgcFfMemFile::Make();
        IgcFfPsd psd;
        psd.create(file.get(), Request(IrsPixelType(BGR), IgcXY(2, 1)).get());
        IrsRas const r = Make(IrsPixelType(BGR), IgcRect(IgcXY(0, 0), IgcXY(2, 1)),
                              [](int x, int, int k) { return unsigned(1 + k + 3 * x); });
        psd.writeStrip(r);
        // BGR pixels (1 2 3) (4 5 6): red is the third component.
        EXPECT_EQ(std::string("\x03\x06\x02\x05\x01\x04"), file->bytes.substr(file->bytes.size() - 6));
        // The writer must reorder in memory of its own. Swapping the components in the caller's
        // raster would change an image that may still be in use.
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6}), Samples(r));
    }
    auto const file = IgcFfMemFile::Make();
    IgcFfPsd psd;
    psd.create(file.get(), Request(IrsPixelType(CMYK), IgcXY(1, 1)).get());
    IrsRas const r = Make(IrsPixelType(CMYK), IgcRect(IgcXY(0, 0), IgcXY(1, 1)),
                          [](int, int, int k) { return k == 3 ? 255u : 0u; });
    psd.writeStrip(r);
    // The engine's 0 0 0 255 is stored inverted as FF FF FF 00, the reverse of what the reader
    // does, and the raster again keeps its values.
    EXPECT_EQ(std::string("\xFF\xFF\xFF\x00", 4), file->bytes.substr(file->bytes.size() - 4));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 255}), Samples(r));
}

TEST_F(IgcFfPsdFiles, SixteenBitFilesReadBackThroughImageMagick)
{
    auto const file = IgcFfMemFile::Make();
    IgcFfPsd psd;
    psd.create(file.get(), Request(IrsPixelType(RGB16), IgcXY(5, 3)).get());
    // Most samples have different high and low bytes, so swapped byte order would be noticed. The
    // largest is 4 * 13001 + 2 * 301 + 2 * 7 = 52620, which fits in 16 bits.
    auto f = [](int x, int y, int k) { return unsigned(x * 13001 + y * 301 + k * 7); };
    psd.writeStrip(Make(IrsPixelType(RGB16), IgcRect(IgcXY(0, 0), IgcXY(5, 3)), f));
    file->save(path("w.psd"));
    std::string const ref = IgcFfTestKit::ImageMagick(path("w.psd") + "[0] -depth 16 -endian MSB -compress none rgb:-");
    // 5 * 3 pixels of 3 samples of 2 bytes. A pixel takes 6 bytes, so component 2 of pixel 1 is at
    // bytes 10 and 11.
    ASSERT_EQ(90u, ref.size());
    for (int i = 0; i < 15; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(f(i % 5, i / 5, k) & 0xFFFF,
                      unsigned(uint8_t(ref[size_t(6 * i + 2 * k)]) << 8 | uint8_t(ref[size_t(6 * i + 2 * k + 1)])));
}

// Maps a type to the nearest one that is stored, in place. BGR keeps its name since only the
// planes are reordered on writing, and a type that passes here can still be refused by create, as
// GenericThree shows.
TEST(IgcFfPsd, AdjustPixelTypeGivesTheStoredTypes)
{
    struct Case {
        Irs::PixelTypeId in, out;
    } const cases[] = {
        {RGB16U, RGB16}, {BGR16, BGR16}, {CMYK16U, CMYK16}, {WB, BW},   {BW1, BW},     {xRGB, RGB},
        {RGBU, RGB},     {BGR, BGR},     {BW16U, BW16},     {CMYK, CMYK}, {GenericThree, GenericThree},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.in));
        IrsPixelType t(c.in);
        EXPECT_FALSE(IgcFfPsd::AdjustPixelType(t));
        EXPECT_EQ(IrsPixelType(c.out), t);
    }
    IrsPixelType index(Irs::Index);
    bool refused = false;
    try {
        IgcFfPsd::AdjustPixelType(index);
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        refused = true;
    }
    EXPECT_TRUE(refused);
    // A refused type must be left as it was, so a caller can go on with the value it passed in.
    EXPECT_EQ(IrsPixelType(Index), index);
    auto const file = IgcFfMemFile::Make();
    IgcFfPsd psd;
    ExpectThrow<IgcFfPsdEx_Unsupported>([&] { psd.create(file.get(), Request(IrsPixelType(GenericThree), IgcXY(2, 2)).get()); },
                                        "Unsupported: Photoshop pixel type: GenericThree");
    // Nothing may be written before the request has been accepted.
    EXPECT_TRUE(file->bytes.empty());
    // An image without pixels, whose strips would have no rows.
    for (IgcXY const dim : {IgcXY(0, 0), IgcXY(0, 3), IgcXY(3, 0)}) {
        IgcFfPsd none;
        std::string const what = "Unsupported: Photoshop image size " + std::to_string(dim.x) + " x " +
                                 std::to_string(dim.y);
        ExpectThrow<IgcFfPsdEx_Unsupported>(
            [&] { none.create(file.get(), Request(IrsPixelType(Irs::RGB), dim).get()); }, what.c_str());
        EXPECT_TRUE(file->bytes.empty());
    }
}

// The image-resource stream of a file we wrote (no colour mode data).
std::string ResourcesOf(std::string const& b)
{
    // Relies on the empty colour data: its length field ends at offset 30, the resource length is
    // at 30 to 33 and the stream starts at 34. The casts keep bytes of 0x80 and above from being
    // sign-extended.
    uint32_t const n = uint32_t(uint8_t(b[30])) << 24 | uint32_t(uint8_t(b[31])) << 16 |
                       uint32_t(uint8_t(b[32])) << 8 | uint8_t(b[33]);
    return b.substr(34, n);
}

TEST(IgcFfPsd, ResourcesCarryProfilesOfTheGroupAndFlatnessInRange)
{
    // The bytes only have to be carried along; nothing in this test needs them to form a real
    // profile.
    IgcSmartPointer<IgcBufBase> const icc = Buf("not really a profile, but bytes");
    struct Case {
        Irs::PixelTypeId original;
        // Whether the profile is written depends on the original type. One from a CMYK original
        // does not fit the RGB samples of this file and is left out; an RGB original or an unknown
        // one keeps it.
        bool written;
    } const cases[] = {{CMYK, false}, {RGB, true}, {Irs::NoPixelTypeId, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(Irs::Str(c.original));
        IgcSmartPointer<IgcBag> req = Request(IrsPixelType(RGB), IgcXY(4, 4));
        req->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImageOriginalPixelType), IrsPixelType(c.original)));
        req->set(new IgcBagItem_IgcBufBase_Ptr(IGC_KEY_ID(IgcKey_ImageIccProfile), icc));
        auto const file = IgcFfMemFile::Make();
        IgcFfPsd psd;
        psd.create(file.get(), req.get());
        // The resources are complete after create, so no strip has to be written to look at them.
        // Id 1039 is the ICC profile.
        std::vector<int> const ids = Ids(ResourcesOf(file->bytes));
        EXPECT_EQ(c.written, std::find(ids.begin(), ids.end(), 1039) != ids.end());
    }
    IgcSmartPointer<IgcBag> req = Request(IrsPixelType(RGB), IgcXY(4, 4));
    req->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), Polygon({{1, 1}, {3, 1}, {3, 3}}, "clip")));
    req->set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_ImageClipPathFlatness), 150));
    auto const file = IgcFfMemFile::Make();
    IgcFfPsd psd;
    psd.create(file.get(), req.get());
    // A flatness of 150 is out of range, so create must drop the key from its own bag as well as
    // leave the value out of the file.
    EXPECT_EQ(nullptr, IgcBag::GetAs<double>(psd.bag(), IGC_KEY_ID(IgcKey_ImageClipPathFlatness)));
    // Without this flag the loop would pass silently if the clipping record were missing.
    bool seen = false;
    for (Parsed const& p : Split(ResourcesOf(file->bytes)))
        if (p.id == 2999) {
            seen = true;
            // The record starts with the path name behind a length byte. The flatness is the 4
            // bytes after the name, and zeros stand for none.
            size_t const n = uint8_t(p.data[0]);
            EXPECT_EQ(Zeros(4), p.data.substr(1 + n, 4));
        }
    EXPECT_TRUE(seen);
    // And it reads back as a clipping path without flatness.
    psd.writeStrip(Make(IrsPixelType(RGB), IgcRect(IgcXY(0, 0), IgcXY(4, 4)), [](int, int, int) { return 9u; }));
    IgcFfPsd back;
    back.open(file.get(), nullptr);
    EXPECT_NE(0, IgcFf_ClipPath(back.bag()).len());
}

// ---- In place.

class IgcFfPsdInPlace : public IgcFfScratch {
protected:
    std::string make(char const* args)
    {
        // The counter gives each file made within one test a name of its own.
        std::string const p = path("p" + std::to_string(n_++) + ".psd");
        IgcFfTestKit::ImageMagick(std::string(args) + " " + p);
        return p;
    }
    int n_ = 0;
};

TEST_F(IgcFfPsdInPlace, CompressedFilesAreRefused)
{
    std::string const p = make("-size 8x8 gradient:red-blue -depth 8 -compress RLE");
    IgcFfPsd psd;
    psd.open(OpenRead(p).get(), nullptr);
    // Packed rows differ in length, so a changed row might not fit into the place of the old one.
    // The refusal comes from setWriteable, before anything is written.
    ExpectThrow<IgcFfPsdEx_Unsupported>([&] { psd.setWriteable(); }, "Unsupported: Photoshop compressed save");
}

TEST_F(IgcFfPsdInPlace, ABandWrittenBackChangesExactlyItsRowsOfEveryPlane)
{
    // Uncompressed on purpose, so that each row has a fixed place. A plane is 20 * 40 = 800 bytes.
    std::string const p = make("-size 20x40 plasma:fractal -seed 5 -depth 8 -compress None");
    std::string const before = IgcFfTestKit::ReadAll(p);
    {
        IgcFfPsd psd;
        psd.open(OpenRead(p).get(), nullptr);
        NoThrow([&] { psd.setWriteable(); });
        // Replaces rows 16 to 31 only. The largest value is 19 + 31 + 120 = 170, so nothing wraps.
        psd.writeStrip(Make(IrsPixelType(RGB), IgcRect(IgcXY(0, 16), IgcXY(20, 32)),
                            [](int x, int y, int k) { return unsigned(x + y + 60 * k); }));
        int64_t const plane0 = psd.channelOffset(0);
        // The writer is still alive here, so the new bytes must have reached the file through
        // writeStrip itself.
        std::string const after = IgcFfTestKit::ReadAll(p);
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < after.size(); ++i) {
            int64_t const rel = int64_t(i) - plane0;
            // Turns a file offset into plane and row, with -1 for what lies before the samples.
            // Offset 1145 is plane 1, row 17, column 5, and should hold 5 + 17 + 60 = 82. Bytes
            // outside the band must be equal to those read before.
            int const c = rel < 0 ? -1 : int(rel / 800), row = rel < 0 ? -1 : int(rel % 800 / 20);
            if (c >= 0 && row >= 16 && row < 32) {
                int const x = int(rel % 20);
                ASSERT_EQ(uint8_t(x + row + 60 * c), uint8_t(after[i])) << i;
            } else {
                ASSERT_EQ(before[i], after[i]) << i;
            }
        }
    }
}

TEST_F(IgcFfPsdInPlace, RefusedCasesLeaveTheFileAsItWas)
{
    // A depth-1 bitmap, two extra channels, 16-bit samples into an 8-bit file
    // and no alpha into a file with one.
    Psd bitmap;
    bitmap.mode = 0;
    bitmap.depth = 1;
    bitmap.channels = 1;
    bitmap.columns = 8;
    bitmap.data = "\x5A";
    Psd extras;
    extras.mode = 1;
    extras.channels = 3;
    extras.data = "abc";
    Psd grey;
    grey.mode = 1;
    grey.channels = 1;
    grey.data = "a";
    Psd greyAlpha = grey;
    greyAlpha.channels = 2;
    greyAlpha.data = "ab";
    struct Case {
        std::string bytes;
        // Tells which step refuses. The bitmap and the file with two extra channels fail at
        // setWriteable from the header alone; the other two are writeable, and only the raster
        // given to writeStrip does not fit.
        bool refusedBySetWriteable;
        // Stays empty where setWriteable already refuses, since writeStrip is not reached then.
        IrsRas raster;
        char const* what;
    } const cases[] = {
        {bitmap.bytes(), true, {}, "Unsupported: Photoshop bitmap save"},
        {extras.bytes(), true, {}, "Unsupported: Photoshop save into 3 channels"},
        {grey.bytes(), false, Make(IrsPixelType(BW16), IgcRect(IgcXY(0, 0), IgcXY(1, 1)), [](int, int, int) { return 7u; }),
         "Unsupported: Photoshop save from 16-bit samples into 8-bit channels"},
        {greyAlpha.bytes(), false, Make(IrsPixelType(BW), IgcRect(IgcXY(0, 0), IgcXY(1, 1)), [](int, int, int) { return 7u; }),
         "Unsupported: Photoshop save without alpha into a file with an extra channel"},
    };
    int i = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const p = path("r" + std::to_string(i++) + ".psd");
        IgcFfTestKit::WriteAll(p, c.bytes);
        {
            // Lives in a block of its own, so the comparison below also covers anything that would
            // be written when the object is destroyed.
            IgcFfPsd psd;
            psd.open(OpenRead(p).get(), nullptr);
            if (c.refusedBySetWriteable) {
                ExpectThrow<IgcFfPsdEx_Unsupported>([&] { psd.setWriteable(); }, c.what);
            } else {
                NoThrow([&] { psd.setWriteable(); });
                ExpectThrow<IgcFfPsdEx_Unsupported>([&] { psd.writeStrip(c.raster); }, c.what);
            }
        }
        EXPECT_EQ(c.bytes, IgcFfTestKit::ReadAll(p));
    }
}

}  // namespace
