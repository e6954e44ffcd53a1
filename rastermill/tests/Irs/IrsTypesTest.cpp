#include "Irs/IrsTypes.h"

#include "Igc/IgcException.h"
#include "Irs/Vcc.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using I = Irs;
using PT = Irs::PixelTypeId;

// The accessors are usable at compile time (kernels select on them).
static_assert(Irs::NumCompsOf(Irs::xBGR) == 4 && Irs::MapOf(Irs::CMYK228) == Irs::DS228);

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

bool EndsWith(std::string const& s, std::string const& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- Names of the small enumerations --------------------------------------

template <class E>
void ExpectNames(std::vector<std::pair<E, char const*>> const& named, int bound, char const* unrecognized)
{
    for (std::size_t i = 0; i < named.size(); ++i) {
        SCOPED_TRACE(named[i].second);
        EXPECT_EQ(int(named[i].first), int(i));
        EXPECT_STREQ(Irs::Str(named[i].first), named[i].second);
    }
    for (int outside : {bound, -1, 1000}) {
        SCOPED_TRACE(outside);
        EXPECT_STREQ(Irs::Str(E(outside)), unrecognized);
    }
}

#define NAMED(e) {I::e, #e}
#define NAMED_DT(e) {e, #e}

TEST(IrsTypes, SmallEnumerationsNameTheirEnumerators)
{
    ExpectNames<I::ColorGroup>({NAMED(NoColorGroup), NAMED(CG_RGB), NAMED(CG_CMYK), NAMED(CG_Matte), NAMED(CG_Mono),
                                NAMED(CG_Pure), NAMED(CG_Index)},
                               I::MaxColorGroup, "<unrecognized ColorGroup>");
    ExpectNames<I::FilterId>({NAMED(NoFilterId), NAMED(FourierBox), NAMED(Bilinear), NAMED(Biquadric),
                              NAMED(Lanczos2), NAMED(Lanczos3)},
                             I::MaxFilterId, "<unrecognized FilterId>");
    ExpectNames<I::CompSemantics>({NAMED(NoCompSemantics), NAMED(SemPad), NAMED(SemMatte), NAMED(SemMono),
                                   NAMED(SemRGB_R), NAMED(SemRGB_G), NAMED(SemRGB_B), NAMED(SemCMYK_C),
                                   NAMED(SemCMYK_M), NAMED(SemCMYK_Y), NAMED(SemCMYK_K), NAMED(SemPure),
                                   NAMED(SemIndex)},
                                  I::MaxCompSemantics, "<unrecognized CompSemantics>");
    ExpectNames<I::Map>({NAMED(Normal1), NAMED(Normal2), NAMED(Normal4), NAMED(Normal8), NAMED(Normal16),
                         NAMED(DS228), NAMED(MapFloat), NAMED(MapDouble), NAMED(MapComplex), NAMED(MapInd1),
                         NAMED(MapInd2), NAMED(MapInd4), NAMED(MapInd8), NAMED(MapInd16)},
                        I::MapMax + 1, "<unrecognized Map>");
    ExpectNames<I::ValueCase>({NAMED(Solid), NAMED(Raster), NAMED(RasterInv), NAMED(Zero), NAMED(One),
                               NAMED(Encoded)},
                              I::MaxValueCase + 1, "<unrecognized ValueCase>");
    ExpectNames<IgcDataTypeId>({NAMED_DT(IgcDtBit1Id), NAMED_DT(IgcDtBit2Id), NAMED_DT(IgcDtBit4Id),
                                NAMED_DT(IgcDtBit8Id), NAMED_DT(IgcDtBit16Id), NAMED_DT(IgcDtFloatId),
                                NAMED_DT(IgcDtDoubleId), NAMED_DT(IgcDtComplexId)},
                               IgcDtComplexId + 1, "<unrecognized IgcDataTypeId>");
}

TEST(IrsTypes, BoundsAndConstants)
{
    struct Case {
        char const* what;
        int value, expected;
    } const cases[] = {
        {"MaxPixelTypeId", I::MaxPixelTypeId, 160}, {"MaxCompDefId", I::MaxCompDefId, 94},
        {"MaxCompSemantics", I::MaxCompSemantics, 13}, {"MaxColorGroup", I::MaxColorGroup, 7},
        {"MaxFilterId", I::MaxFilterId, 6}, {"MaxDitherId", I::MaxDitherId, 3},
        {"MapMin", I::MapMin, 0}, {"MapMax", I::MapMax, 13},
        {"MinValueCase", I::MinValueCase, 0}, {"MaxValueCase", I::MaxValueCase, 5},
        {"NoDitherId", I::NoDitherId, 0}, {"DitherNearest", I::DitherNearest, 1},
        {"DitherErrorProp", I::DitherErrorProp, 2}, {"Draft", I::Draft, 0}, {"Good", I::Good, 1},
        {"Best", I::Best, 2}, {"SubPixBits", SubPixBits, 7}, {"MaxNumComps", MaxNumComps, 6},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value, c.expected);
    }
}

