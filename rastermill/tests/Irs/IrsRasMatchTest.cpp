// Pixel-type matching: the raster itself, the in-place RGB/BGR swap, or a
// converted copy over the same rect.

#include "VccTestKit.h"

using namespace VccTest;
using I = Irs;

namespace {

// A 3 x 2 rect away from the origin, so that a result which loses its position, or swaps width and
// height, differs from it.
IgcRect const R(IgcXY(2, 1), IgcXY(5, 3));

// Filled with (10, 20, 30) and placed at R with a scale of its own.
IrsRas Pixels(I::PixelTypeId t, IgcSmartPointer<VccColorSpace> const& cs)
{
    IrsRas r = IrsCreateRaster(IrsSpec(IrsPixelType(t), R, 2.5), nullptr, IgcXY(0, 0));
    // The three numbers go in as raw samples in storage order, so a BGR raster also starts with 10
    // in sample 0.
    r.fill(10, 20, 30, 0, 0);
    if (cs)
        r.buf()->mutateColorSpace(cs);
    return r;
}

// Returns the address of the sample at the handle's minimum corner. The rect is moved into store
// coordinates first, since access takes those. Callers may only compare the pointer, because the
// access has ended by the time it is returned.
unsigned char const* Memory(IrsRasConst const& h)
{
    IrsTAccessConst<IgcDtBit8Id> acc;
    IgcRect const s(h.rect().mn() + h.offset(), h.rect().mx() + h.offset());
    acc.access(h.bufRawConst(), s, s.mn());
    unsigned char const* p = acc.ptr();
    acc.unaccess();
    return p;
}

}  // namespace

TEST(IrsRasMatch, TheOwnTypeWithoutColourManagementIsTheRasterItself)
{
    auto const own = Space(I::CG_RGB);
    IrsRas const r = Pixels(I::RGB, own);
    // Neither another space object nor a null one relabels the raster: with null options the
    // result keeps the space it had.
    for (auto const& wanted : {Space(I::CG_RGB), IgcSmartPointer<VccColorSpace>()}) {
        IrsRas const m = r.matchPixelType(IrsPixelType(I::RGB), wanted, nullptr);
        EXPECT_EQ(m.bufRawConst(), r.bufRawConst());
        EXPECT_EQ(m.bufRawConst()->colorSpace().get(), own.get());
        // The cast picks the const overload, which must also hand back the same store.
        IrsRasConst const c = static_cast<IrsRasConst const&>(r).matchPixelType(IrsPixelType(I::RGB), wanted, nullptr);
        EXPECT_EQ(c.bufRawConst(), r.bufRawConst());
    }
}

TEST(IrsRasMatch, AnotherTypeGivesANewStoreOverTheSameRectInTheWantedSpace)
{
    auto const wanted = Space(I::CG_RGB);
    // The new store carries exactly the space asked for. With a null request it has none, even
    // though the source had one.
    for (auto const& space : {wanted, IgcSmartPointer<VccColorSpace>()}) {
        IrsRas const r = Pixels(I::RGB, Space(I::CG_RGB));
        IrsRas const m = r.matchPixelType(IrsPixelType(I::BGR), space, nullptr);
        ASSERT_NE(m.bufRawConst(), r.bufRawConst());
        EXPECT_EQ(m.bufRawConst()->pixelTypeId(), I::BGR);
        EXPECT_EQ(m.rect(), R);
        EXPECT_EQ(m.scale(), 2.5);
        EXPECT_EQ(m.bufRawConst()->colorSpace().get(), space.get());
        // Sample 0 of BGR is what was sample 2 of RGB, hence 30. Pixel (4, 2) is the last one in
        // R, whose maximum corner lies outside.
        EXPECT_EQ(Sample(m, 2, 1, 0), 30);
        EXPECT_EQ(Sample(m, 4, 2, 2), 10);
    }
}

TEST(IrsRasMatch, ARasterWithoutContentsIsNotConverted)
{
    Irs::VccGen = nullptr;  // a conversion needing a converter would fail
    IrsRas const r = IrsCreateRaster(IrsSpec(IrsPixelType(I::RGB), R, 1.0), nullptr, IgcXY(0, 0));
    r.buf()->mutateColorSpace(Space(I::CG_RGB));
    // Pixels() is not used here because its fill would give the raster contents.
    ASSERT_FALSE(r.bufRawConst()->hasContents());
    IrsRas const m = r.matchPixelType(IrsPixelType(I::CMYK), Space(I::CG_CMYK), Options(1));
    EXPECT_EQ(m.bufRawConst()->pixelTypeId(), I::CMYK);
    EXPECT_EQ(m.rect(), R);
}

TEST(IrsRasMatch, InPlaceWithTheOwnTypeReturnsAtOnce)
{
    // Without a generator, any attempt to convert would fail, so passing shows that the call
    // returns before it looks for a converter, even with options and another space object given.
    Irs::VccGen = nullptr;
    auto const own = Space(I::CG_RGB);
    IrsRas r = Pixels(I::RGB, own);
    IrsBuf const* const before = r.bufRawConst();
    r.matchPixelTypeInPlace(IrsPixelType(I::RGB), Space(I::CG_RGB), Options(1));
    EXPECT_EQ(r.bufRawConst(), before);
    EXPECT_EQ(r.bufRawConst()->colorSpace().get(), own.get());
}

