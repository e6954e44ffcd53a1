/*
 * Checks the lookup tables that multiply, divide and convert pixel values, along with the data
 * type chosen for each map type and the precision constants. AllTables describes each table by a
 * build function, a reader, a rule and some known values, and both the value test and the thread
 * test walk that list. Tables are filled on first use, so a build call must come before entries
 * are relied on, and IgcValueMapBuilds_ counts the builds. The thread test works out which tables
 * are still unbuilt from their contents, so it does not depend on which tests ran earlier.
 */
#include "IgcMath/IgcMapTypeId.h"
#include "IgcMath/IgcValueMap.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <latch>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The entry types later code reads the tables with.
static_assert(std::is_same_v<decltype(IgcMulNormal8::Array_), uint8_t[65536]>);
static_assert(std::is_same_v<decltype(IgcDivDS228::Array_), uint8_t[65536]>);
static_assert(std::is_same_v<decltype(IgcN2TDS228), uint16_t[4]>);
static_assert(std::is_same_v<decltype(IgcN4TDS228), uint8_t[16]>);
static_assert(std::is_same_v<decltype(IgcDS228TN16), uint16_t[256]>);
static_assert(std::is_same_v<decltype(IgcN8TD), double[256]>);

TEST(IgcValueMap, DataTypeOfEveryMapAndOutOfRangeValues)
{
    // The map is held as an int so that numbers outside the enum can be listed too. Those fall
    // back to the 8-bit type.
    struct Case { int map; IgcDataTypeId expected; };
    Case const cases[] = {
        {IgcMapTypeNormal1, IgcDtBit1Id},  {IgcMapTypeNormal2, IgcDtBit2Id},
        {IgcMapTypeNormal4, IgcDtBit4Id},  {IgcMapTypeNormal8, IgcDtBit8Id},
        {IgcMapTypeNormal16, IgcDtBit16Id}, {IgcMapTypeDS228, IgcDtBit8Id},
        {IgcMapTypeFloat, IgcDtFloatId},   {IgcMapTypeDouble, IgcDtDoubleId},
        {IgcMapTypeComplex, IgcDtComplexId},
        {9, IgcDtBit8Id}, {42, IgcDtBit8Id}, {-1, IgcDtBit8Id}, {INT_MAX, IgcDtBit8Id},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.map);
        EXPECT_EQ(IgcDataTypeOf(static_cast<IgcMapTypeId>(c.map)), c.expected);
    }
    // The function must also work in a constant expression, which the runtime loop above cannot
    // show.
    static_assert(IgcDataTypeOf(IgcMapTypeDS228) == IgcDtBit8Id);
}

// Every table, with its defining rule written out again here and the values
// the rest of the engine depends on.
struct Spot { int r, s; double expected; };
// -1 cannot be mistaken for a real row value, because the rows listed below hold values from 0 to
// 255.
constexpr int Identity = -1;  // a whole row that reads back its column
struct Row { int r; int value; };

// Entries are numbered row * n + column, so in a table 256 wide index 515 is row 2, column 3. A
// conversion table has n equal to size, so its row is 0 and the column is the input value. The
// function members are plain pointers, so the lambdas given for them cannot capture anything.
struct TableCase {
    char const* name;
    void (*build)();
    int n;     // row length; a conversion table is one row
    int size;
    // Reading through double lets 8-bit, 16-bit and double tables share one type, and each of
    // those integers is exact in a double.
    double (*entry)(int index);
    double (*formula)(int r, int s);
    std::vector<Spot> spots;
    std::vector<Row> rows;
};

// The table is a template argument, so each table gets its own function that fits a plain pointer.
// It reads the live array, so before the build it returns whatever the array holds then.
template <auto& Table>
double At(int k) { return static_cast<double>(Table[k]); }

