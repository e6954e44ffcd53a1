// The affine node: its destination rectangle and matrix, its state and
// properties, its counts, clone and node-chain text.

#include "ImfOpTestKit.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcLoadRef.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_Affine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace ImfOpTest;

namespace {

// A frozen recording predecessor of w x h at pos, with a clip path and
// embedded path 2.
Recorder::Ptr Pred(int w, int h, IgcXY pos = IgcXY(0, 0))
{
    Recorder::Ptr const r = Recorder::Create(MakeFixture("RGB", IgcRect(IgcXY(0, 0), IgcXY(w, h))));
    IgcBag* const bag = r->props().bag();
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImagePosition), pos));
    IgcPath clip;
    clip.moveto(IgcFXY(1, 1));
    clip.lineto(IgcFXY(9, 1));
    clip.lineto(IgcFXY(1, 9));
    clip.closepath();
    clip.name("clip");
    bag->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), clip));
    clip.name("second");
    bag->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageEmbeddedPath2), clip));
    r->freeze();
    return r;
}

// Assigns the matrix to a default specification. The constructor that takes a matrix rounds one
// that is nearly whole; this way the numbers stay as the test wrote them.
ImfOp_AffineSpec Spec(IgcMat3x2 const& m)
{
    ImfOp_AffineSpec s;
    s.mat = m;
    return s;
}

// Both rectangles start at the origin, since the changed area is counted in each image's own
// pixels, whatever its position. The area is an exact union: for 200 x 100 and 100 x 200 it is an
// L and not the 200 x 200 box around them.
IgcRectArea Union(IgcXY a, IgcXY b)
{
    IgcRectArea u(IgcRect(IgcXY(0, 0), a));
    u |= IgcRect(IgcXY(0, 0), b);
    return u;
}

// Doubling and then halving cancel out, 40 x 30 to 80 x 60 and back. Each node must still have a
// state of its own, with the second state sitting on the first.
TEST(ImfOpAffineNode, NeverComposesAndTwoNodesGiveTwoStates)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(40, 30);
    ImfImage::Ptr const image = ImageOver(pred.get());
    ImfOp_Affine::Ptr const first = ImfOp_Affine::Create(Spec(IgcMat3x2(2, 0, 0, 2, 0, 0)));
    ImfOp_Affine::Ptr const second = ImfOp_Affine::Create(Spec(IgcMat3x2(0.5, 0, 0, 0.5, 0, 0)));
    ImfOp_AffineSpec s;
    EXPECT_FALSE(second->composeSpecWithPred(&s));
    image->apply(first.get(), nullptr);
    image->apply(second.get(), nullptr);
    ASSERT_NE(first->stateRef(), nullptr);
    ASSERT_NE(second->stateRef(), nullptr);
    EXPECT_NE(first->stateRef(), second->stateRef());
    EXPECT_EQ(second->stateRef()->predStateRaw(), first->stateRef());
    // The recorder is node and state in one object. The cast picks its state half, because the two
    // bases need not share an address and the comparison is by address.
    EXPECT_EQ(first->stateRef()->predStateRaw(), static_cast<ImfImageState*>(pred.get()));
    EXPECT_EQ(second->props().dim(), IgcXY(40, 30));
    EXPECT_EQ(first->props().dim(), IgcXY(80, 60));
}