TEST(IrsRasMatch, InPlaceBetweenRgbAndBgrSwapsInTheSameMemory)
{
    // The fill ignores the channel order, so both directions start from 10, 20, 30 in memory and
    // must end as 30, 20, 10.
    struct Case {
        I::PixelTypeId from, to;
    } const cases[] = {{I::RGB, I::BGR}, {I::BGR, I::RGB}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.from)) + " -> " + I::Str(c.to));
        IrsRas r = Pixels(c.from, nullptr);
        unsigned char const* const memory = Memory(r);
        r.matchPixelTypeInPlace(IrsPixelType(c.to), nullptr, nullptr);
        EXPECT_EQ(r.bufRawConst()->pixelTypeId(), c.to);
        // Equal addresses show that the samples were swapped where they lie; a copy would have the
        // right values at another place.
        EXPECT_EQ(Memory(r), memory);
        for (int y = 1; y < 3; ++y)
            for (int x = 2; x < 5; ++x) {
                EXPECT_EQ(Sample(r, x, y, 0), 30);
                EXPECT_EQ(Sample(r, x, y, 1), 20);
                EXPECT_EQ(Sample(r, x, y, 2), 10);
            }
    }
    // A handle on part of the store (here an empty one) gets a copy: the
    // store and the other handles keep their type and pixels.
    for (IgcRect const part : {IgcRect(IgcXY(3, 1), IgcXY(3, 3)), IgcRect(IgcXY(3, 1), IgcXY(5, 3))}) {
        IrsRas r = Pixels(I::RGB, nullptr);
        // The copied handle shares the store with r, and the rect then narrows only e. A swap in
        // place would change pixels that r still shows.
        IrsRas e = r;
        e.rect(part);
        e.matchPixelTypeInPlace(IrsPixelType(I::BGR), nullptr, nullptr);
        EXPECT_EQ(e.bufRawConst()->pixelTypeId(), I::BGR);
        EXPECT_NE(e.bufRawConst(), r.bufRawConst());
        EXPECT_EQ(r.bufRawConst()->pixelTypeId(), I::RGB);
        // Pixel (2, 1) lies outside the part and (3, 1) at its corner; both must keep their old
        // order in r.
        EXPECT_EQ(Sample(r, 2, 1, 0), 10);
        EXPECT_EQ(Sample(r, 3, 1, 0), 10);
        // The empty part has no pixel to read, so only its type and store can be checked.
        if (!part.isEmpty()) {
            EXPECT_EQ(Sample(e, 3, 1, 0), 30);
        }
    }
}

// RGBU and BGR differ in premultiplication as well as in order, so the swap does not apply and the
// handle moves to a new store, keeping its rect and scale.
TEST(IrsRasMatch, InPlaceFromRgbuToBgrMakesAConvertedCopy)
{
    IrsRas r = Pixels(I::RGBU, nullptr);
    IrsBuf const* const before = r.bufRawConst();
    r.matchPixelTypeInPlace(IrsPixelType(I::BGR), nullptr, nullptr);
    EXPECT_NE(r.bufRawConst(), before);
    EXPECT_EQ(r.bufRawConst()->pixelTypeId(), I::BGR);
    EXPECT_EQ(r.rect(), R);
    EXPECT_EQ(r.scale(), 2.5);
    EXPECT_EQ(Sample(r, 3, 2, 0), 30);
    EXPECT_EQ(Sample(r, 3, 2, 2), 10);
}

TEST(IrsRasMatch, AFailedColourConversionLeavesTheHandleOnItsStore)
{
    // The generator is a global that other tests also set, so it is cleared here before the call
    // that has to fail.
    Irs::VccGen = nullptr;
    IrsRas r = Pixels(I::RGB, Space(I::CG_RGB));
    IrsBuf const* const before = r.bufRawConst();
    ExpectFailure(Caught([&] { r.matchPixelTypeInPlace(IrsPixelType(I::CMYK), Space(I::CG_CMYK), Options(1)); }),
                  "Unsupported: No Vcc Converter Generator");
    // The handle may take its new store only after the conversion has succeeded; otherwise a throw
    // would leave it on a half-made one.
    EXPECT_EQ(r.bufRawConst(), before);
    EXPECT_EQ(r.rect(), R);
    // With a generator the same call converts through it.
    Irs::VccGen = &CountingGenerator;
    auto const cmyk = Space(I::CG_CMYK);
    r.matchPixelTypeInPlace(IrsPixelType(I::CMYK), cmyk, Options(1));
    EXPECT_EQ(r.bufRawConst()->pixelTypeId(), I::CMYK);
    // The result holds the very space object that was passed in.
    EXPECT_EQ(r.bufRawConst()->colorSpace().get(), cmyk.get());
    EXPECT_EQ(GeneratorCalls.load(), 1);
}
