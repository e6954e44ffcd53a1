/*
 * Shifts the colour balance of RGB and CMYK samples in place, with one clipped power curve for
 * each of three channels. The constructor turns nine settings into black clips (0 to 2), midtone
 * values (3 to 5) and white clips (6 to 8), and everything later relies on that settled form. For
 * direct colour, filter_ builds the curves and MapPixels_ applies them to each tile; for indexed
 * images, freeze applies them once to a copy of the colour map and filter_ lets the index samples
 * pass.
 */
#include "ImfFilter1/ImfOp_ColorBalance.h"

#include "ImfFilter1_Pixels_.h"
#include "ImfOp/ImfOp_Saturate.h"
#include "ImfOp/ImfOp_TypeRule.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <algorithm>
#include <cmath>

using namespace ImfFilter1_detail;

namespace {

// One channel's clipped curve at full scale f: black value lo (never
// positive), white value hi (never negative).
struct Curve_ {
    int f, lo, hi, span;
    double p;

    Curve_(int full, int l, int h, double e) : f(full), lo(l), hi(h), span(full + l - h), p(e) {}

    // Values from -lo to f - hi are stretched over 0 to f: with f = 255, lo = -20 and hi = 30, 20
    // gives 0 and 225 gives 255. The two clip tests keep the base of pow within 0 to 1. If the
    // clips overlap, span is negative, but then every x meets one of the tests.
    int operator()(int x) const noexcept
    {
        if (f - x < hi)
            return f;
        if (x < -lo)
            return 0;
        // The clips meet at a single value, lo = -100 and hi = 155 at x = 100 for example, and the
        // division below would be by zero.
        if (span == 0)
            return 0;
        return ImfOp_SaturateToInt(f * std::pow(double(x + lo) / double(span), p));
    }
};

// The three channel positions of the type (-1 for an ink the type lacks)
// and whether its samples are inks, stored as complements.
struct Roles_ {
    int pos[3];
    bool inks;
};

bool RolesOf_(IrsPixelType t, Roles_& r)
{
    if (t.group() == Irs::CG_RGB) {
        r = {{t.index(Irs::SemRGB_R), t.index(Irs::SemRGB_G), t.index(Irs::SemRGB_B)}, false};
        return true;
    }
    // Black is not looked up, so it keeps its samples.
    if (t.group() == Irs::CG_CMYK) {
        r = {{t.index(Irs::SemCMYK_C), t.index(Irs::SemCMYK_M), t.index(Irs::SemCMYK_Y)}, true};
        return true;
    }
    return false;
}

// Maps channels 0 .. 2 of every pixel of r through the curves; a table per
// channel at 8 bits (the same values as the curve itself), one pow per
// sample at 16.
template <IgcDataTypeId D>
void MapPixels_(IrsBuf const* b, IgcRect const& r, Roles_ const& roles, Curve_ const (&curves)[3])
{
    constexpr bool byte = D == IgcDtBit8Id;
    int const f = byte ? 255 : 65535;
    if constexpr (byte) {
        IgcUChar table[3][256];
        // The curves are defined for light, so an ink is complemented on the way in and out: at 8
        // bits a sample of 55 goes through the curve as 200.
        for (int k = 0; k < 3; ++k)
            for (int x = 0; x < 256; ++x)
                table[k][x] = IgcUChar(roles.inks ? f - curves[k](f - x) : curves[k](x));
        ForEachPixel<D>(b, r, [&](IgcUChar* p, int, int) {
            for (int k = 0; k < 3; ++k)
                if (roles.pos[k] >= 0)
                    p[roles.pos[k]] = table[k][p[roles.pos[k]]];
        });
    } else {
        ForEachPixel<D>(b, r, [&](IgcUShort* p, int, int) {
            for (int k = 0; k < 3; ++k)
                if (int const at = roles.pos[k]; at >= 0)
                    p[at] = IgcUShort(roles.inks ? f - curves[k](f - p[at]) : curves[k](p[at]));
        });
    }
}

}  // namespace

ImfOp_ColorBalance::ImfOp_ColorBalance(IgcRectArea area, int8_t const* settings, int mode) : mode_(mode)
{
    deltaArea(area);
    for (int i = 0; i < 9; ++i)
        settings_[i] = settings[i];
    RecalculateSettings();
}

// Copies the settled settings and does not call RecalculateSettings, which would change the
// midtones a second time.
ImfOp_ColorBalance::ImfOp_ColorBalance(ImfOp_ColorBalance const& o) : ImfOp_Filter1x1(o), mode_(o.mode_)
{
    deltaArea(o.deltaArea());
    std::copy(o.settings_, o.settings_ + 9, settings_);
}

ImfOp_ColorBalance::~ImfOp_ColorBalance() = default;

