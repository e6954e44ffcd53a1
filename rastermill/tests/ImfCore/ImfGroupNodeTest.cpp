// Group nodes: counts, inserts, mask questions, edit masks, change notices,
// the changed area, copies, freezing, and the image's group queries.

#include "ImfCore/ImfGroupNode.h"
#include "ImfGroupTestKit.h"
#include "ImfCore/ImfLayerStateList.h"

#include "Igc/IgcException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>
#include <memory>
#include <cstdlib>
#include <cstdio>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace {

using namespace ImfGroupTest;

// Records the change notices it receives.
class Listener : public IgcReceiver {
public:
    // Messages of another type are dropped without a trace, so the counts taken from got are
    // counts of delta notices.
    void receive(IgcMessage const& msg) override
    {
        if (auto const* d = dynamic_cast<ImfMsgNotifyDelta const*>(&msg))
            got.push_back({d->img_, d->area_, d->r_, d->opType_});
    }
    // The pointers are kept for comparison by identity and hold no reference.
    struct Notice {
        ImfImage* img;
        IgcRectArea area;
        IgcReceiver* r;
        int op;
    };
    // In order of arrival and without a lock, which suits the tests here that send their notices
    // from one thread.
    std::vector<Notice> got;
};

// Works on a raw pointer because a smart pointer would take a reference of its own and hide the
// state before the first one. A node whose hard count has fallen to 0 cannot be revived:
// addHardRef answers false and the count stays 0.
TEST(ImfGroupNode, CountsGoFromProtoThroughAliveToZombie)
{
    ImfGroupNode* const g = new ImfGroupNode;
    EXPECT_TRUE(g->isProto());
    EXPECT_EQ(g->hardRefs(), 0);
    g->addFirstHardRef(nullptr);
    EXPECT_TRUE(g->isAlive());
    EXPECT_EQ(g->hardRefs(), 1);
    // Must come before the hard reference is dropped: it keeps the memory valid for the zombie
    // checks that follow.
    g->addSoftRef();
    g->delHardRef(nullptr);
    EXPECT_TRUE(g->isZombie());
    EXPECT_EQ(g->hardRefs(), 0);
    EXPECT_FALSE(g->addHardRef(nullptr));
    EXPECT_EQ(g->hardRefs(), 0);
    g->delSoftRef();  // deletes it: a leak or a second delete shows under ASan
}

