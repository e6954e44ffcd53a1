// Copy and matte over a rectangle set: the area is cut to every handle's
// rect, then each of its rectangles is one copy or one matte, top to bottom
// and left to right.

#include "Irs/IrsMatte.h"
#include "Irs/IrsRas.h"

#include <initializer_list>

namespace {

// The handle cut to r; same store, offset and scale.
IrsRasConst Restricted(IrsRasConst const& h, IgcRect const& r)
{
    IrsRasConst x(h);
    x.rect(r);
    x.getScafVals();
    return x;
}

// area (a copy, so the caller's stays) narrowed by each rect; &= leaves an
// area inside the rect untouched and builds nothing.
IgcRectArea Narrowed(IgcRectArea area, std::initializer_list<IrsRasConst const*> handles)
{
    for (IrsRasConst const* h : handles)
        area &= h->rect();
    return area;
}

// m(R) for each rectangle R of the narrowed area.
template <class M>
void EachRect(IgcRectArea const& area, M&& m)
{
    for (IgcRect const& r : area)
        m(r);
}

}  // namespace

void IrsRas::copyFrom(IgcRectArea area, IrsRasConst const& src) const
{
    EachRect(Narrowed(std::move(area), {this, &src}), [&](IgcRect const& r) { copyFrom(Restricted(src, r)); });
}

void IrsRas::copyFrom(IgcRectArea area, IrsRasConst const& a, IrsRasConst const& b) const
{
    EachRect(Narrowed(std::move(area), {this, &a, &b}), [&](IgcRect const& r) {
        IrsMatte(*this, Restricted(a, r), IrsRasConst(), IrsRasConst(), Restricted(b, r));
    });
}

void IrsRas::copyFrom(IgcRectArea area, IrsRasConst const& a, IrsRasConst const& m1, IrsRasConst const& b) const
{
    EachRect(Narrowed(std::move(area), {this, &a, &b, &m1}), [&](IgcRect const& r) {
        IrsMatte(*this, Restricted(a, r), Restricted(m1, r), IrsRasConst(), Restricted(b, r));
    });
}

void IrsRas::copyFrom(IgcRectArea area, IrsRasConst const& a, IrsRasConst const& m1, IrsRasConst const& m2,
                      IrsRasConst const& b) const
{
    EachRect(Narrowed(std::move(area), {this, &a, &b, &m1, &m2}), [&](IgcRect const& r) {
        IrsMatte(*this, Restricted(a, r), Restricted(m1, r), Restricted(m2, r), Restricted(b, r));
    });
}
