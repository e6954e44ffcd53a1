// Layer records: attributes, layers, layer states, the interned-list table
// made at load, the flattener's teardown.

#include "ImfCore/ImfLayer.h"

#include "Igc/IgcException.h"
#include "IgcMath/IgcValueMap.h"
#include "ImfCore/ImfFlattener.h"
#include "ImfCore/ImfImage.h"
#include "ImfCore/ImfLayerStateList.h"

#include <algorithm>
#include <exception>
#include <istream>
#include <ostream>

namespace {
uint8_t Byte(int v) noexcept { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// The product of two opacities in the 8-bit map; out-of-range opacities
// count as their nearest end, so the table is never read outside.
int MulNormal8(int a, int b) noexcept
{
    [[maybe_unused]] IgcMulNormal8 const table;
    return IgcMulNormal8::Array_[std::clamp(a, 0, 255) * 256 + std::clamp(b, 0, 255)];
}
}  // namespace

void ImfColor::rgb(int red, int green, int blue) noexcept
{
    r_ = Byte(red);
    g_ = Byte(green);
    b_ = Byte(blue);
    c_ = static_cast<uint8_t>(255 - r_);
    m_ = static_cast<uint8_t>(255 - g_);
    y_ = static_cast<uint8_t>(255 - b_);
    k_ = 0;
}

void ImfColor::a(int alpha) noexcept { a_ = Byte(alpha); }

std::ostream& operator<<(std::ostream& os, ImfColor const& c)
{
    return os << "rgba(" << c.r() << "," << c.g() << "," << c.b() << "," << c.a() << ")" << std::endl;
}

std::istream& operator>>(std::istream& is, ImfColor& c)
{
    // Every step runs whatever failed before it; a failed test replaces the
    // state by badbit alone.
    auto expect = [&is](char want) {
        char got = 0;
        is >> got;
        if (got != want)
            is.clear(std::ios::badbit);
    };
    for (char const want : {'r', 'g', 'b', 'a', '('})
        expect(want);
    int v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        is >> v[i];
        expect(i < 3 ? ',' : ')');
    }
    if (!is.fail() && !is.bad()) {
        c.rgb(v[0], v[1], v[2]);
        c.a(v[3]);
    }
    return is;
}

int ImfLayerAttr::effectiveOpacity() const noexcept { return MulNormal8(opacity_, viewOpacity_); }

ImfLayerAttr ImfLayerAttr::operator()(ImfLayerAttr const& inner) const noexcept
{
    ImfLayerAttr r;
    r.opacity_ = MulNormal8(opacity_, inner.opacity_);
    r.viewOpacity_ = MulNormal8(viewOpacity_, inner.viewOpacity_);
    r.xy_ = IgcXY(xy_.x + inner.xy_.x, xy_.y + inner.xy_.y);
    // The outer side's explicit setting wins, then the inner side's.
    auto pick = [&](uint32_t bit, auto member) {
        ImfLayerAttr const* from = (set_ & bit) != 0 ? this : (inner.set_ & bit) != 0 ? &inner : nullptr;
        if (from != nullptr) {
            r.*member = from->*member;
            r.set_ |= bit;
        }
    };
    pick(MaskColorIsSet, &ImfLayerAttr::maskColor_);
    pick(UseMaskIsSet, &ImfLayerAttr::useMask_);
    pick(UseInvertedIsSet, &ImfLayerAttr::useInverted_);
    pick(ViewInvertedIsSet, &ImfLayerAttr::viewInverted_);
    return r;
}

bool ImfLayerAttr::operator==(ImfLayerAttr const& o) const noexcept
{
    ImfColor const& a = maskColor_;
    ImfColor const& b = o.maskColor_;
    return opacity_ == o.opacity_ && viewOpacity_ == o.viewOpacity_ && xy_.x == o.xy_.x && xy_.y == o.xy_.y &&
           a.c() == b.c() && a.m() == b.m() && a.y() == b.y() && a.k() == b.k() && a.a() == b.a() &&
           useMask_ == o.useMask_ && useInverted_ == o.useInverted_ && viewInverted_ == o.viewInverted_ &&
           set_ == o.set_;
}

ImfLayer::ImfLayer(IgcSmartPointer<ImfImage> const& image, ImfLayerAttr const& attr) : image_(image), attr_(attr) {}

ImfLayer::~ImfLayer()
{
    image_ = nullptr;
    remove();
}

IgcSmartPointer<ImfImage> ImfLayer::image() const { return image_; }

ImfLayerStateListHashTable::ImfLayerStateListHashTable() noexcept { lock_.initNonStatic(); }

ImfLayerStateListHashTable::~ImfLayerStateListHashTable() { lock_.uninitNonStatic(); }

ImfLayerStateListHashTable ImfLayerStateList__::HashTable;

ImfFlattener::~ImfFlattener() noexcept(false)
{
    // The first failure is kept as thrown, so family handlers still see it.
    std::exception_ptr first;
    while (ImfLayerListDeepHanger* const h = q_.removeHead()) {
        try {
            h->release_();
        } catch (...) {
            if (!first) {
                first = std::current_exception();
            } else {
                // Later failures are dropped; an engine exception is freed.
                try {
                    throw;
                } catch (IgcException* e) {
                    IgcAdopt(e);
                } catch (...) {
                }
            }
        }
        delete h;
    }
    if (first)
        std::rethrow_exception(first);
}
