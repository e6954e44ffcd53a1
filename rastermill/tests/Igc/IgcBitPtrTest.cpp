#include "Igc/IgcBitPtr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

namespace {

// Independent oracle: the bits of a buffer as a string, most significant
// bit of each byte first.
std::string Bits(IgcUChar const* p, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        for (int b = 7; b >= 0; --b)
            s += (p[i] >> b) & 1 ? '1' : '0';
    return s;
}

unsigned SampleFromBits(std::string const& bits, int k, int n)
{
    unsigned v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 2 + unsigned(bits[k * n + i] - '0');
    return v;
}

template <int N>
void ExpectStepsLandOnFloor()
{
    IgcUChar buf[32] = {};
    IgcUChar* const mid = buf + 16;
    for (int o = 0; o < 8; o += N)
        for (std::ptrdiff_t n = -40; n <= 40; ++n) {
            SCOPED_TRACE("N " + std::to_string(N) + " from bit " + std::to_string(o) + " by " + std::to_string(n));
            std::ptrdiff_t const bit = o + n * N;  // the absolute bit position relative to mid
            IgcBitPtr<N> p(mid, o);
            p += n;
            EXPECT_GE(p.o, 0);
            EXPECT_LT(p.o, 8);
            EXPECT_EQ((p.p - mid) * 8 + p.o, bit);

            IgcBitPtrConst<N> c(mid, o);
            c -= -n;
            EXPECT_TRUE(c == IgcBitPtrConst<N>(p));
            EXPECT_TRUE(IgcBitPtr<N>(mid, o) + n == p);
        }
}

TEST(IgcBitPtr, StepsUseFloorDivisionInBothDirections)
{
    ExpectStepsLandOnFloor<1>();
    ExpectStepsLandOnFloor<2>();
    ExpectStepsLandOnFloor<4>();

    // The worked cases: bit 0 back by one is bit 7 of the byte before; bit 6
    // on by three is bit 1 of the next byte.
    IgcUChar buf[4] = {};
    IgcBitPtr<1> a(buf + 1, 0);
    --a;
    EXPECT_EQ(a.p, buf);
    EXPECT_EQ(a.o, 7);
    IgcBitPtr<1> b(buf, 6);
    b += 3;
    EXPECT_EQ(b.p, buf + 1);
    EXPECT_EQ(b.o, 1);
    // A position outside 0..7 given to the constructor is folded in.
    IgcBitPtr<1> const folded(buf + 2, -1);
    EXPECT_EQ(folded.p, buf + 1);
    EXPECT_EQ(folded.o, 7);
}

TEST(IgcBitPtr, OneBitWalkCrossesBytesBothWays)
{
    IgcUChar const data[3] = {0xA5, 0x3C, 0xF0};
    std::string const bits = Bits(data, 3);
    IgcBitPtrConst<1> p(data, 0);
    for (int k = 0; k < 24; ++k, ++p) {
        SCOPED_TRACE(k);
        EXPECT_EQ(p.get(), unsigned(bits[k] - '0'));
    }
    EXPECT_EQ(p.p, data + 3);
    EXPECT_EQ(p.o, 0);
    for (int k = 23; k >= 0; --k) {
        SCOPED_TRACE(k);
        unsigned const v = *--p;
        EXPECT_EQ(v, unsigned(bits[k] - '0'));
    }
    EXPECT_EQ(p.p, data);
    EXPECT_EQ(p.o, 0);
}

template <int N>
void ExpectReadsAndStores()
{
    constexpr int Bytes = 3;
    constexpr int Samples = Bytes * 8 / N;
    IgcUChar const pattern[Bytes] = {0x9C, 0x5A, 0xE1};
    std::string const bits = Bits(pattern, Bytes);
    IgcBitPtrConst<N> const r(pattern);
    for (int k = 0; k < Samples; ++k)
        EXPECT_EQ(r[k], SampleFromBits(bits, k, N)) << "read N " << N << " sample " << k;

    for (int k = 0; k < Samples; ++k)
        for (unsigned v = 0; v < (1u << N); ++v) {
            SCOPED_TRACE("store N " + std::to_string(N) + " sample " + std::to_string(k) + " value " +
                         std::to_string(v));
            IgcUChar buf[Bytes + 2];
            std::memset(buf, 0x35, sizeof buf);  // sentinel around and under the field
            std::string expected = Bits(buf, Bytes + 2);
            for (int i = 0; i < N; ++i)
                expected[8 + k * N + i] = (v >> (N - 1 - i)) & 1 ? '1' : '0';

            IgcBitPtr<N> const w(buf + 1);
            w[k] = v | 0xF0u;  // only the low N bits are stored
            EXPECT_EQ(Bits(buf, Bytes + 2), expected);
            EXPECT_EQ(w[k].get(), v);
        }
}

TEST(IgcBitPtr, ReadsTheFieldAndStoresOnlyItsBits)
{
    ExpectReadsAndStores<1>();
    ExpectReadsAndStores<2>();
    ExpectReadsAndStores<4>();
}

TEST(IgcBitPtr, ReferencesAssignValuesAndNeverRebind)
{
    IgcUChar buf[2] = {0xC0, 0x00};  // sample 0 of 2-bit data is 3
    IgcBitRef<2> const src(buf, 0);
    IgcBitRef<2> const dst(buf + 1, 4);
    dst = src;
    EXPECT_EQ(buf[1], 0x0C);
    EXPECT_EQ(dst.p, buf + 1);
    EXPECT_EQ(dst.o, 4);

    IgcBitRefConst<2> const ro(buf, 0);
    IgcBitRef<2>(buf + 1, 6) = ro;
    EXPECT_EQ(buf[1], 0x0F);
    EXPECT_EQ(buf[0], 0xC0);

    IgcBitPtr<4> w(buf);
    w.set(0x5);
    *++w = 0xA;
    EXPECT_EQ(buf[0], 0x5A);
    EXPECT_EQ(IgcBitRefConst<4>(*w).get(), 0xAu);
}

TEST(IgcBitPtr, ByteImagesAreDeterministic)
{
    // Pointers made from the same fields have the same bytes, the word after
    // the bit position included, however they were reached.
    alignas(8) unsigned char dirty[sizeof(IgcBitPtr<1>)];
    std::memset(dirty, 0xAB, sizeof dirty);
    IgcUChar buf[4] = {};
    IgcBitPtr<1>* const placed = new (dirty) IgcBitPtr<1>(buf + 2, 3);
    IgcBitPtr<1> stepped(buf, 0);
    stepped += 19;
    EXPECT_EQ(std::memcmp(placed, &stepped, sizeof stepped), 0);

    IgcBitPtrConst<4> const c(stepped.p, 4);
    unsigned char image[sizeof c];
    std::memcpy(image, &c, sizeof c);
    for (std::size_t i = sizeof(void*) + 4; i < sizeof c; ++i)
        EXPECT_EQ(image[i], 0) << "byte " << i;

    IgcBitPtr<2> const none;
    unsigned char zero[sizeof none] = {};
    EXPECT_EQ(std::memcmp(&none, zero, sizeof none), 0);
}

}  // namespace
