// Layer lists, the keys that name nested layers, and flattening.

#include "ImfCore/ImfFlattener.h"
#include "ImfCore/ImfLayerList.h"
#include "ImfGroupTestKit.h"
#include "ImfCore/ImfLayerStateList.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace ImfGroupTest;

// Drives ImfLayerList, ImfLayerKey and ImfFlattener over small images and nested groups. A key is
// a path of layer indices, one per group level: getFirst finds the path to a layer, and the
// flattener follows a path to decide which groups stay whole and which layer is marked. Layers are
// compared by address to tell a shared object from a copy, and reference counts show who keeps a
// layer or image alive.
TEST(ImfLayerList, AddBackThenAddFrontKeepTheFirstAtTheBackAndIncludesIsMembership)
{
    ImfImage::Ptr const image = Img(IgcXY(4, 4));
    IgcSmartPointer<ImfLayer> const a = Layer(image), b = Layer(image), other = Layer(image);
    ImfLayerList list;
    list.addBack(a);
    list.addFront(b);
    ImfLayerList elsewhere;
    elsewhere.addBack(other);
    std::vector<ImfLayer const*> order;
    for (ImfLayer const& l : list)
        order.push_back(&l);
    EXPECT_EQ(order, (std::vector<ImfLayer const*>{a.get(), b.get()}));
    EXPECT_TRUE(list.includes(a));
    EXPECT_TRUE(list.includes(b));
    // Being linked into some other list must not count as membership here.
    EXPECT_FALSE(list.includes(other));
    // The list holds its own reference to each member.
    EXPECT_EQ(a->refCount(), 2);
}

TEST(ImfLayerList, TheListReleasesItsLayersAndTheirImages)
{
    ImfImage::Ptr const image = Img(IgcXY(4, 4));
    int32_t const before = image->hardCount();
    {
        ImfLayerList list;
        // The handles passed in are temporaries, so the list is the only owner of both layers.
        // When it goes they go too, and each gives back its one hard count on the image.
        list.addFront(Layer(image));
        list.addFront(Layer(image));
        EXPECT_EQ(image->hardCount(), before + 2);
    }
    EXPECT_EQ(image->hardCount(), before);
}

TEST(ImfLayerList, GetLayersOfAGroupCopiesItsLayersWithTheirOwnAttributes)
{
    ImfImage::Ptr const ia = Img(IgcXY(4, 4)), ib = Img(IgcXY(8, 8));
    IgcSmartPointer<ImfLayer> const a = Layer(ia, At(IgcXY(1, 2), 100)), b = Layer(ib, At(IgcXY(-3, 0), 7));
    ImfImage::Ptr const group = GroupImage({a, b});
    ImfLayerList list;
    // For a group the attribute passed in must leave no trace: the copies are expected with their
    // own positions and opacities, not with (50, 50) or 1.
    list.getLayers(group, At(IgcXY(50, 50), 1));
    std::vector<ImfLayer const*> got;
    for (ImfLayer const& l : list)
        got.push_back(&l);
    ASSERT_EQ(got.size(), 2u);
    ImfLayer const* const want[] = {a.get(), b.get()};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(got[i], want[i]);
        EXPECT_EQ(got[i]->image(), want[i]->image());
        EXPECT_TRUE(got[i]->attr() == want[i]->attr());
    }
}

TEST(ImfLayerList, GetLayersOfAPlainImageAddsOneLayerOverANewImageOnTheSameNode)
{
    ImfImage::Ptr const image = Img(IgcXY(4, 4));
    ImfLayerAttr const attr = At(IgcXY(5, 6), 77);
    ImfLayerList list;
    list.getLayers(image, attr);
    ASSERT_EQ(list.count(), 1);
    ImfLayer const& l = *list.begin();
    // Unlike a group's layers, which keep their image, a plain image is wrapped in a new one that
    // shares the node, and the attribute passed in is used as it is.
    EXPECT_NE(l.image(), image);
    EXPECT_EQ(l.image()->node(), image->node());
    EXPECT_TRUE(l.attr() == attr);
}

TEST(ImfLayerList, TheStateCoversTheLayersFromTheOriginAndKeepsEveryLayer)
{
    struct Case {
        char const* name;
        std::vector<std::pair<IgcXY, IgcXY>> layers;  // size, position
        IgcXY dim;
    };
    // The dimension is the far corner of the layers measured from (0, 0): 100 + 10 by 50 + 10
    // gives 110 by 60, and 100 - 40 by 50 - 10 gives 60 by 40. Counting the zero-width layer would
    // have stretched it to 500 by 550.
    Case const cases[] = {
        {"one layer off the origin", {{IgcXY(100, 50), IgcXY(10, 10)}}, IgcXY(110, 60)},
        {"an empty layer adds no area", {{IgcXY(100, 50), IgcXY(10, 10)}, {IgcXY(0, 50), IgcXY(500, 500)}},
         IgcXY(110, 60)},
        {"left of the origin does not enlarge", {{IgcXY(100, 50), IgcXY(-40, -10)}}, IgcXY(60, 40)},
        // An empty stack has the dimension the list's freeze gives it.
        {"no layers", {}, IgcXY(640, 480)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfLayerList list;
        for (auto const& [size, at] : c.layers)
            list.addFront(Layer(Img(size), At(at)));
        // Only the maker's props are used; its own 1 by 1 size shows up in no expected dimension.
        ImfTestLeafPtr const maker = new ImfTestLeaf(IgcXY(1, 1));
        IgcSmartPointer<ImfLayerStateList> const s = list.state(maker->props());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->props().dim(), c.dim);
        EXPECT_EQ(s->numLayerStates(), int(c.layers.size()));
        EXPECT_TRUE(s->isFrozen());
    }
}

