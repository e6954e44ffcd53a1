// Deflate: libtiff's files (both labels, the predictor, both byte orders,
// strips and tiles), ours read by libtiff, the output buffer, and strips
// that end early.

#include "IgcTiffCodecKit.h"

#include "IgcTiff/IgcTiffException.h"

#include <zlib.h>

#include <memory>

namespace {

using namespace IgcTiffCodecKit;

struct Case {
    char const* name;
    int bits, channels;
    bool tiled;
    bool predictor;
    bool big;
};

Case const Cases[] = {
    {"grey8_strips_le", 8, 1, false, false, false}, {"rgb8_strips_pred_be", 8, 3, false, true, true},
    {"rgb8_tiles_pred_le", 8, 3, true, true, false}, {"grey16_strips_pred_be", 16, 1, false, true, true},
    {"rgb16_tiles_pred_be", 16, 3, true, true, true}, {"grey16_tiles_le", 16, 1, true, false, false},
};

// GoogleTest finds this by its argument and shows the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(Case const& c, std::ostream* os)
{
    *os << c.name;
}

class IgcTiffDeflateTool : public Scratch, public ::testing::WithParamInterface<Case> {};

TEST_P(IgcTiffDeflateTool, LibtiffFilesDecodeUnderBothLabels)
{
    Case const& c = GetParam();
    // Neither 45 nor 37 is a multiple of 16, so the last strip has 5 rows, and the tiles, 3 across
    // and 3 down, reach past the image on the right and at the bottom.
    Image const im = Pattern(45, 37, c.channels, c.bits, 6);
    Layout const l{c.tiled, 16};
    // With tiffcp, zip:2 means Deflate with horizontal differencing, and -B or -L picks the byte
    // order.
    std::string const zip = tiffOf(im, "zip.tif", std::string(" -c zip") + (c.predictor ? ":2" : "") +
                                                      (c.big ? " -B" : " -L") + LayoutOptions(l));
    std::string const none = path("none.tif"), relabelled = path("32946.tif");
    Shell("tiffcp -c none -L" + LayoutOptions(l) + " " + zip + " " + none);
    // libtiff resets the Predictor when the scheme changes: set it again.
    Shell("cp " + zip + " " + relabelled + " && tiffset -s 259 32946 " + relabelled + " 2>/dev/null");
    if (c.predictor)
        Shell("tiffset -s 317 2 " + relabelled + " 2>/dev/null");
    // libtiff's uncompressed copy is the reference. It is first held against the source with the
    // tile padding cleared; then our decoding under either label must equal it, padding included.
    std::vector<unsigned char> const want = DecodeFile(none);
    EXPECT_EQ(Pieces(im, l), InImage(want, im, l));
    EXPECT_EQ(want, DecodeFile(zip));
    EXPECT_EQ(want, DecodeFile(relabelled));
}

TEST_P(IgcTiffDeflateTool, OursDecodeInLibtiff)
{
    Case const& c = GetParam();
    Image const im = Pattern(45, 37, c.channels, c.bits, 8);
    // Strips of 6 rows leave a last strip of a single row, as 37 is 6 * 6 + 1.
    Layout const l{c.tiled, c.tiled ? 16 : 6};
    for (unsigned compression : {8u, 32946u}) {
        SCOPED_TRACE(compression);
        // Names of their own: the engine keeps files it has opened.
        std::string const ours = path("ours" + std::to_string(compression) + ".tif");
        std::string const none = path("none" + std::to_string(compression) + ".tif");
        WriteOurs(ours, im, l, compression, 1, c.big);
        // libtiff knows 32946 as well.
        Shell("tiffcp -c none -L" + LayoutOptions(l) + " " + ours + " " + none);
        // libtiff may fill the padding of its copy as it likes, so InImage clears it here. Our own
        // file is compared directly below, since Pieces wrote zeros there.
        EXPECT_EQ(Pieces(im, l), InImage(DecodeFile(none), im, l));
        EXPECT_EQ(Pieces(im, l), DecodeFile(ours));
    }
}

// The names become part of the test names, so they must differ and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, IgcTiffDeflateTool, ::testing::ValuesIn(Cases),
                         [](auto const& info) { return std::string(info.param.name); });

class IgcTiffDeflate : public StreamScratch {};

