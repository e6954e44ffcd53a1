// Every pixel-type row and every component definition, re-derived from its
// name, and the maps, groups and filters tables.

#include "IrsTypesTestKit.h"

namespace {

using namespace IrsTypesTest;

// ---- Every pixel-type row, re-derived from its name ------------------------

// The family rules: "#" in a component name stands for the member's depth
// suffix as component names spell it (8 included).
struct StemRule {
    char const* stem;
    Irs::ColorGroup group;
    // The list has one entry per stored component, in storage order, pads included. An entry
    // without "#" is taken literally, as in the 3A, padded and 228 families.
    std::vector<std::string> comps;
    // premul describes the plain name; a twin ending in U turns it off in the row test.
    bool alphaOK, additive, premul;
};

// The table is built on the first call and never changes afterwards, so the pointers that FindStem
// hands out stay valid for the rest of the run.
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

// Matches the whole stem, so "RGB" does not find "RGB3A". Null means that no family has this name.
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
    // A name without a depth suffix means 8 bits, and 2^3 = 8.
    int depthLog2 = 3;
};

// Works from the end of the name inwards, on its own copy. "RGB16U" loses the twin "U", then the
// depth "16" with log2 4, and leaves the stem "RGB". The twin has to go first, because it hides
// the depth suffix behind it.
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
        // A suffix is cut only when the remainder is a known stem. An unknown name such as "FooD"
        // therefore stays whole and ends with a null rule, which the caller must check.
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

// The index is the log2 of the depth in bits: entry 3 is "8", entry 4 is "16", and F, D and C
// stand for 32, 64 and 128 bits. Type names leave the 8 out, but component names spell it.
char const* const CompDepthSuffixes[] = {"1", "2", "4", "8", "16", "F", "D", "C"};

// The check matters when a twin is looked up: without it a missing twin would come back as
// NoPixelTypeId and could match a row that wrongly holds the same value. The failure is recorded
// and the test goes on.
PT Named(std::string const& name)
{
    PT const id = Irs::PixelTypeIdFromStr(name.c_str());
    EXPECT_NE(id, I::NoPixelTypeId) << "no type named " << name;
    return id;
}

