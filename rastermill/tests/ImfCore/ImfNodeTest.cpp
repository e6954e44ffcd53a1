/*
 * Checks the node half of the image graph with small stand-alone nodes whose state, delta area and
 * freeze step the tests control. Attaching is the path most tests follow: it links the
 * predecessor, lends a hotlist, freezes the node and takes the hotlist back, and a failing freeze
 * shows what remains of each step. Further tests cover names, file operations passed to the
 * anchor, and the text record, which is stored predecessor first and read back in two stages. The
 * last group plans speculative tiles from a node's delta area and its state's tiling, then lets a
 * worker run such a plan. Work limits, tile levels and the exception queue are process-wide, so
 * tests that use them depend on the values in force.
 */
#include "ImfCore/ImfNode.h"

#include "Igc/IgcLoadRef.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcWork/IgcWork_Config.h"
#include "IgcWork/IgcWork_Wanter.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImageState.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The test node kind: a node counted on its own two counts, with an optional
// state to plan speculative work over. Outside any namespace so that its
// class name reads plainly.
class ImfTestNode : public IgcRefCount2, public ImfNode {
public:
    // The counting base is listed first and so is already constructed when the node half receives
    // this. Both halves then count on the same object.
    ImfTestNode() : ImfNode(this) {}

    void destroy() override
    {
        ++destroyed;
        ImfNode::destroy();
    }
    IgcSmartPointer<ImfImageState> state_() const override { return state; }
    // The state is a plain pointer that this node does not keep alive. Whoever sets it has to hold
    // the state for as long as the node may be asked for it.
    ImfImageState* stateRef_() const override { return state; }
    IgcSmartPointer<ImfNode> clone_() const override { return new ImfTestNode; }
    IgcRectArea deltaArea_() const override { return area; }

    // Attach calls this while the hotlist is lent, so it is the one place where a test can look at
    // the node in that moment. The order matters: record first, then run the test's hook, then
    // fail if asked, and only then freeze the base.
    void freeze() override
    {
        hotlistDuringFreeze = test_masterHotlist();
        // Read now: the hotlist attach makes is gone once it returns.
        hotlistCapacityDuringFreeze = hotlistDuringFreeze != nullptr ? hotlistDuringFreeze->mx() : -1;
        if (onFreeze)
            onFreeze(*this);
        // Failing before the base is frozen leaves a node that has its predecessor but is not
        // frozen.
        if (failFreeze)
            IgcThrow(new ImfEx_TileUnavailable(IGC_WHERE));
        ImfNode::freeze();
    }

    ImfImageState* state = nullptr;
    IgcRectArea area;
    bool failFreeze = false;
    std::function<void(ImfTestNode&)> onFreeze;
    // Good only for comparing addresses once attach has returned, since the list it points to may
    // be gone by then.
    ImfTileAddrSpatialHotlist const* hotlistDuringFreeze = nullptr;
    // It is -1 when freeze ran without a hotlist, which no real capacity equals.
    int hotlistCapacityDuringFreeze = -1;
    int destroyed = 0;
};

