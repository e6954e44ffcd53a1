// The affine specification (snap, assignment), the affine state's freeze
// (level, exactness, residual scale, reduced matrix, filter switch, delta
// area, dimension and position) and its path step.

#include "ImfOpTestKit.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_AffineSpec.h"
#include "ImfOp/ImfOp_AffineState_.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace ImfOpTest;

namespace {

IgcRect Box(int w, int h) { return IgcRect(IgcXY(0, 0), IgcXY(w, h)); }

// ---- specification ------------------------------------------------------------------------

TEST(ImfOpAffineSpec, SnapRoundsAllSixOnlyWhenEveryOneIsWithinTolerance)
{
    // The default tolerance, 1e-15, lies between the two. Next to 1, 5 or 7 an offset of 1e-16 is
    // below half the spacing of doubles and disappears; it survives only in the elements near 0,
    // while 1e-14 still shows in 5 + out.
    double const in = 1e-16, out = 1e-14;
    struct Case {
        IgcMat3x2 m;
        IgcMat3x2 want;
    } const cases[] = {
        {IgcMat3x2(1 + in, -in, in, -1 - in, 5 + in, -7 - in), IgcMat3x2(1, 0, 0, -1, 5, -7)},
        {IgcMat3x2(1 + in, -in, in, -1 - in, 5 + out, -7 - in), IgcMat3x2(1 + in, -in, in, -1 - in, 5 + out, -7 - in)},
        {IgcMat3x2(0.5, 0, 0, 0.5, 3, 4), IgcMat3x2(0.5, 0, 0, 0.5, 3, 4)},
    };
    // Snapping is all or nothing. In the second case the element at 5 + 1e-14 is out of reach, so
    // the tiny values beside it stay too and do not become 0.
    for (Case const& c : cases) {
        ImfOp_AffineSpec const s(c.m);
        EXPECT_EQ(s.mat, c.want) << s.mat;
        EXPECT_EQ(s.mode, Irs::Bilinear);
        EXPECT_EQ(s.spareFlag, 1);
        EXPECT_EQ(s.hasRect, 0);
        EXPECT_EQ(s.pathName[0], '\0');
    }
}

// Codes 1 to 7 carry the source's path and name along; 0 and 8 copy the matrix, filter and code
// but leave the target's own path and name standing, not cleared.
TEST(ImfOpAffineSpec, AssignmentCopiesPathOnlyForEditsThatTakeOne)
{
    IgcPath mine;
    mine.moveto(IgcFXY(0, 0));
    mine.lineto(IgcFXY(1, 0));
    mine.lineto(IgcFXY(1, 1));
    IgcPath theirs;
    theirs.moveto(IgcFXY(5, 5));
    theirs.lineto(IgcFXY(9, 5));
    theirs.lineto(IgcFXY(9, 9));
    for (int action = 0; action <= 8; ++action) {
        SCOPED_TRACE(action);
        ImfOp_AffineSpec target;
        target.path = mine;
        target.setPathName("mine");
        ImfOp_AffineSpec source(IgcMat3x2(2, 0, 0, 2, 1, 1));
        source.pathAction = action;
        source.path = theirs;
        source.setPathName("theirs");
        source.mode = Irs::Lanczos3;
        target = source;
        bool const copies = action >= 1 && action <= 7;
        EXPECT_EQ(target.path == theirs, copies);
        EXPECT_STREQ(target.pathName, copies ? "theirs" : "mine");
        EXPECT_EQ(target.mat, IgcMat3x2(2, 0, 0, 2, 1, 1));
        EXPECT_EQ(target.mode, Irs::Lanczos3);
        EXPECT_EQ(target.pathAction, action);
        // Copy construction follows the same rule from a fresh object, so for 0 and 8 the copy
        // simply lacks the source's path.
        ImfOp_AffineSpec const copy(source);
        EXPECT_EQ(copy.path == theirs, copies);
    }
}

// The name takes at most 255 characters and the terminator: 400 are cut to 255, and a null pointer
// clears it.
TEST(ImfOpAffineSpec, PathNameIsBoundedAndTerminated)
{
    std::string const longName(400, 'q');
    ImfOp_AffineSpec s;
    s.setPathName(longName.c_str());
    EXPECT_EQ(std::strlen(s.pathName), 255u);
    s.setPathName(nullptr);
    EXPECT_STREQ(s.pathName, "");
}

// ---- the state ------------------------------------------------------------------------------

// A frozen recording predecessor of w x h; `extra` adds properties first.
Recorder::Ptr Pred(int w, int h, std::function<void(IgcBag*)> const& extra = nullptr)
{
    Recorder::Ptr const r = Recorder::Create(MakeFixture("RGB", Box(w, h)));
    if (extra)
        extra(r->props().bag());
    r->freeze();
    return r;
}

ImfOp_AffineState_::Ptr StateOver(ImfImageState const* pred, IgcMat3x2 const& clampTrans, IgcRect const& rect,
                                  Irs::FilterId mode = Irs::Bilinear, int pathAction = 0)
{
    // The plain matrix keeps its default: the state works from clampTrans, which maps source
    // pixels to the state's own pixels and which the node otherwise supplies. So each test can
    // choose transform and rectangle independently.
    ImfOp_AffineSpec s;
    s.clampTrans = clampTrans;
    s.hasClampTrans = 1;
    s.rect = rect;
    s.hasRect = 1;
    s.mode = mode;
    s.pathAction = pathAction;
    return ImfOp_AffineState_::Create(pred, s);
}

IgcMat3x2 Scale(double k) { return IgcMat3x2(k, 0, 0, k, 0, 0); }

// Level n stands for the source at scale 2^n, and the residual is what is left to do: scale / 2^n.
// 0.3 takes level -1 and leaves 0.3 / 0.5 = 0.6; 1.5 takes level 1 and leaves 0.75. The level is
// the next power of two up, unless the scale exceeds a lower one only slightly: 2.01 stays at
// level 1 and leaves 1.005.
TEST(ImfOpAffineState, LevelExactnessAndResidualFollowTheScale)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(64, 64);
    struct Case {
        double scale;
        int level;
        // True when the residual is close enough to 1 to count as 1: 0.995 and 1.005 pass, 0.75
        // does not.
        bool exact;
        double residual;
    } const cases[] = {
        {1.0, 0, true, 1.0},   {0.5, -1, true, 1.0},  {0.25, -2, true, 1.0},    {0.3, -1, false, 0.6},
        {0.7, 0, false, 0.7},  {1.5, 1, false, 0.75}, {0.995, 0, true, 0.995}, {2.01, 1, true, 1.005},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.scale);
        ImfOp_AffineState_::Ptr const s = StateOver(pred.get(), Scale(c.scale), Box(10, 10));
        ASSERT_FALSE(s.isNull());
        EXPECT_EQ(s->level().n(), c.level);
        EXPECT_EQ(s->exactLevel(), c.exact);
        EXPECT_NEAR(s->residualScale(), c.residual, 1e-12);
        EXPECT_FALSE(s->skewRot());
        EXPECT_TRUE(s->isFrozen());
        // The reduced matrix maps the chosen level onto the state.
        EXPECT_NEAR(s->reducedMat().a, c.residual, 1e-12);
    }
}

