// Layer records: attribute equality and set bits, effective opacity against
// its formula, layers and layer states letting go of what they hold, the
// flattener's teardown under failing entries, window ports.

#include "ImfCore/ImfFlattener.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayer.h"
#include "ImfCore/ImfLayerStateList.h"
#include "ImfCore/ImfWindowPort.h"

#include "Igc/IgcException.h"
#include "ImfStateTestKit.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsPixelValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the record types by changing one field or bit at a time from a known base, and by
// comparing reference counts before and after something is let go. The components of Mask all
// differ, so reading the wrong one shows up. Entry and Port are small subclasses that make
// teardown visible: Entry logs its id when deleted and can throw from release_, and Port holds a
// raster whose buffer count can be watched. Counts are taken as baselines first, so the tests rely
// on differences and not on absolute numbers.
ImfColor const Mask(10, 20, 30, 40, 50, 60, 70, 80);

ImfLayerAttr Attr(ImfColor mask = Mask)
{
    return ImfLayerAttr(200, 100, IgcXY(3, -4), mask, true, false, true);
}

// The mask's r, g and b are skipped, but its inks and alpha are compared. A colour changed through
// ImfColor::rgb can therefore still make two attributes differ, because that call derives new
// inks.
TEST(ImfLayerAttr, EqualityIgnoresTheMaskColoursRgbOnly)
{
    ImfLayerAttr const a = Attr();
    EXPECT_TRUE(a == Attr(ImfColor(99, 98, 97, 40, 50, 60, 70, 80)));
    struct Case {
        char const* name;
        std::function<ImfLayerAttr()> other;
    };
    // The getter and the setter share a name; the parameter type here is what picks the bool
    // setter from the overloads.
    auto withBit = [](void (ImfLayerAttr::*set)(bool)) {
        return [set] {
            ImfLayerAttr b = Attr();
            (b.*set)(true);
            return b;
        };
    };
    Case const cases[] = {
        {"opacity", [] { return ImfLayerAttr(201, 100, IgcXY(3, -4), Mask, true, false, true); }},
        {"view opacity", [] { return ImfLayerAttr(200, 101, IgcXY(3, -4), Mask, true, false, true); }},
        {"x", [] { return ImfLayerAttr(200, 100, IgcXY(2, -4), Mask, true, false, true); }},
        {"y", [] { return ImfLayerAttr(200, 100, IgcXY(3, 4), Mask, true, false, true); }},
        {"cyan", [] { return Attr(ImfColor(10, 20, 30, 41, 50, 60, 70, 80)); }},
        {"magenta", [] { return Attr(ImfColor(10, 20, 30, 40, 51, 60, 70, 80)); }},
        {"yellow", [] { return Attr(ImfColor(10, 20, 30, 40, 50, 61, 70, 80)); }},
        {"black", [] { return Attr(ImfColor(10, 20, 30, 40, 50, 60, 71, 80)); }},
        {"alpha", [] { return Attr(ImfColor(10, 20, 30, 40, 50, 60, 70, 81)); }},
        {"use mask", [] { return ImfLayerAttr(200, 100, IgcXY(3, -4), Mask, false, false, true); }},
        {"use inverted", [] { return ImfLayerAttr(200, 100, IgcXY(3, -4), Mask, true, true, true); }},
        {"view inverted", [] { return ImfLayerAttr(200, 100, IgcXY(3, -4), Mask, true, false, false); }},
        {"mask colour set", withBit(&ImfLayerAttr::maskColorIsSet)},
        {"use mask set", withBit(&ImfLayerAttr::useMaskIsSet)},
        {"use inverted set", withBit(&ImfLayerAttr::useInvertedIsSet)},
        {"view inverted set", withBit(&ImfLayerAttr::viewInvertedIsSet)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders are tried, so a comparison that looks at a field from one side only would
        // fail.
        EXPECT_FALSE(a == c.other());
        EXPECT_FALSE(c.other() == a);
    }
}

TEST(ImfLayerAttr, EachSetterWritesItsOwnBitAndLeavesTheOthers)
{
    struct Case {
        void (ImfLayerAttr::*set)(bool);
        uint32_t bit;
    };
    Case const cases[] = {{&ImfLayerAttr::maskColorIsSet, 1u << 31},
                          {&ImfLayerAttr::useMaskIsSet, 1u << 30},
                          {&ImfLayerAttr::useInvertedIsSet, 1u << 29},
                          {&ImfLayerAttr::viewInvertedIsSet, 1u << 28}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bit);
        // Start from every pattern of the other three bits.
        for (uint32_t others = 0; others < 16; ++others) {
            ImfLayerAttr a;
            uint32_t start = 0;
            // Shifting a flag down by 28 turns bits 31 to 28 into 8, 4, 2 and 1, so the loop
            // counter works as a mask of the four flags. The flag under test is left out of the
            // start value, which makes the later checks exact.
            for (Case const& o : cases)
                if (o.bit != c.bit && (others & (o.bit >> 28)) != 0) {
                    (a.*o.set)(true);
                    start |= o.bit;
                }
            ASSERT_EQ(a.setBits(), start);
            (a.*c.set)(true);
            EXPECT_EQ(a.setBits(), start | c.bit);
            (a.*c.set)(true);
            // Setting the bit again must change nothing; toggling or adding the bit would fail
            // here.
            EXPECT_EQ(a.setBits(), start | c.bit);
            (a.*c.set)(false);
            EXPECT_EQ(a.setBits(), start);
        }
    }
    ImfLayerAttr u;
    u.useMaskIsSet(true);
    EXPECT_TRUE(u.useMaskIsSet());
    EXPECT_FALSE(u.maskColorIsSet() || u.useInvertedIsSet() || u.viewInvertedIsSet());
}

