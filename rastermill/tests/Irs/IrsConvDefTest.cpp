// Conversion plans: the working map, the premultiplied decision, the steps
// the builder picks for chosen pairs, every pair of the table, and the
// build-once rule under concurrent lookups.

#include "Irs/IrsConvDef.h"
#include "../Igc/IgcSleepWatch.h"

#include "Igc/IgcException.h"
#include "Irs/IrsConvColor.h"
#include "Irs/IrsConvCopy.h"
#include "Irs/IrsConvMap.h"
#include "Irs/IrsConvShuffle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using I = Irs;
using PT = Irs::PixelTypeId;

// The message of the engine exception f throws, "" when none.
template <class F>
std::string Caught(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        return e->what();
    }
    return "";
}

constexpr int NotGiven = -1;

struct StepWant {
    IrsConvFP fp;
    char const* name;
    int nComps;  // NotGiven for the kinds that are given only the map
    int map;     // NotGiven for the kinds that are given only the count
    int flags;
};
#define STEP(fp, n, m, f) StepWant{fp, #fp, n, m, f}

struct PlanCase {
    PT dst, src;
    I::Map map;
    int scratch;
    int usesAlpha;
    std::vector<StepWant> steps;
};

}  // namespace

TEST(IrsConvDef, RankOrdersTheMapsWithDS228BelowNormal8)
{
    struct {
        I::Map m;
        int rank;
    } const cases[] = {{I::Normal1, 1}, {I::Normal2, 2},  {I::Normal4, 3},   {I::DS228, 4},     {I::Normal8, 5},
                       {I::Normal16, 6}, {I::MapFloat, 7}, {I::MapDouble, 8}, {I::MapComplex, 9}};
    for (auto const& c : cases) {
        SCOPED_TRACE(I::Str(c.m));
        EXPECT_EQ(IrsConvDef::rank(c.m), c.rank);
        EXPECT_EQ(IrsConvDef::unrank(c.rank), c.m);
    }
}

TEST(IrsConvDefDeathTest, IndexMapsAndStrayRanksStopTheProcess)
{
    auto quiet = [](auto f) {
        return [f] {
            std::fflush(stdout);
            dup2(2, 1);  // the stop reports on standard output
            f();
        };
    };
    EXPECT_DEATH(quiet([] { IrsConvDef::rank(I::MapInd8); })(), "");
    EXPECT_DEATH(quiet([] { IrsConvDef::unrank(0); })(), "");
    EXPECT_DEATH(quiet([] { IrsConvDef::unrank(10); })(), "");
}

TEST(IrsConvDef, WorkingMap)
{
    struct {
        I::Map a, b, want;
    } const cases[] = {
        {I::DS228, I::Normal8, I::Normal8},       {I::Normal8, I::DS228, I::Normal8},
        {I::DS228, I::Normal4, I::DS228},         {I::Normal1, I::Normal1, I::Normal1},
        {I::Normal16, I::Normal2, I::Normal16},   {I::MapFloat, I::MapDouble, I::MapDouble},
        {I::MapComplex, I::MapFloat, I::MapDouble}, {I::Normal1, I::MapComplex, I::MapDouble},
        {I::MapComplex, I::MapComplex, I::MapComplex},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.a)) + " " + I::Str(c.b));
        EXPECT_EQ(IrsConvDef::math(c.a, c.b), c.want);
    }
}

