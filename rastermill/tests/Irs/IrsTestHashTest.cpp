/*
 * Checks test_hash and test_alphaHash against a reference written out in Ref and against worked
 * numbers. Samples enter the hash in stored order, row by row, with padding skipped and inverted
 * mattes turned back to their plain value. A successful hash also leaves its result in a global,
 * one for colour and one for alpha, so a test must read that global before the next hash of the
 * same kind. A refused map throws and leaves the global as it was.
 */
#include "Irs/IrsTest.h"

#include "IrsDiagKit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace IrsDiag;

namespace {

// The rule, written out: h = h * 131 + v modulo 2^32, as a signed int.
int Ref(std::vector<unsigned> const& values)
{
    // Unsigned arithmetic makes the wrap well defined, where signed overflow would not be.
    // Ref({10, 20}) is 10 * 131 + 20 = 1330.
    uint32_t h = 0;
    for (unsigned v : values)
        h = h * 131u + v;
    return int(h);
}

TEST(IrsTestHash, WorkedValues)
{
    MemRas rgb(Irs::RGB, 2, 1);
    for (int k = 0; k < 3; ++k) {
        rgb.set(0, 0, k, 1 + k);
        rgb.set(1, 0, k, 4 + k);
    }
    // The unwrapped sum is 39175303071, and taking away 9 * 2^32 leaves 520597407.
    EXPECT_EQ(520597407, rgb.ras.test_hash());
    EXPECT_EQ(Ref({1, 2, 3, 4, 5, 6}), 520597407);
    EXPECT_EQ(520597407, IrsLastHashValue.load());

    MemRas bits(Irs::BW1, 2, 2);
    bits.set(0, 0, 0, 1);
    bits.set(1, 1, 0, 1);
    // Each one-bit sample enters as a value of its own, not as a packed byte: 131^3 + 1 = 2248092.
    EXPECT_EQ(2248092, bits.ras.test_hash());
    EXPECT_EQ(Ref({1, 0, 0, 1}), 2248092);

    MemRas d(Irs::MatteD, 1, 1);
    d.setD(0, 0, 0, 0.5);
    EXPECT_EQ(2119344277, d.ras.test_hash());
    // A double enters as its eight bytes, highest first, whatever the byte order of the machine;
    // 0.5 is 3F E0 followed by six zeros.
    EXPECT_EQ(Ref({0x3F, 0xE0, 0, 0, 0, 0, 0, 0}), 2119344277);

    MemRas g(Irs::BW, 1, 1);
    g.set(0, 0, 0, 7);
    EXPECT_EQ(7, g.ras.test_hash());
    MemRas w(Irs::Matte16, 1, 1);
    w.set(0, 0, 0, 65535);
    // A 16-bit sample enters whole. Taken as two bytes it would give 255 * 131 + 255 = 33660.
    EXPECT_EQ(65535, w.ras.test_hash());
}

TEST(IrsTestHash, RepresentationsOfTheSameValuesHashAlike)
{
    MemRas m(Irs::Matte, 1, 1);
    m.set(0, 0, 0, 200);
    MemRas inv(Irs::MatteInv, 1, 1);
    // The inverted matte is hashed as 255 - 55 = 200.
    inv.set(0, 0, 0, 55);
    EXPECT_EQ(200, m.ras.test_hash());
    EXPECT_EQ(200, inv.ras.test_hash());

    MemRas d(Irs::MatteDInv, 1, 1);
    // 1 - 0.5 is 0.5 again, so the inverted double matte gives the number worked out above.
    d.setD(0, 0, 0, 0.5);
    EXPECT_EQ(2119344277, d.ras.test_hash());

    MemRas rgb(Irs::RGB, 2, 1), xrgb(Irs::xRGB, 2, 1), bgrx(Irs::BGRx, 2, 1), bgr(Irs::BGR, 2, 1);
    for (int x = 0; x < 2; ++x)
        for (int k = 0; k < 3; ++k) {
            rgb.set(x, 0, k, 10 * x + k + 1);
            xrgb.set(x, 0, k + 1, 10 * x + k + 1);
            // The pads get values of their own, 99 here and 77 in BGRx, so a hash that took them
            // in would differ.
            xrgb.set(x, 0, 0, 99);
            bgrx.set(x, 0, 2 - k, 10 * x + k + 1);
            bgrx.set(x, 0, 3, 77);
            bgr.set(x, 0, k, 10 * x + k + 1);
        }
    EXPECT_EQ(rgb.ras.test_hash(), xrgb.ras.test_hash());
    EXPECT_EQ(Ref({3, 2, 1, 13, 12, 11}), bgrx.ras.test_hash());
    EXPECT_EQ(rgb.ras.test_hash(), bgr.ras.test_hash());  // same stored order, same hash
    // The same colours in BGR order hash otherwise.
    MemRas bgr2(Irs::BGR, 2, 1);
    for (int x = 0; x < 2; ++x)
        for (int k = 0; k < 3; ++k)
            bgr2.set(x, 0, 2 - k, 10 * x + k + 1);
    EXPECT_NE(rgb.ras.test_hash(), bgr2.ras.test_hash());
}

TEST(IrsTestHash, PositionAndOffsetDoNotMatter)
{
    MemRas small(Irs::RGB16, 2, 1);
    // The 0x5A bytes surround the two pixels under test, so a read at a wrong offset would change
    // the hash.
    MemRas big(Irs::RGB16, 5, 4, 0x5A);
    for (int x = 0; x < 2; ++x)
        for (int k = 0; k < 3; ++k) {
            small.set(x, 0, k, 1000 * x + k);
            big.set(x + 2, 3, k, 1000 * x + k);
        }
    IrsRas part = big.ras;
    part.rect(R(2, 3, 4, 4));
    EXPECT_EQ(small.ras.test_hash(), part.test_hash());
    part.pos(IgcXY(-7, 40));
    EXPECT_EQ(small.ras.test_hash(), part.test_hash());
    IrsRas moved = small.ras;
    moved.pos(IgcXY(100, 100));
    EXPECT_EQ(small.ras.test_hash(), moved.test_hash());
}

TEST(IrsTestHash, EmptyHashesToZeroButAnUnhashedMapFailsAndKeepsTheGlobal)
{
    MemRas m(Irs::Matte, 2, 2, 9);
    // A non-zero hash first, so that the global's 0 below must come from the empty raster.
    EXPECT_NE(0, m.ras.test_hash());
    IrsRas empty = m.ras;
    empty.rect(R(1, 1, 1, 2));
    EXPECT_EQ(0, empty.test_hash());
    EXPECT_EQ(0, IrsLastHashValue.load());

    // Puts a non-zero value back into the global, which the two refusals must then leave alone.
    int const before = m.ras.test_hash();
    IrsRas f = TypeOnly(Irs::MatteF, 1, 1);
    f.rect(R(0, 0, 0, 0));
    EXPECT_TRUE(Has(Thrown([&] { f.test_hash(); }), "Unexpected Irs::Map"));
    EXPECT_TRUE(Has(Thrown([&] { TypeOnly(Irs::Index, 2, 1).test_hash(); }), "Unexpected Irs::Map"));
    EXPECT_EQ(before, IrsLastHashValue.load());
}

TEST(IrsTestHash, AlphaHashReadsThePlaneOrTheImpliedValue)
{
    IrsRas a = WithAlpha(Irs::RGB, 2, 1);
    Set(a, 0, 0, 0, 10, true);
    Set(a, 1, 0, 0, 20, true);
    EXPECT_EQ(Ref({10, 20}), a.test_alphaHash());
    EXPECT_EQ(Ref({10, 20}), IrsLastAlphaHashValue.load());
    // Without a plane of its own the store reports opaque alpha everywhere.
    IrsRas plain = Plain(Irs::RGB, 3, 1);
    // The implied alpha has the depth of the colour type: 255 per pixel here, 65535 for RGB16.
    EXPECT_EQ(Ref({255, 255, 255}), plain.test_alphaHash());
    IrsRas p16 = Plain(Irs::RGB16, 2, 1);
    EXPECT_EQ(Ref({65535, 65535}), p16.test_alphaHash());
    EXPECT_EQ(Ref({65535, 65535}), IrsLastAlphaHashValue.load());
    IrsRas f = TypeOnly(Irs::RGBF, 1, 1);
    EXPECT_TRUE(Has(Thrown([&] { f.test_alphaHash(); }), "Unexpected Irs::Map"));
    EXPECT_EQ(Ref({65535, 65535}), IrsLastAlphaHashValue.load());
}

}  // namespace

