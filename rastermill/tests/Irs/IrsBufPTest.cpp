/*
 * Checks that a pointer stepped by a number of samples lands on the right byte and, for samples
 * smaller than a byte, on the right bit. The expected landing is worked out separately with floor
 * division and compared with what inc leaves in both the writable and the const pointer. Further
 * tests walk real bits forwards and back, aim ref at a value, copy a writable pointer into a const
 * one, and pass data types that must be refused.
 */
#include "Irs/IrsBufP.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBufSolid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>

namespace {

// Where a bit pointer at bit o lands after n samples of w bits: the byte
// offset is floor(bit / 8), the position what remains.
struct Landing {
    std::ptrdiff_t bytes;
    int o;
};
// Rounds down, not towards zero, so that a backward step keeps the position within 0 to 7. For w
// 1, o 0, n -1 the bit is -1, the floor gives byte -1, and -1 + 8 leaves position 7; integer
// division would give byte 0 and position -1.
Landing Land(int w, int o, int n)
{
    long const bit = o + long(n) * w;
    long const bytes = long(std::floor(bit / 8.0));
    return {bytes, int(bit - 8 * bytes)};
}

template <class P>
void ExpectBitStep(int w, int o, int n)
{
    SCOPED_TRACE("w " + std::to_string(w) + " o " + std::to_string(o) + " n " + std::to_string(n));
    IgcUChar buf[400] = {};
    // Starts mid-buffer because steps go both ways; the longest, 301 samples of 4 bits, moves 150
    // bytes.
    IgcUChar* const base = buf + 200;
    P p;
    IgcDataTypeId const dt = IgcDataTypeId(w == 1 ? 0 : w == 2 ? 1 : 2);
    Landing const want = Land(w, o, n);
    switch (w) {
    case 1:
        p.b1().p = base, p.b1().o = o;
        EXPECT_EQ(&p.inc(dt, n), &p);
        EXPECT_EQ(p.b1().p, base + want.bytes);
        EXPECT_EQ(p.b1().o, want.o);
        break;
    case 2:
        p.b2().p = base, p.b2().o = o;
        p.inc(dt, n);
        EXPECT_EQ(p.b2().p, base + want.bytes);
        EXPECT_EQ(p.b2().o, want.o);
        break;
    default:
        p.b4().p = base, p.b4().o = o;
        p.inc(dt, n);
        EXPECT_EQ(p.b4().p, base + want.bytes);
        EXPECT_EQ(p.b4().o, want.o);
        break;
    }
}

TEST(IrsBufP, BitPointersStepAcrossBytesBothWays)
{
    struct {
        int w, o, n;
    } const cases[] = {
        {1, 0, -1}, {1, 6, 3},  {1, 7, 1},  {1, 3, -11}, {1, 5, 0},  {1, 0, -8}, {1, 2, 700}, {1, 4, -700},
        {2, 6, 1},  {2, 0, -1}, {2, 0, -5}, {2, 4, 7},   {4, 4, 1},  {4, 0, -1}, {4, 4, -3},  {4, 0, 301},
    };
    for (auto const& c : cases) {
        ExpectBitStep<IrsBufP>(c.w, c.o, c.n);
        ExpectBitStep<IrsBufPConst>(c.w, c.o, c.n);
    }
    // The two named in the description of the step.
    Landing const back = Land(1, 0, -1), fwd = Land(1, 6, 3);
    EXPECT_EQ(back.bytes, -1);
    EXPECT_EQ(back.o, 7);
    EXPECT_EQ(fwd.bytes, 1);
    EXPECT_EQ(fwd.o, 1);
}

// Sample 0 is the top bit of a byte, hence the shift by 7 - k % 8. The forward loop ends one past
// the last byte, so the backward loop must step before it reads.
TEST(IrsBufP, WalkReadsEverySampleInOrder)
{
    IgcUChar const bytes[] = {0x96, 0x3C, 0xA5};
    IrsBufPConst p;
    p.b1() = IgcBitPtrConst<1>(bytes);
    for (int k = 0; k < 24; ++k, p.inc(IgcDtBit1Id, 1))
        ASSERT_EQ(p.b1().get(), (bytes[k / 8] >> (7 - k % 8)) & 1u) << k;
    for (int k = 23; k >= 0; --k) {
        p.inc(IgcDtBit1Id, -1);
        ASSERT_EQ(p.b1().get(), (bytes[k / 8] >> (7 - k % 8)) & 1u) << k;
    }
    EXPECT_EQ(p.b1().p, bytes);
    EXPECT_EQ(p.b1().o, 0);
}

TEST(IrsBufP, PlainPointersStepBySampleSize)
{
    // Only addresses are compared, so the contents stay unset.
    alignas(16) IgcUChar buf[1024];
    struct {
        IgcDataTypeId dt;
        int size;
    } const types[] = {{IgcDtBit8Id, 1}, {IgcDtBit16Id, 2}, {IgcDtFloatId, 4}, {IgcDtDoubleId, 8}, {IgcDtComplexId, 16}};
    for (auto const& t : types) {
        for (int n : {1, -3, 7, 0}) {
            SCOPED_TRACE(std::string(Irs::Str(t.dt)) + " n " + std::to_string(n));
            IrsBufP p;
            p.c() = buf + 512;
            p.inc(t.dt, n);
            EXPECT_EQ(p.c(), buf + 512 + n * t.size);
            IrsBufPConst q;
            q.c() = buf + 512;
            q.inc(t.dt, n);
            EXPECT_EQ(q.c(), buf + 512 + n * t.size);
        }
    }
}

TEST(IrsBufP, RefPointsAtSampleZero)
{
    IrsBufSolid v;
    IrsBufSolid const& cv = v;
    for (int d = IgcDtMinId; d <= IgcDtMaxId; ++d) {
        IgcDataTypeId const dt = IgcDataTypeId(d);
        SCOPED_TRACE(Irs::Str(dt));
        IrsBufP p;
        p.b1() = IgcBitPtr<1>(nullptr, 5);  // a stale bit position
        p.ref(v, dt);
        IrsBufPConst q;
        q.ref(cv, dt);
        EXPECT_EQ(p.c(), v.c());
        EXPECT_EQ(q.c(), v.c());
        // Only the sub-byte types carry a bit position, and ref must reset it along with the
        // address.
        if (dt <= IgcDtBit4Id) {
            EXPECT_EQ(p.b1().o, 0);
            EXPECT_EQ(q.b4().o, 0);
        }
    }
    IrsBufP p;
    // Writing through the pointer must show up in v: ref points at the value's own storage.
    p.ref(v, IgcDtDoubleId);
    *p.d() = 2.5;
    EXPECT_EQ(v.d(0), 2.5);
}

TEST(IrsBufP, ConstCopiesTheWritablePointer)
{
    IgcUChar buf[4] = {};
    IrsBufP p;
    p.b2() = IgcBitPtr<2>(buf + 1, 6);
    IrsBufPConst q(p);
    EXPECT_EQ(q.b2().p, buf + 1);
    EXPECT_EQ(q.b2().o, 6);
    // Position 6 plus one 2-bit sample is bit 8, so the pointer moves to the next byte at position
    // 0.
    p.inc(IgcDtBit2Id, 1);
    q = p;
    EXPECT_EQ(q.b2().p, buf + 2);
    EXPECT_EQ(q.b2().o, 0);
}

TEST(IrsBufP, BadDataTypeIsRefused)
{
    IgcUChar buf[4] = {};
    IrsBufSolid v;
    for (IgcDataTypeId dt : {IgcDataTypeId(8), IgcDataTypeId(-1)}) {
        IrsBufP p;
        p.c() = buf;
        IrsBufPConst q;
        q.c() = buf;
        // Counts the throws, since the expectations in the handler would not run for a call that
        // returned normally.
        int refused = 0;
        auto check = [&](auto&& f) {
            try {
                f();
            } catch (IgcException* e) {
                auto const held = IgcAdopt(e);
                EXPECT_STREQ(held->what(), "Unsupported: Unexpected IgcDataTypeId");
                EXPECT_STREQ(held->where()->file(), "IrsSwitchDataTypeAll.h");
                // Pins the reported source position, so an edit that shifts it in that header
                // needs a new value here.
                EXPECT_EQ(held->where()->line(), 44);
                ++refused;
            }
        };
        check([&] { p.inc(dt, 1); });
        check([&] { q.inc(dt, 1); });
        check([&] { p.ref(v, dt); });
        check([&] { q.ref(v, dt); });
        EXPECT_EQ(refused, 4);
        // A refused step or ref leaves the pointer where it was.
        EXPECT_EQ(p.c(), buf);
        EXPECT_EQ(q.c(), buf);
    }
}

}  // namespace