TEST(IrsConvDef, PremultipliedWorking)
{
    struct {
        PT dst, src;
        I::Map w;
        bool want;
    } const cases[] = {
        {I::RGB, I::CMYK, I::Normal8, false},   // CMYK into RGB or grey never
        {I::WB, I::CMYK, I::Normal8, false},    {I::BW16, I::CMYK16, I::Normal16, false},
        {I::CMYK, I::RGB, I::Normal8, false},   // nor RGB into CMYK
        {I::CMYK228, I::BW4, I::DS228, false},  // DS228 across additive flags
        {I::CMYK228, I::BW4, I::Normal8, true}, {I::CMYK, I::BW, I::Normal8, true},
        {I::RGB, I::BW, I::Normal8, true},      {I::RGB, I::RGBU, I::Normal8, false},
        {I::RGBU, I::RGBU, I::Normal8, false},  {I::GenericThree, I::RGB, I::Normal8, true},
        {I::Matte, I::Matte, I::Normal8, false}, {I::Index, I::RGB, I::Normal8, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.dst)) + " from " + I::Str(c.src));
        EXPECT_EQ(IrsConvDef::mathIsPremul(c.dst, c.src, c.w), c.want);
    }
}

// Each plan worked out by hand from the builder's rules.
TEST(IrsConvDef, PlansOfChosenPairs)
{
    constexpr int D = IrsConvStep::ToDest, G = NotGiven;
    PlanCase const cases[] = {
        {I::xRGB, I::RGB, I::Normal8, 0, 0, {STEP(IrsConvCopyNormal8, 3, G, D)}},
        {I::RGB, I::xRGB, I::Normal8, 0, 0, {STEP(IrsConvCopyNormal8, 3, G, D)}},
        {I::RGB, I::RGBU, I::Normal8, 0, 0, {STEP(IrsConvCopyNormal8, 3, G, D)}},
        {I::RGB16, I::RGB, I::Normal16, 0, 0, {STEP(IrsConvMapNormal8ToNormal16, 3, G, D)}},
        {I::RGB, I::RGB16, I::Normal16, 0, 0, {STEP(IrsConvMapNormal16ToNormal8, 3, G, D)}},
        {I::CMYK, I::RGB, I::Normal8, 0, 0, {STEP(IrsConvRGBToCMYK, G, I::Normal8, D)}},
        {I::Matte, I::Matte3A, I::Normal8, 0, 0, {STEP(IrsConvNA3To1, G, I::Normal8, D)}},
        {I::Matte3A, I::MatteInv, I::Normal8, 0, 0, {STEP(IrsConvNA1To3I, G, I::Normal8, D)}},
        {I::MatteInv, I::Matte, I::Normal8, 0, 0, {STEP(IrsConvInvert, 1, I::Normal8, D)}},
        {I::WB, I::BW, I::Normal8, 0, 1, {STEP(IrsConvInvertPre, 1, I::Normal8, D)}},
        {I::WBU, I::BWU, I::Normal8, 0, 0, {STEP(IrsConvInvert, 1, I::Normal8, D)}},
        {I::RGB, I::RGB3A, I::Normal8, 0, 1, {STEP(IrsConvPreRGBAAAToRGB, G, I::Normal8, D)}},
        {I::Matte, I::MatteD, I::MapDouble, 0, 0, {STEP(IrsConvMapDoubleToNormal8, 1, G, D)}},
        {I::CMYK228, I::CMYK, I::Normal8, 0, 0, {STEP(IrsConvMapNormal8ToDS228, 4, G, D)}},
        // Later steps fit the destination row, so the chain starts there.
        {I::BGR16,
         I::BW,
         I::Normal16,
         0,
         0,
         {STEP(IrsConvMapNormal8ToNormal16, 1, G, D), STEP(IrsConvBWToRGB, G, I::Normal16, D),
          STEP(IrsConvSwapRB, G, I::Normal16, D)}},
        // The working map is not the destination's: the scratch row first.
        {I::RGB,
         I::BW16,
         I::Normal16,
         3,
         0,
         {STEP(IrsConvBWToRGB, G, I::Normal16, 0), STEP(IrsConvMapNormal16ToNormal8, 3, G, D)}},
        {I::RGB,
         I::BGR16,
         I::Normal16,
         3,
         0,
         {STEP(IrsConvSwapRB, G, I::Normal16, 0), STEP(IrsConvMapNormal16ToNormal8, 3, G, D)}},
        // Four inks do not fit a one-ink pixel.
        {I::KOnly,
         I::RGB,
         I::Normal8,
         4,
         0,
         {STEP(IrsConvRGBToCMYK, G, I::Normal8, 0), STEP(IrsConvContractKOnly, G, I::Normal8, D)}},
        {I::BW,
         I::CMYK228,
         I::Normal8,
         4,
         0,
         {STEP(IrsConvMapDS228ToNormal8, 4, G, 0), STEP(IrsConvCMYKToBW_Normal8, G, I::Normal8, D)}},
        // A wider generic source would end in the scratch row: a copy
        // carries its first component into the destination.
        {I::GenericOne2,
         I::GenericTwo1,
         I::Normal2,
         2,
         0,
         {STEP(IrsConvMapNormal1ToNormal2, 2, G, 0), STEP(IrsConvCopyNormal2, 1, G, D)}},
        {I::BGRU,
         I::YMCK228U,
         I::Normal8,
         4,
         0,
         {STEP(IrsConvMapDS228ToNormal8, 4, G, 0), STEP(IrsConvSwapCY, G, I::Normal8, 0),
          STEP(IrsConvCMYKToRGB_Normal8, G, I::Normal8, D), STEP(IrsConvSwapRB, G, I::Normal8, D)}},
    };
    for (PlanCase const& c : cases) {
        SCOPED_TRACE(std::string(I::Str(c.dst)) + " from " + I::Str(c.src));
        IrsConvDef const& d = IrsConvFindDef(c.dst, c.src);
        EXPECT_EQ(d.map, c.map);
        EXPECT_EQ(d.scratchComps, c.scratch);
        EXPECT_EQ(d.usesAlpha, c.usesAlpha);
        ASSERT_EQ(d.nSteps, int(c.steps.size()));
        for (int k = 0; k < d.nSteps; ++k) {
            StepWant const& w = c.steps[size_t(k)];
            SCOPED_TRACE(w.name);
            EXPECT_EQ(d.steps[k].fp, w.fp);
            if (w.nComps != NotGiven) {
                EXPECT_EQ(d.steps[k].arg.nComps, w.nComps);
            }
            if (w.map != NotGiven) {
                EXPECT_EQ(d.steps[k].arg.map, I::Map(w.map));
            }
            EXPECT_EQ(d.steps[k].flags, w.flags);
        }
        // Found again without building.
        int const built = IrsConvDefsBuilt();
        EXPECT_EQ(&IrsConvFindDef(c.dst, c.src), &d);
        EXPECT_EQ(IrsConvDefsBuilt(), built);
    }
}

