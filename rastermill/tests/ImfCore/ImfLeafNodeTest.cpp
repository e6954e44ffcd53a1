// Leaf nodes: one counted object that is both node and image state.

#include "ImfCore/ImfLeafNode.h"

#include "Igc/IgcLoadRef.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfStateTestKit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

// A leaf that records the file operations reaching it, as the file anchor
// would take them.
class ImfTestFileLeaf : public ImfTestLeaf {
public:
    using ImfTestLeaf::ImfTestLeaf;
    // Each call is appended in order with a closing semicolon, so one string comparison checks
    // which operations arrived, how often and in what sequence.
    void fileRenamed_(char const* name) override { calls += std::string("renamed ") + name + ";"; }
    void openFile_() override { calls += "open;"; }
    void closeFile_() override { calls += "close;"; }
    std::string calls;
};

namespace {

TEST(ImfLeafNode, NodeAndStatePointersCountOnOneObject)
{
    ImfTestLeaf* const raw = new ImfTestLeaf(IgcXY(64, 64));
    EXPECT_TRUE(raw->isProto());
    // The first counted pointer turns the new leaf from proto to alive. The second, taken through
    // the other base, adds to the same count, so two holders give 2.
    IgcSmartPointer<ImfNode> node(raw);
    IgcSmartPointer<ImfImageState> state(raw);
    EXPECT_TRUE(raw->isAlive());
    EXPECT_EQ(raw->hardRefs(), 2);
    EXPECT_EQ(node->state().get(), state.get());
    EXPECT_EQ(node->stateRef(), state.get());

    // Taken while the leaf is still alive. Without it the last hard reference would delete the
    // object, and the reads through raw below would touch freed memory.
    raw->addSoftRef();  // to look at it after the end
    node = nullptr;
    EXPECT_EQ(raw->destroys, 0);
    EXPECT_EQ(raw->hardRefs(), 1);
    state = nullptr;
    EXPECT_EQ(raw->destroys, 1);
    EXPECT_TRUE(raw->isZombie());
    EXPECT_EQ(raw->hardRefs(), 0);
    // A destroyed leaf gives no new counted pointers through either half.
    EXPECT_FALSE(raw->addHardRef(nullptr));
    EXPECT_TRUE(IgcSmartPointer<ImfNode>(raw).isNull());
    EXPECT_TRUE(raw->state_().isNull());
    // The counter belongs to the class and not to this leaf, so the check compares it with its
    // value just before the last soft reference goes.
    int const deleted = ImfTestLeaf::Deleted;
    raw->delSoftRef();
    EXPECT_EQ(ImfTestLeaf::Deleted, deleted + 1);
}

TEST(ImfLeafNode, AddFirstHardRefOwnsANewLeaf)
{
    ImfTestLeaf* const raw = new ImfTestLeaf(IgcXY(64, 64));
    raw->addFirstHardRef(nullptr);
    EXPECT_EQ(raw->hardRefs(), 1);
    // The leaf is alive, so a further reference is granted. The count runs 1, 2, 1 and the leaf is
    // not destroyed on the way down.
    EXPECT_TRUE(raw->addHardRef(nullptr));
    raw->delHardRef(nullptr);
    EXPECT_EQ(raw->destroys, 0);
    raw->delHardRef(nullptr);  // the last: destroyed and, without soft references, deleted
}

TEST(ImfLeafNode, FrozenOnlyWhenBothHalvesAre)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    // The qualified call freezes the state half alone. The unqualified isFrozen() then still
    // answers false, also when it is asked through the node base, until the node half is frozen as
    // well.
    a->ImfImageState::freeze();
    EXPECT_TRUE(a->ImfImageState::isFrozen());
    EXPECT_FALSE(a->isFrozen());
    EXPECT_FALSE(static_cast<ImfNode*>(a.get())->isFrozen());
    a->ImfNode::freeze();
    EXPECT_TRUE(a->isFrozen());

