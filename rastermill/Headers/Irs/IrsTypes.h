#pragma once
// Irs: the raster module's scope class. Its enumerations name pixel types,
// sample encodings, colour groups and the like; its constant tables describe
// every pixel type, and its static accessors read them. Raster classes derive
// from Irs so that these names need no qualification.
//
// Every enumeration has a fixed underlying type: ids come from files and
// bags, and a stored number outside the enumerators (a bound member, a
// negative value) must still be a well-defined value that Str can name.

#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcDataTypeId.h"
#include "IgcMath/IgcMapTypeId.h"

#include <array>
#include <atomic>
#include <cstdint>

class IgcWhere;
class VccColorSpace;
class VccOptions;
class VccConverter;
class VccConverterCache;

enum IrsConstant : int {
    SubPixBits = 7,
    MaxNumComps = 6,  // capacity of a pixel type's component list
};

// Component definitions: runs of eight by depth, the suffixes 1, 2, 4, 8, 16,
// F, D, C naming the maps Normal1 ... Normal16, MapFloat, MapDouble,
// MapComplex in that order.
#define IRS_COMP_RUN8_(X, stem) X(stem##1) X(stem##2) X(stem##4) X(stem##8) X(stem##16) X(stem##F) X(stem##D) X(stem##C)
#define IRS_COMP_DEF_LIST(X)                                                                              \
    IRS_COMP_RUN8_(X, IdMono) IRS_COMP_RUN8_(X, IdMatte) X(IdPad1) X(IdPad2) X(IdPad4) X(IdPad8)          \
    IRS_COMP_RUN8_(X, IdRGB_R) IRS_COMP_RUN8_(X, IdRGB_G) IRS_COMP_RUN8_(X, IdRGB_B)                      \
    IRS_COMP_RUN8_(X, IdCMYK_C) IRS_COMP_RUN8_(X, IdCMYK_M) IRS_COMP_RUN8_(X, IdCMYK_Y)                   \
    IRS_COMP_RUN8_(X, IdCMYK_K) X(IdYMCK228_C) X(IdYMCK228_M) X(IdYMCK228_Y) X(IdYMCK228_K)               \
    X(IdIndex1) X(IdIndex2) X(IdIndex4) X(IdIndex8) X(IdIndex16) IRS_COMP_RUN8_(X, IdGeneric)

