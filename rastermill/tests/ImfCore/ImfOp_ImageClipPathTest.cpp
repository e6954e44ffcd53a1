// The clip op's node side: its delta area and dimension, its tiling, its
// clones, and showing and hiding the view clip op on an image. Its pixels
// are tested with the operations' kit.

#include "ImfCore/ImfOp_ImageClipPath.h"

#include "ImfHistoryTestKit.h"

#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddr.h"

#include <gtest/gtest.h>

namespace {

// Checks what a clip path operation reports about itself as a node, without looking at pixels. The
// earlier tests make the op straight from a path and, where the image matters, attach it to the
// frozen solid from Anchor(). The last two go through ImfOpViewClipPath() on an image and tell
// from its current node whether a clip op was put on, kept or taken off. Tests that attach an op
// or make an image declare an ImfTestModule first, so it is destroyed after the nodes declared
// below it.
IgcRect const ImageRect(IgcXY(0, 0), IgcXY(300, 130));

// A frozen solid 300 x 130 anchor with the given clip path, if any.
ImfAnchor_Solid::Ptr Anchor(IgcPath const* clip)
{
    auto a = ImfAnchor_Solid::Create(ImageRect, IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0));
    // Null leaves the property out of the bag, so an image on this anchor has no clip path to
    // show.
    if (clip != nullptr)
        a->props().bag()->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), *clip));
    a->freeze();
    return a;
}

TEST(ImfOp_ImageClipPath, ANewOpSharesItsPathAndAntialiases)
{
    IgcPath const p = ImfTestRectPath(1, 2, 3, 4);
    ImfOp_ImageClipPath::Ptr const op = ImfOp_ImageClipPath::Create(p);
    // Compares the bodies, not the points: an equal path in a body of its own would fail.
    EXPECT_EQ(op->path().body(), p.body());
    EXPECT_TRUE(op->antialias());
    EXPECT_FALSE(op->isFrozen());
    EXPECT_TRUE(op->isAnchor());
    op->antialias(false);
    EXPECT_FALSE(op->antialias());
}

TEST(ImfOp_ImageClipPath, FreezeTakesThePathsBoxWithTheImageAsDeltaArea)
{
    struct Case {
        char const* what;
        IgcPath path;
        IgcRect box;  // the path's box rounded outward; empty for none
    } const cases[] = {
        {"inside", ImfTestRectPath(20.5, 10.25, 200, 99.5), IgcRect(IgcXY(20, 10), IgcXY(200, 100))},
        {"beyond the image", ImfTestRectPath(-40.5, 5, 120, 400.2), IgcRect(IgcXY(-41, 5), IgcXY(120, 401))},
        {"empty", IgcPath(), IgcRect()},
        {"far out", ImfTestRectPath(-1e12, -1e12, 1e12, 1e12),
         IgcRect(IgcXY(INT32_MIN, INT32_MIN), IgcXY(INT32_MAX, INT32_MAX))},
    };
    ImfTestModule m;
    auto const a = Anchor(nullptr);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ImfOp_ImageClipPath::Ptr const op = ImfOp_ImageClipPath::Create(c.path);
        op->attach(a.get());
        // The image is always part of the area, so the empty path still gives 300 x 130. For
        // "beyond the image", -40.5 goes down to -41 and 400.2 up to 401, and that box is added to
        // the image's. Corners at 1e12 do not fit 32 bits and are held at the int32 limits.
        IgcRectArea want(ImageRect);
        if (!c.box.isEmpty())
            want |= c.box;
        EXPECT_EQ(op->ImfImageState::deltaArea(), want);
        EXPECT_TRUE(op->deltaAreaIsSet());
        // The dimension stays the anchor's even where the delta area reaches past the image.
        EXPECT_EQ(static_cast<ImfNode const&>(*op).props().dim(), IgcXY(300, 130));
        EXPECT_EQ(op->renderPixelType(), IrsPixelType(Irs::RGB));
    }
}

TEST(ImfOp_ImageClipPath, TilesAre512By64AtEveryScale)
{
    // Neither attached nor given a path: the tile size depends on no image.
    ImfOp_ImageClipPath::Ptr const op = ImfOp_ImageClipPath::Create(IgcPath());
    for (double s : {1.0, 0.5, 0.75, 1.0 / 64, 2.0})
        EXPECT_EQ(op->tileDim_(s), IgcXY(512, 64)) << s;
    EXPECT_EQ(op->tileDim_(IgcPow2().n(-3)), IgcXY(512, 64));
    EXPECT_EQ(op->tileDim(0.25), IgcXY(512, 64));
}

