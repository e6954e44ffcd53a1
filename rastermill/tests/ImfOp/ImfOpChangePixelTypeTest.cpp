// The pixel-type change: tiles converted from the predecessor's tiles of the
// same rectangles, the derived target, the tiling kept level by level, the
// request it makes, the refused depth and the node-chain text.

#include "ImfOpTestKit.h"

#include "Igc/IgcKey.h"
#include "ImfCore/ImfException.h"
#include "ImfOp/ImfOp_ChangePixelType.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ImfOpTest;

// With tiles of 128 pixels this size makes 3 columns and 2 rows, the last column 44 wide (300 -
// 256) and the last row 72 high (200 - 128). The tile loops below count on that grid, so whole and
// cut-off tiles are both covered.
IgcXY const Dim(300, 200);

// Returned already frozen, so a test can attach an operation to it straight away.
Recorder::Ptr RgbSource()
{
    Recorder::Ptr const r = Recorder::Create(MakeFixture("RGB", IgcRect(IgcXY(0, 0), Dim)));
    r->freeze();
    return r;
}

}  // namespace

class ImfOpChangePixelTypeGraph : public GraphTest {};

// Checks the converted tile twice over: its samples against a conversion made here, and the
// request by which the operation obtained its input.
TEST_P(ImfOpChangePixelTypeGraph, EachTileIsThePredecessorsTileOfTheSameRectangleConverted)
{
    Recorder::Ptr const src = RgbSource();
    ImfOp_ChangePixelType::Ptr const op = ImfOp_ChangePixelType::Create(IrsPixelType(Irs::CMYK));
    op->attach(src.get());
    EXPECT_EQ(op->props().pixelType(), IrsPixelType(Irs::CMYK));
    EXPECT_EQ(op->renderPixelType(), IrsPixelType(Irs::CMYK));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            SCOPED_TRACE(::testing::Message() << x << "," << y);
            // Each tile starts with an empty list, so that specs[0] below is the first request
            // made for this tile and not one left from the tile before.
            src->clearSpecs();
            // The operation's tile has to be rendered before the predecessor's own: specs[0] is
            // then the request the operation made. Whatever the direct render adds comes after it,
            // which is why the count is only checked to be at least one.
            IrsRas const got = RenderTile(*op, x, y);
            IrsRas const pred = RenderTile(*src, x, y);
            // Built on the predecessor tile's rectangle, so the cut-off tiles at the right and
            // bottom are converted over exactly the pixels they have.
            IrsRas const want = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::CMYK), pred.rect(), 1.0), nullptr);
            want.convertFrom(pred, Irs::DitherNearest);
            EXPECT_EQ(got.rect(), pred.rect());
            EXPECT_TRUE(SameSamples(got, want));
            // One request for the tile's rectangle, in the predecessor's own
            // type, answered by its own tile.
            std::vector<ImfRasSupplierSpec> const specs = src->specs();
            // An ASSERT, because the lines after it index the first element and an empty list has
            // none.
            ASSERT_GE(specs.size(), 1u);
            EXPECT_EQ(specs[0].area, IgcRectArea(pred.rect()));
            EXPECT_EQ(specs[0].pixelType, int(Irs::NoPixelTypeId));
            EXPECT_EQ(specs[0].singleRaster, 0);
            EXPECT_EQ(specs[0].alignedTiles, 0);
        }
}

TEST_P(ImfOpChangePixelTypeGraph, NoTargetAndDepth16OverRgbRendersRgb16)
{
    Recorder::Ptr const src = RgbSource();
    ImfOp_ChangePixelType::Ptr const op = ImfOp_ChangePixelType::Create();
    // The depth is set before attach, since the target is worked out from it and the predecessor's
    // type at that point: RGB with depth 16 becomes RGB16.
    op->componentDepth(16);
    op->attach(src.get());
    EXPECT_EQ(op->pixelType(), IrsPixelType(Irs::RGB16));
    // A derived type does not count as a given one: pixelType() now answers RGB16 while the flag
    // stays 0.
    EXPECT_EQ(op->targetIsSet(), 0);
    IrsRas const out = RenderAll(*op);
    EXPECT_EQ(out.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB16));
    // 8 bits widen to 16 by 257, which is 65535 / 255, so 0 stays 0, 100 becomes 25700 and 255
    // becomes 65535 exactly.
    EXPECT_TRUE(EverySample(out, [&](int x, int y, int k, double v) { return v == 257 * Sample(src->source(), x, y, k); }));
}

INSTANTIATE_TEST_SUITE_P(Workers, ImfOpChangePixelTypeGraph, WorkerCounts());

TEST(ImfOpChangePixelType, TheTilingIsThePredecessorsLevelByLevel)
{
    Module const m(0);
    // A small-raster anchor is one tile of the whole image at every level.
    ImfAnchor_SmallRas::Ptr const a = Anchor(MakeFixture("RGB", IgcRect(IgcXY(0, 0), Dim)));
    a->freeze();
    ImfOp_ChangePixelType::Ptr const op = ImfOp_ChangePixelType::Create(IrsPixelType(Irs::BGR));
    EXPECT_EQ(op->tileDim_(1.0), IgcXY(0, 0));  // nothing before freeze
    op->attach(a.get());
    // At 1, 0.5 and 0.25 the tile is the whole reduced image, for example 300 * 0.25 = 75 by 200 *
    // 0.25 = 50. The other scales get 128 by 128: 0.3 and 2.0, and also 2^-20, a power of two at
    // which this image would be far smaller than one pixel.
    struct Case {
        double scale;
        IgcXY want;
    } const cases[] = {{1.0, Dim}, {0.25, IgcXY(75, 50)}, {0.5, IgcXY(150, 100)},
                       {0.3, IgcXY(128, 128)}, {2.0, IgcXY(128, 128)}, {std::ldexp(1.0, -20), IgcXY(128, 128)}};
    for (Case const& c : cases)
        EXPECT_EQ(op->tileDim_(c.scale), c.want) << c.scale;
}

