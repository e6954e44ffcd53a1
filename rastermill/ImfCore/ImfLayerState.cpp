// One layer of a layer-state list: matte test, equality, hash, the
// normalising steps and the colour a matte layer shows on a colour tile.

#include "ImfCore/ImfLayerStateList.h"

#include "ImfCore/ImfImageProps.h"
#include "Irs/IrsPixelValue.h"

namespace {
// Borrows ImfLayerAttr::effectiveOpacity to combine two values of 0 to 255, so the result is
// rounded just as a layer's own opacity is.
int MulNormal8(int a, int b)
{
    ImfLayerAttr const t(a, b, IgcXY(), ImfColor(), false, false, false);
    return t.effectiveOpacity();
}

// h XOR (h << 5), wrapping.
uint32_t Mix(uint32_t h) noexcept { return h ^ (h << 5); }
}  // namespace

bool ImfLayerState::isMatte() const
{
    return state_ && state_->props().pixelType().group() == Irs::CG_Matte;
}

bool ImfLayerState::operator==(ImfLayerState const& o) const
{
    // States count as equal only when they are the same object; pixels are not compared. This also
    // means that one isMatte test below answers for both sides.
    if (state_.get() != o.state_.get())
        return false;
    ImfLayerAttr const& a = attr_;
    ImfLayerAttr const& b = o.attr_;
    if (isMatte()) {
        ImfColor const& ca = a.maskColor();
        ImfColor const& cb = b.maskColor();
        if (ca.c() != cb.c() || ca.m() != cb.m() || ca.y() != cb.y() || ca.k() != cb.k() || ca.a() != cb.a() ||
            a.useMask() != b.useMask() || a.useInverted() != b.useInverted() || a.viewInverted() != b.viewInverted())
            return false;
    }
    return a.opacity() == b.opacity() && a.viewOpacity() == b.viewOpacity() && a.xy() == b.xy();
}

unsigned int ImfLayerState::hash() const
{
    ImfLayerAttr const& a = attr_;
    // The address stands for the state, in step with the pointer comparison in operator==. The
    // shift drops low bits that alignment tends to leave alike.
    uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(state_.get()) >> 3);
    h ^= static_cast<uint32_t>(a.opacity());
    h = Mix(h) ^ static_cast<uint32_t>(a.viewOpacity());
    h = Mix(h) ^ static_cast<uint32_t>(a.xy().x);
    h = Mix(h) ^ static_cast<uint32_t>(a.xy().y);
    // Mask fields count only for a matte, as in operator==. Hashing them for other layers would
    // give equal states different hashes, and the interned table would miss a list it already
    // holds.
    if (isMatte()) {
        h = Mix(h) ^ static_cast<uint32_t>(a.maskColor().r());
        h = Mix(h) ^ static_cast<uint32_t>(a.maskColor().g());
        h = Mix(h) ^ static_cast<uint32_t>(a.maskColor().b());
        h = Mix(h) ^ static_cast<uint32_t>(a.useMask());
        h = Mix(h) ^ static_cast<uint32_t>(a.useInverted());
        h = Mix(h) ^ static_cast<uint32_t>(a.viewInverted());
    }
    return h;
}

// Mask settings mean nothing on a layer that is no matte, so they go to fixed values and are
// marked as set. Layers that differ only there then carry the same attributes.
void ImfLayerState::normalize()
{
    if (isMatte())
        return;
    attr_.maskColor(ImfLayerAttr::DefaultMaskColor);
    attr_.useMask(false);
    attr_.useInverted(false);
    attr_.viewInverted(false);
    attr_.maskColorIsSet(true);
    attr_.useMaskIsSet(true);
    attr_.useInvertedIsSet(true);
    attr_.viewInvertedIsSet(true);
}

// Clears how a mask is used but keeps its colour and viewInverted, which still affect what is
// shown. Tile reduction calls this after normalize, so masks that differ only in use reduce to
// equal states.
void ImfLayerState::viewOnly()
{
    attr_.useMask(false);
    attr_.useInverted(false);
    attr_.useMaskIsSet(true);
    attr_.useInvertedIsSet(true);
}

IrsPixelValue ImfLayerState::backgroundViewColor(IrsPixelType const& pt) const
{
    // No colour converts to a matte: a clear matte is its zero.
    if (pt.group() == Irs::CG_Matte)
        return IrsPixelValue(pt);
    IrsPixelValue v = IrsPixelValue::Clear;
    if (isMatte()) {
        int alpha = 255;
        if (attr_.viewInverted())
            alpha = 255 - alpha;
        if (attr_.effectiveOpacity() != 255 && alpha != 0)
            alpha = MulNormal8(alpha, MulNormal8(attr_.opacity(), attr_.viewOpacity()));
        ImfColor const& c = attr_.maskColor();
        // Given in the plain sense: the value holds an inverted type's inverse.
        v = IrsPixelValue(IrsPixelType(Irs::RGB), c.r(), c.g(), c.b(), 0, 0);
        v.alpha(alpha);
    }
    v.pixelType(pt);
    return v;
}