TEST(ImfLayerKey, GetFirstGivesThePathOutermostFirst)
{
    ImfImage::Ptr const leaf = Img(IgcXY(4, 4));
    IgcSmartPointer<ImfLayer> const target = Layer(leaf);
    ImfImage::Ptr const inner = GroupImage({Layer(leaf), Layer(leaf), target});
    ImfImage::Ptr const top = GroupImage({Layer(leaf), Layer(inner), Layer(leaf)});
    ImfLayerKey key;
    EXPECT_NE(key.getFirst(top, target), 0);
    // The search goes by layer, not by image, since the plain layers all share leaf. The inner
    // group is at index 1 of top and target at index 2 inside it.
    EXPECT_EQ(std::vector<int>(key.begin(), key.end()), (std::vector<int>{1, 2}));

    ImfLayerKey kept;
    kept.addTail(9);
    // A failed search returns 0 and leaves the key's earlier content in place.
    EXPECT_EQ(kept.getFirst(top, Layer(leaf)), 0);
    EXPECT_EQ(std::vector<int>(kept.begin(), kept.end()), std::vector<int>{9});
    EXPECT_EQ(kept.getFirst(leaf, target), 0);
}

// (A, G, C) with G a group of (D, E) at opacity 128 and (5, 5).
TEST(ImfFlattener, FlatteningFollowsTheKeyAsFarAsItNamesLayers)
{
    ImfImage::Ptr const leaf = Img(IgcXY(4, 4));
    std::map<ImfLayer const*, std::string> names;
    auto named = [&](char const* n, ImfLayerAttr const& a) {
        IgcSmartPointer<ImfLayer> l = Layer(leaf, a);
        names[l.get()] = n;
        return l;
    };
    IgcSmartPointer<ImfLayer> const d = named("D", At(IgcXY(1, 0), 128)), e = named("E", At(IgcXY(0, 2)));
    IgcSmartPointer<ImfLayer> const g = named("G", At(IgcXY(5, 5), 128));
    // g only supplies the attribute; g2 is the layer that really holds the group of D and E, so it
    // takes over the name G.
    IgcSmartPointer<ImfLayer> const g2 = new ImfLayer(GroupImage({d, e}), g->attr());
    names[g2.get()] = "G";
    ImfImage::Ptr const top = GroupImage({named("A", At(IgcXY(0, 0))), g2, named("C", At(IgcXY(9, 9)))});
    struct Case {
        std::vector<int> key;
        std::string flat;  // names, a * after the marked one
    };
    // An empty key expands the group. {1} stops at G, which stays whole and marked, while {1, 0}
    // enters G and marks D. {7} names nothing, so nothing is marked. In {1, 5} the 5 fails inside
    // G, so G is the last layer named; in {1, 1, 3} E is no group, so the 3 goes unused.
    Case const cases[] = {
        {{}, "A D E C"}, {{1}, "A G* C"}, {{1, 0}, "A D* E C"}, {{7}, "A D E C"}, {{1, 5}, "A G* C"},
        {{1, 1, 3}, "A D E* C"},
    };
    for (Case const& c : cases) {
        ImfLayerKey key;
        for (int i : c.key)
            key.addTail(i);
        ImfFlattener const f(top, key);
        std::string flat;
        for (ImfLayerListDeepHanger const& h : f) {
            std::string const n = names[h.layer.get()];
            flat += (flat.empty() ? "" : " ") + n + (h.isEditLayer ? "*" : "");
            // D and E inside G carry G's attribute as the outer one.
            bool const inG = n == "D" || n == "E";
            ImfLayerAttr const want = inG ? g->attr()(h.layer->attr()) : h.layer->attr();
            EXPECT_TRUE(h.attr == want) << n;
        }
        EXPECT_EQ(flat, c.flat) << ::testing::PrintToString(c.key);
    }
    // The combined attribute of D, worked out: opacities 128 x 128, positions added.
    ImfFlattener const f(top, ImfLayerKey());
    ImfLayerListDeepHanger const& dEntry = *std::next(f.begin());
    EXPECT_EQ(dEntry.attr.opacity(), 64);
    EXPECT_EQ(dEntry.attr.xy(), IgcXY(6, 5));
}

// Only a group's layers become entries, so a plain image does not stand in for itself as getLayers
// makes it do.
TEST(ImfFlattener, APlainImageFlattensToNothing)
{
    ImfFlattener const f(Img(IgcXY(4, 4)), ImfLayerKey());
    EXPECT_TRUE(f.q().isEmpty());
}

}  // namespace
