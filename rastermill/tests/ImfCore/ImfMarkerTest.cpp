// Markers: named points of the history that change nothing and answer
// everything their predecessor answers.

#include "ImfCore/ImfMarker.h"

#include "ImfEndToEndKit.h"
#include "ImfHistoryTestKit.h"

#include "IgcWork/IgcWaiter.h"
#include "ImfCore/ImfRasSupplier.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsSpec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// The pixels of `rect` at scale 1, read through the image's current state.
std::vector<std::array<int, 3>> Pixels(ImfImage const& img, IgcRect const& rect)
{
    // The supplier is held for the whole function because r and b below refer to what it owns.
    IgcSmartPointer<ImfRasSupplier> const s =
        img.stateRef()->rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), rect, 1.0));
    IgcWaiter w(s.get());
    // The raster is read only after the wait, since the tiles are filled by work that may still be
    // running.
    EXPECT_TRUE(w.wait(ImfTestPri()));
    IrsRasConst const& r = s->ras();
    IrsBuf const* const b = r.bufRawConst();
    IgcXY const o = r.offset();
    std::vector<std::array<int, 3>> v;
    IrsBufSolid px;
    for (int32_t y = rect.mn().y; y < rect.mx().y; ++y)
        for (int32_t x = rect.mn().x; x < rect.mx().x; ++x) {
            // The offset moves image coordinates into buffer coordinates. With an offset of (-100,
            // -90), image pixel (100, 90) would be read at (0, 0).
            b->get(IgcUnitSquare(x + o.x, y + o.y), px);
            v.push_back({int(px.c(0)), int(px.c(1)), int(px.c(2))});
        }
    return v;
}

TEST(ImfMarker, ApplyingAMarkerNotifiesAnEmptyDeltaAndChangesNoPixel)
{
    ImfTestModule m;
    ImfTestFormulaLeaf::Ptr const first = ImfTestFormulaLeaf::Create(IgcXY(300, 200));
    first->freeze();
    ImfImage::Ptr const img = ImfImage::Create(first.get());
    ImfTestRecorder rec;
    // Attached after the image is created, so the single notice expected below can only come from
    // the mark.
    img->attachReceiver(&rec);
    IgcRect const rect(IgcXY(100, 90), IgcXY(170, 140));  // over four tiles
    // Kept from before the mark as the base of the comparison. The rectangle crosses 128 in both x
    // and y, so a change in one of several tiles would show.
    auto const before = Pixels(*img, rect);

    img->mark("here", false);
    auto const* const mk = dynamic_cast<ImfMarker const*>(img->node().get());
    ASSERT_NE(mk, nullptr);
    EXPECT_TRUE(mk->isFrozen());
    EXPECT_EQ(mk->predNodeRaw(), first.get());
    ASSERT_EQ(rec.notices.size(), 1u);
    EXPECT_EQ(rec.notices[0].op, ImfMsgNotifyDelta::OpApply);
    EXPECT_TRUE(rec.notices[0].area.isEmpty());
    // The marker brings no state of its own. The image still renders through the first leaf's
    // state, which is why the pixels stay equal.
    EXPECT_EQ(img->stateRef(), static_cast<ImfImageState*>(first.get()));
    EXPECT_EQ(Pixels(*img, rect), before);
    // The recorder lives on this stack frame, so it has to be detached, with notices under way
    // awaited, before the function returns.
    img->detachAndAwait(&rec);
    ImfTestPurgeAll();
}