// The size is taken from the array itself and not computed as n * n, so a table of the wrong
// length would not go unnoticed.
template <auto& Table>
TableCase Square(char const* name, void (*build)(), int n, double (*formula)(int, int),
                 std::vector<Spot> spots, std::vector<Row> rows = {})
{
    return {name, build, n, static_cast<int>(std::size(Table)), At<Table>, formula, std::move(spots), std::move(rows)};
}

// A conversion table: one row, spots {0, k, value}.
template <auto& Table>
TableCase Line(char const* name, void (*build)(), double (*formula)(int, int), std::vector<Spot> spots)
{
    int const size = static_cast<int>(std::size(Table));
    return {name, build, size, size, At<Table>, formula, std::move(spots), {}};
}

// Spots covering a small table given row by row.
std::vector<Spot> Literal(int n, std::vector<int> values)
{
    // The position gives row and column: with n = 4 the value at index 6 belongs to row 1, column
    // 2. When n is the whole length, the row is 0 throughout.
    std::vector<Spot> spots;
    for (int k = 0; k < static_cast<int>(values.size()); ++k)
        spots.push_back({k / n, k % n, static_cast<double>(values[k])});
    return spots;
}

// Each pair is an input and the value expected for it, placed in row 0 because a conversion table
// has a single row.
std::vector<Spot> At1(std::vector<std::pair<int, double>> kv)
{
    std::vector<Spot> spots;
    for (auto [k, v] : kv)
        spots.push_back({0, k, v});
    return spots;
}

// The fraction is cut off, so callers add the half for rounding beforehand, as part of the 28.5.
// The limits are tested before the cast, so the cast only sees values that fit.
int Clamp255(double x) { return x <= 0 ? 0 : x >= 255 ? 255 : static_cast<int>(x); }
double Ds(int k) { return (k - 28) / 200.0; }
// Codes outside 28 to 228 saturate, and adding 100 before dividing by 200 rounds to nearest. With
// max 3, code 61 gives 199 / 200 = 0 and code 62 gives 202 / 200 = 1.
double Ds228ToNormal(int k, int max) { return k <= 28 ? 0 : k >= 228 ? max : ((k - 28) * max + 100) / 200; }

