// A view layer's asynchronous repair: its root work node, the gate between
// root and layer, switching the repair on and off, and the repair of one
// delivered tile.

#include "ImfView/ImfView_LayerRoot.h"

#include "IgcWork/IgcWaiter.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfImageProps.h"
#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfLayer.h"
#include "ImfCore/ImfRasSolid.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfView/ImfView.h"
#include "ImfView/ImfView_Layer.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsSpec.h"

#include <algorithm>

namespace {

IrsPixelType TypeOf(IrsRasConst const& r) { return r.bufRawConst()->pixelType(); }

IrsPixelType MatteOf(IrsPixelType const& t)
{
    return IrsPixelType(static_cast<Irs::PixelTypeId>(Irs::Matte1 + t.depthLog2()));
}

IgcRect Meet(IgcRect r, IgcRect const& o)
{
    r.intersect1D(o, IgcCoordIndex_X);
    r.intersect1D(o, IgcCoordIndex_Y);
    return r;
}

IgcRectArea WholeArea(IgcRect const& r) { return r.isEmpty() ? IgcRectArea() : IgcRectArea(r); }

IgcRectArea Meet(IgcRectArea const& a, IgcRect const& r)
{
    if (a.isEmpty() || r.isEmpty())
        return IgcRectArea();
    if (r.includes(a.rect()))
        return a;
    IgcRectArea m(a);
    m &= r;
    return m;
}

IgcWhere const TestWaitWhere_("ImfView_LayerRoot.cpp", 0);

}  // namespace

// ---- The gate -------------------------------------------------------------------

ImfView_LayerGate::ImfView_LayerGate(ImfView_Layer* layer) noexcept : layer_(layer) { lock_.initNonStatic(); }

ImfView_LayerGate::~ImfView_LayerGate() { lock_.uninitNonStatic(); }

ImfView_Layer* ImfView_LayerGate::enter() noexcept
{
    IgcLocker<IgcMutex_Static__> hold(lock_);
    if (layer_ != nullptr)
        ++inside_;
    return layer_;
}

void ImfView_LayerGate::leave() noexcept
{
    IgcLocker<IgcMutex_Static__> hold(lock_);
    --inside_;
    if (waiters_ > 0) {
        --waiters_;
        left_.post();
    }
}

void ImfView_LayerGate::close()
{
    {
        IgcLocker<IgcMutex_Static__> hold(lock_);
        layer_ = nullptr;
        waiters_ = inside_;
    }
    for (;;) {
        {
            IgcLocker<IgcMutex_Static__> hold(lock_);
            if (waiters_ <= 0)
                return;
        }
        left_.wait();
    }
}

bool ImfView_LayerGate::isOpen() const noexcept
{
    IgcLocker<IgcMutex_Static__> hold(lock_);
    return layer_ != nullptr;
}

// ---- The root -------------------------------------------------------------------

IGC_ALLOC_POOL_DEFINE(ImfView_LayerRoot);

void (*ImfView_LayerRoot::test_midRepairHook)(ImfView_Layer&) = nullptr;

ImfView_LayerRoot::ImfView_LayerRoot(ImfView_Layer* l, std::shared_ptr<ImfView_LayerGate> gate)
    : layer(l),
      state(l->image() ? l->image()->stateRef() : nullptr),
      area(l->damaged),
      pixelType(l->pixelType()),
      scale(l->view()->layerScale()),
      gate_(std::move(gate)),
      viewImage_(l->view()->image())
{
}

ImfView_LayerRoot::~ImfView_LayerRoot() = default;

void ImfView_LayerRoot::destroy()
{
    destroyed.store(1, std::memory_order_release);
    layer.store(nullptr, std::memory_order_release);
    IgcWorkNode::destroy();
}

void ImfView_LayerRoot::catchException(IgcSmartPointer<IgcException> e)
{
    if (exceptionPosted.exchange(1) == 0 && e)
        IgcException::Post(e.get());
}

int ImfView_LayerRoot::run_(IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end)
{
    // A hard reference for the run: a dead state gives none.
    IgcSmartPointer<ImfImageState> s(state.get());
    if (!s)
        return 0;
    ImfView_LayerGate::Pass pass(*gate_);
    ImfView_Layer* const l = pass.layer();
    if (l == nullptr)
        return 0;
    if (begin != end) {
        if (destroyed.load(std::memory_order_acquire) != 0)
            return 0;
        IgcWorkNode* const n = begin->obj_;
        if (n == nullptr || n->isDead())
            return 0;
        auto const* supplier = dynamic_cast<ImfRasSupplier const*>(n);
        if (supplier == nullptr)
            return 0;
        l->X_repair(this, supplier->ras());
        return 0;
    }
    ImfRasSupplierSpec spec;
    spec.scale = scale;
    spec.area = area;
    spec.pixelType = pixelType.id();
    // One supplier per tile: the window fills in tile by tile.
    spec.singleRaster = 0;
    spec.alignedTiles = 0;
    IgcWorkSupplierList list;
    s->getRasSuppliers_(list, spec);
    if (destroyed.load(std::memory_order_acquire) != 0)
        return 0;
    attachSerialList(list);
    return 0;
}

