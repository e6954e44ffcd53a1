// Pixel types: the descriptor rows, the queries of every type, fills of
// solid values and printing. Changes of map, depth and twin are in
// IrsPixelTypeChangeTest.cpp.

#include "IrsPixelTypeTestKit.h"

namespace {

using namespace IrsPixelTypeTest;

// ---- Tests -----------------------------------------------------------------

// Rows given in full, read through the pixel type.
TEST(IrsPixelType, TellingRowsInFull)
{
    // A twin left at NoPixelTypeId means that the change has to be refused. Entries of comps that
    // a row leaves out are zero, and comp() must return that same zero id past the last component.
    // MaxNumComps may not exceed the six entries held here.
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
        // Pads count towards the size: xBGR has four components of 8 bits, so 32 bits, though it
        // uses three.
        EXPECT_EQ(t.numComps() * t.depth(), r.bits);
        // Rounds up to whole bytes: the 4 bits of Index4 give (4 + 7) / 8 = 1, and the 0 bits of
        // NoPixelTypeId give 0.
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
        // Change works on a copy and also checks that a refused change keeps the id. The condition
        // reads NoPixelTypeId as false. The expected text has no "Unsupported: " in front because
        // Attempt cuts it off.
        ExpectOutcome(Change(r.id, [](T& x) { x.invert(); }),
                      r.invertedId ? Outcome{r.invertedId, ""}
                                   : Outcome{I::NoPixelTypeId, "There is no inverted type for " + Name(r.id) + "."});
        // The swap goes both ways, so the table holds rows from either side: RGB16U leads to
        // RGB16, RGB3A to RGB3AU.
        ExpectOutcome(Change(r.id, [](T& x) { x.swapPremul(); }),
                      r.swapPremulId
                          ? Outcome{r.swapPremulId, ""}
                          : Outcome{I::NoPixelTypeId, "There is no (un)premultiplied type for " + Name(r.id) + "."});
    }
}

TEST(IrsPixelType, WorkedExamplesOfTheDerivedTypes)
{
    T const xbgr(I::xBGR);
    EXPECT_EQ(xbgr.numComps(), 4);
    EXPECT_EQ(xbgr.numCompsUsed(), 3);
    EXPECT_EQ(xbgr.numComps() * xbgr.depth(), 32);

    // Not const, as swapPremul changes the object in place.
    T rgb16u(I::RGB16U);
    EXPECT_EQ(rgb16u.assocAlphaPixelType(), I::Matte16);
    EXPECT_EQ(rgb16u.numComps() * rgb16u.depth(), 48);
    EXPECT_EQ(rgb16u.bytes(), 6);
    rgb16u.swapPremul();
    EXPECT_EQ(rgb16u, I::RGB16);

    // A default-constructed type still answers every query. Its map is read from component slot 0
    // even though it has no components, so Normal8 here does not mean that there is a sample to
    // read.
    T const none;
    EXPECT_EQ(none, I::NoPixelTypeId);
    EXPECT_EQ(none.group(), I::CG_RGB);
    EXPECT_EQ(none.map(), I::Normal8);
    EXPECT_EQ(none.numComps(), 0);

    // The two flags are independent: a generic type reports premultiplied although it can have no
    // alpha. Code that looks for an alpha has to ask hasAlpha.
    T const g3d(I::GenericThreeD);
    EXPECT_TRUE(g3d.isPremul());
    EXPECT_FALSE(g3d.hasAlpha());

    // Group and map choose the plain premultiplied member, so neither RGBU nor a padded layout.
    // SysPixelType answers for the same group with the padded, reversed xBGR instead.
    EXPECT_EQ(T(I::CG_RGB, I::Normal8), I::RGB);
    EXPECT_EQ(I::SysPixelType(I::CG_RGB, 8), I::xBGR);

    ExpectUnsupported(Caught([] { T(I::RGB4).swapDepth(); }), "There is no bit depth conversion for RGB4.");
}

