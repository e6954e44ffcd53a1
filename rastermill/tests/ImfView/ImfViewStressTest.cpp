// Rounds of edits, moves, zooms, repair switched off and on, and views
// deleted while their tiles are in flight, on eight workers. Two views
// watch one layered image: one split around its middle layer, one showing
// the middle layer's image alone. After every round each window equals what
// a model of the images, kept here, composites.
//
// RM_VIEW_STRESS_ROUNDS sets the number of rounds: 400 by default keeps the
// sanitizer build under half a minute; 1000 by hand, also under TSan.

#include "ImfViewEndToEndKit.h"

#include "IgcWork/IgcWorkScheduler.h"
#include "ImfCore/ImfCore.h"
#include "ImfFilter1/ImfOp_Invert.h"
#include "ImfView/ImfView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

using namespace ImfViewE2E;

namespace {

IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }

// 6 x 5 tiles of 8 at scale 1, 3 x 3 at 0.5 (the last row partial).
IgcXY const Dim(48, 40);

int Rounds()
{
    char const* const e = std::getenv("RM_VIEW_STRESS_ROUNDS");
    return e != nullptr && std::atoi(e) > 0 ? std::atoi(e) : 400;
}

// An image's samples at scale 1 and at 0.5. A per-pixel edit works on each
// level of its predecessor, so the half level is edited in its own right.
struct Model {
    Plane full, half;

    explicit Model(Plane const& p) : full(p), half(Reduce(p)) {}
    // A rectangle of whole tiles at both levels: a per-pixel effect computes
    // every tile its area touches whole.
    void invert(IgcRect const& r)
    {
        full = Inverted(full, r);
        half = Inverted(half, R(r.mn().x / 2, r.mn().y / 2, r.mx().x / 2, r.mx().y / 2));
    }
    Plane const& at(double layerScale) const { return layerScale == 1.0 ? full : half; }
};

Plane PlaneOf(IgcXY dim, int n, ImfTestPx (*f)(int, int))
{
    Plane p(dim, n);
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x) {
            ImfTestPx const v = f(x, y);
            for (int k = 0; k < n; ++k)
                p.at(x, y, k) = v[k];
        }
    return p;
}

double const Scales[] = {1.0, 0.5, 2.5};

TEST(ImfViewStress, EveryRoundEndsWithTheWindowsShowingTheModel)
{
    ImfCore::Test_DefaultTileDim(IgcXY(8, 8));
    ImfTestModule const module(8);
    Layered const images = MakeLayered(Dim);
    Model back(PlaneOf(Dim, 3, Back));
    Model middle(PlaneOf(Dim, 3, Middle));
    Model const mask(PlaneOf(Dim, 1, Mask));

    std::mt19937 rng(46);
    auto pick = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    // A view rectangle at scale s whose layer rectangle shows the image
    // with some background around it, placed anywhere near.
    auto placement = [&](double s) {
        double const k = s < 1.0 ? s : 2.0;
        int const w = int(Dim.x * k) + 8 + pick(16), h = int(Dim.y * k) + 8 + pick(16);
        int const x = pick(24) - 12, y = pick(24) - 12;
        return R(x, y, x + w, y + h);
    };

    // View 0 splits the layered image; view 1 shows the middle image.
    std::unique_ptr<TestView> views[2];
    auto make = [&](int i) {
        views[i] = std::make_unique<TestView>();
        TestView& v = *views[i];
        v.followView = true;
        double const s = Scales[pick(3)];
        v.view(placement(s), s);
        if (i == 0) {
            v.image(images.group, nullptr);
            ImfLayerKey key;
            key.addTail(1);
            v.groupEditLayer(key);
        } else {
            v.image(images.middle, nullptr);
        }
        v.repairOn();
    };
    make(0);
    make(1);

    std::ostringstream did;
    auto edit = [&] {
        bool const onMiddle = pick(3) != 0;
        did << (onMiddle ? " middle" : " back");
        int const x = 16 * pick(3), y = 16 * pick(3);
        IgcRect const r = R(x, y, x + 16 + 16 * pick(2), y + 16 + 16 * pick(2));
        ImfViewRepairSuspend const s0(views[0].get(), ImfView::LevelEdit);
        ImfViewRepairSuspend const s1(views[1].get(), ImfView::LevelEdit);
        (onMiddle ? images.middle : images.back)->apply(ImfOp_Invert::Create(IgcRectArea(r)).get(), nullptr);
        // The model keeps the image's own extent.
        (onMiddle ? middle : back).invert(r);
        return r;
    };

    int const rounds = Rounds();
    for (int round = 0; round < rounds; ++round) {
        did.str("");
        did << "round " << round << ":";
        for (int step = 0, steps = 1 + pick(4); step < steps; ++step) {
            int const which = pick(2);
            TestView& v = *views[which];
            int const op = pick(6);
            did << " view " << which << " op " << op;
            switch (op) {
            case 0:
            case 1:
                did << " " << edit();
                break;
            case 2:
                v.viewMove(IgcXY(pick(9) - 4, pick(9) - 4));
                break;
            case 3: {
                double const s = Scales[pick(3)];
                v.view(placement(s), s);
                break;
            }
            case 4:
                // Off, perhaps an edit meanwhile, on again.
                v.repairOff();
                if (pick(2) == 0)
                    did << " " << edit();
                if (pick(2) == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(pick(200)));
                v.repairOn();
                break;
            default: {
                // Gone while its tiles are in flight, and shown anew.
                int const i = &v == views[0].get() ? 0 : 1;
                did << " " << edit();
                if (pick(2) == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(pick(300)));
                views[i].reset();
                make(i);
                break;
            }
            }
        }
        for (int i = 0; i < 2; ++i) {
            TestView& v = *views[i];
            if (!v.repairIsOn())
                v.repairOn();
            v.test_wait();
            double const ls = v.layerScale();
            Expected const want = i == 0 ? ShowLayered(v.layerRect(), back.at(ls), middle.at(ls), mask.at(ls))
                                         : ShowPlain(v.layerRect(), middle.at(ls));
            ASSERT_TRUE(Shows(v, want)) << did.str() << "; view " << i << " at scale " << v.scale() << " over " << v.layerRect();
        }
    }
    views[0].reset();
    views[1].reset();
}

}  // namespace
