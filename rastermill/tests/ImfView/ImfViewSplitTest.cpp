// Setting a view's image, splitting a layered image over the Under, Edit and
// Over layers, edit keys, the clone source and pushing a layer to the window.

#include "ImfView/ImfView.h"

#include "ImfGroupTestKit.h"
#include "TestView.h"

#include "ImfCore/ImfGroupNode.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using namespace ImfGroupTest;

namespace {

// Shows plain and layered images in a view, moves the edit key and checks which image ends up in
// the Under, Edit and Over layers. Images are told apart by address, so the tests hold on to the
// originals and compare raw pointers. A split follows from setting the image, from a key that
// differs from the current one, or from a change notice of the group. The damage belongs to the
// view or, for a proxy, to the Edit layer, and several tests check which of the two holds it.
// Tables that need a fresh state build their own view for each row.
IgcRect R(int x0, int y0, int x1, int y1) { return IgcRect::FromCorners(IgcXY(x0, y0), IgcXY(x1, y1)); }
IgcRectArea A(int x0, int y0, int x1, int y1) { return IgcRectArea(R(x0, y0, x1, y1)); }

struct Key : ImfLayerKey {
    // Indices run from the outermost group inwards: {1, 0} is layer 0 of the group that is layer
    // 1.
    Key(std::initializer_list<int> indices)
    {
        for (int i : indices)
            addTail(i);
    }
};

// Turns a key into a vector, which can be compared with the expected indices in one check.
std::vector<int> Indices(ImfLayerKey const& k)
{
    std::vector<int> out;
    for (int i : k)
        out.push_back(i);
    return out;
}

// The images of a group image's layers, back first, with their attributes.
struct Member {
    // Serves for identity only and holds no reference; the image must be kept alive elsewhere
    // while it is compared.
    ImfImage const* image;
    IgcXY xy;
    int opacity;
};
// Expects a group image, since it reads the group node's layers directly.
std::vector<Member> Members(ImfImage const& img)
{
    std::vector<Member> out;
    for (ImfLayer const& l : img.gNode()->layers())
        out.push_back({l.image().get(), l.attr().xy(), l.attr().opacity()});
    return out;
}

// Three plain images of sizes that tell them apart, in one group.
struct Three {
    ImfImage::Ptr a = Img(IgcXY(10, 10));
    ImfImage::Ptr b = Img(IgcXY(11, 11));
    ImfImage::Ptr c = Img(IgcXY(12, 12));
    // Declared last because members are initialised in order and the group needs the three images.
    // Only b has a position, so finding (2, 3) on the Edit layer shows that the middle layer's
    // attributes were taken.
    ImfImage::Ptr group = GroupImage({Layer(a), Layer(b, At(IgcXY(2, 3))), Layer(c)});
};

class ImfViewSplit : public ::testing::Test {
protected:
    // The rectangle is set before any image, so a test that shows one starts with the damage
    // covering 40 x 30 layer pixels.
    void SetUp() override { v.rect(R(0, 0, 40, 30)); }
    void key(std::initializer_list<int> k) { v.groupEditLayer(Key(k)); }
    TestView v;
};

}  // namespace

// ---- plain images and none ---------------------------------------------------------

TEST_F(ImfViewSplit, APlainImageGoesWholeToAProxyEditLayer)
{
    ImfImage::Ptr const img = Img(IgcXY(20, 20));
    ImfLayerAttr const attr = At(IgcXY(3, 4), 200);
    v.image(img, &attr);
    EXPECT_FALSE(v.underLayer().isUsed());
    EXPECT_FALSE(v.overLayer().isUsed());
    EXPECT_EQ(v.editLayer().image().get(), img.get());
    ASSERT_NE(v.editLayer().attr(), nullptr);
    EXPECT_TRUE(*v.editLayer().attr() == attr);
    EXPECT_TRUE(v.editLayer().isProxy());
    EXPECT_TRUE(v.test_delta().isEmpty());
    // The whole layer rectangle, held in the proxy's offset coordinates (its
    // repair reads its damage there): moved by the position (3, 4).
    EXPECT_EQ(v.editLayer().damaged, A(-3, -4, 37, 26));
    // The same area turned back into layer coordinates: adding (3, 4) to -3..37 and -4..26 gives
    // 0..40 and 0..30.
    EXPECT_EQ(v.X_pendingInLayer(), A(0, 0, 40, 30));
    // Addresses are compared, not contents: with a proxy X_delta gives out the layer's own area,
    // so a change to one is a change to the other.
    EXPECT_EQ(&v.X_delta(), &v.editLayer().damaged);
    EXPECT_TRUE(img->test_includes(&v));
}

