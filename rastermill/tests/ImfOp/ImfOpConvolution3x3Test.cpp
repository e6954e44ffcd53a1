// The 3x3 convolution against its rule written out here (edges replicated,
// truncating division, clamping), the published worked values, libvips as an
// outside oracle for the divisor-1 kernels, the types it leaves alone, the
// indexed refusal, scales and the node-chain text.

#include "ImfOpTestKit.h"
#include "IrsTestThrown.h"

#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_Convolution3x3.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace ImfOpTest;
using K = IgcConvolution3x3;

// Rectangles are half open: Box(5, 5) holds the pixels 0 to 4 in both directions.
IgcRect Box(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// The rule, from the published steps: the source sample at (x + i, y + j)
// with coordinates held to the image (edge replication), weighted by
// k[(j + 1) * 3 + i + 1], summed in 64 bits, divided truncating toward zero,
// offset, clamped to the sample range. The pad keeps the source's value.
double Want(IrsRasConst const& src, K const& k, int x, int y, int c)
{
    IrsPixelType const t = src.bufRawConst()->pixelType();
    // A pad component is not convolved, so its expected value is the source sample at the same
    // place.
    if (Irs::SemanticsOf(t.comp(c)) == Irs::SemPad)
        return Sample(src, x, y, c);
    IgcRect const r = src.rect();
    int64_t sum = 0;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            // The upper corner is exclusive, hence the - 1: in a 13 pixel row, x = 12 with i = 1
            // asks for column 13 and gets column 12 again.
            int const u = std::clamp(x + i, r.mn().x, r.mx().x - 1);
            int const v = std::clamp(y + j, r.mn().y, r.mx().y - 1);
            // 64 bits are enough for every int kernel: nine products of at most 2^31 * 65535 add
            // up to about 1.3e15.
            sum += int64_t(k.k[(j + 1) * 3 + i + 1]) * int64_t(Sample(src, u, v, c));
        }
    // Integer division in C++ drops the fraction toward zero, so -7 / 4 is -1 and not -2. The
    // offset is added after the division and is not scaled by it.
    int64_t const value = sum / k.divisor + k.offset;
    int64_t const max = t.datatype() == IgcDtBit16Id ? 65535 : 255;
    return double(std::clamp<int64_t>(value, 0, max));
}

// The convolution of the whole of in, through the graph.
IrsRas Convolve(IrsRasConst const& in, K const& k)
{
    // The anchor is frozen before the operation is attached to it, and only then can the graph be
    // rendered.
    ImfAnchor_SmallRas::Ptr const a = Anchor(in);
    a->freeze();
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(k);
    op->attach(a.get());
    return RenderAll(*op);
}

// A one-component raster from rows of samples.
IrsRas Grey(Irs::PixelTypeId type, std::vector<std::vector<int>> const& rows)
{
    // Needs at least one row, and rows as long as the first one, since the width is read from
    // rows[0].
    int const h = int(rows.size()), w = int(rows[0].size());
    IrsRas const r = IrsCreateStandard(IrsSpec(IrsPixelType(type), Box(w, h), 1.0), nullptr);
    // Each sample is filled as a rectangle of one pixel, which serves the 8-bit and the 16-bit
    // type without touching their memory layout.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            r.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), rows[y][x], 0, 0, 0, 0);
    return r;
}

std::vector<std::vector<int>> Flat(int w, int h, int v) { return std::vector<std::vector<int>>(h, std::vector<int>(w, v)); }
// The odd pixel sits at (w / 2, h / 2), which is (2, 2) in a 5 by 5 raster. WorkedValues reads its
// result at the same halved coordinates.
std::vector<std::vector<int>> Spot(int w, int h, int around, int centre)
{
    auto rows = Flat(w, h, around);
    rows[h / 2][w / 2] = centre;
    return rows;
}

class ImfOpConvolution3x3Graph : public GraphTest {};