// The matrix is the identity although the rectangle starts at (3, 4): the position lives in the
// rectangle, and the matrix counts from its corner.
TEST(ImfOpAffineState, IdentityIsACopyAtTheRectsPositionAndSize)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(40, 30);
    IgcRect const rect(IgcXY(3, 4), IgcXY(43, 34));
    ImfOp_AffineState_::Ptr const s = StateOver(pred.get(), IgcMat3x2(), rect);
    EXPECT_EQ(s->level().n(), 0);
    EXPECT_TRUE(s->exactLevel());
    EXPECT_EQ(s->reducedMat(), IgcMat3x2());
    EXPECT_EQ(s->residualScale(), 1.0);
    // Bilinear was asked for. With nothing to interpolate, the state replaces the filter in its
    // own specification.
    EXPECT_EQ(s->spec().mode, Irs::FourierBox);
    EXPECT_EQ(s->props().position(), IgcXY(3, 4));
    EXPECT_EQ(s->props().dim(), IgcXY(40, 30));
    // What the state does not set it inherits.
    EXPECT_EQ(s->renderPixelType(), IrsPixelType(Irs::RGB));
}

// A flip or quarter turn keeps pixel axes on pixel axes, so the filter changes when the scale is 1
// or, as in the halved flip, taken up by a level below 0. Enlarging keeps the requested filter,
// even by exactly two, where the residual is 1 as well.
TEST(ImfOpAffineState, SymmetriesSwitchToFourierBoxAndRotationsKeepTheFilter)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(64, 64);
    double const c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    struct Case {
        char const* name;
        IgcMat3x2 m;
        Irs::FilterId want;
        bool skewRot;  // asked only where the decomposition must show it
        int level;
    } const cases[] = {
        {"quarter turn", IgcMat3x2(0, 1, -1, 0, 63, 0), Irs::FourierBox, false, 0},
        {"quarter turn back", IgcMat3x2(0, -1, 1, 0, 17, 99), Irs::FourierBox, false, 0},
        {"flip x", IgcMat3x2(-1, 0, 0, 1, 63.5, -2), Irs::FourierBox, false, 0},
        {"flip y", IgcMat3x2(1, 0, 0, -1, 0, 63), Irs::FourierBox, false, 0},
        {"half turn", IgcMat3x2(-1, 0, 0, -1, 10, 10), Irs::FourierBox, false, 0},
        {"halved flip", IgcMat3x2(-0.5, 0, 0, 0.5, 32, 0), Irs::FourierBox, false, -1},
        {"30 degrees", IgcMat3x2(c30, s30, -s30, c30, 5, 5), Irs::Lanczos3, true, 0},
        {"enlarged flip", IgcMat3x2(-2, 0, 0, 2, 0, 0), Irs::Lanczos3, false, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ImfOp_AffineState_::Ptr const s = StateOver(pred.get(), c.m, Box(64, 64), Irs::Lanczos3);
        EXPECT_EQ(s->spec().mode, c.want);
        if (c.skewRot) {
            EXPECT_TRUE(s->skewRot());
        }
        EXPECT_EQ(s->level().n(), c.level);
    }
    // The halved flip reads level 2^-1 through a pure flip plus translation.
    ImfOp_AffineState_::Ptr const h = StateOver(pred.get(), IgcMat3x2(-0.5, 0, 0, 0.5, 32, 0), Box(32, 32));
    // Reading the level at half size leaves -0.5 / 0.5 = -1 and 0.5 / 0.5 = 1. The translation of
    // 32 stays as it is, because it is already counted in the state's pixels.
    EXPECT_EQ(h->reducedMat(), IgcMat3x2(-1, 0, 0, 1, 32, 0));
    EXPECT_TRUE(h->exactLevel());
}

