// Images and their edit history: undo, redo, step back, jump and the redo
// list; the view clip op kept on top; markers in the history; the hotlist;
// names; change notices; the spec registry.

#include "ImfCore/ImfImage.h"

#include "ImfHistoryTestKit.h"

#include "ImfCore/ImfAnchor_SmallRas.h"
#include "ImfCore/ImfMarker.h"
#include "ImfCore/ImfOp_ImageClipPath.h"
#include "ImfCore/ImfTileAddrSpatial.h"
#include "ImfCore/IgcStoreRefList.h"
#include "Igc/IgcSoftPointer.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsSpec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <sstream>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Wide enough to need several tiles: in 128-pixel tiles, 300 gives three columns and 130 gives two
// rows, which the touch tests count on. The maximum corner is exclusive, so the area is 300 * 130
// = 39000 pixels. Leaf rectangles from Delta() and the box of ClipN1 lie inside it, so a union
// with it is just this rectangle.
IgcRect const ImageRect(IgcXY(0, 0), IgcXY(300, 130));

// An image over a frozen solid anchor N1 (300 x 130 RGB, optionally with a
// clip path), the nodes applied to it kept by name, and every notice.
struct History {
    // Declared first, so it is built before the nodes and images and destroyed after them. Members
    // go in reverse order of declaration, which makes the order here matter.
    ImfTestModule module;
    ImfTestRecorder rec;
    ImfAnchor_Solid::Ptr n1;
    ImfImage::Ptr img;
    // Holds a reference to each named node. Tests compare raw addresses after the image has
    // discarded a node, so the node must stay alive and its address must not be given to a new
    // one. A second node under the same name replaces the first here.
    std::map<std::string, ImfNode::Ptr> nodes;

    explicit History(IgcPath const* clip = nullptr)
    {
        n1 = ImfAnchor_Solid::Create(ImageRect, IrsPixelValue(IrsPixelType(Irs::RGB), 10, 20, 30, 0, 0));
        n1->name("N1");
        // The clip path goes into the anchor's own bag before the freeze below. The view clip op
        // over N1 is later expected to carry this same path.
        if (clip != nullptr)
            n1->props().bag()->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), *clip));
        n1->freeze();
        nodes["N1"] = n1;
        img = ImfImage::Create(n1.get());
        // Attached last, so the recorder starts with no notices and sees just what a test does to
        // the image afterwards.
        img->attachReceiver(&rec);
    }
    ~History()
    {
        // The recorder is a member and outlives this body only briefly, so it is detached before
        // the image is let go. The image is then released by hand: left to the members' own order,
        // the node map, declared last, would go before it.
        img->detachAndAwait(&rec);
        img = nullptr;
    }

    // Applies a leaf changing `delta`, named after its tag.
    ImfTestHistLeaf::Ptr leaf(std::string const& tag, IgcRect const& delta)
    {
        // The name is set before apply(), which freezes the node. If apply() throws, the map gets
        // no entry. Under a shown view clip the leaf lands below the clip op, so callers should
        // use the returned pointer, not top(), to reach the new node.
        ImfTestHistLeaf::Ptr l = ImfTestHistLeaf::Create(tag, delta);
        l->name(tag.c_str());
        img->apply(l.get(), nullptr);
        nodes[tag] = l;
        return l;
    }
    ImfTestHistLeaf::Ptr leaf(std::string const& tag) { return leaf(tag, Delta(tag)); }
    // Reads the new marker back as the image's current node. Call it only with no view clip shown,
    // because node() would then give the clip op and file that under the marker's name.
    void marker(std::string const& name, bool super)
    {
        img->mark(name.c_str(), super);
        nodes[name] = img->node();
    }

    // A distinct rectangle per leaf name: N2 -> column 2 ...
    static IgcRect Delta(std::string const& tag)
    {
        // Takes just the last character, which must be a digit: "N2" gives k = 2 and the rectangle
        // (20,10)-(27,13), "N3" gives (30,15)-(37,18). Rectangles of different digits do not
        // overlap, so a notice's area tells which leaves it covers. "P1" and "P11" share one
        // rectangle.
        int const k = tag.back() - '0';
        return IgcRect(IgcXY(10 * k, 5 * k), IgcXY(10 * k + 7, 5 * k + 3));
    }

    // The pointer is borrowed: it stays valid while the image or the node map holds the node.
    ImfNode* top() const { return img->node().get(); }
    // Index 0 is the head of the list, the node that the next reapply() puts back. After undoing
    // N3 and then N2 the result is {N2, N3}.
    std::vector<ImfNode*> redo() const
    {
        std::vector<ImfNode*> v;
        for (int i = 0; i < img->reapplyLen(); ++i)
            v.push_back(img->test_reapplyNode(i).get());
        return v;
    }
    void forget() { rec.notices.clear(); }
};

// ---- undo, redo and step back ------------------------------------------------------

TEST(ImfImage, OnOneNodeCollectSendsNothingAndBackupSendsTheNodesArea)
{
    History h;
    h.img->collect(1);
    EXPECT_EQ(h.top(), h.n1.get());
    EXPECT_EQ(h.img->reapplyLen(), 0);
    EXPECT_TRUE(h.rec.notices.empty());

    // With one node there is nothing to step back to, yet backup() still reports that node's whole
    // rectangle, where collect() above stays silent. The notice uses OpCollect, as for an undo,
    // and has no source receiver.
    h.img->backup(1);
    EXPECT_EQ(h.top(), h.n1.get());
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpCollect);
    EXPECT_EQ(h.rec.notices[0].area, IgcRectArea(ImageRect));
    EXPECT_EQ(h.rec.notices[0].img, h.img.get());
    EXPECT_EQ(h.rec.notices[0].r, nullptr);
}

TEST(ImfImage, CollectUndoesWhatThereIsInOneNoticeAndReapplyRedoes)
{
    History h;
    h.leaf("N2");
    h.leaf("N3");
    h.forget();

    // More steps than the history has: two are undone and the count stops at the anchor. The two
    // rectangles arrive as one area in one notice, not as a notice per step.
    h.img->collect(5);
    EXPECT_EQ(h.top(), h.n1.get());
    EXPECT_EQ(h.redo(), (std::vector<ImfNode*>{h.nodes["N2"].get(), h.nodes["N3"].get()}));
    EXPECT_EQ(h.img->reapplyLen(), 2);
    EXPECT_EQ(h.img->collectLen(), 0);
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpCollect);
    IgcRectArea both = ImfTestArea(History::Delta("N2"));
    both |= History::Delta("N3");
    EXPECT_EQ(h.rec.notices[0].area, both);

    h.forget();
    h.img->reapply(1);
    EXPECT_EQ(h.top(), h.nodes["N2"].get());
    EXPECT_EQ(h.redo(), (std::vector<ImfNode*>{h.nodes["N3"].get()}));
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpReapply);
    EXPECT_EQ(h.rec.notices[0].area, ImfTestArea(History::Delta("N2")));
}