// ---- Switching the layer's repair ---------------------------------------------------

void ImfView_Layer::repairOn()
{
    // A root still running is stopped first: only one root writes.
    if (gate_)
        repairOff();
    if (damaged.isEmpty() || image_.isNull() || image_->stateRef() == nullptr)
        return;
    auto gate = std::make_shared<ImfView_LayerGate>(this);
    IgcSmartPointer<ImfView_LayerRoot> fresh(new ImfView_LayerRoot(this, gate));
    IgcSmartPointer<ImfView_LayerRoot> old;
    {
        IgcLocker<IgcMutex_Static__> hold(view_->viewLock());
        old = root;
        root = fresh;
        gate_ = gate;
    }
    old = IgcSmartPointer<ImfView_LayerRoot>();
    fresh->priRankFg();
}

void ImfView_Layer::repairOff()
{
    IgcSmartPointer<ImfView_LayerRoot> old;
    std::shared_ptr<ImfView_LayerGate> gate;
    {
        IgcLocker<IgcMutex_Static__> hold(view_->viewLock());
        old = root;
        root = IgcSmartPointer<ImfView_LayerRoot>();
        gate = std::move(gate_);
        gate_.reset();
        repairWaiters = repairsRunning;
    }
    // Closing waits for every run inside, so every tile repair that passed
    // its root check has ended.
    if (gate)
        gate->close();
    for (;;) {
        {
            IgcLocker<IgcMutex_Static__> hold(view_->viewLock());
            if (repairWaiters <= 0)
                break;
        }
        repairDone.wait();
    }
    // The last hard reference goes outside the lock: destroy takes the
    // scheduler's.
    old = IgcSmartPointer<ImfView_LayerRoot>();
}

IgcSmartPointer<IgcException> ImfView_Layer::test_wait()
{
    IgcSmartPointer<ImfView_LayerRoot> r;
    {
        IgcLocker<IgcMutex_Static__> hold(view_->viewLock());
        r = root;
    }
    if (!r || r->isDead())
        return nullptr;
    IgcWaiter waiter(r.get());
    if (waiter.wait(IgcPri::Raw(0x38000000)) && waiter->isDone() != 0)
        return nullptr;
    // A tile that could not be made ends the wait before the root is done:
    // its failure is the answer. A wait blocked without one says so too.
    if (IgcSmartPointer<IgcException> const e = waiter->exception())
        return e;
    IgcSmartPointer<ImfImageState> const s(r->state.get());
    return IgcSmartPointer<IgcException>(new ImfEx_StateFailed(s ? s->id() : 0, &TestWaitWhere_, nullptr));
}

// ---- One tile ---------------------------------------------------------------------

IgcRectArea ImfView_Layer::L_othersPending_(IgcRectArea const& a) const
{
    IgcRectArea out;
    if (a.isEmpty())
        return out;
    for (ImfView_Layer const* o : {&view_->underLayer(), &view_->editLayer(), &view_->overLayer()}) {
        if (o == this || !o->isUsed())
            continue;
        if (!o->damaged.isEmpty())
            out |= o->layerOffToLayer(o->damaged);
        if (!o->repairing.isEmpty())
            out |= o->repairing;
    }
    return out;
}