TEST(ImfOpAffineState, DeltaAreaIsTheUnionOfOldAndNewSizes)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(200, 100);
    ImfOp_AffineState_::Ptr const turned = StateOver(pred.get(), IgcMat3x2(0, 1, -1, 0, 99, 0), Box(100, 200));
    IgcRectArea want(IgcRect(IgcXY(0, 0), IgcXY(200, 100)));
    want |= IgcRect(IgcXY(0, 0), IgcXY(100, 200));
    EXPECT_TRUE(turned->deltaArea() == want);
    EXPECT_FALSE(turned->deltaArea().includes(IgcRect(IgcXY(150, 150), IgcXY(160, 160))));
    EXPECT_TRUE(turned->deltaAreaIsSet());

    // Zero width and height 4 count as no pixels at all: the size becomes (0, 0), not (0, 4). The
    // changed area is then the whole old image and nothing more.
    ImfOp_AffineState_::Ptr const empty = StateOver(pred.get(), IgcMat3x2(), IgcRect(IgcXY(5, 5), IgcXY(5, 9)));
    EXPECT_EQ(empty->props().dim(), IgcXY(0, 0));
    EXPECT_TRUE(empty->deltaArea().isRect());
    EXPECT_EQ(empty->deltaArea().rect(), IgcRect(IgcXY(0, 0), IgcXY(200, 100)));
}