// An anchor that supplies the file operations, as the file anchor does.
class ImfTestFileAnchor : public ImfTestNode {
public:
    void renameFile(IgcFilePath const& path) override { calls.push_back("rename " + std::string(path.path())); }
    void createSecondaryFile(IgcFilePath const&, IgcBag const*, IgcPri, IgcReceiver*) override
    {
        calls.push_back("secondary");
    }
    void cancelSecondaryFile() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

// A state whose tiling the speculative planning reads; never frozen here.
class ImfTestState : public ImfImageState {
public:
    explicit ImfTestState(IgcXY dim)
    {
        props__.bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        renderPixelType(IrsPixelType(Irs::RGB));
    }
    // No tile is rendered; planning reads only the dimension, the pixel type and the tiling.
    int tileRun(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override { return 0; }
    ImfImageProps& props_() override { return props__; }
    // A test can replace the tile size at single scales. Without a hook the normal tiling answers.
    IgcXY tileDim_(double scale) const override { return tileDimAt ? tileDimAt(scale) : ImfImageState::tileDim_(scale); }
    int scaleHandling_(double scale) const override
    {
        return handlingAt ? handlingAt(scale) : ImfImageState::scaleHandling_(scale);
    }

    ImfImageProps props__;
    std::function<IgcXY(double)> tileDimAt;
    // An answer of 0 means that the scale has a tile level of its own.
    std::function<int(double)> handlingAt;
};

namespace {

using Node = IgcSmartPointer<ImfTestNode>;

// Runs f; true when it threw an image-graph exception (which is released).
template <class F>
bool ThrowsImf(F f)
{
    // Only image-graph exceptions are caught. They are thrown as counted pointers, so the handler
    // has to adopt the pointer or the object would leak. Another kind of exception passes through
    // and fails the test.
    try {
        f();
    } catch (ImfException* e) {
        IgcAdopt(e);
        return true;
    }
    return false;
}

// anchor <- b <- c, attached in order.
struct Chain {
    Chain()
    {
        // The anchor is attached to nothing, so it has to be frozen by hand. The other two are
        // frozen by attach, each after its predecessor.
        a->freeze();
        b->attach(a.get());
        c->attach(b.get());
    }
    Node a = new ImfTestNode;
    Node b = new ImfTestNode;
    Node c = new ImfTestNode;
};

TEST(ImfNode, AnchorAndDepthFollowTheChainOnceFrozen)
{
    Chain ch;
    EXPECT_EQ(ch.a->anchor().get(), ch.a.get());
    EXPECT_EQ(ch.a->anchorDepth(), 0);
    EXPECT_TRUE(ch.a->isAnchor());
    EXPECT_EQ(ch.c->anchor().get(), ch.a.get());
    EXPECT_EQ(ch.b->anchorDepth(), 1);
    EXPECT_EQ(ch.c->anchorDepth(), 2);
    EXPECT_FALSE(ch.c->isAnchor());
    EXPECT_EQ(ch.c->predNodeRaw(), ch.b.get());
    EXPECT_EQ(ch.c->predNode().get(), ch.b.get());
    EXPECT_TRUE(ch.c->isFrozen());
}

TEST(ImfNode, AnUnfrozenNodeWithAPredecessorHasNoAnchor)
{
    Node a = new ImfTestNode;
    a->freeze();
    Node b = new ImfTestNode;
    b->failFreeze = true;
    EXPECT_TRUE(ThrowsImf([&] { b->attach(a.get()); }));
    EXPECT_FALSE(b->isFrozen());
    // Attach links the predecessor before it freezes, and the link stays after the failure. The
    // anchor is settled only by freezing, so it reads as none here instead of as the node itself.
    EXPECT_EQ(b->predNodeRaw(), a.get());
    EXPECT_TRUE(b->anchor().isNull());
}

TEST(ImfNode, AttachLendsTheHotlistToFreezeAndTakesItBackAlsoOnFailure)
{
    Node a = new ImfTestNode;
    a->freeze();
    // A node frozen directly, without attach, has been lent no hotlist.
    EXPECT_EQ(a->hotlistDuringFreeze, nullptr);
    ImfTileAddrSpatialHotlist hot(4);
    Node b = new ImfTestNode;
    b->failFreeze = true;
    try {
        b->attach(a.get(), hot);
        ADD_FAILURE() << "freeze should have failed";
    } catch (ImfException* e) {
        IgcAdopt(e);
    }
    EXPECT_EQ(b->hotlistDuringFreeze, &hot);
    // The loan ends on the way out of attach even when freeze throws. A pointer left behind would
    // dangle as soon as the caller's list went away.
    EXPECT_EQ(b->test_masterHotlist(), nullptr);

    Node c = new ImfTestNode;
    c->attach(a.get());
    EXPECT_NE(c->hotlistDuringFreeze, nullptr);  // the empty one attach makes
    EXPECT_EQ(c->hotlistCapacityDuringFreeze, ImfTileAddrSpatialHotlist::DefaultCapacity);
    EXPECT_EQ(c->test_masterHotlist(), nullptr);
}

TEST(ImfNode, ADestroyedPredecessorIsHeldAsNone)
{
    Node a = new ImfTestNode;
    ImfTestNode* const raw = a.get();
    raw->addSoftRef();  // keep the memory past the last hard reference
    a = nullptr;
    EXPECT_EQ(raw->destroyed, 1);
    Node b = new ImfTestNode;
    // A destroyed node gives out no hard reference, so the link comes out empty. Attaching still
    // succeeds, and b becomes an anchor of depth 0.
    b->attach(raw);
    EXPECT_TRUE(b->isAnchor());
    EXPECT_EQ(b->anchorDepth(), 0);
    raw->delSoftRef();
}

TEST(ImfNode, NodeAndOwnerPointersShareOneCount)
{
    Node a = new ImfTestNode;
    IgcSmartPointer<ImfNode> asNode(a.get());
    EXPECT_EQ(a->hardCount(), 2);
    a = nullptr;
    // One of the two holders is gone, so the count drops from 2 to 1 and nothing is destroyed.
    EXPECT_EQ(static_cast<ImfTestNode*>(asNode.get())->destroyed, 0);
    EXPECT_EQ(static_cast<ImfTestNode*>(asNode.get())->hardCount(), 1);
}

TEST(ImfNode, ConstantAnswersOfTheBase)
{
    Chain ch;
    EXPECT_EQ(ch.a->maxScale(), IgcPow2());
    EXPECT_EQ(ch.c->maxScale(), IgcPow2());
    EXPECT_EQ(ch.c->speculativePri().raw(), 0x18000000);
    EXPECT_STREQ(ch.c->imageName(), "(Untitled)");
    EXPECT_TRUE(ch.c->realize().isNull());
    EXPECT_FALSE(ch.c->doSpeculativeWork());  // the work module's default is off
    Node d = new ImfTestNode;
    d->doSpeculativeWork(false);
    // The default is process-wide. It is switched on only to show that an explicit choice wins,
    // and goes back to 0 at the end so that later tests do not start speculative work.
    IgcWork_SpeculativeEnabledDefault(1);
    d->freeze();  // explicitly off: the default is not read
    EXPECT_FALSE(d->doSpeculativeWork());
    IgcWork_SpeculativeEnabledDefault(0);
}

TEST(ImfNode, NamesDefaultToTheClassName)
{
    Node n = new ImfTestNode;
    EXPECT_STREQ(n->name(), "ImfTestNode");
    std::string text = "Gaussian Blur";
    n->name(text.c_str());
    text[0] = 'X';  // a copy was kept
    EXPECT_STREQ(n->name(), "Gaussian Blur");
    n->name(nullptr);
    EXPECT_STREQ(n->name(), "ImfTestNode");
    // The name comes from the object's real class, not from the type of the pointer.
    Node anchor = new ImfTestFileAnchor;
    EXPECT_STREQ(anchor->name(), "ImfTestFileAnchor");
}

template <class F>
std::string Refusal(F f)
{
    try {
        f();
    } catch (ImfException* e) {
        // Holds the exception until the returned string has been built from what(), and releases
        // it afterwards.
        IgcSmartPointerConst<IgcException> hold(e);
        return e->what();
    }
    return "(nothing thrown)";
}

TEST(ImfNode, FileOperationsRefusedWhenTheAnchorSuppliesNone)
{
    Chain ch;
    IgcFilePath const path("/tmp/x.tif");
    // The anchor itself and a node two steps above it must refuse with the same words.
    for (ImfTestNode* n : {ch.a.get(), ch.c.get()}) {
        EXPECT_EQ(Refusal([&] { n->renameFile(path); }), "No file to rename");
        EXPECT_EQ(Refusal([&] { n->createSecondaryFile(path, nullptr, IgcPri(), nullptr); }),
                  "No file to attach secondary to");
        EXPECT_EQ(Refusal([&] { n->cancelSecondaryFile(); }), "No secondary file to cancel");
    }
}

TEST(ImfNode, FileOperationsReachTheAnchorThatSuppliesThem)
{
    IgcSmartPointer<ImfTestFileAnchor> a = new ImfTestFileAnchor;
    a->freeze();
    Node b = new ImfTestNode;
    b->attach(a.get());
    Node c = new ImfTestNode;
    c->attach(b.get());
    c->renameFile(IgcFilePath("/tmp/y.tif"));
    c->createSecondaryFile(IgcFilePath("/tmp/z.tif"), nullptr, IgcPri(), nullptr);
    b->cancelSecondaryFile();
    std::vector<std::string> const want = {"rename /tmp/y.tif", "secondary", "cancel"};
    EXPECT_EQ(a->calls, want);

    // Before freezing there is no cached anchor: the chain's root is used.
    Node d = new ImfTestNode;
    // The failed freeze leaves d linked to c but without a settled anchor, so the call below has
    // to walk d, c, b, a to find it.
    d->failFreeze = true;
    EXPECT_TRUE(ThrowsImf([&] { d->attach(c.get()); }));
    d->cancelSecondaryFile();
    EXPECT_EQ(a->calls.back(), "cancel");
    // The count is needed beside the last entry. The third call was a cancel too, so the last
    // entry alone would read the same if this one had been lost.
    EXPECT_EQ(a->calls.size(), 4u);
}

TEST(ImfNode, StorageIdsAreDistinctAndNeverZero)
{
    Node a = new ImfTestNode;
    Node b = new ImfTestNode;
    // A stored record uses 0 for having no predecessor, so no node may have 0 as its id.
    EXPECT_NE(a->uniqueStorageId(), 0u);
    EXPECT_NE(b->uniqueStorageId(), 0u);
    EXPECT_NE(a->uniqueStorageId(), b->uniqueStorageId());
}

// Builds the expected text of one plain test node. A null predecessor is written as 0, which is
// how an anchor is stored.
std::string Record(ImfNode& n, ImfNode* pred)
{
    std::ostringstream os;
    os << "ImfNode " << n.uniqueStorageId() << "\n"
       << "ImfTestNode has not implemented store\n"
       << "Predecessor " << (pred ? pred->uniqueStorageId() : 0u) << "\n"
       << "!END_OF_OBJECT\n";
    return os.str();
}

TEST(ImfNode, StoreWritesTheAnchorFirstAndEachNodeOncePerList)
{
    Node a = new ImfTestNode;
    a->freeze();
    Node b = new ImfTestNode;
    b->attach(a.get());

    IgcStoreRefList refs;
    std::ostringstream first;
    b->storeSelf(first, refs);
    EXPECT_EQ(first.str(), Record(*a, nullptr) + Record(*b, a.get()));

    std::ostringstream again;
    // The list remembers what has been written, so storing b again, or a directly, adds nothing to
    // the stream. A fresh list starts over and gives the full text.
    b->storeSelf(again, refs);
    a->storeSelf(again, refs);
    EXPECT_EQ(again.str(), "");

    IgcStoreRefList fresh;
    std::ostringstream third;
    b->storeSelf(third, fresh);
    EXPECT_EQ(third.str(), first.str());
}

// A chain stored to a stream of a digit-grouping locale is written in plain
// digits (the classic locale), so that it reads back; the stream keeps its
// locale.
TEST(ImfNode, StoreWritesPlainDigitsWhateverTheStreamsLocale)
{
    struct Grouping : std::numpunct<char> {
        char do_thousands_sep() const override { return '\''; }
        // Groups of one digit: 1234 would come out as 1'2'3'4 if the stream's own locale were
        // used, and such an id could not be read back.
        std::string do_grouping() const override { return "\1"; }
    };
    // Enough nodes that the ids have several digits, for either locale.
    std::vector<Node> made;
    // Makes nodes until an id has four digits. The vector keeps them all, and the last one made
    // serves as the anchor. If the ids are already past 1000, a single node is enough.
    while (made.empty() || made.back()->uniqueStorageId() < 1000)
        made.push_back(new ImfTestNode);
    Node a = made.back();
    a->freeze();
    Node b = new ImfTestNode;
    b->attach(a.get());
    // The named locale must be installed on the machine, or its constructor throws and the test
    // fails before it stores anything. The second locale owns its facet and deletes it.
    for (std::locale const& loc : {std::locale("de_DE.UTF-8"), std::locale(std::locale::classic(), new Grouping)}) {
        SCOPED_TRACE(loc.name());
        IgcStoreRefList refs;
        std::ostringstream os;
        os.imbue(loc);
        b->storeSelf(os, refs);
        EXPECT_EQ(os.str(), Record(*a, nullptr) + Record(*b, a.get()));
        EXPECT_TRUE(os.getloc() == loc);
    }
}

IgcLoadRefList& Register(IgcLoadRefList& refs, ImfNode* n)
{
    // Inserted by order of id, so the list stays sorted when several nodes are registered.
    refs.insertSorted(IgcLoadRef(n->uniqueStorageId(), n));
    return refs;
}

TEST(ImfNode, LoadSelfSkipsTheBaseRecordAndReturnsNone)
{
    // The reader has taken "ImfNode <id>"; the rest of that line and the
    // class line remain.
    std::istringstream is("\nImfTestNode has not implemented store\nPredecessor 0\n!END_OF_OBJECT\n");
    IgcLoadRefList refs;
    EXPECT_TRUE(ImfNode::LoadSelf(is, refs).isNull());
    std::string line;
    std::getline(is, line);
    // The link line is left unread for loadSelfFinalize, the second stage of loading.
    EXPECT_EQ(line, "Predecessor 0");
}

TEST(ImfNode, LoadFinalizeLinksToARegisteredPredecessor)
{
    Node a = new ImfTestNode;
    a->freeze();
    IgcLoadRefList refs;
    Register(refs, a.get());

    Node anchor = new ImfTestNode;
    std::istringstream zero("Predecessor 0\n!END_OF_OBJECT\n");
    // A predecessor of 0 is a valid record and succeeds, but nothing is attached and so nothing
    // freezes the node.
    EXPECT_TRUE(anchor->loadSelfFinalize(zero, refs));
    EXPECT_FALSE(anchor->isFrozen());
    EXPECT_TRUE(anchor->isAnchor());

    Node missing = new ImfTestNode;
    // Only a is registered, so an id 1000 higher is well formed but unknown. Loading reports
    // failure and the node stays without a predecessor.
    std::istringstream unknown("Predecessor " + std::to_string(a->uniqueStorageId() + 1000) + "\n!END_OF_OBJECT\n");
    EXPECT_FALSE(missing->loadSelfFinalize(unknown, refs));
    EXPECT_TRUE(missing->isAnchor());

    Node b = new ImfTestNode;
    std::istringstream known("Predecessor " + std::to_string(a->uniqueStorageId()) + "\n!END_OF_OBJECT\n");
    // A known id links the node by attaching it, which is why it comes back frozen and with its
    // anchor settled.
    EXPECT_TRUE(b->loadSelfFinalize(known, refs));
    EXPECT_TRUE(b->isFrozen());
    EXPECT_EQ(b->predNodeRaw(), a.get());
    EXPECT_EQ(b->anchor().get(), a.get());
}

TEST(ImfNode, LoadFinalizeRefusesMalformedRecordsSafely)
{
    Node a = new ImfTestNode;
    a->freeze();
    IgcLoadRefList refs;
    Register(refs, a.get());
    std::string const id = std::to_string(a->uniqueStorageId());
    std::string const longWord(300, 'w');
    // The records break off after each word, carry a 300-character word in each of the three
    // places, or hold a bad number. The value 4294967296 is 2^32: cut to 32 bits it would become 0
    // and pass for an anchor. Likewise -1 could wrap to a large id, and 12x has a digit part that
    // must not be accepted alone.
    std::string const records[] = {
        "",
        "Predecessor",
        "Predecessor " + id,
        longWord + " " + id + " !END_OF_OBJECT\n",
        "Predecessor " + longWord + " !END_OF_OBJECT\n",
        "Predecessor " + id + " " + longWord + "\n",
        "Predecessor -1 !END_OF_OBJECT\n",
        "Predecessor 4294967296 !END_OF_OBJECT\n",
        "Predecessor 12x !END_OF_OBJECT\n",
    };
    for (std::string const& r : records) {
        SCOPED_TRACE(r.substr(0, 40));
        Node n = new ImfTestNode;
        std::istringstream is(r);
        // A refused record must leave no trace, so the node is still unfrozen and unlinked.
        EXPECT_FALSE(n->loadSelfFinalize(is, refs));
        EXPECT_FALSE(n->isFrozen());
        EXPECT_TRUE(n->isAnchor());
    }
}

TEST(ImfNode, PrintsItsTypeAndWhetherItIsAnAnchor)
{
    Chain ch;
    std::ostringstream os;
    os << *ch.a << *ch.c;
    EXPECT_EQ(os.str(), "ImfNode: type ImfTestNode\n isAnchor: 1\nImfNode: type ImfTestNode\n isAnchor: 0\n");
    std::ostringstream ps;
    ps << IgcSmartPointerConst<ImfNode>(ch.a.get()) << IgcSmartPointerConst<ImfNode>();
    // A null pointer prints a marker text instead of being followed.
    EXPECT_EQ(ps.str(), "ImfNode::Ptr: ImfNode: type ImfTestNode\n isAnchor: 1\nImfNode::Ptr: <NULL>\n");
}

TEST(ImfNodeDeathTest, AssignmentStopsTheProcess)
{
    auto assign = [] {
        // Text still buffered for standard output is written out first. After the redirection it
        // would land in front of the message and break the match at the start of the text.
        std::fflush(stdout);
        // The death test matches only what the child writes to standard error, so standard output
        // is pointed there.
        dup2(2, 1);  // the stop writes to standard output
        Node a = new ImfTestNode;
        Node b = new ImfTestNode;
        ImfNode& na = *a;
        na = *b;
    };
    // The pattern contains a line number of the header, so moving the assignment operator there
    // changes the expected text.
    EXPECT_DEATH(assign(), "^Unrecoverable condition at ImfNode\\.h \\(641\\)");
}

TEST(ImfNode, DeltaAreaAtAScale)
{
    Node n = new ImfTestNode;
    n->area = IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(300, 200)));
    EXPECT_EQ(n->deltaArea(), n->area);
    EXPECT_EQ(n->deltaArea(1.0), n->area);
    EXPECT_EQ(n->deltaArea(0.5), IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(150, 100))));
}