std::vector<TableCase> const& AllTables()
{
    // Each build lambda for a square table creates a temporary of the handle type, and that makes
    // the table ready. The integer rules add about half the divisor to round: 128 * 128 + 127 is
    // 16511, and over 255 that is 64. In the division rules the test s < r also keeps row 0 from
    // dividing by zero, since no s is below 0.
    static std::vector<TableCase> const all = {
        Square<IgcMulNormal2::Array_>("IgcMulNormal2", [] { IgcMulNormal2(); }, 4,
            [](int r, int s) -> double { return (r * s + 1) / 3; },
            Literal(4, {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 2, 0, 1, 2, 3})),
        Square<IgcDivNormal2::Array_>("IgcDivNormal2", [] { IgcDivNormal2(); }, 4,
            [](int r, int s) -> double { return s < r ? (3 * s + r / 2) / r : 3; },
            Literal(4, {3, 3, 3, 3, 0, 3, 3, 3, 0, 2, 3, 3, 0, 1, 2, 3})),
        Square<IgcMulNormal4::Array_>("IgcMulNormal4", [] { IgcMulNormal4(); }, 16,
            [](int r, int s) -> double { return (r * s + 7) / 15; },
            {{15, 15, 15}, {8, 8, 4}, {1, 7, 0}, {1, 8, 1}}, {{15, Identity}, {0, 0}}),
        Square<IgcDivNormal4::Array_>("IgcDivNormal4", [] { IgcDivNormal4(); }, 16,
            [](int r, int s) -> double { return s < r ? (15 * s + r / 2) / r : 15; },
            {{8, 4, 8}, {3, 1, 5}, {7, 7, 15}}, {{0, 15}, {15, Identity}}),
        Square<IgcMulNormal8::Array_>("IgcMulNormal8", [] { IgcMulNormal8(); }, 256,
            [](int r, int s) -> double { return (r * s + 127) / 255; },
            {{255, 255, 255}, {128, 128, 64}, {1, 127, 0}, {1, 128, 1}}, {{255, Identity}, {0, 0}}),
        Square<IgcDivNormal8::Array_>("IgcDivNormal8", [] { IgcDivNormal8(); }, 256,
            [](int r, int s) -> double { return s < r ? (255 * s + r / 2) / r : 255; },
            {{128, 64, 128}, {200, 100, 128}, {3, 1, 85}, {5, 5, 255}, {5, 200, 255}, {0, 0, 255}},
            {{0, 255}, {255, Identity}}),
        Square<IgcMulDS228A::Array_>("IgcMulDS228A", [] { IgcMulDS228A(); }, 256,
            [](int r, int s) { return std::floor(static_cast<double>(r * (s - 28)) / 255.0 + 28.5); },
            {{128, 228, 128}, {128, 0, 14}, {255, 0, 0}}, {{0, 28}, {255, Identity}}),
        Square<IgcDivDS228A::Array_>("IgcDivDS228A", [] { IgcDivDS228A(); }, 256,
            [](int r, int s) -> double {
                // Row 0 is answered before the division. For r = 128 and s = 128 the sum is 100 *
                // 255 / 128 + 28.5 = 227.7, which is cut to 227.
                return r == 0 ? 255 : Clamp255(std::floor((s - 28) * 255.0 / r + 28.5));
            },
            {{128, 128, 227}, {128, 228, 255}, {10, 0, 0}}, {{0, 255}, {255, Identity}}),
        Square<IgcMulDS228::Array_>("IgcMulDS228", [] { IgcMulDS228(); }, 256,
            [](int r, int s) -> double { return Clamp255(std::fma(Ds(r) * Ds(s), 200.0, 28.5)); },
            {{128, 128, 78}, {0, 0, 32}, {0, 255, 0}, {255, 255, 255}, {0, 153, 10}},
            {{228, Identity}, {28, 28}}),
        Square<IgcDivDS228::Array_>("IgcDivDS228", [] { IgcDivDS228(); }, 256,
            [](int r, int s) -> double {
                // Code 28 is a divisor of zero and gets the fixed quotient 1.5. That scales to
                // 328.5 and clamps to 255 across the row. Elsewhere, 78 over 128 is 0.25 / 0.5,
                // giving 128.5 and so 128.
                double const q = Ds(r) == 0.0 ? 1.5 : Ds(s) / Ds(r);
                return Clamp255(std::fma(q, 200.0, 28.5));
            },
            {{128, 78, 128}, {0, 0, 228}, {0, 28, 28}, {0, 255, 0}}, {{28, 255}, {228, Identity}}),

        Line<IgcN2TN4>("IgcN2TN4", IgcN2TN4Init, [](int, int k) -> double { return 5 * k; }, At1({{3, 15}})),
        Line<IgcN2TN8>("IgcN2TN8", IgcN2TN8Init, [](int, int k) -> double { return 85 * k; }, At1({{3, 255}})),
        Line<IgcN2TN16>("IgcN2TN16", IgcN2TN16Init, [](int, int k) -> double { return 21845 * k; },
            At1({{3, 65535}})),
        Line<IgcN2TDS228>("IgcN2TDS228", IgcN2TDS228Init,
            [](int, int k) -> double { return (200 * k + 1) / 3 + 28; },
            At1({{0, 28}, {1, 95}, {2, 161}, {3, 228}})),
        Line<IgcN2TD>("IgcN2TD", IgcN2TDInit, [](int, int k) { return k / 3.0; }, At1({{3, 1.0}})),
        Line<IgcN4TN2>("IgcN4TN2", IgcN4TN2Init, [](int, int k) -> double { return (k + 2) / 5; },
            Literal(16, {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3})),
        Line<IgcN4TN8>("IgcN4TN8", IgcN4TN8Init, [](int, int k) -> double { return 17 * k; }, At1({{15, 255}})),
        Line<IgcN4TN16>("IgcN4TN16", IgcN4TN16Init, [](int, int k) -> double { return 4369 * k; },
            At1({{15, 65535}})),
        Line<IgcN4TDS228>("IgcN4TDS228", IgcN4TDS228Init,
            [](int, int k) -> double { return (200 * k + 7) / 15 + 28; }, At1({{0, 28}, {15, 228}})),
        Line<IgcN4TD>("IgcN4TD", IgcN4TDInit, [](int, int k) { return k / 15.0; }, At1({{15, 1.0}})),
        Line<IgcN8TN2>("IgcN8TN2", IgcN8TN2Init, [](int, int k) -> double { return (k + 42) / 85; },
            At1({{42, 0}, {43, 1}, {127, 1}, {128, 2}, {212, 2}, {213, 3}, {255, 3}})),
        Line<IgcN8TN4>("IgcN8TN4", IgcN8TN4Init, [](int, int k) -> double { return (k + 8) / 17; },
            At1({{8, 0}, {9, 1}, {255, 15}})),
        Line<IgcN8TN16>("IgcN8TN16", IgcN8TN16Init, [](int, int k) -> double { return 257 * k; },
            At1({{255, 65535}})),
        Line<IgcN8TDS228>("IgcN8TDS228", IgcN8TDS228Init,
            [](int, int k) -> double { return (400 * k + 255) / 510 + 28; },
            At1({{0, 28}, {1, 29}, {127, 128}, {128, 128}, {255, 228}})),
        Line<IgcN8TD>("IgcN8TD", IgcN8TDInit, [](int, int k) { return k / 255.0; }, At1({{255, 1.0}})),
        Line<IgcDS228TN2>("IgcDS228TN2", IgcDS228TN2Init, [](int, int k) { return Ds228ToNormal(k, 3); },
            At1({{0, 0}, {61, 0}, {62, 1}, {127, 1}, {128, 2}, {194, 2}, {195, 3}, {255, 3}})),
        Line<IgcDS228TN4>("IgcDS228TN4", IgcDS228TN4Init, [](int, int k) { return Ds228ToNormal(k, 15); },
            At1({{28, 0}, {228, 15}, {255, 15}})),
        Line<IgcDS228TN8>("IgcDS228TN8", IgcDS228TN8Init, [](int, int k) { return Ds228ToNormal(k, 255); },
            At1({{0, 0}, {28, 0}, {29, 1}, {128, 128}, {227, 254}, {228, 255}, {255, 255}})),
        Line<IgcDS228TN16>("IgcDS228TN16", IgcDS228TN16Init,
            [](int, int k) { return Ds228ToNormal(k, 65535); },
            At1({{0, 0}, {29, 328}, {128, 32768}, {228, 65535}, {255, 65535}})),
        Line<IgcDS228TD>("IgcDS228TD", IgcDS228TDInit, [](int, int k) { return (k - 28) / 200.0; },
            At1({{0, -0.14}, {28, 0.0}, {228, 1.0}, {255, 1.135}})),
    };
    // The list is a function-local static, so it is built once on the first call and the reference
    // stays valid for the rest of the run.
    return all;
}