namespace {

// A solid store gives every pixel the same samples (increments 0).
TEST(IrsTestHash, SolidStoresHashTheirValueAtEveryPixel)
{
    IrsRas const solid = IrsCreateSolid(IrsSpec(Irs::RGB, R(0, 0, 2, 1), 1.0));
    solid.fill(1, 2, 3, 0, 0);
    ASSERT_TRUE(solid.bufRawConst()->isSolid());
    EXPECT_EQ(Ref({1, 2, 3, 1, 2, 3}), solid.test_hash());
    // Hashing must only read: the store is still solid afterwards.
    EXPECT_TRUE(solid.bufRawConst()->isSolid());
}

}  // namespace

namespace {

// The image graph's tile hash relies on these exact values and messages.
TEST(IrsTestHash, TheRefusalOfAnUnhashedMapIsExactAndComesBeforeTheEmptyTest)
{
    for (Irs::PixelTypeId pt : {Irs::MatteF, Irs::RGBF}) {
        IrsRas f = TypeOnly(pt, 2, 2);
        // The rect is empty, yet the call throws instead of returning 0, so the map check comes
        // first.
        f.rect(R(1, 1, 1, 1));
        EXPECT_EQ(Thrown([&] { f.test_hash(); }), "Unsupported: Unexpected Irs::Map") << pt;
    }
    MemRas m(Irs::Matte, 1, 1), inv(Irs::MatteInv, 1, 1), g(Irs::BW, 1, 1);
    m.set(0, 0, 0, 200);
    inv.set(0, 0, 0, 55);
    g.set(0, 0, 0, 7);
    EXPECT_EQ(Ref({200}), m.ras.test_hash());
    EXPECT_EQ(Ref({200}), inv.ras.test_hash());
    EXPECT_EQ(Ref({7}), g.ras.test_hash());
}

}  // namespace