TEST(ImfImage, CountsOfZeroOrLessChangeNothing)
{
    // Each case gets a fresh image standing on N2 with N3 to redo. There is one step available in
    // either direction, so a count wrongly taken as 1 would show in the top node, the redo list or
    // the notices.
    struct Case {
        char const* what;
        void (*op)(ImfImage&);
    } const cases[] = {
        {"collect(0)", [](ImfImage& i) { i.collect(0); }},
        {"collect(-1)", [](ImfImage& i) { i.collect(-1); }},
        {"reapply(0)", [](ImfImage& i) { i.reapply(0); }},
        {"reapplyPop(0)", [](ImfImage& i) { i.reapplyPop(0); }},
        {"reapplyPop(-3)", [](ImfImage& i) { i.reapplyPop(-3); }},
        {"backup(0)", [](ImfImage& i) { i.backup(0); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        History h;
        h.leaf("N2");
        h.leaf("N3");
        h.img->collect(1);
        h.forget();
        c.op(*h.img);
        EXPECT_EQ(h.top(), h.nodes["N2"].get());
        EXPECT_EQ(h.redo(), (std::vector<ImfNode*>{h.nodes["N3"].get()}));
        EXPECT_TRUE(h.rec.notices.empty());
    }
}

TEST(ImfImage, ReapplyPopDiscardsFromTheHeadWithoutANotice)
{
    History h;
    h.leaf("N2");
    h.leaf("N3");
    h.leaf("N4");
    h.img->collectAll();
    h.forget();
    // The list is N2, N3, N4 after collectAll(). Popping one drops N2, the next to be redone, and
    // popping ten then empties the list without an error. The current node does not move, so there
    // is nothing to notify.
    h.img->reapplyPop(1);
    EXPECT_EQ(h.redo(), (std::vector<ImfNode*>{h.nodes["N3"].get(), h.nodes["N4"].get()}));
    h.img->reapplyPop(10);
    EXPECT_EQ(h.img->reapplyLen(), 0);
    EXPECT_EQ(h.top(), h.n1.get());
    EXPECT_TRUE(h.rec.notices.empty());
}

TEST(ImfImage, BackupStepsBackWithoutKeepingTheNodes)
{
    History h;
    ImfNode* const n2 = h.leaf("N2").get();
    h.leaf("N3");
    h.img->collect(1);  // N3 on the redo list
    h.forget();
    // The image stands on N2, so only one of the five steps can happen. N3, already on the redo
    // list, stays there and N2 is not added, which leaves a length of 1. N2's rectangle
    // (20,10)-(27,13) lies inside N1's, so the union is the image rectangle.
    h.img->backup(5);
    EXPECT_EQ(h.top(), h.n1.get());
    EXPECT_EQ(h.img->reapplyLen(), 1);
    // N2's area, then N1's (the whole image) once the step no longer happens.
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpCollect);
    EXPECT_EQ(h.rec.notices[0].area, IgcRectArea(ImageRect));
    EXPECT_EQ(h.nodes["N2"].get(), n2);
}

TEST(ImfImage, AHistoryStartedHereStopsUndoBackupAndItsLengthThere)
{
    History h;
    h.leaf("N2");
    // A second image over N2 whose history starts there.
    ImfImage::Ptr const other = ImfImage::Create(h.top());
    other->startHistoryHere();
    EXPECT_EQ(other->collectLen(), 0);
    other->collect(5);
    other->backup(5);
    EXPECT_EQ(other->node().get(), h.nodes["N2"].get());
    EXPECT_EQ(other->reapplyLen(), 0);

    ImfTestHistLeaf::Ptr const n3 = ImfTestHistLeaf::Create("N3", History::Delta("N3"));
    other->apply(n3.get(), nullptr);
    EXPECT_EQ(other->collectLen(), 1);
    other->collect(5);
    EXPECT_EQ(other->node().get(), h.nodes["N2"].get());
    EXPECT_EQ(other->reapplyLen(), 1);
    // Redo first, so that backup() has one real step to take. It must then stop at N2 even though
    // N2 has a predecessor.
    other->reapply(1);
    other->backup(5);
    EXPECT_EQ(other->node().get(), h.nodes["N2"].get());

    // The first image's history is its own as before.
    EXPECT_EQ(h.img->collectLen(), 1);
    h.img->collect(5);
    EXPECT_EQ(h.top(), h.n1.get());
}

TEST(ImfImage, ApplyAfterAnUndoFlushesTheRedoListOnlyWithAutoFlush)
{
    {
        History h;
        h.leaf("N2");
        h.leaf("N3");
        h.img->collect(1);
        h.leaf("N4");
        EXPECT_EQ(h.img->reapplyLen(), 0);
    }
    // With autoFlush off, N3 stays on the redo list although N4 now sits where N3 used to be. N3
    // is linked to N2 and cannot be relinked, so reapply() has to put a clone of it over N4.
    History h;
    h.img->autoFlush(false);
    h.leaf("N2");
    auto const n3 = h.leaf("N3");
    h.img->collect(1);
    auto const n4 = h.leaf("N4");
    EXPECT_EQ(h.redo(), (std::vector<ImfNode*>{n3.get()}));
    h.forget();

    h.img->reapply(1);
    auto const* const top = dynamic_cast<ImfTestHistLeaf const*>(h.top());
    // The cast result is checked with ASSERT, since the lines below dereference it.
    ASSERT_NE(top, nullptr);
    EXPECT_NE(top, n3.get());
    EXPECT_EQ(top->cloneOf, n3.get());
    EXPECT_EQ(top->predNodeRaw(), n4.get());
    EXPECT_TRUE(top->isFrozen());
    EXPECT_EQ(h.img->reapplyLen(), 0);
    // The notice carries the clone's change, which equals N3's rectangle (30,15)-(37,18).
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpReapply);
    EXPECT_EQ(h.rec.notices[0].area, ImfTestArea(History::Delta("N3")));
}

// A kind that cannot be copied cannot be redone over another node: refused,
// its entry gone, the image where it was.
TEST(ImfImage, ARedoOntoAChangedHistoryOfANodeWithoutCloneIsRefused)
{
    History h;
    h.img->autoFlush(false);
    auto const n2 = h.leaf("N2");
    // Set after the leaf was applied; it matters only when a redo needs a copy. Undoing N2 and
    // applying N3 over N1 creates that need, because N2's old place directly above N1 is taken by
    // another node in this history.
    n2->noClone = true;
    h.img->collect(1);
    auto const n3 = h.leaf("N3");
    h.forget();
    EXPECT_EQ(ImfTestRaises<IgcEx_Unsupported>([&] { h.img->reapply(1); }),
              "Unsupported: Redo onto a changed history of a node that has no clone");
    EXPECT_EQ(h.top(), n3.get());
    // The entry is taken off the redo list before the copy is tried, so a refused node does not
    // block later redos.
    EXPECT_EQ(h.img->reapplyLen(), 0);
    EXPECT_TRUE(h.rec.notices.empty());
}

// A redo that fails after others succeeded still tells of those.
TEST(ImfImage, AFailingStepStillNotifiesTheStepsDone)
{
    History h;
    h.img->autoFlush(false);
    auto const a = h.leaf("N2");
    auto const b = h.leaf("N3");
    b->noClone = true;
    // The redo list is now N2, N3. Once N5 is applied over N1, both need a clone: N2's succeeds
    // and lands on N5, then N3's is refused in the same reapply(2) call.
    h.img->collect(2);
    auto const n5 = h.leaf("N5");
    h.forget();
    EXPECT_EQ(ImfTestRaises<IgcEx_Unsupported>([&] { h.img->reapply(2); }),
              "Unsupported: Redo onto a changed history of a node that has no clone");
    auto const* const top = dynamic_cast<ImfTestHistLeaf const*>(h.top());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->cloneOf, a.get());
    EXPECT_EQ(top->predNodeRaw(), n5.get());
    // One notice with N2's rectangle alone. The step that failed adds nothing to the area, and the
    // exception does not swallow the notice for the step that is already part of the history.
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpReapply);
    EXPECT_EQ(h.rec.notices[0].area, ImfTestArea(History::Delta("N2")));
}

TEST(ImfImage, ApplyNotifiesItsSourceAndDeltaEvenWhenEmpty)
{
    History h;
    ImfTestRecorder source;
    // Created without a rectangle, so its change is empty. The views are still told, because the
    // current node has changed even where no pixel has. The source passed to apply() travels in
    // the notice, so that a receiver can recognise its own edit.
    auto const l = ImfTestHistLeaf::Create("N2");
    h.img->apply(l.get(), &source);
    auto const m = ImfTestHistLeaf::Create("N3", IgcRect(IgcXY(5, 5), IgcXY(9, 9)));
    h.img->apply(m.get(), nullptr);
    ASSERT_EQ(h.rec.notices.size(), 2u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpApply);
    EXPECT_TRUE(h.rec.notices[0].area.isEmpty());
    EXPECT_EQ(h.rec.notices[0].r, &source);
    EXPECT_EQ(h.rec.notices[1].area, IgcRectArea(IgcRect(IgcXY(5, 5), IgcXY(9, 9))));
    EXPECT_EQ(l->predNodeRaw(), h.n1.get());
    EXPECT_EQ(m->predNodeRaw(), l.get());
    EXPECT_EQ(h.img->collectLen(), 2);
}

TEST(ImfImage, AFailedAttachLeavesTheCurrentNode)
{
    History h;
    h.leaf("N2");
    h.leaf("N3");
    h.img->collect(1);
    h.forget();
    auto const bad = ImfTestHistLeaf::Create("N9");
    // Makes the freeze inside apply() throw, at a point where the new node is being attached. The
    // image must then still stand on N2.
    bad->failFreeze = true;
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { h.img->apply(bad.get(), nullptr); }),
              "Internal Logic Error: test leaf refuses to freeze");
    EXPECT_EQ(h.top(), h.nodes["N2"].get());
    // autoFlush is on here, yet N3 is still there to redo. The redo list may be flushed only once
    // the new node is in place, otherwise a refused edit would cost the user the redo steps.
    EXPECT_EQ(h.img->reapplyLen(), 1);
    EXPECT_TRUE(h.rec.notices.empty());
}

// Under a shown clip the refused edit leaves the clip op on top, as the
// views still show it.
TEST(ImfImage, AFailedAttachUnderTheViewClipKeepsTheClipOnTop)
{
    IgcPath const clip = ImfTestRectPath(1, 1, 50, 50);
    History h(&clip);
    auto const n2 = h.leaf("N2");
    ImfOpViewClipPath(h.img.get(), true, false);
    ASSERT_TRUE(h.img->nodeIsViewClipPathOp());
    ImfNode* const shown = h.top();
    h.forget();
    auto const bad = ImfTestHistLeaf::Create("N9");
    bad->failFreeze = true;
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { h.img->apply(bad.get(), nullptr); }),
              "Internal Logic Error: test leaf refuses to freeze");
    // The very same clip op object is on top, not a rebuilt copy, and it still points at N2.
    EXPECT_EQ(h.top(), shown);
    EXPECT_EQ(shown->predNodeRaw(), n2.get());
    // Starts as true so that the check for false proves the query wrote the flag. The two-argument
    // form reads the shown clip's flag, the three-argument form above sets it.
    bool aa = true;
    EXPECT_TRUE(ImfOpViewClipPath(h.img.get(), &aa));
    EXPECT_FALSE(aa);
    EXPECT_EQ(h.img->collectLen(), 1);
    EXPECT_TRUE(h.rec.notices.empty());
}