// The inputs are a zero matrix, one whose determinant is 1 * 4 - 2 * 2 = 0 without a zero in its
// linear part, an infinite scale, and a NaN that sits only in the translation. With the rectangle
// given, none of them is refused; the state is built and marked degenerate.
TEST(ImfOpAffineState, SingularAndNonFiniteTransformsReadNothing)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(64, 64);
    double const inf = HUGE_VAL;
    for (IgcMat3x2 const& mat : {IgcMat3x2(0, 0, 0, 0, 3, 3), IgcMat3x2(1, 2, 2, 4, 0, 0),
                                 IgcMat3x2(inf, 0, 0, 1, 0, 0), IgcMat3x2(1, 0, 0, 1, std::nan(""), 0)}) {
        SCOPED_TRACE(::testing::Message() << mat);
        ImfOp_AffineState_::Ptr const s = StateOver(pred.get(), mat, Box(20, 20));
        EXPECT_TRUE(s->degenerate());
        // A degenerate state reports neutral values, level 0, exact and residual 1, so no NaN or
        // infinity comes out of these getters.
        EXPECT_EQ(s->level().n(), 0);
        EXPECT_TRUE(s->exactLevel());
        EXPECT_EQ(s->residualScale(), 1.0);
    }
}

TEST(ImfOpAffineState, AnOutOfRangeRectangleIsRefusedBeforeAnythingIsSet)
{
    Module m(0);
    Recorder::Ptr const pred = Pred(8, 8);
    ImfOp_AffineSpec s;
    // The width is INT32_MAX - (INT32_MIN + 1) = 4294967294, beyond a 32-bit integer, although
    // both corners fit in one.
    s.rect = IgcRect(IgcXY(INT32_MIN + 1, 0), IgcXY(INT32_MAX, 4));
    s.hasRect = 1;
    // Built and initialised by hand instead of through Create, so the object is still there to be
    // inspected after init_ throws.
    ImfOp_AffineState_::Ptr const st(new ImfOp_AffineState_);
    try {
        st->init_(pred.get(), s);
        ADD_FAILURE() << "accepted";
    } catch (ImfOpEx_Unsupported* e) {
        IgcSmartPointerConst<IgcException> const hold(e);
    }
    EXPECT_FALSE(st->isFrozen());
    EXPECT_EQ(st->props().bag()->get(IGC_KEY_ID(IgcKey_ImagePosition)), nullptr);
}

// ---- paths ----------------------------------------------------------------------------------------

// A triangle at (x, y), named.
IgcPath Tri(double x, double y, char const* name)
{
    IgcPath p;
    p.moveto(IgcFXY(x, y));
    p.lineto(IgcFXY(x + 10, y));
    p.lineto(IgcFXY(x, y + 6));
    p.closepath();
    p.name(name);
    return p;
}

// The slot's path, or "absent".
std::string Slot(ImfImageState const& s, int slot)
{
    IgcBagItem_ const* const item = s.props().bag()->get(ImfOp_AffineState_::SlotKey(slot));
    // Three outcomes must stay apart: no entry at all, an entry whose path was emptied, and a path
    // with its name and corner. Deleting leaves the second, which is why a deleted slot does not
    // count as absent.
    if (item == nullptr)
        return "absent";
    auto const* const p = item->as<IgcPath>();
    if (p == nullptr)
        return "not a path";
    if (p->value.len() == 0)
        return std::string("empty:") + p->value.name();
    // The corner, cut to whole numbers, shows whether a path was moved: a clip from (10, 10) under
    // a translation by (5, 7) reads clip@15,17.
    IgcFRect const b = p->value.boundRect();
    return std::string(p->value.name()) + "@" + std::to_string(int(b.mn().x)) + "," + std::to_string(int(b.mn().y));
}

// Slots 1 to 6 as given ("" absent), each path at (10 k, 10 k).
Recorder::Ptr PathPred(std::vector<std::string> const& names)
{
    return Pred(64, 64, [&](IgcBag* bag) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!names[i].empty()) {
                // Slot 1 is the clip and 2 to 6 are the embedded paths, so the fourth name in a
                // list, such as e3, is slot 4 at (40, 40).
                int const slot = int(i) + 1;
                bag->set(new IgcBagItem_IgcPath(ImfOp_AffineState_::SlotKey(slot),
                                                Tri(10.0 * slot, 10.0 * slot, names[i].c_str())));
            }
    });
}