// Every query of every type against the descriptor tables and, where a rule
// is stated, against that rule.
TEST(IrsPixelType, QueriesOfEveryType)
{
    // The lambda runs once per type, NoPixelTypeId included, under a trace that ForAllTypes sets.
    // A return inside it ends the checks of one type, not the loop.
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
        // The shift is done in int, so the 32, 64 and 128-bit depths have to be left out; shifting
        // that far is undefined.
        if (t.depth() <= 16) {
            EXPECT_EQ(t.depthPow2(), 1 << t.depth());
        }
        EXPECT_EQ(t.bytes(), (t.numComps() * t.depth() + 7) / 8);
        // Component 0 decides the map even when it is a pad, as in xBGR.
        EXPECT_EQ(t.map(), I::MapOf(I::CompOf(id, 0)));
        EXPECT_EQ(t.datatype(), I::DatatypeOf(t.map()));
        // The alpha's map is that of the associated matte and can differ from the colour's:
        // CMYK228 has DS228 colour and a Normal8 alpha.
        EXPECT_EQ(t.alphaMap(), I::MapOf(I::CompOf(I::AssocAlphaIdOf(id), 0)));
        EXPECT_EQ(t.isMatte(), t.group() == I::CG_Matte);
        EXPECT_EQ(t.isMono(), t.group() == I::CG_Mono);

        // Components by meaning, and the first and last that are not pads.
        int first = -1, last = -1;
        // The first hit is kept and the last one overwritten, so BGRx ends with 0 and 2.
        for (int i = 0; i < t.numComps(); ++i)
            if (I::SemanticsOf(I::CompOf(id, i)) != I::SemPad) {
                first = first < 0 ? i : first;
                last = i;
            }
        // Without components the scan leaves -1 in both, while indexOfFirst answers 0, so that
        // case is checked by its literal values in WorkedExamplesOfQueries.
        if (t.numComps() > 0) {
            EXPECT_EQ(t.indexOfFirst(), first);
            EXPECT_EQ(t.indexOfLast(), last);
        }
        // Scanning from the back leaves the lowest matching index in want. It matters where a
        // meaning repeats: the three equal components of GenericThreeD must give 0. A meaning the
        // type lacks gives -1.
        for (int s = 0; s < I::MaxCompSemantics; ++s) {
            int want = -1;
            for (int i = t.numComps() - 1; i >= 0; --i)
                if (I::SemanticsOf(I::CompOf(id, i)) == s)
                    want = i;
            EXPECT_EQ(t.index(I::CompSemantics(s)), want) << I::Str(I::CompSemantics(s));
        }

        // The name rules do not hold for this type: its group is CG_RGB, which would count as
        // colour below, yet it has no alpha.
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
        // The U suffix tells about premultiplication for colour types alone. GenericThreeD is
        // premultiplied and Matte is not, and neither name shows it.
        if (colour) {
            EXPECT_EQ(t.isPremul(), !EndsWith(name, "U"));
        }
        // The base drops the twin suffix and keeps the rest, component order included: MatteInv
        // gives Matte, YMCK228U gives YMCK228 and not CMYK228.
        std::string const base = EndsWith(name, "Inv") ? Strip(name, "Inv")
                                 : colour && EndsWith(name, "U") ? Strip(name, "U")
                                                                 : name;
        EXPECT_EQ(Name(t.baseId()), base);
        // These two have an alpha component for each colour component; the other types share a
        // single one.
        bool const threeAlpha = id == I::RGB3A || id == I::RGB3AU;
        // The matte follows the depth, not the map: RGB16U has depthLog2 4, suffix "16", so
        // Matte16; CMYK228 has 3, an empty suffix, so Matte.
        EXPECT_EQ(Name(t.assocAlphaPixelType().id()),
                  threeAlpha ? "Matte3A" : "Matte" + std::string(DepthSuffix[t.depthLog2()]));
        EXPECT_EQ(t.alphaNumComps(), threeAlpha ? 3 : 1);

        // Zero and one of the maps, from the map table.
        I::Map const m = t.map();
        // Needs Normal1 to Normal16 to be consecutive enumerators in rising depth. For Normal8 the
        // difference is 3, the depth 1 << 3 = 8 and the one (1 << 8) - 1 = 255.
        bool const normal = m >= I::Normal1 && m <= I::Normal16;
        int const normalOne = normal ? (1 << (1 << (m - I::Normal1))) - 1 : 0;
        EXPECT_EQ(t.map0(), m == I::DS228 ? 28 : 0);
        EXPECT_EQ(t.map1(), normal ? normalOne : m == I::DS228 ? 228 : 1);
        // Differs from map1 for DS228, whose alpha is a full-range 8-bit matte: 255, not 228.
        EXPECT_EQ(t.alphaMap1(), normal ? normalOne : m == I::DS228 ? 255 : 1);

        // Generic relatives: the generic name of the count and data type.
        static char const* const counts[] = {"One", "Two", "Three", "Four", "Five", "Six"};
        // Runs past both ends of the valid counts 1 to 6. For -1, 0 and 7 the answer has to be
        // NoPixelTypeId, and counts is not indexed then. The suffix table is indexed by data type
        // here and by depthLog2 above, so both must keep the same order.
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

TEST(IrsPixelType, WorkedExamplesOfQueries)
{
    // The count comes from the argument, not from the type: RGB16 has three components and still
    // leads to GenericFour16.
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
    // First 0 and last -1 form an empty range, so a loop from first to last does nothing for a
    // type without components.
    for (Ends const& e : {Ends{I::xRGB, 1, 3}, Ends{I::BGRx, 0, 2}, Ends{I::RGB, 0, 2}, Ends{I::Matte, 0, 0},
                          Ends{I::NoPixelTypeId, 0, -1}}) {
        SCOPED_TRACE(Name(e.id));
        EXPECT_EQ(T(e.id).indexOfFirst(), e.first);
        EXPECT_EQ(T(e.id).indexOfLast(), e.last);
    }

    // The object is the destination and the argument the source. Widening 8 bits to 16 keeps every
    // code, narrowing does not.
    EXPECT_TRUE(T(I::RGB16).conversionFromIsLossless(I::RGB));
    EXPECT_FALSE(T(I::RGB).conversionFromIsLossless(I::RGB16));
    // The group counts too: at equal depth, RGB into CMYK is reported lossless and the way back is
    // not.
    EXPECT_TRUE(T(I::CMYK).conversionFromIsLossless(I::RGB));
    EXPECT_FALSE(T(I::RGB).conversionFromIsLossless(I::CMYK));

    T const rgb(I::RGB);
    EXPECT_TRUE(rgb == I::RGB && I::RGB == rgb && rgb == T(I::RGB));
    EXPECT_TRUE(rgb != I::RGBU && I::RGBU != rgb && rgb != T(I::RGBU));
}

TEST(IrsPixelType, FillsSolidValuesWithTheMapsZeroAndOne)
{
    // The starting value 0x1234 shares neither byte with the expected 0xffff, so a fill that wrote
    // a single byte would show.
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
    // 0x2a is 00101010. Setting the top bit gives 10101010, or 0xaa, and clearing it gives 0x2a
    // again; the low seven bits must survive both fills.
    T(I::RGB1).alphaMap1(v);
    EXPECT_EQ(v.c(), 0xaa);
    T(I::RGB1).alphaMap0(v);
    EXPECT_EQ(v.c(), 0x2a);

    // The forms without an argument do answer for index types, with 1 for map1. The forms that
    // fill a buffer refuse them.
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
    // The fill covers all MaxNumComps entries, although the matte of CMYK228 has a single
    // component.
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
    // The printed name must lead back to the same id. NoPixelTypeId skips that lookup and is
    // checked by its text.
    ForAllTypes([](PT id) {
        std::ostringstream os;
        os << T(id);
        EXPECT_EQ(id == I::NoPixelTypeId ? I::NoPixelTypeId : Named(os.str()), id) << os.str();
        if (id == I::NoPixelTypeId) {
            EXPECT_EQ(os.str(), "NoPixelTypeId");
        }
    });
    // Ids just past either end can be held and printed without a throw. The bar shows that nothing
    // follows the text.
    for (int outside : {int(I::MaxPixelTypeId), -1}) {
        std::ostringstream os;
        os << T(PT(outside)) << '|';
        EXPECT_EQ(os.str(), "<unrecognized PixelTypeId>|");
    }

    // The expected line is built with the prefix's own output operator, so the test does not fix
    // how a prefix looks. The levels 1 and, further down, 0 must make no difference.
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