TEST_P(ImfOpConvolution3x3Graph, WorkedValues)
{
    // With 7 under the centre coefficient the sum is -7; -7 / 4 gives -1, and the offset makes it
    // 9. Rounding down instead would give -2 and so 8.
    K const offsetTen{{0, 0, 0, 0, -1, 0, 0, 0, 0}, 4, 10};
    // The marker for "every pixel" is -1 because 0 is a real result of some cases. Where centre is
    // used, all is ignored.
    struct Case {
        char const* name;
        IrsRas in;
        K kernel;
        int centre;  // the centre pixel's result; -1: every pixel
        int all;     // every pixel's result when centre is -1
    } const cases[] = {
        {"flat 90 under Blur", Grey(Irs::WB, Flat(7, 5, 90)), K::Blur(), -1, 90},
        {"flat 90 under LaplacianEdge", Grey(Irs::WB, Flat(7, 5, 90)), K::LaplacianEdge(0), -1, 0},
        {"200 among 100s under Sharpen", Grey(Irs::WB, Spot(5, 5, 100, 200)), K::Sharpen(), 255, 0},
        {"0 among 255s under Sharpen", Grey(Irs::WB, Spot(5, 5, 255, 0)), K::Sharpen(), 0, 0},
        {"sum 17 under LowPass", Grey(Irs::WB, Spot(5, 5, 0, 17)), K::LowPass(0), 1, 0},
        {"sum -7, divisor 4, offset 10", Grey(Irs::WB, Spot(5, 5, 0, 7)), offsetTen, 9, 0},
        {"16-bit flat 40000 under Blur", Grey(Irs::WB16, Flat(6, 4, 40000)), K::Blur(), -1, 40000},
        {"16-bit 60000 among 50000s under Sharpen", Grey(Irs::WB16, Spot(5, 5, 50000, 60000)), K::Sharpen(), 65535, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsRas const out = Convolve(c.in, c.kernel);
        // The flat images are checked at every pixel, borders included: replicated edges keep a
        // flat image flat, while zeros beyond the border would darken the outer pixels under Blur.
        if (c.centre < 0) {
            EXPECT_TRUE(EverySample(out, [&](int, int, int, double v) { return v == c.all; }));
        } else {
            IgcXY const mid(c.in.rect().mx().x / 2, c.in.rect().mx().y / 2);
            EXPECT_EQ(Sample(out, mid.x, mid.y, 0), c.centre);
        }
    }
}

TEST_P(ImfOpConvolution3x3Graph, EveryConvolvedTypeFollowsTheRule)
{
    // Sums beyond 32 bits, a negative divisor and a large offset besides the
    // catalogue's shapes.
    K const wide{{2000000000, 0, 0, 0, 1, 0, 0, 0, -2000000000}, 3000000, -7};
    // The coefficients add up to 35, so a flat area of 30 gives 1050 / -3 = -350 and, with the
    // offset, 50. A flat area of 100 gives -1166 + 400 and is clamped to 0.
    K const negative{{1, 2, 3, 4, -5, 6, 7, 8, 9}, -3, 400};
    // Sums of bytes beyond 16 bits, too.
    K const heavy{{100, 0, 0, 0, 100, 0, 0, 0, 100}, 7, 0};
    // Under wide, a difference of 1 between the two opposite corners already gives 2000000000 /
    // 3000000 = 666, then 659, which clamps to 255 in an 8-bit type. Under heavy, three samples of
    // 255 add up to 76500, more than 65535.
    K const kernels[] = {K::Sharpen(), K::LowPass(3), K::EmbossingEffects(5), wide, negative, heavy};
    char const* const types[] = {"RGB",   "BGR",         "xRGB",       "CMYK",          "CMYK228",   "BW",     "WB",
                                 "RGB16", "CMYK16",      "GenericFive", "GenericSix", "GenericFive16", "RGBUAlpha",
                                 "RGBAlpha"};
    for (char const* type : types) {
        // The raster is smaller than a tile, so this test is about types and kernels; tile seams
        // have their own test below.
        IrsRas const in = MakeFixture(type, Box(13, 9));
        for (K const& k : kernels) {
            SCOPED_TRACE(::testing::Message() << type << " divisor " << k.divisor);
            IrsRas const out = Convolve(in, k);
            EXPECT_TRUE(EverySample(out, [&](int x, int y, int c, double v) { return v == Want(in, k, x, y, c); }));
            // Alpha is the source's, bit for bit.
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 13; ++x)
                    ASSERT_EQ(AlphaSample(out, x, y), AlphaSample(in, x, y));
        }
    }
}

