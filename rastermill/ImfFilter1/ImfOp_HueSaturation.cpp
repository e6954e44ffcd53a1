/*
 * Adjusts saturation, hue and lightness of RGB and CMYK pixels in place. The factory turns its
 * arguments into three integers, degrees and two percentages, and these are the whole setting that
 * is copied, stored and loaded. freeze applies them to a predecessor's colour map, while filter_
 * applies them to 8- and 16-bit pixels; both go through the same Transform_. CMYK pixels are taken
 * to RGB for the transform and back again, with their black carried alongside.
 */
#include "ImfFilter1/ImfOp_HueSaturation.h"

#include "Igc/IgcLoadRef.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfFilter1_Pixels_.h"
#include "ImfOp/ImfOp_Saturate.h"
#include "ImfOp/ImfOp_Text.h"
#include "ImfOp/ImfOp_TypeRule.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsHls.h"
#include "Irs/IrsRas.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <type_traits>

using namespace ImfFilter1_detail;

namespace {

// r, g, b in 0 .. 1 turned by angle degrees in the HLS model; a grey comes
// back as its lightness.
void RgbAngle(double r, double g, double b, double angle, double* ro, double* go, double* bo)
{
    // Only the hue moves; lightness and saturation go back as they came. The sum is wrapped
    // because h + angle can leave the circle, as 350 + 20 does.
    double h, l, s;
    IrsRgbToHls(r, g, b, &h, &l, &s);
    h += angle;
    AngleWrap(&h);
    IrsHlsToRgb(h, l, s, ro, go, bo);
}

void CmykToRgbDoubleFull(bool sixteen, int c, int m, int y, int k, double* r, double* g, double* b)
{
    // The results stay unrounded, so precision is lost only once, on the way back to ink. In 8
    // bits, c = 51 and k = 51 give r = 255 * 0.8 * 0.8 = 163.2.
    double const f = sixteen ? 65535.0 : 255.0;
    *r = f * ((1.0 - c / f) * (1.0 - k / f));
    *g = f * ((1.0 - m / f) * (1.0 - k / f));
    *b = f * ((1.0 - y / f) * (1.0 - k / f));
}

// Black is never changed: where the colour is lighter than the pixel's black
// allows, the inks are computed with the smaller black the brightest value
// leaves room for.
void RgbkDoubleFullToCmyk(bool sixteen, double r, double g, double b, int k, int* c, int* m, int* y, int* ko)
{
    int const f = sixteen ? 65535 : 255;
    double const hi = std::max({r, g, b});
    // Full black with no colour left would make 1.0 - kc zero below, so it is answered here. With
    // k under f, or with some light left, the divisor stays above zero.
    if (ImfOp_SaturateToInt(hi + 0.5) == 0 && k == f) {
        *c = *m = *y = 0;
        *ko = f;
        return;
    }
    double const fd = f;
    double const kp = k / fd, hp = hi / fd;
    // In 8 bits, k = 102 allows at most 153. If the brightest value is 204, kc drops from 0.4 to
    // 0.2, so r = 204 needs no cyan and r = 102 needs half. The black written is still 102.
    double const kc = kp <= 1.0 - hp ? kp : 1.0 - hp;
    *c = ImfOp_SaturateToInt(fd * (1.0 - (r / fd) / (1.0 - kc)) + 0.5);
    *m = ImfOp_SaturateToInt(fd * (1.0 - (g / fd) / (1.0 - kc)) + 0.5);
    *y = ImfOp_SaturateToInt(fd * (1.0 - (b / fd) / (1.0 - kc)) + 0.5);
    *ko = ImfOp_SaturateToInt(fd * kp + 0.5);
}

// The colour transform of one pixel on the scale 0 .. f.
struct Transform_ {
    // f is the largest sample value and must match the width of the samples, 255 or 65535. h is in
    // degrees, s and l in percent.
    double f;
    int h, s, l;

