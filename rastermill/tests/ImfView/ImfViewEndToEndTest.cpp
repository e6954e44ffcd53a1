// An edit reaches the window on its own: a view shows an image, an Invert
// and a Gaussian blur are applied inside a suspension of level 1000, and
// once the layers' asynchronous repair is done the test view's canvas
// holds what a formula written here composites from the effect's result.
// A second, small edit then repairs only its own area.

#include "ImfViewEndToEndKit.h"

#include "IgcWork/IgcWork.h"
#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfCore.h"
#include "ImfFilter1/ImfOp_GaussianBlur.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "ImfView/ImfView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <unistd.h>

using namespace ImfViewE2E;

namespace {

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

// 3 x 3 tiles of 32 at scale 1 (the last row partial), 2 x 2 at 0.5.
IgcXY const Dim(96, 80);
// The second edit. A per-pixel effect computes every tile its area touches
// whole, while the notice names the area: this one is made of whole tiles
// at scale 1 and at 0.5, so that the two agree.
IgcRect const Small = R(64, 0, 96, 64);

struct Placement {
    char const* name;
    double scale;
    IgcRect rect;  // view coordinates; a margin of background around the image
};
Placement const Placements[] = {
    {"Scale1", 1.0, R(-8, -4, 104, 86)},
    {"Half", 0.5, R(-4, -2, 52, 44)},
    // Layer scale 1, layerRelS 2: the layer rectangle is (-8, -4)-(104, 86).
    {"Scale2_5", 2.5, R(-16, -8, 208, 172)},
};

// ---- vips, the independent reduction ------------------------------------------------

void WritePpm(Plane const& p, std::string const& path)
{
    std::ofstream os(path, std::ios::binary);
    os << "P6\n" << p.dim.x << " " << p.dim.y << "\n255\n";
    for (int v : p.v)
        os.put(char(v));
}

// Header items of a PNM or PFM file, each after blanks and comment lines.
std::string Item(std::istream& is)
{
    for (;;) {
        is >> std::ws;
        if (is.peek() != '#')
            break;
        std::string comment;
        std::getline(is, comment);
    }
    std::string s;
    is >> s;
    return s;
}

// The exact 2 x 2 means of the plane by vips: shrink on floats (on 8-bit
// samples vips rounds after each direction), read back from the
// little-endian PFM that vips writes, top row first.
std::vector<float> VipsMeans(Plane const& p)
{
    char dir[] = "/tmp/ImfViewE2EXXXXXX";
    if (mkdtemp(dir) == nullptr) {
        ADD_FAILURE() << "no temporary folder";
        return {};
    }
    std::string const d(dir);
    WritePpm(p, d + "/in.ppm");
    std::string const cmd = "vips cast " + d + "/in.ppm " + d + "/f.v float && vips shrink " + d + "/f.v " + d +
                            "/s.v 2 2 && vips ppmsave " + d + "/s.v " + d + "/out.pfm";
    EXPECT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    std::ifstream is(d + "/out.pfm", std::ios::binary);
    std::string const magic = Item(is);
    int const w = std::atoi(Item(is).c_str()), h = std::atoi(Item(is).c_str());
    std::string const endian = Item(is);
    is.get();
    std::vector<float> out(std::size_t(w) * h * 3);
    is.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size() * sizeof(float)));
    if (!is || magic != "PF" || endian[0] != '-' || w != p.dim.x / 2 || h != p.dim.y / 2)
        ADD_FAILURE() << "vips gave no " << p.dim.x / 2 << " x " << p.dim.y / 2 << " little-endian PFM";
    std::system(("rm -rf " + d).c_str());
    return out;
}

// ---- the cases ------------------------------------------------------------------------

using Case = std::tuple<int, bool, int>;  // workers, layered, placement

class ImfViewEndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(ImfViewEndToEnd, EditsReachTheWindowTileByTile)
{
    auto const [workers, layered, which] = GetParam();
    Placement const& at = Placements[which];
    double const layerScale = at.scale < 1.0 ? at.scale : 1.0;

    ImfCore::Test_DefaultTileDim(IgcXY(32, 32));
    IgcWork__::SchedulerSafe().numWorkers(workers);
    ImfTestModule const module(workers);
    // Without workers the test steps the loop: what the last releases
    // posted is handled before the module goes.
    struct Drain {
        int workers;
        ~Drain()
        {
            if (workers == 0)
                IgcWork::Test_StepLoop();
        }
    } const drain{workers};