// ---- planning speculative work --------------------------------------------------

std::vector<ImfTileAddrSpatial> Entries(ImfTileAddrSpatialList const& list)
{
    return std::vector<ImfTileAddrSpatial>(list.begin(), list.end());
}

// Every cell of an image-wide delta area, written independently: at each
// level from the finest tile level up to 1, ceil(W * s / 128) by
// ceil(H * s / 128) cells, row by row.
std::vector<ImfTileAddrSpatial> LevelCells(IgcXY dim, double from, double to)
{
    std::vector<ImfTileAddrSpatial> v;
    IgcXY const d(128, 128);
    // Doubling a power of two is exact in floating point, so the walk meets 1.0 precisely and
    // includes it.
    for (double s = from; s <= to; s *= 2) {
        // The size is rounded up to whole pixels first and to whole cells second. An image of 300
        // x 200 gives 3 x 2 cells at scale 1, 2 x 1 at 1/2, and a single cell at 1/4 and below.
        int const nx = int(std::ceil(std::ceil(dim.x * s) / 128));
        int const ny = int(std::ceil(std::ceil(dim.y * s) / 128));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                v.emplace_back(s, IgcUnitSquare(x, y), d);
    }
    return v;
}

// A node together with the state it plans over, its delta area covering the whole image. The
// counted pointer here keeps the state alive, because the node has only a plain pointer to it.
struct Planned {
    Node node = new ImfTestNode;
    IgcSmartPointer<ImfTestState> state;
    explicit Planned(IgcXY dim) : state(new ImfTestState(dim))
    {
        node->state = state.get();
        node->area = IgcRectArea(IgcRect(IgcXY(0, 0), dim));
    }
};

