// The type enumerations: names of the small ones, the pixel-type listing,
// and the helpers over the tables. Every pixel-type row and component
// definition re-derived from its name is in IrsTypesRowsTest.cpp.

#include "IrsTypesTestKit.h"

namespace {

using namespace IrsTypesTest;


// The accessors are usable at compile time (kernels select on them).
static_assert(Irs::NumCompsOf(Irs::xBGR) == 4 && Irs::MapOf(Irs::CMYK228) == Irs::DS228);

// ---- Names of the small enumerations --------------------------------------

template <class E>
void ExpectNames(std::vector<std::pair<E, char const*>> const& named, int bound, char const* unrecognized)
{
    // The position in the list is the expected value, so callers list the enumerators from 0
    // upward without gaps. Leaving one out in the middle fails the value check for those after it.
    for (std::size_t i = 0; i < named.size(); ++i) {
        SCOPED_TRACE(named[i].second);
        EXPECT_EQ(int(named[i].first), int(i));
        EXPECT_STREQ(Irs::Str(named[i].first), named[i].second);
    }
    // bound is the first value after the last enumerator, so a range test that is off by one shows
    // there, and -1 shows a missing lower limit.
    for (int outside : {bound, -1, 1000}) {
        SCOPED_TRACE(outside);
        EXPECT_STREQ(Irs::Str(E(outside)), unrecognized);
    }
}

// Enumerator and text come from one token, so the pair cannot disagree. NAMED_DT serves the IgcDt
// ids, which are not members of Irs.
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
    // MapMax and, in the next list, MaxValueCase are the last valid values, 13 and 5, so they need
    // + 1 to fall outside. The limits of the three lists above are already one past the end:
    // MaxColorGroup is 7 for values 0 to 6.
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
    // The expected numbers are written out rather than derived, so adding or removing an
    // enumerator that moves a limit fails here.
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

// Builds the expected names with the id as index, so the order of the lines below matters: moving
// or dropping one shifts all names after it. The count is 1 + 16 + 2 + 32 + 16 + 12 + 16 + 17 + 48
// = 160.
std::vector<std::string> ListedPixelTypeNames()
{
    std::vector<std::string> v{"NoPixelTypeId"};
    // Appends eight names, one per depth, with the twin mark after the depth: BW with U gives
    // BW1U, BW2U, BW4U, BWU, BW16U, BWFU, BWDU, BWCU. The empty suffix is the 8-bit depth, which
    // the names leave out.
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
    // 51 names come before this run, so RGB1 has id 51 and plain RGB, the fourth depth, has 54, as
    // PixelTypeIdFromStrIsExact expects.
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
    // Fatal on a mismatch, because the loop indexes names with every id below the limit and would
    // run off a shorter list.
    ASSERT_EQ(names.size(), std::size_t(I::MaxPixelTypeId));
    for (int id = 0; id < I::MaxPixelTypeId; ++id) {
        SCOPED_TRACE(names[id]);
        EXPECT_EQ(Irs::Str(PT(id)), names[id]);
        // Id 0 is left out of the way back: PixelTypeIdFromStr also answers 0 for text it does not
        // know, so a match would prove nothing.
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
    // The whole text must match, including case. A prefix or a blank at either end gives 0, and so
    // does RGB8, as the 8-bit type is plain RGB. A result of 0 cannot tell unknown text from
    // NoPixelTypeId.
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

// ---- Helpers ---------------------------------------------------------------

TEST(IrsTypes, IndexOfFindsTheFirstComponentWithTheMeaning)
{
    // The index counts stored components from 0, and -1 means that none has the meaning. YMCK228
    // holds Y, M, C, K in that order, so SemCMYK_C is at 2. Searching for NoCompSemantics finds
    // nothing, even in NoPixelTypeId.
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
    // The ids are numbered by the base-2 logarithm of the width, so the id is itself the expected
    // result: IgcDtBit16Id is 4, and 2 to the power 4 is 16.
    for (int d = IgcDtBit1Id; d <= IgcDtComplexId; ++d) {
        SCOPED_TRACE(Irs::Str(IgcDataTypeId(d)));
        EXPECT_EQ(Irs::BitsLog2In(IgcDataTypeId(d)), d);
        // Double is supported although the narrower float is not, so support cannot be decided by
        // comparing an id with a limit.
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
        // At 8 bits the system type for RGB is xBGR, while the other depths use the RGB names.
        // Mono is WB, not BW, and DS228 exists only for CMYK.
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
            // group is a structured binding, which a C++17 lambda may not capture directly, so the
            // refused call works on a copy captured under the same name.
            if (name)
                EXPECT_STREQ(Irs::Str(Irs::SysPixelType(group, c.map)), name);
            else
                ExpectUnsupported(Caught([&, group = group] { Irs::SysPixelType(group, c.map); }), "Unexpected Irs::ColorGroup");
        }
    }
    // The map is examined before the group.
    for (I::Map m : {I::MapInd1, I::MapInd8, I::MapInd16, I::Map(-1), I::Map(I::MapMax + 1)})
        for (I::ColorGroup g : {I::CG_RGB, I::CG_Index, I::NoColorGroup}) {
            // CG_Index and NoColorGroup were refused by group in the rows above. With a bad map as
            // well, the message must name the map, which shows the order of the two checks.
            SCOPED_TRACE(std::string(Irs::Str(g)) + " " + Irs::Str(m));
            ExpectUnsupported(Caught([&] { Irs::SysPixelType(g, m); }), "Unexpected Irs::Map");
        }
}

TEST(IrsTypes, SysPixelTypeOfGroupAndBits)
{
    // A bit count without a system type gives NoPixelTypeId instead of an exception, and this is
    // settled before the group is looked at: CG_Index with 4 bits returns normally, but with 8
    // bits it gets as far as the group and throws.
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
    // The target comes first, as in an assignment, and the relation has a direction: RGB to RGB16
    // keeps everything, the way back does not. RGB may go to CMYK but not back. KOnly fits WB but
    // not RGB, COnly fits RGB but not WB. GenericThree is not lossless even to itself, so equal
    // types are no shortcut.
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

// The using-declaration gives NeedVcc public access, so the test can call it even where Irs keeps
// it protected. No VccProbe object is ever made.
struct VccProbe : Irs {
    using Irs::NeedVcc;
};

TEST(IrsTypes, NeedVccOnlyBetweenDistinctColourSpacesAboveDraft)
{
    // Sameness goes by object, not by contents: rgb1 and rgb2 are built alike and still need a
    // conversion, but rgb1 against itself does not.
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
    // Both spaces must be set and be different objects, neither may be matte, and the options must
    // exist and be above Draft. Each false row breaks exactly one of these conditions. The members
    // are references, so the pointers above must outlive the table.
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
    // The exception is thrown as a pointer that Caught takes over, so e stays valid after the
    // call. The made-up place keeps the expected file and line independent of this source.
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
