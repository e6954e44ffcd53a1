// Every kernel the tables hold, run on small rectangles whose operands lie in
// separate buffers with their own steps, against the reference interpreter
// run on an identical copy of the memory. The comparison covers the whole
// memory: destination samples must equal the interpreter's, everything else
// (guards, operands) must be untouched. Packed samples share their bytes with
// guards and other operands, start at every bit offset they may take, and
// for 1 and 2 bits meet every combination of operand values.
//
// Whole samples here (8, 16 bits, double, DS228) and the product squares;
// the packed samples in IrsMatteSweepPackedTest.cpp.

#include "IrsMatteSweepKit.h"

namespace {

using namespace IrsMatteSweep;

TEST(IrsMatteSweep, AlphaOnly8) { SweepAlphaOnly<uint8_t>(O::Type::N8); }
TEST(IrsMatteSweep, AlphaOnly16) { SweepAlphaOnly<uint16_t>(O::Type::N16); }
TEST(IrsMatteSweep, AlphaOnlyDouble) { SweepAlphaOnly<double>(O::Type::D); }
TEST(IrsMatteSweep, Color8) { SweepColor<uint8_t>(O::Type::N8); }
TEST(IrsMatteSweep, Color16) { SweepColor<uint16_t>(O::Type::N16); }
TEST(IrsMatteSweep, ColorDouble) { SweepColor<double>(O::Type::D); }
TEST(IrsMatteSweep, ColorDS228) { SweepColor<uint8_t>(O::Type::DS228); }


// Every pair of matte samples through the two-matte weight alone: the member
// with a = 0 and b = 1 stores that product, so each product form a kernel may
// use is checked on the whole 8-bit square and on a spread of 16-bit pairs.
// The operands are dense, as the fastest loops want them.
template <class T>
void ProductSquare(char const* name, std::vector<T> const& xs, std::vector<T> const& ys)
{
    SCOPED_TRACE(name);
    auto const m = O::ParseName(name);
    ASSERT_TRUE(m);
    IrsMatteFunc const kernel = IrsMatteTables::AlphaOnly(O::SlotOf(*m));
    ASSERT_NE(kernel, nullptr);
    int32_t const w = int32_t(xs.size()), h = int32_t(ys.size());
    std::size_t const n = std::size_t(w) * std::size_t(h);
    std::vector<T> m1(n), m2(n), got(n), want(n);
    for (std::size_t i = 0; i < n; ++i) {
        m1[i] = xs[i % std::size_t(w)];
        m2[i] = ys[i / std::size_t(w)];
    }
    IrsMatteS s;
    s.rect = IgcRect::FromCorners({0, 0}, {w, h});
    s.m1 = {m1.data(), 0, 1, w, 0};
    s.m2 = {m2.data(), 0, 1, w, 0};
    s.dst = {got.data(), 0, 1, w, 0};
    kernel(s);
    s.dst.ptr = want.data();
    O::Run(*m, s);
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_EQ(got[i], want[i]) << "m1 " << +m1[i] << ", m2 " << +m2[i];
}

TEST(IrsMatteSweep, Products)
{
    std::vector<uint8_t> all8(256);
    for (int i = 0; i < 256; ++i)
        all8[std::size_t(i)] = uint8_t(i);
    ProductSquare<uint8_t>("IrsM__dR_a0_mRIRI_b1_ba1_8", all8, all8);

    std::mt19937 g(16);
    std::vector<uint16_t> xs, ys;
    for (uint32_t v : {0u, 1u, 2u, 255u, 256u, 32767u, 32768u, 65533u, 65534u, 65535u}) {
        xs.push_back(uint16_t(v));
        ys.push_back(uint16_t(v));
    }
    while (xs.size() < 300) {
        xs.push_back(uint16_t(g()));
        ys.push_back(uint16_t(g()));
    }
    ProductSquare<uint16_t>("IrsM__dR_a0_mRIRI_b1_ba1_16", xs, ys);
    ProductSquare<uint16_t>("IrsM__dRI_a0_mRR_b1_ba1_16", xs, ys);
}

}  // namespace
