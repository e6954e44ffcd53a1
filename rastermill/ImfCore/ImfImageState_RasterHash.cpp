// The raster hash of a state: a diagnostic folding the test hash of every
// tile, from scale 1 down to a chosen level, into one number. A work node
// gathers the tiles as one serial list and hashes each as it arrives;
// exclusive or makes the result independent of the order of arrival.

#include "ImfCore/ImfImageState.h"

#include "Igc/IgcAllocPool.h"
#include "Igc/Iqa.h"
#include "IgcWork/IgcWaiter.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsDerive.h"

#include <cmath>
#include <typeinfo>

class ImfImageState__RasterHasher_ : public IgcWorkNode {
public:
    ImfImageState__RasterHasher_(ImfTileAddr const& start, IgcPow2 levels) : addr_(start), minScale_(levels) {}

    int hash() const noexcept { return hash_; }

    bool hasPurgeableMem() const override { return false; }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException> e) override { IgcException::Post(e.get()); }

    int run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override
    {
        if (begin == end) {
            attachAll_();
            return 0;
        }
        auto* const s = dynamic_cast<ImfRasSupplier*>((*begin).obj_);
        if (s == nullptr)
            throw std::bad_cast();
        IrsRasConst r = s->ras();
        if (r.hasBuf() && r.bufRawConst()->isEncoded())
            r = IrsCreateDecode(r, s->rasAllocator());
        hash_ ^= r.test_hash();
        return 0;
    }

private:
    void attachAll_()
    {
        ImfTileAddr a = addr_;
        IgcWorkSupplierList list;
        double const lowest = std::pow(2.0, minScale_.n());
        while (a.scale() >= lowest) {
            if (IgcSmartPointer<ImfTile> const t = a.findCreate())
                list.add(t.get());
            ++a;
        }
        attachSerialList(list);
    }

    ImfTileAddr addr_;
    int hash_ = 0;
    IgcPow2 minScale_;
};

int ImfImageState::rasterHash(IrsPixelType t, IgcXY dim, IgcPow2 levels) const
{
    ImfTileAddr const start(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, 0), dim), this, t,
                            ImfTileAddr::EncodingNone);
    IgcSmartPointer<ImfImageState__RasterHasher_> const hasher(new ImfImageState__RasterHasher_(start, levels));
    {
        IgcWaiter waiter(hasher.get());
        waiter.wait(IgcPri::Raw(0x3FFFFFFF));
        if (!waiter->isDone()) {
            // The report keeps no location: a record on the stack serves.
            IgcWhere const where("ImfImageState_RasterHash", 99);
            IqaReportFailure(&where, "waiter.isDone()");
        }
        if (IgcSmartPointer<IgcException> const e = waiter->exception())
            IgcException::Post(e.get());
    }
    return hasher->hash();
}