// Strings name the stack from back to front, so "over A" gives AXBC and "under A" gives XABC.
// Positions outside the stack are clamped: -1 acts as 0, and 9 acts as 3, the front.
TEST(ImfGroupNode, InsertsPlaceTheLayerByPositionFromTheBack)
{
    ImfImage::Ptr const image = Img(IgcXY(4, 4));
    struct Case {
        char const* name;
        std::string want;
        std::function<void(ImfGroupNode&, std::map<char, IgcSmartPointer<ImfLayer>> const&)> insert;
    };
    // The index is captured by value because the returned lambda outlives the call that made it.
    auto at = [](int i) {
        return [i](ImfGroupNode& g, auto const& l) { g.addAt(l.at('X'), i); };
    };
    Case const cases[] = {
        {"at 0", "XABC", at(0)},
        {"at 3", "ABCX", at(3)},
        {"at 1", "AXBC", at(1)},
        {"at -1", "XABC", at(-1)},
        {"above the count", "ABCX", at(9)},
        {"over A", "AXBC", [](ImfGroupNode& g, auto const& l) { g.addOver(l.at('A'), l.at('X')); }},
        {"under A", "XABC", [](ImfGroupNode& g, auto const& l) { g.addUnder(l.at('A'), l.at('X')); }},
        {"over the front", "ABCX", [](ImfGroupNode& g, auto const& l) { g.addOver(l.at('C'), l.at('X')); }},
        {"under the front", "ABXC", [](ImfGroupNode& g, auto const& l) { g.addUnder(l.at('C'), l.at('X')); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // New layers for each case, so none is still linked into the group of the case before.
        std::map<char, IgcSmartPointer<ImfLayer>> l;
        for (char n : std::string("ABCX"))
            l[n] = Layer(image);
        ImfGroupNode::Ptr const g = Group({l['A'], l['B'], l['C']}, false);
        c.insert(*g, l);
        // Turns the stack back into letters by finding each layer's address in the map. A lost or
        // doubled layer would show as a string of the wrong length.
        std::string got;
        for (ImfLayer const* p : Order(*g))
            for (auto const& [n, layer] : l)
                if (layer.get() == p)
                    got += n;
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(g->numLayers(), 4);
    }
}

// The check for the neighbour has to come before any linking: after both failures the stack is
// still {a} and x is free to be inserted elsewhere.
TEST(ImfGroupNode, InsertingNextToANonMemberRaisesAndChangesNothing)
{
    ImfImage::Ptr const image = Img(IgcXY(4, 4));
    IgcSmartPointer<ImfLayer> const a = Layer(image), stranger = Layer(image), x = Layer(image);
    ImfGroupNode::Ptr const g = Group({a}, false);
    EXPECT_NE(ImfTestRaises<IgcEx_LogicError>([&] { g->addOver(stranger, x); }).find("not a layer"),
              std::string::npos);
    EXPECT_NE(ImfTestRaises<IgcEx_LogicError>([&] { g->addUnder(stranger, x); }).find("not a layer"),
              std::string::npos);
    EXPECT_EQ(Order(*g), std::vector<ImfLayer const*>{a.get()});
    EXPECT_FALSE(x->isLinked());
}

// The two non-mask questions are the negations of the mask ones: some layer is no mask exactly
// when not all are masks. For the empty stack "any" is false and "all" is true, both for masks and
// for non-masks. A nested group counts by what its own layers are.
TEST(ImfGroupNode, MaskQuestionsOverEmptyMixedAndNestedStacks)
{
    ImfImage::Ptr const rgb = Img(IgcXY(4, 4)), matte = Img(IgcXY(4, 4), Irs::Matte);
    struct Case {
        char const* name;
        ImfGroupNode::Ptr g;
        bool anyMask, allMask;
    };
    Case const cases[] = {
        {"empty", Group({}, false), false, true},
        {"colour and matte", Group({Layer(rgb), Layer(matte)}), true, false},
        {"matte only", Group({Layer(matte)}), true, true},
        {"a group of mattes", Group({Layer(GroupImage({Layer(matte)})), Layer(matte)}), true, true},
        {"a group of colours", Group({Layer(GroupImage({Layer(rgb)}))}), false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.g->isAnyMask(), c.anyMask);
        EXPECT_EQ(c.g->isAllMask(), c.allMask);
        EXPECT_EQ(c.g->isAnyNonMask(), !c.allMask);
        EXPECT_EQ(c.g->isAllNonMask(), !c.anyMask);
    }
    ImfGroupNode::Ptr const empty = new ImfGroupNode;
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_FALSE(empty->isOne());
    EXPECT_EQ(empty->numLayers(), 0);
    EXPECT_TRUE(empty->deltaArea_().isEmpty());
    EXPECT_TRUE(Group({Layer(rgb)})->isOne());
}

// An edit mask is a state plus its offset from the edited layer. The sentinel state and the offset
// (7, 7) are values no correct answer has, so each case shows whether the outputs were written,
// cleared or left alone.
TEST(ImfGroupNode, TheEditMaskOfALayerComesFromTheUsedMaskLayers)
{
    ImfImage::Ptr const rgb = Img(IgcXY(40, 40)), m1 = Img(IgcXY(20, 20), Irs::Matte);
    ImfImage::Ptr const m2 = Img(IgcXY(20, 20), Irs::Matte);
    auto mask = [](ImfImage::Ptr const& image, IgcXY at, bool use) {
        ImfLayerAttr a = At(at);
        a.useMask(use);
        return Layer(image, a);
    };
    IgcSmartPointer<ImfLayer> const edit = Layer(rgb, At(IgcXY(10, 10)));
    IgcSmartPointer<ImfImageState> const sentinel = rgb->state();
    {
        SCOPED_TRACE("one used mask");
        ImfGroupNode::Ptr const g = Group({edit, mask(m1, IgcXY(30, 5), true)});
        IgcSmartPointer<ImfImageState> s = sentinel;
        IgcXY off(7, 7);
        g->getEditMask(edit, s, off);
        EXPECT_EQ(s.get(), m1->stateRef());
        // Mask position minus layer position: (30, 5) - (10, 10) = (20, -5).
        EXPECT_EQ(off, IgcXY(20, -5));
    }
    {
        SCOPED_TRACE("a mask not used");
        ImfGroupNode::Ptr const g = Group({edit, mask(m1, IgcXY(30, 5), false)});
        IgcSmartPointer<ImfImageState> s = sentinel;
        IgcXY off(7, 7);
        g->getEditMask(edit, s, off);
        // With no mask in use the outputs are reset, not left alone: the sentinel is replaced by
        // null and (7, 7) by (0, 0).
        EXPECT_TRUE(s.isNull());
        EXPECT_EQ(off, IgcXY(0, 0));
    }
    {
        SCOPED_TRACE("two used masks");
        IgcSmartPointer<ImfLayer> const a = mask(m1, IgcXY(30, 5), true), b = mask(m2, IgcXY(0, 0), true);
        // One mask lies behind the edited layer and one in front, and both count.
        ImfGroupNode::Ptr const g = Group({a, edit, b});
        IgcSmartPointer<ImfImageState> s = sentinel;
        IgcXY off(7, 7);
        g->getEditMask(edit, s, off);
        auto const* list = dynamic_cast<ImfLayerStateList const*>(s.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->props().pixelType().id(), Irs::Matte);
        // With several masks the offsets move into the list's own layer attributes, so the common
        // offset is zero.
        EXPECT_EQ(off, IgcXY(0, 0));
        ASSERT_EQ(list->numLayerStates(), 2);
        // Each mask placed relative to the edited layer, back first.
        EXPECT_EQ((*list->begin())->attr().xy(), IgcXY(20, -5));
        EXPECT_EQ((*list->begin())->state().get(), m1->stateRef());
        // The second mask lies at the origin: (0, 0) - (10, 10) = (-10, -10).
        EXPECT_EQ((*std::next(list->begin()))->attr().xy(), IgcXY(-10, -10));
    }
    {
        SCOPED_TRACE("a mask layer or no layer changes nothing");
        IgcSmartPointer<ImfLayer> const m = mask(m1, IgcXY(30, 5), true);
        ImfGroupNode::Ptr const g = Group({edit, m});
        // The group's own mask layer and a null layer are both accepted without an error, and
        // neither output is touched.
        for (IgcSmartPointer<ImfLayer> const& l : {m, IgcSmartPointer<ImfLayer>()}) {
            IgcSmartPointer<ImfImageState> s = sentinel;
            IgcXY off(7, 7);
            g->getEditMask(l, s, off);
            EXPECT_EQ(s, sentinel);
            EXPECT_EQ(off, IgcXY(7, 7));
        }
    }
}

TEST(ImfGroupNode, ANoticeOfALayerImageIsSentOnMovedAndDropsTheComposite)
{
    ImfImage::Ptr const layerImage = Img(IgcXY(20, 20));
    ImfImage::Ptr const stranger = Img(IgcXY(20, 20));
    ImfGroupNode::Ptr const g = Group({Layer(layerImage, At(IgcXY(100, 50)))});
    Listener listener;
    g->nodeAttachReceiver(&listener);
    ImfImageState* const before = g->stateRef_();
    ASSERT_NE(before, nullptr);
    // The same pointer twice: the composite is built once and kept until a notice drops it.
    EXPECT_EQ(g->stateRef_(), before);
    auto const* list = dynamic_cast<ImfLayerStateList const*>(before);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ((*list->begin())->state().get(), layerImage->stateRef());

    // A new edit on the layer image: its notice reaches the group.
    ImfTestLeafPtr const edit = new ImfTestLeaf(IgcXY(20, 20));
    // Changes the layer image's state; the notice itself is sent by the next statement. How many
    // notices the two cause together is left open, so the check below asks for at least one and
    // reads the last.
    layerImage->apply(edit.get(), &listener);
    layerImage->notifyDelta(
        ImfMsgNotifyDelta(layerImage.get(), IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(10, 10))), &listener,
                          ImfMsgNotifyDelta::OpApply));
    ASSERT_GE(listener.got.size(), 1u);
    Listener::Notice const& n = listener.got.back();
    EXPECT_EQ(n.img, layerImage.get());
    // The area is moved from the layer's coordinates into the group's: (0, 0)-(10, 10) at position
    // (100, 50) becomes (100, 50)-(110, 60).
    EXPECT_EQ(n.area, IgcRectArea(IgcRect(IgcXY(100, 50), IgcXY(110, 60))));
    EXPECT_EQ(n.r, &listener);
    // The image and the receiver are passed on as they came, but the operation is replaced:
    // OpApply went in and NotifyDelta comes out.
    EXPECT_EQ(n.op, ImfMsgNotifyDelta::NotifyDelta);
    // Fetched anew, since the notice dropped the old composite and the earlier raw pointers may no
    // longer be valid. The new list must show the edit as the layer's state.
    auto const* rebuilt = dynamic_cast<ImfLayerStateList const*>(g->stateRef_());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ((*rebuilt->begin())->state().get(), edit.get());

    // A notice no layer shows sends nothing.
    size_t const count = listener.got.size();
    // Calls the node directly, because the stranger image is not connected to it and could not
    // reach it by itself.
    g->notifyDelta(ImfMsgNotifyDelta(stranger.get(), IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(5, 5))), nullptr,
                                     ImfMsgNotifyDelta::OpApply));
    EXPECT_EQ(listener.got.size(), count);
    // The listener is declared after the group and so is destroyed first; it has to be detached
    // while both exist.
    g->nodeDetachReceiver(&listener);
}

