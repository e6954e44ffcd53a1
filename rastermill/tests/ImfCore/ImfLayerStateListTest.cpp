// Interned layer-state lists: the table made at load, interning, equality,
// freezing, per-tile reduction and the lifetime of interned lists.

#include "ImfLayerListKit.h"

#include "ImfCore/ImfTileAddr.h"
#include "Irs/IrsPixelValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// The table of interned lists exists from load on, empty, with its lock.
class ProtoOfTest : public ImfLayerStateListProto {
public:
    // Does no work: the one test that makes this class asks it for hashTable() and composites
    // nothing.
    int tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    ImfImageProps& props_() override { return p_; }

private:
    ImfImageProps p_;
};

// The table is a global shared by the whole test program, so this check of an empty table holds
// only while no other test has left an interned list alive.
TEST(ImfLayerStateList, TheInternedTableIsMadeAtLoadEmptyAndLocked)
{
    IgcSmartPointer<ProtoOfTest> const proto = new ProtoOfTest;
    EXPECT_EQ(proto->hashTable(), &ImfLayerStateList__::HashTable);
    // The first tryLock takes the lock, so the second must fail even though it comes from the same
    // thread. That shows both that the lock works and that a holder cannot take it again this way.
    EXPECT_TRUE(ImfLayerStateList__::HashTable.lock().tryLock());
    EXPECT_FALSE(ImfLayerStateList__::HashTable.lock().tryLock());
    // The lock belongs to the global table, so it is given back here rather than left held for the
    // rest of the program.
    ImfLayerStateList__::HashTable.lock().unlock();
    // A null element at begin() is how the table's iterator shows that there is nothing to visit.
    EXPECT_EQ(ImfLayerStateList__::HashTable.begin().element, nullptr);
}


// Works on its own copy of the attributes and sets the three mask fields in one go. Only the red
// channel of the mask colour varies, so two calls that differ in r alone give attributes that
// differ in mask colour alone.
ImfLayerAttr Matte(ImfLayerAttr a, bool viewInverted, int r = 0, bool useMask = false)
{
    ImfColor c;
    c.rgb(r, 0, 0);
    c.a(255);
    a.maskColor(c);
    a.viewInverted(viewInverted);
    a.useMask(useMask);
    return a;
}

// One list, a, stays held for the whole test. Each case interns its layers while a is alive, so an
// equal stack must come back as the very same object and any other stack as a different one.
TEST(ImfLayerStateList, EqualStacksInternToOneList)
{
    // Two sets of properties, because the pixel type of a list comes from its properties and not
    // from its layers.
    ImfTestProps const rgb(Irs::RGB), rgb16(Irs::RGB16);
    ImfTestLeafPtr const colour = ImfTestState(IgcXY(64, 32));
    // Same size and type as colour but a separate object. Layer states compare their image state
    // by identity, so a layer over colour2 is not equal to one over colour.
    ImfTestLeafPtr const colour2 = ImfTestState(IgcXY(64, 32));
    ImfTestLeafPtr const matte = ImfTestState(IgcXY(16, 16), Irs::Matte);
    ImfTestLayers const base = {{colour, ImfTestAttr(200, IgcXY(5, -3))}, {matte, Matte(ImfTestAttr(), false, 10)}};
    ImfLayerStateList::Ptr const a = ImfTestIntern(rgb.p, base);
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isFrozen());
    EXPECT_TRUE(ImfTestInTable(a.get()));
    struct Case {
        char const* name;
        ImfTestLayers layers;
        Irs::PixelTypeId pt;
        bool same;
    };
    // Each case changes one thing in base. Inversion, mask colour 99 and the use-mask flag on the
    // colour layer make no difference, since those fields are reset for colour layers; on the
    // matte layer, inversion alone or mask colour 11 in place of 10 gives another list.
    Case const cases[] = {
        {"the same layers", base, Irs::RGB, true},
        {"a colour layer shown inverted",
         {{colour, Matte(ImfTestAttr(200, IgcXY(5, -3)), true, 99, true)}, base[1]}, Irs::RGB, true},
        {"a matte layer shown inverted", {base[0], {matte, Matte(ImfTestAttr(), true, 10)}}, Irs::RGB, false},
        {"another mask colour", {base[0], {matte, Matte(ImfTestAttr(), false, 11)}}, Irs::RGB, false},
        {"another opacity", {{colour, ImfTestAttr(201, IgcXY(5, -3))}, base[1]}, Irs::RGB, false},
        {"another position", {{colour, ImfTestAttr(200, IgcXY(5, -2))}, base[1]}, Irs::RGB, false},
        {"an equal but other state", {{colour2, ImfTestAttr(200, IgcXY(5, -3))}, base[1]}, Irs::RGB, false},
        {"another order", {base[1], base[0]}, Irs::RGB, false},
        {"one layer fewer", {base[0]}, Irs::RGB, false},
        {"another pixel type", base, Irs::RGB16, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Only RGB and RGB16 are told apart here; a case with a third pixel type would be interned
        // with the RGB16 properties.
        ImfLayerStateList::Ptr const b = ImfTestIntern(c.pt == Irs::RGB ? rgb.p : rgb16.p, c.layers);
        EXPECT_EQ(b.get() == a.get(), c.same);
        // Comparison by value has to agree with comparison by pointer in both directions, which is
        // what lets callers compare interned lists by address.
        EXPECT_EQ(*b == *a, c.same);
        EXPECT_EQ(*b != *a, !c.same);
    }
}

