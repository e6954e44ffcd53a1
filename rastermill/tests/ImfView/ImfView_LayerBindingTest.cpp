// Binding images and attributes to a view layer, and the layer's handling of
// its image's change notices.

#include "ImfView/ImfView_Layer.h"

#include "BufUpdateRecorder.h"
#include "ImfGroupTestKit.h"
#include "TestView.h"

#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayer.h"
#include "ImfView/ImfView.h"

#include <gtest/gtest.h>

using namespace ImfGroupTest;

namespace {

IgcRect R(int x0, int y0, int x1, int y1)
{
    return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1));
}

IgcRectArea A(int x0, int y0, int x1, int y1)
{
    return IgcRectArea(R(x0, y0, x1, y1));
}

// Sends through the image, so the notice reaches only receivers attached to it. The message also
// names one receiver to leave out, and a layer compares that with its view.
void Notify(ImfImage::Ptr const& img, IgcRectArea const& area, IgcReceiver* leaveOut = nullptr)
{
    img->send(ImfMsgNotifyDelta(img.get(), area, leaveOut, ImfMsgNotifyDelta::NotifyDelta));
}

// What a binding may change, to compare before and after.
struct Snapshot {
    // Taking a snapshot is not passive: ras() makes the layer's buffer if it has none yet. A test
    // that checks for a missing buffer must do so before its first snapshot. The image and the
    // buffer are kept as raw pointers, so no reference count changes.
    explicit Snapshot(ImfView_Layer& l)
        : image(l.image().get()), attr(l.attr()), buf(l.ras().bufRawConst()), rect(l.ras().rect()),
          damaged(l.damaged)
    {
    }
    ImfImage* image;
    ImfLayerAttr const* attr;
    IrsBuf const* buf;
    IgcRect rect;
    IgcRectArea damaged;
};

// Image, attributes and buffer are compared by address. An equal replacement object counts as a
// change.
void ExpectSame(Snapshot const& a, Snapshot const& b)
{
    EXPECT_EQ(a.image, b.image);
    EXPECT_EQ(a.attr, b.attr);
    EXPECT_EQ(a.buf, b.buf);
    EXPECT_EQ(a.rect, b.rect);
    EXPECT_TRUE(a.damaged == b.damaged);
}

class ImfViewLayerBinding : public ::testing::Test {
protected:
    void SetUp() override { v.rect(R(0, 0, 12, 8)); }

    TestView v;
    // Bound to a layer inside v, so v must stay declared above it.
    ImfView_Layer& edit = v.editLayer();
};

}  // namespace

// ---- Binding.

TEST_F(ImfViewLayerBinding, AFirstImageIsAttachedAndWhollyDamagedButGetsNoBufferYet)
{
    ImfImage::Ptr const img = Img(IgcXY(20, 20));
    // The layer adds exactly one reference to the image. Being attached as a receiver adds none.
    int const refs = img->hardCount();
    edit.image(img.get(), nullptr);
    EXPECT_EQ(edit.image().get(), img.get());
    EXPECT_TRUE(edit.isUsed());
    EXPECT_TRUE(img->test_includes(&edit));
    // The damage is the 12 x 8 view rectangle and not the 20 x 20 image.
    EXPECT_TRUE(edit.damaged == A(0, 0, 12, 8));
    EXPECT_EQ(img->hardCount(), refs + 1);
    EXPECT_FALSE(edit.test_hasBuf()) << "the buffer comes with the first ras()";

    Snapshot const before(edit);
    // Binding the same image again must leave everything alone. A second attachment would make
    // receiverCount 2, and each notice would then arrive twice.
    edit.image(img.get(), nullptr);
    ExpectSame(before, Snapshot(edit));
    EXPECT_EQ(img->receiverCount(), 1);
}

TEST_F(ImfViewLayerBinding, AnEmptyViewRectGivesNoDamage)
{
    // This view has no rectangle yet, so there is nothing to damage, whatever the size of the
    // image.
    TestView empty;
    ImfImage::Ptr const img = Img(IgcXY(20, 20));
    empty.editLayer().image(img.get(), nullptr);
    EXPECT_TRUE(empty.editLayer().damaged.isEmpty());
}