// Bit patterns, so that doubles compare exactly (sign of zero included).
bool Same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// Index of the first entry that differs from the rule, or -1.
int FirstMismatch(TableCase const& t)
{
    // The table has to be built before this runs, as the entries are read directly. Dividing and
    // taking the remainder by n turns the flat index back into row and column.
    for (int k = 0; k < t.size; ++k)
        if (!Same(t.entry(k), t.formula(k / t.n, k % t.n)))
            return k;
    return -1;
}

TEST(IgcValueMap, EveryTableMatchesItsRuleAndKnownValues)
{
    // A table dropped from the list would otherwise go untested without any failure: the list
    // holds 10 square tables and 20 conversions.
    EXPECT_EQ(AllTables().size(), 30u);
    for (TableCase const& t : AllTables()) {
        SCOPED_TRACE(t.name);
        t.build();
        int const bad = FirstMismatch(t);
        // The message is evaluated only when the check fails, so entry(bad) is never read with bad
        // at -1.
        EXPECT_EQ(bad, -1) << "entry (" << bad / t.n << ", " << bad % t.n << ") is " << t.entry(bad)
                           << ", rule gives " << t.formula(bad / t.n, bad % t.n);
        // These values are written as plain numbers, so they also catch a mistake that the table
        // and the rule might share.
        for (Spot const& p : t.spots)
            EXPECT_TRUE(Same(t.entry(p.r * t.n + p.s), p.expected))
                << "(" << p.r << ", " << p.s << ") is " << t.entry(p.r * t.n + p.s) << ", want " << p.expected;
        // An assertion that stops the test is used here, so one bad row does not produce up to 256
        // failures.
        for (Row const& row : t.rows)
            for (int s = 0; s < t.n; ++s)
                ASSERT_EQ(t.entry(row.r * t.n + s), row.value == Identity ? s : row.value)
                    << "row " << row.r << " column " << s;
        // A second use changes nothing.
        t.build();
        EXPECT_EQ(FirstMismatch(t), -1);
    }
}

