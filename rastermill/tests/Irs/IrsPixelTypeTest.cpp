#include "Irs/IrsPixelType.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBufSolid.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>

namespace {

using I = Irs;
using PT = Irs::PixelTypeId;
using T = IrsPixelType;

template <class F>
IgcSmartPointerConst<IgcException> Caught(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        return IgcAdopt(e);
    }
    return nullptr;
}

void ExpectUnsupported(IgcSmartPointerConst<IgcException> const& e, std::string const& message)
{
    ASSERT_TRUE(e) << "no exception, expected " << message;
    EXPECT_NE(dynamic_cast<IgcEx_Unsupported const*>(e.get()), nullptr);
    EXPECT_EQ(std::string(e->what()), "Unsupported: " + message);
}

std::string Name(PT id) { return I::Str(id); }
PT Named(std::string const& name) { return I::PixelTypeIdFromStr(name.c_str()); }

bool EndsWith(std::string const& s, std::string const& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}
bool StartsWith(std::string const& s, std::string const& head) { return s.compare(0, head.size(), head) == 0; }

std::string Strip(std::string const& s, std::string const& tail) { return s.substr(0, s.size() - tail.size()); }

// The names' depth suffixes, by data type (the 8-bit member has none).
constexpr char const* DepthSuffix[] = {"1", "2", "4", "", "16", "F", "D", "C"};

// The depth suffix of a run member in the map; null for a map without one.
char const* MapSuffix(int m)
{
    switch (m) {
    case I::Normal1: return "1";
    case I::Normal2: return "2";
    case I::Normal4: return "4";
    case I::Normal8: return "";
    case I::Normal16: return "16";
    case I::MapFloat: return "F";
    case I::MapDouble: return "D";
    case I::MapComplex: return "C";
    default: return nullptr;
    }
}

// Every pixel type, NoPixelTypeId included.
template <class F>
void ForAllTypes(F&& f)
{
    for (int i = 0; i < I::MaxPixelTypeId; ++i) {
        SCOPED_TRACE(Name(PT(i)));
        f(PT(i));
    }
}

// Result of a change that may throw: the new id, or the message.
struct Outcome {
    PT id = I::NoPixelTypeId;
    std::string error;
};

template <class F>
Outcome Attempt(F&& f)
{
    PT id = I::NoPixelTypeId;
    auto e = Caught([&] { id = f(); });
    if (e) {
        EXPECT_NE(dynamic_cast<IgcEx_Unsupported const*>(e.get()), nullptr);
        std::string what = e->what();
        EXPECT_TRUE(StartsWith(what, "Unsupported: ")) << what;
        return {I::NoPixelTypeId, what.substr(13)};
    }
    return {id, ""};
}

// A change applied to a copy; a failed change must leave the id alone.
template <class F>
Outcome Change(PT from, F&& change)
{
    T t(from);
    Outcome o = Attempt([&] {
        change(t);
        return t.id();
    });
    if (!o.error.empty()) {
        EXPECT_EQ(t.id(), from) << "changed by a failed " << o.error;
    }
    return o;
}

void ExpectOutcome(Outcome const& got, Outcome const& want)
{
    EXPECT_EQ(got.error, want.error);
    if (want.error.empty()) {
        EXPECT_EQ(Name(got.id), Name(want.id));
    }
}

// ---- Reference rules, written from the names -------------------------------

// The same type in another map: the plain member of the group's main family
// at the map's suffix, with the twin suffix that carries over.
Outcome InMapByName(PT t, int m)
{
    if (m == I::MapOf(t))
        return {t, ""};
    std::string const name = Name(t);
    std::string stem, twin;
    switch (I::GroupOf(t)) {
    case I::CG_RGB:
        stem = "RGB";
        twin = EndsWith(name, "U") ? "U" : "";
        break;
    case I::CG_CMYK:
        stem = "CMYK";
        twin = EndsWith(name, "U") ? "U" : "";
        break;
    case I::CG_Matte:
        stem = "Matte";
        twin = EndsWith(name, "Inv") ? "Inv" : "";
        break;
    case I::CG_Mono: stem = StartsWith(name, "BW") ? "BW" : "WB"; break;
    default: return {I::NoPixelTypeId, "Unexpected Irs::ColorGroup"};
    }
    if (t == I::NoPixelTypeId)
        twin = "U";  // its row says not premultiplied
    std::string suffix;
    if (m == I::DS228)
        suffix = stem == "CMYK" ? "228" : "";
    else if (char const* s = MapSuffix(m))
        suffix = s;
    else
        return {I::NoPixelTypeId, "Unexpected Irs::Map"};
    PT const r = Named(stem + suffix + twin);
    EXPECT_NE(r, I::NoPixelTypeId) << stem + suffix + twin;
    return {r, ""};
}