// Each row is read through the Irs accessors and compared with what Parse and StemRules make of
// its name. A new pixel type passes only if its stem is in StemRules and its twins can be found by
// name.
TEST(IrsTypes, EveryPixelTypeRowFollowsFromItsName)
{
    for (int n = 1; n < I::MaxPixelTypeId; ++n) {
        PT const id = PT(n);
        std::string const name = Irs::Str(id);
        SCOPED_TRACE(name);
        ParsedName const p = Parse(name);
        // Must be an ASSERT, since the next line dereferences the rule. It ends the whole test at
        // the first unknown name.
        ASSERT_NE(p.rule, nullptr) << "no family rule for " << name;
        StemRule const& r = *p.rule;
        int const d = p.depthLog2;
        bool const inv = p.twin == "Inv";
        bool const u = p.twin == "U";

        EXPECT_EQ(Irs::GroupOf(id), r.group);
        EXPECT_EQ(Irs::DepthLog2Of(id), d);
        EXPECT_EQ(Irs::DepthOf(id), 1 << d);
        // The number of codes at this depth: 256 for 8 bits and 65536 for 16. From 32 bits on the
        // count does not fit an int, and the table holds 0.
        EXPECT_EQ(Irs::DepthPow2Of(id), d <= 4 ? 1 << (1 << d) : 0);
        int const numComps = int(r.comps.size());
        EXPECT_EQ(Irs::NumCompsOf(id), numComps);
        EXPECT_EQ(Irs::BitsOf(id), numComps << d);
        // Bits are rounded up to whole bytes, so the 4 bits of Index4 take 1 byte and the 48 bits
        // of RGB16 take 6.
        EXPECT_EQ(Irs::BytesOf(id), ((numComps << d) + 7) / 8);

        int used = 0;
        for (int i = 0; i < MaxNumComps; ++i) {
            SCOPED_TRACE(i);
            // Slots past the last component must hold NoCompDefId, so every slot is visited and
            // not just the used ones.
            if (i >= numComps) {
                EXPECT_EQ(Irs::CompOf(id, i), I::NoCompDefId);
                continue;
            }
            std::string comp = r.comps[i];
            // With d = 4, "IdRGB_R#" becomes "IdRGB_R16"; a name without the mark is compared as
            // it stands.
            if (comp.back() == '#')
                comp = comp.substr(0, comp.size() - 1) + CompDepthSuffixes[d];
            EXPECT_EQ(Irs::Str(Irs::CompOf(id, i)), comp);
            // rfind with position 0 tests for a prefix. Pads are stored but not counted as used,
            // which gives xRGB four components with three in use.
            used += comp.rfind("IdPad", 0) != 0;
        }
        EXPECT_EQ(Irs::NumCompsUsedOf(id), used);
        // The first component gives the type its map, even when that component is a pad, as in
        // xRGB.
        EXPECT_EQ(Irs::MapOf(id), Irs::MapOf(Irs::CompOf(id, 0)));
        EXPECT_EQ(Irs::DatatypeOf(id), Irs::DatatypeOf(Irs::MapOf(id)));

        bool const matte = r.group == I::CG_Matte;
        bool const colour = r.group == I::CG_Mono || r.group == I::CG_RGB || r.group == I::CG_CMYK;
        EXPECT_EQ(Irs::IsInvertedOf(id), inv);
        // The twin relation runs both ways: Matte16 leads to Matte16Inv and back. Types outside
        // the matte group have no inverted twin.
        EXPECT_EQ(Irs::InvertedIdOf(id), matte ? Named(p.stem + p.depth + (inv ? "" : "Inv")) : I::NoPixelTypeId);
        // Only mono, RGB and CMYK types have a U twin. The generic types count as premultiplied
        // and still have none.
        EXPECT_EQ(Irs::SwapPremulIdOf(id), colour ? Named(p.stem + p.depth + (u ? "" : "U")) : I::NoPixelTypeId);
        // The base drops the twin suffix but keeps the depth: RGB16U leads to RGB16, and a type
        // without a twin suffix leads to itself.
        EXPECT_EQ(Irs::BaseIdOf(id), Named(p.stem + p.depth));
        // The alpha type follows the colour depth, so RGB16 pairs with Matte16. RGB3A is the
        // exception with its three-component matte, while Matte3A itself pairs with plain Matte.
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
        // The flags are written as 0 and 1 to keep the rows in columns, and are turned into bool
        // by the comparisons with 0 below.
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
        // Goes through all slots, so a component left over behind the listed ones is caught as
        // well.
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
    // Takes the first depths suffixes for one stem: 4 stops at "8", 5 at "16", and 8 runs through
    // "C".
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
    // Indexed by the log2 of the depth, in step with CompDepthSuffixes.
    I::Map const byDepth[] = {I::Normal1, I::Normal2, I::Normal4, I::Normal8,
                              I::Normal16, I::MapFloat, I::MapDouble, I::MapComplex};
    std::pair<char const*, I::CompSemantics> const stems[] = {
        {"Mono", I::SemMono},       {"Matte", I::SemMatte},     {"Pad", I::SemPad},         {"RGB_R", I::SemRGB_R},
        {"RGB_G", I::SemRGB_G},     {"RGB_B", I::SemRGB_B},     {"CMYK_C", I::SemCMYK_C},   {"CMYK_M", I::SemCMYK_M},
        {"CMYK_Y", I::SemCMYK_Y},   {"CMYK_K", I::SemCMYK_K},   {"Index", I::SemIndex},     {"Generic", I::SemPure},
        {"YMCK228_C", I::SemCMYK_C}, {"YMCK228_M", I::SemCMYK_M}, {"YMCK228_Y", I::SemCMYK_Y}, {"YMCK228_K", I::SemCMYK_K},
    };
    std::vector<std::string> const names = ListedCompDefNames();
    // Checked before the loop, which reads names[n] for each id and would run past the end of a
    // shorter list.
    ASSERT_EQ(names.size(), std::size_t(I::MaxCompDefId));
    for (int n = 1; n < I::MaxCompDefId; ++n) {
        I::CompDefId const c = I::CompDefId(n);
        std::string const name = names[n];
        SCOPED_TRACE(name);
        EXPECT_EQ(Irs::Str(c), name);

        std::string rest = name.substr(2);  // after "Id"
        // Stays -1 for the 228 names, which carry no depth suffix; the choice of map below relies
        // on that.
        int d = -1;
        // These names must skip the suffix search: "YMCK228_C" ends in the "C" of the complex
        // depth and would be cut to "YMCK228_", which matches no stem.
        if (rest.rfind("YMCK228_", 0) != 0)
            for (int k = 7; k >= 0; --k)  // "16" before "1"
                if (EndsWith(rest, CompDepthSuffixes[k])) {
                    d = k;
                    // Just one suffix is cut, so "CMYK_CC" keeps its colour letter and becomes
                    // "CMYK_C".
                    rest.resize(rest.size() - std::string(CompDepthSuffixes[k]).size());
                    break;
                }
        I::CompSemantics sem = I::NoCompSemantics;
        for (auto const& [stem, s] : stems)
            if (rest == stem)
                sem = s;
        ASSERT_NE(sem, I::NoCompSemantics) << "no rule for " << rest;
        // The index maps must follow one another in order of depth: "Index16" has d = 4 and lands
        // on MapInd1 + 4, which is MapInd16.
        I::Map const map = d < 0 ? I::DS228 : rest == "Index" ? I::Map(I::MapInd1 + d) : byDepth[d];

        EXPECT_EQ(Irs::MapOf(c), map);
        EXPECT_EQ(Irs::SemanticsOf(c), sem);
        EXPECT_EQ(Irs::DatatypeOf(c), Irs::DatatypeOf(map));
        // A data type id is itself the log2 of the width in bits, so it converts straight to the
        // expected number: 8 bits gives 3 and 1 << 3 = 8.
        int const log2 = Irs::DatatypeOf(map);
        EXPECT_EQ(Irs::BitsLog2In(c), log2);
        EXPECT_EQ(Irs::BitsIn(c), 1 << log2);
        EXPECT_EQ(Irs::BitsPow2In(c), log2 <= 4 ? 1 << (1 << log2) : 0);
    }
}

TEST(IrsTypes, MapsGroupsAndFiltersTables)
{
    // MapMax is the last real map, so the bound row sits at MapMax + 1. The bounds of types and
    // components are themselves one past the last value.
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
    // Indexed by the numeric group. The loop includes the bound, so the array needs MaxColorGroup
    // + 1 entries, and a new group needs its count at the matching place.
    int const groupComps[] = {0, 3, 4, 1, 1, 0, 0, 0};
    for (int g = 0; g <= I::MaxColorGroup; ++g)
        EXPECT_EQ(Irs::NumCompsOf(I::ColorGroup(g)), groupComps[g]) << Irs::Str(I::ColorGroup(g));
    // The same layout for the filters: one size per id in enum order, with the bound row last.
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

}  // namespace
