// The glue of area transforms and the chain of them.

#include "IrsOp/IrsTransform.h"

#include "Irs/IrsCreate.h"
#include "Irs/IrsLoopDispatch.h"

#include <algorithm>
#include <cstdint>
#include <limits>

using IrsLoop_detail::Store;

namespace {

bool IsSolidCase(Irs::ValueCase vc) noexcept { return IrsBuf::IsSolid(vc); }

// One member of a chain from spec `from` to spec `to`: on the raster itself
// when the member works in place, else into a new raster that replaces it.
void Step(IrsTransform const& m, IrsRas& ras, IrsSpec const& from, IrsSpec const& to, IgcRect const& bound,
          bool alpha, IgcSmartPointer<IgcAllocator> const& allocator)
{
    if (m.isInPlace_(to, from, bound)) {
        m.apply1(ras, to, bound);
        return;
    }
    IrsRas tmp = IrsCreateNormal(to, alpha, false, allocator);
    m.apply2(tmp, ras, bound);
    ras = tmp;
}

}  // namespace

IrsSpec IrsSpecOf(IrsRasConst const& r) { return IrsSpec(Store(r).pixelType(), r.rect(), r.scale()); }

void IrsTransform::apply1_(IrsRas&, IrsSpec const&, IgcRect const&) const
{
    Irs::ThrowLogicError("IrsTransform virtual not defined", IgcWhere::CreateRaw("IrsTransform", 85));
}

void IrsTransform::apply2_(IrsRas const&, IrsRasConst const&, IgcRect const&) const
{
    Irs::ThrowLogicError("IrsTransform virtual not defined", IgcWhere::CreateRaw("IrsTransform", 90));
}

void IrsTransform::apply2(IrsRas const& dst, IrsRasConst const& src, IgcRect const& bound) const
{
    IrsSpec const dstSpec = IrsSpecOf(dst);
    IrsSpec const srcSpec = IrsSpecOf(src);
    if (!isInPlace_(dstSpec, srcSpec, bound)) {
        apply2_(dst, src, bound);
        return;
    }
    // In place: the kind works on a copy, and the copy is then brought to
    // dst's pixel type. The virtual itself runs, not apply1, which would
    // reshape the copy to the destination spec first.
    IrsRas tmp = IrsCreateNormal(srcSpec, Store(src).alphaEnabled(), false, {});
    tmp.copyFrom(src);
    apply1_(tmp, dstSpec, bound);
    dst.convertFrom(tmp, Irs::DitherNearest);
}

void IrsTransform::apply1(IrsRas& ras, IrsSpec const& spec, IgcRect const& bound) const
{
    apply1_(ras, spec, bound);
    if (IrsSpecOf(ras) == spec)
        return;
    IrsBuf const& b = Store(ras);
    IgcSmartPointer<IgcAllocator> const allocator = b.allocator();
    bool const solid = IsSolidCase(b.valueCase());
    IrsRas next = IrsCreateNormal(spec, b.alphaEnabled(), solid, allocator);
    // A solid store takes no pixel conversion: it gets the one value,
    // converted by the fill.
    if (solid)
        next.fill(ras.pixelValue(IgcUnitSquare(ras.rect().mn())));
    else
        next.convertFrom(ras, Irs::DitherNearest);
    ras = next;
}

// ---- NxN.