// Pixel types: a family stem, a depth suffix (1, 2, 4, none for 8 bits, 16,
// F, D, C), then the twin suffix Inv (inverted matte) or U (colour not
// premultiplied). The ids are the positions in this list, from 1.
#define IRS_PT_RUN8_(X, stem, twin)                                                                        \
    X(stem##1##twin) X(stem##2##twin) X(stem##4##twin) X(stem##twin) X(stem##16##twin) X(stem##F##twin)   \
    X(stem##D##twin) X(stem##C##twin)
#define IRS_PIXEL_TYPE_LIST(X)                                                                             \
    IRS_PT_RUN8_(X, Matte, ) IRS_PT_RUN8_(X, Matte, Inv) X(Matte3A) X(Matte3AInv)                          \
    IRS_PT_RUN8_(X, BW, ) IRS_PT_RUN8_(X, BW, U) IRS_PT_RUN8_(X, WB, ) IRS_PT_RUN8_(X, WB, U)              \
    IRS_PT_RUN8_(X, RGB, ) IRS_PT_RUN8_(X, RGB, U) X(RGB3A) X(RGB3AU)                                      \
    X(BGR) X(BGR16) X(BGRU) X(BGR16U) X(xRGB) X(xRGBU) X(xBGR) X(xBGRU) X(BGRx) X(BGRxU)                   \
    IRS_PT_RUN8_(X, CMYK, ) IRS_PT_RUN8_(X, CMYK, U) X(CMYK228) X(CMYK228U) X(YMCK228) X(YMCK228U)         \
    X(COnly) X(COnlyU) X(MOnly) X(MOnlyU) X(YOnly) X(YOnlyU) X(KOnly) X(KOnlyU)                            \
    X(Index1) X(Index2) X(Index4) X(Index) X(Index16)                                                      \
    IRS_PT_RUN8_(X, GenericOne, ) IRS_PT_RUN8_(X, GenericTwo, ) IRS_PT_RUN8_(X, GenericThree, )            \
    IRS_PT_RUN8_(X, GenericFour, ) IRS_PT_RUN8_(X, GenericFive, ) IRS_PT_RUN8_(X, GenericSix, )

#define IRS_ENUMERATOR_(name) name,

class Irs {
public:
    enum ColorGroup : int {
        NoColorGroup,
        CG_RGB,
        CG_CMYK,
        CG_Matte,
        CG_Mono,
        CG_Pure,   // components without colour meaning (the Generic types)
        CG_Index,  // palette indexes
        MaxColorGroup
    };

    // The encoding of one sample.
    enum Map : int {
        Normal1,
        Normal2,
        Normal4,
        Normal8,
        Normal16,
        DS228,  // 8-bit, 28 stands for 0.0 and 228 for 1.0
        MapFloat,
        MapDouble,
        MapComplex,
        MapInd1,
        MapInd2,
        MapInd4,
        MapInd8,
        MapInd16,
        MapMin = Normal1,
        MapMax = MapInd16
    };

    enum CompSemantics : int {
        NoCompSemantics,
        SemPad,  // a filler that carries no data
        SemMatte,
        SemMono,
        SemRGB_R,
        SemRGB_G,
        SemRGB_B,
        SemCMYK_C,
        SemCMYK_M,
        SemCMYK_Y,
        SemCMYK_K,
        SemPure,
        SemIndex,
        MaxCompSemantics
    };

    enum CompDefId : int { NoCompDefId, IRS_COMP_DEF_LIST(IRS_ENUMERATOR_) MaxCompDefId };

    enum PixelTypeId : int { NoPixelTypeId, IRS_PIXEL_TYPE_LIST(IRS_ENUMERATOR_) MaxPixelTypeId };

    // How a buffer plane holds its values.
    enum ValueCase : int {
        Solid,
        Raster,
        RasterInv,
        Zero,
        One,
        Encoded,
        MinValueCase = Solid,
        MaxValueCase = Encoded
    };

    enum FilterId : int { NoFilterId, FourierBox, Bilinear, Biquadric, Lanczos2, Lanczos3, MaxFilterId };

    enum DitherId : int { NoDitherId, DitherNearest, DitherErrorProp, MaxDitherId };

    enum Quality : int { Draft, Good, Best };

    // Table rows; every field is a signed 32-bit word so that a column read
    // is one indexed load.
    struct PixelTypeGuts {
        int32_t group;
        int32_t invertedId;
        int32_t swapPremulId;
        int32_t baseId;
        int32_t assocAlphaId;
        int32_t depthLog2;
        int32_t bits;
        int32_t isInverted;
        int32_t alphaOK;
        int32_t isPremul;
        int32_t isAdditive;
        int32_t isGeneric;
        int32_t isIndexed;
        int32_t numComps;
        int32_t numCompsUsed;
        int32_t comps[MaxNumComps];
    };
    struct CompDefGuts {
        int32_t map;
        int32_t semantics;
    };
    struct FilterGuts {
        int32_t size;
    };

    // ---- Table accessors. Unchecked: a valid id is the caller's duty, and
    // ids read from stored data are checked where they are read.

    static constexpr IgcDataTypeId DatatypeOf(Map m) noexcept { return mGuts_[m]; }
    static constexpr int BitsLog2In(Map m) noexcept { return mGuts_[m]; }
    static constexpr int NumCompsOf(ColorGroup g) noexcept { return CGGuts_[g]; }
    static constexpr int SizeOf(FilterId f) noexcept { return fGuts_[f].size; }

    static constexpr Map MapOf(CompDefId c) noexcept { return Map(cdGuts_[c].map); }
    static constexpr CompSemantics SemanticsOf(CompDefId c) noexcept
    {
        return CompSemantics(cdGuts_[c].semantics);
    }
    static constexpr IgcDataTypeId DatatypeOf(CompDefId c) noexcept { return DatatypeOf(MapOf(c)); }
    static constexpr int BitsLog2In(CompDefId c) noexcept { return DatatypeOf(c); }
    static constexpr int BitsIn(CompDefId c) noexcept { return 1 << BitsLog2In(c); }
    // 2^BitsIn: meaningful up to 16 bits; wider samples give 0 rather than
    // shifting past the word.
    static constexpr int BitsPow2In(CompDefId c) noexcept { return Pow2Upto16_(BitsIn(c)); }

    static constexpr ColorGroup GroupOf(PixelTypeId t) noexcept { return ColorGroup(ptGuts_[t].group); }
    static constexpr int NumCompsOf(PixelTypeId t) noexcept { return ptGuts_[t].numComps; }
    static constexpr int NumCompsUsedOf(PixelTypeId t) noexcept { return ptGuts_[t].numCompsUsed; }
    static constexpr int DepthLog2Of(PixelTypeId t) noexcept { return ptGuts_[t].depthLog2; }
    static constexpr PixelTypeId BaseIdOf(PixelTypeId t) noexcept { return PixelTypeId(ptGuts_[t].baseId); }
    static constexpr PixelTypeId AssocAlphaIdOf(PixelTypeId t) noexcept
    {
        return PixelTypeId(ptGuts_[t].assocAlphaId);
    }
    static constexpr PixelTypeId InvertedIdOf(PixelTypeId t) noexcept
    {
        return PixelTypeId(ptGuts_[t].invertedId);
    }
    static constexpr PixelTypeId SwapPremulIdOf(PixelTypeId t) noexcept
    {
        return PixelTypeId(ptGuts_[t].swapPremulId);
    }
    static constexpr bool IsInvertedOf(PixelTypeId t) noexcept { return ptGuts_[t].isInverted != 0; }
    static constexpr bool HasAlphaOf(PixelTypeId t) noexcept { return ptGuts_[t].alphaOK != 0; }
    static constexpr bool IsGenericOf(PixelTypeId t) noexcept { return ptGuts_[t].isGeneric != 0; }
    static constexpr bool IsPremulOf(PixelTypeId t) noexcept { return ptGuts_[t].isPremul != 0; }
    static constexpr bool IsAdditiveOf(PixelTypeId t) noexcept { return ptGuts_[t].isAdditive != 0; }
    static constexpr bool IsIndexedOf(PixelTypeId t) noexcept { return ptGuts_[t].isIndexed != 0; }
    static constexpr bool IsMatteOf(PixelTypeId t) noexcept { return ptGuts_[t].group == CG_Matte; }
    static constexpr bool IsMonoOf(PixelTypeId t) noexcept { return ptGuts_[t].group == CG_Mono; }
    static constexpr int DepthOf(PixelTypeId t) noexcept { return 1 << ptGuts_[t].depthLog2; }
    // Meaningful up to 16 bits, as BitsPow2In.
    static constexpr int DepthPow2Of(PixelTypeId t) noexcept { return Pow2Upto16_(DepthOf(t)); }
    // Bits of one whole pixel; BytesOf rounds them up to bytes.
    static constexpr int BitsOf(PixelTypeId t) noexcept { return ptGuts_[t].bits; }
    static constexpr int BytesOf(PixelTypeId t) noexcept { return (ptGuts_[t].bits + 7) / 8; }
    static constexpr CompDefId CompOf(PixelTypeId t, int i) noexcept { return CompDefId(ptGuts_[t].comps[i]); }
    // The type-wide map and data type are those of the first component.
    static constexpr Map MapOf(PixelTypeId t) noexcept { return MapOf(CompOf(t, 0)); }
    static constexpr IgcDataTypeId DatatypeOf(PixelTypeId t) noexcept { return DatatypeOf(MapOf(t)); }

    // ---- Helpers.

    // The enumerator's name; a value outside the enumeration gives
    // "<unrecognized ...>". Constant texts; never throw.
    static char const* Str(ColorGroup) noexcept;
    static char const* Str(FilterId) noexcept;
    static char const* Str(PixelTypeId) noexcept;
    static char const* Str(CompSemantics) noexcept;
    static char const* Str(CompDefId) noexcept;
    static char const* Str(IgcDataTypeId) noexcept;
    static char const* Str(Map) noexcept;
    static char const* Str(ValueCase) noexcept;

    // The type named exactly (case-sensitive, whole text); anything else,
    // "NoPixelTypeId" and a null pointer included, gives NoPixelTypeId.
    static PixelTypeId PixelTypeIdFromStr(char const* name) noexcept;

    // Position of the first component with the semantics, -1 when none has.
    static int IndexOf(PixelTypeId t, CompSemantics s) noexcept;

    // log2 of the width in bits, which is the value itself; anything outside
    // the eight data types throws "Unexpected IgcDataTypeId".
    static int BitsLog2In(IgcDataTypeId d);
    // Whether buffers may hold samples of the type: not float, not complex.
    static bool TypeIsSupported(IgcDataTypeId d);

    // The engine's standard type of a group in a map (8-bit RGB is xBGR,
    // grey is the WB family).
    static PixelTypeId SysPixelType(ColorGroup g, Map m);
    // bits 8 or 16 as Normal8 or Normal16; any other depth gives
    // NoPixelTypeId without an exception.
    static PixelTypeId SysPixelType(ColorGroup g, int bits);

    // Whether converting pixels of type source into type target keeps all
    // their information.
    static bool ConversionIsLossless(PixelTypeId target, PixelTypeId source) noexcept;

    [[noreturn]] static void ThrowUnsupported(char const* message, IgcWhere const* where);
    [[noreturn]] static void ThrowLogicError(char const* message, IgcWhere const* where);

    // ---- Colour management. The host installs its converter generator in
    // VccGen (null at load); the cache calls it once per key.
    using VccGenerator = VccConverter* (*)(IgcSmartPointer<VccColorSpace> const& dst,
                                           IgcSmartPointer<VccColorSpace> const& src,
                                           IgcSmartPointer<VccOptions> const& opt);
    static std::atomic<VccGenerator> VccGen;
    static VccConverterCache* VccCache();
    static IgcSmartPointer<VccConverter> FindCreate(IgcSmartPointer<VccColorSpace> const& dst,
                                                    IgcSmartPointer<VccColorSpace> const& src,
                                                    IgcSmartPointer<VccOptions> const& opt);

protected:
    // Whether a conversion between the two spaces must go through the colour
    // engine: only at a quality above Draft, between two distinct spaces
    // (by identity), neither of them a matte space.
    static bool NeedVcc(IgcSmartPointer<VccColorSpace> const& a, IgcSmartPointer<VccColorSpace> const& b,
                        IgcSmartPointer<VccOptions> const& options) noexcept;

private:
    static constexpr int Pow2Upto16_(int bits) noexcept { return bits <= 16 ? 1 << bits : 0; }

    // One row per value and one for the bound member, which repeats the
    // first value's row (for mGuts_, the value after MapMax: IgcDtBit8Id).
    static const std::array<PixelTypeGuts, MaxPixelTypeId + 1> ptGuts_;
    static const std::array<CompDefGuts, MaxCompDefId + 1> cdGuts_;
    static const std::array<IgcDataTypeId, MapMax + 2> mGuts_;
    static const std::array<int32_t, MaxColorGroup + 1> CGGuts_;
    static const std::array<FilterGuts, MaxFilterId + 1> fGuts_;
};

#undef IRS_ENUMERATOR_

// The value maps of the core are the first nine maps.
static_assert(int(Irs::Normal1) == IgcMapTypeNormal1 && int(Irs::Normal16) == IgcMapTypeNormal16 &&
              int(Irs::DS228) == IgcMapTypeDS228 && int(Irs::MapFloat) == IgcMapTypeFloat &&
              int(Irs::MapDouble) == IgcMapTypeDouble && int(Irs::MapComplex) == IgcMapTypeComplex);
static_assert(Irs::MaxPixelTypeId == 160 && Irs::MaxCompDefId == 94);

// ---- How the tables are made: the rules, once, evaluated by the compiler.
namespace IrsTypes_detail {

using enum Irs::ColorGroup;
using enum Irs::Map;
using enum Irs::CompSemantics;
using enum Irs::CompDefId;
using enum Irs::PixelTypeId;

// Depth suffixes are numbered by log2 of the bits: 1, 2, 4, 8, 16, F, D, C.
// The integer maps come first; F, D and C step over DS228.
constexpr Irs::Map MapOfDepth(int depthLog2) noexcept
{
    return depthLog2 <= 4 ? Irs::Map(depthLog2) : Irs::Map(depthLog2 + 1);
}

// Calls f(id, stem, hasDepthSuffix, depthLog2, map, semantics) for every
// component definition in id order; returns one past the last id.
template <class F>
constexpr int ForEachCompDef(F&& f)
{
    int id = 1;
    auto run = [&](char const* stem, Irs::CompSemantics s, int depths) {
        for (int d = 0; d < depths; ++d)
            f(id++, stem, true, d, MapOfDepth(d), s);
    };
    run("IdMono", SemMono, 8);
    run("IdMatte", SemMatte, 8);
    run("IdPad", SemPad, 4);
    run("IdRGB_R", SemRGB_R, 8);
    run("IdRGB_G", SemRGB_G, 8);
    run("IdRGB_B", SemRGB_B, 8);
    run("IdCMYK_C", SemCMYK_C, 8);
    run("IdCMYK_M", SemCMYK_M, 8);
    run("IdCMYK_Y", SemCMYK_Y, 8);
    run("IdCMYK_K", SemCMYK_K, 8);
    f(id++, "IdYMCK228_C", false, 3, DS228, SemCMYK_C);
    f(id++, "IdYMCK228_M", false, 3, DS228, SemCMYK_M);
    f(id++, "IdYMCK228_Y", false, 3, DS228, SemCMYK_Y);
    f(id++, "IdYMCK228_K", false, 3, DS228, SemCMYK_K);
    for (int d = 0; d < 5; ++d)
        f(id++, "IdIndex", true, d, Irs::Map(MapInd1 + d), SemIndex);
    run("IdGeneric", SemPure, 8);
    return id;
}

constexpr std::array<Irs::CompDefGuts, Irs::MaxCompDefId + 1> MakeCdGuts()
{
    std::array<Irs::CompDefGuts, Irs::MaxCompDefId + 1> t{};
    t[NoCompDefId] = {Normal8, NoCompSemantics};
    ForEachCompDef([&](int id, char const*, bool, int, Irs::Map m, Irs::CompSemantics s) { t[id] = {m, s}; });
    t[Irs::MaxCompDefId] = t[NoCompDefId];
    return t;
}

constexpr std::array<IgcDataTypeId, Irs::MapMax + 2> MakeMGuts()
{
    std::array<IgcDataTypeId, Irs::MapMax + 2> t{};
    for (int m = Irs::MapMin; m <= Irs::MapMax; ++m)
        t[m] = m <= MapComplex ? IgcDataTypeOf(IgcMapTypeId(m)) : IgcDataTypeId(m - MapInd1);
    t[Irs::MapMax + 1] = IgcDtBit8Id;
    return t;
}

struct Depths {
    int count;
    int log2[8];
};
inline constexpr Depths Run8{8, {0, 1, 2, 3, 4, 5, 6, 7}};
inline constexpr Depths IndexRun{5, {0, 1, 2, 3, 4}};
inline constexpr Depths Only8{1, {3}};
inline constexpr Depths Bits8And16{2, {3, 4}};

enum Twin { NoTwin, Inv, U };

// A family of pixel types: the plain members, one per depth, then (when the
// family has twins) the twin of each in the same order. A member at depth d
// has the family's 8-bit components moved along their runs to d.
struct Family {
    char const* stem;
    Irs::ColorGroup group;
    Depths depths;
    Twin twin;
    int numComps;
    Irs::CompDefId comps8[MaxNumComps];
    bool alphaOK;
    bool isAdditive;
    bool isPremul;  // of the plain members; a U twin is not premultiplied
    Irs::PixelTypeId assocAlpha = NoPixelTypeId;  // none: the plain matte of the depth
};

constexpr Family Generic(char const* stem, int n)
{
    Family f{stem, CG_Pure, Run8, NoTwin, n, {}, false, false, true};
    for (int i = 0; i < n; ++i)
        f.comps8[i] = IdGeneric8;
    return f;
}

// clang-format off
inline constexpr Family Families[] = {
    // stem    group     depths      twin    comps of the 8-bit member                          alpha  add    premul
    {"Matte",   CG_Matte, Run8,       Inv,    1, {IdMatte8},                                      false, true,  false},
    {"Matte3A", CG_Matte, Only8,      Inv,    3, {IdMatte8, IdMatte8, IdMatte8},                  false, true,  false},
    {"BW",      CG_Mono,  Run8,       U,      1, {IdMono8},                                       true,  true,  true},
    {"WB",      CG_Mono,  Run8,       U,      1, {IdMono8},                                       true,  false, true},
    {"RGB",     CG_RGB,   Run8,       U,      3, {IdRGB_R8, IdRGB_G8, IdRGB_B8},                  true,  true,  true},
    {"RGB3A",   CG_RGB,   Only8,      U,      3, {IdRGB_R8, IdRGB_G8, IdRGB_B8},                  true,  true,  true, Matte3A},
    {"BGR",     CG_RGB,   Bits8And16, U,      3, {IdRGB_B8, IdRGB_G8, IdRGB_R8},                  true,  true,  true},
    {"xRGB",    CG_RGB,   Only8,      U,      4, {IdPad8, IdRGB_R8, IdRGB_G8, IdRGB_B8},          true,  true,  true},
    {"xBGR",    CG_RGB,   Only8,      U,      4, {IdPad8, IdRGB_B8, IdRGB_G8, IdRGB_R8},          true,  true,  true},
    {"BGRx",    CG_RGB,   Only8,      U,      4, {IdRGB_B8, IdRGB_G8, IdRGB_R8, IdPad8},          true,  true,  true},
    {"CMYK",    CG_CMYK,  Run8,       U,      4, {IdCMYK_C8, IdCMYK_M8, IdCMYK_Y8, IdCMYK_K8},    true,  false, true},
    {"CMYK228", CG_CMYK,  Only8,      U,      4, {IdYMCK228_C, IdYMCK228_M, IdYMCK228_Y, IdYMCK228_K}, true,  false, true},
    {"YMCK228", CG_CMYK,  Only8,      U,      4, {IdYMCK228_Y, IdYMCK228_M, IdYMCK228_C, IdYMCK228_K}, true,  false, true},
    {"COnly",   CG_CMYK,  Only8,      U,      1, {IdCMYK_C8},                                     true,  false, true},
    {"MOnly",   CG_CMYK,  Only8,      U,      1, {IdCMYK_M8},                                     true,  false, true},
    {"YOnly",   CG_CMYK,  Only8,      U,      1, {IdCMYK_Y8},                                     true,  false, true},
    {"KOnly",   CG_CMYK,  Only8,      U,      1, {IdCMYK_K8},                                     true,  false, true},
    {"Index",   CG_Index, IndexRun,   NoTwin, 1, {IdIndex8},                                      false, false, false},
    Generic("GenericOne", 1),
    Generic("GenericTwo", 2),
    Generic("GenericThree", 3),
    Generic("GenericFour", 4),
    Generic("GenericFive", 5),
    Generic("GenericSix", 6),
};
// clang-format on

// Calls f(id, family, isTwin, depthLog2, twinDistance) for every pixel type
// in id order; returns one past the last id.
template <class F>
constexpr int ForEachMember(F&& f)
{
    int id = 1;
    for (Family const& fam : Families) {
        int const twins = fam.twin == NoTwin ? 1 : 2;
        for (int t = 0; t < twins; ++t)
            for (int k = 0; k < fam.depths.count; ++k)
                f(id++, fam, t == 1, fam.depths.log2[k], fam.depths.count);
    }
    return id;
}

// The component of a member at depth d: its family's 8-bit component moved
// along its run (runs are consecutive ids by depth, 8 bits at offset 3).
constexpr Irs::CompDefId CompAtDepth(Irs::CompDefId comp8, int depthLog2)
{
    return Irs::CompDefId(comp8 + depthLog2 - 3);
}

constexpr std::array<Irs::PixelTypeGuts, Irs::MaxPixelTypeId + 1> MakePtGuts()
{
    std::array<Irs::PixelTypeGuts, Irs::MaxPixelTypeId + 1> t{};
    // The one row outside the rules: no components, depth 0, yet CG_RGB.
    t[NoPixelTypeId].group = CG_RGB;
    ForEachMember([&](int id, Family const& f, bool isTwin, int d, int twinDistance) {
        Irs::PixelTypeGuts& r = t[id];
        int const plain = isTwin ? id - twinDistance : id;
        int const other = isTwin ? plain : id + twinDistance;
        r.group = f.group;
        r.invertedId = f.twin == Inv ? other : 0;
        r.swapPremulId = f.twin == U ? other : 0;
        r.baseId = plain;
        r.assocAlphaId = f.assocAlpha != NoPixelTypeId ? f.assocAlpha : Matte1 + d;
        r.depthLog2 = d;
        r.bits = f.numComps << d;
        r.isInverted = isTwin && f.twin == Inv;
        r.alphaOK = f.alphaOK;
        r.isPremul = f.isPremul && !(isTwin && f.twin == U);
        r.isAdditive = f.isAdditive;
        r.isGeneric = f.group == CG_Pure;
        r.isIndexed = f.group == CG_Index;
        r.numComps = f.numComps;
        for (int i = 0; i < f.numComps; ++i) {
            r.comps[i] = CompAtDepth(f.comps8[i], d);
            r.numCompsUsed += Irs::SemanticsOf(Irs::CompDefId(r.comps[i])) != SemPad;
        }
    });
    t[Irs::MaxPixelTypeId] = t[NoPixelTypeId];
    return t;
}

}  // namespace IrsTypes_detail

inline constexpr std::array<Irs::CompDefGuts, Irs::MaxCompDefId + 1> Irs::cdGuts_ = IrsTypes_detail::MakeCdGuts();
inline constexpr std::array<IgcDataTypeId, Irs::MapMax + 2> Irs::mGuts_ = IrsTypes_detail::MakeMGuts();
inline constexpr std::array<int32_t, Irs::MaxColorGroup + 1> Irs::CGGuts_ = {0, 3, 4, 1, 1, 0, 0, 0};
inline constexpr std::array<Irs::FilterGuts, Irs::MaxFilterId + 1> Irs::fGuts_ = {{{0}, {1}, {2}, {3}, {4}, {6}, {0}}};
inline constexpr std::array<Irs::PixelTypeGuts, Irs::MaxPixelTypeId + 1> Irs::ptGuts_ = IrsTypes_detail::MakePtGuts();