// Threads asking for the composite while notices drop it: every answer is a
// live list of the one layer (ASan and TSan see the cache's lock at work).
TEST(ImfGroupNode, TheCompositeIsBuiltAndDroppedByManyThreadsAtOnce)
{
    ImfImage::Ptr const layerImage = Img(IgcXY(20, 20));
    ImfGroupNode::Ptr const g = Group({Layer(layerImage, At(IgcXY(1, 1)))});
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    for (int t = 0; t < 8; ++t)
        askers.emplace_back([&] {
            while (!stop.load()) {
                // A counted pointer from state_(), not the raw one of stateRef_(): the main thread
                // may drop the cached list at any moment, and this reference keeps it alive while
                // it is inspected.
                IgcSmartPointer<ImfImageState> const s = g->state_();
                auto const* list = dynamic_cast<ImfLayerStateList const*>(s.get());
                if (list == nullptr || list->numLayerStates() != 1)
                    wrong.fetch_add(1);
            }
        });
    for (int i = 0; i < 2000; ++i)
        g->notifyDelta(ImfMsgNotifyDelta(layerImage.get(), IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(1, 1))), nullptr,
                                         ImfMsgNotifyDelta::OpApply));
    // Set after the last notice, so the askers run for as long as composites are being dropped,
    // and before the joins, which would otherwise wait forever.
    stop = true;
    for (std::thread& t : askers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The changed area joins each layer's rectangle at its position, so the 50 by 50 layer at (200, 0)
// adds (200, 0)-(250, 50). Attaching a predecessor adds its rectangle too. Here (0, 0)-(300, 300)
// covers both layers.
TEST(ImfGroupNode, TheChangedAreaIsTheLayersAndThePredecessor)
{
    ImfGroupNode::Ptr const g =
        Group({Layer(Img(IgcXY(100, 100))), Layer(Img(IgcXY(50, 50)), At(IgcXY(200, 0)))}, false);
    IgcRectArea want(IgcRect(IgcXY(0, 0), IgcXY(100, 100)));
    want |= IgcRect(IgcXY(200, 0), IgcXY(250, 50));
    EXPECT_EQ(g->deltaArea_(), want);
    ImfTestLeafPtr const pred = new ImfTestLeaf(IgcXY(300, 300));
    pred->freeze();
    g->attach(pred.get());
    want |= IgcRect(IgcXY(0, 0), IgcXY(300, 300));
    EXPECT_EQ(g->deltaArea_(), want);
}

// The raw value is 1.25 * 0x10000000, so 0x10000000 stands for a priority of one.
TEST(ImfGroupNode, SpeculativeWorkIsOffAndItsPriorityIsOneAndAQuarter)
{
    ImfGroupNode::Ptr const g = Group({Layer(Img(IgcXY(4, 4)))});
    EXPECT_EQ(g->speculativePri(), IgcPri::Raw(0x14000000));
    EXPECT_FALSE(g->doSpeculativeWork());
}

// The copy gets its own layer objects, as a change to one of them must not reach the original,
// while images are shared by pointer and attributes are equal by value. It starts unfrozen and
// without the predecessor, even though the original has one attached.
TEST(ImfGroupNode, ACloneSharesTheImagesWithNewLayersAndNothingElse)
{
    ImfImage::Ptr const ia = Img(IgcXY(4, 4)), ib = Img(IgcXY(6, 6));
    ImfGroupNode::Ptr const g = Group({Layer(ia, At(IgcXY(1, 1), 9)), Layer(ib, At(IgcXY(2, 2)))}, false);
    ImfTestLeafPtr const pred = new ImfTestLeaf(IgcXY(10, 10));
    pred->freeze();
    g->attach(pred.get());
    IgcSmartPointer<ImfNode> const copy = g->clone_();
    // A raw view of the node that copy owns; copy has to stay in scope while c is used.
    ImfGroupNode* const c = copy->groupNode_();
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, g.get());
    EXPECT_FALSE(c->isFrozen());
    EXPECT_TRUE(c->predNode().isNull());
    std::vector<ImfLayer const*> const from = Order(*g), to = Order(*c);
    ASSERT_EQ(to.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(to[i], from[i]);
        EXPECT_EQ(to[i]->image(), from[i]->image());
        EXPECT_TRUE(to[i]->attr() == from[i]->attr());
    }
}