    // The order is saturation, hue, lightness, and each step works on the result of the one
    // before.
    void operator()(double& r, double& g, double& b) const
    {
        double* const v[3] = {&r, &g, &b};
        double const hi = std::max({r, g, b}), lo = std::min({r, g, b});
        // Values that round to the same sample are grey and have neither saturation nor hue to
        // change. The test also guarantees that hi - lo is not zero where it divides below.
        if (ImfOp_SaturateToInt(hi + 0.5) != ImfOp_SaturateToInt(lo + 0.5)) {
            double const mid = (hi + lo) * 0.5;
            if (s < 0) {
                // A negative s draws each value towards mid; at -100 all three meet there.
                for (double* p : v)
                    *p = *p - ((mid - *p) * s) / 100;
            } else if (s > 0) {
                double room, base;
                // room is how far the outermost value may move before it meets the nearer end of
                // the scale. Example in 8 bits: 150, 100, 50 with s = 50 has mid 100, room 50 and
                // t = 1, giving 200, 100, 0.
                if (mid <= f * 0.5) {
                    room = lo;
                    base = mid;
                } else {
                    room = f - hi;
                    base = f - mid;
                }
                if (room != 0.0) {
                    room = std::min(room, base * (s / 100.0));
                    double const t = room / ((hi - lo) * 0.5);
                    for (double* p : v)
                        *p = *p - (mid - *p) * t;
                }
            }
            if (h != 0) {
                // The inputs are passed by value, so the results can be written over r, g and b
                // themselves.
                RgbAngle(r / f, g / f, b / f, h, &r, &g, &b);
                for (double* p : v)
                    *p *= f;
            }
        }
        // Greys are lightened too. With f = 255, a value of 100 becomes 131 at l = 20 and 80 at l
        // = -20.
        if (l > 0) {
            for (double* p : v)
                *p = *p + (l * (f - *p)) / 100;
        } else if (l < 0) {
            for (double* p : v)
                *p = *p + (l * *p) / 100;
        }
        // Settings beyond +-100 can overshoot either end.
        for (double* p : v)
            *p = std::clamp(*p, 0.0, f);
    }
};

template <IgcDataTypeId D>
void RgbPath_(IrsBuf const* b, IgcRect const& r, int const (&pos)[3], Transform_ const& tr)
{
    // pos gives the places of red, green and blue within the pixel, so any component order works
    // and other components keep their values.
    ForEachPixel<D>(b, r, [&](auto p, int, int) {
        double v[3] = {double(p[pos[0]]), double(p[pos[1]]), double(p[pos[2]])};
        tr(v[0], v[1], v[2]);
        for (int k = 0; k < 3; ++k)
            p[pos[k]] = static_cast<std::remove_reference_t<decltype(p[0])>>(ImfOp_SaturateToInt(v[k] + 0.5));
    });
}

template <IgcDataTypeId D>
void CmykPath_(IrsBuf const* b, IgcRect const& r, int const (&pos)[4], Transform_ const& tr)
{
    constexpr bool sixteen = D == IgcDtBit16Id;
    ForEachPixel<D>(b, r, [&](auto p, int, int) {
        using S = std::remove_reference_t<decltype(p[0])>;
        // The pixel's own black is kept as an integer for the way back; the transform sees only
        // the RGB values.
        int const k = p[pos[3]];
        double rr, gg, bb;
        CmykToRgbDoubleFull(sixteen, p[pos[0]], p[pos[1]], p[pos[2]], k, &rr, &gg, &bb);
        tr(rr, gg, bb);
        int out[4];
        RgbkDoubleFullToCmyk(sixteen, rr, gg, bb, k, &out[0], &out[1], &out[2], &out[3]);
        for (int i = 0; i < 4; ++i)
            p[pos[i]] = S(out[i]);
    });
}

// The small push away from zero saves products that fall just short of a whole number: 0.29 * 100
// is 28.999999999999996 in doubles and would otherwise lose a unit.
int Percent_(double x) { return ImfOp_SaturateToInt(x * 100.0 + std::copysign(1e-7, x)); }

}  // namespace

// The arguments come as hue, lightness, saturation, but the stored order is hue, saturation,
// lightness. The last two arrive as fractions, so 0.25 means 25 percent.
ImfOp_HueSaturation::ImfOp_HueSaturation(double hue, double lightness, double saturation)
    : hue_(ImfOp_SaturateToInt(hue)), saturation_(Percent_(saturation)), lightness_(Percent_(lightness))
{
}

// The Stored_ tag selects values that are already percentages; they must not be scaled again.
ImfOp_HueSaturation::ImfOp_HueSaturation(Stored_, int hue, int saturation, int lightness)
    : hue_(hue), saturation_(saturation), lightness_(lightness)
{
}

ImfOp_HueSaturation::ImfOp_HueSaturation(ImfOp_HueSaturation const& o)
    : ImfOp_Filter1x1(o), hue_(o.hue_), saturation_(o.saturation_), lightness_(o.lightness_)
{
    deltaArea(o.deltaArea());
}

ImfOp_HueSaturation::~ImfOp_HueSaturation() = default;

ImfOp_HueSaturation::Ptr ImfOp_HueSaturation::Create(double hue, double lightness, double saturation)
{
    return Ptr(new ImfOp_HueSaturation(hue, lightness, saturation));
}