void ImfView_Layer::X_repair(ImfView_LayerRoot* from, IrsRasConst const& tile)
{
    ImfView& v = *view_;
    IgcMutex_Static__& lock = v.viewLock();
    IgcRectArea a1;    // taken out of `damaged` (layer-offset coordinates)
    IgcRectArea a2;    // flushed now (layer coordinates)
    IgcRectArea mine;  // a1 in layer coordinates
    {
        IgcLocker<IgcMutex_Static__> hold(lock);
        if (root.get() != from)
            return;
        ++repairsRunning;
        IgcRect t = tile.rect();
        // The size of the state this root repairs from: the image's node
        // may change meanwhile on the host's thread, and a root of another
        // state is not the layer's any more (above).
        IgcSmartPointer<ImfImageState> const st(from->state.get());
        IgcXY const dim = st ? st->props().dim(v.scale()) : IgcXY(0, 0);
        t = Meet(t, IgcRect(IgcXY(0, 0), dim));
        a1 = Meet(damaged, t);
        if (!a1.isEmpty()) {
            mine = layerOffToLayer(a1);
            damaged -= a1;
            repairing |= mine;
            a2 = mine;
            if (!proxy_) {
                IgcRectArea const others = L_othersPending_(a2);
                if (!others.isEmpty())
                    a2 -= others;
            }
        }
    }

    // Every way out of here lowers the count and releases a waiting
    // repairOff; a failure puts the tile's area back into `damaged`.
    struct Finish {
        ImfView_Layer& layer;
        IgcRectArea const& a1;
        IgcRectArea const& mine;
        bool done = false;
        ~Finish()
        {
            IgcLocker<IgcMutex_Static__> hold(layer.view()->viewLock());
            if (!done) {
                if (!a1.isEmpty())
                    layer.damaged |= a1;
                if (!mine.isEmpty())
                    layer.repairing -= mine;
            }
            --layer.repairsRunning;
            if (layer.repairWaiters > 0) {
                --layer.repairWaiters;
                layer.repairDone.post();
            }
        }
    } finish{*this, a1, mine};

    if (!a1.isEmpty()) {
        if (proxy_) {
            // Straight into the window, lined up in layer coordinates.
            IgcXY const d = layerOffToLayer(IgcXY(0, 0));
            IgcRect const b = layerOffToLayer(a1.rect());
            std::unique_ptr<ImfWindowPort> port(v.windowPortWriteOnly_(b, v.layerScale()));
            IrsRas const dst = port->ras();
            IrsRasConst src = tile;
            src.pos(src.rect().mn() + d);
            IrsPixelType const dstType = TypeOf(dst);
            if (TypeOf(src).group() == Irs::CG_Matte) {
                ImfLayerAttr const a = attr_ ? *attr_ : ImfLayerAttr();
                int const e = attrEffectiveOpacity();
                IrsPixelValue colour(IrsPixelType(Irs::RGB), a.maskColor().r(), a.maskColor().g(),
                                     a.maskColor().b(), 0, 0);
                if (colour.isInverted())
                    colour.invert();
                colour.alpha(a.viewInverted() ? e : 255 - e);
                colour.pixelType(dstType);
                IrsRas const solid = IrsCreateSolid(colour, b, 1.0);
                IrsRas const bg = v.background_(b, dstType);
                IrsRasConst m = src;
                IrsPixelType const matteType = MatteOf(dstType);
                if (TypeOf(src).id() != matteType.id()) {
                    IrsRas c = IrsCreateNormal(IrsSpec(matteType, src.rect(), src.scale()), false, false, nullptr);
                    c.convertFrom(src, Irs::DitherNearest);
                    m = c;
                }
                IrsMatte(dst, bg, m, IrsRasConst(), solid);
            } else {
                dst.convertFrom(src, v.vccOptions());
            }
            port->flush();
            a2 = WholeArea(b);
            v.send(ImfBufUpdateMessage(WholeArea(dst.rect()), ImfBufUpdateMessage::AsynchTile));
        } else {
            ras().convertFrom(a1, tile);
            if (!a2.isEmpty())
                v.X_flushLayersToWindow(a2, ImfBufUpdateMessage::AsynchTile);
        }
    }
    if (ImfView_LayerRoot::test_midRepairHook != nullptr)
        ImfView_LayerRoot::test_midRepairHook(*this);

    // What no layer has damaged or in progress any more and was not
    // flushed above is flushed now: every area is flushed after the last
    // layer wrote it.
    IgcRectArea late;
    if (!proxy_ && !mine.isEmpty()) {
        IgcLocker<IgcMutex_Static__> hold(lock);
        repairing -= mine;
        late = mine;
        if (!a2.isEmpty())
            late -= a2;
        IgcRectArea const others = L_othersPending_(late);
        if (!others.isEmpty())
            late -= others;
    }
    if (!late.isEmpty())
        v.X_flushLayersToWindow(late, ImfBufUpdateMessage::AsynchTile);

    {
        IgcLocker<IgcMutex_Static__> hold(lock);
        if (proxy_ && !mine.isEmpty())
            repairing -= mine;
        // A2 and the late part are in layer coordinates; a proxy holds the
        // pending area in its offset coordinates.
        IgcRectArea& pending = v.X_delta();
        if (!pending.isEmpty()) {
            if (!a2.isEmpty())
                pending -= v.X_toPending(a2);
            if (!late.isEmpty())
                pending -= v.X_toPending(late);
        }
        v.X_checkAsynchRemaining();
        finish.done = true;
    }
}