// The source covers (7, 9) to (207, 109) before the matrix is applied. The quarter turn maps (x,
// y) to (-y, x), which gives x from -109 to -9 and y from 7 to 207. Halving gives (3.5, 4.5) to
// (103.5, 54.5), rounded outwards to (3, 4) and (104, 55), so the size is 101 x 51 and not 100 x
// 50.
TEST(ImfOpAffineNode, RectangleAndMatrixFromTheSourcePosition)
{
    Module m(0);
    IgcXY const pos(7, 9);
    struct Case {
        char const* what;
        ImfOp_Affine::Ptr op;
        IgcRect rect;         // the state's
        // Maps pixels counted from the source's own corner to pixels counted from the
        // destination's corner: add pos, apply the matrix, subtract the corner of rect. For
        // halving, 0.5 * 7 - 3 and 0.5 * 9 - 4 both leave 0.5; for the quarter turn, -9 + 109
        // leaves 100.
        IgcMat3x2 clampTrans;
        IgcXY dim;
    } const cases[] = {
        {"crop", ImfOp_Affine::Create(IgcRect(IgcXY(20, 30), IgcXY(60, 70))), IgcRect(IgcXY(20, 30), IgcXY(60, 70)),
         IgcMat3x2(1, 0, 0, 1, 7 - 20, 9 - 30), IgcXY(40, 40)},
        {"identity", ImfOp_Affine::Create(Spec(IgcMat3x2())), IgcRect(pos, pos + IgcXY(200, 100)), IgcMat3x2(),
         IgcXY(200, 100)},
        {"quarter turn", ImfOp_Affine::Create(Spec(IgcMat3x2(0, 1, -1, 0, 0, 0))),
         IgcRect(IgcXY(-109, 7), IgcXY(-9, 207)), IgcMat3x2(0, 1, -1, 0, 100, 0), IgcXY(100, 200)},
        {"halving", ImfOp_Affine::Create(Spec(IgcMat3x2(0.5, 0, 0, 0.5, 0, 0))), IgcRect(IgcXY(3, 4), IgcXY(104, 55)),
         IgcMat3x2(0.5, 0, 0, 0.5, 0.5, 0.5), IgcXY(101, 51)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder::Ptr const pred = Pred(200, 100, pos);
        ImfImage::Ptr const image = ImageOver(pred.get());
        // Read before the node is applied, because applying works out a rectangle for the state
        // and the later checks must show that it was not written back here. Only the crop has one
        // of its own.
        bool const given = c.op->spec().hasRect != 0;
        IgcRect const givenRect = c.op->spec().rect;
        image->apply(c.op.get(), nullptr);
        auto const* const st = c.op->affineState();
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->spec().rect, c.rect);
        EXPECT_EQ(st->spec().hasRect, 1);
        EXPECT_EQ(st->spec().clampTrans, c.clampTrans) << st->spec().clampTrans;
        EXPECT_EQ(c.op->spec().clampTrans, c.clampTrans);
        EXPECT_EQ(c.op->spec().hasClampTrans, 1);
        // The node's own rect stays as the builder gave it.
        EXPECT_EQ(c.op->spec().hasRect != 0, given);
        EXPECT_EQ(c.op->spec().rect, givenRect);
        // Its own bag has the state's dimension, paths and position.
        IgcBag const* const bag = c.op->props().bag();
        // The node's bag sits on a parent, so the checks below ask for local entries: the
        // predecessor holds the clip and path 2 as well, and an inherited one would prove nothing.
        ASSERT_NE(bag->parent(), nullptr);
        auto const* const dim = bag->R_getLocal(IGC_KEY_ID(IgcKey_ImageDim));
        ASSERT_NE(dim, nullptr);
        EXPECT_EQ(dim->as<IgcXY>()->value, c.dim);
        EXPECT_EQ(c.op->props().dim(), c.dim);
        EXPECT_EQ(c.op->props().position(), c.rect.mn());
        EXPECT_NE(bag->R_getLocal(IGC_KEY_ID(IgcKey_ImageClipPath)), nullptr);
        EXPECT_NE(bag->R_getLocal(IGC_KEY_ID(IgcKey_ImageEmbeddedPath2)), nullptr);
        EXPECT_EQ(bag->R_getLocal(IGC_KEY_ID(IgcKey_ImageEmbeddedPath1)), nullptr);
        EXPECT_TRUE(c.op->deltaArea() == Union(IgcXY(200, 100), c.dim));
    }
}