    ImfTestLeafPtr b = new ImfTestLeaf(IgcXY(64, 64));
    b->freeze();
    EXPECT_TRUE(b->isFrozen());
    EXPECT_TRUE(b->props().isFrozen());
    // The 2 counts b as the second state this test makes, after a.
    EXPECT_EQ(b->id(), 2);
}

TEST(ImfLeafNode, AttachedBelowANodeItInheritsItsPropertiesAndState)
{
    ImfTestLeafPtr anchor = new ImfTestLeaf(IgcXY(300, 200), Irs::RGB);
    anchor->freeze();
    // A dimension of (0, 0) counts as not given, so attaching fills in the anchor's 300 x 200. The
    // crop further down brings 50 x 40 and keeps it.
    ImfTestLeafPtr op = new ImfTestLeaf(IgcXY(0, 0), Irs::RGB);
    op->attach(anchor.get());
    EXPECT_EQ(op->props().dim(), IgcXY(300, 200));
    // The cast selects the state half of the anchor. The two bases are separate subobjects, so a
    // node pointer and a state pointer to one leaf can hold different addresses.
    EXPECT_EQ(op->predStateRaw(), static_cast<ImfImageState*>(anchor.get()));
    EXPECT_EQ(op->anchorStateRaw(), static_cast<ImfImageState*>(anchor.get()));
    EXPECT_EQ(op->anchor().get(), static_cast<ImfNode*>(anchor.get()));
    EXPECT_EQ(op->test_anchorDepth(), 1);
    EXPECT_EQ(op->anchorDepth(), 1);

    // A dimension of its own stays.
    ImfTestLeafPtr crop = new ImfTestLeaf(IgcXY(50, 40), Irs::RGB);
    crop->attach(op.get());
    EXPECT_EQ(crop->props().dim(), IgcXY(50, 40));
    EXPECT_EQ(crop->test_anchorDepth(), 2);
}

TEST(ImfLeafNode, StateNameIsTheDisplayNameOrTheClassName)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    EXPECT_STREQ(a->stateName(), "ImfTestLeaf");
    a->name("Gaussian Blur");
    EXPECT_STREQ(a->stateName(), "Gaussian Blur");
    // A null name drops the display name, and the class name shows again.
    a->name(nullptr);
    EXPECT_STREQ(a->stateName(), "ImfTestLeaf");
}

TEST(ImfLeafNode, OneStorageIdAndOneAddressThroughBothHalves)
{
    ImfTestLeafPtr a = new ImfTestLeaf(IgcXY(64, 64));
    ImfNode* const node = a.get();
    ImfImageState* const state = a.get();
    EXPECT_EQ(node->uniqueStorageId(), a->uniqueStorageId());
    EXPECT_NE(a->uniqueStorageId(), 0u);
    // Both halves must report the address of the whole leaf, whichever base pointer is used to
    // ask.
    EXPECT_EQ(node->objectAddress_(), state->objectAddress_());
    EXPECT_EQ(node->objectAddress_(), static_cast<void const*>(a.get()));
}

TEST(ImfLeafNode, DeltaAreaIsTheStateHalfs)
{
    ImfTestLeafPtr anchor = new ImfTestLeaf(IgcXY(256, 256));
    anchor->freeze();
    ImfTestLeafPtr op = new ImfTestLeaf;
    IgcRectArea const d(IgcRect(IgcXY(10, 20), IgcXY(30, 40)));
    // Set before attaching, so the checks below also show that attach keeps an area given by hand.
    op->deltaArea(d);
    op->attach(anchor.get());
    ImfNode const* const node = op.get();
    EXPECT_TRUE(node->deltaArea() == d);
    // Both corners are multiplied by the scale: (10, 20) to (30, 40) at 0.5 becomes (5, 10) to
    // (15, 20).
    EXPECT_TRUE(node->deltaArea(0.5) == IgcRectArea(IgcRect(IgcXY(5, 10), IgcXY(15, 20))));
    EXPECT_TRUE(op->ImfImageState::deltaArea() == d);
    EXPECT_TRUE(op->deltaAreaIsSet());
}

