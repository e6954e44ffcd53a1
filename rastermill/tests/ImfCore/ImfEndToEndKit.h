#pragma once
// What the end-to-end tests build graphs from: a leaf whose tiles hold a
// formula of each pixel's full-resolution position, a leaf that fills its
// tiles through a solid anchor's own tileRun, a log of the tiles that ran
// (and on which threads), and a consumer that pulls every scale-1 tile of a
// state through one waiter.

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWorkNode.h"
#include "ImfCore/ImfAnchor_Solid.h"
#include "ImfCore/ImfLeafNode.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsRas.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

// The colour of the full-resolution pixel (x, y), 8-bit RGB: every pixel of
// a 4096-wide image differs from its neighbours and from every pixel of the
// neighbouring tiles.
inline void ImfTestFormula(int64_t x, int64_t y, uint8_t rgb[3])
{
    rgb[0] = uint8_t(x & 255);
    rgb[1] = uint8_t(y & 255);
    rgb[2] = uint8_t(((x >> 8) + 16 * (y >> 8)) & 255);
}

// The tiles that ran, each with its count, and the threads they ran on.
class ImfTestRunLog {
public:
    struct Key {
        double scale;
        int x, y;
        friend auto operator<=>(Key const&, Key const&) = default;
    };

    void record(ImfTile const& t)
    {
        std::unique_lock<std::mutex> hold(m_);
        ++runs_[Key{t.scale(), t.xy().x, t.xy().y}];
        bool const first = threads_.insert(std::this_thread::get_id()).second;
        if (first)
            cv_.notify_all();
        // A thread's first run waits until `gate_` threads have entered: the
        // runs must be truly concurrent to get there.
        if (first && gate_ > 0)
            cv_.wait_until(hold, deadline_, [&] { return int(threads_.size()) >= gate_; });
    }

    // From now on the first run of each thread waits, up to `limit`, until n
    // threads have each begun one.
    void gate(int n, std::chrono::seconds limit)
    {
        std::lock_guard<std::mutex> hold(m_);
        gate_ = n;
        deadline_ = std::chrono::steady_clock::now() + limit;
    }

    std::map<Key, int> runs() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return runs_;
    }
    std::size_t threadCount() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return threads_.size();
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::map<Key, int> runs_;
    std::set<std::thread::id> threads_;
    int gate_ = 0;
    std::chrono::steady_clock::time_point deadline_;
};

// Sets the image's dimension and pixel type into a leaf's own bag.
inline void ImfTestSetImage(ImfLeafNode& leaf, IgcXY dim, IrsPixelType t)
{
    IgcBag* const bag = leaf.props().bag();
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), t));
}

// 8-bit RGB; every tile holds ImfTestFormula of its pixels' full-resolution
// positions (pixel (x, y) at scale 2^-n stands for (x 2^n, y 2^n)).
class ImfTestFormulaLeaf : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<ImfTestFormulaLeaf>;

    static Ptr Create(IgcXY dim)
    {
        Ptr p(new ImfTestFormulaLeaf);
        ImfTestSetImage(*p, dim, IrsPixelType(Irs::RGB));
        return p;
    }

    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override
    {
        log.record(tile);
        IrsRas const& r = tile.ras_();
        IrsBuf* const b = r.buf().get();
        int64_t const k = int64_t(1.0 / tile.scale());
        IgcXY const o = r.offset();
        IrsBufSolid v;
        uint8_t rgb[3];
        for (int32_t y = r.rect().mn().y; y < r.rect().mx().y; ++y)
            for (int32_t x = r.rect().mn().x; x < r.rect().mx().x; ++x) {
                ImfTestFormula(x * k, y * k, rgb);
                v.setInt(IgcDtBit8Id, rgb[0], rgb[1], rgb[2], 0, 0);
                b->set(IgcUnitSquare(x + o.x, y + o.y), v);
            }
        return 0;
    }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

    ImfTestRunLog log;

private:
    ImfTestFormulaLeaf() = default;
};

// A leaf over the image of a solid anchor that fills its tiles with that
// anchor's own tileRun, logging each run.
class ImfTestSolidLeaf : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<ImfTestSolidLeaf>;

    static Ptr Create(IgcRect const& rect, IrsPixelValue const& pv)
    {
        Ptr p(new ImfTestSolidLeaf(ImfAnchor_Solid::Create(rect, pv)));
        ImfTestSetImage(*p, rect.mx() - rect.mn(), pv.pixelType());
        return p;
    }

    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        log.record(tile);
        return solid_->tileRun(tile, b, e);
    }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

    ImfTestRunLog log;

private:
    explicit ImfTestSolidLeaf(ImfAnchor_Solid::Ptr s) : solid_(std::move(s)) {}
    ImfAnchor_Solid::Ptr solid_;  // never frozen: only its tileRun is used
};

// Under one waiter: its first run asks the state for every scale-1 tile, one
// supplier a tile, and attaches them serially; each later run hands the one
// supplier it was given to `check`.
template <class Check>
class ImfTestPullAll : public IgcWorkNode {
public:
    ImfTestPullAll(ImfImageState const* state, Check check) : state_(state), check_(check) {}

    int run_(IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        if (!attached_) {
            attached_ = true;
            ImfRasSupplierSpec spec;
            spec.singleRaster = 0;
            spec.alignedTiles = 0;
            spec.edgeRepl = 0;
            IgcWorkSupplierList list;
            state_->getRasSuppliers(list, spec);
            attachSerialList(list);
            return RunDone;
        }
        for (; b != e; ++b)
            check_(*static_cast<ImfRasSupplier const*>(b->obj_));
        return RunDone;
    }
    void cleanup_() override {}
    void catchException(IgcSmartPointer<IgcException> e) override { failure = e; }
    bool hasPurgeableMem() const override { return false; }

    IgcSmartPointer<IgcException> failure;

private:
    ImfImageState const* state_;
    Check check_;
    bool attached_ = false;
};

// Purges everything purgeable now, then puts the limit back. Tests call it
// before they stop the module: the shared solid rasters stay cached (and
// hold themselves) until purged, and are left alive when the process ends.
inline void ImfTestPurgeAll()
{
    IgcPurger_Static& p = ThePurger();
    double const old = p.kMemMax();
    p.kMemMax(-1.0);
    p.maybePurge();
    p.kMemMax(old);
}

// The foreground priority the tests wait at.
inline IgcPri ImfTestPri() { return IgcWork::Make(3, 1000); }