TEST(ImfOp_ImageClipPath, ItsTilesNeedNoBackground)
{
    ImfTestModule m;
    auto const a = Anchor(nullptr);
    ImfOp_ImageClipPath::Ptr const op = ImfOp_ImageClipPath::Create(ImfTestRectPath(0, 0, 10, 10));
    op->attach(a.get());
    ImfTileAddr const addr(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 0), IgcXY(512, 64)), op.get(),
                           IrsPixelType(Irs::RGB), ImfTileAddr::EncodingNone);
    IgcSmartPointer<ImfTile> const t = addr.findCreate();
    ASSERT_TRUE(t);
    // The tile covers 512 x 64 but the path only 10 x 10, so the answer holds for a tile that lies
    // largely outside the clip.
    EXPECT_FALSE(op->tileNeedsBackground(*t));
}

TEST(ImfOp_ImageClipPath, ACloneAntialiasesWhateverTheOriginal)
{
    // The false round is the telling one: the flag is not carried over to the clone, while the
    // path body is shared with it.
    for (bool aa : {false, true}) {
        ImfOp_ImageClipPath::Ptr const op = ImfOp_ImageClipPath::Create(ImfTestRectPath(1, 1, 5, 5));
        op->antialias(aa);
        IgcSmartPointer<ImfNode> const c = op->clone();
        auto const* const cc = dynamic_cast<ImfOp_ImageClipPath const*>(c.get());
        ASSERT_NE(cc, nullptr);
        EXPECT_NE(cc, op.get());
        EXPECT_TRUE(cc->antialias());
        EXPECT_EQ(cc->path().body(), op->path().body());
    }
}

TEST(ImfOp_ImageClipPath, ShowingAndHidingTheViewClip)
{
    ImfTestModule m;
    IgcPath const clip = ImfTestRectPath(20, 10, 200, 100);
    ImfImage::Ptr const img = ImfImage::Create(Anchor(&clip).get());
    auto const n2 = ImfTestHistLeaf::Create("N2");
    img->apply(n2.get(), nullptr);

    // Preset to the opposite of the expected answer, so the check proves that the call writes the
    // flag even when it returns false.
    bool flag = true;
    EXPECT_FALSE(ImfOpViewClipPath(img.get(), &flag));  // an ordinary edit
    EXPECT_FALSE(flag);

    ImfOpViewClipPath(img.get(), true, false);
    ImfNode* const shown = img->node().get();
    EXPECT_STREQ(shown->name(), "View image clip");
    // The clip op sits on top of N2 and does not replace it, which is why hiding can bring N2
    // back.
    EXPECT_EQ(shown->predNodeRaw(), n2.get());
    flag = true;
    EXPECT_TRUE(ImfOpViewClipPath(img.get(), &flag));
    EXPECT_FALSE(flag);

    // Shown already: the node and its flag stay.
    ImfOpViewClipPath(img.get(), true, true);
    EXPECT_EQ(img->node().get(), shown);
    EXPECT_TRUE(ImfOpViewClipPath(img.get(), &flag));
    EXPECT_FALSE(flag);

    ImfOpViewClipPath(img.get(), false, false);
    EXPECT_EQ(img->node().get(), n2.get());
    ImfOpViewClipPath(img.get(), false, false);  // nothing to hide
    EXPECT_EQ(img->node().get(), n2.get());

    // A null image is accepted: the query answers false and showing does nothing.
    EXPECT_FALSE(ImfOpViewClipPath(nullptr, &flag));
    ImfOpViewClipPath(nullptr, true, true);
}

TEST(ImfOp_ImageClipPath, WithoutAClipPathNothingIsShownOrHidden)
{
    ImfTestModule m;
    IgcPath const clip = ImfTestRectPath(20, 10, 200, 100);
    ImfImage::Ptr const plain = ImfImage::Create(Anchor(nullptr).get());
    ImfNode* const first = plain->node().get();
    ImfOpViewClipPath(plain.get(), true, true);
    EXPECT_EQ(plain->node().get(), first);

    // An edit that empties the clip path under a shown clip: the rebuilt
    // clip op stays, as hiding needs a path.
    ImfImage::Ptr const img = ImfImage::Create(Anchor(&clip).get());
    ImfOpViewClipPath(img.get(), true, true);
    auto const n2 = ImfTestHistLeaf::Create("N2");
    n2->clipPath(IgcPath());
    // Applied while the clip is shown, N2 goes beneath it: the image ends on a clip op again, now
    // with N2 as its predecessor.
    img->apply(n2.get(), nullptr);
    ASSERT_TRUE(img->nodeIsViewClipPathOp());
    ImfNode* const rebuilt = img->node().get();
    EXPECT_EQ(rebuilt->predNodeRaw(), n2.get());
    ImfOpViewClipPath(img.get(), false, true);
    EXPECT_EQ(img->node().get(), rebuilt);
}

}  // namespace