// The DS228 x DS228 tables against exact rational arithmetic: the fused
// evaluation may fall one short only where the exact value is an integer.
TEST(IgcValueMap, DS228ProductAndQuotientAgreeWithExactArithmeticUpToDoubleRounding)
{
    // The loops read Array_ directly, so both tables must be built first.
    IgcMulDS228();
    IgcDivDS228();
    int mulShort = 0, divShort = 0;
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            SCOPED_TRACE(::testing::Message() << "(" << i << ", " << j << ")");
            // x = num/den exactly, den > 0.
            auto check = [](int got, int64_t num, int64_t den, int& shortCount) {
                // Integer division in C++ cuts toward zero, so negative numerators need their own
                // branch to round down. For num = -1 and den = 200 it gives -(200 / 200) = -1,
                // where plain division would give 0.
                int64_t const fl = num >= 0 ? num / den : -((-num + den - 1) / den);
                int64_t const exact = fl <= 0 ? 0 : fl >= 255 ? 255 : fl;
                bool const integral = num % den == 0;
                if (got == exact)
                    return;
                // The one difference accepted is a result one too low where the exact value is a
                // whole number strictly between 0 and 255. At (0, 153) the exact value is (-28 *
                // 125 + 5700) / 200 = 11, and the table holds 10.
                EXPECT_TRUE(integral && got == exact - 1 && exact > 0 && exact < 255)
                    << "got " << got << ", exact " << exact;
                ++shortCount;
            };
            // product: (i-28)(j-28)/200 + 28.5 = ((i-28)(j-28) + 5700) / 200
            check(IgcMulDS228::Array_[i * 256 + j], int64_t(i - 28) * (j - 28) + 5700, 200, mulShort);
            // quotient: 200(j-28)/(i-28) + 28.5; divisor zero means q = 1.5
            if (i != 28) {
                int64_t const d = i - 28;
                // Both terms are put over 2 * d, with 57 / 2 standing for 28.5. For i = 128 and j
                // = 78 that is 25700 / 200 = 128.5, which rounds down to 128.
                int64_t num = 400 * int64_t(j - 28) + 57 * d, den = 2 * d;
                // For i below 28 the divisor is negative. Negating both parts keeps the value and
                // gives check the positive den it relies on.
                if (den < 0)
                    num = -num, den = -den;
                check(IgcDivDS228::Array_[i * 256 + j], num, den, divShort);
            } else {
                EXPECT_EQ(IgcDivDS228::Array_[i * 256 + j], 255);
            }
        }
    }
    // A table built with exact integers would pass the loop but fail here, so this pins the
    // floating-point evaluation itself.
    EXPECT_GT(mulShort, 0);  // (0, 153) at least
}