// Every convolved tile, and every tile converted from one of them to another
// type, is the rule's: no sample is left as the tile's new memory held it
// (the affine tile tests set the pattern new memory holds).
TEST(ImfOpConvolution3x3, EveryTileAndItsConversionFollowTheRule)
{
    Module m(0);
    IrsRas const in = MakeFixture("RGB", Box(300, 200));
    ImfAnchor_SmallRas::Ptr const a = Anchor(in);
    a->freeze();
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(K::Sharpen());
    op->attach(a.get());
    IrsRas const want = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), Box(300, 200), 1.0), nullptr);
    // The expected image is computed over the whole source, not tile by tile. A pixel at a tile's
    // edge therefore has its real neighbours from the next tile, and a tile that replicated its
    // own border would differ here.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            want.fill(IgcRect(IgcXY(x, y), IgcXY(x + 1, y + 1)), int(Want(in, K::Sharpen(), x, y, 0)),
                      int(Want(in, K::Sharpen(), x, y, 1)), int(Want(in, K::Sharpen(), x, y, 2)), 0, 0);
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 3; ++tx) {
            SCOPED_TRACE(::testing::Message() << "tile " << tx << "," << ty);
            // The last tiles are cut to the image: tx = 2 covers 256 to 300 and ty = 1 covers 128
            // to 200.
            IgcRect const R(IgcXY(tx * 128, ty * 128), IgcXY(std::min(300, tx * 128 + 128), std::min(200, ty * 128 + 128)));
            IrsRas const tile = RenderTile(*op, tx, ty);
            ASSERT_EQ(tile.rect(), R);
            ASSERT_TRUE(SameSamples(want, tile, R));
        }
    IrsRas const want16 = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB16), Box(300, 200), 1.0), nullptr);
    // The order matters: the 8-bit result is converted, so values were truncated and clamped to
    // 0..255 before they were widened. Convolving samples already widened to 16 bits would keep
    // finer steps and not match.
    want16.convertFrom(want, Irs::DitherNearest);
    for (int ty = 0; ty < 2; ++ty)
        for (int tx = 0; tx < 3; ++tx) {
            SCOPED_TRACE(::testing::Message() << "converted tile " << tx << "," << ty);
            IgcRect const R(IgcXY(tx * 128, ty * 128), IgcXY(std::min(300, tx * 128 + 128), std::min(200, ty * 128 + 128)));
            // The same rectangles are asked for again, now with RGB16 named in the request, so the
            // conversion happens on the way out of the operation.
            ASSERT_TRUE(SameSamples(want16, Render(*op, R, 1.0, Irs::RGB16), R));
        }
}

TEST_P(ImfOpConvolution3x3Graph, AFlatUnpremultipliedColourUnderHalfAlphaStaysFlat)
{
    IrsRas const in = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGBU), Box(6, 5), 1.0), nullptr);
    in.fill(90, 90, 90, 0, 0);
    (void)in.alphaBuf();
    // The colours are not multiplied by alpha, so half alpha must not affect them. A detour
    // through premultiplied values would show as rounding: 90 * 128 / 255 is 45.2, and 45 brought
    // back gives 89.6.
    in.alphaFill(in.rect(), 128);
    IrsRas const out = Convolve(in, K::Blur());
    EXPECT_TRUE(EverySample(out, [](int, int, int, double v) { return v == 90; }));
}

TEST_P(ImfOpConvolution3x3Graph, AnImpulseShowsTheKernelUnflipped)
{
    // Nine different coefficients make any swap or mirroring visible, and the largest result, 9 *
    // 10 = 90, stays clear of the clamp.
    K const k{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 0};
    IrsRas const out = Convolve(Grey(Irs::WB, Spot(5, 5, 0, 10)), k);
    // The pixel up and left of the impulse sees it as its lower-right
    // neighbour: k[8].
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            EXPECT_EQ(Sample(out, 2 + i, 2 + j, 0), 10 * k.k[(1 - j) * 3 + (1 - i)]) << i << "," << j;
}

TEST_P(ImfOpConvolution3x3Graph, SampleTypesWithoutALoopAreTheSource)
{
    // For 1-bit and float samples the operation hands the source through unchanged. A sharpening
    // kernel is used because it would alter the pattern if it were applied.
    for (char const* type : {"BW1", "RGBF"}) {
        SCOPED_TRACE(type);
        IrsRas const in = MakeFixture(type, Box(11, 7));
        IrsRas const out = Convolve(in, K::Sharpen());
        EXPECT_TRUE(EverySample(out, [&](int x, int y, int c, double v) { return v == Sample(in, x, y, c); }));
    }
}