// ---- the view clip op ----------------------------------------------------------------

IgcPath const ClipN1 = ImfTestRectPath(20, 10, 200, 100);
IgcPath const ClipN2 = ImfTestRectPath(-50, 5, 120, 400);  // reaches out of the image

// Asks for both the name and the type. The name test alone accepts any node called "View image
// clip", a test leaf for example, so the cast can still give null. A null node gives null too.
ImfOp_ImageClipPath const* ViewClip(ImfNode* n)
{
    return ImfImage::NodeIsViewClipPathOp(n) ? dynamic_cast<ImfOp_ImageClipPath const*>(n) : nullptr;
}

TEST(ImfImage, ApplyingTheViewClipOpKeepsTheRedoList)
{
    History h(&ClipN1);
    h.leaf("N2");
    h.leaf("N3");
    h.img->collect(1);
    // autoFlush is on, and an ordinary edit here would empty the redo list. Showing the clip
    // changes the view and is no edit, so N3 must remain there to redo.
    ImfOpViewClipPath(h.img.get(), true, true);
    ASSERT_NE(ViewClip(h.top()), nullptr);
    EXPECT_EQ(h.img->reapplyLen(), 1);
    // Not an undoable step.
    EXPECT_EQ(h.img->collectLen(), 1);
}

TEST(ImfImage, UndoAndRedoRebuildTheViewClipOpWithItsFlag)
{
    for (bool aa : {false, true}) {
        SCOPED_TRACE(aa);
        History h(&ClipN1);
        auto const n2 = ImfTestHistLeaf::Create("N2", History::Delta("N2"));
        // N2 has a clip path of its own, different from the anchor's. Undoing N2 must therefore
        // bring back ClipN1 and redoing it ClipN2; carrying the old op over would show the wrong
        // path.
        n2->clipPath(ClipN2);
        h.img->apply(n2.get(), nullptr);
        ImfOpViewClipPath(h.img.get(), true, aa);
        // Held, so a new clip op cannot take its address.
        ImfNode::Ptr const held = h.top();
        ImfNode* const first = held.get();
        ASSERT_NE(ViewClip(first), nullptr);
        h.forget();

        // Undoes N2, not the clip op that is on top: the op is taken off, the step is made below
        // it and a new op is built over N1 with the old antialias flag. The redo list holds N2
        // alone, without the clip op.
        h.img->collect(1);
        ImfOp_ImageClipPath const* const c = ViewClip(h.top());
        ASSERT_NE(c, nullptr);
        EXPECT_NE(h.top(), first);
        EXPECT_EQ(c->predNodeRaw(), h.n1.get());
        EXPECT_TRUE(c->path() == ClipN1);
        EXPECT_EQ(c->antialias(), aa);
        EXPECT_EQ(h.redo(), (std::vector<ImfNode*>{n2.get()}));
        // N2's area and the new clip op's: its path's box and the image.
        ASSERT_EQ(h.rec.notices.size(), 1u);
        IgcRectArea want = ImfTestArea(History::Delta("N2"));
        want |= IgcRect(IgcXY(20, 10), IgcXY(200, 100));
        want |= ImageRect;
        EXPECT_EQ(h.rec.notices[0].area, want);

        h.img->reapply(1);
        ImfOp_ImageClipPath const* const r = ViewClip(h.top());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->predNodeRaw(), n2.get());
        EXPECT_TRUE(r->path() == ClipN2);
        EXPECT_EQ(r->antialias(), aa);
        EXPECT_EQ(h.img->reapplyLen(), 0);

        // An edit under the shown clip goes below it.
        auto const n3 = h.leaf("N3");
        ImfOp_ImageClipPath const* const a = ViewClip(h.top());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->predNodeRaw(), n3.get());
        EXPECT_EQ(a->antialias(), aa);
        // N2 and N3 count, the clip op above them does not.
        EXPECT_EQ(h.img->collectLen(), 2);
    }
}

TEST(ImfImage, UndoWithTheViewClipOpOnTheFirstNodeChangesNothing)
{
    History h(&ClipN1);
    ImfOpViewClipPath(h.img.get(), true, false);
    ImfNode* const clip = h.top();
    ASSERT_NE(ViewClip(clip), nullptr);
    h.forget();
    // Below the clip op there is only the anchor, so there is no step to undo. The op must not be
    // taken off and rebuilt for nothing: the same object stays on top and no notice is sent.
    h.img->collect(1);
    EXPECT_EQ(h.top(), clip);
    EXPECT_EQ(h.img->reapplyLen(), 0);
    EXPECT_TRUE(h.rec.notices.empty());
}

TEST(ImfImage, RemoveViewClipPathStepsBackOverItWithItsArea)
{
    History h(&ClipN1);
    auto const n2 = h.leaf("N2");
    h.img->removeViewClipPath();  // none on top: nothing
    EXPECT_EQ(h.top(), n2.get());
    ImfOpViewClipPath(h.img.get(), true, true);
    h.forget();
    h.img->removeViewClipPath();
    // The op is dropped without going onto the redo list as a step, and the image stands on N2
    // again. The notice covers the whole image, since hiding a clip can change every pixel outside
    // its path.
    EXPECT_EQ(h.top(), n2.get());
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpCollect);
    EXPECT_EQ(h.rec.notices[0].area, IgcRectArea(ImageRect));
}

// Stepping back discards edits, not the shown clip: it is rebuilt over the
// node stepped back to.
TEST(ImfImage, BackupKeepsTheViewClipOpOnTop)
{
    History h(&ClipN1);
    h.leaf("N2");
    h.leaf("N3");
    ImfOpViewClipPath(h.img.get(), true, false);
    h.forget();
    // One step back means one edit, counted below the clip op: N3 goes and a new op is built over
    // N2. Unlike collect(), nothing lands on the redo list.
    h.img->backup(1);
    ImfOp_ImageClipPath const* const c = ViewClip(h.top());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->predNodeRaw(), h.nodes["N2"].get());
    EXPECT_FALSE(c->antialias());
    EXPECT_EQ(h.img->reapplyLen(), 0);
    EXPECT_EQ(h.img->collectLen(), 1);
    ASSERT_EQ(h.rec.notices.size(), 1u);
    IgcRectArea want = ImfTestArea(History::Delta("N3"));
    want |= ImageRect;  // the new clip op's
    EXPECT_EQ(h.rec.notices[0].area, want);

    // Asks for more steps than remain. The walk stops at N1 and the clip op is still rebuilt on
    // top of it.
    h.img->backup(5);
    ASSERT_NE(ViewClip(h.top()), nullptr);
    EXPECT_EQ(h.top()->predNodeRaw(), h.n1.get());
    EXPECT_EQ(h.img->collectLen(), 0);
}

TEST(ImfImage, TheViewClipOpIsKnownByItsExactName)
{
    // The comparison is exact: a different case, a trailing blank or a missing last letter each
    // fail. The loop tries the name on a plain leaf and on a real clip op and expects the same
    // answer, so the type of the node plays no part here. That is why ViewClip() adds a cast.
    struct Case {
        char const* name;
        bool is;
    } const cases[] = {
        {"View image clip", true},  {"view image clip", false}, {"View Image Clip", false},
        {"VIEW IMAGE CLIP", false}, {"View image clip ", false}, {"View image cli", false},
        {nullptr, false},  // the class name then
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(none)");
        auto const leaf = ImfTestHistLeaf::Create("x");
        leaf->name(c.name);
        EXPECT_EQ(ImfImage::NodeIsViewClipPathOp(leaf.get()), c.is);
        auto const op = ImfOp_ImageClipPath::Create(ClipN1);
        op->name(c.name);
        EXPECT_EQ(ImfImage::NodeIsViewClipPathOp(op.get()), c.is);
    }
    EXPECT_FALSE(ImfImage::NodeIsViewClipPathOp(nullptr));
}