TEST(ImfNodeSpeculative, TheChangedAreaLevelByLevelCoarseToFine)
{
    Planned p(IgcXY(300, 200));
    ImfTileAddrSpatialList list;
    ASSERT_TRUE(p.node->test_speculativeList(list));
    // From 2^-19 to 1 there are 20 levels. For this image that makes 18 single cells, then 2 at
    // 1/2 and 6 at scale 1, 26 in all.
    EXPECT_EQ(Entries(list), LevelCells(IgcXY(300, 200), std::ldexp(1.0, -19), 1.0));
}

TEST(ImfNodeSpeculative, AnAreaReachingOutsideIsClipped)
{
    Planned p(IgcXY(300, 200));
    // The area is cut to the image before cells are taken, so the list equals that of the exact
    // area, with no cells at negative positions or past the edge.
    p.node->area = IgcRectArea(IgcRect(IgcXY(-500, -500), IgcXY(5000, 5000)));
    ImfTileAddrSpatialList list;
    ASSERT_TRUE(p.node->test_speculativeList(list));
    EXPECT_EQ(Entries(list), LevelCells(IgcXY(300, 200), std::ldexp(1.0, -19), 1.0));
}

TEST(ImfNodeSpeculative, NeedsTwoQualifyingLevels)
{
    ImfCore::Test_TileLevels(1);  // scale 1 alone carries tiles
    Planned p(IgcXY(300, 200));
    ImfTileAddrSpatialList list;
    // With fewer than two levels planning declines: it returns false and leaves the list empty.
    EXPECT_FALSE(p.node->test_speculativeList(list));
    EXPECT_TRUE(list.isEmpty());

    ImfCore::Test_TileLevels(2);
    ASSERT_TRUE(p.node->test_speculativeList(list));
    // Two levels give the coarser scale 1/2 first, then scale 1.
    EXPECT_EQ(Entries(list), LevelCells(IgcXY(300, 200), 0.5, 1.0));
}

