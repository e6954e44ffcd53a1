#include "ImfCore/ImfRasSupplierMulti.h"

#include "Igc/IgcException.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfImageState.h"

#include <cstdint>

IGC_ALLOC_POOL_DEFINE(ImfRasSupplierMulti);

namespace {

[[noreturn]] void NotYet(char const* what) { ImfCore::ThrowUnsupported(what, IGC_WHERE); }

}  // namespace

// ---- key

ImfRasSupplierMultiKey::ImfRasSupplierMultiKey() : fillValue(IrsPixelValue::Clear) {}

unsigned int ImfRasSupplierMultiKey::hash() const
{
    // 32-bit arithmetic with wrap-around throughout.
    uint32_t const a = static_cast<uint32_t>(area.area());
    IgcRect const b = area.rect();
    uint32_t const r = area.isEmpty() ? 0u : (area.isRect() ? 1u : 0u);
    uint32_t h = a ^ (a << 5);
    h ^= static_cast<uint32_t>(b.mn().x);
    h ^= h << 5;
    h ^= static_cast<uint32_t>(b.mn().y);
    h ^= h << 5;
    h ^= static_cast<uint32_t>(edgeRepl) + r;
    h ^= h << 3;
    h ^= fillValue.hash();
    return h;
}

bool ImfRasSupplierMultiKey::operator==(ImfRasSupplierMultiKey const& o) const
{
    return scale == o.scale && edgeRepl == o.edgeRepl && fillValue == o.fillValue &&
           (area.body() == o.area.body() || area == o.area);
}

// ---- address

void ImfRasSupplierMultiAddr::state(ImfImageState const* s) { state_ = const_cast<ImfImageState*>(s); }

bool ImfRasSupplierMultiAddr::reduce() { NotYet("ImfRasSupplierMultiAddr::reduce"); }

IgcSmartPointer<ImfRasSupplierMulti> ImfRasSupplierMultiAddr::findCreate() const
{
    NotYet("ImfRasSupplierMultiAddr::findCreate");
}

// ---- assembly

ImfRasSupplierMulti::ImfRasSupplierMulti(ImfRasSupplierMultiAddr const& a) : ImfRasSupplierMultiAddr(a) {}

ImfRasSupplierMulti::~ImfRasSupplierMulti() = default;

void ImfRasSupplierMulti::selfGrab()
{
    if (!selfPtr_)
        selfPtr_ = this;
}

void ImfRasSupplierMulti::selfDrop() { selfPtr_ = nullptr; }

void ImfRasSupplierMulti::processSrc(IrsRasConst const&) { NotYet("ImfRasSupplierMulti::processSrc"); }
void ImfRasSupplierMulti::processSrc(IrsRasConst const&, IrsRasConst const&)
{
    NotYet("ImfRasSupplierMulti::processSrc");
}
IrsRasConst ImfRasSupplierMulti::convertSrc(IrsRasConst const&) const { NotYet("ImfRasSupplierMulti::convertSrc"); }
void ImfRasSupplierMulti::dstInit(bool) { NotYet("ImfRasSupplierMulti::dstInit"); }
void ImfRasSupplierMulti::dstAdjust(bool) { NotYet("ImfRasSupplierMulti::dstAdjust"); }
void ImfRasSupplierMulti::finalEdgeRepl() { NotYet("ImfRasSupplierMulti::finalEdgeRepl"); }
IrsRasConst ImfRasSupplierMulti::garbageSrc() const { NotYet("ImfRasSupplierMulti::garbageSrc"); }
void ImfRasSupplierMulti::L_maybeDestroy() {}
void ImfRasSupplierMulti::L_cleanup() { ras__ = IrsRas(); }
void ImfRasSupplierMulti::destroy()
{
    if (destroyed_)
        return;
    destroyed_ = 1;
    hashOut();
    ImfRasSupplier::destroy();
    selfDrop();
}
void ImfRasSupplierMulti::drop_() { destroy(); }
void ImfRasSupplierMulti::cleanup_() { L_cleanup(); }
void ImfRasSupplierMulti::catchException(IgcSmartPointer<IgcException> e) { IgcException::Post(e.get()); }
int ImfRasSupplierMulti::worstCaseSize() const { return worstCase_; }
void ImfRasSupplierMulti::notifyException_(IgcSmartPointer<IgcException>, FailType) {}
int ImfRasSupplierMulti::run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter)
{
    NotYet("ImfRasSupplierMulti::run_");
}
void ImfRasSupplierMulti::notifyDone() {}
void ImfRasSupplierMulti::die_() { L_cleanup(); }
int ImfRasSupplierMulti::firstRun_() { NotYet("ImfRasSupplierMulti::firstRun_"); }
int ImfRasSupplierMulti::firstRunPow2_() { NotYet("ImfRasSupplierMulti::firstRunPow2_"); }
int ImfRasSupplierMulti::firstRunBlend_() { NotYet("ImfRasSupplierMulti::firstRunBlend_"); }
IgcRect ImfRasSupplierMulti::imageRect_() const { NotYet("ImfRasSupplierMulti::imageRect_"); }
