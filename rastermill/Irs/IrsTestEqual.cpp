// The equality test of two rasters: pixel type, rect, every colour
// component (six included) and, where either has alpha, the alpha (the
// implied one of a store without a plane). MapDouble compares within
// 0.0001, and a NaN difference is not above that.

#include "Irs/IrsRas.h"

#include "IrsTestMaps.h"

#include <cmath>

using namespace IrsTest_detail;

namespace {

// Whether every sample pair of the common rect agrees within tol; every
// pixel is visited. alpha: the alpha planes, a of this side inverted when
// invert is set.
template <Irs::Map M>
bool Agree(IrsRasConst const& mine, IrsRasConst const& other, bool alpha, bool invert, int n)
{
    using T = MapT<M>;
    double const tol = T::IsDouble ? 0.0001 : 0.0;
    IgcRect const r = Clip(mine.rect(), other.rect());
    if (r.isEmpty())
        return true;
    IrsBuf const& mb = Store(mine);
    IrsBuf const& ob = Store(other);
    IgcRect const mr = Moved(r, mine.offset());
    IgcRect const orr = Moved(r, other.offset());
    IrsTAccessConst<T::D> ma(false, alpha);
    IrsTAccessConst<T::D> oa(false, alpha);
    ma.access(&mb, mr, mr.mn());
    oa.access(&ob, orr, orr.mn());
    bool equal = true;
    Walk2(ma.ptr(), ma.incs(), oa.ptr(), oa.incs(), r.width(), r.height(), [&](auto p, auto q) {
        for (int k = n - 1; k >= 0; --k) {
            double a = double(p[k]);
            double const b = double(q[k]);
            if (invert)
                a = double(T::Max) - a;
            double d = a - b;
            if (d < 0)
                d = -d;
            if (d > tol)
                equal = false;
        }
    });
    oa.unaccess();
    ma.unaccess();
    return equal;
}

}  // namespace

bool IrsRasConst::test_Equal(IrsRasConst const& other) const
{
    checkScafVals();
    other.checkScafVals();
    IrsBuf const& mb = store_();
    IrsBuf const& ob = other.store_();
    if (mb.pixelTypeId() != ob.pixelTypeId())
        return false;
    if (rect_ != other.rect_)
        return false;
    bool equal = false;
    OnMap(mb.map(), [&](auto tag) {
        constexpr Irs::Map M = decltype(tag)::value;
        getScafVals();
        other.getScafVals();
        if (!Agree<M>(*this, other, false, false, mb.numComps()))
            return;
        if (!mb.hasAlpha() && !ob.hasAlpha()) {
            equal = true;
            return;
        }
        bool const invert = mb.alphaPixelType().isInverted() != ob.alphaPixelType().isInverted();
        equal = Agree<M>(*this, other, true, invert, 1);
    });
    return equal;
}
