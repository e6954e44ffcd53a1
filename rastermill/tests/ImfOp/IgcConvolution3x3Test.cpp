// The kernel catalogue against its published table, the factories' default
// selections, and the text form.

#include "ImfOp/IgcConvolution3x3.h"

#include <gtest/gtest.h>

#include <locale>
#include <set>
#include <sstream>
#include <string>

namespace {

using K = IgcConvolution3x3;

// Each row carries a captureless lambda converted to a plain function pointer, so the table holds
// no kernels and the tests ask the factory itself. The weights are written as three image rows,
// which the checks map onto k[0..2], k[3..5] and k[6..8].
struct Row {
    char const* name;
    K const& (*get)();
    int above[3], here[3], below[3];
    int divisor;
};

// The catalogue as published: rows y - 1, y, y + 1 and the divisor.
Row const Catalogue[] = {
    {"Blur", []() -> K const& { return K::Blur(); }, {0, 1, 0}, {1, 4, 1}, {0, 1, 0}, 8},
    {"BlurMore", []() -> K const& { return K::BlurMore(); }, {1, 2, 1}, {2, 2, 2}, {1, 2, 1}, 14},
    {"Sharpen", []() -> K const& { return K::Sharpen(); }, {0, -1, 0}, {-1, 8, -1}, {0, -1, 0}, 4},
    {"SharpenMore", []() -> K const& { return K::SharpenMore(); }, {-1, -1, -1}, {-1, 12, -1}, {-1, -1, -1}, 4},
    {"Despeckle", []() -> K const& { return K::Despeckle(); }, {0, 1, 0}, {1, 4, 1}, {0, 1, 0}, 8},
    {"HP0", []() -> K const& { return K::HighPass(0); }, {-1, -1, -1}, {-1, 9, -1}, {-1, -1, -1}, 1},
    {"HP1", []() -> K const& { return K::HighPass(1); }, {0, -1, 0}, {-1, 5, -1}, {0, -1, 0}, 1},
    {"HP2", []() -> K const& { return K::HighPass(2); }, {1, -2, 1}, {-2, 5, -2}, {1, -2, 1}, 1},
    {"HP3", []() -> K const& { return K::HighPass(3); }, {0, -1, 0}, {-1, 20, -1}, {0, -1, 0}, 16},
    {"LP0", []() -> K const& { return K::LowPass(0); }, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 9},
    {"LP1", []() -> K const& { return K::LowPass(1); }, {1, 1, 1}, {1, 2, 1}, {1, 1, 1}, 10},
    {"LP2", []() -> K const& { return K::LowPass(2); }, {1, 1, 1}, {1, 4, 1}, {1, 1, 1}, 12},
    {"LP3", []() -> K const& { return K::LowPass(3); }, {1, 1, 1}, {1, 12, 1}, {1, 1, 1}, 20},
    {"LPGauss", []() -> K const& { return K::LowPass(4); }, {1, 2, 1}, {2, 4, 2}, {1, 2, 1}, 16},
    {"LAP1", []() -> K const& { return K::LaplacianEdge(0); }, {0, -1, 0}, {-1, 4, -1}, {0, -1, 0}, 1},
    {"LAP2", []() -> K const& { return K::LaplacianEdge(1); }, {-1, -1, -1}, {-1, 8, -1}, {-1, -1, -1}, 1},
    {"LAP3", []() -> K const& { return K::LaplacianEdge(2); }, {1, -2, 1}, {-2, 4, -2}, {1, -2, 1}, 1},
    {"LAP DIAG", []() -> K const& { return K::LaplacianEdge(3); }, {-1, 0, -1}, {0, 4, 0}, {-1, 0, -1}, 1},
    {"LAP HORZ", []() -> K const& { return K::LaplacianEdge(4); }, {0, -1, 0}, {0, 2, 0}, {0, -1, 0}, 1},
    {"LAP VERT", []() -> K const& { return K::LaplacianEdge(5); }, {0, 0, 0}, {-1, 2, -1}, {0, 0, 0}, 1},
    {"SD HORZ", []() -> K const& { return K::ShiftDiffer(0); }, {0, -1, 0}, {0, 1, 0}, {0, 0, 0}, 1},
    {"SD VERT", []() -> K const& { return K::ShiftDiffer(1); }, {0, 0, 0}, {-1, 1, 0}, {0, 0, 0}, 1},
    {"SD DIAG", []() -> K const& { return K::ShiftDiffer(2); }, {-1, 0, 0}, {0, 1, 0}, {0, 0, 0}, 1},
    {"EEN", []() -> K const& { return K::EmbossingEffects(0); }, {-1, -1, -1}, {0, 1, 0}, {1, 1, 1}, 1},
    {"EENE", []() -> K const& { return K::EmbossingEffects(1); }, {-1, -1, 0}, {-1, 1, 1}, {0, 1, 1}, 1},
    {"EEE", []() -> K const& { return K::EmbossingEffects(2); }, {-1, 0, 1}, {-1, 1, 1}, {-1, 0, 1}, 1},
    {"EESE", []() -> K const& { return K::EmbossingEffects(3); }, {0, 1, 1}, {-1, 1, 1}, {-1, -1, 0}, 1},
    {"EES", []() -> K const& { return K::EmbossingEffects(4); }, {1, 1, 1}, {0, 1, 0}, {-1, -1, -1}, 1},
    {"EESW", []() -> K const& { return K::EmbossingEffects(5); }, {1, 1, 0}, {1, 1, -1}, {0, -1, -1}, 1},
    {"EEW", []() -> K const& { return K::EmbossingEffects(6); }, {1, 0, -1}, {1, 1, -1}, {1, 0, -1}, 1},
    {"EENW", []() -> K const& { return K::EmbossingEffects(7); }, {0, -1, -1}, {1, 1, -1}, {1, 1, 0}, 1},
    {"GD EEN", []() -> K const& { return K::GradientDirectional(0); }, {-1, -1, -1}, {1, -2, 1}, {1, 1, 1}, 1},
    {"GD EENE", []() -> K const& { return K::GradientDirectional(1); }, {-1, -1, 1}, {-1, -2, 1}, {1, 1, 1}, 1},
    {"GD EEE", []() -> K const& { return K::GradientDirectional(2); }, {-1, 1, 1}, {-1, -2, 1}, {-1, 1, 1}, 1},
    {"GD EESE", []() -> K const& { return K::GradientDirectional(3); }, {1, 1, 1}, {-1, -2, 1}, {-1, -1, 1}, 1},
    {"GD EES", []() -> K const& { return K::GradientDirectional(4); }, {1, 1, 1}, {1, -2, 1}, {-1, -1, -1}, 1},
    {"GD EESW", []() -> K const& { return K::GradientDirectional(5); }, {1, 1, 1}, {1, -2, -1}, {1, -1, -1}, 1},
    {"GD EEW", []() -> K const& { return K::GradientDirectional(6); }, {1, 1, -1}, {1, -2, -1}, {1, 1, -1}, 1},
    {"GD EENW", []() -> K const& { return K::GradientDirectional(7); }, {1, -1, -1}, {1, -2, -1}, {1, 1, 1}, 1},
};

TEST(IgcConvolution3x3, CatalogueMatchesTheTable)
{
    // Holds addresses, so kernels with equal weights count separately. Blur and Despeckle agree in
    // every number, yet must add two entries.
    std::set<K const*> objects;
    for (Row const& row : Catalogue) {
        SCOPED_TRACE(row.name);
        K const& kernel = row.get();
        // The nine weights lie row by row from y - 1 down. For SD VERT, here is {-1, 1, 0}, so
        // k[3] must be -1 and k[4] must be 1.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(kernel.k[i], row.above[i]);
            EXPECT_EQ(kernel.k[3 + i], row.here[i]);
            EXPECT_EQ(kernel.k[6 + i], row.below[i]);
        }
        EXPECT_EQ(kernel.divisor, row.divisor);
        EXPECT_EQ(kernel.offset, 0);
        // A second call has to return the very object of the first, so callers can tell kernels
        // apart by address, as the next test does.
        EXPECT_EQ(&row.get(), &kernel);
        objects.insert(&kernel);
    }
    // Same values (Blur and Despeckle, the two HORZ ...) are still kernels of
    // their own.
    EXPECT_EQ(objects.size(), std::size(Catalogue));
}