TEST(ImfNodeSpeculative, LevelsWithOversizedTilesAreSkippedOrEndTheWalk)
{
    // Oversized tiles at 1/2: a tile level there (handling 0) is only
    // skipped, so 1/4 and finer still qualify.
    Planned p(IgcXY(300, 200));
    p.state->tileDimAt = [](double s) { return s == 0.5 ? IgcXY(1024, 1024) : IgcXY(128, 128); };
    ImfTileAddrSpatialList list;
    ASSERT_TRUE(p.node->test_speculativeList(list));
    // The list runs from coarse to fine, so its first entry shows how far down the walk from scale
    // 1 got.
    EXPECT_EQ(list.first()->value.scale(), std::ldexp(1.0, -19));

    // Without a tile level of its own there, the walk stops: only scale 1
    // qualified, so nothing is planned.
    p.state->handlingAt = [](double s) { return s == 0.5 ? 1 : 0; };
    ImfTileAddrSpatialList none;
    EXPECT_FALSE(p.node->test_speculativeList(none));
}

TEST(ImfNodeSpeculative, HotTilesComeFirstMostRecentFirstInTheStatesCells)
{
    Planned p(IgcXY(300, 200));
    Node pred = new ImfTestNode;
    pred->freeze();
    ImfTileAddrSpatialHotlist hot(8);
    // The tile touched last counts as the most recent, so the plan must start with the last of
    // these three.
    hot.touch(ImfTileAddrSpatial(1.0, IgcUnitSquare(2, 1), IgcXY(128, 128)));   // older
    hot.touch(ImfTileAddrSpatial(2.0, IgcUnitSquare(0, 0), IgcXY(128, 128)));   // out of range
    hot.touch(ImfTileAddrSpatial(0.5, IgcUnitSquare(1, 0), IgcXY(256, 256)));   // newest
    ImfTileAddrSpatialList list;
    // The hotlist can be reached only while attach lends it, so the plan is made from inside
    // freeze. The call to attach below triggers it.
    p.node->onFreeze = [&](ImfTestNode& n) { ASSERT_TRUE(n.test_speculativeList(list)); };
    p.node->attach(pred.get(), hot);

    IgcXY const d(128, 128);
    // The hot tile at 1/2 has an edge of 256 where the state uses 128, so column 1 turns into
    // columns 2 and 3, and row 0 into rows 0 and 1. The tile at scale 2 gives no entry.
    std::vector<ImfTileAddrSpatial> want = {
        // (256, 0)-(512, 256) at 1/2 in cells of 128
        {0.5, {2, 0}, d}, {0.5, {3, 0}, d}, {0.5, {2, 1}, d}, {0.5, {3, 1}, d},
        {1.0, {2, 1}, d},
    };
    std::vector<ImfTileAddrSpatial> const levels = LevelCells(IgcXY(300, 200), std::ldexp(1.0, -19), 1.0);
    // The level cells follow in full. Cell (2, 1) at scale 1 therefore stands in the list twice,
    // once as a hot tile and once in its level.
    want.insert(want.end(), levels.begin(), levels.end());
    EXPECT_EQ(Entries(list), want);
}