TEST(ImfLayerAttr, EffectiveOpacityIsTheProductInTheEightBitMap)
{
    auto eff = [](int o, int v) {
        return ImfLayerAttr(o, v, IgcXY(), ImfColor(), false, false, false).effectiveOpacity();
    };
    EXPECT_EQ(eff(255, 128), 128);
    EXPECT_EQ(eff(128, 128), 64);
    for (int v : {0, 1, 128, 255})
        EXPECT_EQ(eff(0, v), 0) << v;
    // All 65536 pairs are tried. The quotient is rounded to nearest: 1 * 127 gives 254 / 255 = 0,
    // while 1 * 128 gives 255 / 255 = 1.
    for (int o = 0; o < 256; ++o)
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(eff(o, v), (o * v + 127) / 255) << o << " " << v;
    // Outside 0..255 an opacity counts as its nearest end.
    EXPECT_EQ(eff(300, 128), 128);
    EXPECT_EQ(eff(-5, 255), 0);
}

TEST(ImfColor, GettersReadEachField)
{
    ImfColor const c = Mask;
    EXPECT_EQ(std::vector<int>({c.r(), c.g(), c.b(), c.c(), c.m(), c.y(), c.k(), c.a()}),
              std::vector<int>({10, 20, 30, 40, 50, 60, 70, 80}));
    // The top value must come back as 255; read through a signed byte it would be -1.
    EXPECT_EQ(ImfColor(0, 0, 0, 0, 0, 0, 0, 255).a(), 255);
}

TEST(ImfLayer, ALayerLetsGoOfItsImageAndLeavesItsList)
{
    ImfImage::Ptr const img =
        ImfImage::Create(IrsPixelValue(IrsPixelType(Irs::BW), 200, 9, 0, 0, 0), IgcRect(IgcXY(0, 0), IgcXY(4, 4)));
    int32_t const hard = img->hardCount();
    // This list links the layers without holding references, unlike ImfLayerList. It is declared
    // outside the block so that it outlives them: they die with their local handles and must
    // unlink themselves, or the list would point at freed layers.
    IgcDq<ImfLayer, ImfLayer_d_cmp, ImfLayer_d> list;
    {
        ImfLayer::Ptr const a = new ImfLayer(img, Attr());
        ImfLayer::Ptr const b = new ImfLayer(img, ImfLayerAttr());
        list.addTail(a.get());
        list.addTail(b.get());
        EXPECT_EQ(img->hardCount(), hard + 2);
        EXPECT_EQ(a->image().get(), img.get());
        EXPECT_TRUE(a->attr() == Attr());
    }
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(img->hardCount(), hard);
}

TEST(ImfLayerState, DestroyAndTheDestructorLetGoOfTheState)
{
    ImfTestLeafPtr const s = new ImfTestLeaf(IgcXY(8, 8));
    int32_t const hard = s->hardCount();
    {
        ImfLayerState::Ptr const ls = new ImfLayerState(s, Attr());
        EXPECT_EQ(s->hardCount(), hard + 1);
        EXPECT_TRUE(ls->attr() == Attr());
        // destroy drops the state while the layer state itself is still alive, so the count falls
        // before the block ends.
        ls->destroy();
        EXPECT_EQ(s->hardCount(), hard);
        EXPECT_TRUE(ls->state().isNull());
    }
    {
        ImfLayerState::Ptr const ls = new ImfLayerState(s, Attr());
        // Exactly one more than the baseline also shows that the first block's destructor, running
        // after destroy, did not release the state a second time.
        EXPECT_EQ(s->hardCount(), hard + 1);
    }
    EXPECT_EQ(s->hardCount(), hard);
}

