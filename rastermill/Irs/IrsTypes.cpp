/*
 * Translates the enumerators of the raster types to names and pixel type names back, picks
 * standard pixel types and decides what a conversion between types would lose. The name tables are
 * indexed by enumerator value, so compile-time checks tie their sizes to the enumerations and
 * rebuild the pixel type and component names from the family rules. The same numbering carries the
 * depth arithmetic: a data type's value is the base-two logarithm of its bits, added to a family's
 * one-bit member to reach the wanted depth. Failed name and meaning lookups are reported by return
 * value, unexpected data types and maps by exception.
 */
#include "Irs/IrsTypes.h"

#include "Igc/IgcException.h"
#include "Irs/Vcc.h"

#include <cstring>
#include <iterator>
#include <string_view>

namespace {

#define IRS_NAME_(name) #name,

// Entries after the placeholder come from the list macro, so ids start at 1 and a type added to
// the list gets its name in the right slot.
constexpr char const* PixelTypeNames[] = {"NoPixelTypeId", IRS_PIXEL_TYPE_LIST(IRS_NAME_)};
constexpr char const* CompDefNames[] = {"NoCompDefId", IRS_COMP_DEF_LIST(IRS_NAME_)};

#undef IRS_NAME_

constexpr char const* ColorGroupNames[] = {"NoColorGroup", "CG_RGB", "CG_CMYK", "CG_Matte",
                                           "CG_Mono",      "CG_Pure", "CG_Index"};
constexpr char const* FilterNames[] = {"NoFilterId", "FourierBox", "Bilinear", "Biquadric", "Lanczos2", "Lanczos3"};
constexpr char const* SemanticsNames[] = {"NoCompSemantics", "SemPad",    "SemMatte",  "SemMono",   "SemRGB_R",
                                          "SemRGB_G",        "SemRGB_B",  "SemCMYK_C", "SemCMYK_M", "SemCMYK_Y",
                                          "SemCMYK_K",       "SemPure",   "SemIndex"};
// No placeholder here: value 0 is a real data type, the one-bit one.
constexpr char const* DataTypeNames[] = {"IgcDtBit1Id",  "IgcDtBit2Id",  "IgcDtBit4Id",   "IgcDtBit8Id",
                                         "IgcDtBit16Id", "IgcDtFloatId", "IgcDtDoubleId", "IgcDtComplexId"};
constexpr char const* MapNames[] = {"Normal1",  "Normal2",   "Normal4",    "Normal8", "Normal16",
                                    "DS228",    "MapFloat",  "MapDouble",  "MapComplex", "MapInd1",
                                    "MapInd2",  "MapInd4",   "MapInd8",    "MapInd16"};
constexpr char const* ValueCaseNames[] = {"Solid", "Raster", "RasterInv", "Zero", "One", "Encoded"};

// The sizes catch a missing or surplus name but not two swapped ones; only the pixel type and
// component tables have their spelling checked further down.
static_assert(std::size(PixelTypeNames) == Irs::MaxPixelTypeId);
static_assert(std::size(CompDefNames) == Irs::MaxCompDefId);
static_assert(std::size(ColorGroupNames) == Irs::MaxColorGroup);
static_assert(std::size(FilterNames) == Irs::MaxFilterId);
static_assert(std::size(SemanticsNames) == Irs::MaxCompSemantics);
static_assert(std::size(DataTypeNames) == IgcDtComplexId + 1);
static_assert(std::size(MapNames) == Irs::MapMax + 1);
static_assert(std::size(ValueCaseNames) == Irs::MaxValueCase + 1);

// The array size is deduced, so the bound follows the table. A value outside it, as from a bad
// cast, gives the fallback text; either way the result is a string literal that nobody frees.
template <std::size_t K>
char const* Name(char const* const (&names)[K], int value, char const* unrecognized) noexcept
{
    return value >= 0 && std::size_t(value) < K ? names[value] : unrecognized;
}

// ---- The rules that make the tables agree with the enumerators, checked
// when this file is compiled.

constexpr char const* PixelDepthSuffix[] = {"1", "2", "4", "", "16", "F", "D", "C"};
// Component names spell out the 8 that pixel type names leave empty, hence two tables with the
// same index.
constexpr char const* CompDepthSuffix[] = {"1", "2", "4", "8", "16", "F", "D", "C"};

// The length comparison must come first: it keeps the later substr positions within whole, where
// substr would otherwise throw. "RGBC" passes as "RGB", "C" and an empty third part.
constexpr bool IsConcat(std::string_view whole, std::string_view a, std::string_view b, std::string_view c)
{
    return whole.size() == a.size() + b.size() + c.size() && whole.substr(0, a.size()) == a &&
           whole.substr(a.size(), b.size()) == b && whole.substr(a.size() + b.size()) == c;
}

// Each member of a family is named stem, depth suffix, twin suffix, and the
// families fill the enumeration exactly.
constexpr bool PixelTypeNamesFollowFamilies()
{
    using namespace IrsTypes_detail;
    bool ok = true;
    int const end = ForEachMember([&](int id, Family const& f, bool isTwin, int d, int) {
        char const* twin = !isTwin ? "" : f.twin == Inv ? "Inv" : "U";
        ok = ok && IsConcat(PixelTypeNames[id], f.stem, PixelDepthSuffix[d], twin);
    });
    return ok && end == Irs::MaxPixelTypeId;
}
static_assert(PixelTypeNamesFollowFamilies());

constexpr bool CompDefNamesFollowRuns()
{
    bool ok = true;
    int const end = IrsTypes_detail::ForEachCompDef(
        [&](int id, char const* stem, bool suffixed, int d, Irs::Map, Irs::CompSemantics) {
            // Runs without depth variants carry the bare stem, so the suffix is dropped for them.
            ok = ok && IsConcat(CompDefNames[id], stem, suffixed ? CompDepthSuffix[d] : "", "");
        });
    return ok && end == Irs::MaxCompDefId;
}
static_assert(CompDefNamesFollowRuns());

// A member's components stay in the run (the same meaning) of its family's
// 8-bit components, with samples as wide as the member's depth.
constexpr bool ComponentsFollowDepth()
{
    using namespace IrsTypes_detail;
    bool ok = true;
    ForEachMember([&](int, Family const& f, bool, int d, int) {
        for (int i = 0; i < f.numComps; ++i) {
            Irs::CompDefId const c = CompAtDepth(f.comps8[i], d);
            // Comparing the width with d works because the depth index is itself the logarithm:
            // index 4 is 16 bits.
            ok = ok && Irs::SemanticsOf(c) == Irs::SemanticsOf(f.comps8[i]) && Irs::BitsLog2In(c) == d;
        }
    });
    return ok;
}
static_assert(ComponentsFollowDepth());

// The standard types below are found by depth along these runs.
static_assert(Irs::RGB1 + 7 == Irs::RGBC && Irs::CMYK1 + 7 == Irs::CMYKC && Irs::Matte1 + 7 == Irs::MatteC &&
              Irs::WB1 + 7 == Irs::WBC);

}  // namespace

