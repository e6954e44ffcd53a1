// Thumbnails: validity through filling and purging, addresses and their
// equality, stickers, and the address's path to a state's thumbnail.

#include "ImfCore/ImfTn.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfImageState.h"
#include "ImfStateTestKit.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsBuf_Standard.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsSpec.h"

#include <gtest/gtest.h>

namespace {

// The upper corner is exclusive: this is 4 x 3 pixels, the last one at (3, 2).
IgcRect const Rect(IgcXY(0, 0), IgcXY(4, 3));

// A raster whose store reports contents: every pixel written.
IrsRas Filled()
{
    // Scale 0.25 differs from the 1.0 that a purged thumbnail's raster reports, so a check on the
    // scale tells a kept raster from a reset one.
    IrsRas r = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), Rect, 0.25), nullptr);
    r.fill(IrsPixelValue(IrsPixelType(Irs::RGB), 255, 10, 20, 30, 0));
    return r;
}

bool IsDone(ImfTn const& t)
{
    // The state lock is held across L_isDone and released on return, so the answer describes the
    // moment of the call; a thumbnail that other threads change could differ by the time the
    // caller looks.
    IgcCacheable::StateLocker hold(t);
    return t.L_isDone();
}

IgcPri const Fg = IgcPri::Raw(0x30000000);

TEST(ImfTn, EmptyThumbnailsAndTheirStickersAreInvalidUntilABufferIsAttached)
{
    ImfTestLeafPtr const s = new ImfTestLeaf(IgcXY(8, 8));
    // Two ways to be empty, one with an address and one default-constructed, must behave alike
    // through the whole cycle below.
    for (ImfTn::Ptr const& t : {ImfTn::Create(ImfTnAddr(s.get(), IgcXY(4, 3))), ImfTn::Ptr(new ImfTn())}) {
        EXPECT_FALSE(t->isValid());
        EXPECT_FALSE(IsDone(*t));
        ImfTnSticker st;
        st.stick(t.get(), Fg);
        EXPECT_FALSE(st);

        IrsRas const r = Filled();
        // Attaching is enough to make the thumbnail both valid and done; no run is requested. The
        // raster keeps its buffer, rectangle and scale, as the pointer comparison and the two
        // checks after it show.
        t->attachBuffer(r);
        EXPECT_TRUE(t->isValid());
        EXPECT_TRUE(IsDone(*t));
        EXPECT_EQ(t->ras().bufRawConst(), r.bufRawConst());
        EXPECT_EQ(t->ras().rect(), Rect);
        EXPECT_EQ(t->ras().scale(), 0.25);
        // The same sticker that failed above is reused: a failed stick leaves it empty and able to
        // stick later, when success is reported as 1.
        EXPECT_EQ(st.stick(t.get(), Fg), 1);
        EXPECT_TRUE(st);
        EXPECT_EQ(st.tn(), t.get());
        st.unstick();
        EXPECT_FALSE(st);
    }
}

TEST(ImfTn, PurgingLeavesAnInvalidThumbnailWithAnEmptyRaster)
{
    ImfTn::Ptr const t = ImfTn::Create(Filled());
    ASSERT_TRUE(t->isValid());
    t->purgeSync_();
    EXPECT_FALSE(t->isValid());
    // The raster is still readable after the purge, but as a default one: no buffer, a 0 x 0
    // rectangle, and scale 1.0 instead of the 0.25 it was created with.
    IrsRas const r = t->ras();
    EXPECT_FALSE(r.hasBuf());
    EXPECT_EQ(r.rect(), IgcRect(IgcXY(0, 0), IgcXY(0, 0)));
    EXPECT_EQ(r.offset(), IgcXY(0, 0));
    EXPECT_EQ(r.scale(), 1.0);
    ImfTnSticker st;
    st.stick(t.get(), Fg);
    EXPECT_FALSE(st);
}