TEST_P(ImfOpConvolution3x3Graph, AReducedViewIsTheReductionOfTheConvolvedImage)
{
    IrsRas const in = MakeFixture("RGB", Box(300, 260));
    ImfAnchor_SmallRas::Ptr const a = Anchor(in);
    a->freeze();
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(K::EmbossingEffects(2));
    op->attach(a.get());
    IrsRas const full = RenderAll(*op);
    // The half-scale view must be computed from the full-scale result. Convolving the reduced
    // image instead would give another picture, because the kernel would then reach two source
    // pixels to each side. Both dimensions are even, so the reduction by 2 leaves no partial
    // pixels.
    IrsRas const half = Render(*op, Box(150, 130), 0.5);
    IrsRas const want = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), half.rect(), 1.0), nullptr);
    want.scaleDownFrom(full, 2);
    EXPECT_TRUE(SameSamples(half, want));
}

TEST_P(ImfOpConvolution3x3Graph, AnIndexedImageIsRefusedAtApplyBeforeAnyTile)
{
    Recorder::Ptr const pred = Recorder::Create(MakeFixture("Index", Box(8, 8)));
    ImfImage::Ptr const image = ImageOver(pred.get());
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(K::Sharpen());
    EXPECT_EQ(ApplyRefusal(*image, op), "Unsupported: ImfOp_Convolution3x3: indexed image not supported.");
    // The refusal comes from the pixel type alone: the predecessor has seen no request, and the
    // operation has no delta area, which it would get on freezing.
    EXPECT_TRUE(pred->specs().empty());
    EXPECT_FALSE(op->deltaAreaIsSet());
}

// The TEST_P cases further down belong to this suite too and run with every worker count, since
// gtest expands parameterised suites when the program starts and not at this line.
INSTANTIATE_TEST_SUITE_P(Workers, ImfOpConvolution3x3Graph, WorkerCounts());

// ---- libvips as the oracle of the divisor-1 kernels ----------------------------

// A binary PGM or PPM of an 8- or 16-bit grey or RGB raster (big-endian
// words), and the samples of one read back.
void WriteNetpbm(IrsRasConst const& r, std::string const& path)
{
    IrsPixelType const t = r.bufRawConst()->pixelType();
    // One component is written as P5 (grey) and anything else as P6, so the raster has to have one
    // or three components. Samples are read from (0,0) on, so its rectangle has to start there.
    int const n = t.numComps();
    bool const wide = t.datatype() == IgcDtBit16Id;
    std::ofstream f(path, std::ios::binary);
    // The single newline after the maximum value ends the header; the next byte is already the
    // first sample.
    f << (n == 1 ? "P5" : "P6") << '\n' << r.rect().width() << ' ' << r.rect().height() << '\n'
      << (wide ? 65535 : 255) << '\n';
    for (int y = 0; y < r.rect().height(); ++y)
        for (int x = 0; x < r.rect().width(); ++x)
            for (int c = 0; c < n; ++c) {
                unsigned const v = unsigned(Sample(r, x, y, c));
                // The format wants the high byte first: 40000, which is 0x9C40, goes out as 0x9C
                // and then 0x40.
                if (wide)
                    f.put(char(v >> 8));
                f.put(char(v & 255));
            }
}

std::vector<unsigned> ReadNetpbmSamples(std::string const& path, std::size_t count, bool wide)
{
    std::ifstream f(path, std::ios::binary);
    std::string const all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The samples are taken from the end of the file, counted back by their known size, so the
    // header's exact layout and any comment lines in it need no parsing.
    std::size_t const bytes = count * (wide ? 2 : 1);
    EXPECT_GE(all.size(), bytes);
    std::vector<unsigned> out;
    // The casts to uint8_t matter where char is signed: a byte of 200 would otherwise be widened
    // as -56.
    for (std::size_t i = all.size() - bytes; i < all.size(); i += wide ? 2 : 1)
        out.push_back(wide ? unsigned(uint8_t(all[i])) << 8 | uint8_t(all[i + 1]) : uint8_t(all[i]));
    return out;
}