// The three crops relate to the old size in different ways: 50 x 40 lies inside 200 x 100 and
// leaves the union at the old size, 300 x 160 covers it, and 100 x 200 is narrower but taller, so
// neither contains the other.
TEST(ImfOpAffineNode, ShrinkingAndEnlargingChangeTheUnionOfBothSizes)
{
    Module m(0);
    struct Case {
        IgcRect crop;
        IgcXY dim;
    } const cases[] = {
        {IgcRect(IgcXY(10, 10), IgcXY(60, 50)), IgcXY(50, 40)},
        {IgcRect(IgcXY(-10, -10), IgcXY(290, 150)), IgcXY(300, 160)},
        {IgcRect(IgcXY(0, 0), IgcXY(100, 200)), IgcXY(100, 200)},
    };
    for (Case const& c : cases) {
        Recorder::Ptr const pred = Pred(200, 100);
        ImfImage::Ptr const image = ImageOver(pred.get());
        ImfOp_Affine::Ptr const op = ImfOp_Affine::Create(c.crop, IrsPixelValue::Black);
        image->apply(op.get(), nullptr);
        EXPECT_TRUE(op->deltaArea() == Union(IgcXY(200, 100), c.dim));
        EXPECT_EQ(op->affineState()->spec().background, IrsPixelValue::Black);
    }
    // The L shape: 150, 150 lies in neither rectangle.
    Recorder::Ptr const pred = Pred(200, 100);
    ImfImage::Ptr const image = ImageOver(pred.get());
    ImfOp_Affine::Ptr const turn = ImfOp_Affine::Create(Spec(IgcMat3x2(0, 1, -1, 0, 0, 0)));
    image->apply(turn.get(), nullptr);
    EXPECT_FALSE(turn->deltaArea().overlaps(IgcRect(IgcXY(150, 150), IgcXY(151, 151))));
    EXPECT_TRUE(turn->deltaArea() == Union(IgcXY(200, 100), IgcXY(100, 200)));
}

TEST(ImfOpAffineNode, FreezingAgainKeepsTheState)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(20, 20);
    ImfImage::Ptr const image = ImageOver(pred.get());
    ImfOp_Affine::Ptr const op = ImfOp_Affine::Create(Spec(IgcMat3x2(2, 0, 0, 2, 0, 0)));
    image->apply(op.get(), nullptr);
    ImfImageState* const before = op->stateRef();
    // A second freeze on a node already applied must neither build a new state nor work the size
    // out again from the doubled image, which would give 80 x 80.
    op->freeze();
    EXPECT_EQ(op->stateRef(), before);
    EXPECT_EQ(op->props().dim(), IgcXY(40, 40));
    EXPECT_TRUE(op->deltaArea() == Union(IgcXY(20, 20), IgcXY(40, 40)));
}

// None of the four has a destination that fits 32-bit coordinates: 1e12 * 20 and 3e9 exceed
// INT32_MAX, and NaN has no bounds. The last one starts within range at -1e9, but its right edge
// is 1.5e9 * 20 - 1e9 = 2.9e10.
TEST(ImfOpAffineNode, AnExtremeMatrixIsRefusedAndTheHistoryStays)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(20, 20);
    ImfImage::Ptr const image = ImageOver(pred.get());
    for (IgcMat3x2 const& mat : {IgcMat3x2(1e12, 0, 0, 1, 0, 0), IgcMat3x2(1, 0, 0, 1, 3e9, 0),
                                 IgcMat3x2(1, 0, 0, 1, std::nan(""), 0), IgcMat3x2(1.5e9, 0, 0, 1, -1e9, 0)}) {
        SCOPED_TRACE(::testing::Message() << mat);
        ImfOp_Affine::Ptr const op = ImfOp_Affine::Create(Spec(mat));
        EXPECT_NE(ApplyRefusal(*image, IgcSmartPointer<ImfNode>(op)), "");
        EXPECT_EQ(op->stateRef(), nullptr);
        // The refusal has to come before the worked-out matrix is stored, so the node's
        // specification is left without one.
        EXPECT_EQ(op->spec().hasClampTrans, 0);
    }
}