TEST(ImfOpAffineState, PathStepTable)
{
    Module m(0);
    // Its corner differs from every (10 k, 10 k), so a result tells the new path from the
    // predecessor's even under the same name, as with twin@1,2 beside twin@40,40.
    IgcPath const fresh = Tri(1, 2, "fresh");
    struct Case {
        char const* what;
        std::vector<std::string> pred;
        // 0 and the unknown 9 transform. 1 sets the clip and 2 replaces it only if present; 3 adds
        // to the first absent embedded slot and 4 replaces an embedded path by name; 5 sets the
        // clip and moves the old one to an absent embedded slot; 6 empties the clip, 7 empties by
        // name, 8 empties all six slots.
        int action;
        char const* name;
        // Moves the paths only when no edit is made: in the set clip case the translation (5, 7)
        // leaves e1 at (20, 20) and the new path at (1, 2).
        IgcMat3x2 clampTrans;
        std::vector<std::string> want;  // slots 1 to 6
    } const cases[] = {
        {"transform keeps absent slots absent", {"clip", "e1", "", "e3"}, 0, "", IgcMat3x2(),
         {"clip@10,10", "e1@20,20", "absent", "e3@40,40", "absent", "absent"}},
        {"translation moves every path", {"clip", "e1", "", "e3"}, 0, "", IgcMat3x2(1, 0, 0, 1, 5, 7),
         {"clip@15,17", "e1@25,27", "absent", "e3@45,47", "absent", "absent"}},
        {"unknown action code transforms", {"clip"}, 9, "", IgcMat3x2(1, 0, 0, 1, 5, 7),
         {"clip@15,17", "absent", "absent", "absent", "absent", "absent"}},
        {"set clip", {"", "e1"}, 1, "named", IgcMat3x2(1, 0, 0, 1, 5, 7),
         {"named@1,2", "e1@20,20", "absent", "absent", "absent", "absent"}},
        {"replace clip without one", {"", "e1"}, 2, "named", IgcMat3x2(),
         {"absent", "e1@20,20", "absent", "absent", "absent", "absent"}},
        {"replace clip", {"clip"}, 2, "named", IgcMat3x2(),
         {"named@1,2", "absent", "absent", "absent", "absent", "absent"}},
        {"add fills the first absent slot", {"", "e1", "e2"}, 3, "added", IgcMat3x2(),
         {"absent", "e1@20,20", "e2@30,30", "added@1,2", "absent", "absent"}},
        {"add with all five present drops", {"", "a", "b", "c", "d", "e"}, 3, "added", IgcMat3x2(),
         {"absent", "a@20,20", "b@30,30", "c@40,40", "d@50,50", "e@60,60"}},
        {"replace only the first of equal names", {"", "x", "twin", "twin"}, 4, "twin", IgcMat3x2(),
         {"absent", "x@20,20", "twin@1,2", "twin@40,40", "absent", "absent"}},
        {"replace never touches the clip", {"twin", "x"}, 4, "twin", IgcMat3x2(),
         {"twin@10,10", "x@20,20", "absent", "absent", "absent", "absent"}},
        {"move clip with all five present loses it", {"clip", "a", "b", "c", "d", "e"}, 5, "", IgcMat3x2(),
         {"fresh@1,2", "a@20,20", "b@30,30", "c@40,40", "d@50,50", "e@60,60"}},
        {"move clip to the embedded paths", {"clip", "a"}, 5, "", IgcMat3x2(),
         {"fresh@1,2", "a@20,20", "clip@10,10", "absent", "absent", "absent"}},
        {"empty clip without one", {"", "a"}, 6, "", IgcMat3x2(),
         {"empty:", "a@20,20", "absent", "absent", "absent", "absent"}},
        {"delete by name", {"clip", "a", "b"}, 7, "b", IgcMat3x2(),
         {"clip@10,10", "a@20,20", "empty:", "absent", "absent", "absent"}},
        {"delete an unknown name empties the clip", {"clip", "a"}, 7, "nobody", IgcMat3x2(),
         {"empty:", "a@20,20", "absent", "absent", "absent", "absent"}},
        {"delete all", {"clip", "", "b"}, 8, "b", IgcMat3x2(),
         {"empty:", "empty:", "empty:", "empty:", "empty:", "empty:"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder::Ptr const pred = PathPred(c.pred);
        ImfOp_AffineSpec s;
        s.pathAction = c.action;
        s.path = fresh;
        s.setPathName(c.name);
        s.clampTrans = c.clampTrans;
        s.rect = Box(64, 64);
        s.hasRect = 1;
        ImfOp_AffineState_::Ptr const st = ImfOp_AffineState_::Create(pred.get(), s);
        for (int slot = 1; slot <= 6; ++slot)
            EXPECT_EQ(Slot(*st, slot), c.want[std::size_t(slot - 1)]) << "slot " << slot;
        // The predecessor's properties never change.
        for (int slot = 1; slot <= 6; ++slot) {
            // Rebuilds the expected text from the row itself: a list too short for the slot or an
            // empty name means absent.
            std::string const was = c.pred.size() >= std::size_t(slot) && !c.pred[std::size_t(slot - 1)].empty()
                                        ? c.pred[std::size_t(slot - 1)] + "@" + std::to_string(10 * slot) + "," +
                                              std::to_string(10 * slot)
                                        : "absent";
            EXPECT_EQ(Slot(*pred, slot), was) << "predecessor slot " << slot;
        }
    }
}

// The state has a bag entry of its own, but both entries show the same path body, so the identity
// takes the path over as it is.
TEST(ImfOpAffineState, IdentityStoresTheSamePathValue)
{
    Module m(0);
    Recorder::Ptr const pred = PathPred({"clip"});
    ImfOp_AffineState_::Ptr const st = StateOver(pred.get(), IgcMat3x2(), Box(64, 64));
    auto const* const mine = st->props().bag()->getAs<IgcPath>(IGC_KEY_ID(IgcKey_ImageClipPath));
    auto const* const theirs = pred->props().bag()->getAs<IgcPath>(IGC_KEY_ID(IgcKey_ImageClipPath));
    ASSERT_NE(mine, nullptr);
    EXPECT_NE(static_cast<void const*>(mine), static_cast<void const*>(theirs));
    EXPECT_EQ(mine->value.body(), theirs->value.body());
}

TEST(ImfOpAffineState, PathNumbersAndSlotReuse)
{
    Module m(0);
    Recorder::Ptr const pred = PathPred({"clip", "e1", "e2", "e3"});
    ImfOp_AffineState_::Ptr const st = StateOver(pred.get(), IgcMat3x2(), Box(64, 64));
    // The result is a slot number. An unknown name gives 1, the same as the clip, so a caller
    // cannot tell the two apart; this agrees with the table above, where deleting an unknown name
    // empties the clip.
    EXPECT_EQ(st->getPathNumber("e3"), 4);
    EXPECT_EQ(st->getPathNumber("clip"), 1);
    EXPECT_EQ(st->getPathNumber("nobody"), 1);
    // The operations work on a frozen state's own bag here only to show
    // their rules: a deleted slot stays present, so an add skips it, and a
    // replace naming the empty name matches it.
    st->deletePath(3);
    EXPECT_EQ(Slot(*st, 3), "empty:");
    // With true the call adds, under the given name and not the path's own x. Slots 1 to 4 are
    // present, the emptied 3 included, so the path lands in 5.
    st->setEmbeddedPathProperties("added", true, Tri(1, 2, "x"));
    EXPECT_EQ(Slot(*st, 3), "empty:");
    EXPECT_EQ(Slot(*st, 5), "added@1,2");
    // With false it replaces by name. Deleting slot 3 also cleared its name, so the empty name
    // finds it.
    st->setEmbeddedPathProperties("", false, Tri(3, 3, "x"));
    EXPECT_EQ(Slot(*st, 3), "@3,3");
    // 0 and 8 lie outside slots 1 to 6. Neither call may disturb a real slot, and slot 2 is looked
    // at afterwards.
    st->deletePath(0);
    st->deletePath(8);
    EXPECT_EQ(Slot(*st, 2), "e1@20,20");
}

}  // namespace
