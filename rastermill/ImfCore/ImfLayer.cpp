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

int ImfLayerAttr::effectiveOpacity() const noexcept
{
    // The table is filled on first construction. Opacities are 0..255; one
    // outside would read past the table.
    [[maybe_unused]] IgcMulNormal8 const table;
    int const o = std::clamp(opacity_, 0, 255);
    int const v = std::clamp(viewOpacity_, 0, 255);
    return IgcMulNormal8::Array_[o * 256 + v];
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

ImfLayerStateList__::~ImfLayerStateList__() = default;

ImfLayerStateListProto::~ImfLayerStateListProto() = default;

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