TEST_F(ImfViewLayerBinding, NullOrAnEmptyGroupDetachesDropsTheBufferAndTheDamage)
{
    // An image over a group without layers has nothing to show, and binding it counts as binding
    // null: the layer ends with no image and never attaches to the group.
    ImfImage::Ptr const emptyGroup = ImfImage::Create(Group({}, false).get());
    struct Case {
        char const* name;
        ImfImage* unbind;
    } const cases[] = {{"null", nullptr}, {"an empty group", emptyGroup.get()}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TestView w;
        w.rect(R(0, 0, 12, 8));
        ImfImage::Ptr const img = Img(IgcXY(20, 20));
        ImfView_Layer& l = w.editLayer();
        l.image(img.get(), nullptr);
        // A second handle on the layer's buffer. The count of 2 falls to 1 when the layer lets go,
        // which shows that the buffer was released and not just hidden.
        IrsRas const buf = l.ras();
        ASSERT_EQ(buf.bufRawConst()->refCount(), 2);
        int const refs = img->hardCount();

        l.image(c.unbind, nullptr);
        EXPECT_TRUE(l.image().isNull());
        EXPECT_FALSE(img->test_includes(&l));
        EXPECT_EQ(img->hardCount(), refs - 1);
        EXPECT_EQ(buf.bufRawConst()->refCount(), 1);
        EXPECT_FALSE(l.test_hasBuf());
        EXPECT_TRUE(l.damaged.isEmpty());
        EXPECT_FALSE(emptyGroup->test_includes(&l));

        // Unbinding a layer that is already empty must be harmless.
        l.image(c.unbind, nullptr);
        EXPECT_TRUE(l.image().isNull());
        EXPECT_TRUE(l.damaged.isEmpty());
    }
}

TEST_F(ImfViewLayerBinding, AnotherImageMovesTheAttachmentAndDropsTheBuffer)
{
    ImfImage::Ptr const first = Img(IgcXY(20, 20));
    ImfImage::Ptr const second = Img(IgcXY(20, 20));
    edit.image(first.get(), nullptr);
    IrsRas const buf = edit.ras();
    // Cleared so that the full damage found below can only come from binding the second image.
    edit.damaged = IgcRectArea();

    edit.image(second.get(), nullptr);
    EXPECT_EQ(edit.image().get(), second.get());
    EXPECT_FALSE(first->test_includes(&edit));
    EXPECT_TRUE(second->test_includes(&edit));
    EXPECT_EQ(buf.bufRawConst()->refCount(), 1);
    // The buffer goes although both images are 20 x 20: its pixels belong to the first image.
    EXPECT_FALSE(edit.test_hasBuf());
    EXPECT_TRUE(edit.damaged == A(0, 0, 12, 8));
}

TEST_F(ImfViewLayerBinding, EqualAttributesInAnotherObjectChangeNothing)
{
    ImfImage::Ptr const img = Img(IgcXY(20, 20));
    ImfLayerAttr const a = At(IgcXY(4, 2), 200);
    edit.image(img.get(), &a);
    EXPECT_NE(edit.attr(), &a) << "the layer keeps its own copy";
    ASSERT_NE(edit.attr(), nullptr);
    EXPECT_TRUE(*edit.attr() == a);
    // Makes the buffer, and the next line sets a small damage. A needless reset would then show as
    // another buffer or as full damage.
    edit.ras();
    edit.damaged = A(1, 1, 2, 2);

    Snapshot const before(edit);
    ImfLayerAttr const same = At(IgcXY(4, 2), 200);
    edit.image(img.get(), &same);
    ExpectSame(before, Snapshot(edit));
    // Hands the layer its own copy back. The copy has to survive the call at the same address.
    edit.image(img.get(), edit.attr());
    ExpectSame(before, Snapshot(edit));
}

TEST_F(ImfViewLayerBinding, AMovedPositionResetsTheBufferAndDamagesTheWholeLayer)
{
    // Layer coordinates are the view's less the position: (0, 0)-(12, 8) with position (3, 1)
    // becomes (-3, -1)-(9, 7). A move changes which pixels the buffer stands for, so the whole
    // layer is damaged even though the memory is reused.
    ImfImage::Ptr const img = Img(IgcXY(20, 20));
    ImfLayerAttr const a = At(IgcXY(0, 0));
    edit.image(img.get(), &a);
    IrsRas const before = edit.ras();
    edit.damaged = IgcRectArea();

    ImfLayerAttr const moved = At(IgcXY(3, 1));
    edit.image(img.get(), &moved);
    EXPECT_EQ(edit.attrXY(), IgcXY(3, 1));
    EXPECT_TRUE(edit.damaged == A(-3, -1, 9, 7));
    // Same size: the buffer is kept and now addressed at the new place.
    EXPECT_EQ(edit.ras().bufRawConst(), before.bufRawConst());
    EXPECT_EQ(edit.ras().rect(), R(-3, -1, 9, 7));

    // Null attributes put the layer back at the origin, and attr() is null again.
    edit.image(img.get(), nullptr);
    EXPECT_EQ(edit.attr(), nullptr);
    EXPECT_EQ(edit.ras().rect(), R(0, 0, 12, 8));
}