TEST_F(ImfViewSplit, NoImageLeavesEveryLayerEmptyAndTheDamageWithTheView)
{
    // Starts from a proxy on purpose, so that the damage lies with the Edit layer and taking the
    // image away has to bring it back to the view.
    v.image(Img(IgcXY(20, 20)), nullptr);
    ASSERT_TRUE(v.editLayer().isProxy());
    v.image(nullptr, nullptr);
    EXPECT_FALSE(v.underLayer().isUsed());
    EXPECT_FALSE(v.editLayer().isUsed());
    EXPECT_FALSE(v.overLayer().isUsed());
    EXPECT_FALSE(v.editLayer().isProxy());
    EXPECT_EQ(v.test_delta(), A(0, 0, 40, 30));
    EXPECT_EQ(&v.X_delta(), &v.test_delta());
}

// ---- layered images ------------------------------------------------------------------

TEST_F(ImfViewSplit, KeysThatNameNoLayerShowTheGroupWhole)
{
    for (std::initializer_list<int> k : {std::initializer_list<int>{}, {3}, {7, 0}}) {
        SCOPED_TRACE(testing::Message() << k.size());
        TestView w;
        w.rect(R(0, 0, 40, 30));
        Three t;
        // The key is set before there is an image to check it against. The split made by the image
        // then finds that it names no layer and empties the stored key.
        w.groupEditLayer(Key(k));
        w.image(t.group, nullptr);
        EXPECT_TRUE(w.test_editLayerList().isEmpty());
        EXPECT_FALSE(w.underLayer().isUsed());
        EXPECT_FALSE(w.overLayer().isUsed());
        EXPECT_EQ(w.editLayer().image().get(), t.group.get());
        EXPECT_TRUE(w.editLayer().isProxy());
    }
}

TEST_F(ImfViewSplit, TheKeySplitsBehindAndInFront)
{
    // index is the edited layer; everything before it goes to Under and everything after it to
    // Over. For index 1 that is a behind, b edited and c in front.
    struct Row {
        int index;
        std::vector<int> under;  // which of a, b, c, back first
        int edit;
        std::vector<int> over;
    } const rows[] = {
        {0, {}, 0, {1, 2}},
        {1, {0}, 1, {2}},
        {2, {0, 1}, 2, {}},
        {-4, {}, 0, {1, 2}},  // below 0 counts as 0
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.index);
        TestView w;
        w.rect(R(0, 0, 40, 30));
        Three t;
        ImfImage const* const img[] = {t.a.get(), t.b.get(), t.c.get()};
        w.image(t.group, nullptr);
        w.groupEditLayer(Key({r.index}));

        EXPECT_EQ(w.editLayer().image().get(), img[r.edit]);
        EXPECT_FALSE(w.editLayer().isProxy());
        // Only b was given a position; a and c sit at the origin.
        EXPECT_EQ(w.editLayer().attrXY(), r.edit == 1 ? IgcXY(2, 3) : IgcXY(0, 0));
        for (auto [layer, want] : {std::pair{&w.underLayer(), &r.under}, std::pair{&w.overLayer(), &r.over}}) {
            SCOPED_TRACE(layer->layerName());
            // A side without layers is not used at all, rather than holding an empty group, so
            // there is no image to look into and the loop moves on.
            ASSERT_EQ(layer->isUsed(), !want->empty());
            if (want->empty())
                continue;
            // Bound as a plain reference: a smart pointer here would add to the hard count, which
            // is expected to be exactly 1 below.
            ImfImage const& shown = *layer->image();
            std::vector<Member> const m = Members(shown);
            ASSERT_EQ(m.size(), want->size());
            for (size_t i = 0; i < m.size(); ++i)
                EXPECT_EQ(m[i].image, img[(*want)[i]]);
            // Shown without attributes, in the window's pixel type, frozen,
            // and held by nobody else.
            EXPECT_EQ(layer->attr(), nullptr);
            EXPECT_EQ(shown.node()->props().pixelType(), IrsPixelType(Irs::BGR));
            EXPECT_TRUE(shown.node()->isFrozen());
            EXPECT_EQ(shown.hardCount(), 1);
        }
    }
}