// Owns a fresh directory for one test's files. mkdtemp writes the unique name over the X
// characters, so it needs a writable array and not a string literal.
class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/ImfOpConvXXXXXX";
        path = mkdtemp(name);
    }
    // Runs on every way out of the test, also when an ASSERT returns early, and removes the
    // directory with all files still in it.
    ~TempDir() { std::system(("rm -rf " + path).c_str()); }
    std::string path;
};

TEST_P(ImfOpConvolution3x3Graph, DivisorOneKernelsEqualVipsConvEdgesIncluded)
{
    TempDir dir;
    // Every kernel put here has to have divisor 1 and offset 0, because the matrix file below
    // states those two as constants and the kernel's own values are not written.
    std::vector<K> kernels;
    for (int v = 0; v < 8; ++v) {
        kernels.push_back(K::EmbossingEffects(v));
        kernels.push_back(K::GradientDirectional(v));
    }
    for (int v = 0; v < 6; ++v)
        kernels.push_back(K::LaplacianEdge(v));
    for (int v = 0; v < 3; ++v)
        kernels.push_back(K::ShiftDiffer(v));
    for (int v = 0; v < 3; ++v)
        kernels.push_back(K::HighPass(v));
    for (char const* type : {"WB", "RGB", "RGB16"}) {
        IrsRas const in = MakeFixture(type, Box(37, 23));
        std::string const src = dir.path + "/in.pnm", dst = dir.path + "/out.pnm", mat = dir.path + "/m.mat";
        WriteNetpbm(in, src);
        bool const wide = in.bufRawConst()->pixelType().datatype() == IgcDtBit16Id;
        int const n = in.bufRawConst()->pixelType().numComps();
        for (std::size_t i = 0; i < kernels.size(); ++i) {
            K const& k = kernels[i];
            SCOPED_TRACE(::testing::Message() << type << " kernel " << i);
            // The first line gives width, height, scale and offset, then come the coefficients row
            // by row. The stream is a temporary, so it is closed at the end of this statement and
            // the file is complete before the command reads it.
            std::ofstream(mat) << "3 3 1 0\n"
                               << k.k[0] << ' ' << k.k[1] << ' ' << k.k[2] << '\n'
                               << k.k[3] << ' ' << k.k[4] << ' ' << k.k[5] << '\n'
                               << k.k[6] << ' ' << k.k[7] << ' ' << k.k[8] << '\n';
            // The vector path of libvips 8.14 gets some masks wrong (LAP2 comes
            // out all zero); its plain path is the oracle.
            std::string const cmd = "VIPS_NOVECTOR=1 vips conv " + src + " " + dst + " " + mat + " --precision integer";
            // Needs the vips program on the path. A failed command stops the test here, before an
            // output file left by the previous kernel could be compared.
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            std::vector<unsigned> const vips = ReadNetpbmSamples(dst, std::size_t(37 * 23 * n), wide);
            IrsRas const out = Convolve(in, k);
            // The samples are interleaved by pixel: at x = 2, y = 1, c = 1 in an RGB image the
            // index is (37 + 2) * 3 + 1 = 118.
            EXPECT_TRUE(EverySample(out, [&](int x, int y, int c, double v) {
                return v == vips[std::size_t((y * 37 + x) * n + c)];
            }));
        }
    }
}

// ---- the operation itself ---------------------------------------------------------

TEST(ImfOpConvolution3x3, ScaleHandlingComputesOnlyFullScale)
{
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(K::Blur());
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Only exactly 1.0 gives 0. Reductions by a power of two, other scales, enlargements and NaN,
    // which equals nothing, all give 1.
    for (auto [scale, want] : {std::pair{1.0, 0}, {0.5, 1}, {0.25, 1}, {0.3, 1}, {2.0, 1}, {nan, 1}})
        EXPECT_EQ(op->scaleHandling_(scale), want) << scale;
}