// Addresses are compared instead of values, so falling back to some other kernel with the same
// weights would not pass.
TEST(IgcConvolution3x3, ArgumentsOutsideARangeSelectTheFirstKernel)
{
    // HighPass knows 0 to 3, so 7 lies past the end; the next line takes the other side with -1.
    // Both land on HP0.
    EXPECT_EQ(&K::HighPass(7), &K::HighPass(0));
    EXPECT_EQ(&K::HighPass(-1), &K::HighPass(0));
    EXPECT_EQ(&K::LowPass(5), &K::LowPass(0));
    EXPECT_EQ(&K::LaplacianEdge(6), &K::LaplacianEdge(0));
    EXPECT_EQ(&K::LaplacianEdge(-3), &K::LaplacianEdge(0));
    EXPECT_EQ(&K::ShiftDiffer(3), &K::ShiftDiffer(0));
    EXPECT_EQ(&K::EmbossingEffects(8), &K::EmbossingEffects(0));
    EXPECT_EQ(&K::GradientDirectional(-1), &K::GradientDirectional(0));
    EXPECT_EQ(&K::Sharpen(), &K::Sharpen());
}

// A locale that groups thousands: the text must not follow it.
struct Grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The string holds one character of value 3, not the digit: a group size of three, which
    // repeats to the left. 1000 is then written 1,000 and -12345 becomes -12,345.
    std::string do_grouping() const override { return "\3"; }
};