// The twins: the name with the suffix added or removed, when that names a type.
PT TwinByName(PT t, std::string const& suffix)
{
    std::string const name = Name(t);
    if (t == I::NoPixelTypeId)
        return I::NoPixelTypeId;
    return EndsWith(name, suffix) ? Named(Strip(name, suffix)) : Named(name + suffix);
}

// ---- Tests -----------------------------------------------------------------

// Rows given in full, read through the pixel type.
TEST(IrsPixelType, TellingRowsInFull)
{
    struct Row {
        PT id;
        I::ColorGroup group;
        PT invertedId, swapPremulId, baseId, assocAlphaId;
        int depthLog2, bits;
        bool isInverted, alphaOK, isPremul, isAdditive, isGeneric, isIndexed;
        int numComps, numCompsUsed;
        I::CompDefId comps[6];
    };
    // clang-format off
    Row const rows[] = {
        {I::NoPixelTypeId, I::CG_RGB, I::NoPixelTypeId, I::NoPixelTypeId, I::NoPixelTypeId, I::NoPixelTypeId, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
        {I::MatteInv, I::CG_Matte, I::Matte, I::NoPixelTypeId, I::Matte, I::Matte, 3, 8, 1, 0, 0, 1, 0, 0, 1, 1, {I::IdMatte8}},
        {I::Matte3AInv, I::CG_Matte, I::Matte3A, I::NoPixelTypeId, I::Matte3A, I::Matte, 3, 24, 1, 0, 0, 1, 0, 0, 3, 3, {I::IdMatte8, I::IdMatte8, I::IdMatte8}},
        {I::RGB16U, I::CG_RGB, I::NoPixelTypeId, I::RGB16, I::RGB16, I::Matte16, 4, 48, 0, 1, 0, 1, 0, 0, 3, 3, {I::IdRGB_R16, I::IdRGB_G16, I::IdRGB_B16}},
        {I::RGB3A, I::CG_RGB, I::NoPixelTypeId, I::RGB3AU, I::RGB3A, I::Matte3A, 3, 24, 0, 1, 1, 1, 0, 0, 3, 3, {I::IdRGB_R8, I::IdRGB_G8, I::IdRGB_B8}},
        {I::xBGR, I::CG_RGB, I::NoPixelTypeId, I::xBGRU, I::xBGR, I::Matte, 3, 32, 0, 1, 1, 1, 0, 0, 4, 3, {I::IdPad8, I::IdRGB_B8, I::IdRGB_G8, I::IdRGB_R8}},
        {I::YMCK228, I::CG_CMYK, I::NoPixelTypeId, I::YMCK228U, I::YMCK228, I::Matte, 3, 32, 0, 1, 1, 0, 0, 0, 4, 4, {I::IdYMCK228_Y, I::IdYMCK228_M, I::IdYMCK228_C, I::IdYMCK228_K}},
        {I::KOnlyU, I::CG_CMYK, I::NoPixelTypeId, I::KOnly, I::KOnly, I::Matte, 3, 8, 0, 1, 0, 0, 0, 0, 1, 1, {I::IdCMYK_K8}},
        {I::Index4, I::CG_Index, I::NoPixelTypeId, I::NoPixelTypeId, I::Index4, I::Matte4, 2, 4, 0, 0, 0, 0, 0, 1, 1, 1, {I::IdIndex4}},
        {I::GenericThreeD, I::CG_Pure, I::NoPixelTypeId, I::NoPixelTypeId, I::GenericThreeD, I::MatteD, 6, 192, 0, 0, 1, 0, 1, 0, 3, 3, {I::IdGenericD, I::IdGenericD, I::IdGenericD}},
    };
    // clang-format on
    for (Row const& r : rows) {
        SCOPED_TRACE(Name(r.id));
        T const t(r.id);
        EXPECT_EQ(t.group(), r.group);
        EXPECT_EQ(t.baseId(), r.baseId);
        EXPECT_EQ(t.base(), r.baseId);
        EXPECT_EQ(t.assocAlphaPixelType(), r.assocAlphaId);
        EXPECT_EQ(t.depthLog2(), r.depthLog2);
        EXPECT_EQ(t.numComps() * t.depth(), r.bits);
        EXPECT_EQ(t.bytes(), (r.bits + 7) / 8);
        EXPECT_EQ(t.isInverted(), r.isInverted);
        EXPECT_EQ(t.hasAlpha(), r.alphaOK);
        EXPECT_EQ(t.isPremul(), r.isPremul);
        EXPECT_EQ(t.isAdditive(), r.isAdditive);
        EXPECT_EQ(t.isGeneric(), r.isGeneric);
        EXPECT_EQ(t.isIndexed(), r.isIndexed);
        EXPECT_EQ(t.numComps(), r.numComps);
        EXPECT_EQ(t.numCompsUsed(), r.numCompsUsed);
        for (int i = 0; i < MaxNumComps; ++i)
            EXPECT_EQ(t.comp(i), r.comps[i]) << "component " << i;
        ExpectOutcome(Change(r.id, [](T& x) { x.invert(); }),
                      r.invertedId ? Outcome{r.invertedId, ""}
                                   : Outcome{I::NoPixelTypeId, "There is no inverted type for " + Name(r.id) + "."});
        ExpectOutcome(Change(r.id, [](T& x) { x.swapPremul(); }),
                      r.swapPremulId
                          ? Outcome{r.swapPremulId, ""}
                          : Outcome{I::NoPixelTypeId, "There is no (un)premultiplied type for " + Name(r.id) + "."});
    }
}

TEST(IrsPixelType, AcceptanceExamples)
{
    T const xbgr(I::xBGR);
    EXPECT_EQ(xbgr.numComps(), 4);
    EXPECT_EQ(xbgr.numCompsUsed(), 3);
    EXPECT_EQ(xbgr.numComps() * xbgr.depth(), 32);

    T rgb16u(I::RGB16U);
    EXPECT_EQ(rgb16u.assocAlphaPixelType(), I::Matte16);
    EXPECT_EQ(rgb16u.numComps() * rgb16u.depth(), 48);
    EXPECT_EQ(rgb16u.bytes(), 6);
    rgb16u.swapPremul();
    EXPECT_EQ(rgb16u, I::RGB16);

    T const none;
    EXPECT_EQ(none, I::NoPixelTypeId);
    EXPECT_EQ(none.group(), I::CG_RGB);
    EXPECT_EQ(none.map(), I::Normal8);
    EXPECT_EQ(none.numComps(), 0);

    T const g3d(I::GenericThreeD);
    EXPECT_TRUE(g3d.isPremul());
    EXPECT_FALSE(g3d.hasAlpha());

    EXPECT_EQ(T(I::CG_RGB, I::Normal8), I::RGB);
    EXPECT_EQ(I::SysPixelType(I::CG_RGB, 8), I::xBGR);

    ExpectUnsupported(Caught([] { T(I::RGB4).swapDepth(); }), "There is no bit depth conversion for RGB4.");
}

// Every query of every type against the descriptor tables and, where a rule
// is stated, against that rule.
TEST(IrsPixelType, QueriesOfEveryType)
{
    ForAllTypes([](PT id) {
        T const t(id);
        std::string const name = Name(id);
        EXPECT_EQ(t.id(), id);

        // The plain views.
        EXPECT_EQ(t.group(), I::GroupOf(id));
        EXPECT_EQ(t.numComps(), I::NumCompsOf(id));
        EXPECT_EQ(t.numCompsUsed(), I::NumCompsUsedOf(id));
        EXPECT_EQ(t.depthLog2(), I::DepthLog2Of(id));
        EXPECT_EQ(t.baseId(), I::BaseIdOf(id));
        EXPECT_EQ(t.base().id(), I::BaseIdOf(id));
        EXPECT_EQ(t.assocAlphaPixelType().id(), I::AssocAlphaIdOf(id));
        EXPECT_EQ(t.isInverted(), I::IsInvertedOf(id));
        EXPECT_EQ(t.hasAlpha(), I::HasAlphaOf(id));
        EXPECT_EQ(t.isPremul(), I::IsPremulOf(id));
        EXPECT_EQ(t.isAdditive(), I::IsAdditiveOf(id));
        EXPECT_EQ(t.isGeneric(), I::IsGenericOf(id));
        EXPECT_EQ(t.isIndexed(), I::IsIndexedOf(id));
        for (int i = 0; i < MaxNumComps; ++i)
            EXPECT_EQ(t.comp(i), I::CompOf(id, i));

        // Derived columns.
        EXPECT_EQ(t.depth(), 1 << t.depthLog2());
        if (t.depth() <= 16) {
            EXPECT_EQ(t.depthPow2(), 1 << t.depth());
        }
        EXPECT_EQ(t.bytes(), (t.numComps() * t.depth() + 7) / 8);
        EXPECT_EQ(t.map(), I::MapOf(I::CompOf(id, 0)));
        EXPECT_EQ(t.datatype(), I::DatatypeOf(t.map()));
        EXPECT_EQ(t.alphaMap(), I::MapOf(I::CompOf(I::AssocAlphaIdOf(id), 0)));
        EXPECT_EQ(t.isMatte(), t.group() == I::CG_Matte);
        EXPECT_EQ(t.isMono(), t.group() == I::CG_Mono);

        // Components by meaning, and the first and last that are not pads.
        int first = -1, last = -1;
        for (int i = 0; i < t.numComps(); ++i)
            if (I::SemanticsOf(I::CompOf(id, i)) != I::SemPad) {
                first = first < 0 ? i : first;
                last = i;
            }
        if (t.numComps() > 0) {
            EXPECT_EQ(t.indexOfFirst(), first);
            EXPECT_EQ(t.indexOfLast(), last);
        }
        for (int s = 0; s < I::MaxCompSemantics; ++s) {
            int want = -1;
            for (int i = t.numComps() - 1; i >= 0; --i)
                if (I::SemanticsOf(I::CompOf(id, i)) == s)
                    want = i;
            EXPECT_EQ(t.index(I::CompSemantics(s)), want) << I::Str(I::CompSemantics(s));
        }

        if (id == I::NoPixelTypeId)
            return;

        // Rules from the names.
        EXPECT_EQ(t.isInverted(), EndsWith(name, "Inv"));
        EXPECT_EQ(t.isMatte(), StartsWith(name, "Matte"));
        EXPECT_EQ(t.isMono(), StartsWith(name, "BW") || StartsWith(name, "WB"));
        EXPECT_EQ(t.isIndexed(), StartsWith(name, "Index"));
        EXPECT_EQ(t.isGeneric(), StartsWith(name, "Generic"));
        bool const colour = t.group() == I::CG_RGB || t.group() == I::CG_CMYK || t.isMono();
        EXPECT_EQ(t.hasAlpha(), colour);
        if (colour) {
            EXPECT_EQ(t.isPremul(), !EndsWith(name, "U"));
        }
        std::string const base = EndsWith(name, "Inv") ? Strip(name, "Inv")
                                 : colour && EndsWith(name, "U") ? Strip(name, "U")
                                                                 : name;
        EXPECT_EQ(Name(t.baseId()), base);
        bool const threeAlpha = id == I::RGB3A || id == I::RGB3AU;
        EXPECT_EQ(Name(t.assocAlphaPixelType().id()),
                  threeAlpha ? "Matte3A" : "Matte" + std::string(DepthSuffix[t.depthLog2()]));
        EXPECT_EQ(t.alphaNumComps(), threeAlpha ? 3 : 1);

        // Zero and one of the maps, from the map table.
        I::Map const m = t.map();
        bool const normal = m >= I::Normal1 && m <= I::Normal16;
        int const normalOne = normal ? (1 << (1 << (m - I::Normal1))) - 1 : 0;
        EXPECT_EQ(t.map0(), m == I::DS228 ? 28 : 0);
        EXPECT_EQ(t.map1(), normal ? normalOne : m == I::DS228 ? 228 : 1);
        EXPECT_EQ(t.alphaMap1(), normal ? normalOne : m == I::DS228 ? 255 : 1);

        // Generic relatives: the generic name of the count and data type.
        static char const* const counts[] = {"One", "Two", "Three", "Four", "Five", "Six"};
        for (int n = -1; n <= 7; ++n) {
            PT const want = n >= 1 && n <= 6
                                ? Named(std::string("Generic") + counts[n - 1] + DepthSuffix[t.datatype()])
                                : I::NoPixelTypeId;
            EXPECT_EQ(t.relatedGenericId(n), want) << "n " << n;
            EXPECT_EQ(t.relatedGeneric(n).id(), want) << "n " << n;
            if (want != I::NoPixelTypeId) {
                EXPECT_EQ(T(want).numComps(), n);
                EXPECT_EQ(T(want).datatype(), t.datatype());
            }
        }
    });
}

TEST(IrsPixelType, TwinsOfEveryType)
{
    ForAllTypes([](PT id) {
        PT const inv = TwinByName(id, "Inv");
        PT const premul = T(id).isMatte() ? I::NoPixelTypeId : TwinByName(id, "U");
        Outcome const wantInv =
            inv ? Outcome{inv, ""} : Outcome{I::NoPixelTypeId, "There is no inverted type for " + Name(id) + "."};
        Outcome const wantPremul =
            premul ? Outcome{premul, ""}
                   : Outcome{I::NoPixelTypeId, "There is no (un)premultiplied type for " + Name(id) + "."};
        bool const isInv = T(id).isInverted(), isPremul = T(id).isPremul();

        ExpectOutcome(Change(id, [](T& t) { t.invert(); }), wantInv);
        ExpectOutcome(Change(id, [&](T& t) { t.setInverted(!isInv); }), wantInv);
        ExpectOutcome(Change(id, [&](T& t) { t.setInverted(isInv); }), {id, ""});
        ExpectOutcome(Change(id, [](T& t) { t.swapPremul(); }), wantPremul);
        ExpectOutcome(Change(id, [&](T& t) { t.setPremul(!isPremul); }), wantPremul);
        ExpectOutcome(Change(id, [&](T& t) { t.setPremul(isPremul); }), {id, ""});
        if (inv) {
            EXPECT_NE(T(inv).isInverted(), isInv);
        }
        if (premul) {
            EXPECT_NE(T(premul).isPremul(), isPremul);
        }
    });
}

TEST(IrsPixelType, GroupInMap)
{
    // The table of group types, maps Normal1 ... MapComplex; 0 throws.
    struct Column {
        I::ColorGroup group;
        PT byMap[9];
    };
    Column const columns[] = {
        {I::CG_RGB, {I::RGB1, I::RGB2, I::RGB4, I::RGB, I::RGB16, {}, I::RGBF, I::RGBD, I::RGBC}},
        {I::CG_CMYK, {I::CMYK1, I::CMYK2, I::CMYK4, I::CMYK, I::CMYK16, I::CMYK228, I::CMYKF, I::CMYKD, I::CMYKC}},
        {I::CG_Matte, {I::Matte1, I::Matte2, I::Matte4, I::Matte, I::Matte16, {}, I::MatteF, I::MatteD, I::MatteC}},
        {I::CG_Mono, {I::WB1, I::WB2, I::WB4, I::WB, I::WB16, {}, I::WBF, I::WBD, I::WBC}},
    };
    for (int g = -1; g <= I::MaxColorGroup; ++g) {
        Column const* column = nullptr;
        for (Column const& c : columns)
            column = c.group == g ? &c : column;
        for (int m = -1; m <= I::MapMax + 1; ++m) {
            SCOPED_TRACE(std::string(I::Str(I::ColorGroup(g))) + " in " + I::Str(I::Map(m)));
            Outcome want{I::NoPixelTypeId, "Unexpected Irs::ColorGroup"};
            if (column)
                want = m >= 0 && m <= I::MapComplex && column->byMap[m] ? Outcome{column->byMap[m], ""}
                                                                         : Outcome{I::NoPixelTypeId, "Unexpected Irs::Map"};
            ExpectOutcome(Attempt([&] { return T(I::ColorGroup(g), I::Map(m)).id(); }), want);
        }
    }
}

TEST(IrsPixelType, GroupAtDepth)
{
    for (I::ColorGroup g : {I::CG_RGB, I::CG_CMYK, I::CG_Matte, I::CG_Mono}) {
        SCOPED_TRACE(I::Str(g));
        EXPECT_EQ(T(g, 8), T(g, I::Normal8));
        EXPECT_EQ(T(g, 16), T(g, I::Normal16));
    }
    EXPECT_EQ(T(I::CG_Matte, 16), I::Matte16);
    ExpectUnsupported(Caught([] { T(I::CG_Index, 8); }), "Unexpected Irs::ColorGroup");
}

TEST(IrsPixelTypeDeathTest, GroupAtAnotherDepthStopsTheProcess)
{
    // The fatal stop reports on standard output, then aborts.
    EXPECT_EXIT(T(I::CG_RGB, 12), ::testing::KilledBySignal(SIGABRT), "");
}

TEST(IrsPixelType, SameTypeInEveryMap)
{
    ForAllTypes([](PT id) {
        for (int m = -1; m <= I::MapMax + 1; ++m) {
            SCOPED_TRACE(std::string("in ") + I::Str(I::Map(m)));
            ExpectOutcome(Attempt([&] { return T(T(id), I::Map(m)).id(); }), InMapByName(id, m));
        }
    });
}

TEST(IrsPixelType, DepthSwapOfEveryType)
{
    ForAllTypes([](PT id) {
        T const t(id);
        Outcome want;
        if (t.map() == I::Normal8 || t.map() == I::Normal16)
            want = InMapByName(id, t.map() == I::Normal8 ? I::Normal16 : I::Normal8);
        else
            want = {I::NoPixelTypeId, "There is no bit depth conversion for " + Name(id) + "."};
        ExpectOutcome(Change(id, [](T& x) { x.swapDepth(); }), want);
        for (int d : {4, 8, 16}) {
            SCOPED_TRACE(d);
            ExpectOutcome(Change(id, [d](T& x) { x.setDepth(d); }), t.depth() == d ? Outcome{id, ""} : want);
        }
    });
}

TEST(IrsPixelType, WorkedExamplesOfMapsAndDepths)
{
    struct Case {
        PT from;
        I::Map map;
        Outcome want;
    };
    Case const inMap[] = {
        {I::RGBU, I::Normal16, {I::RGB16U, ""}},
        {I::BGR, I::Normal16, {I::RGB16, ""}},
        {I::xRGBU, I::Normal8, {I::xRGBU, ""}},
        {I::xRGBU, I::Normal16, {I::RGB16U, ""}},
        {I::Matte3AInv, I::Normal16, {I::Matte16Inv, ""}},
        {I::BWU, I::Normal16, {I::BW16, ""}},
        {I::WB, I::Normal4, {I::WB4, ""}},
        {I::COnly, I::Normal16, {I::CMYK16, ""}},
        {I::CMYK228, I::Normal8, {I::CMYK, ""}},
        {I::CMYK, I::DS228, {I::CMYK228, ""}},
        {I::RGB16, I::DS228, {I::RGB, ""}},
        {I::Index, I::MapInd8, {I::Index, ""}},
        {I::Index, I::Normal8, {I::NoPixelTypeId, "Unexpected Irs::ColorGroup"}},
        {I::GenericThree, I::Normal16, {I::NoPixelTypeId, "Unexpected Irs::ColorGroup"}},
    };
    for (Case const& c : inMap) {
        SCOPED_TRACE(Name(c.from) + " in " + I::Str(c.map));
        ExpectOutcome(Attempt([&] { return T(T(c.from), c.map).id(); }), c.want);
    }

    struct DepthCase {
        PT from;
        int setDepth;  // 0: swapDepth
        Outcome want;
    };
    DepthCase const depths[] = {
        {I::RGB, 0, {I::RGB16, ""}},
        {I::RGB16U, 0, {I::RGBU, ""}},
        {I::BGR, 0, {I::RGB16, ""}},
        {I::RGB4, 0, {I::NoPixelTypeId, "There is no bit depth conversion for RGB4."}},
        {I::CMYK228, 0, {I::NoPixelTypeId, "There is no bit depth conversion for CMYK228."}},
        {I::RGB16, 8, {I::RGB, ""}},
        {I::RGB, 4, {I::RGB16, ""}},
    };
    for (DepthCase const& c : depths) {
        SCOPED_TRACE(Name(c.from) + " depth " + std::to_string(c.setDepth));
        ExpectOutcome(Change(c.from,
                             [&](T& t) {
                                 if (c.setDepth)
                                     t.setDepth(c.setDepth);
                                 else
                                     t.swapDepth();
                             }),
                      c.want);
    }
}

TEST(IrsPixelType, WorkedExamplesOfTwins)
{
    T m(I::MatteInv);
    m.invert();
    EXPECT_EQ(m, I::Matte);
    m.invert();
    EXPECT_EQ(m, I::MatteInv);
    ExpectUnsupported(Caught([] { T(I::RGB).invert(); }), "There is no inverted type for RGB.");

    T c(I::CMYK);
    c.swapPremul();
    EXPECT_EQ(c, I::CMYKU);
    c.swapPremul();
    EXPECT_EQ(c, I::CMYK);
    ExpectUnsupported(Caught([] { T(I::Matte).swapPremul(); }), "There is no (un)premultiplied type for Matte.");

    T bw(I::BWU);
    bw.setPremul(true);
    EXPECT_EQ(bw, I::BW);
    bw.setPremul(true);
    EXPECT_EQ(bw, I::BW);
}

TEST(IrsPixelType, Puns)
{
    struct Case {
        PT from, to;
        bool ok;
    };
    Case const cases[] = {
        {I::RGB, I::GenericThree, true}, {I::xRGB, I::CMYK, true},   {I::Index, I::Matte, true},
        {I::Index1, I::BW1, true},       {I::RGB, I::RGB16, false},  {I::RGB, I::xRGB, false},
        {I::CMYK228, I::CMYK, true},     {I::RGBF, I::RGBD, false},  {I::Matte, PT(-1), false},
        {I::Matte, I::MaxPixelTypeId, false}, {I::Matte, PT(100000), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Name(c.from) + " as " + Name(c.to));
        ExpectOutcome(Change(c.from, [&](T& t) { t.pun(c.to); }),
                      c.ok ? Outcome{c.to, ""}
                           : Outcome{I::NoPixelTypeId, "pun attempted with differently shaped pixeltypes"});
    }
}

TEST(IrsPixelType, WorkedExamplesOfQueries)
{
    EXPECT_EQ(T(I::RGB16).relatedGenericId(4), I::GenericFour16);
    EXPECT_EQ(T(I::Index4).relatedGenericId(1), I::GenericOne4);
    EXPECT_EQ(T(I::RGB).relatedGenericId(0), I::NoPixelTypeId);
    EXPECT_EQ(T(I::RGB).relatedGenericId(7), I::NoPixelTypeId);

    EXPECT_EQ(T(I::RGB16).map1(), 65535);
    EXPECT_EQ(T(I::CMYK228).map1(), 228);
    EXPECT_EQ(T(I::RGBF).map1(), 1);
    EXPECT_EQ(T(I::Index).map1(), 1);
    EXPECT_EQ(T(I::CMYK228).map0(), 28);
    EXPECT_EQ(T(I::CMYK228).alphaMap1(), 255);
    EXPECT_EQ(T(I::RGBF).alphaMap1(), 1);

    struct Ends {
        PT id;
        int first, last;
    };
    for (Ends const& e : {Ends{I::xRGB, 1, 3}, Ends{I::BGRx, 0, 2}, Ends{I::RGB, 0, 2}, Ends{I::Matte, 0, 0},
                          Ends{I::NoPixelTypeId, 0, -1}}) {
        SCOPED_TRACE(Name(e.id));
        EXPECT_EQ(T(e.id).indexOfFirst(), e.first);
        EXPECT_EQ(T(e.id).indexOfLast(), e.last);
    }

    EXPECT_TRUE(T(I::RGB16).conversionFromIsLossless(I::RGB));
    EXPECT_FALSE(T(I::RGB).conversionFromIsLossless(I::RGB16));
    EXPECT_TRUE(T(I::CMYK).conversionFromIsLossless(I::RGB));
    EXPECT_FALSE(T(I::RGB).conversionFromIsLossless(I::CMYK));

    T const rgb(I::RGB);
    EXPECT_TRUE(rgb == I::RGB && I::RGB == rgb && rgb == T(I::RGB));
    EXPECT_TRUE(rgb != I::RGBU && I::RGBU != rgb && rgb != T(I::RGBU));
}

TEST(IrsPixelType, FillsSolidValuesWithTheMapsZeroAndOne)
{
    IrsBufSolid1 v;
    v.s() = 0x1234;
    T(I::RGB16).map1(v);
    EXPECT_EQ(v.s(), 65535);
    T(I::RGB16).map0(v);
    EXPECT_EQ(v.s(), 0);
    T(I::CMYK228).map0(v);
    EXPECT_EQ(v.c(), 28);
    T(I::CMYK228).map1(v);
    EXPECT_EQ(v.c(), 228);
    // The alpha of a 1-bit type is a 1-bit matte: only the top bit is its own.
    v.c() = 0x2a;
    T(I::RGB1).alphaMap1(v);
    EXPECT_EQ(v.c(), 0xaa);
    T(I::RGB1).alphaMap0(v);
    EXPECT_EQ(v.c(), 0x2a);

    ExpectUnsupported(Caught([] {
                          IrsBufSolid1 x;
                          T(I::Index).map0(x);
                      }),
                      "Unexpected Irs::Map");
    ExpectUnsupported(Caught([] {
                          IrsBufSolid1 x;
                          T(I::Index16).map1(x);
                      }),
                      "Unexpected Irs::Map");

    // Every component of a whole pixel; the alpha of CMYK228 is an 8-bit matte.
    IrsBufSolid p;
    T(I::CMYK228).alphaMap1(p);
    for (int k = 0; k < MaxNumComps; ++k)
        EXPECT_EQ(p.c(k), 255) << k;
    T(I::RGB16U).alphaMap1(p);
    for (int k = 0; k < MaxNumComps; ++k)
        EXPECT_EQ(p.s(k), 65535) << k;
    T(I::RGB16U).alphaMap0(p);
    for (int k = 0; k < MaxNumComps; ++k)
        EXPECT_EQ(p.s(k), 0) << k;
}

TEST(IrsPixelType, PrintsByName)
{
    ForAllTypes([](PT id) {
        std::ostringstream os;
        os << T(id);
        EXPECT_EQ(id == I::NoPixelTypeId ? I::NoPixelTypeId : Named(os.str()), id) << os.str();
        if (id == I::NoPixelTypeId) {
            EXPECT_EQ(os.str(), "NoPixelTypeId");
        }
    });
    for (int outside : {int(I::MaxPixelTypeId), -1}) {
        std::ostringstream os;
        os << T(PT(outside)) << '|';
        EXPECT_EQ(os.str(), "<unrecognized PixelTypeId>|");
    }

    std::ostringstream dump, want;
    IgcDumpPrefix const prefix("bag", 2, "type");
    IgcDump(T(I::RGB16U), dump, 1, prefix);
    want << prefix << "RGB16U\n";
    EXPECT_EQ(dump.str(), want.str());

    // As a bag item it prints the same line.
    IgcBagItem_IrsPixelType const item(7, T(I::RGB16U));
    EXPECT_EQ(item.value, I::RGB16U);
    std::ostringstream itemDump;
    item.dumpItem(itemDump, 0, prefix);
    EXPECT_EQ(itemDump.str(), want.str());
}

}  // namespace
