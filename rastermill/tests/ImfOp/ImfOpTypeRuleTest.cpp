// The pieces every effect shares: the freeze check of the predecessor's
// render pixel type (indexed and unsupported refusals, in that order), the
// once-per-operation warning, and the saturating conversion.

#include "ImfOpTestKit.h"
#include "IrsTestThrown.h"

#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_Saturate.h"
#include "ImfOp/ImfOp_FilterNxN.h"
#include "ImfOp/ImfOp_TypeRule.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

using namespace ImfOpTest;

// A neighbourhood effect that refuses indexed images and takes 8- and
// 16-bit samples only.
class Picky : public ImfOp_FilterNxN {
public:
    // The 8 by 8 delta area matches the 8 by 8 image that the freeze test applies this operation
    // to.
    Picky() { deltaArea(IgcRectArea(IgcRect(IgcXY(0, 0), IgcXY(8, 8)))); }
    // The type check runs ahead of the base freeze. When it throws, the base is never reached and
    // the node stays unfrozen, which the first test checks after each refusal.
    void freeze() override
    {
        ImfOp_CheckPredType(*this, ImfOp_ByteOrWordSamples, ImfOpIndexed::Refused);
        ImfLeafNode::freeze();
    }
    // Colour goes straight to leaveUnchanged_ whatever its type, so a direct call of filter
    // reaches the last guard even with RGB samples, which freeze would accept.
    void filter_(IrsRas const& dst, IrsRas const& src) const override { leaveUnchanged_(dst, src); }
    void filterAlpha_(IrsRas const& dst, IrsRas const& src) const override { copyAlpha_(dst, src); }
    IgcSmartPointer<ImfNode> clone_() const override { return IgcSmartPointer<ImfNode>(new Picky(*this)); }
};

}  // namespace

TEST(ImfOpTypeRule, FreezeRefusesIndexedThenUnsupportedTypesWithTheirTexts)
{
    Module const m(0);
    struct Case {
        Irs::PixelTypeId type;
        char const* want;
        // Tells the two refusals apart by exception class: the indexed one is a plain
        // IgcEx_Unsupported, the pixel-type ones are the derived ImfOpEx_Unsupported.
        bool opException;
    } const cases[] = {
        {Irs::Index, "Unsupported: (anonymous namespace)::Picky: indexed image not supported.", false},
        {Irs::BW1, "Unsupported: (anonymous namespace)::Picky: pixel type BW1 not supported.", true},
        {Irs::RGBF, "Unsupported: (anonymous namespace)::Picky: pixel type RGBF not supported.", true},
        {Irs::GenericSix16, "", false},
        {Irs::CMYK228, "", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << IrsPixelType(c.type));
        ImfImage::Ptr const image = ImageOver(TypeOnly::Create(IgcXY(8, 8), c.type).get());
        IgcSmartPointer<Picky> const op(new Picky);
        bool opKind = false;
        std::string text;
        try {
            image->apply(op.get(), nullptr);
        } catch (IgcEx_Unsupported* e) {
            // The exception is thrown by pointer, so this holder takes it over for the length of
            // the handler. The text is copied into a string that outlives it.
            IgcSmartPointerConst<IgcException> const hold(e);
            text = e->what();
            opKind = dynamic_cast<ImfOpEx_Unsupported*>(e) != nullptr;
        }
        EXPECT_EQ(text, c.want);
        EXPECT_EQ(opKind, c.opException);
        // An empty text means the apply went through, so GenericSix16 and CMYK228 must leave the
        // operation frozen and the three refused types must not.
        EXPECT_EQ(op->isFrozen(), text.empty());
    }
}

TEST(ImfOpTypeRule, TheLastGuardCopiesTheCentreAndWarnsOncePerOperation)
{
    IgcLogEvent::Level(1);
    // The log is shared by the whole process. Without clearing it, warnings left by earlier tests
    // could be counted below.
    IgcLogEvent::Clear();
    IgcRect const r(IgcXY(0, 0), IgcXY(5, 3));
    // The source reaches one pixel past the destination on every side, 7 by 5 against 5 by 3,
    // which gives a neighbourhood filter its margin.
    IrsRas const src = MakeFixture("RGBAlpha", IgcRect(IgcXY(-1, -1), IgcXY(6, 4)));
    Picky const op;
    for (int i = 0; i < 3; ++i) {
        IrsRas const dst = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), nullptr);
        (void)dst.alphaBuf();
        op.filter(dst, src);
        EXPECT_TRUE(SameSamples(dst, src, r));
    }
    std::string const warning = "(anonymous namespace)::Picky: pixel type RGB not supported; pixels left unchanged.";
    EXPECT_EQ(Occurrences(LogText(), warning), 1);
    // A copy has not warned yet.
    Picky const copy(op);
    // The warned flag belongs to the object and is not carried over by the copy constructor,
    // although op had warned before it was copied.
    EXPECT_TRUE(op.test_warned());
    EXPECT_FALSE(copy.test_warned());
}

TEST(ImfOpSaturate, TruncatesInsideTheRangeAndSaturatesOutsideIt)
{
    double const inf = std::numeric_limits<double>::infinity();
    // The rows at the limits separate truncation from saturation: 2147483647.75 and -2147483648.75
    // still truncate to representable values, while 2147483648.0 and -2147483649.0 do not. NaN is
    // pinned to INT_MIN.
    struct Case {
        double in;
        int want;
    } const cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {1.99, 1},
        {-1.99, -1},
        {2147483647.0, INT_MAX},
        {2147483647.75, INT_MAX},
        {2147483648.0, INT_MAX},
        {1e300, INT_MAX},
        {inf, INT_MAX},
        {-2147483648.0, INT_MIN},
        {-2147483648.75, INT_MIN},
        {-2147483649.0, INT_MIN},
        {-1e300, INT_MIN},
        {-inf, INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT_MIN},
    };
    for (Case const& c : cases)
        EXPECT_EQ(ImfOp_SaturateToInt(c.in), c.want) << c.in;
    // Also requires the conversion to be usable in a constant expression. Rounding down would give
    // -8 here.
    static_assert(ImfOp_SaturateToInt(-7.5) == -7);
}