TEST(ImfTn, FromASpecItIsValidExactlyWhenItsBufferHasContents)
{
    ImfTn::Ptr const t = ImfTn::Create(IrsSpec(IrsPixelType(Irs::RGB), Rect, 1.0));
    ASSERT_TRUE(t->ras().hasBuf());
    EXPECT_EQ(t->isValid(), t->ras().bufRawConst()->hasContents());
    // The comparison above would also hold if both sides were true; this pins the fresh buffer to
    // having no contents.
    EXPECT_FALSE(t->isValid());
    EXPECT_EQ(t->ras().bufRawConst()->allocator().get(), t->allocator().get());
    // Filling goes through the raster returned by ras(), which shares the thumbnail's buffer, so
    // validity changes without any call on the thumbnail itself.
    t->ras().fill(IrsPixelValue(IrsPixelType(Irs::RGB), 255, 1, 2, 3, 0));
    EXPECT_TRUE(t->ras().bufRawConst()->hasContents());
    EXPECT_TRUE(t->isValid());
}

TEST(ImfTn, FromARasterItSharesTheBufferAccountsItAndMakesItAddressable)
{
    // A standard store holding one shared pixel.
    IrsSpec const spec(IrsPixelType(Irs::RGB), Rect, 1.0);
    IrsRas const solid(IgcSmartPointer<IrsBuf>(IrsBuf_Standard::Create(spec, IgcXY(0, 0), nullptr)));
    solid.fill(IrsPixelValue(IrsPixelType(Irs::RGB), 255, 7, 8, 9, 0));
    // Must be checked before Create: the same buffer is solid here and a raster afterwards, so the
    // conversion happens in place and is seen by other holders of the buffer.
    ASSERT_TRUE(solid.bufRawConst()->isSolid());
    ImfTn::Ptr const t = ImfTn::Create(solid);
    EXPECT_EQ(t->ras().bufRawConst(), solid.bufRawConst());
    EXPECT_TRUE(t->ras().bufRawConst()->isRaster());
    EXPECT_EQ(t->ras().bufRawConst()->allocator().get(), t->allocator().get());
    // The far corner of the 4 x 3 rectangle: the single stored pixel has to reach every position,
    // not just the first.
    EXPECT_EQ(t->ras().pixelValue(IgcUnitSquare(3, 2)), IrsPixelValue(IrsPixelType(Irs::RGB), 255, 7, 8, 9, 0));
    EXPECT_TRUE(t->isValid());
    // Valid and done are separate: contents alone give validity here, while attachBuffer in the
    // first test also marks the thumbnail done.
    EXPECT_FALSE(IsDone(*t));
}

TEST(ImfTn, ARasterWithoutABufferIsRefused)
{
    std::string const what = ImfTestRaises<IgcEx_LogicError>([] { ImfTn::Create(IrsRas()); });
    EXPECT_NE(what.find("ImfTn needs a raster with a buffer"), std::string::npos) << what;
}

TEST(ImfTnAddr, EqualityTakesStatesByIdentityAndThePixelType)
{
    ImfTestLeafPtr const s = new ImfTestLeaf(IgcXY(8, 8));
    ImfTestLeafPtr const twin = new ImfTestLeaf(IgcXY(8, 8));
    ImfTnAddr const a(s.get(), IgcXY(4, 3), IrsPixelType(Irs::RGB));
    struct Case {
        char const* name;
        ImfTnAddr other;
        bool equal;
    };
    // Each unequal case differs from a in one respect only, so a field left out of the comparison
    // fails under its own name.
    Case const cases[] = {
        {"same", ImfTnAddr(s.get(), IgcXY(4, 3), IrsPixelType(Irs::RGB)), true},
        {"pixel type", ImfTnAddr(s.get(), IgcXY(4, 3), IrsPixelType(Irs::BGR)), false},
        {"size", ImfTnAddr(s.get(), IgcXY(4, 4), IrsPixelType(Irs::RGB)), false},
        {"an equal state", ImfTnAddr(twin.get(), IgcXY(4, 3), IrsPixelType(Irs::RGB)), false},
        {"no state", ImfTnAddr(nullptr, IgcXY(4, 3), IrsPixelType(Irs::RGB)), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a == c.other, c.equal);
        ImfTnAddr copy(c.other);
        EXPECT_TRUE(copy == c.other);
        // Starts with another state and size, so the assignment must replace both to compare
        // equal.
        ImfTnAddr assigned(twin.get(), IgcXY(1, 1));
        assigned = c.other;
        EXPECT_TRUE(assigned == c.other);
    }
}

