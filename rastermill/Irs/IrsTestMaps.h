#pragma once
// The value maps of the raster diagnostics, one trait per map:
//   D        the data type of its samples (the access pointers follow it);
//   Max      the code of 1.0 in the integer maps (1.0 for doubles);
//   Zero     the code of 0.0 (28 in DS228);
//   Norm(c)  the normalised value of a code: c / Max, (c - 28) / 200 for
//            DS228, the double itself;
// and the walk over the pixels of one or two direct accesses.

#include "Irs/IrsLoopDispatch.h"
#include "Irs/IrsRas.h"

#include <cstdint>
#include <type_traits>

namespace IrsTest_detail {

using namespace IrsLoop_detail;

template <Irs::Map M>
struct MapT;

template <IgcDataTypeId DT, unsigned MaxCode>
struct IntMapT {
    static constexpr IgcDataTypeId D = DT;
    static constexpr bool IsDouble = false;
    static constexpr unsigned Max = MaxCode;
    static constexpr unsigned Zero = 0;
    static double Norm(unsigned c) noexcept { return double(c) / double(Max); }
};

template <>
struct MapT<Irs::Normal1> : IntMapT<IgcDtBit1Id, 1> {};
template <>
struct MapT<Irs::Normal2> : IntMapT<IgcDtBit2Id, 3> {};
template <>
struct MapT<Irs::Normal4> : IntMapT<IgcDtBit4Id, 15> {};
template <>
struct MapT<Irs::Normal8> : IntMapT<IgcDtBit8Id, 255> {};
template <>
struct MapT<Irs::Normal16> : IntMapT<IgcDtBit16Id, 65535> {};
template <>
struct MapT<Irs::DS228> {
    static constexpr IgcDataTypeId D = IgcDtBit8Id;
    static constexpr bool IsDouble = false;
    static constexpr unsigned Max = 255;  // of its 8-bit alpha
    static constexpr unsigned Zero = 28;
    static double Norm(unsigned c) noexcept { return (double(c) - 28.0) / 200.0; }
};
template <>
struct MapT<Irs::MapDouble> {
    static constexpr IgcDataTypeId D = IgcDtDoubleId;
    static constexpr bool IsDouble = true;
    static constexpr double Max = 1.0;
    static constexpr double Zero = 0.0;
    static double Norm(double v) noexcept { return v; }
};

template <Irs::Map M>
using MapTag = std::integral_constant<Irs::Map, M>;

// f(MapTag<M>{}) for the maps with a diagnostic loop; the others are refused
// at the location of the engine's shared map switch.
template <class F>
void OnMap(Irs::Map m, F&& f)
{
    switch (m) {
    case Irs::Normal1: f(MapTag<Irs::Normal1>{}); return;
    case Irs::Normal2: f(MapTag<Irs::Normal2>{}); return;
    case Irs::Normal4: f(MapTag<Irs::Normal4>{}); return;
    case Irs::Normal8: f(MapTag<Irs::Normal8>{}); return;
    case Irs::Normal16: f(MapTag<Irs::Normal16>{}); return;
    case Irs::DS228: f(MapTag<Irs::DS228>{}); return;
    case Irs::MapDouble: f(MapTag<Irs::MapDouble>{}); return;
    default: Irs::ThrowUnsupported("Unexpected Irs::Map", IgcWhere::CreateRaw("IrsSwitchMapNoInd", 67));
    }
}

// Visits a w x h area row by row: g(p) for each pixel pointer. Rows advance
// from their own start and nothing is stepped past the last pixel.
template <class P, class G>
void Walk(P p, IgcXY incs, int64_t w, int64_t h, G&& g)
{
    for (int64_t y = 0; y < h; ++y) {
        P q = p;
        for (int64_t x = 0; x < w; ++x) {
            g(q);
            if (x + 1 < w)
                q += std::ptrdiff_t(incs.x);
        }
        if (y + 1 < h)
            p += std::ptrdiff_t(incs.y);
    }
}

// The same over two areas in step: g(p, q).
template <class P, class Q, class G>
void Walk2(P p, IgcXY pi, Q q, IgcXY qi, int64_t w, int64_t h, G&& g)
{
    for (int64_t y = 0; y < h; ++y) {
        P a = p;
        Q b = q;
        for (int64_t x = 0; x < w; ++x) {
            g(a, b);
            if (x + 1 < w) {
                a += std::ptrdiff_t(pi.x);
                b += std::ptrdiff_t(qi.x);
            }
        }
        if (y + 1 < h) {
            p += std::ptrdiff_t(pi.y);
            q += std::ptrdiff_t(qi.y);
        }
    }
}

// The operations that read another raster with this raster's layout refuse
// one whose samples are laid out otherwise, which would be read past.
inline void CheckSameLayout(IrsBuf const& mine, IrsBuf const& other, bool alpha = false)
{
    IrsPixelType const a = alpha ? mine.alphaPixelType() : mine.pixelType();
    IrsPixelType const b = alpha ? other.alphaPixelType() : other.pixelType();
    if (a.datatype() != b.datatype() || b.numComps() < a.numComps())
        Irs::ThrowLogicError("Rasters of different sample layouts", IGC_WHERE);
}

// The 8-bit type of a highlighted picture or of the colour dump of a
// non-8-bit raster: that of its colour group; Pure and Index have none and
// are refused as located at the given line of the diagnostics.
Irs::PixelTypeId EightBitTypeOf(IrsPixelType const& pt, int line);

}  // namespace IrsTest_detail