TEST(IrsTypes, StrOutsideAndInsideTheEnumerations)
{
    EXPECT_STREQ(Irs::Str(PT(160)), "<unrecognized PixelTypeId>");
    EXPECT_STREQ(Irs::Str(PT(-1)), "<unrecognized PixelTypeId>");
    EXPECT_STREQ(Irs::Str(I::CompDefId(94)), "<unrecognized CompDefId>");
    EXPECT_STREQ(Irs::Str(I::CompDefId(-7)), "<unrecognized CompDefId>");
    EXPECT_STREQ(Irs::Str(I::Map(5)), "DS228");
    EXPECT_STREQ(Irs::Str(IgcDtComplexId), "IgcDtComplexId");
    EXPECT_STREQ(Irs::Str(I::NoPixelTypeId), "NoPixelTypeId");
    EXPECT_STREQ(Irs::Str(I::NoCompDefId), "NoCompDefId");
}

// ---- Pixel-type names: the listing in id order ----------------------------

char const* const PixelDepthSuffixes[] = {"1", "2", "4", "", "16", "F", "D", "C"};

std::vector<std::string> ListedPixelTypeNames()
{
    std::vector<std::string> v{"NoPixelTypeId"};
    auto run = [&](std::string const& stem, std::string const& twin) {
        for (char const* d : PixelDepthSuffixes)
            v.push_back(stem + d + twin);
    };
    auto add = [&](std::initializer_list<char const*> names) { v.insert(v.end(), names.begin(), names.end()); };
    run("Matte", "");
    run("Matte", "Inv");
    add({"Matte3A", "Matte3AInv"});
    run("BW", "");
    run("BW", "U");
    run("WB", "");
    run("WB", "U");
    run("RGB", "");
    run("RGB", "U");
    add({"RGB3A", "RGB3AU", "BGR", "BGR16", "BGRU", "BGR16U", "xRGB", "xRGBU", "xBGR", "xBGRU", "BGRx", "BGRxU"});
    run("CMYK", "");
    run("CMYK", "U");
    add({"CMYK228", "CMYK228U", "YMCK228", "YMCK228U", "COnly", "COnlyU", "MOnly", "MOnlyU", "YOnly", "YOnlyU",
         "KOnly", "KOnlyU", "Index1", "Index2", "Index4", "Index", "Index16"});
    for (char const* count : {"One", "Two", "Three", "Four", "Five", "Six"})
        run(std::string("Generic") + count, "");
    return v;
}

TEST(IrsTypes, PixelTypeNamesFollowTheListingAndRoundTrip)
{
    std::vector<std::string> const names = ListedPixelTypeNames();
    ASSERT_EQ(names.size(), std::size_t(I::MaxPixelTypeId));
    for (int id = 0; id < I::MaxPixelTypeId; ++id) {
        SCOPED_TRACE(names[id]);
        EXPECT_EQ(Irs::Str(PT(id)), names[id]);
        if (id > 0) {
            EXPECT_EQ(Irs::PixelTypeIdFromStr(names[id].c_str()), id);
        }
    }
    // The enumerators carry the same names.
    std::pair<PT, char const*> const named[] = {NAMED(Matte3AInv), NAMED(RGB), NAMED(BGR16U), NAMED(xBGR),
                                                NAMED(Index), NAMED(GenericSixC)};
    for (auto const& [id, name] : named)
        EXPECT_STREQ(Irs::Str(id), name);
}

TEST(IrsTypes, PixelTypeIdFromStrIsExact)
{
    struct Case {
        char const* text;
        int id;
    } const cases[] = {
        {"RGB", 54},  {"Matte3AInv", 18}, {"GenericSixC", 159}, {"rgb", 0},  {"RGB8", 0},          {"RGB ", 0},
        {" RGB", 0}, {"RG", 0},          {"", 0},              {"NoPixelTypeId", 0}, {"<unrecognized PixelTypeId>", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Irs::PixelTypeIdFromStr(c.text), c.id);
    }
    EXPECT_EQ(Irs::PixelTypeIdFromStr(nullptr), I::NoPixelTypeId);
}

// ---- Every pixel-type row, re-derived from its name ------------------------

// The family rules: "#" in a component name stands for the member's depth
// suffix as component names spell it (8 included).
struct StemRule {
    char const* stem;
    Irs::ColorGroup group;
    std::vector<std::string> comps;
    bool alphaOK, additive, premul;
};