TEST_F(ImfViewLayerBinding, AnotherImageOverTheSameGroupNodeChangesNothing)
{
    // The layer compares group nodes and not image objects. It stays attached to the first image
    // and does not take the second, so notices sent through the second alone do not reach it.
    ImfGroupNode::Ptr const g = Group({Layer(Img(IgcXY(20, 20)))});
    ImfImage::Ptr const a = ImfImage::Create(g.get());
    ImfImage::Ptr const b = ImfImage::Create(g.get());
    ASSERT_NE(a.get(), b.get());
    edit.image(a.get(), nullptr);
    edit.ras();
    edit.damaged = A(2, 2, 3, 3);
    Snapshot const before(edit);

    edit.image(b.get(), nullptr);
    ExpectSame(before, Snapshot(edit));
    EXPECT_TRUE(a->test_includes(&edit));
    EXPECT_FALSE(b->test_includes(&edit));
}

// A split makes new group images over the layers around the edited one:
// one whose composite interns to the state held shows the same pixels, so
// the layer takes it and keeps buffer and damage; another composite is a
// new image as any other.
TEST_F(ImfViewLayerBinding, AnotherGroupWithTheSameCompositeKeepsBufferAndDamage)
{
    ImfImage::Ptr const shared = Img(IgcXY(20, 20));
    ImfImage::Ptr const a = GroupImage({Layer(shared, At(IgcXY(1, 0), 200))});
    ImfImage::Ptr const b = GroupImage({Layer(shared, At(IgcXY(1, 0), 200))});
    // Differs from the others only in 199 against 200, which is enough for another composite
    // state.
    ImfImage::Ptr const other = GroupImage({Layer(shared, At(IgcXY(1, 0), 199))});
    // These three lines check the setup: the nodes must differ, or the case above would apply, and
    // the states must match for the first two images alone.
    ASSERT_NE(a->node().get(), b->node().get());
    ASSERT_EQ(a->stateRef(), b->stateRef());
    ASSERT_NE(a->stateRef(), other->stateRef());
    edit.image(a.get(), nullptr);
    IrsRas const buf = edit.ras();
    edit.damaged = A(2, 2, 3, 3);

    edit.image(b.get(), nullptr);
    EXPECT_EQ(edit.image().get(), b.get());
    EXPECT_FALSE(a->test_includes(&edit));
    EXPECT_TRUE(b->test_includes(&edit));
    // Asked before ras() is called, because ras() would make a missing buffer and hide the loss.
    // The handle buf keeps the old buffer alive, so a new one could not appear at the same
    // address.
    ASSERT_TRUE(edit.test_hasBuf());
    EXPECT_EQ(edit.ras().bufRawConst(), buf.bufRawConst());
    EXPECT_TRUE(edit.damaged == A(2, 2, 3, 3));

    edit.image(other.get(), nullptr);
    EXPECT_EQ(edit.image().get(), other.get());
    EXPECT_FALSE(edit.test_hasBuf());
    EXPECT_TRUE(edit.damaged == A(0, 0, 12, 8));
}

// ---- Change notices.

TEST_F(ImfViewLayerBinding, NoticesTheLayerMustIgnoreChangeNothing)
{
    ImfImage::Ptr const img = Img(IgcXY(20, 20));
    ImfImage::Ptr const other = Img(IgcXY(20, 20));
    edit.image(img.get(), nullptr);
    // Binding damaged the whole layer, which would hide any area added by mistake.
    edit.damaged = IgcRectArea();
    // Another image's notice, delivered to the layer itself.
    edit.receive(ImfMsgNotifyDelta(other.get(), A(0, 0, 4, 4), nullptr, ImfMsgNotifyDelta::NotifyDelta));
    EXPECT_TRUE(edit.damaged.isEmpty());
    // One that leaves out the layer's view.
    Notify(img, A(0, 0, 4, 4), &v);
    EXPECT_TRUE(edit.damaged.isEmpty());
    EXPECT_TRUE(v.X_delta().isEmpty());
    // Any other message.
    edit.receive(ImfBufUpdateMessage(A(0, 0, 4, 4), 3));
    EXPECT_TRUE(edit.damaged.isEmpty());

    // A proxy's pending area is its damage: neither may move.
    edit.isProxy(true);
    Notify(img, A(0, 0, 4, 4));
    EXPECT_TRUE(edit.damaged.isEmpty());
    EXPECT_TRUE(v.X_delta().isEmpty());
}