// The search goes down through nested groups and matches what it finds at the leaves. An image
// wrapping a nested group is therefore not found itself, although the leaf inside it is.
TEST(ImfGroupNode, IncludesAnImageThroughItsNodeAndNestedLeavesButNotANestedGroup)
{
    ImfImage::Ptr const a = Img(IgcXY(4, 4)), leaf = Img(IgcXY(4, 4));
    ImfImage::Ptr const nested = GroupImage({Layer(leaf)});
    ImfGroupNode::Ptr const g = Group({Layer(a), Layer(nested)});
    EXPECT_TRUE(g->includes(a));
    // A second image object made from a is found as well, so the match does not depend on the
    // address of the image.
    EXPECT_TRUE(g->includes(ImfImage::Create(a.get())));
    EXPECT_TRUE(g->includes(leaf));
    EXPECT_FALSE(g->includes(nested));
    EXPECT_FALSE(g->includes(Img(IgcXY(4, 4))));
}

// The first layer given is the back one, so the group becomes 30 by 20 and matte, and the larger
// colour layer in front has no say. An empty group has no layer to take properties from: freeze()
// raises and leaves it unfrozen.
TEST(ImfGroupNode, FreezingTakesTheBackLayersPropertiesOrRefusesAnEmptyAnchor)
{
    ImfGroupNode::Ptr const g = Group({Layer(Img(IgcXY(30, 20), Irs::Matte)), Layer(Img(IgcXY(99, 99)))});
    EXPECT_TRUE(g->isFrozen());
    EXPECT_EQ(g->props().dim(), IgcXY(30, 20));
    EXPECT_EQ(g->props().pixelType().id(), Irs::Matte);
    ImfGroupNode::Ptr const empty = new ImfGroupNode;
    EXPECT_NE(ImfTestRaises<IgcEx_LogicError>([&] { empty->freeze(); }).find("needs a layer"), std::string::npos);
    EXPECT_FALSE(empty->isFrozen());
}