std::vector<StemRule> const& StemRules()
{
    static std::vector<StemRule> const rules = {
        {"Matte", I::CG_Matte, {"IdMatte#"}, false, true, false},
        {"Matte3A", I::CG_Matte, {"IdMatte8", "IdMatte8", "IdMatte8"}, false, true, false},
        {"BW", I::CG_Mono, {"IdMono#"}, true, true, true},
        {"WB", I::CG_Mono, {"IdMono#"}, true, false, true},
        {"RGB", I::CG_RGB, {"IdRGB_R#", "IdRGB_G#", "IdRGB_B#"}, true, true, true},
        {"RGB3A", I::CG_RGB, {"IdRGB_R8", "IdRGB_G8", "IdRGB_B8"}, true, true, true},
        {"BGR", I::CG_RGB, {"IdRGB_B#", "IdRGB_G#", "IdRGB_R#"}, true, true, true},
        {"xRGB", I::CG_RGB, {"IdPad8", "IdRGB_R8", "IdRGB_G8", "IdRGB_B8"}, true, true, true},
        {"xBGR", I::CG_RGB, {"IdPad8", "IdRGB_B8", "IdRGB_G8", "IdRGB_R8"}, true, true, true},
        {"BGRx", I::CG_RGB, {"IdRGB_B8", "IdRGB_G8", "IdRGB_R8", "IdPad8"}, true, true, true},
        {"CMYK", I::CG_CMYK, {"IdCMYK_C#", "IdCMYK_M#", "IdCMYK_Y#", "IdCMYK_K#"}, true, false, true},
        {"CMYK228", I::CG_CMYK, {"IdYMCK228_C", "IdYMCK228_M", "IdYMCK228_Y", "IdYMCK228_K"}, true, false, true},
        {"YMCK228", I::CG_CMYK, {"IdYMCK228_Y", "IdYMCK228_M", "IdYMCK228_C", "IdYMCK228_K"}, true, false, true},
        {"COnly", I::CG_CMYK, {"IdCMYK_C8"}, true, false, true},
        {"MOnly", I::CG_CMYK, {"IdCMYK_M8"}, true, false, true},
        {"YOnly", I::CG_CMYK, {"IdCMYK_Y8"}, true, false, true},
        {"KOnly", I::CG_CMYK, {"IdCMYK_K8"}, true, false, true},
        {"Index", I::CG_Index, {"IdIndex#"}, false, false, false},
        {"GenericOne", I::CG_Pure, std::vector<std::string>(1, "IdGeneric#"), false, false, true},
        {"GenericTwo", I::CG_Pure, std::vector<std::string>(2, "IdGeneric#"), false, false, true},
        {"GenericThree", I::CG_Pure, std::vector<std::string>(3, "IdGeneric#"), false, false, true},
        {"GenericFour", I::CG_Pure, std::vector<std::string>(4, "IdGeneric#"), false, false, true},
        {"GenericFive", I::CG_Pure, std::vector<std::string>(5, "IdGeneric#"), false, false, true},
        {"GenericSix", I::CG_Pure, std::vector<std::string>(6, "IdGeneric#"), false, false, true},
    };
    return rules;
}

StemRule const* FindStem(std::string const& stem)
{
    for (StemRule const& r : StemRules())
        if (stem == r.stem)
            return &r;
    return nullptr;
}

// A name taken apart: stem, depth suffix (empty for 8 bits), twin suffix.
struct ParsedName {
    StemRule const* rule = nullptr;
    std::string stem, depth, twin;
    int depthLog2 = 3;
};

ParsedName Parse(std::string name)
{
    ParsedName p;
    for (char const* twin : {"Inv", "U"})
        if (EndsWith(name, twin)) {
            p.twin = twin;
            name.resize(name.size() - p.twin.size());
            break;
        }
    std::pair<char const*, int> const depths[] = {{"16", 4}, {"1", 0}, {"2", 1}, {"4", 2},
                                                  {"F", 5},  {"D", 6}, {"C", 7}};
    for (auto const& [suffix, log2] : depths) {
        std::string const tail = suffix;
        if (EndsWith(name, tail) && FindStem(name.substr(0, name.size() - tail.size()))) {
            p.depth = tail;
            p.depthLog2 = log2;
            name.resize(name.size() - tail.size());
            break;
        }
    }
    p.stem = name;
    p.rule = FindStem(name);
    return p;
}

char const* const CompDepthSuffixes[] = {"1", "2", "4", "8", "16", "F", "D", "C"};

PT Named(std::string const& name)
{
    PT const id = Irs::PixelTypeIdFromStr(name.c_str());
    EXPECT_NE(id, I::NoPixelTypeId) << "no type named " << name;
    return id;
}