TEST(ImfOpConvolution3x3, ADivisorOfZeroIsRefused)
{
    K const zero{{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 0};
    // The constructor itself refuses, so no operation with this divisor comes into being and
    // filter() has no zero to divide by.
    std::string const text = IrsTest::Thrown([&] { ImfOp_Convolution3x3 op(zero); });
    EXPECT_NE(text.find("ImfOp_Convolution3x3: divisor 0 not supported."), std::string::npos) << text;
}

TEST(ImfOpConvolution3x3, ADirectCallLeavesOtherSampleTypesAndRefusesSourcesItCannotUse)
{
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(K::Sharpen());
    // A 1-bit raster handed in directly: the source's centre, one warning.
    IrsRas const src = MakeFixture("BW1", IgcRect(IgcXY(-1, -1), IgcXY(9, 6)));
    IrsRas const dst = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::BW1), Box(8, 5), 1.0), nullptr);
    op->filter(dst, src);
    EXPECT_TRUE(EverySample(dst, [&](int x, int y, int c, double v) { return v == Sample(src, x, y, c); }));
    EXPECT_TRUE(op->test_warned());

    IrsRas const rgb = MakeFixture("RGB", Box(8, 5));
    IrsRas const out = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), Box(8, 5), 1.0), nullptr);
    // Source and destination have the same rectangle here, so the border of one pixel is absent
    // and the call is refused.
    std::string const text = IrsTest::Thrown([&] { op->filter(out, rgb); });
    EXPECT_NE(text.find("source does not cover the neighbourhood"), std::string::npos) << text;
    // The copy is a second view of the same memory, then narrowed to 4 by 3. Its upper left corner
    // lacks the border as well, so the expected message also fixes the order: the shared store is
    // reported ahead of the coverage.
    IrsRas inner = rgb;
    inner.rect(Box(4, 3));
    std::string const shared = IrsTest::Thrown([&] { op->filter(inner, rgb); });
    EXPECT_NE(shared.find("source and destination share a store"), std::string::npos) << shared;
    // This source does have the border, which leaves the differing types as the only reason to
    // refuse.
    IrsRas const grey = MakeFixture("WB", IgcRect(IgcXY(-1, -1), IgcXY(9, 6)));
    std::string const types = IrsTest::Thrown([&] { op->filter(out, grey); });
    EXPECT_NE(types.find("source and destination pixel types differ"), std::string::npos) << types;
}

TEST(ImfOpConvolution3x3, PixelsApartInTheirStoresFollowTheRuleToo)
{
    // Four bytes a pixel for three samples, in source and destination.
    IgcRect const inner = Box(9, 6);
    IgcRect const outer(IgcXY(-1, -1), IgcXY(10, 7));
    IrsRas const pattern = MakeFixture("RGB", outer);
    // The steps are 4 bytes from pixel to pixel and 48 from row to row: 11 pixels of 4 bytes and 4
    // spare bytes. A loop that took the samples as packed by threes, or rows as following each
    // other directly, would read the wrong ones.
    IrsRas const src = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), outer, 1.0), nullptr, IgcXY(4, 4 * 11 + 4));
    src.copyFromRaw(pattern);
    IrsRas const dst = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), inner, 1.0), nullptr, IgcXY(4, 4 * 9));
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(K::SharpenMore());
    op->filter(dst, src);
    // The rule over the whole source, read at the inner pixels: their
    // neighbours all lie inside it.
    EXPECT_TRUE(EverySample(dst, [&](int x, int y, int c, double v) { return v == Want(pattern, K::SharpenMore(), x, y, c); }));
}