TEST(ImfLayerKey, AKeyIsAListOfIndicesThatOwnsItsNodes)
{
    ImfLayerKey k;
    k.addTail(2);
    k.addTail(0);
    std::vector<int> seen;
    for (int v : k)
        seen.push_back(v);
    EXPECT_EQ(seen, std::vector<int>({2, 0}));
}

// An entry that records its deletion and may fail its release.
class Entry : public ImfLayerListDeepHanger {
public:
    // The log is kept by reference, so the vector must outlive the entry. An empty fail means that
    // the release succeeds.
    Entry(int id, std::vector<int>& deleted, std::function<void()> fail) : id_(id), deleted_(deleted), fail_(fail) {}
    ~Entry() override { deleted_.push_back(id_); }
    void release_() override
    {
        if (fail_)
            fail_();
    }

private:
    int id_;
    std::vector<int>& deleted_;
    std::function<void()> fail_;
};

// A throwing release must not stop the teardown: the remaining entries are still released and
// deleted, and only then does the first failure travel on. Later ones are dropped, so "two" and
// "three" together give "two".
TEST(ImfFlattener, EveryEntryIsDeletedAndTheFirstFailureThrownOn)
{
    // Returns a callable, so the exception is created when the entry is released and not while the
    // table is built.
    auto raise = [](char const* text) { return [text] { IgcThrow(new IgcEx_LogicError(text, IGC_WHERE)); }; };
    struct Case {
        char const* name;
        std::vector<std::function<void()>> fails;
        char const* thrown;
    };
    std::vector<Case> const cases = {
        {"none", {nullptr, nullptr, nullptr}, nullptr},
        {"the first", {raise("one"), nullptr, nullptr}, "one"},
        {"a middle one", {nullptr, raise("two"), nullptr}, "two"},
        {"two of them", {nullptr, raise("two"), raise("three")}, "two"},
        {"all", {raise("one"), raise("two"), raise("three")}, "one"},
        {"not an engine failure", {nullptr, [] { throw 7; }, raise("three")}, "int"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> deleted;
        std::string got = "none";
        try {
            // f dies at the end of the try block, so the failures come out of its destructor. That
            // destructor has to allow exceptions, since destructors are noexcept by default and a
            // throw would end the program.
            ImfFlattener f;
            for (std::size_t i = 0; i < c.fails.size(); ++i)
                f.q().addTail(new Entry(int(i), deleted, c.fails[i]));
        } catch (IgcException* e) {
            // Engine exceptions are thrown as pointers. hold takes over the thrown reference until
            // the handler ends, and the text is copied into got before that.
            IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
            got = e->what();
        } catch (int) {
            got = "int";
        }
        // Deletion runs from front to back and includes the entries whose release threw.
        EXPECT_EQ(deleted, std::vector<int>({0, 1, 2}));
        if (c.thrown == nullptr)
            EXPECT_EQ(got, "none");
        else
            EXPECT_NE(got.find(c.thrown), std::string::npos) << got;
    }
}

// A port of the test: flush and scale only.
class Port : public ImfWindowPort {
public:
    explicit Port(IrsRas const& r) { ras(r); }
    void flush() override { ++flushes; }
    double scale() const override { return 0.5; }
    int flushes = 0;
};

TEST(ImfWindowPort, APortShowsItsRasterAndReleasesItsBuffer)
{
    IrsRas const r =
        IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(4, 2)), 0.5), nullptr);
    int32_t const count = r.bufRawConst()->refCount();
    ImfWindowPort* const p = new Port(r);
    EXPECT_EQ(p->ras().bufRawConst(), r.bufRawConst());
    // One more reference on the same buffer shows that the port shares the pixels and does not
    // copy them.
    EXPECT_EQ(r.bufRawConst()->refCount(), count + 1);
    p->flush();
    EXPECT_EQ(p->scale(), 0.5);
    // The port is deleted through its base pointer, so the count returns to the baseline only if
    // the base destructor is virtual and lets the raster go.
    delete p;
    EXPECT_EQ(r.bufRawConst()->refCount(), count);
}

}  // namespace