TEST(IrsTypes, EveryPixelTypeRowFollowsFromItsName)
{
    for (int n = 1; n < I::MaxPixelTypeId; ++n) {
        PT const id = PT(n);
        std::string const name = Irs::Str(id);
        SCOPED_TRACE(name);
        ParsedName const p = Parse(name);
        ASSERT_NE(p.rule, nullptr) << "no family rule for " << name;
        StemRule const& r = *p.rule;
        int const d = p.depthLog2;
        bool const inv = p.twin == "Inv";
        bool const u = p.twin == "U";

        EXPECT_EQ(Irs::GroupOf(id), r.group);
        EXPECT_EQ(Irs::DepthLog2Of(id), d);
        EXPECT_EQ(Irs::DepthOf(id), 1 << d);
        EXPECT_EQ(Irs::DepthPow2Of(id), d <= 4 ? 1 << (1 << d) : 0);
        int const numComps = int(r.comps.size());
        EXPECT_EQ(Irs::NumCompsOf(id), numComps);
        EXPECT_EQ(Irs::BitsOf(id), numComps << d);
        EXPECT_EQ(Irs::BytesOf(id), ((numComps << d) + 7) / 8);

        int used = 0;
        for (int i = 0; i < MaxNumComps; ++i) {
            SCOPED_TRACE(i);
            if (i >= numComps) {
                EXPECT_EQ(Irs::CompOf(id, i), I::NoCompDefId);
                continue;
            }
            std::string comp = r.comps[i];
            if (comp.back() == '#')
                comp = comp.substr(0, comp.size() - 1) + CompDepthSuffixes[d];
            EXPECT_EQ(Irs::Str(Irs::CompOf(id, i)), comp);
            used += comp.rfind("IdPad", 0) != 0;
        }
        EXPECT_EQ(Irs::NumCompsUsedOf(id), used);
        EXPECT_EQ(Irs::MapOf(id), Irs::MapOf(Irs::CompOf(id, 0)));
        EXPECT_EQ(Irs::DatatypeOf(id), Irs::DatatypeOf(Irs::MapOf(id)));

        bool const matte = r.group == I::CG_Matte;
        bool const colour = r.group == I::CG_Mono || r.group == I::CG_RGB || r.group == I::CG_CMYK;
        EXPECT_EQ(Irs::IsInvertedOf(id), inv);
        EXPECT_EQ(Irs::InvertedIdOf(id), matte ? Named(p.stem + p.depth + (inv ? "" : "Inv")) : I::NoPixelTypeId);
        EXPECT_EQ(Irs::SwapPremulIdOf(id), colour ? Named(p.stem + p.depth + (u ? "" : "U")) : I::NoPixelTypeId);
        EXPECT_EQ(Irs::BaseIdOf(id), Named(p.stem + p.depth));
        EXPECT_EQ(Irs::AssocAlphaIdOf(id), p.stem == "RGB3A" ? I::Matte3A : Named("Matte" + p.depth));

        EXPECT_EQ(Irs::HasAlphaOf(id), r.alphaOK);
        EXPECT_EQ(Irs::IsAdditiveOf(id), r.additive);
        EXPECT_EQ(Irs::IsPremulOf(id), r.premul && !u);
        EXPECT_EQ(Irs::IsGenericOf(id), r.group == I::CG_Pure);
        EXPECT_EQ(Irs::IsIndexedOf(id), r.group == I::CG_Index);
        EXPECT_EQ(Irs::IsMatteOf(id), matte);
        EXPECT_EQ(Irs::IsMonoOf(id), r.group == I::CG_Mono);
    }
}