char const* Irs::Str(ColorGroup v) noexcept { return Name(ColorGroupNames, v, "<unrecognized ColorGroup>"); }
char const* Irs::Str(FilterId v) noexcept { return Name(FilterNames, v, "<unrecognized FilterId>"); }
char const* Irs::Str(PixelTypeId v) noexcept { return Name(PixelTypeNames, v, "<unrecognized PixelTypeId>"); }
char const* Irs::Str(CompSemantics v) noexcept { return Name(SemanticsNames, v, "<unrecognized CompSemantics>"); }
char const* Irs::Str(CompDefId v) noexcept { return Name(CompDefNames, v, "<unrecognized CompDefId>"); }
char const* Irs::Str(IgcDataTypeId v) noexcept { return Name(DataTypeNames, v, "<unrecognized IgcDataTypeId>"); }
char const* Irs::Str(Map v) noexcept { return Name(MapNames, v, "<unrecognized Map>"); }
char const* Irs::Str(ValueCase v) noexcept { return Name(ValueCaseNames, v, "<unrecognized ValueCase>"); }

Irs::PixelTypeId Irs::PixelTypeIdFromStr(char const* name) noexcept
{
    if (!name)
        return NoPixelTypeId;
    // Starts past the placeholder, so the text "NoPixelTypeId" and an unknown name give the same
    // result. The match is exact and case-sensitive.
    for (int id = 1; id < MaxPixelTypeId; ++id)
        if (std::strcmp(PixelTypeNames[id], name) == 0)
            return PixelTypeId(id);
    return NoPixelTypeId;
}

// Gives the lowest index when a meaning occurs more than once, and -1 when it is absent.
int Irs::IndexOf(PixelTypeId t, CompSemantics s) noexcept
{
    int const n = NumCompsOf(t);
    for (int i = 0; i < n; ++i)
        if (SemanticsOf(CompOf(t, i)) == s)
            return i;
    return -1;
}

int Irs::BitsLog2In(IgcDataTypeId d)
{
    if (d < IgcDtMinId || d > IgcDtMaxId)
        ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    return d;
}