// The answers equal those of the node itself, such as the offset (30, 5) - (10, 10) = (20, -5).
// One colour layer is enough for the image not to be a mask, and a group image does not include
// itself.
TEST(ImfImageGroup, AnImageOverAGroupNodeAnswersTheGroupQueriesThroughIt)
{
    ImfImage::Ptr const rgb = Img(IgcXY(40, 40)), matte = Img(IgcXY(20, 20), Irs::Matte);
    ImfLayerAttr used = At(IgcXY(30, 5));
    used.useMask(true);
    IgcSmartPointer<ImfLayer> const edit = Layer(rgb, At(IgcXY(10, 10)));
    ImfGroupNode::Ptr const g = Group({edit, Layer(matte, used)});
    ImfImage::Ptr const image = ImfImage::Create(g.get());
    EXPECT_TRUE(image->isGroup());
    EXPECT_EQ(image->gNode(), g);
    EXPECT_FALSE(image->isMask());
    EXPECT_TRUE(image->includes(matte));
    EXPECT_FALSE(image->includes(image));
    IgcSmartPointer<ImfImageState> s;
    IgcXY off;
    image->getEditMask(edit, s, off);
    EXPECT_EQ(s.get(), matte->stateRef());
    EXPECT_EQ(off, IgcXY(20, -5));

    EXPECT_FALSE(rgb->isGroup());
    EXPECT_TRUE(rgb->gNode().isNull());
    EXPECT_FALSE(rgb->includes(matte));
    s = nullptr;
    off = IgcXY(3, 3);
    // An image without a group node leaves the offset as it was, unlike a group without a used
    // mask, which sets it to (0, 0).
    rgb->getEditMask(edit, s, off);
    EXPECT_TRUE(s.isNull());
    EXPECT_EQ(off, IgcXY(3, 3));
}