// The rows the description gives in full, cell by cell.
TEST(IrsTypes, TellingRowsCellByCell)
{
    using C = Irs::CompDefId;
    struct Row {
        PT id;
        Irs::ColorGroup group;
        PT inverted, swapPremul, base, assocAlpha;
        int depthLog2, bits, isInverted, alphaOK, isPremul, isAdditive, isGeneric, isIndexed, numComps, used;
        std::vector<C> comps;
    };
    // clang-format off
    Row const rows[] = {
        {I::NoPixelTypeId, I::CG_RGB, I::NoPixelTypeId, I::NoPixelTypeId, I::NoPixelTypeId, I::NoPixelTypeId,
         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}},
        {I::MatteInv, I::CG_Matte, I::Matte, I::NoPixelTypeId, I::Matte, I::Matte,
         3, 8, 1, 0, 0, 1, 0, 0, 1, 1, {I::IdMatte8}},
        {I::Matte3AInv, I::CG_Matte, I::Matte3A, I::NoPixelTypeId, I::Matte3A, I::Matte,
         3, 24, 1, 0, 0, 1, 0, 0, 3, 3, {I::IdMatte8, I::IdMatte8, I::IdMatte8}},
        {I::RGB16U, I::CG_RGB, I::NoPixelTypeId, I::RGB16, I::RGB16, I::Matte16,
         4, 48, 0, 1, 0, 1, 0, 0, 3, 3, {I::IdRGB_R16, I::IdRGB_G16, I::IdRGB_B16}},
        {I::RGB3A, I::CG_RGB, I::NoPixelTypeId, I::RGB3AU, I::RGB3A, I::Matte3A,
         3, 24, 0, 1, 1, 1, 0, 0, 3, 3, {I::IdRGB_R8, I::IdRGB_G8, I::IdRGB_B8}},
        {I::xBGR, I::CG_RGB, I::NoPixelTypeId, I::xBGRU, I::xBGR, I::Matte,
         3, 32, 0, 1, 1, 1, 0, 0, 4, 3, {I::IdPad8, I::IdRGB_B8, I::IdRGB_G8, I::IdRGB_R8}},
        {I::YMCK228, I::CG_CMYK, I::NoPixelTypeId, I::YMCK228U, I::YMCK228, I::Matte,
         3, 32, 0, 1, 1, 0, 0, 0, 4, 4, {I::IdYMCK228_Y, I::IdYMCK228_M, I::IdYMCK228_C, I::IdYMCK228_K}},
        {I::KOnlyU, I::CG_CMYK, I::NoPixelTypeId, I::KOnly, I::KOnly, I::Matte,
         3, 8, 0, 1, 0, 0, 0, 0, 1, 1, {I::IdCMYK_K8}},
        {I::Index4, I::CG_Index, I::NoPixelTypeId, I::NoPixelTypeId, I::Index4, I::Matte4,
         2, 4, 0, 0, 0, 0, 0, 1, 1, 1, {I::IdIndex4}},
        {I::GenericThreeD, I::CG_Pure, I::NoPixelTypeId, I::NoPixelTypeId, I::GenericThreeD, I::MatteD,
         6, 192, 0, 0, 1, 0, 1, 0, 3, 3, {I::IdGenericD, I::IdGenericD, I::IdGenericD}},
    };
    // clang-format on
    for (Row const& r : rows) {
        SCOPED_TRACE(Irs::Str(r.id));
        EXPECT_EQ(Irs::GroupOf(r.id), r.group);
        EXPECT_EQ(Irs::InvertedIdOf(r.id), r.inverted);
        EXPECT_EQ(Irs::SwapPremulIdOf(r.id), r.swapPremul);
        EXPECT_EQ(Irs::BaseIdOf(r.id), r.base);
        EXPECT_EQ(Irs::AssocAlphaIdOf(r.id), r.assocAlpha);
        EXPECT_EQ(Irs::DepthLog2Of(r.id), r.depthLog2);
        EXPECT_EQ(Irs::BitsOf(r.id), r.bits);
        EXPECT_EQ(Irs::IsInvertedOf(r.id), r.isInverted != 0);
        EXPECT_EQ(Irs::HasAlphaOf(r.id), r.alphaOK != 0);
        EXPECT_EQ(Irs::IsPremulOf(r.id), r.isPremul != 0);
        EXPECT_EQ(Irs::IsAdditiveOf(r.id), r.isAdditive != 0);
        EXPECT_EQ(Irs::IsGenericOf(r.id), r.isGeneric != 0);
        EXPECT_EQ(Irs::IsIndexedOf(r.id), r.isIndexed != 0);
        EXPECT_EQ(Irs::NumCompsOf(r.id), r.numComps);
        EXPECT_EQ(Irs::NumCompsUsedOf(r.id), r.used);
        for (int i = 0; i < MaxNumComps; ++i)
            EXPECT_EQ(Irs::CompOf(r.id, i), i < int(r.comps.size()) ? r.comps[i] : I::NoCompDefId) << "comp " << i;
    }
    // Through NoCompDefId the empty type still has a map.
    EXPECT_EQ(Irs::MapOf(I::NoCompDefId), I::Normal8);
    EXPECT_EQ(Irs::MapOf(I::NoPixelTypeId), I::Normal8);
    // Every six-component generic type lists its component six times.
    EXPECT_EQ(Irs::CompOf(I::GenericSix16, 5), I::IdGeneric16);
}

// ---- Component definitions and maps ---------------------------------------

std::vector<std::string> ListedCompDefNames()
{
    std::vector<std::string> v{"NoCompDefId"};
    auto run = [&](std::string const& stem, int depths) {
        for (int d = 0; d < depths; ++d)
            v.push_back(stem + CompDepthSuffixes[d]);
    };
    run("IdMono", 8);
    run("IdMatte", 8);
    run("IdPad", 4);
    for (char const* s : {"IdRGB_R", "IdRGB_G", "IdRGB_B", "IdCMYK_C", "IdCMYK_M", "IdCMYK_Y", "IdCMYK_K"})
        run(s, 8);
    for (char const* s : {"IdYMCK228_C", "IdYMCK228_M", "IdYMCK228_Y", "IdYMCK228_K"})
        v.push_back(s);
    run("IdIndex", 5);
    run("IdGeneric", 8);
    return v;
}