// What the specification holds is copied, the worked-out matrix included; the frozen mark, the
// state and the changed area stay behind.
TEST(ImfOpAffineNode, CloneIsUnfrozenWithTheWorkedOutMatrix)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(20, 20, IgcXY(2, 3));
    ImfImage::Ptr const image = ImageOver(pred.get());
    ImfOp_Affine::Ptr const op = ImfOp_Affine::Create(IgcRect(IgcXY(5, 5), IgcXY(15, 15)));
    op->mode(Irs::Lanczos2);
    image->apply(op.get(), nullptr);
    IgcSmartPointer<ImfNode> const copy = op->clone();
    auto const* const c = dynamic_cast<ImfOp_Affine const*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isFrozen());
    EXPECT_EQ(c->stateRef(), nullptr);
    EXPECT_TRUE(c->deltaArea().isEmpty());
    EXPECT_EQ(c->mode(), Irs::Lanczos2);
    // The source position minus the crop's corner: 2 - 5 and 3 - 5.
    EXPECT_EQ(c->spec().clampTrans, IgcMat3x2(1, 0, 0, 1, -3, -2));
    EXPECT_EQ(c->spec().hasClampTrans, 1);
    EXPECT_EQ(c->spec().rect, IgcRect(IgcXY(5, 5), IgcXY(15, 15)));
}

TEST(ImfOpAffineNode, CountsAreTheNodesOwn)
{
    Module m(0);
    auto* const raw = new ImfOp_Affine(ImfOp_AffineSpec());
    EXPECT_TRUE(raw->isProto());
    EXPECT_EQ(raw->hardRefs(), 0);
    raw->addFirstHardRef(nullptr);
    EXPECT_TRUE(raw->isAlive());
    EXPECT_TRUE(raw->addHardRef(nullptr));
    EXPECT_EQ(raw->hardRefs(), 2);
    // Taken before the last hard reference goes: it keeps the object's memory, so the zombie can
    // still be asked for its counts.
    raw->addSoftRef();
    raw->delHardRef(nullptr);
    raw->delHardRef(nullptr);
    EXPECT_TRUE(raw->isZombie());
    EXPECT_EQ(raw->hardRefs(), 0);
    // A zombie cannot be revived: the attempt reports false and leaves the count at zero, so a
    // caller must check the result before using the object.
    EXPECT_FALSE(raw->addHardRef(nullptr));
    EXPECT_TRUE(raw->isZombie());
    raw->delSoftRef();  // deletes it

    // A counted pointer through the node half counts on the same pair.
    ImfOp_Affine::Ptr const op = ImfOp_Affine::Create(ImfOp_AffineSpec());
    {
        IgcSmartPointer<ImfNode> const asNode(op.get());
        EXPECT_EQ(op->hardRefs(), 2);
    }
    EXPECT_EQ(op->hardRefs(), 1);
}