TEST_F(IgcTiffDeflate, WrittenStripsCarryNoDifferencing)
{
    Image const im = Pattern(30, 4, 3, 8, 2);
    std::string const ours = path("ours.tif");
    // Predictor 2 is asked for, and one strip of 4 rows holds the whole image. Inflating the raw
    // strip with zlib alone must give the source bytes, where differenced rows would give
    // differences.
    WriteOurs(ours, im, Layout{false, 4}, 8, 2, false);
    tiff_ = Open(ours);
    IgcTiffDir* d = tiff_->dir(0);
    std::vector<unsigned char> raw(d->stripByteCounts_[0]);
    d->readRawStrip(0, raw.data(), int(raw.size()));
    std::vector<unsigned char> plain(im.bytes.size());
    uLongf len = uLongf(plain.size());
    ASSERT_EQ(Z_OK, uncompress(plain.data(), &len, raw.data(), uLong(raw.size())));
    EXPECT_EQ(im.bytes, plain);
}

TEST_F(IgcTiffDeflate, OutputBufferGrowsToTheBound)
{
    struct Case {
        // A row of 10000 bytes starts with a buffer of that size, which must have grown by 22 once
        // the strip is encoded, as deflated data can be longer than its input. For 100 bytes the
        // minimum of 8192 is already enough.
        uint32_t width;
        int bufferSize;
    } const cases[] = {{10000, 10022}, {100, 8192}};
    std::vector<unsigned char> data(10000, 3);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.width);
        tiff_ = Fresh("buf" + std::to_string(c.width) + ".tif");
        IgcTiffDir* d = tiff_->append();
        uint32_t const bits = 8;
        d->imageWidth_.set(c.width);
        d->imageLength_.set(1);
        d->bitsPerSample_.setArray(1, &bits);
        d->rowsPerStrip_.set(1);
        d->compression_.set(8);
        std::unique_ptr<IgcTiffCompressor> codec(d->createCompressor());
        // The codec is driven by hand here, so the buffer and curStrip_ must be set before the
        // encode steps.
        codec->writeBufferSetup();
        EXPECT_EQ(c.width > 8192 ? int(c.width) : 8192, codec->rawDataSize_);
        codec->curStrip_ = 0;
        ASSERT_TRUE(codec->tif_preencode());
        ASSERT_TRUE(codec->tif_encodestrip(data.data(), int(c.width), 0));
        EXPECT_EQ(c.bufferSize, codec->rawDataSize_);
    }
}

TEST_F(IgcTiffDeflate, TruncatedStripFails)
{
    Image const im = Pattern(40, 10, 1, 8, 1);
    std::string const ours = path("ours.tif");
    WriteOurs(ours, im, Layout{false, 10}, 8, 1, false);
    std::string bytes = IgcTiffTestKit::ReadAll(ours);
    TiffReader r(bytes);
    uint32_t const ifd = r.first();
    // StripByteCounts: half the stored stream.
    for (uint32_t i = 0; i < r.u16(ifd); ++i) {
        uint32_t const at = ifd + 2 + 12 * i;
        if (r.u16(at) == 279) {
            // The file was written little-endian, so the low byte goes first: 300 becomes 2C 01 00
            // 00.
            uint32_t const n = r.u32(at + 8) / 2;
            for (int k = 0; k < 4; ++k)
                bytes[at + 8 + uint32_t(k)] = char((n >> (8 * k)) & 0xFF);
        }
    }
    tiff_ = OpenBytes(bytes, "/cut.tif");
    std::vector<unsigned char> back(im.bytes.size());
    EXPECT_EQ("Decompress failed on file: /cut.tif",
              ThrownText([&] { tiff_->dir(0)->readEncodedStrip(0, back.data(), int(back.size())); }));
    // Noise is refused the same way.
    tiff_ = OpenBytes(OneStrip(false, 40, 10, 8, 8, "\x78\x9C garbage"), "/noise.tif");
    // 78 9C is a valid zlib header, so it is the data behind it that has to be refused.
    EXPECT_EQ("Decompress failed on file: /noise.tif",
              ThrownText([&] { tiff_->dir(0)->readEncodedStrip(0, back.data(), int(back.size())); }));
}

}  // namespace