// The clip op rebuilt over the new node fails to freeze (its state id runs
// out): the step stays done, and the views hear of it, the removed clip's
// area with it, before the failure passes on.
TEST(ImfImage, AFailedViewClipRebuildStillNotifiesTheStepDone)
{
    // For each kind of step: whether to undo first so that there is something to redo, the step
    // itself, the name of the node expected on top (null where the step makes a new marker) and
    // the expected length of the redo list. Each step starts with the clip op shown and so has to
    // rebuild it.
    struct Case {
        char const* what;
        bool undoFirst;
        std::function<void(History&)> run;
        char const* top;
        int redoLen;
        ImfMsgNotifyDelta::OpType op;
    };
    Case const cases[] = {
        {"apply", false, [](History& h) { h.img->mark("M", false); }, nullptr, 0, ImfMsgNotifyDelta::OpApply},
        {"backup", false, [](History& h) { h.img->backup(1); }, "N2", 0, ImfMsgNotifyDelta::OpCollect},
        {"collect", false, [](History& h) { h.img->collect(1); }, "N2", 1, ImfMsgNotifyDelta::OpCollect},
        {"reapply", true, [](History& h) { h.img->reapply(1); }, "N3", 0, ImfMsgNotifyDelta::OpReapply},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        History h(&ClipN1);
        h.leaf("N2");
        h.leaf("N3");
        ImfOpViewClipPath(h.img.get(), true, false);
        if (c.undoFirst)
            h.img->collect(1);
        ASSERT_NE(ViewClip(h.top()), nullptr);
        h.forget();
        // The counter is static and shared by every image in the process. It is put at its maximum
        // for the one step and restored before any check, since a failed ASSERT would leave the
        // test with the ids used up and break the tests after it.
        int const ids = ImageStateImp__::StateIdCounter_.load();
        ImageStateImp__::StateIdCounter_.store(std::numeric_limits<int>::max());
        std::string const raised = ImfTestRaises<ImfEx_ImageStateSeqNumOverflow>([&] { c.run(h); });
        ImageStateImp__::StateIdCounter_.store(ids);
        EXPECT_EQ(raised, "Sequential number is negative");
        // The node itself is on top, with no clip op over it: the step is kept and only the
        // rebuild is lost.
        if (c.top != nullptr)
            EXPECT_EQ(h.top(), h.nodes[c.top].get());
        else
            EXPECT_NE(dynamic_cast<ImfMarker const*>(h.top()), nullptr);
        EXPECT_EQ(h.img->reapplyLen(), c.redoLen);
        ASSERT_EQ(h.rec.notices.size(), 1u);
        EXPECT_EQ(h.rec.notices[0].op, c.op);
        // The removed clip op's area: its path's box and the whole image.
        EXPECT_EQ(h.rec.notices[0].area, IgcRectArea(ImageRect));
    }
}

// ---- markers in the history --------------------------------------------------------------

TEST(ImfImage, CollectLenStopsAtASuperMarkerAndSkipsTheViewClipOp)
{
    for (bool super : {true, false}) {
        SCOPED_TRACE(super);
        History h(&ClipN1);
        h.leaf("N2");
        h.marker("M", super);
        h.leaf("N3");
        h.leaf("N4");
        // The history is N1, N2, M, N3, N4. A super marker ends the count, leaving N3 and N4, so
        // 2. An ordinary marker is a step like any other, giving N2, M, N3 and N4, so 4. Showing
        // the clip must not change either number.
        int const want = super ? 2 : 4;
        EXPECT_EQ(h.img->collectLen(), want);
        ImfOpViewClipPath(h.img.get(), true, true);
        ASSERT_NE(ViewClip(h.top()), nullptr);
        EXPECT_EQ(h.img->collectLen(), want);
    }
}

TEST(ImfImage, CollectToMarkStopsAtEachMarkerInTurn)
{
    History h;
    h.marker("M1", false);
    h.leaf("N2");
    h.marker("M2", true);
    h.leaf("N3");
    h.forget();
    h.img->collectToMark();
    EXPECT_EQ(h.top(), h.nodes["M2"].get());
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpCollect);
    // The walk starts on M2 itself and has to go past it, otherwise a second call would stay put.
    // It undoes M2 and N2 and stops at M1, although M2 is super. With N3 from the first call the
    // redo list then holds N2, M2, N3.
    h.img->collectToMark();
    EXPECT_EQ(h.top(), h.nodes["M1"].get());
    EXPECT_EQ(h.img->reapplyLen(), 3);

    h.forget();
    // Redoes N2 and M2 in one go and stops with the marker on top, so both steps share a single
    // notice.
    h.img->reapplyToMark();
    EXPECT_EQ(h.top(), h.nodes["M2"].get());
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpReapply);
    h.img->reapplyToMark();  // no marker left: to the end
    EXPECT_EQ(h.top(), h.nodes["N3"].get());
    EXPECT_EQ(h.img->reapplyLen(), 0);
}

// Under a shown clip the current node is the clip op: the marker below it is
// where the walk stands.
TEST(ImfImage, CollectToMarkStopsAtTheMarkerUnderTheViewClipOp)
{
    History h(&ClipN1);
    h.marker("M1", false);
    h.leaf("N2");
    h.leaf("N3");
    ImfOpViewClipPath(h.img.get(), true, false);
    // The walk judges the node under the clip op. It undoes N3 and N2, stops at M1 and rebuilds
    // the op there, which leaves two nodes to redo.
    h.img->collectToMark();
    ASSERT_NE(ViewClip(h.top()), nullptr);
    EXPECT_EQ(h.top()->predNodeRaw(), h.nodes["M1"].get());
    EXPECT_EQ(h.img->reapplyLen(), 2);
    h.img->reapplyToMark();
    ASSERT_NE(ViewClip(h.top()), nullptr);
    EXPECT_EQ(h.top()->predNodeRaw(), h.nodes["N3"].get());
}

TEST(ImfImage, ReapplyMarkerNameReadsTheRedoListWithoutChangingIt)
{
    History h;
    EXPECT_EQ(h.img->reapplyMarkerName(), nullptr);
    h.leaf("N2");
    h.marker("x", false);
    h.leaf("N3");
    h.img->collectAll();
    std::vector<ImfNode*> const before = h.redo();
    ASSERT_EQ(before.size(), 3u);
    // Finds the first marker on the list even though N2 stands before it. The result is null on an
    // empty list and also when just N3, which is no marker, is left.
    char const* const name = h.img->reapplyMarkerName();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "x");
    EXPECT_EQ(h.redo(), before);

    h.img->reapplyPop(1);
    h.img->reapplyPop(1);  // only N3 left
    EXPECT_EQ(h.img->reapplyMarkerName(), nullptr);
}

TEST(ImfImage, ARedoOntoAChangedHistoryPutsAMarkerThatIsNotSuper)
{
    History h;
    h.img->autoFlush(false);
    h.marker("S", true);
    h.img->collect(1);
    h.leaf("N2");
    // N2 has taken the place above N1, so a new marker is made instead of relinking the old one.
    // It keeps the name but not the super flag, so collectLen() will count through it from then
    // on.
    h.img->reapply(1);
    auto const* const m = dynamic_cast<ImfMarker const*>(h.top());
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, h.nodes["S"].get());
    EXPECT_STREQ(m->name(), "S");
    EXPECT_FALSE(m->super());
}

// ---- jump, realize, drop --------------------------------------------------------------------

TEST(ImfImage, JumpAlwaysNotifiesTheUnionOfTheOldAndNewRects)
{
    History h;
    h.leaf("N2");
    h.img->collect(1);
    auto const other =
        ImfAnchor_Solid::Create(IgcRect(IgcXY(0, 0), IgcXY(500, 40)), IrsPixelValue(IrsPixelType(Irs::RGB)));
    other->freeze();
    h.forget();
    h.img->jump(other.get());
    EXPECT_EQ(h.top(), other.get());
    EXPECT_EQ(h.img->reapplyLen(), 0);  // autoFlush
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpJump);
    IgcRectArea want(ImageRect);
    want |= IgcRect(IgcXY(0, 0), IgcXY(500, 40));
    EXPECT_EQ(h.rec.notices[0].area, want);
    // The area is the exact union, not a bounding box: 39000 pixels of the old image plus the
    // strip from x = 300 to 500 in the first 40 rows, 8000 more, is 47000. A bounding box of 500 x
    // 130 would give 65000.
    EXPECT_EQ(h.rec.notices[0].area.area(), 300 * 130 + 200 * 40);

    // To the same node, and with autoFlush off: a notice all the same, the
    // redo list kept.
    h.img->autoFlush(false);
    h.leaf("N3");
    h.img->collect(1);
    h.forget();
    // The overload that takes an image jumps to that image's current node, here the one already
    // shown. With autoFlush off, N3 stays on the redo list.
    h.img->jump(h.img.get());
    EXPECT_EQ(h.img->reapplyLen(), 1);
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::OpJump);
}

TEST(ImfImage, JumpBetweenEmptyImagesStillNotifies)
{
    ImfTestModule m;
    auto const a = ImfAnchor_Solid::Create(IgcRect(), IrsPixelValue(IrsPixelType(Irs::RGB)));
    a->freeze();
    ImfImage::Ptr const img = ImfImage::Create(a.get());
    ImfTestRecorder rec;
    img->attachReceiver(&rec);
    img->jump(a.get());
    ASSERT_EQ(rec.notices.size(), 1u);
    EXPECT_EQ(rec.notices[0].op, ImfMsgNotifyDelta::OpJump);
    EXPECT_TRUE(rec.notices[0].area.isEmpty());
    // The recorder is declared after the image and so destroyed before it. Without the detach the
    // image would be left with a receiver that no longer exists.
    img->detachAndAwait(&rec);
}