TEST(ImfOpChangePixelType, ADerivedDepthOtherThan8Or16IsRefusedAtApplyAndTheHistoryStays)
{
    Module const m(0);
    for (int depth : {0, 4, 32}) {
        SCOPED_TRACE(depth);
        ImfImage::Ptr const image = ImageOver(MakeFixture("RGB", IgcRect(IgcXY(0, 0), Dim)));
        ImfOp_ChangePixelType::Ptr const op = ImfOp_ChangePixelType::Create();
        op->componentDepth(depth);
        // Depth 0 is refused like the others when no target is given; it is also what the stored
        // text holds for an operation whose depth was not set.
        EXPECT_EQ(ApplyRefusal(*image, op),
                  "Unsupported: ImfOp_ChangePixelType: component depth " + std::to_string(depth) + " not supported.");
        // The refused operation still has the empty pixel type, so no half-derived target remains
        // on it.
        EXPECT_EQ(op->pixelType(), IrsPixelType());
    }
}

TEST(ImfOpChangePixelType, ACopyKeepsTargetAndDepthAndStartsItsFlagAndTilingAfresh)
{
    Module const m(0);
    Recorder::Ptr const src = RgbSource();
    ImfOp_ChangePixelType::Ptr const op = ImfOp_ChangePixelType::Create();
    op->componentDepth(16);
    op->attach(src.get());
    IgcSmartPointer<ImfNode> const c = op->clone();
    auto* const copy = dynamic_cast<ImfOp_ChangePixelType*>(c.get());
    ASSERT_NE(copy, nullptr);
    // The type derived by the original travels with the copy, although the copy has no predecessor
    // yet; the tile size does not and reads (0,0), as on an operation before its freeze.
    EXPECT_EQ(copy->pixelType(), IrsPixelType(Irs::RGB16));
    EXPECT_EQ(copy->componentDepth(), 16);
    EXPECT_EQ(copy->targetIsSet(), 0);
    EXPECT_EQ(copy->tileDim_(1.0), IgcXY(0, 0));
    EXPECT_FALSE(copy->isFrozen());
}

TEST(ImfOpChangePixelType, StoredTextAndLoadingIt)
{
    Module const m(0);
    Recorder::Ptr const src = RgbSource();
    ImfOp_ChangePixelType::Ptr const given = ImfOp_ChangePixelType::Create(IrsPixelType(Irs::CMYK));
    given->attach(src.get());
    EXPECT_TRUE(GoldenText(*given, "ImfOp_ChangePixelType <id>\n82\n0\n"));
    ImfOp_ChangePixelType::Ptr const derived = ImfOp_ChangePixelType::Create();
    derived->componentDepth(16);
    derived->attach(src.get());
    // The first number is the given target and the second the depth. A derived target is stored as
    // 0, not as RGB16, so loading has to derive it again from the predecessor.
    EXPECT_TRUE(GoldenText(*derived, "ImfOp_ChangePixelType <id>\n0\n16\n"));

    IgcLoadRefList refs;
    // Loading finds the predecessor by its storage id in this list. The record that names the id
    // plus 1000 finds no entry and must not load.
    refs.addTail(IgcLoadRef(src->uniqueStorageId(), static_cast<ImfNode*>(src.get())));
    struct Case {
        char const* what;
        std::string text;
        bool loads;
    } const cases[] = {
        {"given", Record(*given, src->uniqueStorageId()), true},
        {"derived", Record(*derived, src->uniqueStorageId()), true},
        {"unknown predecessor", Record(*given, src->uniqueStorageId() + 1000), false},
        {"no depth", "ImfOp_ChangePixelType 9\n82\n", false},
        {"no number", "ImfOp_ChangePixelType 9\nCMYK\n0\nPredecessor 0\n!END_OF_OBJECT\n", false},
        {"type beyond the list", "ImfOp_ChangePixelType 9\n100000\n0\nPredecessor 0\n!END_OF_OBJECT\n", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        IgcSmartPointer<ImfNode> const back = LoadText(c.text, refs, ImfOp_ChangePixelType::LoadSelf);
        // A record that cannot be loaded gives a null pointer, not an exception.
        EXPECT_EQ(bool(back), c.loads);
        if (back) {
            auto const* const op = dynamic_cast<ImfOp_ChangePixelType const*>(back.get());
            ASSERT_NE(op, nullptr);
            // The name is compared as a std::string because == on two char pointers would compare
            // addresses. For "derived" the text holds only 0 and 16, so RGB16 here shows that the
            // target was worked out anew.
            EXPECT_EQ(op->renderPixelType(), std::string(c.what) == "given" ? IrsPixelType(Irs::CMYK)
                                                                            : IrsPixelType(Irs::RGB16));
        }
    }
}