TEST(ImfImageGroup, TheGroupImageHearsItsLayersThroughTheNode)
{
    ImfImage::Ptr const layerImage = Img(IgcXY(20, 20));
    // The temporary group pointer dies at the end of this statement, so the image has to hold the
    // node from then on.
    ImfImage::Ptr const image = ImfImage::Create(Group({Layer(layerImage, At(IgcXY(3, 4)))}).get());
    Listener listener;
    image->attachReceiver(&listener);
    layerImage->notifyDelta(ImfMsgNotifyDelta(layerImage.get(), IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(1, 1))),
                                              nullptr, ImfMsgNotifyDelta::OpApply));
    ASSERT_EQ(listener.got.size(), 1u);
    // A listener on the group image sees that image as the source, while one attached to the node
    // sees the layer's image.
    EXPECT_EQ(listener.got[0].img, image.get());
    EXPECT_EQ(listener.got[0].area, IgcRectArea(IgcRect(IgcXY(3, 4), IgcXY(4, 5))));
    // The listener is a local destroyed before the image, so it must be detached before the test
    // returns.
    image->detachAndAwait(&listener);
}

// Two notice chains, layer image -> group node -> group image, on two threads
// at once, whose senders drew crossed pooled locks: the first chain's layer
// image shares a pair with the second chain's group node, and the other way
// round. Both chains finish and every notice arrives.
TEST(ImfImageGroup, CrossingNoticeChainsOnTwoThreadsFinish)
{
    // Counts delta notices alone. Atomic, since receive runs on the sending thread.
    struct Count : IgcReceiver {
        void receive(IgcMessage const& msg) override
        {
            if (dynamic_cast<ImfMsgNotifyDelta const*>(&msg) != nullptr)
                got.fetch_add(1);
        }
        std::atomic<int> got{0};
    };
    constexpr int kNotices = 2000;
    ImfImage::Ptr const layers[2] = {Img(IgcXY(8, 8)), Img(IgcXY(8, 8))};
    ImfImage::Ptr groups[2];
    Count counts[2];
    for (int c = 0; c < 2; ++c) {
        // A group node over this chain's layer drawing the other layer's pair.
        IgcSender_MutexPair_ const* const want = &layers[1 - c]->mutexPair();
        ImfGroupNode::Ptr g;
        // A node's pair is fixed when it is made, so groups are built and dropped until one has
        // the wanted pair. The limit of twice the pool size plus one turns a pair that does not
        // come up into a failed assertion instead of an endless loop.
        for (int tries = 0; tries <= 2 * IgcSender::MutexPairMulti::size() && !g; ++tries) {
            ImfGroupNode::Ptr const made = Group({Layer(layers[c])});
            // Compared by address: sharing the very same pair is what matters.
            if (&made->mutexPair() == want)
                g = made;
        }
        ASSERT_TRUE(g);
        groups[c] = ImfImage::Create(g.get());
        groups[c]->attachReceiver(&counts[c]);
    }
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < 2; ++c)
        threads.emplace_back([&, c] {
            ImfImage* const l = layers[c].get();
            for (int k = 0; k < kNotices; ++k)
                l->notifyDelta(ImfMsgNotifyDelta(l, IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(1, 1))), nullptr,
                                                 ImfMsgNotifyDelta::OpApply));
            // Counted after the last notice has returned, so a thread stuck in a chain leaves the
            // total below 2.
            finished.fetch_add(1);
        });
    // Joining a blocked thread would hang the test run, so the main thread polls for up to 120
    // seconds before it joins.
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (finished.load() < 2 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (finished.load() < 2) {
        // The threads hang for good: no way to join them.
        std::fprintf(stderr, "the notice chains did not finish\n");
        std::fflush(stderr);
        // Ends the whole test program with status 1 and runs no destructors. Returning would
        // destroy threads that are still joinable, which calls std::terminate.
        std::_Exit(1);
    }
    for (std::thread& t : threads)
        t.join();
    for (int c = 0; c < 2; ++c) {
        // Exact equality: 2000 notices went into each chain, and none may be lost or delivered
        // twice.
        EXPECT_EQ(counts[c].got.load(), kNotices);
        // The counters are declared after the groups and so are destroyed before them, which is
        // why each is detached here.
        groups[c]->detachAndAwait(&counts[c]);
    }
}

}  // namespace
