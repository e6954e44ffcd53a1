// A layered image pulled through the graph against an outside oracle: three
// random premultiplied RGBA layers at opacities 255, 200 and 128, off the
// origin, composited by the group node's state, and the same layers laid
// over a transparent canvas by `vips composite2 ... over --premultiplied`
// (each layer's samples scaled by its opacity first), both rounding to whole
// 8-bit values after every layer.

#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfLayerCompositeKit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

// Runs a command; its exit status.
int Shell(std::string const& cmd) { return std::system((cmd + " > /dev/null 2>&1").c_str()); }

// One layer as both sides see it: the group gets px with the opacity as an attribute, the oracle
// gets px already scaled by it. Pixels run row by row, so (x, y) is at y * dim.x + x.
struct Layer {
    IgcXY dim;
    IgcXY at;
    int opacity;
    std::vector<ImfTestPx> px;  // r, g, b, a per pixel, colour <= alpha
};

TEST(ImfGroupImage, ThreeLayersThroughTheGraphMatchVipsOverWithinOne)
{
    ImfTestModule m;
    // A fixed seed gives the same layers on each run. The braces around the four samples below
    // also fix the order of the draws, from left to right.
    std::mt19937 rng(43);
    std::vector<Layer> layers = {
        {IgcXY(100, 80), IgcXY(5, 3), 255, {}},
        {IgcXY(90, 70), IgcXY(-10, 20), 200, {}},
        {IgcXY(60, 60), IgcXY(30, -7), 128, {}},
    };
    char dirTemplate[] = "/tmp/imfgroupvipsXXXXXX";
    // mkdtemp writes the final name into its argument, so the template must be a writable array
    // and is copied to dir afterwards.
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    std::string const dir = dirTemplate;

    ImfGroupNode::Ptr const g = new ImfGroupNode;
    for (size_t i = 0; i < layers.size(); ++i) {
        Layer& l = layers[i];
        for (int k = 0; k < l.dim.x * l.dim.y; ++k) {
            int const a = int(rng() % 256);
            // The remainder by a + 1 keeps each colour within 0..a, as premultiplied samples need;
            // an alpha of 0 forces black.
            l.px.push_back({int(rng() % (a + 1)), int(rng() % (a + 1)), int(rng() % (a + 1)), a});
        }
        IrsRas const r =
            ImfTestRaster(Irs::RGB, l.dim, true, [&l](int x, int y) { return l.px[size_t(y * l.dim.x + x)]; });
        ImfLayerAttr attr;
        attr.opacity(l.opacity);
        attr.xy(l.at);
        // Each layer goes in front of the earlier ones, so index 0 is the back. The oracle's loop
        // below composites in the same order.
        g->addFront(new ImfLayer(ImfImage::Create(r), attr));
        // The oracle's layer: the samples at the layer's opacity.
        std::ofstream out(dir + "/l" + std::to_string(i) + ".raw", std::ios::binary);
        for (ImfTestPx const& p : l.px)
            for (int v : p) {
                // Colour and alpha are scaled alike, which keeps the pixel premultiplied. A sample
                // of 200 at opacity 128 gives 100.39 and is stored as 100.
                float const f = float(std::lround(v * l.opacity / 255.0));
                out.write(reinterpret_cast<char const*>(&f), sizeof f);
            }
    }
    g->freeze();
    ImfImage::Ptr const image = ImfImage::Create(g.get());
    IgcSmartPointer<ImfImageState> const state = image->state();
    ASSERT_TRUE(state);
    IgcXY const dim = state->props().dim();
    // The canvas starts at the origin and ends at the farthest layer edges: 5 + 100 = 105 across
    // and 20 + 70 = 90 down. The 10 columns of the second layer left of x = 0 and the 7 rows of
    // the third above y = 0 fall outside.
    EXPECT_EQ(dim, IgcXY(105, 90));
    IrsRasConst const got = ImfTestPull(*state, state->props().pixelType(), IgcRect(IgcXY(0, 0), dim), 1.0);
    ASSERT_TRUE(got.bufRawConst() != nullptr);

    std::string const d = dir + "/";
    std::string const size = std::to_string(dim.x) + " " + std::to_string(dim.y);
    // Four bands of zeros are a transparent canvas. It is cast to float and tagged srgb to agree
    // with the layers loaded below.
    ASSERT_EQ(Shell("vips black " + d + "c0.v " + size + " --bands 4"), 0);
    ASSERT_EQ(Shell("vips cast " + d + "c0.v " + d + "c1.v float"), 0);
    ASSERT_EQ(Shell("vips copy " + d + "c1.v " + d + "c2.v --interpretation srgb"), 0);
    std::string base = d + "c2.v";
    for (size_t i = 0; i < layers.size(); ++i) {
        std::string const n = std::to_string(i);
        ASSERT_EQ(Shell("vips rawload " + d + "l" + n + ".raw " + d + "l" + n + ".v " + std::to_string(layers[i].dim.x) +
                      " " + std::to_string(layers[i].dim.y) + " 4 --format float --interpretation srgb"),
                  0);
        std::string const next = d + "o" + n + ".v";
        // The base comes first and the layer second, so the layer lies over it and is clipped to
        // the base's rectangle, negative positions included.
        ASSERT_EQ(Shell("vips composite2 " + base + " " + d + "l" + n + ".v " + d + "m" + n + ".v over --x " +
                      std::to_string(layers[i].at.x) + " --y " + std::to_string(layers[i].at.y) +
                      " --premultiplied --compositing-space srgb"),
                  0);
        // Rounds between layers, so the next one starts from whole values as the group's does;
        // without this the fractions would add up differently.
        ASSERT_EQ(Shell("vips round " + d + "m" + n + ".v " + next + " rint"), 0);
        base = next;
    }
    ASSERT_EQ(Shell("vips cast " + base + " " + d + "f.v float"), 0);
    ASSERT_EQ(Shell("vips rawsave " + d + "f.v " + d + "f.raw"), 0);
    std::ifstream in(d + "f.raw", std::ios::binary);
    std::vector<float> want(size_t(dim.x) * dim.y * 4);
    in.read(reinterpret_cast<char*>(want.data()), std::streamsize(want.size() * sizeof(float)));
    // A file shorter than the canvas leaves the stream in a failed state, so a wrong output size
    // is caught here.
    ASSERT_TRUE(in.good());

    // Without an alpha sample in the pulled raster three samples are compared, while the oracle's
    // pixels stay four floats apart.
    bool const alpha = got.bufRawConst()->hasAlpha();
    int worst = 0;
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x) {
            ImfTestPx const p = ImfTestRead(got, x, y);
            for (int k = 0; k < (alpha ? 4 : 3); ++k) {
                float const w = want[(size_t(y) * dim.x + x) * 4 + k];
                int const diff = std::abs(p[size_t(k)] - int(std::lround(w)));
                worst = std::max(worst, diff);
                static int shown = 0;
                // Mismatches alone advance the counter, and 19 of them are printed at most. The
                // verdict comes from worst, which takes in each sample.
                if (diff > 1 && ++shown < 20)
                    ADD_FAILURE() << "(" << x << ", " << y << ") sample " << k << ": " << p[size_t(k)] << " against "
                                  << w;
            }
        }
    EXPECT_LE(worst, 1);
    Shell("rm -rf " + dir);
}

}  // namespace