// Random kernels of every magnitude (coefficients, divisor and offset up to
// the whole int range) over every convolved shape and odd row lengths, each
// row loop the processor offers against the rule.
TEST(ImfOpConvolution3x3, RandomKernelsFollowTheRuleInEveryRowLoop)
{
    // The fixed seed makes a failing kernel come up again on the next run. The distributions below
    // work in 64 bits, so both ends of the int range can be drawn.
    std::mt19937 rng(37);
    auto in = [&](int64_t lo, int64_t hi) { return int32_t(std::uniform_int_distribution<int64_t>(lo, hi)(rng)); };
    // The classes step past the sizes a row loop could rely on: small numbers, numbers beyond a
    // byte, numbers beyond 16 bits, and the whole int range.
    auto magnitude = [&](int cls) {
        switch (cls) {
        case 0: return in(-4, 4);
        case 1: return in(-300, 300);
        case 2: return in(-70000, 70000);
        default: return in(INT32_MIN, INT32_MAX);
        }
    };
    // Besides small and arbitrary divisors it draws powers of two of both signs and INT32_MIN,
    // whose negation does not fit in 32 bits.
    auto divisor = [&]() {
        int32_t d = 0;
        switch (in(0, 4)) {
        case 0: d = in(-9, 9); break;
        case 1: d = int32_t(1) << in(0, 30); break;
        case 2: d = -(int32_t(1) << in(0, 30)); break;
        case 3: d = in(INT32_MIN, INT32_MAX); break;
        default: d = in(0, 1) != 0 ? INT32_MIN : 65537; break;
        }
        // Two of the cases can draw 0, which the constructor refuses, so 0 becomes 1.
        return d == 0 ? 1 : d;
    };
    std::vector<K> kernels;
    for (int i = 0; i < 48; ++i) {
        K k{};
        // One class is drawn for all nine coefficients, so a kernel is small or large as a whole,
        // and about a third of its coefficients are 0. The offset draws its own class.
        int const cls = in(0, 3);
        for (int32_t& c : k.k)
            c = in(0, 2) == 0 ? 0 : magnitude(cls);
        k.divisor = divisor();
        k.offset = magnitude(in(0, 3));
        kernels.push_back(k);
    }
    for (char const* type : {"RGB", "xRGB", "CMYK228", "WB", "RGB16", "CMYK16", "GenericSix", "GenericFive16", "RGBUAlpha"}) {
        // Widths from 1 to 37 include rows too short for a wide loop and rows that leave a
        // remainder after it.
        int const w = in(1, 37), h = in(1, 4);
        IrsRas const src = MakeFixture(type, IgcRect(IgcXY(-1, -1), IgcXY(w + 1, h + 1)));
        IrsPixelType const t = src.bufRawConst()->pixelType();
        for (K const& k : kernels) {
            for (bool portable : {false, true}) {
                SCOPED_TRACE(::testing::Message() << type << " " << w << "x" << h << (portable ? " portable" : "")
                                                  << " [" << k.k[0] << " " << k.k[1] << " " << k.k[2] << " " << k.k[3]
                                                  << " " << k.k[4] << " " << k.k[5] << " " << k.k[6] << " " << k.k[7]
                                                  << " " << k.k[8] << "] / " << k.divisor << " + " << k.offset);
                ImfOp_Convolution3x3::Ptr const conv = ImfOp_Convolution3x3::Create(k);
                IrsRas const dst = IrsCreateStandard(IrsSpec(t, Box(w, h), 1.0), nullptr);
                // The switch is static and so applies to all operations, not just to conv.
                ImfOp_Convolution3x3::Test_PortableRows(portable);
                conv->filter(dst, src);
                // Switched back before the check, because a failing ASSERT leaves the test at once
                // and later tests would otherwise run with the portable rows.
                ImfOp_Convolution3x3::Test_PortableRows(false);
                ASSERT_TRUE(EverySample(dst, [&](int x, int y, int c, double v) { return v == Want(src, k, x, y, c); }));
            }
        }
    }
}

TEST(ImfOpConvolution3x3, FreezeMakesTheWholeImageTheDeltaArea)
{
    ImfOpTest::Module const module(0);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("RGB", Box(40, 30)));
    a->freeze();
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(K::Blur());
    op->attach(a.get());
    // Attaching to a frozen predecessor freezes the operation too, and that is when the area is
    // set.
    EXPECT_TRUE(op->deltaAreaIsSet());
    EXPECT_EQ(op->deltaArea(), IgcRectArea(Box(40, 30)));
    // The kernel reaches one pixel to each side of its centre.
    EXPECT_EQ(op->halfK(), 1);
}