TEST(ImfImage, RealizeJumpsToTheRealisedForm)
{
    History h;
    auto const n2 = h.leaf("N2");
    h.forget();
    // The leaf has no realised form yet, so realize() returns false and changes nothing. Once one
    // is set, the image jumps to it and returns true.
    EXPECT_FALSE(h.img->realize());
    EXPECT_EQ(h.top(), n2.get());
    EXPECT_TRUE(h.rec.notices.empty());

    auto const flat = ImfAnchor_Solid::Create(ImageRect, IrsPixelValue(IrsPixelType(Irs::RGB), 1, 1, 1, 0, 0));
    flat->freeze();
    n2->realized = flat;
    // The jump must respect the switch and leave it off: no notice arrives, and realize() does not
    // turn notices back on.
    h.img->notifyDeltaIsOn(false);
    EXPECT_TRUE(h.img->realize());
    EXPECT_EQ(h.top(), flat.get());
    EXPECT_FALSE(h.img->notifyDeltaIsOn());
    EXPECT_TRUE(h.rec.notices.empty());
}

TEST(ImfImage, TheImageFollowsItsCurrentNodesReceiver)
{
    // Only the current node has the image as its receiver. Each change of the current node must
    // clear the old one's receiver and set the new one's, otherwise a node off the top would keep
    // sending notices to the image. drop() clears it too and leaves the image without a node.
    History h;
    auto const n2 = h.leaf("N2");
    EXPECT_EQ(n2->receiver, h.img.get());
    auto const n3 = h.leaf("N3");
    EXPECT_EQ(n2->receiver, nullptr);
    EXPECT_EQ(n3->receiver, h.img.get());
    h.img->collect(1);
    EXPECT_EQ(n3->receiver, nullptr);
    EXPECT_EQ(n2->receiver, h.img.get());
    h.img->drop();
    EXPECT_EQ(n2->receiver, nullptr);
    EXPECT_TRUE(h.img->node().isNull());
}

TEST(ImfImage, NodesThatWouldBreakTheHistoryAreRefused)
{
    History h;
    auto const n2 = h.leaf("N2");
    h.leaf("N3");
    h.forget();
    // The current node, one in the middle and the anchor. Accepting any of them would link a node
    // above itself and turn the predecessor chain into a loop. The casts give the list one element
    // type.
    for (ImfNode* n : {h.top(), static_cast<ImfNode*>(n2.get()), static_cast<ImfNode*>(h.n1.get())}) {
        SCOPED_TRACE(n->name());
        EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { h.img->apply(n, nullptr); }),
                  "Internal Logic Error: ImfImage::apply of a node already in its history");
    }
    EXPECT_EQ(h.top(), h.nodes["N3"].get());
    EXPECT_EQ(n2->predNodeRaw(), h.n1.get());
    EXPECT_EQ(h.img->collectLen(), 2);
    EXPECT_TRUE(h.rec.notices.empty());
    h.img->collectAll();
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { h.img->apply(nullptr, nullptr); }),
              "Internal Logic Error: ImfImage::apply needs a node");
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { h.img->jump(static_cast<ImfNode*>(nullptr)); }),
              "Internal Logic Error: ImfImage::jump needs a node");
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { ImfImage::Create(static_cast<ImfNode*>(nullptr)); }),
              "Internal Logic Error: ImfImage needs a node");
    EXPECT_EQ(h.top(), h.n1.get());
}

// Deep in a long history the same refusals: the top, a node half-way down
// and the anchor are in it; a node of another image's history is linked;
// an image over an anchor that was never frozen refuses that anchor too.
TEST(ImfImage, RefusalsInALongHistory)
{
    History h;
    for (int i = 0; i < 3000; ++i)
        h.img->mark(("m" + std::to_string(i)).c_str(), false);
    ImfNode* half = h.top();
    for (int i = 0; i < 1500; ++i)
        half = half->predNodeRaw();
    History other;
    other.leaf("O2");
    h.forget();
    other.forget();
    // The two messages tell the cases apart: a node in this image's own history, and a node that
    // belongs to some other one. The anchor of another image counts as linked even though it has
    // no predecessor itself.
    struct Case {
        char const* name;
        ImfNode* node;
        char const* refusal;
    } const cases[] = {
        {"top", h.top(), "ImfImage::apply of a node already in its history"},
        {"half-way", half, "ImfImage::apply of a node already in its history"},
        {"anchor", h.n1.get(), "ImfImage::apply of a node already in its history"},
        {"another's top", other.top(), "ImfImage::apply of a node already linked into a history"},
        {"another's anchor", other.n1.get(), "ImfImage::apply of a node already linked into a history"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { h.img->apply(c.node, nullptr); }),
                  std::string("Internal Logic Error: ") + c.refusal);
    }
    EXPECT_EQ(h.img->collectLen(), 3000);
    EXPECT_TRUE(h.rec.notices.empty());
    // The markers' bags hold nothing: the top's lookups reach the anchor's
    // bag in one step instead of walking every edit below it.
    EXPECT_EQ(static_cast<ImfImageProps const&>(h.top()->props()).bag()->parent(),
              static_cast<ImfImageProps const&>(h.n1->props()).bag());
    EXPECT_EQ(h.top()->props().dim(), IgcXY(300, 130));

    auto const loose = ImfAnchor_Solid::Create(ImageRect, IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0));
    ImfImage::Ptr const img = ImfImage::Create(loose.get());
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { img->apply(loose.get(), nullptr); }),
              "Internal Logic Error: ImfImage::apply of a node already in its history");
    img->mark("after", false);
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { img->apply(loose.get(), nullptr); }),
              "Internal Logic Error: ImfImage::apply of a node already in its history");
    EXPECT_EQ(img->collectLen(), 1);
}

// A node of another image's history (its current node, one below it, one
// undone, its anchor) is refused and that history stays as it was, also
// with each image edited on a thread of its own meanwhile.
TEST(ImfImage, NodesOfAnotherHistoryAreRefused)
{
    History a;
    auto const a2 = a.leaf("N2");
    auto const a3 = a.leaf("N3");
    a.leaf("N4");
    // Leaves N4 on the redo list. It is no longer in the current chain of the image, but it is
    // still linked to N3 and so must be refused as well.
    a.img->collect(1);
    History b;
    b.leaf("M2");
    a.forget();
    b.forget();
    ImfNode* const bTop = b.top();
    for (ImfNode* n : {static_cast<ImfNode*>(a3.get()), static_cast<ImfNode*>(a2.get()),
                       static_cast<ImfNode*>(a.nodes["N4"].get()), static_cast<ImfNode*>(a.n1.get())}) {
        SCOPED_TRACE(n->name());
        EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { b.img->apply(n, nullptr); }),
                  "Internal Logic Error: ImfImage::apply of a node already linked into a history");
    }
    EXPECT_EQ(a.top(), a3.get());
    EXPECT_EQ(a3->predNodeRaw(), a2.get());
    EXPECT_EQ(a2->predNodeRaw(), a.n1.get());
    EXPECT_EQ(b.top(), bTop);
    EXPECT_TRUE(a.rec.notices.empty());
    EXPECT_TRUE(b.rec.notices.empty());

    // Each image edited on its own thread while the other tries its nodes.
    std::vector<ImfNode::Ptr> const aNodes{a2, a3, a.n1}, bNodes{b.nodes["M2"], b.n1};
    // Each round applies a leaf, tries every foreign node and undoes the leaf again. The next leaf
    // flushes it from the redo list, so the history stays at the same depth. Tags must end in a
    // digit for Delta(), as "P0" to "P39" do.
    auto work = [](History& own, std::vector<ImfNode::Ptr> const& foreign, std::string const& tag, int& refused) {
        for (int i = 0; i < 40; ++i) {
            own.leaf(tag + std::to_string(i));
            for (ImfNode::Ptr const& n : foreign) {
                try {
                    own.img->apply(n.get(), nullptr);
                } catch (IgcEx_LogicError* e) {
                    // Exceptions are thrown as pointers to heap objects, so the handler has to
                    // take over the one it caught.
                    IgcAdopt(e);
                    ++refused;
                }
            }
            own.img->collect(1);
        }
    };
    int refusedA = 0, refusedB = 0;
    std::thread ta([&] { work(a, bNodes, "P", refusedA); });
    std::thread tb([&] { work(b, aNodes, "Q", refusedB); });
    ta.join();
    tb.join();
    // Each of the 40 rounds must be refused once per foreign node: two nodes of b make 80, three
    // nodes of a make 120. A single accepted node would leave the count short. The counters are
    // plain ints, as each is written by one thread and read after the join.
    EXPECT_EQ(refusedA, 40 * 2);
    EXPECT_EQ(refusedB, 40 * 3);
    EXPECT_EQ(a3->predNodeRaw(), a2.get());
    EXPECT_EQ(b.nodes["M2"]->predNodeRaw(), b.n1.get());
}

// ---- notices -------------------------------------------------------------------------------

