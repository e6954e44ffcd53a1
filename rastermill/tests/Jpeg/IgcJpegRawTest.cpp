// Raw-data decoding with the engine's expansion, bit for bit against djpeg,
// and the converters of the engine's colour spaces.

#include "JpegTestKit.h"

using namespace JpegTestKit;

namespace {

// One row of the expansion test. The option string does double duty: it goes to cjpeg, and it is
// compared with "-grayscale" to choose the expected component count, so that spelling has to match
// exactly.
struct Case {
    char const* cjpeg;
    int w, h;
};

}  // namespace

class JpegRaw : public IgcFfScratch {};

TEST_F(JpegRaw, ExpansionEqualsDjpegWithoutSmoothing)
{
    // Odd sizes leave the last chroma sample covering a single column or row: at 2x2, 301 luma
    // columns share 151 chroma samples. 16x16 fills one 2x2 MCU exactly, and 1x1 is almost
    // entirely padding.
    Case const cases[] = {
        {"-sample 1x1", 301, 203}, {"-sample 2x1", 301, 203}, {"-sample 2x2", 301, 203},
        {"-grayscale", 301, 203},  {"-sample 2x2", 16, 16},   {"-sample 2x1", 17, 9},
        {"-sample 2x2", 1, 1},
    };
    for (Case const& k : cases) {
        // The picture has three components even for the grey case; cjpeg does the reduction to
        // grey. The width serves as the seed.
        WriteAll(path("in.ppm"), Pnm(k.w, k.h, 3, unsigned(k.w)));
        IgcFfTestKit::Tool("/usr/bin/cjpeg",
                           std::string(k.cjpeg) + " -dct int -outfile " + path("in.jpg") + " " + path("in.ppm"));
        std::string const stream = IgcFfTestKit::ReadAll(path("in.jpg"));
        for (int denom : {1, 2, 4, 8}) {
            // The switches have to mirror what RawDecode sets: no fancy upsampling, the integer
            // DCT and the same scale. A difference in one of them would change samples before the
            // expansion is even compared.
            std::string const ref = PnmPixels(IgcFfTestKit::Tool(
                "/usr/bin/djpeg", "-nosmooth -dct int -scale 1/" + std::to_string(denom) + " " + path("in.jpg")));
            int comps = 0;
            std::string const ours = RawDecode(stream, denom, comps);
            EXPECT_EQ(std::string(k.cjpeg) == "-grayscale" ? 1 : 3, comps);
            ASSERT_EQ(ref.size(), ours.size()) << k.cjpeg << " " << k.w << "x" << k.h << " 1/" << denom;
            // Comparing inside EXPECT_TRUE keeps gtest from printing both pixel strings, which
            // reach 301 * 203 * 3 = 183309 bytes.
            EXPECT_TRUE(ref == ours) << k.cjpeg << " " << k.w << "x" << k.h << " 1/" << denom;
        }
    }
}

TEST_F(JpegRaw, ConvertersOfTheEngineSpaces)
{
    // A range-limit table of the test's own: clamps -256 .. 767.
    std::vector<JSAMPLE> rangeStore(1024);
    for (int i = 0; i < 1024; ++i)
        rangeStore[size_t(i)] = JSAMPLE(std::clamp(i - 256, 0, 255));
    // The converters index with values that may be negative, so the pointer starts 256 entries in:
    // range[-1] reads entry 255 and gives 0, range[300] reads entry 556 and gives 255.
    JSAMPLE const* const range = rangeStore.data() + 256;

    {
        // With zero samples no product contributes, so the result shows the constant offsets
        // alone: red and blue end at the floor of 0, green at 227.
        JSAMPLE const y[1] = {0}, c1[1] = {0}, c2[1] = {0};
        JSAMPLE const* const in[3] = {y, c1, c2};
        JSAMPLE out[3];
        photo_ycc_rgb_convert(in, out, 1);
        EXPECT_EQ(0, out[0]);
        EXPECT_EQ(227, out[1]);
        EXPECT_EQ(0, out[2]);
    }
    {
        // Alpha 0 has to give white whatever the grey is, and alpha 255 has to return the grey
        // unchanged, here 200.
        JSAMPLE const g[2] = {0, 200}, a[2] = {0, 255};
        JSAMPLE out[2];
        grayscale_plus_alpha_convert(range, g, a, out, 2);
        EXPECT_EQ(255, out[0]);
        EXPECT_EQ(200, out[1]);
    }
    {
        // Y 255 and neutral chroma: every output is A' itself.
        JSAMPLE const y[2] = {255, 255}, cb[2] = {128, 128}, cr[2] = {128, 128}, a[2] = {43, 255};
        JSAMPLE const* const in[4] = {y, cb, cr, a};
        JSAMPLE out[6];
        ycc_plus_alpha_rgb_convert(range, in, out, 2);
        EXPECT_EQ(211, out[0]);  // trunc((1 - 43/255) * 255) = 211, not 212
        EXPECT_EQ(211, out[1]);
        EXPECT_EQ(211, out[2]);
        // At alpha 255 the factor is 1 - 255/255 = 0, so the same luma gives 0.
        EXPECT_EQ(0, out[3]);
    }
    {
        // Alpha 0 over white; alpha 255 is the plain conversion.
        JSAMPLE const y[2] = {100, 100}, c1[2] = {150, 150}, c2[2] = {140, 140}, a[2] = {0, 255};
        JSAMPLE const* const in4[4] = {y, c1, c2, a};
        JSAMPLE out[6];
        photo_ycc_plus_alpha_rgb_convert(in4, out, 2);
        JSAMPLE const* const in3[3] = {y, c1, c2};
        JSAMPLE plain[3];
        // One pixel is enough: both columns hold the same samples, so this plain result is what
        // the opaque second pixel must equal.
        photo_ycc_rgb_convert(in3, plain, 1);
        EXPECT_EQ(255, out[0]);
        EXPECT_EQ(255, out[1]);
        EXPECT_EQ(255, out[2]);
        EXPECT_EQ(plain[0], out[3]);
        EXPECT_EQ(plain[1], out[4]);
        EXPECT_EQ(plain[2], out[5]);
    }
    // The tone table is clamped on both sides.
    EXPECT_EQ(0, IgcJpeg_PhotoTone(-100000));
    EXPECT_EQ(255, IgcJpeg_PhotoTone(616));
    EXPECT_EQ(255, IgcJpeg_PhotoTone(100000));
    // An index inside the table shows that the curve is not the identity: 101 gives 128.
    EXPECT_EQ(128, IgcJpeg_PhotoTone(101));
}