TEST(ImfTnAddr, AnAddressKeepsItsStatesMemoryAndTakesTheSameStateAgainSafely)
{
    ImfTestLeafPtr s = new ImfTestLeaf(IgcXY(8, 8));
    ImfImageState* const raw = s.get();
    // Counts are compared with this baseline, since the state may already have soft references of
    // its own.
    int32_t const softs = raw->softCount();
    ImfTnAddr a(raw, IgcXY(4, 3));
    EXPECT_EQ(raw->softCount(), softs + 1);
    // Setting the held state again must leave the count unchanged. Releasing the old reference
    // before taking the new one could free the memory if it were the last.
    a.state(raw);
    a = a;
    EXPECT_EQ(raw->softCount(), softs + 1);
    EXPECT_EQ(a.state(), raw);
    {
        // The inner scope ends the copy's life, so the count goes from +2 back to +1.
        ImfTnAddr const b(a);
        EXPECT_EQ(raw->softCount(), softs + 2);
    }
    EXPECT_EQ(raw->softCount(), softs + 1);
    a.state(nullptr);
    EXPECT_EQ(raw->softCount(), softs);
    EXPECT_EQ(a.state(), nullptr);
}

// A state that counts the requests for its thumbnail.
class TnLeaf : public ImfTestLeaf {
public:
    explicit TnLeaf(bool supplies) : ImfTestLeaf(IgcXY(8, 8)), supplies_(supplies) {}
    bool suppliesThumbnail_() const override { return supplies_; }
    IgcSmartPointer<ImfTn> thumbnail_(ImfTnAddr const& a) override
    {
        ++asked;
        EXPECT_EQ(a.state(), this);
        // The requested size is ignored; handing out the same object each time lets the test
        // compare pointers.
        return held;
    }
    int asked = 0;
    ImfTn::Ptr held = ImfTn::Create(Filled());

private:
    bool supplies_;
};

TEST(ImfTnAddr, TnAsksOnlyAStateThatSuppliesThumbnails)
{
    IgcSmartPointer<TnLeaf> const none = new TnLeaf(false);
    EXPECT_TRUE(ImfTnAddr(none.get(), IgcXY(4, 3)).tn().isNull());
    // The leaf does hold a valid thumbnail, so the null result comes from suppliesThumbnail_ being
    // consulted before thumbnail_.
    EXPECT_EQ(none->asked, 0);
    // The base state supplies none either: its thumbnail_ would stop the process.
    ImfTestLeafPtr const base = new ImfTestLeaf(IgcXY(8, 8));
    EXPECT_TRUE(ImfTnAddr(base.get(), IgcXY(4, 3)).tn().isNull());
    ImfTnAddr wanted(base.get(), IgcXY(4, 3));
    EXPECT_EQ(base->suppliesTn(wanted), ImfImageState::TnNever);
    // An address with no state yields null instead of reaching through a null pointer.
    EXPECT_TRUE(ImfTnAddr().tn().isNull());

    IgcSmartPointer<TnLeaf> const some = new TnLeaf(true);
    EXPECT_EQ(ImfTnAddr(some.get(), IgcXY(4, 3)).tn().get(), some->held.get());
    EXPECT_EQ(some->asked, 1);
}

}  // namespace