void ImfOp_ColorBalance::RecalculateSettings()
{
    int* const s = settings_;
    if (mode_ == 0) {
        // The midtone takes half of both ends before they are clamped, so the part the clamp drops
        // still counts: ends of 40 and -20 with a midtone of 10 give a midtone of 20 and two clips
        // of 0.
        for (int k = 0; k < 3; ++k) {
            s[3 + k] += s[6 + k] / 2 + s[k] / 2;
            s[k] = std::min(s[k], 0);
            s[6 + k] = std::max(s[6 + k], 0);
        }
        return;
    }
    // The old midtones are saved first because each new one needs the other two unchanged. An
    // equal shift of all three cancels out: 30, 0, 0 becomes 30, -15, -15, while 30, 30, 30
    // becomes zeros.
    int const m0 = s[3], m1 = s[4], m2 = s[5];
    s[3] = m0 - (m1 + m2) / 2;
    s[4] = m1 - (m0 + m2) / 2;
    s[5] = m2 - (m0 + m1) / 2;
    // Taking off the largest black value and the smallest white value leaves black clips at or
    // below 0 and white clips at or above 0, as Curve_ requires. Black values of 10, -20 and 30
    // become -20, -50 and 0.
    int const h = std::max({s[0], s[1], s[2]});
    int const l = std::min({s[6], s[7], s[8]});
    for (int k = 0; k < 3; ++k) {
        s[k] -= h;
        s[6 + k] -= l;
    }
}

// Negative midtones give exponents above 1, which darken, and positive ones give exponents below
// 1. The pieces join at -100 (2), 0 (1) and 100 (0.5), and beyond 100 either way the slope
// doubles: -150 gives 3 and 150 gives 1/3. The result is positive for every m.
double ImfOp_ColorBalance::Exponent(int m) noexcept
{
    if (m < -100)
        return 2.0 - (m + 100) / 50.0;
    if (m < 0)
        return 1.0 - m / 100.0;
    if (m <= 100)
        return 1.0 / (1.0 + m / 100.0);
    return 1.0 / (2.0 + (m - 100) / 50.0);
}

bool ImfOp_ColorBalance::Supports(IrsPixelType t) noexcept
{
    Irs::ColorGroup const g = t.group();
    // Other groups are accepted at any depth because filter_ passes them unchanged.
    if (g != Irs::CG_RGB && g != Irs::CG_CMYK)
        return true;
    return t.datatype() == IgcDtBit8Id || t.datatype() == IgcDtBit16Id;
}

void ImfOp_ColorBalance::freeze()
{
    ImfOp_CheckPredType(*this, Supports, ImfOpIndexed::Allowed);
    IrsRas const map = RgbColorMapCopy(predNodeRaw());
    // Only the colour map is recoloured here, always with the 8-bit scale of 255.
    if (map.hasBuf()) {
        IrsPixelType const t = map.bufRawConst()->pixelType();
        Roles_ const roles{{t.index(Irs::SemRGB_R), t.index(Irs::SemRGB_G), t.index(Irs::SemRGB_B)}, false};
        Curve_ const curves[3] = {{255, settings_[0], settings_[6], Exponent(settings_[3])},
                                  {255, settings_[1], settings_[7], Exponent(settings_[4])},
                                  {255, settings_[2], settings_[8], Exponent(settings_[5])}};
        MapPixels_<IgcDtBit8Id>(map.bufRawConst(), StoreRect(map), roles, curves);
        SetColorMap(*this, map);
    }
    ImfLeafNode::freeze();
}

void ImfOp_ColorBalance::filter_(IrsRas const& ras) const
{
    IrsBuf const* const b = ras.bufRawConst();
    IrsPixelType const t = b->pixelType();
    Roles_ roles;
    if (!RolesOf_(t, roles))
        return;  // grey, matte, index and generic samples pass
    IgcDataTypeId const d = t.datatype();
    if (d != IgcDtBit8Id && d != IgcDtBit16Id) {
        leaveUnchanged_(t);
        return;
    }
    int const f = d == IgcDtBit8Id ? 255 : 65535;
    // The settings act unscaled at 16 bits: the clips move by as many sample
    // units as at 8.
    Curve_ const curves[3] = {{f, settings_[0], settings_[6], Exponent(settings_[3])},
                              {f, settings_[1], settings_[7], Exponent(settings_[4])},
                              {f, settings_[2], settings_[8], Exponent(settings_[5])}};
    IgcRect const r = StoreRect(ras);
    if (d == IgcDtBit8Id)
        MapPixels_<IgcDtBit8Id>(b, r, roles, curves);
    else
        MapPixels_<IgcDtBit16Id>(b, r, roles, curves);
}

void ImfOp_ColorBalance::filterAlpha_(IrsRas const&) const {}

IgcSmartPointer<ImfNode> ImfOp_ColorBalance::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_ColorBalance(*this));
}