TEST_F(ImfViewLayerBinding, ANoticeIsScaledOutwardClippedAndAddedToLayerAndView)
{
    // Notices are in image pixels. At scale 0.5 the area (1, 1)-(4, 4) becomes 0.5 to 2 and goes
    // outward to (0, 0)-(2, 2). With the layer at (4, 2), the area (0, 0)-(3, 3) stays as it is in
    // the layer but is pending in the view at (4, 2)-(7, 5).
    struct Case {
        char const* name;
        double scale;
        IgcRect rect;
        IgcXY position;
        IgcRectArea notice;
        IgcRectArea damaged;  // layer-offset coordinates
        IgcRectArea pending;  // layer coordinates
    } const cases[] = {
        {"half scale", 0.5, R(0, 0, 12, 8), IgcXY(0, 0), A(1, 1, 4, 4), A(0, 0, 2, 2), A(0, 0, 2, 2)},
        {"clipped", 0.5, R(1, 1, 12, 8), IgcXY(0, 0), A(1, 1, 4, 4), A(1, 1, 2, 2), A(1, 1, 2, 2)},
        {"scale 1", 1.0, R(0, 0, 12, 8), IgcXY(0, 0), A(10, 6, 20, 20), A(10, 6, 12, 8), A(10, 6, 12, 8)},
        {"moved layer", 1.0, R(0, 0, 12, 8), IgcXY(4, 2), A(0, 0, 3, 3), A(0, 0, 3, 3), A(4, 2, 7, 5)},
        {"outside", 1.0, R(0, 0, 12, 8), IgcXY(0, 0), A(30, 30, 40, 40), IgcRectArea(), IgcRectArea()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TestView w;
        w.scale(c.scale);
        w.rect(c.rect);
        ImfImage::Ptr const img = Img(IgcXY(40, 40));
        ImfLayerAttr const at = At(c.position);
        w.editLayer().image(img.get(), &at);
        w.editLayer().damaged = IgcRectArea();
        // Empties the call log, so the repairOff count below covers the notice alone and not the
        // setup.
        w.clearLog();

        Notify(img, c.notice);
        EXPECT_TRUE(w.editLayer().damaged == c.damaged) << w.editLayer().damaged;
        EXPECT_TRUE(w.X_delta() == c.pending) << w.X_delta();
        // The notice ran in a scope of its own, even when it added nothing;
        // with repair off it repaired nothing.
        EXPECT_EQ(w.calls("repairOff"), 1);
        EXPECT_FALSE(w.repairIsOn());
    }
}

TEST_F(ImfViewLayerBinding, NoticesAddToWhatIsAlreadyDamaged)
{
    ImfImage::Ptr const img = Img(IgcXY(40, 40));
    edit.image(img.get(), nullptr);
    edit.damaged = A(0, 0, 4, 4);
    Notify(img, A(6, 0, 8, 2));
    IgcRectArea expect = A(0, 0, 4, 4);
    expect |= R(6, 0, 8, 2);
    EXPECT_TRUE(edit.damaged == expect);
    // The copy shares the body of the damage. Adding an area that is already covered must not
    // write, or the layer would get a new body and the pointers would differ.
    IgcRectArea const kept = edit.damaged;
    Notify(img, A(1, 1, 2, 2));
    EXPECT_TRUE(edit.damaged == kept);
    EXPECT_EQ(edit.damaged.body(), kept.body()) << "an area already inside keeps the shared body";
}

TEST_F(ImfViewLayerBinding, EachLayerHearsOnlyItsOwnImage)
{
    // The two layers have different images of the same size, so only the attachment decides who
    // hears the notice. Both are cleared first, as binding damages them whole.
    ImfImage::Ptr const under = Img(IgcXY(40, 40));
    ImfImage::Ptr const over = Img(IgcXY(40, 40));
    v.underLayer().image(under.get(), nullptr);
    v.overLayer().image(over.get(), nullptr);
    v.underLayer().damaged = IgcRectArea();
    v.overLayer().damaged = IgcRectArea();
    Notify(over, A(2, 2, 3, 3));
    EXPECT_TRUE(v.underLayer().damaged.isEmpty());
    EXPECT_TRUE(v.overLayer().damaged == A(2, 2, 3, 3));
}
