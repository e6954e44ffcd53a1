#pragma once
// A leaf node kind for the state and leaf tests: an image of a given
// dimension and pixel type whose tiles are counted as they are made and
// destroyed, whose tileRun fills each tile with a formula of its pixels'
// position at full resolution, and whose tiling can be bent per test.
// Outside any namespace so that its class name reads plainly.

#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfLeafNode.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsPixelValue.h"

#include <atomic>
#include <functional>
#include <string>

// A tile of the test kind; no fields of its own, so it fits the tile pool.
class ImfTestTile : public ImfTile {
public:
    explicit ImfTestTile(ImfTileAddr const& a) : ImfTile(a) { Made.fetch_add(1); }
    void destroy() override
    {
        if (!destroyed())
            Destroyed.fetch_add(1);
        ImfTile::destroy();
    }

    static inline std::atomic<int> Made{0};
    static inline std::atomic<int> Destroyed{0};
};

class ImfTestLeaf : public ImfLeafNode {
public:
    explicit ImfTestLeaf(IgcXY dim = IgcXY(0, 0), Irs::PixelTypeId pt = Irs::RGB)
    {
        if (dim != IgcXY(0, 0))
            ImfNode::props().bag()->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
        ImfNode::props().bag()->set(
            new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(pt)));
    }
    ~ImfTestLeaf() override { ++Deleted; }

    int tileRun(ImfTile& t, IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        runs.fetch_add(1);
        if (onRun)
            return onRun(t, b, e);
        t.ras(t.rasSpec());
        return 0;
    }
    IgcSmartPointer<ImfNode> clone_() const override { return new ImfTestLeaf; }
    IgcSmartPointer<ImfTile> tileCreate_(ImfTileAddr const& a) override { return new ImfTestTile(a); }
    IgcXY tileDim_(double scale) const override
    {
        return tileDimAt ? tileDimAt(scale) : ImfImageState::tileDim_(scale);
    }
    void destroy() override
    {
        ++destroys;
        ImfLeafNode::destroy();
    }

    std::atomic<int> runs{0};
    int destroys = 0;
    std::function<int(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)> onRun;
    std::function<IgcXY(double)> tileDimAt;
    // Counted from whichever worker lets the last reference go.
    static inline std::atomic<int> Deleted{0};
};

using ImfTestLeafPtr = IgcSmartPointer<ImfTestLeaf>;

// Runs f; the message of the engine exception of type E it raised, or a
// failure.
template <class E, class F>
std::string ImfTestRaises(F f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
        if (dynamic_cast<E const*>(e) == nullptr)
            return std::string("wrong kind: ") + e->what();
        return e->what();
    }
    return "no exception";
}

// The number of entries in a frozen state's tile hash.
inline int ImfTestTileEntries(ImfImageState const& s) { return s.imp_()->tileEntries(); }

// The address of a standard tile of s in its pixel type.
inline ImfTileAddr ImfTestAddr(ImfImageState const* s, double scale, int x, int y, int size = 128)
{
    return ImfTileAddr(ImfTileAddrSpatial(scale, IgcUnitSquare(x, y), IgcXY(size, size)), s,
                       s->props().pixelType(), ImfTileAddr::EncodingNone);
}
