#pragma once
// IrsPixelType: the pixel type that every raster, buffer, pixel value and
// file format carries. One id; every property is a table lookup on it, and
// nothing is cached, so a pixel type is a plain 32-bit value.

#include "Igc/IgcBagItem.h"
#include "Igc/IgcDumpable.h"
#include "Irs/IrsTypes.h"

#include <iosfwd>

class IrsBufSolid;
class IrsBufSolid1;

class IrsPixelType : public Irs {
public:
    constexpr IrsPixelType() noexcept = default;
    constexpr IrsPixelType(IrsPixelType const&) noexcept = default;
    // No check: ids read from stored data are checked where they are read.
    constexpr IrsPixelType(PixelTypeId id) noexcept : id_(id) {}
    // The group's type at 8 or 16 bits. Any other depth is a broken
    // invariant of the caller and stops the process.
    IrsPixelType(ColorGroup group, int depth);
    // The group's plain type in the map (8-bit RGB is RGB, grey is WB).
    IrsPixelType(ColorGroup group, Map map);
    // The plain member of other's family in the map, keeping premultiplication
    // (colour) or inversion (mattes); other itself when already in the map.
    IrsPixelType(IrsPixelType const& other, Map map);

    constexpr IrsPixelType& operator=(IrsPixelType const&) noexcept = default;

    // ---- Queries.

    constexpr CompDefId comp(int i) const noexcept { return CompOf(id_, i); }
    int index(CompSemantics s) const noexcept { return IndexOf(id_, s); }
    // Pads are only ever the first or the last component.
    int indexOfFirst() const noexcept { return IndexOf(id_, SemPad) == 0 ? 1 : 0; }
    int indexOfLast() const noexcept
    {
        int const last = numComps() - 1;
        int const pad = IndexOf(id_, SemPad);
        return pad >= 0 && pad == last ? last - 1 : last;
    }
    constexpr int numComps() const noexcept { return NumCompsOf(id_); }
    constexpr int numCompsUsed() const noexcept { return NumCompsUsedOf(id_); }
    constexpr ColorGroup group() const noexcept { return GroupOf(id_); }
    constexpr int depthLog2() const noexcept { return DepthLog2Of(id_); }
    constexpr int depth() const noexcept { return DepthOf(id_); }
    constexpr int depthPow2() const noexcept { return DepthPow2Of(id_); }
    constexpr IgcDataTypeId datatype() const noexcept { return DatatypeOf(id_); }
    constexpr Map map() const noexcept { return MapOf(id_); }
    constexpr Map alphaMap() const noexcept { return MapOf(AssocAlphaIdOf(id_)); }
    constexpr int bytes() const noexcept { return BytesOf(id_); }
    constexpr PixelTypeId id() const noexcept { return id_; }
    constexpr PixelTypeId baseId() const noexcept { return BaseIdOf(id_); }
    constexpr IrsPixelType base() const noexcept { return BaseIdOf(id_); }
    constexpr IrsPixelType assocAlphaPixelType() const noexcept { return AssocAlphaIdOf(id_); }
    constexpr int alphaNumComps() const noexcept { return NumCompsOf(AssocAlphaIdOf(id_)); }
    constexpr bool isMatte() const noexcept { return IsMatteOf(id_); }
    constexpr bool isMono() const noexcept { return IsMonoOf(id_); }
    // Whether a buffer of the type may carry a separate alpha plane.
    constexpr bool hasAlpha() const noexcept { return HasAlphaOf(id_); }
    constexpr bool isInverted() const noexcept { return IsInvertedOf(id_); }
    constexpr bool isGeneric() const noexcept { return IsGenericOf(id_); }
    constexpr bool isIndexed() const noexcept { return IsIndexedOf(id_); }
    constexpr bool isPremul() const noexcept { return IsPremulOf(id_); }
    constexpr bool isAdditive() const noexcept { return IsAdditiveOf(id_); }

    // The generic type of n components (1 to 6) of this type's data type;
    // NoPixelTypeId for any other n.
    PixelTypeId relatedGenericId(int n) const;
    IrsPixelType relatedGeneric(int n) const { return relatedGenericId(n); }

    bool conversionFromIsLossless(IrsPixelType source) const noexcept
    {
        return ConversionIsLossless(id_, source.id_);
    }

    // Stored zero and one of the type's map; one is 1 for the floating and
    // palette maps.
    constexpr int map0() const noexcept { return map() == DS228 ? 28 : 0; }
    int map1() const noexcept;
    void map0(IrsBufSolid1& v) const;
    void map1(IrsBufSolid1& v) const;
    // Stored one of the alpha plane, from the type's own map and depth (the
    // alpha of a DS228 type is an 8-bit matte).
    int alphaMap1() const noexcept;
    void alphaMap0(IrsBufSolid& v) const;
    void alphaMap0(IrsBufSolid1& v) const;
    void alphaMap1(IrsBufSolid& v) const;
    void alphaMap1(IrsBufSolid1& v) const;

    // ---- Changes. Each replaces the id only on success.

    constexpr void set(PixelTypeId id) noexcept { id_ = id; }
    // Another type of the same shape (component count and data type), so
    // that existing pixel bits read as the new type.
    void pun(PixelTypeId id);
    // Between the Normal8 and Normal16 forms.
    void setDepth(int depth);
    void swapDepth();
    void swapPremul();
    void invert();
    void setInverted(bool b)
    {
        if (isInverted() != b)
            invert();
    }
    void setPremul(bool b)
    {
        if (isPremul() != b)
            swapPremul();
    }

    constexpr bool operator==(IrsPixelType const& other) const noexcept { return id_ == other.id_; }
    constexpr bool operator!=(IrsPixelType const& other) const noexcept { return id_ != other.id_; }
    constexpr bool operator==(PixelTypeId id) const noexcept { return id_ == id; }
    constexpr bool operator!=(PixelTypeId id) const noexcept { return id_ != id; }

private:
    PixelTypeId id_ = NoPixelTypeId;
};

static_assert(sizeof(IrsPixelType) == 4);

// The type's name; an id outside the enumeration prints as unrecognized.
std::ostream& operator<<(std::ostream& os, IrsPixelType const& type);
// One line: prefix, name, end of line; the level is not used.
void IgcDump(IrsPixelType type, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

class IgcBagItem_IrsPixelType : public IgcBagItemT_<IrsPixelType> {
public:
    using IgcBagItemT_<IrsPixelType>::IgcBagItemT_;
};