TEST(ImfImage, ANoticeOfTheCurrentNodeIsPassedOnAsTheImages)
{
    History h;
    auto const n2 = h.leaf("N2");
    h.forget();
    ImfTestRecorder source;
    IgcRectArea const area(IgcRect(IgcXY(1, 2), IgcXY(3, 4)));
    ASSERT_EQ(n2->receiver, h.img.get());
    n2->receiver->receive(ImfMsgNotifyDelta(nullptr, area, &source, ImfMsgNotifyDelta::NotifyDelta));
    n2->receiver->receive(ImfMsgNotifyRename(nullptr, "a", "b", nullptr));  // ignored
    // The image itself is named as the source here, and such a notice is not passed on. Of the
    // three messages only the first arrives, with the null image replaced by this one and the area
    // and source unchanged.
    n2->receiver->receive(ImfMsgNotifyDelta(nullptr, area, h.img.get(), ImfMsgNotifyDelta::NotifyDelta));
    ASSERT_EQ(h.rec.notices.size(), 1u);
    EXPECT_EQ(h.rec.notices[0].img, h.img.get());
    EXPECT_EQ(h.rec.notices[0].area, area);
    EXPECT_EQ(h.rec.notices[0].r, &source);
    EXPECT_EQ(h.rec.notices[0].op, ImfMsgNotifyDelta::NotifyDelta);
    EXPECT_EQ(h.rec.others, 0);

    h.img->notifyDeltaIsOn(false);
    h.leaf("N3");
    // Applying N3 cleared N2's receiver, so it is set by hand to deliver one more message. Notices
    // are off, so neither the apply nor this message reaches the recorder and the count stays at
    // 1.
    n2->receiver = h.img.get();
    n2->receiver->receive(ImfMsgNotifyDelta(nullptr, area, nullptr, ImfMsgNotifyDelta::NotifyDelta));
    EXPECT_EQ(h.rec.notices.size(), 1u);
}

// A node may send its notice on its own thread (a group whose layer
// changed) while the client turns notices off and on and edits: every notice
// passed on is whole, and once notices are on again they pass.
TEST(ImfImage, ANoticeFromAnotherThreadMeetsTheClientTurningNoticesOffAndOn)
{
    // receive() runs on whichever thread sends, so the list is guarded by a mutex. The checks at
    // the end read it without the lock, which is allowed because the sender has been joined and
    // the receiver detached by then. Declared first, it also outlives the image.
    struct Guarded : IgcReceiver {
        std::mutex m;
        std::vector<ImfTestRecorder::Notice> notices;
        void receive(IgcMessage const& msg) override
        {
            if (auto const* d = dynamic_cast<ImfMsgNotifyDelta const*>(&msg)) {
                std::lock_guard<std::mutex> hold(m);
                notices.push_back({d->img_, d->area_, d->r_, d->opType_});
            }
        }
    } rec;
    ImfTestModule module;
    auto const n1 = ImfAnchor_Solid::Create(ImageRect, IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0));
    n1->freeze();
    ImfImage::Ptr const img = ImfImage::Create(n1.get());
    auto const n2 = ImfTestHistLeaf::Create("N2");
    img->apply(n2.get(), nullptr);
    img->attachReceiver(&rec);
    // Read once before the thread starts, so the thread does not read the node's field while the
    // client works on the image.
    IgcReceiver* const asNode = n2->receiver;  // the image, as the node sees it
    ASSERT_EQ(asNode, img.get());
    ImfTestRecorder source;
    IgcRectArea const area(IgcRect(IgcXY(1, 2), IgcXY(3, 4)));
    std::atomic<bool> stop{false};
    std::thread node([&] {
        while (!stop.load())
            asNode->receive(ImfMsgNotifyDelta(nullptr, area, &source, ImfMsgNotifyDelta::NotifyDelta));
    });
    // Even rounds turn notices on and odd ones off, so the loop ends with them off after i = 199.
    // Every 50th round also touches tiles, four times in all.
    for (int i = 0; i < 200; ++i) {
        img->notifyDeltaIsOn(i % 2 == 0);
        if (i % 50 == 0)
            img->touch(ImageRect, 0.5);
    }
    img->notifyDeltaIsOn(true);
    stop.store(true);
    node.join();
    // Sent after the join with notices on, so at least one notice is certain to arrive. The thread
    // alone could have hit only the moments when they were off.
    asNode->receive(ImfMsgNotifyDelta(nullptr, area, &source, ImfMsgNotifyDelta::NotifyDelta));
    img->detachAndAwait(&rec);
    ASSERT_FALSE(rec.notices.empty());
    for (ImfTestRecorder::Notice const& n : rec.notices) {
        EXPECT_EQ(n.img, img.get());
        EXPECT_EQ(n.area, area);
        EXPECT_EQ(n.r, &source);
        EXPECT_EQ(n.op, ImfMsgNotifyDelta::NotifyDelta);
    }
}

TEST(ImfImage, TheRenameNoticeStartsBeforeTheRename)
{
    ImfMsgNotifyRename const m(nullptr, "old", "new", nullptr);
    EXPECT_EQ(m.status__, ImfMsgNotifyRename::PreRename);
    EXPECT_EQ(m.pass__, 1);
    EXPECT_STREQ(m.oldName__, "old");
    EXPECT_STREQ(m.newName__, "new");
}

// ---- the hotlist ---------------------------------------------------------------------------

std::vector<IgcUnitSquare> TouchOrder(ImfTileAddrSpatialHotlist const& h)
{
    std::vector<IgcUnitSquare> v;
    for (ImfTAS_Hotlist const* e = h.last(); e != nullptr; e = e->prev())
        v.push_back(e->spatial().xy());
    return v;
}