TEST_F(ImfViewSplit, TheOnlyLayerIsAProxyUnlessTranslucentMatteOrAGroup)
{
    // Each image is the only layer of its group, so there is never an Under or Over, and proxy
    // depends on the layer alone. One step below the full opacity of 255 is already enough to
    // prevent it.
    struct Row {
        char const* what;
        ImfImage::Ptr image;
        ImfLayerAttr attr;
        bool proxy;
    } const rows[] = {
        {"opaque", Img(IgcXY(9, 9)), At(IgcXY(1, 1)), true},
        {"effective 254", Img(IgcXY(9, 9)), At(IgcXY(0, 0), 254), false},
        {"matte", Img(IgcXY(9, 9), Irs::Matte), ImfLayerAttr(), false},
        {"group", GroupImage({Layer(Img(IgcXY(9, 9)))}), ImfLayerAttr(), false},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(r.what);
        TestView w;
        w.rect(R(0, 0, 40, 30));
        ImfImage::Ptr const group = GroupImage({Layer(r.image, r.attr)});
        w.image(group, nullptr);
        w.groupEditLayer(Key({0}));
        EXPECT_EQ(w.editLayer().image().get(), r.image.get());
        EXPECT_FALSE(w.underLayer().isUsed());
        EXPECT_FALSE(w.overLayer().isUsed());
        EXPECT_EQ(w.editLayer().isProxy(), r.proxy);
        // A proxy keeps the damage itself, so the view's own area must be empty.
        if (r.proxy) {
            EXPECT_TRUE(w.test_delta().isEmpty());
        }
    }
}

TEST_F(ImfViewSplit, NestedLeavesBehindTheEditedLayerCombineTheGroupLayersAttributes)
{
    ImfImage::Ptr const a = Img(IgcXY(5, 5));
    ImfImage::Ptr const b = Img(IgcXY(6, 6));
    ImfImage::Ptr const inner = GroupImage({Layer(a, At(IgcXY(1, 1))), Layer(b)});
    ImfImage::Ptr const c = Img(IgcXY(7, 7));
    // The nested group lies behind the edited layer and is flattened: Under gets its leaves a and
    // b, not the group.
    ImfImage::Ptr const group = GroupImage({Layer(inner, At(IgcXY(5, 0), 128)), Layer(c)});
    v.image(group, nullptr);
    key({1});
    ASSERT_TRUE(v.underLayer().isUsed());
    std::vector<Member> const m = Members(*v.underLayer().image());
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].image, a.get());
    // Positions add up, (1, 1) in the inner group plus (5, 0) of the group layer. The leaf b has
    // no offset of its own and lands at (5, 0). Both take over the group layer's opacity of 128.
    EXPECT_EQ(m[0].xy, IgcXY(6, 1));
    EXPECT_EQ(m[0].opacity, 128);
    EXPECT_EQ(m[1].image, b.get());
    EXPECT_EQ(m[1].xy, IgcXY(5, 0));
    EXPECT_EQ(m[1].opacity, 128);

    // A key naming the group layer edits the whole nested group.
    key({0});
    // An edited group is not flattened, so the Edit layer holds the nested image itself. It is now
    // the backmost layer, which leaves Under unused and c alone in Over.
    EXPECT_EQ(v.editLayer().image().get(), inner.get());
    EXPECT_FALSE(v.editLayer().isProxy());
    EXPECT_FALSE(v.underLayer().isUsed());
    ASSERT_TRUE(v.overLayer().isUsed());
    ASSERT_EQ(Members(*v.overLayer().image()).size(), 1u);
    EXPECT_EQ(Members(*v.overLayer().image())[0].image, c.get());
}

// ---- edit keys -------------------------------------------------------------------------

TEST_F(ImfViewSplit, TheCurrentKeyAgainDoesNotSplitAgain)
{
    Three t;
    v.image(t.group, nullptr);
    key({1});
    // Each split creates new Under and Over images, so finding the same addresses after the second
    // call shows that no split took place.
    ImfImage const* const under = v.underLayer().image().get();
    ImfImage const* const over = v.overLayer().image().get();
    key({1});
    EXPECT_EQ(v.underLayer().image().get(), under);
    EXPECT_EQ(v.overLayer().image().get(), over);
    // Another key does split anew.
    key({0});
    EXPECT_FALSE(v.underLayer().isUsed());
    EXPECT_NE(v.overLayer().image().get(), over);
}

TEST_F(ImfViewSplit, AKeyNamingNoLayerShowsTheImageWholeWithTheEditAttributes)
{
    Three t;
    v.image(t.group, nullptr);
    key({1});
    ASSERT_EQ(v.editLayer().attrXY(), IgcXY(2, 3));
    // The group has three layers, so 9 names none. The stored key is emptied and the whole group
    // goes to a proxy, but the attributes of the layer edited before, b at (2, 3), stay on the
    // Edit layer.
    key({9});
    EXPECT_TRUE(v.test_editLayerList().isEmpty());
    EXPECT_EQ(v.editLayer().image().get(), t.group.get());
    EXPECT_TRUE(v.editLayer().isProxy());
    EXPECT_EQ(v.editLayer().attrXY(), IgcXY(2, 3));
    EXPECT_FALSE(v.underLayer().isUsed());
    EXPECT_FALSE(v.overLayer().isUsed());
}