TEST(IgcConvolution3x3, WritesFiveLinesInTheClassicLocale)
{
    std::ostringstream os;
    os << K::EmbossingEffects(0);
    EXPECT_EQ(os.str(), "[-1 -1 -1\n0 1 0\n1 1 1]\n1\n0\n");

    std::ostringstream grouped;
    // The new locale copies the stream's and swaps in the facet. It owns the facet, whose
    // reference count starts at zero, so nothing here deletes it.
    grouped.imbue(std::locale(grouped.getloc(), new Grouping));
    // Only numbers of four digits or more show grouping, and no catalogue weight is that large,
    // hence a kernel made for the purpose.
    grouped << K{{1000, 0, 0, 0, 0, 0, 0, 0, -12345}, 100, 10};
    EXPECT_EQ(grouped.str(), "[1000 0 0\n0 0 0\n0 0 -12345]\n100\n10\n");
    // The operator has to put the locale back after itself. Written directly to the stream, 1000
    // must be grouped again, and its five characters are the tail compared.
    grouped << 1000;
    EXPECT_EQ(grouped.str().substr(grouped.str().size() - 5), "1,000");  // the caller's locale is back
}

TEST(IgcConvolution3x3, ReadsAnyLayoutAndKeepsTheDestinationOnFailure)
{
    // These weights differ from the 1 to 9 sequence in the cases, so an untouched destination can
    // be told from an overwritten one.
    K const before = K::LowPass(4);
    struct Case {
        char const* text;
        bool ok;
        // Set for a wrong or missing bracket. Text that ends early or holds a non-number is only
        // expected to fail.
        bool bad;  // the bad state, beyond a failure
    } const cases[] = {
        {"[1 2 3 4 5 6 7 8 9] 10 11", true, false},
        {"  [1 2 3\n4 5 6\n7 8 9]\n10\n11\n", true, false},
        {"(1 2 3 4 5 6 7 8 9] 10 11", false, true},
        {"[1 2 3 4 5 6 7 8 9) 10 11", false, true},
        {"[1 2 3 4 5 6 7 8 9 10 11", false, true},
        {"[1 2 3 4 5 6 7 8 9] 10", false, false},
        {"[1 2 3 4 x 6 7 8 9] 10 11", false, false},
        {"", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream is(c.text);
        // Each case starts from known weights. In the text with x, four numbers come before the
        // failure, and none of them may show up in the kernel.
        K kernel = before;
        is >> kernel;
        if (c.ok) {
            // Asks for fail() and not good(): the first text ends right after 11, so reading that
            // number reaches the end and sets eofbit even on success.
            EXPECT_FALSE(is.fail());
            EXPECT_EQ(kernel, (K{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, 11}));
        } else {
            EXPECT_TRUE(is.fail());
            if (c.bad) {
                EXPECT_TRUE(is.bad());
            }
            EXPECT_EQ(kernel, before);
        }
    }
}

TEST(IgcConvolution3x3, TextRoundTripsEveryCatalogueKernel)
{
    for (Row const& row : Catalogue) {
        SCOPED_TRACE(row.name);
        std::stringstream s;
        s << row.get();
        // Starts from a value-initialised kernel and not from a copy of the row, so equality has
        // to come from what was read.
        K kernel{};
        s >> kernel;
        EXPECT_FALSE(s.fail());
        EXPECT_EQ(kernel, row.get());
    }
}

}  // namespace