TEST(ImfImage, TouchRecordsTheCoveringTilesRowByRow)
{
    History h;
    h.img->touch(ImageRect, 2.0);
    EXPECT_EQ(h.img->hotlist().count(), 0);

    // The rectangle is already in pixels of the scaled image: 300 x 130 covers three columns and
    // two rows of 128-pixel tiles. Scaled by 0.5 once more it would be 150 x 65 and need just two
    // tiles. The touch at 2.0 before it records nothing.
    h.img->touch(ImageRect, 0.5);
    EXPECT_EQ(TouchOrder(h.img->hotlist()),
              (std::vector<IgcUnitSquare>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
    for (ImfTAS_Hotlist const* e = h.img->hotlist().first(); e != nullptr; e = e->next()) {
        EXPECT_EQ(e->spatial().scale(), 0.5);
        EXPECT_EQ(e->spatial().dim(), IgcXY(128, 128));
    }
}

TEST(ImfImage, TouchAtAScaleOfNoPowerOfTwoTakesTheWholeImageAsOneTile)
{
    History h;
    // At 0.75 the image is 225 x 98, one tile.
    h.img->touch(IgcRect(IgcXY(10, 10), IgcXY(200, 90)), 0.75);
    ASSERT_EQ(h.img->hotlist().count(), 1);
    ImfTAS_Hotlist const* const e = h.img->hotlist().first();
    EXPECT_EQ(e->spatial().dim(), IgcXY(225, 98));
    EXPECT_EQ(e->spatial().xy(), IgcUnitSquare(0, 0));
    EXPECT_EQ(e->spatial().scale(), 0.75);
}

TEST(ImfImage, TouchAtAScaleNotPositiveAndFiniteDoesNothing)
{
    History h;
    // NaN is here because every ordered comparison with it is false: a check written as scale <= 0
    // would let it through. Negative zero compares equal to zero and is covered by such a check.
    for (double s : {0.0, -0.0, -0.5, -1.0, std::numeric_limits<double>::quiet_NaN(),
                     -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(s);
        h.img->touch(ImageRect, s);
        EXPECT_EQ(h.img->hotlist().count(), 0);
    }
}

// A rectangle of 2^48 tiles leaves the last ones touched.
TEST(ImfImage, TouchOfAHugeRectKeepsTheLastTilesTouched)
{
    History h;
    // Each side is 2^31 pixels long, one more than int32_t can hold, so the extent has to be
    // worked out in a wider type. Divided by 128 it makes 2^24 tiles a side.
    IgcRect const huge(IgcXY(-(1 << 30), -(1 << 30)), IgcXY(1 << 30, 1 << 30));
    h.img->touch(huge, 1.0);  // 2^48 cells: only the kept ones are walked
    ImfTileAddrSpatialHotlist const& hl = h.img->hotlist();
    ASSERT_EQ(hl.count(), ImfTileAddrSpatialHotlist::DefaultCapacity);
    // 2^30 / 128 - 1 = 2^23 - 1 = 8388607. The maximum corner is exclusive, so the last tile is
    // one before the quotient. It is the most recent touch and so stands first in the list.
    int32_t const last = (1 << 30) / 128 - 1;
    EXPECT_EQ(hl.first()->spatial().xy(), IgcUnitSquare(last, last));
    // The earliest kept is DefaultCapacity - 1 cells before the last, in
    // rows of 2^24 cells.
    int64_t const row = int64_t(1) << 24;
    // The index of the earliest kept cell, counting row by row from 0. The remainder by the row
    // length gives its column and the quotient its row; both are then shifted by half a row, 2^23,
    // because the grid starts at -2^23 and not at 0.
    int64_t const k = row * row - ImfTileAddrSpatialHotlist::DefaultCapacity;
    EXPECT_EQ(hl.last()->spatial().xy(), IgcUnitSquare(int32_t(k % row - row / 2), int32_t(k / row - row / 2)));
}

// One-pixel tiles over the whole coordinate range: (2^32 - 1)^2 cells, more
// than a signed 64-bit count holds. The kept ones are the end of the last row.
TEST(ImfImage, TouchOfTheWholeCoordinateRangeInOnePixelTilesKeepsTheLastRow)
{
    ImfTestModule m;
    ImfImage::Ptr const img =
        ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0), IgcRect(IgcXY(0, 0), IgcXY(1, 1)));
    int32_t const lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // The count is about 1.8e19, while a signed 64-bit integer ends near 9.2e18, so the first kept
    // cell cannot be found by subtracting from a signed total. The scale 0.75 is what gives
    // one-pixel tiles, as the tile takes the size of the 1 x 1 image.
    img->touch(IgcRect(IgcXY(lo, lo), IgcXY(hi, hi)), 0.75);  // at 0.75 the image is one 1 x 1 tile
    ImfTileAddrSpatialHotlist const& hl = img->hotlist();
    ASSERT_EQ(hl.count(), ImfTileAddrSpatialHotlist::DefaultCapacity);
    EXPECT_EQ(hl.first()->spatial().dim(), IgcXY(1, 1));
    EXPECT_EQ(hl.first()->spatial().xy(), IgcUnitSquare(hi - 1, hi - 1));
    // The last column is hi - 1. Counting DefaultCapacity cells back from it, itself included,
    // leads to hi - DefaultCapacity, still in the same row.
    EXPECT_EQ(hl.last()->spatial().xy(), IgcUnitSquare(hi - ImfTileAddrSpatialHotlist::DefaultCapacity, hi - 1));
}

// ---- names and queries ---------------------------------------------------------------------

TEST(ImfImage, TheNameFallsBackToTheAnchors)
{
    History h;
    h.leaf("N2");
    EXPECT_STREQ(h.img->name(), h.n1->imageName());
    h.img->name("mine");
    EXPECT_STREQ(h.img->name(), "mine");
    // rename() reports false and leaves the name alone, while name() sets it. A null name removes
    // the image's own, so the anchor's shows through again.
    EXPECT_FALSE(h.img->rename("other"));
    EXPECT_STREQ(h.img->name(), "mine");
    h.img->name(nullptr);
    EXPECT_STREQ(h.img->name(), h.n1->imageName());
    EXPECT_FALSE(h.img->rename(nullptr));
}

TEST(ImfImage, QueriesAnswerForTheCurrentNode)
{
    History h;
    auto const n2 = h.leaf("N2");
    EXPECT_EQ(h.img->anchor().get(), h.n1.get());
    EXPECT_EQ(h.img->state().get(), static_cast<ImfImageState*>(n2.get()));
    EXPECT_EQ(h.img->stateRef(), static_cast<ImfImageState*>(n2.get()));
    EXPECT_EQ(h.img->rect(), ImageRect);
    EXPECT_FALSE(h.img->isGroup());
    EXPECT_TRUE(h.img->gNode().isNull());
    EXPECT_FALSE(h.img->includes(h.img));
    EXPECT_FALSE(h.img->isMask());

    // A clone stands on the same node object, not on a copy of it, and starts with an empty redo
    // list.
    ImfImage::Ptr const c = h.img->clone();
    EXPECT_EQ(c->node().get(), n2.get());
    EXPECT_EQ(c->reapplyLen(), 0);
}

TEST(ImfImage, CreationOverASolidValueARasterOrAnotherImage)
{
    ImfTestModule m;
    IrsPixelValue const v(IrsPixelType(Irs::RGB), 9, 8, 7, 0, 0);
    ImfImage::Ptr const solid = ImfImage::Create(v, IgcRect(IgcXY(0, 0), IgcXY(40, 30)));
    auto const* const a = dynamic_cast<ImfAnchor_Solid const*>(solid->node().get());
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isFrozen());
    EXPECT_TRUE(a->value() == v);
    EXPECT_EQ(solid->rect(), IgcRect(IgcXY(0, 0), IgcXY(40, 30)));

    IrsRas const ras = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(16, 8)), 1.0), {});
    ImfImage::Ptr const small = ImfImage::Create(ras);
    auto const* const s = dynamic_cast<ImfAnchor_SmallRas const*>(small->node().get());
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isFrozen());
    // Comparing the buffer addresses shows that the anchor shares the raster's pixels instead of
    // copying them.
    EXPECT_EQ(s->ras().bufRawConst(), ras.bufRawConst());
    EXPECT_EQ(small->rect(), IgcRect(IgcXY(0, 0), IgcXY(16, 8)));

    // Another image's node, its history shared, its redo list not.
    auto const n2 = ImfTestHistLeaf::Create("N2");
    small->apply(n2.get(), nullptr);
    auto const n3 = ImfTestHistLeaf::Create("N3");
    small->apply(n3.get(), nullptr);
    small->collect(1);
    // The undone N3 belongs to the redo list of the first image and does not come along. N2 does,
    // with the anchor below it, hence a history length of 1.
    ImfImage::Ptr const other = ImfImage::Create(small.get());
    EXPECT_EQ(other->node().get(), n2.get());
    EXPECT_EQ(other->reapplyLen(), 0);
    EXPECT_EQ(other->collectLen(), 1);
}

TEST(ImfImage, AMatteImageIsAMask)
{
    ImfTestModule m;
    ImfImage::Ptr const img =
        ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::Matte), 200, 0, 0, 0, 0), IgcRect(IgcXY(0, 0), IgcXY(4, 4)));
    EXPECT_TRUE(img->isMask());
    EXPECT_TRUE(img->node()->isFrozen());
}

TEST(ImfImage, TheDumpsNameTheImageAndItsNode)
{
    History h;
    std::ostringstream os;
    os << IgcSmartPointerConst<ImfImage>(h.img);
    // rfind with position 0 can only match at the very start, so this tests for the prefix and
    // leaves the rest of the dump open.
    EXPECT_EQ(os.str().rfind("ImfImagePtr: ImfImage: type ImfImage\nImfNode::Ptr: ", 0), 0u) << os.str();
    std::ostringstream none;
    none << IgcSmartPointerConst<ImfImage>();
    EXPECT_EQ(none.str(), "ImfImagePtr: <NULL>\n");
}

// ---- the spec registry ----------------------------------------------------------------------

// A spec kind for the registry: images of one solid colour, known by it.
class TestSpec : public ImfImageSpec {
public:
    explicit TestSpec(int v) : v_(v) {}
    ~TestSpec() override { ++Deleted; }

    // The counter goes up before the callback and the failure, so an attempt that throws counts as
    // well. onCreate runs in the middle of FindCreate(), which lets a test do something while a
    // creation is under way.
    IgcSmartPointer<ImfImage> imageCreate_() const override
    {
        ++Created;
        if (onCreate)
            onCreate();
        if (fail)
            IgcThrow(new IgcEx_LogicError("no image for this spec", IGC_WHERE));
        return ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::BW), v_, 0, 0, 0, 0),
                                IgcRect(IgcXY(0, 0), IgcXY(2, 2)));
    }

    std::function<void()> onCreate;
    bool fail = false;
    // Counted from every thread that asks.
    static inline std::atomic<int> Created{0};
    // These totals run through all tests of the process. A test either sets Created to 0 or
    // remembers Deleted beforehand and compares the difference.
    static inline std::atomic<int> Deleted{0};

protected:
    // Copies the value alone; onCreate and fail are not carried over.
    IgcSmartPointer<ImfImageSpec> clone_() const override { return new TestSpec(v_); }
    // Depends on v_ alone, so equal specs hash alike. The product is unsigned and wraps around
    // without undefined behaviour.
    unsigned int hash_() const override { return static_cast<unsigned int>(v_) * 2654435761u; }
    // The cast relies on the caller having compared the kinds already. An OtherSpec of the same
    // value would pass this comparison, so what keeps the two apart has to happen before it.
    bool hashEquals_(ImfImageSpec const& o) const override { return v_ == static_cast<TestSpec const&>(o).v_; }

private:
    int v_;
};

// Another kind with the same hash and data: never equal to a TestSpec.
class OtherSpec : public TestSpec {
public:
    using TestSpec::TestSpec;
};