bool ImfOp_HueSaturation::Supports(IrsPixelType t) noexcept
{
    IgcDataTypeId const d = t.datatype();
    // Widths other than 8 and 16 bits pass with any number of components, because filter_ returns
    // without touching them.
    return t.numComps() <= 4 || (d != IgcDtBit8Id && d != IgcDtBit16Id);
}

void ImfOp_HueSaturation::freeze()
{
    ImfOp_CheckPredType(*this, Supports, ImfOpIndexed::Allowed);
    ImfNode const* const pred = predNodeRaw();
    if (pred != nullptr) {
        IgcXY const dim = pred->stateRef()->props().dim();
        // The area becomes the predecessor's full extent, or an empty one when either dimension is
        // zero.
        deltaArea(dim.x > 0 && dim.y > 0 ? IgcRectArea(IgcRect(IgcXY(0, 0), dim)) : IgcRectArea());
    }
    IrsRas const map = RgbColorMapCopy(pred);
    if (map.hasBuf()) {
        IrsPixelType const t = map.bufRawConst()->pixelType();
        int const pos[3] = {t.index(Irs::SemRGB_R), t.index(Irs::SemRGB_G), t.index(Irs::SemRGB_B)};
        RgbPath_<IgcDtBit8Id>(map.bufRawConst(), StoreRect(map), pos, Transform_{255.0, hue_, saturation_, lightness_});
        SetColorMap(*this, map);
    }
    ImfLeafNode::freeze();
}

void ImfOp_HueSaturation::filter_(IrsRas const& ras) const
{
    IrsBuf const* const b = ras.bufRawConst();
    IrsPixelType const t = b->pixelType();
    IgcDataTypeId const d = t.datatype();
    // Types that match no branch below, such as indexed or one-component pixels, also stay as they
    // are. For indexed images the change lies in the colour map that freeze sets.
    if (d != IgcDtBit8Id && d != IgcDtBit16Id)
        return;
    int const n = t.numComps();
    if (n > 4) {
        leaveUnchanged_(t);
        return;
    }
    double const f = d == IgcDtBit8Id ? 255.0 : 65535.0;
    Transform_ const tr{f, hue_, saturation_, lightness_};
    IgcRect const r = StoreRect(ras);
    // Padded RGB takes the RGB path on its colour positions; three and four
    // components of other groups have no roles to adjust.
    if (t.group() == Irs::CG_RGB && n >= 3) {
        int const pos[3] = {t.index(Irs::SemRGB_R), t.index(Irs::SemRGB_G), t.index(Irs::SemRGB_B)};
        if (d == IgcDtBit8Id)
            RgbPath_<IgcDtBit8Id>(b, r, pos, tr);
        else
            RgbPath_<IgcDtBit16Id>(b, r, pos, tr);
    } else if (t.group() == Irs::CG_CMYK && n == 4) {
        int const pos[4] = {t.index(Irs::SemCMYK_C), t.index(Irs::SemCMYK_M), t.index(Irs::SemCMYK_Y),
                            t.index(Irs::SemCMYK_K)};
        if (d == IgcDtBit8Id)
            CmykPath_<IgcDtBit8Id>(b, r, pos, tr);
        else
            CmykPath_<IgcDtBit16Id>(b, r, pos, tr);
    }
}

void ImfOp_HueSaturation::filterAlpha_(IrsRas const&) const {}

// LoadSelf reads the area and the three integers back in this order, so both have to change
// together. It does not read the first line itself.
void ImfOp_HueSaturation::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfOp_ClassicLocale const classic(os);
    os << "ImfOp_HueSaturation " << uniqueStorageId_() << std::endl;
    os << deltaArea() << std::endl;
    os << hue_ << ' ' << saturation_ << ' ' << lightness_ << std::endl;
}

IgcSmartPointer<ImfNode> ImfOp_HueSaturation::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_HueSaturation(*this));
}

IgcSmartPointer<ImfNode> ImfOp_HueSaturation::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    ImfOp_ClassicLocale const classic(is);
    IgcRectArea area;  // freeze sets the area anew
    int hue = 0, saturation = 0, lightness = 0;
    if (!(is >> area >> hue >> saturation >> lightness))
        return nullptr;
    // op owns the node from here on, so a failed finalize releases it on return.
    Ptr const op(new ImfOp_HueSaturation(Stored_{}, hue, saturation, lightness));
    if (!op->loadSelfFinalize(is, refs))
        return nullptr;
    return IgcSmartPointer<ImfNode>(op);
}

// The pointer must have been an ImfNode pointer when it became void*, since the cast back cannot
// adjust the address.
void ImfOp_HueSaturation::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }
