#include "Irs/IrsPixelType.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBufSolid.h"

#include <cstdio>
#include <ostream>

namespace {

using PT = Irs::PixelTypeId;

// Families with depths are runs of eight in the enumeration, their suffixes
// 1, 2, 4, none, 16, F, D, C naming Normal1 ... Normal16, MapFloat,
// MapDouble, MapComplex: a member's offset in its run follows from the map,
// which only has to step over DS228. -1 for a map without a run member.
constexpr int RunOffset(Irs::Map m) noexcept
{
    if (m >= Irs::Normal1 && m <= Irs::Normal16)
        return m - Irs::Normal1;
    if (m >= Irs::MapFloat && m <= Irs::MapComplex)
        return m - Irs::MapFloat + 5;
    return -1;
}

static_assert(PT(Irs::RGB1 + RunOffset(Irs::Normal8)) == Irs::RGB &&
              PT(Irs::Matte1 + RunOffset(Irs::MapComplex)) == Irs::MatteC &&
              PT(Irs::WB1 + RunOffset(Irs::MapFloat)) == Irs::WBF);

// Fills the type's name into the message; the exception copies the text.
[[noreturn]] void ThrowNamed(char const* tmpl, PT id, IgcWhere const* where)
{
    char text[128];
    std::snprintf(text, sizeof text, tmpl, Irs::Str(id));
    Irs::ThrowUnsupported(text, where);
}

}  // namespace

IrsPixelType::IrsPixelType(ColorGroup group, int depth)
{
    Map m;
    if (depth == 8)
        m = Normal8;
    else if (depth == 16)
        m = Normal16;
    else
        IgcHurl__(IGC_WHERE);
    *this = IrsPixelType(group, m);
}

IrsPixelType::IrsPixelType(ColorGroup group, Map map)
{
    PT first;
    switch (group) {
    case CG_RGB: first = RGB1; break;
    case CG_CMYK: first = CMYK1; break;
    case CG_Matte: first = Matte1; break;
    case CG_Mono: first = WB1; break;
    default: ThrowUnsupported("Unexpected Irs::ColorGroup", IGC_WHERE);
    }
    if (group == CG_CMYK && map == DS228) {
        id_ = CMYK228;
        return;
    }
    int const k = RunOffset(map);
    if (k < 0)
        ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE);
    id_ = PT(first + k);
}

IrsPixelType::IrsPixelType(IrsPixelType const& other, Map map)
{
    if (map == other.map()) {
        id_ = other.id_;
        return;
    }
    // Component order, pads, single inks and the three-channel forms are not
    // kept: the result is a plain member of the group's main family, with
    // the premultiplication (colour) or inversion (mattes) of other. Grey is
    // always premultiplied.
    PT first;
    bool twin;
    switch (other.group()) {
    case CG_RGB: first = RGB1, twin = !other.isPremul(); break;
    case CG_CMYK: first = CMYK1, twin = !other.isPremul(); break;
    case CG_Matte: first = Matte1, twin = other.isInverted(); break;
    case CG_Mono: first = other.isAdditive() ? BW1 : WB1, twin = false; break;
    default: ThrowUnsupported("Unexpected Irs::ColorGroup", IGC_WHERE);
    }
    IrsPixelType t;
    if (map == DS228 && first == CMYK1) {
        t = CMYK228;
    } else {
        // DS228 stands for 8 bits outside CMYK.
        int const k = RunOffset(map == DS228 ? Normal8 : map);
        if (k < 0)
            ThrowUnsupported("Unexpected Irs::Map", IGC_WHERE);
        t = PT(first + k);
    }
    if (twin) {
        if (first == Matte1)
            t.invert();
        else
            t.swapPremul();
    }
    id_ = t.id_;
}

Irs::PixelTypeId IrsPixelType::relatedGenericId(int n) const
{
    IgcDataTypeId const d = datatype();
    if (d < IgcDtMinId || d > IgcDtMaxId)
        ThrowUnsupported("Unexpected IgcDataTypeId", IGC_WHERE);
    if (n < 1 || n > MaxNumComps)
        return NoPixelTypeId;
    // The generic runs are ordered by count, each by data type.
    return PT(GenericOne1 + (GenericTwo1 - GenericOne1) * (n - 1) + (d - IgcDtMinId));
}

static_assert(Irs::GenericTwo1 - Irs::GenericOne1 == 8 && Irs::GenericSixC == Irs::GenericOne1 + 8 * 5 + 7);

int IrsPixelType::map1() const noexcept
{
    Map const m = map();
    if (m >= Normal1 && m <= Normal16)
        return (1 << depth()) - 1;
    return m == DS228 ? 228 : 1;
}

int IrsPixelType::alphaMap1() const noexcept
{
    Map const m = map();
    return (m >= Normal1 && m <= Normal16) || m == DS228 ? (1 << depth()) - 1 : 1;
}

void IrsPixelType::map0(IrsBufSolid1& v) const { v.setZero(map()); }
void IrsPixelType::map1(IrsBufSolid1& v) const { v.setOne(map()); }
void IrsPixelType::alphaMap0(IrsBufSolid& v) const { v.setZero(alphaMap()); }
void IrsPixelType::alphaMap0(IrsBufSolid1& v) const { v.setZero(alphaMap()); }
void IrsPixelType::alphaMap1(IrsBufSolid& v) const { v.setOne(alphaMap()); }
void IrsPixelType::alphaMap1(IrsBufSolid1& v) const { v.setOne(alphaMap()); }

void IrsPixelType::pun(PixelTypeId id)
{
    // The new id indexes the tables: one outside them has no shape at all.
    if (id < NoPixelTypeId || id >= MaxPixelTypeId || NumCompsOf(id) != numComps() ||
        DatatypeOf(id) != datatype())
        ThrowUnsupported("pun attempted with differently shaped pixeltypes", IGC_WHERE);
    id_ = id;
}

void IrsPixelType::setDepth(int depth)
{
    if (this->depth() != depth)
        swapDepth();
}

void IrsPixelType::swapDepth()
{
    switch (map()) {
    case Normal8: *this = IrsPixelType(*this, Normal16); break;
    case Normal16: *this = IrsPixelType(*this, Normal8); break;
    default: ThrowNamed("There is no bit depth conversion for %s.", id_, IGC_WHERE);
    }
}

void IrsPixelType::swapPremul()
{
    PixelTypeId const twin = SwapPremulIdOf(id_);
    if (twin == NoPixelTypeId)
        ThrowNamed("There is no (un)premultiplied type for %s.", id_, IGC_WHERE);
    id_ = twin;
}

void IrsPixelType::invert()
{
    PixelTypeId const twin = InvertedIdOf(id_);
    if (twin == NoPixelTypeId)
        ThrowNamed("There is no inverted type for %s.", id_, IGC_WHERE);
    id_ = twin;
}

std::ostream& operator<<(std::ostream& os, IrsPixelType const& type) { return os << Irs::Str(type.id()); }

void IgcDump(IrsPixelType type, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << type << '\n';
}