TEST(ImfLayerStateList, LayerStatesCompareStateIdentityAndWhatMattersForTheirKind)
{
    ImfTestLeafPtr const colour = ImfTestState(IgcXY(8, 8));
    ImfTestLeafPtr const matte = ImfTestState(IgcXY(8, 8), Irs::Matte);
    // Both layer states are built over the same image state, so the result depends on the
    // attributes alone.
    auto eq = [](IgcSmartPointer<ImfImageState> const& s, ImfLayerAttr const& a, ImfLayerAttr const& b) {
        ImfLayerState const x(s, a), y(s, b);
        return x == y;
    };
    // The flags are raised without giving a value, so flagged differs from the plain attributes
    // only in what is marked as set. Equality of layer states ignores that difference for both
    // kinds of layer.
    ImfLayerAttr flagged = ImfTestAttr();
    flagged.maskColorIsSet(true);
    flagged.viewInvertedIsSet(true);
    EXPECT_TRUE(eq(colour, ImfTestAttr(), flagged));
    EXPECT_TRUE(eq(matte, ImfTestAttr(), flagged));
    // The same kind of change is made to a colour layer and to a matte layer: it is ignored for
    // the first and counts for the second.
    EXPECT_TRUE(eq(colour, ImfTestAttr(), Matte(ImfTestAttr(), true, 3, true)));
    EXPECT_FALSE(eq(matte, ImfTestAttr(), Matte(ImfTestAttr(), false, 0, true)));
    // The third argument is the view opacity, which counts for colour layers too: 254 against the
    // default is a difference.
    EXPECT_FALSE(eq(colour, ImfTestAttr(), ImfTestAttr(255, IgcXY(0, 0), 254)));
    // Equal attributes do not help when the image states are different objects.
    EXPECT_FALSE(ImfLayerState(colour, ImfTestAttr()) == ImfLayerState(matte, ImfTestAttr()));
}

TEST(ImfLayerStateList, NormalizingResetsTheMaskFieldsOfColourLayersOnly)
{
    // Every mask field is given an unusual value, so that a reset can be seen, while opacity 100
    // and position (1, 2) must survive.
    ImfLayerAttr const odd = Matte(ImfTestAttr(100, IgcXY(1, 2)), true, 50, true);
    ImfLayerState colour(ImfTestState(IgcXY(8, 8)), odd);
    colour.normalize();
    // The expected result starts from the test defaults with the same opacity and position, then
    // marks the four mask fields as set: normalizing gives these fields their default values and
    // does not leave them unset.
    ImfLayerAttr want = ImfTestAttr(100, IgcXY(1, 2));
    want.maskColorIsSet(true);
    want.useMaskIsSet(true);
    want.useInvertedIsSet(true);
    want.viewInvertedIsSet(true);
    EXPECT_TRUE(colour.attr() == want);
    ImfLayerState matte(ImfTestState(IgcXY(8, 8), Irs::Matte), odd);
    // For a matte layer normalizing changes nothing, so the object still carries odd, with its
    // use-mask flag on, when viewOnly() is called below.
    matte.normalize();
    EXPECT_TRUE(matte.attr() == odd);
    // viewOnly() switches the use of the mask off but keeps the inverted view, since inversion
    // still affects how the layer looks.
    matte.viewOnly();
    EXPECT_FALSE(matte.attr().useMask());
    EXPECT_TRUE(matte.attr().useMaskIsSet() && matte.attr().useInvertedIsSet());
    EXPECT_TRUE(matte.attr().viewInverted());
}