TEST(IrsTypes, EveryComponentDefinitionFollowsFromItsName)
{
    I::Map const byDepth[] = {I::Normal1, I::Normal2, I::Normal4, I::Normal8,
                              I::Normal16, I::MapFloat, I::MapDouble, I::MapComplex};
    std::pair<char const*, I::CompSemantics> const stems[] = {
        {"Mono", I::SemMono},       {"Matte", I::SemMatte},     {"Pad", I::SemPad},         {"RGB_R", I::SemRGB_R},
        {"RGB_G", I::SemRGB_G},     {"RGB_B", I::SemRGB_B},     {"CMYK_C", I::SemCMYK_C},   {"CMYK_M", I::SemCMYK_M},
        {"CMYK_Y", I::SemCMYK_Y},   {"CMYK_K", I::SemCMYK_K},   {"Index", I::SemIndex},     {"Generic", I::SemPure},
        {"YMCK228_C", I::SemCMYK_C}, {"YMCK228_M", I::SemCMYK_M}, {"YMCK228_Y", I::SemCMYK_Y}, {"YMCK228_K", I::SemCMYK_K},
    };
    std::vector<std::string> const names = ListedCompDefNames();
    ASSERT_EQ(names.size(), std::size_t(I::MaxCompDefId));
    for (int n = 1; n < I::MaxCompDefId; ++n) {
        I::CompDefId const c = I::CompDefId(n);
        std::string const name = names[n];
        SCOPED_TRACE(name);
        EXPECT_EQ(Irs::Str(c), name);

        std::string rest = name.substr(2);  // after "Id"
        int d = -1;
        if (rest.rfind("YMCK228_", 0) != 0)
            for (int k = 7; k >= 0; --k)  // "16" before "1"
                if (EndsWith(rest, CompDepthSuffixes[k])) {
                    d = k;
                    rest.resize(rest.size() - std::string(CompDepthSuffixes[k]).size());
                    break;
                }
        I::CompSemantics sem = I::NoCompSemantics;
        for (auto const& [stem, s] : stems)
            if (rest == stem)
                sem = s;
        ASSERT_NE(sem, I::NoCompSemantics) << "no rule for " << rest;
        I::Map const map = d < 0 ? I::DS228 : rest == "Index" ? I::Map(I::MapInd1 + d) : byDepth[d];

        EXPECT_EQ(Irs::MapOf(c), map);
        EXPECT_EQ(Irs::SemanticsOf(c), sem);
        EXPECT_EQ(Irs::DatatypeOf(c), Irs::DatatypeOf(map));
        int const log2 = Irs::DatatypeOf(map);
        EXPECT_EQ(Irs::BitsLog2In(c), log2);
        EXPECT_EQ(Irs::BitsIn(c), 1 << log2);
        EXPECT_EQ(Irs::BitsPow2In(c), log2 <= 4 ? 1 << (1 << log2) : 0);
    }
}

TEST(IrsTypes, MapsGroupsAndFiltersTables)
{
    std::pair<I::Map, IgcDataTypeId> const maps[] = {
        {I::Normal1, IgcDtBit1Id},    {I::Normal2, IgcDtBit2Id},    {I::Normal4, IgcDtBit4Id},
        {I::Normal8, IgcDtBit8Id},    {I::Normal16, IgcDtBit16Id},  {I::DS228, IgcDtBit8Id},
        {I::MapFloat, IgcDtFloatId},  {I::MapDouble, IgcDtDoubleId}, {I::MapComplex, IgcDtComplexId},
        {I::MapInd1, IgcDtBit1Id},    {I::MapInd2, IgcDtBit2Id},    {I::MapInd4, IgcDtBit4Id},
        {I::MapInd8, IgcDtBit8Id},    {I::MapInd16, IgcDtBit16Id},
        {I::Map(I::MapMax + 1), IgcDtBit8Id},  // the bound row
    };
    for (auto const& [m, dt] : maps) {
        SCOPED_TRACE(Irs::Str(m));
        EXPECT_EQ(Irs::DatatypeOf(m), dt);
        EXPECT_EQ(Irs::BitsLog2In(m), int(dt));
    }
    int const groupComps[] = {0, 3, 4, 1, 1, 0, 0, 0};
    for (int g = 0; g <= I::MaxColorGroup; ++g)
        EXPECT_EQ(Irs::NumCompsOf(I::ColorGroup(g)), groupComps[g]) << Irs::Str(I::ColorGroup(g));
    int const filterSizes[] = {0, 1, 2, 3, 4, 6, 0};
    for (int f = 0; f <= I::MaxFilterId; ++f)
        EXPECT_EQ(Irs::SizeOf(I::FilterId(f)), filterSizes[f]) << Irs::Str(I::FilterId(f));

    // The bound rows repeat the first value's row.
    EXPECT_EQ(Irs::MapOf(I::MaxCompDefId), I::Normal8);
    EXPECT_EQ(Irs::SemanticsOf(I::MaxCompDefId), I::NoCompSemantics);
    EXPECT_EQ(Irs::GroupOf(I::MaxPixelTypeId), I::CG_RGB);
    EXPECT_EQ(Irs::NumCompsOf(I::MaxPixelTypeId), 0);
    EXPECT_EQ(Irs::BaseIdOf(I::MaxPixelTypeId), I::NoPixelTypeId);
}