TEST(ImfNodeSpeculative, ABudgetOfZeroKeepsOnlyTheFirstHotTile)
{
    IgcWork_WanterMemLimitDefault(0);
    Planned p(IgcXY(300, 200));
    ImfTileAddrSpatialList none;
    // Planning succeeds although nothing fits the budget. A true result does not promise a filled
    // list.
    ASSERT_TRUE(p.node->test_speculativeList(none));
    EXPECT_TRUE(none.isEmpty());

    Node pred = new ImfTestNode;
    pred->freeze();
    ImfTileAddrSpatialHotlist hot(8);
    hot.touch(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 0), IgcXY(128, 128)));
    hot.touch(ImfTileAddrSpatial(0.5, IgcUnitSquare(1, 0), IgcXY(256, 256)));
    ImfTileAddrSpatialList list;
    p.node->onFreeze = [&](ImfTestNode& n) { ASSERT_TRUE(n.test_speculativeList(list)); };
    p.node->attach(pred.get(), hot);
    // The budget is checked after a tile is added. The newest hot tile splits into four cells, the
    // first of them already reaches a budget of 0, and the rest is dropped.
    EXPECT_EQ(Entries(list), (std::vector<ImfTileAddrSpatial>{{0.5, {2, 0}, IgcXY(128, 128)}}));
}