TEST(ImfOpConvolution3x3, NodeChainText)
{
    ImfOpTest::Module const module(0);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("RGB", Box(1200, 30)));
    a->freeze();
    // Numbers that cannot be taken for a storage id.
    K const k{{1000, -2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000}, 1234, -56};
    ImfOp_Convolution3x3::Ptr const op = ImfOp_Convolution3x3::Create(k);
    op->attach(a.get());
    // The kernel stands in brackets, one row to a line, followed by the divisor and the offset,
    // each on its own line.
    std::string const kernelText = "[1000 -2000 3000\n4000 5000 6000\n7000 8000 9000]\n1234\n-56\n\n";
    EXPECT_TRUE(GoldenText(*op, "ImfOp_Convolution3x3 <id>\n<IgcRectArea>\n1 rects\n[(0,0)(1200,30)]\n\n" + kernelText));
    // A clone has no delta area until it is frozen.
    EXPECT_TRUE(GoldenText(*op->clone(), "ImfOp_Convolution3x3 <id>\n<IgcRectArea>\n0 rects\n\n" + kernelText));

    // Read back onto its predecessor: the same kernel, the area recomputed.
    IgcLoadRefList refs;
    refs.insertSorted(IgcLoadRef(a->uniqueStorageId(), static_cast<ImfNode*>(a.get())));
    std::string stored = Record(*op, a->uniqueStorageId());
    // A stored area that says otherwise is not kept.
    std::size_t const at = stored.find("[(0,0)(1200,30)]");
    // The 16 characters replaced are exactly the area's text, brackets included, so the rest of
    // the record stays as it was.
    stored.replace(at, 16, "[(5,5)(6,6)]");
    IgcSmartPointer<ImfNode> const back = LoadText(stored, refs, ImfOp_Convolution3x3::LoadSelf);
    ASSERT_FALSE(back.isNull());
    auto const* const conv = dynamic_cast<ImfOp_Convolution3x3 const*>(back.get());
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(conv->kernel(), op->kernel());
    EXPECT_TRUE(conv->isFrozen());
    // The full image and not (5,5)(6,6): the area is set anew when the loaded operation is frozen
    // onto its predecessor.
    EXPECT_EQ(conv->deltaArea(), IgcRectArea(Box(1200, 30)));
    // The pointer is the anchor's own, so the id was resolved through the list and no second node
    // was made.
    EXPECT_EQ(back->predNodeRaw(), a.get());
}

TEST(ImfOpConvolution3x3, LoadRefusesBrokenRecordsAndUnknownPredecessors)
{
    ImfOpTest::Module const module(0);
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("WB", Box(4, 4)));
    a->freeze();
    IgcLoadRefList refs;
    refs.insertSorted(IgcLoadRef(a->uniqueStorageId(), static_cast<ImfNode*>(a.get())));
    std::string const id = std::to_string(a->uniqueStorageId());
    std::string const unknown = std::to_string(a->uniqueStorageId() + 1000);
    std::string const head = "ImfOp_Convolution3x3 1\n<IgcRectArea>\n0 rects\n\n";
    std::string const tail = "\nPredecessor " + id + "\n!END_OF_OBJECT\n";
    // The records keep to the valid layout up to the one thing their name says, so that each tries
    // a different step of the reading. "no offset" and "nothing" simply end early.
    struct Case {
        char const* name;
        std::string text;
    } const cases[] = {
        {"unknown predecessor", head + "[0 1 0\n1 4 1\n0 1 0]\n8\n0\n" + "\nPredecessor " + unknown + "\n!END_OF_OBJECT\n"},
        {"divisor 0", head + "[0 1 0\n1 4 1\n0 1 0]\n0\n0\n" + tail},
        {"no bracket", head + "(0 1 0\n1 4 1\n0 1 0]\n8\n0\n" + tail},
        {"no offset", head + "[0 1 0\n1 4 1\n0 1 0]\n8\n"},
        {"bad area", "ImfOp_Convolution3x3 1\n<IgcRectArea>\n-2 rects\n[0 1 0 1 4 1 0 1 0] 8 0" + tail},
        {"nothing", "ImfOp_Convolution3x3 1\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Broken records and unknown predecessors alike come back as a null pointer, so a caller
        // tests the result and need not catch anything.
        EXPECT_TRUE(LoadText(c.text, refs, ImfOp_Convolution3x3::LoadSelf).isNull());
    }
    // The good record loads, and DropSelf gives its reference back.
    IgcSmartPointer<ImfNode> good = LoadText(head + "[0 1 0\n1 4 1\n0 1 0]\n8\n0\n" + tail, refs, ImfOp_Convolution3x3::LoadSelf);
    ASSERT_FALSE(good.isNull());
    ImfNode* const raw = good.get();
    // The extra reference keeps the node alive when the smart pointer lets go on the next line.
    // Without it raw would dangle, and DropSelf would have no reference of its own to release.
    raw->object()->addHardRef_(nullptr);
    good = nullptr;
    ImfOp_Convolution3x3::DropSelf(raw);
}

}  // namespace