// ---- Helpers ---------------------------------------------------------------

TEST(IrsTypes, IndexOfFindsTheFirstComponentWithTheMeaning)
{
    struct Case {
        PT type;
        I::CompSemantics sem;
        int index;
    } const cases[] = {
        {I::xRGB, I::SemPad, 0},          {I::BGRx, I::SemPad, 3},           {I::YMCK228, I::SemCMYK_C, 2},
        {I::YMCK228, I::SemCMYK_K, 3},    {I::RGB, I::SemMatte, -1},         {I::Matte3A, I::SemMatte, 0},
        {I::GenericSixF, I::NoCompSemantics, -1}, {I::GenericSixF, I::SemPure, 0},
        {I::NoPixelTypeId, I::NoCompSemantics, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.type)) + " " + Irs::Str(c.sem));
        EXPECT_EQ(Irs::IndexOf(c.type, c.sem), c.index);
    }
}

TEST(IrsTypes, DataTypeWidthsAndSupport)
{
    for (int d = IgcDtBit1Id; d <= IgcDtComplexId; ++d) {
        SCOPED_TRACE(Irs::Str(IgcDataTypeId(d)));
        EXPECT_EQ(Irs::BitsLog2In(IgcDataTypeId(d)), d);
        EXPECT_EQ(Irs::TypeIsSupported(IgcDataTypeId(d)), d != IgcDtFloatId && d != IgcDtComplexId);
    }
    for (int bad : {IgcDtComplexId + 1, -1}) {
        SCOPED_TRACE(bad);
        ExpectUnsupported(Caught([&] { Irs::BitsLog2In(IgcDataTypeId(bad)); }), "Unexpected IgcDataTypeId");
        ExpectUnsupported(Caught([&] { Irs::TypeIsSupported(IgcDataTypeId(bad)); }), "Unexpected IgcDataTypeId");
    }
}

TEST(IrsTypes, SysPixelTypeOfGroupAndMap)
{
    // nullptr: the group has no type in that map.
    struct Case {
        I::Map map;
        char const* rgb;
        char const* cmyk;
        char const* matte;
        char const* mono;
    } const cases[] = {
        {I::Normal1, "RGB1", "CMYK1", "Matte1", "WB1"},       {I::Normal2, "RGB2", "CMYK2", "Matte2", "WB2"},
        {I::Normal4, "RGB4", "CMYK4", "Matte4", "WB4"},       {I::Normal8, "xBGR", "CMYK", "Matte", "WB"},
        {I::Normal16, "RGB16", "CMYK16", "Matte16", "WB16"},  {I::DS228, nullptr, "CMYK228", nullptr, nullptr},
        {I::MapFloat, "RGBF", "CMYKF", "MatteF", "WBF"},      {I::MapDouble, "RGBD", "CMYKD", "MatteD", "WBD"},
        {I::MapComplex, "RGBC", "CMYKC", "MatteC", "WBC"},
    };
    for (Case const& c : cases) {
        std::pair<I::ColorGroup, char const*> const cells[] = {
            {I::CG_RGB, c.rgb}, {I::CG_CMYK, c.cmyk}, {I::CG_Matte, c.matte}, {I::CG_Mono, c.mono},
            {I::NoColorGroup, nullptr}, {I::CG_Pure, nullptr}, {I::CG_Index, nullptr}};
        for (auto const& [group, name] : cells) {
            SCOPED_TRACE(std::string(Irs::Str(group)) + " " + Irs::Str(c.map));
            if (name)
                EXPECT_STREQ(Irs::Str(Irs::SysPixelType(group, c.map)), name);
            else
                ExpectUnsupported(Caught([&] { Irs::SysPixelType(group, c.map); }), "Unexpected Irs::ColorGroup");
        }
    }
    // The map is examined before the group.
    for (I::Map m : {I::MapInd1, I::MapInd8, I::MapInd16, I::Map(-1), I::Map(I::MapMax + 1)})
        for (I::ColorGroup g : {I::CG_RGB, I::CG_Index, I::NoColorGroup}) {
            SCOPED_TRACE(std::string(Irs::Str(g)) + " " + Irs::Str(m));
            ExpectUnsupported(Caught([&] { Irs::SysPixelType(g, m); }), "Unexpected Irs::Map");
        }
}

