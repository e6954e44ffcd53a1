// Creating indexed rasters.

#include "Irs/IrsCreateIndexed.h"

#include "Igc/IgcException.h"
#include "Irs/IrsBuf_Indexed.h"

#include <cstdint>
#include <utility>

namespace {

// A handle over the whole store, moved to the spec's rectangle.
class PlacedRas_ : public IrsRas {
public:
    PlacedRas_(IgcSmartPointer<IrsBuf> const& buf, IrsSpec const& spec) : IrsRas(buf)
    {
        pos(spec.rect().mn());
        scale_ = spec.scale();
    }
};

}  // namespace

IrsRas IrsCreateIndexed(IrsSpec const& spec, IrsRasConst const& cmap, IgcSmartPointer<IgcAllocator> allocator)
{
    IrsBuf const* map = cmap.bufRawConst();
    bool ok = map != nullptr;
    if (ok) {
        IgcRect const& r = cmap.rect();
        IgcXY const o = cmap.offset();
        // 64 bits: a corner moved by the offset may leave the 32-bit range.
        IgcXY const d = map->dim();
        ok = int64_t(r.mn().x) + o.x == 0 && int64_t(r.mn().y) + o.y == 0 &&
             int64_t(r.mx().x) + o.x == d.x && int64_t(r.mx().y) + o.y == d.y;
    }
    if (ok) {
        IgcRect const& r = cmap.rect();
        // The sample width is 2^(data type); a type that is not indexed is
        // refused by the store itself.
        int const bits = 1 << int(spec.pixelType().datatype());
        int64_t const limit = bits < 63 ? int64_t(1) << bits : INT64_MAX;
        ok = r.height() == 1 && r.width() >= 1 && r.width() <= limit;
    }
    if (!ok)
        Irs::ThrowUnsupported("Colormap buffer with wrong rect, pixeltype, or other",
                              IgcWhere::CreateRaw("IrsRas.cpp", 103));
    return PlacedRas_(IrsBuf_Indexed::Create(spec, map, std::move(allocator)), spec);
}