TEST(ImfLayerStateList, TheBackgroundViewColourOfAMatteLayer)
{
    ImfTestLeafPtr const matte = ImfTestState(IgcXY(8, 8), Irs::Matte);
    struct Case {
        char const* name;
        IgcSmartPointer<ImfImageState> state;
        ImfLayerAttr attr;
        Irs::PixelTypeId asked;
        // Read only when RGB is asked for; the row that asks for a matte has zeros here merely as
        // filler.
        int r, g, b, alpha;  // the value unpremultiplied in RGB
    };
    ImfLayerAttr red = Matte(ImfTestAttr(), false, 255);
    ImfLayerAttr halfRed = Matte(ImfTestAttr(128, IgcXY(0, 0), 255), false, 255);
    // The colour is the mask colour at the layer's opacity. It is clear when the matte is shown
    // inverted and when the layer is a colour layer, even though that layer carries the same red
    // mask colour.
    Case const cases[] = {
        {"opaque", matte, red, Irs::RGB, 255, 0, 0, 255},
        {"at half opacity", matte, halfRed, Irs::RGB, 255, 0, 0, 128},
        {"shown inverted", matte, Matte(ImfTestAttr(), true, 255), Irs::RGB, 0, 0, 0, 0},
        {"asked as a matte", matte, red, Irs::Matte, 0, 0, 0, 0},
        {"a colour layer", ImfTestState(IgcXY(8, 8)), red, Irs::RGB, 0, 0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IrsPixelValue v = ImfLayerState(c.state, c.attr).backgroundViewColor(IrsPixelType(c.asked));
        EXPECT_EQ(v.pixelTypeId(), c.asked);
        // For a matte answer the pixel type is all that is checked, as the expected values are
        // written for RGB.
        if (c.asked != Irs::RGB)
            continue;
        // At half opacity alpha is 128 and red is (255 * 128 + 127) / 255 = 128; adding 127 before
        // the division rounds to the nearest integer.
        EXPECT_EQ(v.alpha().c(0), c.alpha);
        // Premultiplied.
        EXPECT_EQ(v.color().c(0), (c.r * c.alpha + 127) / 255);
        EXPECT_EQ(v.color().c(1), (c.g * c.alpha + 127) / 255);
        EXPECT_EQ(v.color().c(2), (c.b * c.alpha + 127) / 255);
    }
}

// The dimension runs from the origin to the furthest right and bottom edges of the layers. What
// lies left of or above the origin is cut off, not shifted in.
TEST(ImfLayerStateList, QueriesAndTheDimensionOfTheStack)
{
    ImfTestProps const props;
    ImfTestLeafPtr const a = ImfTestState(IgcXY(100, 50));
    ImfTestLeafPtr const m = ImfTestState(IgcXY(20, 20), Irs::Matte);
    ImfTestLeafPtr const flat = ImfTestState(IgcXY(0, 50));
    struct Case {
        char const* name;
        ImfTestLayers layers;
        IgcXY dim;
        bool anyMask, allMask;
    };
    // A layer of 100 x 50 at (-30, -20) ends at (70, 30). With colour and mask, the width 220
    // comes from the mask at 200 + 20 and the height 50 from the colour layer. The layer of width
    // 0 is skipped; counted, it would have stretched the height to 550.
    Case const cases[] = {
        {"empty", {}, IgcXY(640, 480), false, true},
        {"one moved layer", {{a, ImfTestAttr(255, IgcXY(10, 10))}}, IgcXY(110, 60), false, false},
        {"left of and above the origin", {{a, ImfTestAttr(255, IgcXY(-30, -20))}}, IgcXY(70, 30), false, false},
        {"a mask", {{m, ImfTestAttr(255, IgcXY(5, 5))}}, IgcXY(25, 25), true, true},
        {"colour and mask", {{a, ImfTestAttr()}, {m, ImfTestAttr(255, IgcXY(200, 0))}}, IgcXY(220, 50), true, false},
        {"an empty layer adds no area", {{a, ImfTestAttr()}, {flat, ImfTestAttr(255, IgcXY(500, 500))}},
         IgcXY(100, 50), false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfLayerStateList::Ptr const l = ImfTestIntern(props.p, c.layers);
        EXPECT_EQ(l->props().dim(), c.dim);
        EXPECT_EQ(l->numLayerStates(), int(c.layers.size()));
        EXPECT_EQ(l->isEmpty(), c.layers.empty());
        EXPECT_EQ(l->isOne(), c.layers.size() == 1);
        // For the empty list no layer is a mask, yet all of them are, so isAnyMask() is false and
        // isAllMask() is true. The two non-mask queries are the exact opposites of these.
        EXPECT_EQ(l->isAnyMask(), c.anyMask);
        EXPECT_EQ(l->isAllMask(), c.allMask);
        EXPECT_EQ(l->isAnyNonMask(), !c.allMask);
        EXPECT_EQ(l->isAllNonMask(), !c.anyMask);
        // The type is that of the properties, so even the list that holds nothing but a mask
        // reports RGB.
        EXPECT_EQ(l->pixelType().id(), Irs::RGB);
    }
}

// equal matches ls by value but is another object. includes() must tell them apart, unlike
// operator==.
TEST(ImfLayerStateList, IncludesTestsIdentity)
{
    ImfTestProps const props;
    ImfTestLeafPtr const s = ImfTestState(IgcXY(8, 8));
    ImfLayerState::Ptr const ls = new ImfLayerState(s, ImfTestAttr());
    ImfLayerState::Ptr const equal = new ImfLayerState(s, ImfTestAttr());
    // The steps of interning done by hand: init_ gives the prototype its properties, add_ appends
    // the layers and coalesce hands the interned list back through its argument.
    IgcSmartPointer<ImfLayerStateListProto> const p = new ImfLayerStateListProto;
    p->init_(props.p);
    p->add_(ls);
    EXPECT_TRUE(*ls == *equal);
    EXPECT_TRUE(p->includes(ls));
    EXPECT_FALSE(p->includes(equal));
    ImfLayerStateList::Ptr l;
    p->coalesce(l);
    // The interned list shares the prototype's layer states.
    EXPECT_TRUE(l->includes(ls));
}

// Entries are counted against a starting value, so the test does not depend on the table being
// empty when it begins.
TEST(ImfLayerStateList, AListLeavesTheTableWhenItsLastHolderGoes)
{
    ImfTestProps const props;
    ImfTestLeafPtr const s = ImfTestState(IgcXY(8, 8));
    int const before = ImfTestTableEntries();
    // A bare pointer holds no reference, so raw may be used only inside the block, while l and
    // again keep the list alive.
    ImfLayerStateList__ const* raw;
    {
        ImfLayerStateList::Ptr const l = ImfTestIntern(props.p, {{s, ImfTestAttr(9)}});
        // The second interning finds the first list, so two holders still make one entry and the
        // count rises by one, not two.
        ImfLayerStateList::Ptr const again = ImfTestIntern(props.p, {{s, ImfTestAttr(9)}});
        EXPECT_EQ(again.get(), l.get());
        raw = l.get();
        EXPECT_TRUE(ImfTestInTable(raw));
        EXPECT_EQ(ImfTestTableEntries(), before + 1);
    }
    EXPECT_EQ(ImfTestTableEntries(), before);
    // The state's hold went with the list.
    EXPECT_EQ(s->hardCount(), 1);
}

// The state a standard tile address of `list` is rewritten to.
ImfImageState* Reduced(ImfLayerStateList const& list, double scale, int x, int y)
{
    // reduceSpecial_ works by rewriting the state inside the address it is given, so the result is
    // read back from the address and not from the return value.
    ImfTileAddr a = ImfTestAddr(&list, scale, x, y);
    EXPECT_TRUE(list.reduceSpecial_(a));
    // The address ends here and the caller gets a bare pointer. It stays usable because the state
    // is held elsewhere: by the caller, or by list, which keeps the reduced lists it has made.
    return a.state();
}

// The loops visit 6 tiles at scale 1, 2 at scale 0.5 and 1 at scale 0.25. At 0.25, for example,
// the image is 75 x 50 and fits in a single tile of 128.
TEST(ImfLayerStateList, AnOpaqueUnmovedColourLayerServesItsTilesItself)
{
    ImfTestProps const props;
    ImfTestLeafPtr const s = ImfTestState(IgcXY(300, 200));
    ImfLayerStateList::Ptr const l = ImfTestIntern(props.p, {{s, ImfTestAttr()}});
    // Every tile of the image, at three scales.
    for (double scale : {1.0, 0.5, 0.25})
        for (int x = 0; x * 128 < 300 * scale; ++x)
            for (int y = 0; y * 128 < 200 * scale; ++y)
                EXPECT_EQ(Reduced(*l, scale, x, y), s.get()) << scale << " " << x << "," << y;
    // The tiles were handed to the image state directly, so no reduced list had to be made or
    // kept.
    EXPECT_EQ(l->numReducedLists(), 0);

    // Moved by one pixel it reduces to itself and holds nothing more.
    ImfLayerStateList::Ptr const moved = ImfTestIntern(props.p, {{s, ImfTestAttr(255, IgcXY(1, 0))}});
    // The moved layer makes the list 301 x 200, which is 3 by 2 tiles.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(Reduced(*moved, 1.0, x, y), moved.get()) << x << "," << y;
    // A list that reduces to itself must not count itself among the lists it holds: that reference
    // would keep it alive, and in the table, for good.
    EXPECT_EQ(moved->numReducedLists(), 0);

    // Neither a mask nor a layer seen through any opacity is served alone.
    ImfTestLeafPtr const m = ImfTestState(IgcXY(300, 200), Irs::Matte);
    // The three stacks are an unmoved opaque mask, a colour layer at opacity 254 and one at view
    // opacity 254. Each misses a single condition for being served by its own image.
    for (ImfTestLayers const& layers : {ImfTestLayers{{m, ImfTestAttr()}}, ImfTestLayers{{s, ImfTestAttr(254)}},
                                        ImfTestLayers{{s, ImfTestAttr(255, IgcXY(0, 0), 254)}}}) {
        ImfLayerStateList::Ptr const other = ImfTestIntern(props.p, layers);
        EXPECT_EQ(Reduced(*other, 1.0, 0, 0), other.get());
    }
}

TEST(ImfLayerStateList, ReductionLeavesOutInvisibleLayersAndLayersOutsideTheTile)
{
    ImfTestProps const props;
    ImfTestLeafPtr const a = ImfTestState(IgcXY(200, 100));
    ImfTestLeafPtr const b = ImfTestState(IgcXY(100, 100));
    ImfTestLeafPtr const c = ImfTestState(IgcXY(100, 100));
    // a at the origin, b far right, c seen at no opacity over a.
    ImfLayerStateList::Ptr const l = ImfTestIntern(props.p, {{a, ImfTestAttr()},
                                                              {b, ImfTestAttr(128, IgcXY(300, 0))},
                                                              {c, ImfTestAttr(0)},
                                                              {c, ImfTestAttr(255, IgcXY(0, 0), 0)}});
    // Tile (0, 0) holds a alone.
    EXPECT_EQ(Reduced(*l, 1.0, 0, 0), a.get());
    // Serving the tile from a's own image adds nothing to the lists l holds.
    EXPECT_EQ(l->numReducedLists(), 0);
    // Tile (2, 0) holds b alone, at its opacity: a list of b.
    ImfImageState* const r = Reduced(*l, 1.0, 2, 0);
    // The cast gives null if the tile was handed to b's own image, which would be wrong here
    // because b is seen at opacity 128 and is moved.
    auto const* const rl = dynamic_cast<ImfLayerStateList const*>(r);
    ASSERT_NE(rl, nullptr);
    ASSERT_EQ(rl->numLayerStates(), 1);
    EXPECT_EQ((*rl->begin())->state().get(), b.get());
    // The layer keeps its position in the whole stack; it is not made relative to the tile, which
    // begins at x = 256.
    EXPECT_EQ((*rl->begin())->attr().xy(), IgcXY(300, 0));
    EXPECT_EQ(l->numReducedLists(), 1);
    // The same reduction again finds the same list and holds it once more.
    EXPECT_EQ(Reduced(*l, 1.0, 2, 0), r);
    // The count is of holds and not of different lists, so asking twice for one reduction makes it
    // 2.
    EXPECT_EQ(l->numReducedLists(), 2);
    // At scale 0.25 one tile covers both: a and b, without c.
    auto const* const both = dynamic_cast<ImfLayerStateList const*>(Reduced(*l, 0.25, 0, 0));
    // At this scale a covers x from 0 to 50 and b from 75 to 100, both inside the first 128
    // pixels.
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->numLayerStates(), 2);
    // c is in the stack twice, once with opacity 0 and once with view opacity 0, and either one is
    // enough to leave a layer out.
    for (ImfLayerStateHanger const& h : *both)
        EXPECT_NE(h->state().get(), c.get());
    // The reduced lists live while the list that made them does, and keep
    // its dimension.
    ImfLayerStateList__ const* const held = rl;
    EXPECT_TRUE(ImfTestInTable(held));
    // The width is b's right edge, 300 + 100, although the reduced list rl no longer contains a.
    // The dimension is taken over from l and not worked out again from the layers that remain.
    EXPECT_EQ(rl->props().dim(), IgcXY(400, 100));
    EXPECT_EQ(both->props().dim(), IgcXY(400, 100));
    // A tile no layer reaches becomes a tile of an empty list that still has
    // the whole dimension, not 640 x 480.
    ImfLayerStateList::Ptr const wide = ImfTestIntern(props.p, {{a, ImfTestAttr()}, {b, ImfTestAttr(255, IgcXY(2000, 0))}});
    // Tile (10, 0) covers x from 1280 to 1408, in the gap between a, which ends at 200, and b,
    // which starts at 2000.
    auto const* const none = dynamic_cast<ImfLayerStateList const*>(Reduced(*wide, 1.0, 10, 0));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_EQ(none->props().dim(), IgcXY(2100, 100));
    // A lone layer that covers only part of a tile does not serve it.
    ImfLayerStateList::Ptr const small = ImfTestIntern(props.p, {{b, ImfTestAttr()}, {b, ImfTestAttr(255, IgcXY(300, 0))}});
    // The first b is opaque and unmoved but ends at 100, short of the tile's edge at 128, while
    // the list goes on to 400. Its own tile would not match the list's there, so a list of one
    // layer is used instead.
    auto const* const part = dynamic_cast<ImfLayerStateList const*>(Reduced(*small, 1.0, 0, 0));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->numLayerStates(), 1);
}