TEST(IgcValueMap, PrecisionConstants)
{
    double const e = IgcMathSignificant();
    EXPECT_EQ(e, std::ldexp(1.0, -52));
    EXPECT_EQ(e, 2.220446049250313e-16);
    // The bit count is one less than the 52 in the exponent above, so the two cannot be derived
    // from each other without that step.
    EXPECT_EQ(IgcMathSignificantBits(), 51);
    // This is the square root of the first constant, since 2^-26 times itself is 2^-52.
    EXPECT_EQ(IgcMathSignificantHalf(), std::ldexp(1.0, -26));
    EXPECT_EQ(IgcMathSignificantHalf(), 1.4901161193847656e-08);
    // The constants are asked for again and the counter must not move, so repeated use starts no
    // table build.
    int const builds = IgcValueMapBuilds_();
    EXPECT_EQ(IgcMathSignificant(), e);
    EXPECT_EQ(IgcMathSignificantBits(), 51);
    EXPECT_EQ(IgcMathSignificantHalf(), std::ldexp(1.0, -26));
    EXPECT_EQ(IgcValueMapBuilds_(), builds);
}

// Threads arriving together at tables not built yet: each table is built
// once, and every thread reads it complete as soon as its handle returns.
TEST(IgcValueMap, ThreadsRacingOnFirstUseBuildEachTableOnce)
{
    // The list is created on this thread, before the workers that share it exist.
    std::vector<TableCase> const& tables = AllTables();
    std::vector<std::vector<double>> expected;
    int unbuilt = 0;
    for (TableCase const& t : tables) {
        // The expected values are computed up front, so the workers spend their time building and
        // reading tables and not on the rules.
        std::vector<double> v(t.size);
        bool any = false;
        for (int k = 0; k < t.size; ++k) {
            v[k] = t.formula(k / t.n, k % t.n);
            any = any || t.entry(k) != 0;
        }
        // Static arrays start as zeros, so a table with only zeros has not been built. Tables
        // filled by earlier tests in the same process are left out of the count.
        unbuilt += !any;  // every built table has a non-zero entry
        expected.push_back(std::move(v));
    }
    // Taken before the threads start, so the difference at the end covers their builds only.
    int const before = IgcValueMapBuilds_();

    constexpr int Threads = 8;
    std::latch start(Threads);
    // Each thread writes only its own element and the main thread checks them after joining, so no
    // lock is needed.
    std::vector<int> wrong(Threads, 0);
    std::vector<std::thread> threads;
    for (int n = 0; n < Threads; ++n) {
        threads.emplace_back([&, n] {
            // No thread goes on until all eight have arrived, which makes their first build calls
            // overlap as far as possible.
            start.arrive_and_wait();
            for (std::size_t i = 0; i < tables.size(); ++i) {
                // The starting points are 5 tables apart and wrap at 30, so threads 0 and 6 both
                // begin at table 0, and threads 1 and 7 at table 5. These pairs collide on the
                // same first build while the others start elsewhere.
                std::size_t const which = (i + n * 5) % tables.size();
                TableCase const& t = tables[which];
                // Another thread may be filling this table right now. The call may return only
                // once the table is complete, because the entries are compared straight
                // afterwards.
                t.build();
                for (int k = 0; k < t.size; ++k)
                    wrong[n] += !Same(t.entry(k), expected[which][k]);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int n = 0; n < Threads; ++n)
        EXPECT_EQ(wrong[n], 0) << "thread " << n;
    // Two threads filling the same table would push the difference above the number of tables that
    // were unbuilt at the start.
    EXPECT_EQ(IgcValueMapBuilds_() - before, unbuilt);
}

}  // namespace