TEST(ImfLeafNode, TheRecordOfALeafWithoutFieldsOfItsOwn)
{
    ImfTestLeafPtr anchor = new ImfTestLeaf(IgcXY(64, 64));
    anchor->freeze();
    ImfTestLeafPtr op = new ImfTestLeaf;
    op->attach(anchor.get());
    std::ostringstream os;
    IgcStoreRefList refs;
    // Storing op writes its anchor first, so a reader meets each predecessor before the node that
    // refers to it. The class part and the predecessor part each close with their own end mark,
    // which gives two per leaf.
    op->storeSelf(os, refs);
    std::string const a = std::to_string(anchor->uniqueStorageId());
    std::string const o = std::to_string(op->uniqueStorageId());
    EXPECT_EQ(os.str(), "ImfLeafNode " + a + "\nImfTestLeaf has not implemented store\n!END_OF_OBJECT\n"
                        "Predecessor 0\n!END_OF_OBJECT\n"
                        "ImfLeafNode " + o + "\nImfTestLeaf has not implemented store\n!END_OF_OBJECT\n"
                        "Predecessor " + a + "\n!END_OF_OBJECT\n");

    // Reading skips the class's three lines and builds nothing.
    std::istringstream is("ImfLeafNode 7\nX has not implemented store\n!END_OF_OBJECT\nPredecessor 0\n");
    IgcLoadRefList loads;
    EXPECT_TRUE(ImfLeafNode::LoadSelf(is, loads).isNull());
    std::string rest;
    // The next unread line must be the predecessor's. A reader that took one line more or less
    // would leave the stream out of step for the link stage.
    std::getline(is, rest);
    EXPECT_EQ(rest, "Predecessor 0");
}

TEST(ImfLeafNode, FileOperationsReachTheAnchorsStateOrNothing)
{
    IgcSmartPointer<ImfTestFileLeaf> anchor = new ImfTestFileLeaf(IgcXY(64, 64));
    anchor->freeze();
    ImfTestLeafPtr mid = new ImfTestLeaf;
    mid->attach(anchor.get());
    ImfTestLeafPtr top = new ImfTestLeaf;
    top->attach(mid.get());
    // The calls start at different depths, one and two nodes above the anchor, and must arrive in
    // one record in the order they were made.
    mid->openFile();
    top->fileRenamed("b.tif");
    top->closeFile();
    EXPECT_EQ(anchor->calls, "open;renamed b.tif;close;");

    // An anchor that supplies none does nothing.
    ImfTestLeafPtr solid = new ImfTestLeaf(IgcXY(64, 64));
    solid->freeze();
    ImfTestLeafPtr over = new ImfTestLeaf;
    over->attach(solid.get());
    // These calls pass by returning; an exception out of one would fail the test.
    over->closeFile();
    over->fileRenamed("x");
    solid->openFile();
}

TEST(ImfLeafNode, DestroyingReleasesBothHalvesPredecessors)
{
    ImfTestLeafPtr anchor = new ImfTestLeaf(IgcXY(64, 64));
    anchor->freeze();
    // Taken after freezing, so the later difference counts only the references that attaching op
    // adds.
    int const before = anchor->hardRefs();
    ImfTestLeafPtr op = new ImfTestLeaf;
    op->attach(anchor.get());
    // The node half's predecessor and anchor, and the state half's predecessor.
    EXPECT_EQ(anchor->hardRefs(), before + 3);
    // This was the only counted pointer to op, so clearing it destroys the leaf, and both halves
    // give back their references.
    op = nullptr;
    EXPECT_EQ(anchor->hardRefs(), before);
    // The second state made here was op, and a destroyed state can no longer be found by its id.
    EXPECT_TRUE(ImfImageState::Find(2).isNull());
}

}  // namespace