TEST(IrsTypes, SysPixelTypeOfGroupAndBits)
{
    struct Case {
        I::ColorGroup group;
        int bits;
        PT expected;
    } const cases[] = {
        {I::CG_RGB, 8, I::xBGR},       {I::CG_Mono, 16, I::WB16},     {I::CG_CMYK, 8, I::CMYK},
        {I::CG_Matte, 16, I::Matte16}, {I::CG_RGB, 12, I::NoPixelTypeId}, {I::CG_RGB, 0, I::NoPixelTypeId},
        {I::CG_RGB, -8, I::NoPixelTypeId}, {I::CG_RGB, 32, I::NoPixelTypeId}, {I::CG_Index, 4, I::NoPixelTypeId},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.group)) + " " + std::to_string(c.bits));
        EXPECT_EQ(Irs::SysPixelType(c.group, c.bits), c.expected);
    }
    ExpectUnsupported(Caught([] { Irs::SysPixelType(I::CG_Index, 8); }), "Unexpected Irs::ColorGroup");
}

TEST(IrsTypes, ConversionIsLossless)
{
    struct Case {
        PT target, source;
        bool lossless;
    } const cases[] = {
        {I::RGB16, I::RGB, true},      {I::RGB, I::RGB16, false},   {I::RGB, I::RGBU, true},
        {I::MatteInv, I::Matte, true}, {I::CMYK, I::RGB, true},     {I::RGB, I::CMYK, false},
        {I::RGB, I::COnly, true},      {I::WB, I::KOnly, true},     {I::RGB, I::KOnly, false},
        {I::RGB, I::BW, true},         {I::xBGR, I::RGB, true},     {I::RGB, I::xRGB, true},
        {I::Matte, I::BW, false},      {I::GenericThree, I::GenericThree, false},
        {I::Index, I::Index1, true},   {I::Index1, I::Index, false},
        // Further consequences of the rules.
        {I::CMYK, I::BW, true},        {I::BW, I::RGB, false},      {I::RGB, I::Index, false},
        {I::WB, I::COnly, false},      {I::Matte16, I::Matte3A, true}, {I::RGB, I::GenericOne, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(Irs::Str(c.target)) + " <- " + Irs::Str(c.source));
        EXPECT_EQ(Irs::ConversionIsLossless(c.target, c.source), c.lossless);
    }
}

struct VccProbe : Irs {
    using Irs::NeedVcc;
};

TEST(IrsTypes, NeedVccOnlyBetweenDistinctColourSpacesAboveDraft)
{
    VccColorSpacePtr const rgb1(new VccColorSpace(I::CG_RGB, "rgb"));
    VccColorSpacePtr const rgb2(new VccColorSpace(I::CG_RGB, "rgb"));  // equal, but another object
    VccColorSpacePtr const cmyk(new VccColorSpace(I::CG_CMYK));
    VccColorSpacePtr const matte(new VccColorSpace(I::CG_Matte));
    VccColorSpacePtr const none;
    using Opts = IgcSmartPointer<VccOptions>;
    Opts const draft(new VccOptions(I::Draft));
    Opts const good(new VccOptions(I::Good));
    Opts const best(new VccOptions(I::Best));
    Opts const engine(new VccOptions(0x51C0));  // any engine reference is above Draft
    Opts const noOptions;
    struct Case {
        char const* what;
        VccColorSpacePtr const& a;
        VccColorSpacePtr const& b;
        Opts const& options;
        bool need;
    } const cases[] = {
        {"distinct equal spaces, Good", rgb1, rgb2, good, true},
        {"distinct equal spaces, Best", rgb1, rgb2, best, true},
        {"different groups", rgb1, cmyk, good, true},
        {"engine reference", cmyk, rgb2, engine, true},
        {"same object", rgb1, rgb1, best, false},
        {"a unset", none, rgb2, good, false},
        {"b unset", rgb1, none, good, false},
        {"no options", rgb1, rgb2, noOptions, false},
        {"Draft", rgb1, rgb2, draft, false},
        {"matte b", rgb1, matte, good, false},
        {"matte a", matte, rgb2, best, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VccProbe::NeedVcc(c.a, c.b, c.options), c.need);
    }
}

TEST(IrsTypes, ThrowHelpersThrowByPointerWithTheLocation)
{
    auto e = Caught([] { Irs::ThrowUnsupported("no such thing", IgcWhere::CreateRaw("IrsPlace", 17)); });
    ExpectUnsupported(e, "no such thing");
    EXPECT_STREQ(e->where()->file(), "IrsPlace");
    EXPECT_EQ(e->where()->line(), 17);

    e = Caught([] { Irs::ThrowLogicError("broken", IgcWhere::CreateRaw("IrsPlace", 23)); });
    ASSERT_TRUE(e);
    EXPECT_NE(dynamic_cast<IgcEx_LogicError const*>(e.get()), nullptr);
    EXPECT_STREQ(e->what(), "Internal Logic Error: broken");
    EXPECT_EQ(e->where()->line(), 23);
}

}  // namespace