TEST_F(ImfViewSplit, AKeyIsCutBackToTheIndicesThatNameLayers)
{
    ImfImage::Ptr const x = Img(IgcXY(5, 5));
    ImfImage::Ptr const y = Img(IgcXY(6, 6));
    ImfImage::Ptr const z = Img(IgcXY(7, 7));
    ImfImage::Ptr const group = GroupImage({Layer(x), Layer(GroupImage({Layer(y), Layer(z)}))});
    struct Row {
        // The indices are followed as long as they name a layer, and the rest is dropped. In {1,
        // 0, 5} index 1 is the group and 0 is y, a plain image with nothing below it, so {1, 0} is
        // stored.
        std::initializer_list<int> key;
        std::vector<int> stored;
        // Null where the edited layer is the nested group, which is not held in a variable; the
        // check then only asks for a group.
        ImfImage const* edit;
    } const rows[] = {
        {{1, 7}, {1}, nullptr},  // layer 1 is the two-layer group
        {{1, 1}, {1, 1}, z.get()},
        {{0, 3}, {0}, x.get()},  // below a plain image
        {{-2}, {0}, x.get()},   // the index the search took
        {{1, 0, 5}, {1, 0}, y.get()},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(testing::Message() << r.stored.size() << " " << r.stored[0]);
        TestView w;
        w.rect(R(0, 0, 40, 30));
        w.image(group, nullptr);
        w.groupEditLayer(Key(r.key));
        EXPECT_EQ(Indices(w.test_editLayerList()), r.stored);
        if (r.edit != nullptr)
            EXPECT_EQ(w.editLayer().image().get(), r.edit);
        else
            EXPECT_TRUE(w.editLayer().image()->isGroup());
    }
}

TEST_F(ImfViewSplit, TheLayerSearchStopsAtTheDeepestLayerReached)
{
    Three t;
    // An index too high at the first level finds nothing, while {2, 0} goes beyond a plain image
    // and yields the layer reached, c. A negative index is taken as 0.
    struct Row {
        std::initializer_list<int> key;
        ImfImage const* want;
    } const rows[] = {
        {{}, nullptr}, {{0}, t.a.get()}, {{2}, t.c.get()}, {{3}, nullptr}, {{2, 0}, t.c.get()}, {{-1}, t.a.get()},
    };
    for (Row const& r : rows) {
        IgcSmartPointer<ImfLayer> const l = v.groupEditLayer_(Key(r.key), t.group);
        EXPECT_EQ(l ? l->image().get() : nullptr, r.want);
    }
    // There are no layers to search in a plain image or in none, so the result is null even for
    // index 0.
    EXPECT_TRUE(v.groupEditLayer_(Key({0}), t.a).isNull());
    EXPECT_TRUE(v.groupEditLayer_(Key({0}), nullptr).isNull());
}

// Another image object over the same group node may move on to other nodes:
// the Edit layer follows the object the view shows.
TEST_F(ImfViewSplit, TheEditLayerShowsTheViewsImageObject)
{
    Three t;
    v.image(t.group, nullptr);
    // A second image object on the same node. Comparing nodes alone would find nothing changed, so
    // the layer has to notice the new object.
    ImfImage::Ptr const twin = ImfImage::Create(t.group.get());
    ASSERT_EQ(twin->node().get(), t.group->node().get());
    v.image(twin, nullptr);
    EXPECT_EQ(v.editLayer().image().get(), twin.get());
    // The layer must be registered with the new object and no longer with the old one, or it would
    // follow the wrong image.
    EXPECT_TRUE(twin->test_includes(&v.editLayer()));
    EXPECT_FALSE(t.group->test_includes(&v.editLayer()));
}

// ---- clone source and blat -------------------------------------------------------------------

TEST_F(ImfViewSplit, CloneSourceIsTheEditImageAtOffsetZero)
{
    // Starts away from zero to show that the offset is written even when there is no image to
    // return.
    IgcXY offset(9, 9);
    EXPECT_TRUE(v.cloneSourceImage(offset).isNull());
    EXPECT_EQ(offset, IgcXY(0, 0));

    Three t;
    v.image(t.group, nullptr);
    key({1});
    offset = IgcXY(9, 9);
    // The source is b itself, and its position (2, 3) does not enter the offset.
    EXPECT_EQ(v.cloneSourceImage(offset).get(), t.b.get());
    EXPECT_EQ(offset, IgcXY(0, 0));
}