namespace {

// a + d in 64 bits, held to the coordinate range: near its limits the grown
// rect stops there instead of wrapping round.
int SaturatedAdd(int a, int64_t d) noexcept
{
    int64_t const v = int64_t(a) + d;
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

IrsSpec IrsTransformNxN::srcSpecSimple(IrsSpec const& dstSpec) const
{
    int64_t const h = halfK(dstSpec.scale());
    IrsSpec s = dstSpec;
    IgcRect const& r = dstSpec.rect();
    s.rect(IgcRect::FromCorners(IgcXY(SaturatedAdd(r.mn().x, -h), SaturatedAdd(r.mn().y, -h)),
                                IgcXY(SaturatedAdd(r.mx().x, h), SaturatedAdd(r.mx().y, h))));
    return s;
}

IrsSpec IrsTransformNxN::srcSpec_(IrsSpec const& dstSpec, IgcRect const& bound) const
{
    IrsSpec s = srcSpecSimple(dstSpec);
    IgcRect r = s.rect();
    r.intersect1D(bound, IgcCoordIndex_X);
    r.intersect1D(bound, IgcCoordIndex_Y);
    s.rect(r);
    return s;
}

// ---- The chain.

IrsTransformList::~IrsTransformList()
{
    // Destructors do not throw here, so every element is unlinked and
    // deleted; deleting one releases its member.
    while (IrsTLE* e = ring_.removeHead())
        delete e;
}

void IrsTransformList::pushFirst(IrsTransform* t) { ring_.addHead(new IrsTLE(IgcSmartPointerConst<IrsTransform>(t))); }
void IrsTransformList::pushLast(IrsTransform* t) { ring_.addTail(new IrsTLE(IgcSmartPointerConst<IrsTransform>(t))); }
void IrsTransformList::pushFirst(IgcSmartPointer<IrsTransform> t)
{
    ring_.addHead(new IrsTLE(IgcSmartPointerConst<IrsTransform>(t.get())));
}
void IrsTransformList::pushLast(IgcSmartPointer<IrsTransform> t)
{
    ring_.addTail(new IrsTLE(IgcSmartPointerConst<IrsTransform>(t.get())));
}

std::vector<IrsSpec> IrsTransformList::specs_(IrsSpec const& dstSpec, IgcRect const& bound) const
{
    std::vector<IrsTLE const*> members;
    for (auto n = ring_.firstNode(); !n->isRoot(); n = n->nextNode())
        members.push_back(&n->element());
    std::vector<IrsSpec> s(members.size() + 1);
    s.back() = dstSpec;
    for (size_t k = members.size(); k-- > 0;)
        s[k] = members[k]->transform->srcSpec_(s[k + 1], bound);
    return s;
}

IrsSpec IrsTransformList::srcSpec_(IrsSpec const& dstSpec, IgcRect const& bound) const
{
    if (ring_.isEmpty())
        return dstSpec;
    return specs_(dstSpec, bound).front();
}

bool IrsTransformList::isInPlace_(IrsSpec const& dstSpec, IrsSpec const& srcSpec, IgcRect const& bound) const
{
    if (ring_.isEmpty())
        return true;
    std::vector<IrsSpec> const s = specs_(dstSpec, bound);
    return ring_.first()->transform->isInPlace_(s[1], srcSpec, bound);
}

void IrsTransformList::apply1_(IrsRas& ras, IrsSpec const& spec, IgcRect const& bound) const
{
    if (ring_.isEmpty())
        return;
    IrsBuf const& b = Store(ras);
    bool const alpha = b.alphaEnabled();
    IgcSmartPointer<IgcAllocator> const allocator = b.allocator();
    std::vector<IrsSpec> const s = specs_(spec, bound);
    size_t k = 0;
    for (auto n = ring_.firstNode(); !n->isRoot(); n = n->nextNode(), ++k)
        Step(*n->element().transform, ras, s[k], s[k + 1], bound, alpha, allocator);
}

void IrsTransformList::apply2_(IrsRas const& dst, IrsRasConst const& src, IgcRect const& bound) const
{
    if (ring_.isEmpty()) {
        dst.copyFrom(src);
        return;
    }
    auto const first = ring_.firstNode();
    if (first->nextNode()->isRoot()) {
        first->element().transform->apply2(dst, src, bound);
        return;
    }
    std::vector<IrsSpec> const s = specs_(IrsSpecOf(dst), bound);
    IrsBuf const& b = Store(dst);
    bool const alpha = b.alphaEnabled();
    IgcSmartPointer<IgcAllocator> const allocator = b.allocator();
    IrsRas cur = IrsCreateNormal(s[1], alpha, false, allocator);
    first->element().transform->apply2(cur, src, bound);
    size_t k = 1;
    auto n = first->nextNode();
    for (; !n->nextNode()->isRoot(); n = n->nextNode(), ++k)
        Step(*n->element().transform, cur, s[k], s[k + 1], bound, alpha, allocator);
    n->element().transform->apply2(dst, cur, bound);
}