// Eight threads at once intern equal and different stacks, reduce tile
// addresses through them and drop them.
TEST(ImfLayerStateListStress, InterningReducingAndDroppingAtOnce)
{
    // The image states outlive all the threads, so what comes and goes during the run is the
    // lists, not the images below them.
    ImfTestProps const props;
    std::vector<ImfTestLeafPtr> states;
    for (int i = 0; i < 4; ++i)
        states.push_back(ImfTestState(IgcXY(200 + 50 * i, 150)));
    int const before = ImfTestTableEntries();
    // The threads only count what goes wrong; the count is checked once they have all ended.
    std::atomic<int> mismatches{0};
    auto work = [&](int seed) {
        // Each thread has its own generator with a fixed seed from 1 to 8, so its stacks are the
        // same in each run, though the interleaving is not.
        std::mt19937 rng(seed);
        for (int i = 0; i < 400; ++i) {
            ImfTestLayers layers;
            int const n = 1 + int(rng() % 3);
            // A layer is one of 4 states, 2 opacities and 3 positions, 24 in all. With so few
            // choices the threads often intern equal stacks at the same moment.
            for (int k = 0; k < n; ++k)
                layers.push_back({states[rng() % states.size()],
                                  ImfTestAttr(rng() % 2 ? 255 : 128, IgcXY(int(rng() % 3) * 64, 0))});
            ImfLayerStateList::Ptr const l = ImfTestIntern(props.p, layers);
            // l is still held, so the second interning must find the same list, whatever other
            // threads add or drop in between.
            ImfLayerStateList::Ptr const again = ImfTestIntern(props.p, layers);
            if (!l || l.get() != again.get())
                mismatches.fetch_add(1);
            for (int t = 0; t < 4; ++t) {
                ImfTileAddr a = ImfTestAddr(l.get(), t % 2 ? 1.0 : 0.5, int(rng() % 4), int(rng() % 2));
                // The return value does not matter here; the address must be left with a state in
                // either case.
                l->reduceSpecial_(a);
                if (a.state() == nullptr)
                    mismatches.fetch_add(1);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(work, t + 1);
    // The work refers to locals of this function, so the threads must end before the counts are
    // read and the locals go away.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Back at the starting count, the table shows that the reduced lists went along with the lists
    // that held them.
    EXPECT_EQ(ImfTestTableEntries(), before);
}

}  // namespace