bool Irs::TypeIsSupported(IgcDataTypeId d)
{
    // An out-of-range value throws rather than counting as unsupported; false is kept for the
    // float and complex types.
    if (d < IgcDtMinId || d > IgcDtMaxId)
        ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    return d != IgcDtFloatId && d != IgcDtComplexId;
}

Irs::PixelTypeId Irs::SysPixelType(ColorGroup g, Map m)
{
    // The map first, then the group.
    if (m < Normal1 || m > MapComplex)
        ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE);
    // DS228 lies inside the range just tested and has 8-bit samples, so without this branch the
    // depth arithmetic would return plain CMYK for it.
    if (m == DS228) {
        if (g != CG_CMYK)
            ThrowUnsupported("Unexpected Irs::ColorGroup", IGC_WHERE);
        return CMYK228;
    }
    // For Normal16 this is 4, and RGB1 + 4 is RGB16.
    int const depthLog2 = DatatypeOf(m);
    switch (g) {
    case CG_RGB:
        // The standard 8-bit RGB layout is the padded four-byte one.
        return m == Normal8 ? xBGR : PixelTypeId(RGB1 + depthLog2);
    case CG_CMYK:
        return PixelTypeId(CMYK1 + depthLog2);
    case CG_Matte:
        return PixelTypeId(Matte1 + depthLog2);
    case CG_Mono:
        return PixelTypeId(WB1 + depthLog2);
    default:
        ThrowUnsupported("Unexpected Irs::ColorGroup", IGC_WHERE);
    }
}

// Depths other than 8 and 16 yield NoPixelTypeId without looking at the group; at those two, a
// group with no standard type throws.
Irs::PixelTypeId Irs::SysPixelType(ColorGroup g, int bits)
{
    if (bits == 8)
        return SysPixelType(g, Normal8);
    if (bits == 16)
        return SysPixelType(g, Normal16);
    return NoPixelTypeId;
}

bool Irs::ConversionIsLossless(PixelTypeId target, PixelTypeId source) noexcept
{
    ColorGroup const tg = GroupOf(target);
    ColorGroup const sg = GroupOf(source);
    // These are refused even when target and source are the same type, so the test has to precede
    // the comparison of base ids.
    if (IsGenericOf(target) || IsGenericOf(source) || tg == CG_Pure || sg == CG_Pure)
        return false;
    if ((tg == CG_Matte) != (sg == CG_Matte))
        return false;
    // Twins in premultiplication or inversion carry the same information.
    if (BaseIdOf(target) == BaseIdOf(source))
        return true;
    // Holds across groups as well: RGB16 to RGB fails here with 4 > 3.
    if (DepthLog2Of(source) > DepthLog2Of(target))
        return false;
    if (tg == sg) {
        // Order and pads do not matter, only that every meaning is kept.
        int const n = NumCompsOf(source);
        // The target may have more components than the source. From xBGR to RGB the pad is skipped
        // and the three colours are found at other indices.
        for (int i = 0; i < n; ++i) {
            CompSemantics const s = SemanticsOf(CompOf(source, i));
            if (s != SemPad && IndexOf(target, s) < 0)
                return false;
        }
        return true;
    }
    switch (sg) {
    case CG_RGB:
        return tg == CG_CMYK;
    case CG_CMYK:
        if (NumCompsOf(source) > 1)
            return false;
        // A lone black component fits a mono target, while a lone cyan, magenta or yellow one fits
        // RGB.
        if (SemanticsOf(CompOf(source, 0)) == SemCMYK_K)
            return tg == CG_Mono;
        return tg == CG_RGB;
    case CG_Mono:
        return tg == CG_RGB || tg == CG_CMYK;
    case CG_Matte:
        return true;
    default:
        return false;
    }
}

bool Irs::NeedVcc(IgcSmartPointer<VccColorSpace> const& a, IgcSmartPointer<VccColorSpace> const& b,
                  IgcSmartPointer<VccOptions> const& options) noexcept
{
    if (!options || options->quality() == Draft)
        return false;
    // Spaces are compared by object identity, so two separate objects with equal contents still
    // count as different. The null tests also guard the dereferences below.
    if (!a || !b || a.get() == b.get())
        return false;
    return a->group() != CG_Matte && b->group() != CG_Matte;
}

void Irs::ThrowUnsupported(char const* message, IgcWhere const* where)
{
    // The exception travels as a base-class pointer, so handlers must catch IgcException*; one for
    // the derived pointer type would not match. Callers such as SysPixelType rely on this never
    // returning.
    throw static_cast<IgcException*>(new IgcEx_Unsupported(message, where));
}

void Irs::ThrowLogicError(char const* message, IgcWhere const* where)
{
    throw static_cast<IgcException*>(new IgcEx_LogicError(message, where));
}