TEST(ImfOpAffineNode, StoredTextAndLoadingIt)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(20, 20);
    ImfOp_AffineSpec s;
    s.mat = IgcMat3x2(0.5, 0.25, -0.25, 0.5, 3, -4);
    s.mode = Irs::Lanczos3;
    s.spareFlag = 0;
    s.snapTolerance = 0.125;
    ImfOp_Affine::Ptr const free = ImfOp_Affine::Create(s);
    // After the name line come the matrix, snap tolerance, filter number, rectangle flag and spare
    // flag. Lanczos3 is stored as 5 and Bilinear, the default in the crop below, as 2. A rectangle
    // is written only when its flag is 1, between the two flags.
    EXPECT_TRUE(GoldenText(*free, "ImfOp_Affine <id>\n[0.5,0.25,-0.25,0.5,3,-4]\n0.125\n5\n0\n0\n"));
    ImfOp_Affine::Ptr const crop = ImfOp_Affine::Create(IgcRect(IgcXY(-2, 3), IgcXY(1000, 2000)));
    EXPECT_TRUE(GoldenText(*crop, "ImfOp_Affine <id>\n[1,0,0,1,0,0]\n1e-15\n2\n1\n[(-2,3)(1000,2000)]\n1\n"));

    IgcLoadRefList refs;
    // The loader finds the predecessor by its stored number in this list; a record that names
    // another number, as id + 1000 does, loads nothing.
    refs.addTail(IgcLoadRef(pred->uniqueStorageId(), static_cast<ImfNode*>(pred.get())));
    uint32_t const id = pred->uniqueStorageId();
    // Ends the hand-written records, which begin with x where the writer puts the class name and
    // number.
    std::string const tail = "Predecessor " + std::to_string(id) + "\n!END_OF_OBJECT\n";
    struct Case {
        char const* what;
        std::string text;
        bool loads;
        IgcMat3x2 mat;
        double tolerance;
        int mode;
        int hasRect;
        int spare;
    } const cases[] = {
        {"free", Record(*free, id), true, s.mat, 0.125, 5, 0, 0},
        {"crop", Record(*crop, id), true, IgcMat3x2(), 1e-15, 2, 1, 1},
        {"near whole numbers", "x\n[1.0000000000000004,4e-16,0,-0.9999999999999997,5,6]\n1e-15\n2\n0\n1\n" + tail, true,
         IgcMat3x2(1, 0, 0, -1, 5, 6), 1e-15, 2, 0, 1},
        {"zero tolerance snaps nothing more", "x\n[1.001,0,0,1,5.001,6]\n0\n2\n0\n7\n" + tail, true,
         IgcMat3x2(1.001, 0, 0, 1, 5.001, 6), 0.0, 2, 0, 1},
        {"negative tolerance", "x\n[1.001,0,0,1,5.001,6]\n-1\n2\n0\n1\n" + tail, true,
         IgcMat3x2(1.001, 0, 0, 1, 5.001, 6), -1.0, 2, 0, 1},
        {"own tolerance snaps", "x\n[1.001,0,0,1,5.001,6]\n0.01\n2\n0\n1\n" + tail, true,
         IgcMat3x2(1, 0, 0, 1, 5, 6), 0.01, 2, 0, 1},
        {"unknown predecessor", Record(*free, id + 1000), false, {}, 0, 0, 0, 0},
        {"ends after the mode", "x\n[1,0,0,1,0,0]\n1e-15\n2\n", false, {}, 0, 0, 0, 0},
        {"ends before the rectangle", "x\n[1,0,0,1,0,0]\n1e-15\n2\n1\n", false, {}, 0, 0, 0, 0},
        {"no matrix", "x\n1,0,0,1,0,0\n1e-15\n2\n0\n1\n" + tail, false, {}, 0, 0, 0, 0},
        {"filter beyond the table", "x\n[1,0,0,1,0,0]\n1e-15\n99\n0\n1\n" + tail, false, {}, 0, 0, 0, 0},
    };
    // Loading snaps again with the tolerance stored in the record. 1.001 and 5.001 become 1 and 5
    // under 0.01 but stay as they are under 0 and -1, while 1.0000000000000004 is within 1e-15 of
    // 1.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcSmartPointer<ImfNode> const back = LoadText(c.text, refs, ImfOp_Affine::LoadSelf);
        // A broken record gives a null pointer here, not an exception.
        ASSERT_EQ(bool(back), c.loads);
        if (!back)
            continue;
        auto* const op = dynamic_cast<ImfOp_Affine*>(back.get());
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->spec().mat, c.mat) << op->spec().mat;
        EXPECT_EQ(op->spec().snapTolerance, c.tolerance);
        EXPECT_EQ(int(op->mode()), c.mode);
        EXPECT_EQ(op->spec().hasRect, c.hasRect);
        EXPECT_EQ(op->spec().spareFlag, c.spare);
        EXPECT_EQ(op->predNodeRaw(), static_cast<ImfNode*>(pred.get()));
        EXPECT_TRUE(op->isFrozen());
        // DropSelf gives back the caller's reference.
        IgcSmartPointer<ImfNode> extra(back);
        // The reference added by hand stands for the caller's. DropSelf must release exactly that
        // one, so the count returns to its value before.
        int const before = op->hardRefs();
        op->addHardRef(nullptr);
        ImfOp_Affine::DropSelf(static_cast<ImfNode*>(op));
        EXPECT_EQ(op->hardRefs(), before);
    }
}