TEST(ImfMarker, ItsPropsAnswerThePredecessors)
{
    ImfTestModule m;
    IgcPath const clip = ImfTestRectPath(3, 4, 50, 60);
    auto const a = ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(70, 80)), IrsPixelValue(IrsPixelType(Irs::RGB)));
    a->props().bag()->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), clip));
    a->freeze();
    ImfMarker::Ptr const mk = ImfMarker::Create("m", false);
    mk->attach(a.get());

    // Asked through the node base, as code that does not know the marker's type would ask. No
    // property was set on the marker itself, so each answer below has to come from the anchor.
    ImfImageProps const& p = static_cast<ImfNode const&>(*mk).props();
    EXPECT_EQ(p.dim(), IgcXY(70, 80));
    // The dimension is read a second time from the bag, because the accessor and the bag entry
    // must agree.
    auto const* dim = p.bag()->getAs<IgcXY>(IGC_KEY_ID(IgcKey_ImageDim));
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->value, IgcXY(70, 80));
    auto const* path = p.bag()->getAs<IgcPath>(IGC_KEY_ID(IgcKey_ImageClipPath));
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->value == clip);
    EXPECT_EQ(p.pixelType(), IrsPixelType(Irs::RGB));
    EXPECT_EQ(mk->stateRef_(), static_cast<ImfImageState*>(a.get()));
    EXPECT_EQ(mk->state_().get(), static_cast<ImfImageState*>(a.get()));
    EXPECT_TRUE(mk->deltaArea().isEmpty());
}

TEST(ImfMarker, ACloneHasTheNameAndIsNeverSuper)
{
    // The super case is the telling one, since its clone must come out not super. The plain case
    // shows that the rest holds either way.
    for (bool super : {true, false}) {
        SCOPED_TRACE(super);
        ImfMarker::Ptr const mk = ImfMarker::Create("x", super);
        EXPECT_EQ(mk->super(), super);
        IgcSmartPointer<ImfNode> const c = mk->clone();
        auto const* const cm = dynamic_cast<ImfMarker const*>(c.get());
        ASSERT_NE(cm, nullptr);
        EXPECT_NE(cm, mk.get());
        EXPECT_STREQ(cm->name(), "x");
        EXPECT_FALSE(cm->super());
        EXPECT_FALSE(cm->isFrozen());
        // The clone is attached to nothing, so it is its own anchor.
        EXPECT_TRUE(cm->isAnchor());
    }
}

TEST(ImfMarker, ItsCountsAreItsOwn)
{
    auto* const raw = new ImfMarker("m", true);
    EXPECT_TRUE(raw->isProto());
    // A new marker starts without a holder. The first counted pointer brings it to life.
    EXPECT_EQ(raw->hardRefs(), 0);
    ImfMarker::Ptr p = raw;
    EXPECT_TRUE(raw->isAlive());
    EXPECT_EQ(raw->hardRefs(), 1);
    {
        IgcSmartPointer<ImfNode> const asNode = p;  // counts on the marker
        EXPECT_EQ(raw->hardRefs(), 2);
    }
    EXPECT_EQ(raw->hardRefs(), 1);

    // Destroyed while a soft reference keeps its memory: no hard reference
    // is given any more.
    raw->addSoftRef();
    p = nullptr;
    EXPECT_TRUE(raw->isZombie());
    // The raw count reads -2 once the marker is destroyed, while hardRefs() reports 0 for it. A
    // refused addHardRef() must leave the raw value as it was.
    EXPECT_EQ(raw->hardCount(), -2);
    EXPECT_FALSE(raw->addHardRef(nullptr));
    EXPECT_EQ(raw->hardCount(), -2);
    EXPECT_EQ(raw->hardRefs(), 0);
    // This gives up the memory, so raw must not be used after it.
    raw->delSoftRef();
}

TEST(ImfMarker, AddFirstHardRefOwnsANewMarker)
{
    auto* const raw = new ImfMarker(nullptr, false);
    raw->addFirstHardRef(nullptr);
    EXPECT_EQ(raw->hardRefs(), 1);
    EXPECT_TRUE(raw->addHardRef(nullptr));
    EXPECT_EQ(raw->hardRefs(), 2);
    raw->delHardRef(nullptr);
    EXPECT_STREQ(raw->name(), "ImfMarker");  // no name: the class's
    raw->delHardRef(nullptr);                // the last: destroyed and freed
}

}  // namespace