TEST(IrsConvDef, IdsOutsideTheTableAreRefused)
{
    for (auto [d, s] : {std::pair{I::RGB, I::NoPixelTypeId}, std::pair{I::NoPixelTypeId, I::RGB},
                        std::pair{I::RGB, I::MaxPixelTypeId}, std::pair{I::MaxPixelTypeId, I::RGB}})
        EXPECT_EQ(Caught([d = d, s = s] { IrsConvFindDef(d, s); }), "Internal Logic Error: Unexpected IrsPixeltype");
}

// Every pair of non-indexed types (index maps have no rank) is built or
// refused by a selector, which stores nothing; every plan stored ends in the
// destination row, and a step leaves the scratch row for good.
TEST(IrsConvDef, EveryPairOfTheTable)
{
    std::set<std::string> const selectorFailures = {
        "Internal Logic Error: No Map Function Found", "Internal Logic Error: No Colorspace Transform",
        "Unsupported: Unexpected Irs::Map"};
    auto exotic = [](PT t) { return I::MapOf(t) == I::MapFloat || I::MapOf(t) == I::MapComplex; };
    int built = 0;
    std::map<std::string, int> failures;
    for (int d = 1; d < I::MaxPixelTypeId; ++d) {
        for (int s = 1; s < I::MaxPixelTypeId; ++s) {
            PT const dst = PT(d), src = PT(s);
            if (I::IsIndexedOf(dst) || I::IsIndexedOf(src))
                continue;
            SCOPED_TRACE(std::string(I::Str(dst)) + " from " + I::Str(src));
            std::string const what = Caught([&] { IrsConvFindDef(dst, src); });
            IrsConvDef const* const def = IrsConvDefEntry(dst, src).load(std::memory_order_acquire);
            if (!what.empty()) {
                EXPECT_TRUE(selectorFailures.count(what)) << what;
                EXPECT_EQ(def, nullptr);
                ++failures[what];
                // A pair without a plan or a colour step between mapped types.
                PT const ed = IrsConvEffPixelType(dst), es = IrsConvEffPixelType(src);
                if (!exotic(dst) && !exotic(src)) {
                    EXPECT_EQ(what, "Internal Logic Error: No Colorspace Transform");
                }
                if (what.find("Colorspace") != std::string::npos) {
                    EXPECT_NE(I::GroupOf(ed), I::GroupOf(es));
                }
                continue;
            }
            ++built;
            ASSERT_NE(def, nullptr);
            ASSERT_GE(def->nSteps, 1);
            ASSERT_LE(def->nSteps, 6);
            EXPECT_EQ(def->map, IrsConvDef::math(I::MapOf(dst), I::MapOf(src)));
            EXPECT_NE(def->steps[def->nSteps - 1].flags & IrsConvStep::ToDest, 0);
            bool reached = false;
            for (int k = 0; k < def->nSteps; ++k) {
                EXPECT_NE(def->steps[k].fp, nullptr);
                bool const toDest = def->steps[k].flags & IrsConvStep::ToDest;
                EXPECT_FALSE(reached && !toDest) << "step " << k << " back into scratch";
                reached = reached || toDest;
                if (!toDest) {
                    EXPECT_GT(def->scratchComps, 0);
                }
            }
        }
    }
    int const pairs = (I::MaxPixelTypeId - 1 - 5) * (I::MaxPixelTypeId - 1 - 5);
    int failed = 0;
    for (auto const& [what, n] : failures)
        failed += n;
    EXPECT_EQ(built + failed, pairs);
    EXPECT_EQ(IrsConvDefsBuilt(), built);
    // A refused pair is tried again, and refused again.
    EXPECT_EQ(Caught([] { IrsConvFindDef(I::RGB, I::GenericThree); }),
              "Internal Logic Error: No Colorspace Transform");
    EXPECT_EQ(Caught([] { IrsConvFindDef(I::Matte, I::MatteF); }), "Internal Logic Error: No Map Function Found");
    EXPECT_EQ(Caught([] { IrsConvFindDef(I::MatteF, I::MatteF); }), "Unsupported: Unexpected Irs::Map");
    EXPECT_EQ(IrsConvDefsBuilt(), built);
}

// Two threads ask for the same new pair while the lock is held: both wait,
// one builds, the other finds the entry set under the lock.
TEST(IrsConvDef, ConcurrentLookupsBuildOnce)
{
    IrsConvDef const* got[2] = {nullptr, nullptr};
    ASSERT_EQ(IrsConvDefEntry(I::CMYK16, I::RGB16).load(), nullptr);
    std::thread threads[2];
    {
        IgcMutexLocker hold(IrsConvDefMut);
        for (int k = 0; k < 2; ++k)
            threads[k] = std::thread([&got, k] {
                IgcSleepWatch::Watch();
                got[k] = &IrsConvFindDef(I::CMYK16, I::RGB16);
            });
        // Both sleep at the lock.
        EXPECT_TRUE(IgcSleepWatch::AwaitSleeps(2));
        EXPECT_EQ(IrsConvDefsBuilt(), 0);
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(IrsConvDefsBuilt(), 1);
    EXPECT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(got[0], IrsConvDefEntry(I::CMYK16, I::RGB16).load());
}
