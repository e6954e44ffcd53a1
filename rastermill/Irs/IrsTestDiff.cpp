// Raster differences and distances over the rect two handles share, pixels
// paired by handle position; every component of the pixel type, six
// included, is taken.

#include "Irs/IrsRas.h"

#include "IrsTestMaps.h"

#include <cmath>
#include <cstdint>

using namespace IrsTest_detail;

namespace {

// The common rect R (handle coordinates) of two handles; x first, then y.
IgcRect Common(IrsRasConst const& a, IrsRasConst const& b) { return Clip(a.rect(), b.rect()); }

// Write access on mine and read access on other over R, mine first (a write
// access may rasterize, which must not happen under another access of the
// same store); g(minePtr, otherPtr) for every pixel.
template <IgcDataTypeId D, class G>
void Pairs(IrsRasConst const& mine, IrsRasConst const& other, IgcRect const& r, bool write, G&& g)
{
    IrsBuf const& mb = Store(mine);
    IrsBuf const& ob = Store(other);
    CheckSameLayout(mb, ob);
    IgcRect const mr = Moved(r, mine.offset());
    IgcRect const orr = Moved(r, other.offset());
    IrsTAccessR<D> ma(write);
    IrsTAccessConst<D> oa;
    ma.access(&mb, mr, mr.mn());
    oa.access(&ob, orr, orr.mn());
    Walk2(ma.ptr(), ma.incs(), oa.ptr(), oa.incs(), r.width(), r.height(), g);
    oa.unaccess();
    ma.unaccess();
}

template <IgcDataTypeId D>
struct Width;
template <>
struct Width<IgcDtBit1Id> : std::integral_constant<unsigned, 1> {};
template <>
struct Width<IgcDtBit2Id> : std::integral_constant<unsigned, 3> {};
template <>
struct Width<IgcDtBit4Id> : std::integral_constant<unsigned, 15> {};
template <>
struct Width<IgcDtBit8Id> : std::integral_constant<unsigned, 255> {};
template <>
struct Width<IgcDtBit16Id> : std::integral_constant<unsigned, 65535> {};

// The code of a scaled difference s in map M.
template <Irs::Map M>
auto ScaledCode(double s)
{
    using T = MapT<M>;
    if constexpr (T::IsDouble) {
        return s;
    } else if constexpr (M == Irs::Normal1) {
        return unsigned(s >= 0.5 ? 1 : 0);
    } else if constexpr (M == Irs::DS228) {
        if (s <= -0.14)
            return 0u;
        if (s >= 1.135)
            return 255u;
        return unsigned(std::trunc(s * 200.0 + 28.5));
    } else {
        if (s <= 0.0)
            return 0u;
        if (s >= 1.0)
            return unsigned(T::Max);
        return unsigned(std::trunc(s * double(T::Max) + 0.5));
    }
}

}  // namespace

void IrsRas::test_diff(IrsRas const& other) const
{
    IrsBuf const& b = store_();
    int const n = b.numComps();
    OnLoopDataType(b.datatype(), [&](auto dtc) {
        constexpr IgcDataTypeId D = decltype(dtc)::value;
        IgcRect const r = Common(*this, other);
        if (r.isEmpty())
            return;
        Pairs<D>(*this, other, r, true, [n](auto p, auto q) {
            for (int k = 0; k < n; ++k) {
                if constexpr (D == IgcDtDoubleId) {
                    p[k] = double(q[k]) - double(p[k]);
                } else {
                    unsigned const mask = Width<D>::value;
                    p[k] = (unsigned(q[k]) - unsigned(p[k])) & mask;
                }
            }
        });
    });
}

void IrsRas::test_scalediff(IrsRas const& other, double scale) const
{
    IrsBuf const& b = store_();
    int const n = b.numComps();
    OnMap(b.map(), [&](auto tag) {
        constexpr Irs::Map M = decltype(tag)::value;
        using T = MapT<M>;
        IgcRect const r = Common(*this, other);
        if (r.isEmpty())
            return;
        Pairs<T::D>(*this, other, r, true, [n, scale](auto p, auto q) {
            for (int k = 0; k < n; ++k) {
                double const s = std::fabs(T::Norm(p[k]) - T::Norm(q[k])) * scale;
                p[k] = ScaledCode<M>(s);
            }
        });
    });
}

double IrsRasConst::test_dist(IrsRasConst const& other) const
{
    IrsBuf const& b = store_();
    int const n = b.numComps();
    double sum = 0.0;
    OnMap(b.map(), [&](auto tag) {
        constexpr Irs::Map M = decltype(tag)::value;
        using T = MapT<M>;
        IgcRect const r = Common(*this, other);
        if (r.isEmpty())
            return;
        Pairs<T::D>(*this, other, r, false, [n, &sum](auto p, auto q) {
            for (int k = 0; k < n; ++k) {
                double const d = T::Norm(p[k]) - T::Norm(q[k]);
                sum += d * d;
            }
        });
    });
    return std::sqrt(sum);
}