TEST(ImfNodeSpeculative, TheBudgetIsTheWanterLimitOverThePixelBytes)
{
    // Every listed tile is a full 128 x 128 cell; RGB takes 3 bytes a pixel.
    // The tile that reaches the budget is kept.
    struct Case {
        int limit;
        size_t tiles;
    };
    // The limit is divided by the 3 bytes of a pixel, rounding down, and filled with tiles of
    // 16384 pixels. 196608 bytes give 65536 pixels, exactly 4 tiles. Three bytes more give 65537,
    // which takes a fifth tile. Three bytes fewer give 65535, which the fourth tile still has to
    // reach.
    Case const cases[] = {
        {3 * 16384 * 4, 4},
        {3 * 16384 * 4 + 3, 5},
        {3 * 16384 * 4 - 3, 4},
        {3, 1},  // one pixel's worth still takes a whole tile
        {2, 0},  // less than one pixel's bytes: a budget of 0, and no hot tiles
    };
    std::vector<ImfTileAddrSpatial> const all = LevelCells(IgcXY(300, 200), std::ldexp(1.0, -19), 1.0);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.limit);
        IgcWork_WanterMemLimitDefault(c.limit);
        Planned p(IgcXY(300, 200));
        ImfTileAddrSpatialList list;
        ASSERT_TRUE(p.node->test_speculativeList(list));
        // A smaller budget cuts the list at the end, so what remains is the coarse start of the
        // full plan.
        EXPECT_EQ(Entries(list), std::vector<ImfTileAddrSpatial>(all.begin(), all.begin() + c.tiles));
    }
}