TEST_F(JpegRaw, MergedPhotoYccSumsPerChromaSample)
{
    // The worked sums for one chroma pair and two luma samples.
    JSAMPLE const y[3] = {10, 200, 90}, c1[2] = {120, 30}, c2[2] = {160, 220};
    JSAMPLE out[9];
    merged_upsample_photo_ycc_row(y, c1, c2, out, 3);
    for (int x = 0; x < 3; ++x) {
        int const c = x / 2;
        // Each sum is cut to an int before the luma is added, and the order matters. For column 0,
        // red chroma is 41.93 and luma 13.59: cut separately they give 41 + 13 = 54, while adding
        // first would give 55.
        int const cred = int(c2[c] * 1.8218683 - 249.571);
        int const cgreen = int(c1[c] * -0.4303340398 - c2[c] * 0.9273309647 + 194.143999);
        int const cblue = int(c1[c] * 2.2182167 - 345.94);
        int const l = int(y[x] * 1.3585558);
        EXPECT_EQ(IgcJpeg_PhotoTone(l + cred), out[3 * x]);
        EXPECT_EQ(IgcJpeg_PhotoTone(l + cgreen), out[3 * x + 1]);
        EXPECT_EQ(IgcJpeg_PhotoTone(l + cblue), out[3 * x + 2]);
    }
}

TEST_F(JpegRaw, UnsupportedConversionAndBadComponentCountAreLibraryErrors)
{
    WriteAll(path("in.ppm"), Pnm(16, 16, 3));
    IgcFfTestKit::Tool("/usr/bin/cjpeg", "-outfile " + path("in.jpg") + " " + path("in.ppm"));
    std::string const stream = IgcFfTestKit::ReadAll(path("in.jpg"));
    struct K {
        int in, out;
        char const* text;
    };
    // A null text marks the pair that must succeed. The other two ask for a target that has no
    // converter, and for a two-component space on a three-component stream.
    for (K const k : {K{IGCJ_YCbCr, IGCJ_CMYK, "Unsupported color conversion request"},
                      K{JCS_GRAYSCALE_ALPHA, IGCJ_GRAYSCALE, "Bogus JPEG colorspace"},
                      K{JCS_PHOTOYCC, IGCJ_RGB, nullptr}}) {
        IgcJpegDecompress d;
        RecordingErr err;
        ReadHeader(d, err, stream);
        d.igc_jpeg_color_space = k.in;
        d.igc_out_color_space = k.out;
        try {
            EXPECT_EQ(3, IgcJpeg_RawOutComponents(&d));
            // Reached when no error was raised, so it also fails a case that expected a message.
            EXPECT_EQ(nullptr, k.text);
        } catch (IgcEx_LogicError* e) {
            ASSERT_NE(nullptr, k.text);
            EXPECT_NE(nullptr, std::strstr(e->what(), k.text)) << e->what();
            IgcAdopt(e);
        }
        IgcJpeg_DestroyDecompress(&d);
    }
}