    Layered const images = MakeLayered(Dim);
    ImfImage::Ptr const plain = images.middle;
    // The image the client edits: the plain one, or the middle layer's.
    ImfImage::Ptr const target = images.middle;

    TestView v;
    v.followView = true;
    v.view(at.rect, at.scale);
    ASSERT_EQ(v.layerScale(), layerScale);
    ASSERT_EQ(v.layerRelS(), at.scale == 2.5 ? 2 : 1);
    if (layered) {
        v.image(images.group, nullptr);
        ImfLayerKey key;
        key.addTail(1);
        v.groupEditLayer(key);
        ASSERT_TRUE(v.underLayer().isUsed());
        ASSERT_TRUE(v.overLayer().isUsed());
        ASSERT_FALSE(v.editLayer().isProxy());
    } else {
        v.image(plain, nullptr);
        ASSERT_TRUE(v.editLayer().isProxy());
    }
    IgcRect const window = v.layerRect();

    // The layers' pixels at the layer scale, from their full-scale pixels.
    auto atLayerScale = [&](ImfImage const& img, Irs::PixelTypeId pt) {
        Plane const full = Pull(img, pt, 1.0);
        return layerScale == 1.0 ? full : Reduce(full);
    };
    Plane const back = atLayerScale(*images.back, Irs::RGB);
    Plane const mask = atLayerScale(*images.mask, Irs::Matte);
    auto expect = [&, layered = layered](Plane const& middle) {
        return layered ? ShowLayered(window, back, middle, mask) : ShowPlain(window, middle);
    };

    // First shown.
    v.repairOn();
    v.test_wait();
    EXPECT_TRUE(Shows(v, expect(atLayerScale(*target, Irs::RGB)))) << "first shown";

    // Invert, then a blur, in one suspension.
    {
        ImfViewRepairSuspend const s(&v, ImfView::LevelEdit);
        IgcRectArea const whole(IgcRect(IgcXY(0, 0), Dim));
        target->apply(ImfOp_Invert::Create(whole).get(), nullptr);
        target->apply(ImfOp_GaussianBlur::Create(whole, 2.0).get(), nullptr);
    }
    EXPECT_EQ(v.repairLevel(), ImfView::LevelNone);
    v.test_wait();
    EXPECT_TRUE(v.X_delta().isEmpty());
    Plane const blurredFull = Pull(*target, Irs::RGB, 1.0);
    Plane const blurred = layerScale == 1.0 ? blurredFull : Reduce(blurredFull);
    if (layerScale != 1.0) {
        // Our reduction is vips' mean rounded half up.
        std::vector<float> const means = VipsMeans(blurredFull);
        ASSERT_EQ(means.size(), blurred.v.size());
        for (std::size_t i = 0; i < means.size(); ++i)
            ASSERT_EQ(blurred.v[i], int(std::floor(means[i] + 0.5f))) << "sample " << i << ": vips " << means[i];
    }
    EXPECT_TRUE(Shows(v, expect(blurred))) << "after the blur";

    // A second edit over a small area writes only there.
    v.clearWrites();
    {
        ImfViewRepairSuspend const s(&v, ImfView::LevelEdit);
        target->apply(ImfOp_Invert::Create(IgcRectArea(Small)).get(), nullptr);
    }
    v.test_wait();
    IgcRect const smallAtLayer = layerScale == 1.0 ? Small : R(Small.mn().x / 2, Small.mn().y / 2, Small.mx().x / 2, Small.mx().y / 2);
    EXPECT_TRUE(Pull(*target, Irs::RGB, 1.0).v == Inverted(blurredFull, Small).v);
    for (IgcRect const& w : v.writes())
        EXPECT_TRUE(smallAtLayer.includes(w)) << "wrote " << w << " outside " << smallAtLayer;
    EXPECT_FALSE(v.writes().empty());
    EXPECT_TRUE(Shows(v, expect(Inverted(blurred, smallAtLayer)))) << "after the second edit";
}

std::string CaseName(::testing::TestParamInfo<Case> const& info)
{
    auto const [workers, layered, which] = info.param;
    return std::string(layered ? "Layered" : "Plain") + Placements[which].name + "Workers" + std::to_string(workers);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImfViewEndToEnd,
                         ::testing::Combine(::testing::Values(0, 8), ::testing::Bool(), ::testing::Values(0, 1, 2)),
                         CaseName);

}  // namespace