// Waits up to 20 seconds for a condition the workers bring about.
template <class F>
bool Eventually(F f)
{
    // 2000 rounds of 10 milliseconds make the 20 seconds. The condition is tested once more after
    // the last sleep.
    for (int i = 0; i < 2000; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

TEST(ImfNodeSpeculative, TheWorkRunsOnAWorkerPostsItsFailureAndLetsGo)
{
    ImfCore::Grab();
    {
        Planned p(IgcXY(300, 200));
        // Chosen before attaching, because freezing, which attach does, settles whether
        // speculative work is started.
        p.node->doSpeculativeWork(true);
        Node pred = new ImfTestNode;
        pred->freeze();
        // The count before any work starts. The work may add to it while it refers to the node,
        // and the count must return to this value at the end.
        int32_t const soft = p.node->softCount();
        p.node->attach(pred.get());
        // The test state is never frozen, so finding its tiles fails on the
        // worker; the failure goes to the process-wide queue.
        ASSERT_TRUE(Eventually([] { return !IgcException::QueueIsEmpty(); }));
        IgcSmartPointerConst<IgcException> const e = IgcException::Poll();
        ASSERT_TRUE(e);
        EXPECT_STREQ(e->what(), "Internal Logic Error: ImageState not frozen");
        // The failure can be seen in the queue before the worker has let go of the node, so the
        // count is awaited and not compared at once.
        EXPECT_TRUE(Eventually([&] { return p.node->softCount() == soft; }));
        EXPECT_TRUE(p.node->test_wanter().isNull());
    }
    // Pairs with the grab at the start. The inner block has ended by now, so the node, its state
    // and the exception are released before the module is dropped.
    ImfCore::Drop();
}

}  // namespace