TEST_F(ImfViewSplit, BlatOfAProxyOrAnEmptyLayerDoesNothing)
{
    v.image(Img(IgcXY(20, 20)), nullptr);
    ASSERT_TRUE(v.editLayer().isProxy());
    v.clearLog();
    // The Edit layer is a proxy and the other two are not used, so none of the three calls may
    // draw, switch the repair off or touch the damage.
    v.blatEditLayerXxx();
    v.blatUnderLayerXxx();
    v.blatOverLayerXxx();
    EXPECT_EQ(v.calls("putScaled_"), 0);
    EXPECT_EQ(v.calls("repairOff"), 0);
    EXPECT_EQ(v.X_delta(), A(0, 0, 40, 30));
}

TEST_F(ImfViewSplit, BlatPutsTheLayerInLayerCoordinatesAndDropsAllDamage)
{
    v.scale(0.5);
    v.rect(R(0, 0, 40, 30));
    Three t;
    v.image(t.group, nullptr);
    key({1});
    ASSERT_FALSE(v.editLayer().isProxy());
    ASSERT_EQ(v.layerRect(), R(0, 0, 40, 30));
    // At (2, 3) x 0.5 the layer offset is (1, 1): a half goes down.
    ASSERT_EQ(v.editLayer().ras().rect(), R(-1, -1, 39, 29));
    // Adds damage after the split, so that emptying all the areas later covers a change reported
    // by hand too.
    v.addDelta(A(0, 0, 5, 5), 100);
    // This constructor leaves the alpha full, as the opaque value below relies on, so it has to be
    // set to 0 for transparent black.
    IrsPixelValue clear(IrsPixelType(Irs::BGR), 0, 0, 0, 0, 0);
    clear.alpha(0);
    ASSERT_EQ(v.editLayer().ras().pixelValue(IgcUnitSquare(10, 7)), clear);
    v.clearLog();
    v.blatEditLayerXxx();
    EXPECT_EQ(v.calls("putScaled_"), 1);
    std::vector<std::string> const log = v.log();
    std::ostringstream want;
    // The rectangle is the layer rectangle from (0, 0), not the buffer's own, which starts at (-1,
    // -1).
    want << "putScaled_ " << R(0, 0, 40, 30) << " 0.5 -";
    EXPECT_NE(std::find(log.begin(), log.end(), want.str()), log.end());
    for (IgcRectArea const* a : std::initializer_list<IgcRectArea const*>{&v.X_delta(), &v.test_delta(), &v.underLayer().damaged, &v.editLayer().damaged,
                                 &v.overLayer().damaged})
        EXPECT_TRUE(a->isEmpty());
    // The new buffer was transparent black; now its alpha is full everywhere.
    IrsRas const& buf = v.editLayer().ras();
    IrsPixelValue const opaqueBlack(IrsPixelType(Irs::BGR), 0, 0, 0, 0, 0);
    // The first and the last pixel of the buffer and one inside. Its rectangle ends before (39,
    // 29), so (38, 28) is the last.
    for (IgcXY p : {IgcXY(-1, -1), IgcXY(38, 28), IgcXY(10, 7)})
        EXPECT_EQ(buf.pixelValue(IgcUnitSquare(p.x, p.y)), opaqueBlack) << p;
}

// Every split makes new Under and Over images; their composites stay the
// interned ones of the previous split, so the tiles computed are kept.
TEST_F(ImfViewSplit, ANewSplitKeepsTheCompositesOfTheLast)
{
    Three t;
    v.image(t.group, nullptr);
    key({1});
    ImfImage const* const under = v.underLayer().image().get();
    // Kept as a bare address to compare with after the next split; the null check below keeps two
    // missing states from passing as equal.
    ImfImageState const* const state = v.underLayer().image()->state().get();
    ASSERT_NE(state, nullptr);
    // The key stays the same here; the group's change notice alone makes the view split again.
    t.group->notifyDelta(ImfMsgNotifyDelta(t.group.get(), A(0, 0, 1, 1), nullptr, ImfMsgNotifyDelta::OpApply));
    // Shows that a new split really happened. Without this, the state would match simply because
    // nothing had changed.
    ASSERT_NE(v.underLayer().image().get(), under);
    EXPECT_EQ(v.underLayer().image()->node()->stateRef(), state);
}