TEST(ImfImage, FindCreateSharesOneImageWhileItLives)
{
    ImfTestModule m;
    TestSpec::Created = 0;
    ImfImage::Ptr a = ImfImage::FindCreate(new TestSpec(5));
    int const deleted = TestSpec::Deleted;
    ImfImage::Ptr b = ImfImage::FindCreate(new TestSpec(5));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(TestSpec::Created, 1);
    EXPECT_EQ(TestSpec::Deleted, deleted + 1);  // the second spec, not filed, is let go
    ImfImage::Ptr const c = ImfImage::FindCreate(new TestSpec(6));
    ImfImage::Ptr const d = ImfImage::FindCreate(new OtherSpec(5));
    EXPECT_NE(c.get(), a.get());
    EXPECT_NE(d.get(), a.get());
    // A spec frozen and held by its caller gets the image too, and keeps
    // only the caller's reference.
    IgcSmartPointer<TestSpec> const held = new TestSpec(6);
    held->freeze();
    EXPECT_EQ(ImfImage::FindCreate(held.get()).get(), c.get());
    EXPECT_EQ(held->refCount(), 1);
    // One creation each for TestSpec 5, TestSpec 6 and OtherSpec 5. The two other requests found
    // an image that was already there.
    EXPECT_EQ(TestSpec::Created, 3);
    ASSERT_TRUE(a->spec());
    EXPECT_TRUE(a->spec()->isFrozen());

    // Destroyed: its spec leaves the registry, and the next equal spec gets
    // a new image.
    a = nullptr;
    b = nullptr;
    // One for the duplicate spec dropped earlier and one for the spec filed with the image. Both a
    // and b must go before this holds, as either one keeps the image alive.
    EXPECT_EQ(TestSpec::Deleted, deleted + 2);
    ImfImage::Ptr const e = ImfImage::FindCreate(new TestSpec(5));
    EXPECT_EQ(TestSpec::Created, 4);
    ImfImage::Ptr const f = ImfImage::FindCreate(new TestSpec(5));
    EXPECT_EQ(f.get(), e.get());
}

// Creation runs outside the registry's lock: an equal spec filed meanwhile
// (a second creator) keeps its own image when the first image goes.
TEST(ImfImage, FindCreateKeepsBothImagesOfARaceApart)
{
    ImfTestModule m;
    ImfImage::Ptr inner;
    auto* const outer = new TestSpec(8);
    // Asks for an equal spec while the first creation is still running, which plays a second
    // creator without needing threads. The inner spec has no callback, so this goes one level
    // deep. If the registry's lock were held during creation, the inner call would have to wait on
    // it.
    outer->onCreate = [&] { inner = ImfImage::FindCreate(new TestSpec(8)); };
    ImfImage::Ptr first = ImfImage::FindCreate(outer);
    ASSERT_TRUE(inner);
    EXPECT_NE(first.get(), inner.get());

    // The inner image goes first; the outer one is still found.
    inner = nullptr;
    ImfImage::Ptr const again = ImfImage::FindCreate(new TestSpec(8));
    EXPECT_EQ(again.get(), first.get());
}

// Equal specs asked for on several threads at once: every caller gets a
// live image that names a frozen spec equal to its own.
TEST(ImfImage, FindCreateOnSeveralThreadsGivesImagesThatNameTheirSpecs)
{
    ImfTestModule m;
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&bad] {
            for (int i = 0; i < 200; ++i) {
                // Serves only for comparison and is not handed to FindCreate(), so it can live on
                // the stack. With two values and four threads, images keep being shared, dropped
                // at the end of a round and created again.
                TestSpec const probe(i % 2);
                ImfImage::Ptr const img = ImfImage::FindCreate(new TestSpec(i % 2));
                IgcSmartPointerConst<ImfImageSpec> const s = img ? img->spec() : nullptr;
                if (!s || !s->isFrozen() || !s->hashEquals(probe))
                    ++bad;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

// A spec that keeps its source image until the registry drops it.
class PinningSpec : public TestSpec {
public:
    PinningSpec(int v, ImfImage::Ptr source) : TestSpec(v), source_(std::move(source)) {}
    // Called when the registry drops the entry, which can be long before the spec is destroyed: in
    // the test below the image still holds its spec. The source image must therefore be released
    // here and not be left to the destructor.
    void die_() override
    {
        TestSpec::die_();
        source_ = nullptr;
    }

private:
    ImfImage::Ptr source_;
};

// The teardown at exit: a dying entry lets go of the last reference of
// another filed image, whose end takes the registry's lock again.
TEST(ImfImage, TheRegistryTeardownReleasesItsEntriesOutsideItsLock)
{
    ImfTestModule m;
    int const deleted = TestSpec::Deleted;
    // The temporary reference to the inner image ends with this statement, so afterwards source_
    // holds the only one. The local pinner keeps the outer image and its spec alive through the
    // teardown.
    ImfImage::Ptr const pinner = ImfImage::FindCreate(new PinningSpec(31, ImfImage::FindCreate(new TestSpec(30))));
    ASSERT_TRUE(pinner);
    std::atomic<bool> done{false};
    // Runs on a thread of its own so that a teardown blocked on its own lock can be noticed: the
    // test polls for up to 30 seconds.
    std::thread teardown([&] {
        ImfImage::ImageHash_.killAllOutsideLock();
        done.store(true);
    });
    auto const giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!done.load()) {
        std::fprintf(stderr, "the registry teardown hangs on its own lock\n");
        std::fflush(stderr);
        // A blocked thread can be neither joined nor left behind, since destroying a joinable
        // std::thread terminates the program and this one refers to locals of the test. _Exit ends
        // the process at once, without destructors or exit handlers.
        std::_Exit(1);
    }
    teardown.join();
    // The source image went, its spec with it; the registry is empty.
    EXPECT_EQ(TestSpec::Deleted, deleted + 1);
    EXPECT_EQ(ImfImage::ImageHash_.entries, 0);
    TestSpec::Created = 0;
    // The registry still works after its teardown, and as the old entry is gone this request has
    // to create a new image.
    ImfImage::Ptr const again = ImfImage::FindCreate(new TestSpec(30));
    ASSERT_TRUE(again);
    EXPECT_EQ(TestSpec::Created, 1);
}

TEST(ImfImage, FindCreatePassesOnAFailedCreation)
{
    ImfTestModule m;
    IgcSmartPointer<TestSpec> const s = new TestSpec(9);
    s->fail = true;
    EXPECT_EQ(ImfTestRaises<IgcEx_LogicError>([&] { ImfImage::FindCreate(s.get()); }),
              "Internal Logic Error: no image for this spec");
    // Just the caller's reference is left, so the failure leaks nothing and leaves no entry
    // behind. The same spec object can then be tried again, and the second attempt files it as the
    // image's own spec.
    EXPECT_EQ(s->refCount(), 1);  // its self reference let go
    s->fail = false;
    ImfImage::Ptr const img = ImfImage::FindCreate(s.get());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->spec().get(), s.get());
}


// A long history (what a user meets when closing a document after many
// edits): its node-chain text is written and the whole chain let go one node
// after another, where one stack frame per edit overflowed the stack.
TEST(ImfImage, ALongHistoryIsWrittenAndLetGoWithoutRecursion)
{
    ImfTestModule module;
    constexpr int Edits = 20000;
    ImfAnchor_Solid::Ptr n1 = ImfAnchor_Solid::Create(ImageRect, IrsPixelValue(IrsPixelType(Irs::RGB), 1, 2, 3, 0, 0));
    n1->freeze();
    // Watches the anchor without keeping it alive. With n1 released below, the chain of nodes
    // under the image is what holds the anchor.
    IgcSoftPointer<ImfAnchor_Solid> const anchor(n1.get());
    ImfImage::Ptr img = ImfImage::Create(n1.get());
    n1 = nullptr;
    for (int i = 0; i < Edits; ++i) {
        // The column wraps at 300, so i = 299 gives (299,0)-(300,1) and i = 300 starts again at 0.
        // Each change stays within the image. The local pointer goes at the end of the round,
        // leaving the node to the history.
        ImfTestHistLeaf::Ptr const l = ImfTestHistLeaf::Create("e", IgcRect(IgcXY(i % 300, 0), IgcXY(i % 300 + 1, 1)));
        // Every property its own, so that freezing it finds each at once
        // instead of searching the whole history for it.
        IgcBag* const b = l->ImfNode::props().bag();
        b->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), ImageRect.mx()));
        b->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImagePosition), IgcXY(0, 0)));
        b->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), IgcFXY(72, 72)));
        b->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
        b->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_ImageFileFormat), 0));
        b->set(new IgcBagItem_ImfTileAddrSpatialOrder(IGC_KEY_ID(IgcKey_ImageOrder), ImfTileAddrSpatialOrder()));
        img->apply(l.get(), nullptr);
    }
    ASSERT_EQ(img->collectLen(), Edits);

    std::ostringstream text;
    IgcStoreRefList refs;
    img->node()->storeSelf(text, refs);
    std::string const s = text.str();
    int records = 0;
    for (size_t at = s.find("Predecessor "); at != std::string::npos; at = s.find("Predecessor ", at + 1))
        ++records;
    // One record per edit and one for the anchor: 20001. A walk that broke off part-way would give
    // fewer.
    EXPECT_EQ(records, Edits + 1);
    // The anchor's record comes first.
    EXPECT_EQ(s.substr(s.find("Predecessor "), 14), "Predecessor 0\n");

    // The image held the last reference to the top node, and each node holds the one below.
    // Letting go here therefore releases all 20000 edits one after another, and the anchor can be
    // a zombie below only if the release reached the very end.
    img = nullptr;
    EXPECT_TRUE(anchor.isZombie());
}

}  // namespace