TEST(ImfOpAffineNode, StoredNumbersReadBackExactly)
{
    // A saved edit must reload as the same image: every bit of the matrix
    // and of the tolerance survives the text.
    Module m(0);
    Recorder::Ptr const pred = Pred(20, 20);
    double const c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    struct Case {
        char const* what;
        // In each matrix at least one element is farther from a whole number than the tolerance,
        // so loading does not snap and has to return even 1e-300 and 4.9e-324 instead of 0.
        IgcMat3x2 mat;
        double tolerance;
    } const cases[] = {
        {"30 degrees", IgcMat3x2(c30, s30, -s30, c30, 12.345678901234567, -0.1), 1e-15},
        {"thirds", IgcMat3x2(1.0 / 3, 0, 0, 2.0 / 3, 1e-300, -123456789.125), 1.0 / 3e7},
        {"subnormal and huge", IgcMat3x2(4.9e-324, 1.7976931348623157e308, 0.1, 0.7, 1e22, -5e-17), 2e-16},
    };
    IgcLoadRefList refs;
    refs.addTail(IgcLoadRef(pred->uniqueStorageId(), static_cast<ImfNode*>(pred.get())));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ImfOp_AffineSpec s;
        s.mat = c.mat;
        s.snapTolerance = c.tolerance;
        // A destination of its own: the huge numbers give no bounds.
        s.rect = IgcRect(IgcXY(0, 0), IgcXY(10, 10));
        s.hasRect = 1;
        ImfOp_Affine::Ptr const op = ImfOp_Affine::Create(s);
        IgcSmartPointer<ImfNode> const back = LoadText(Record(*op, pred->uniqueStorageId()), refs, ImfOp_Affine::LoadSelf);
        ASSERT_TRUE(back);
        auto const* const got = dynamic_cast<ImfOp_Affine const*>(back.get());
        ASSERT_NE(got, nullptr);
        IgcMat3x2 const& g = got->spec().mat;
        double const want[6] = {c.mat.a, c.mat.b, c.mat.c, c.mat.d, c.mat.e, c.mat.f};
        double const have[6] = {g.a, g.b, g.c, g.d, g.e, g.f};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(have[k], want[k]) << k;
        EXPECT_EQ(got->spec().snapTolerance, c.tolerance);
    }
    // Without a rectangle the huge matrix has no destination: the load
    // refuses it as applying would.
    std::string const text = "x\n[1,1e300,0,1,0,0]\n1e-15\n2\n0\n1\nPredecessor " +
                             std::to_string(pred->uniqueStorageId()) + "\n!END_OF_OBJECT\n";
    std::string refusal;
    try {
        (void)LoadText(text, refs, ImfOp_Affine::LoadSelf);
    } catch (IgcEx_Unsupported* e) {
        // The exception is thrown as a pointer, and this holder releases it when the handler ends.
        // The message is copied into a string that outlives it.
        IgcSmartPointerConst<IgcException> const hold(e);
        refusal = e->what();
    }
    // The string is also empty when nothing was thrown, so this one check covers a load that went
    // through.
    EXPECT_NE(refusal, "");
}

}  // namespace
