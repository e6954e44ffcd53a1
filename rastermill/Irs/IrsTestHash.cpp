// Raster hashes: h = h * 131 + v over the colour values or the alpha plane,
// modulo 2^32. Values that differ only in representation hash alike: an
// inverted matte as its plain value, a pad component (first or last) not at
// all. A double enters as its eight big-endian IEEE bytes, as on the
// original host, so the numbers agree across byte orders.

#include "Irs/IrsRas.h"
#include "Irs/IrsTest.h"

#include "IrsTestMaps.h"

#include <bit>
#include <cstdint>

using namespace IrsTest_detail;

std::atomic<int> IrsLastHashValue{0};
std::atomic<int> IrsLastAlphaHashValue{0};

namespace {

template <class T>
void Mix(uint32_t& h, T v) noexcept
{
    if constexpr (std::is_same_v<T, double>) {
        uint64_t const bits = std::bit_cast<uint64_t>(v);
        for (int i = 7; i >= 0; --i)
            h = h * 131u + uint32_t((bits >> (8 * i)) & 0xFF);
    } else {
        h = h * 131u + uint32_t(v);
    }
}

// The hash of components first..last of every pixel of r (store
// coordinates) through an access of the kind given.
template <Irs::Map M>
uint32_t Hash(IrsBuf const& b, IgcRect const& r, bool alpha, bool inv, int first, int last)
{
    using T = MapT<M>;
    uint32_t h = 0;
    IrsTAccessConst<T::D> a(false, alpha);
    a.access(&b, r, r.mn());
    Walk(a.ptr(), a.incs(), r.width(), r.height(), [&](auto p) {
        for (int k = first; k <= last; ++k) {
            if constexpr (T::IsDouble) {
                double const v = p[k];
                Mix(h, inv ? 1.0 - v : v);
            } else {
                unsigned const v = p[k];
                Mix(h, inv ? T::Max - v : v);
            }
        }
    });
    a.unaccess();
    return h;
}

int HashOf(IrsRasConst const& ras, bool alpha)
{
    IrsBuf const& b = Store(ras);
    IrsPixelType const pt = b.pixelType();
    bool const inv = alpha ? b.alphaPixelType().isInverted() : pt.isInverted();
    int const first = alpha ? 0 : pt.indexOfFirst();
    int const last = alpha ? 0 : pt.indexOfLast();
    uint32_t h = 0;
    OnMap(pt.map(), [&](auto tag) {
        constexpr Irs::Map M = decltype(tag)::value;
        if (ras.rect().isEmpty())
            return;
        h = Hash<M>(b, Moved(ras.rect(), ras.offset()), alpha, inv, first, last);
    });
    return int(h);
}

}  // namespace

int IrsRasConst::test_hash() const
{
    int const h = HashOf(*this, false);
    IrsLastHashValue.store(h, std::memory_order_relaxed);
    return h;
}

int IrsRasConst::test_alphaHash() const
{
    int const h = HashOf(*this, true);
    IrsLastAlphaHashValue.store(h, std::memory_order_relaxed);
    return h;
}
