/*
 * Shifts light or ink pixels by percentages set for nine colour ranges, four signed bytes a range.
 * freeze has the predecessor's type checked with Supports; filter_ then finds where the samples
 * lie in a pixel and runs Pixels_, which hands each pixel to Correct_. There CountDelta tells from
 * the samples as read whether a range applies and how strongly, and the changes of successive
 * ranges add up in a working copy. storeSelf_ and LoadSelf keep the settings as text in one fixed
 * order.
 */
#include "ImfFilter1/ImfOp_SelectiveColor.h"

#include "Igc/IgcLoadRef.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfFilter1_Pixels_.h"
#include "ImfOp/ImfOp_Saturate.h"
#include "ImfOp/ImfOp_Text.h"
#include "ImfOp/ImfOp_TypeRule.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsRas.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <ostream>
#include <type_traits>

using namespace ImfFilter1_detail;

namespace {

// How far a pixel lies in the range: light values.
int CountDelta(int range, int r, int g, int b, long max, long half, int& delta)
{
    // A pixel can lie in several ranges at once. Light (200, 100, 50) at 8 bits has delta 100 in
    // range 0, 50 in range 1 and 105 in range 7, and is outside the rest.
    int const hi = std::max({r, g, b}), lo = std::min({r, g, b});
    switch (range) {
    case 0: delta = r - std::max(g, b); return delta > 0;
    case 1: delta = std::min(r, g) - b; return delta > 0;
    case 2: delta = g - std::max(r, b); return delta > 0;
    case 3: delta = std::min(g, b) - r; return delta > 0;
    case 4: delta = b - std::max(r, g); return delta > 0;
    case 5: delta = std::min(r, b) - g; return delta > 0;
    case 6: delta = int(hi + lo - max); return lo > half;
    // Range 7 takes in every pixel and adds the distances of hi and lo from their nearer ends of
    // the scale: 200 gives 55, 50 gives 50.
    case 7: delta = int((hi <= half ? hi : max - hi) + (lo <= half ? lo : max - lo)); return 1;
    case 8: delta = int(max - lo - hi); return hi < half;
    default: return 0;
    }
}

// Ink values, black folded into the three inks first (in 64 bits: at 16
// bits the product reaches 65535 squared). Whites and blacks mirror the
// light measure.
int CountDelta(int range, int c, int m, int y, int k, long max, long half, int& delta)
{
    // Black covers its share of what the ink leaves open: ink 100 with black 51 becomes 100 + 155
    // * 51 / 255 = 131.
    auto fold = [&](int v) { return int(v + int64_t(max - v) * k / max); };
    c = fold(c);
    m = fold(m);
    y = fold(y);
    int const hi = std::max({c, m, y}), lo = std::min({c, m, y});
    switch (range) {
    case 0: delta = std::min(m, y) - c; return delta > 0;
    case 1: delta = y - std::max(c, m); return delta > 0;
    case 2: delta = std::min(c, y) - m; return delta > 0;
    case 3: delta = c - std::max(m, y); return delta > 0;
    case 4: delta = std::min(c, m) - y; return delta > 0;
    case 5: delta = m - std::max(c, y); return delta > 0;
    case 6: delta = int(max - lo - hi); return hi < half;
    case 7: delta = int((hi <= half ? hi : max - hi) + (lo <= half ? lo : max - lo)); return 1;
    case 8: delta = int(lo + hi - max); return lo > half;
    default: return 0;
    }
}

// One pixel through the nine ranges; in holds the samples as read (black
// last for inks). The bounds and relative amounts are the double formulas
// trunc(w + 0.5 -+ delta * v / MAX) and trunc(delta * ink * k / (MAX * 100)
// + 0.5) taken exactly in integers: their values are multiples of 1 / (2
// MAX) and 1 / (200 MAX) plus a half, never within rounding of an integer
// unless on it, so both give the same results.
template <bool Inks, int Max>
void Correct_(int8_t const* s, bool relative, int const* in, int* w)
{
    int constexpr n = Inks ? 4 : 3;
    int constexpr half = Max / 2;
    int64_t constexpr twoMax = 2 * int64_t(Max);
    // Ranges and amounts are measured on in while the changes build on w, so one range's
    // correction never moves the pixel into another range.
    for (int i = 0; i < n; ++i)
        w[i] = in[i];
    for (int range = 0; range < 9; ++range) {
        int8_t const* const k = s + 4 * range;
        // An all-zero range has to be skipped: even a change of 0 passes through the bounds, and
        // those can move a sample.
        if (k[0] == 0 && k[1] == 0 && k[2] == 0 && k[3] == 0)
            continue;
        int delta = 0;
        int const applies = Inks ? CountDelta(range, in[0], in[1], in[2], in[3], Max, half, delta)
                                 : CountDelta(range, in[0], in[1], in[2], Max, half, delta);
        if (!applies)
            continue;
        // Bounds from the working values before this range's corrections;
        // the low bound of an ink from its input, and never below 0.
        int low[n], high[n];
        // A light sample of 200 with delta 100 is held between 122 and 222, so an absolute 100
        // percent stops at 122 instead of reaching 100.
        for (int i = 0; i < n; ++i) {
            int64_t const from = Inks ? in[i] : w[i];
            int64_t const lo = twoMax * w[i] + Max - 2 * int64_t(delta) * from;
            low[i] = lo <= 0 ? 0 : int(lo / twoMax);
            int64_t const hi = twoMax * w[i] + Max + 2 * int64_t(delta) * (Max - w[i]);
            // The cap at Max - 1 also acts on a change of 0: a colour sample of 255 leaves an
            // applied range as 254 at most.
            high[i] = int(std::min<int64_t>(hi / twoMax, Max - 1));
        }
        auto amount = [&](int kk, int o) {
            if (!relative)
                return delta * kk / 100;
            // Relative amounts scale with the ink present, Max - o for light. Delta 100, sample
            // 200 and 50 percent give 11, where absolute mode gives 50. The division truncates
            // towards zero, so -50 percent gives -10.
            int64_t const ink = Inks ? o : Max - o;
            return int((2 * int64_t(delta) * ink * kk + 100 * int64_t(Max)) / (200 * int64_t(Max)));
        };
        auto change = [&](int i, int by) {
            int v = w[i] + by;
            if (v < low[i])
                v = low[i];
            if (v > high[i])
                v = high[i];
            w[i] = v;
        };
        // Ink added raises an ink sample and lowers a light one.
        int const sign = Inks ? 1 : -1;
        for (int i = 0; i < 3; ++i)
            change(i, sign * amount(k[i], in[i]));
        // Black has a sample of its own only among inks. For light its amount comes off all three
        // samples, on top of the first change but within the same bounds.
        if (k[3] != 0) {
            if (Inks)
                change(3, amount(k[3], in[3]));
            else
                for (int i = 0; i < 3; ++i)
                    change(i, -amount(k[3], in[i]));
        }
    }
}

// Samples are picked and put back by position, so their storage order does not matter and those
// pos does not name stay as they were. w stays within 0 to max, so the cast to S loses nothing.
template <IgcDataTypeId D, bool Inks>
void Pixels_(IrsBuf const* b, IgcRect const& r, int const* pos, int8_t const* s, bool relative)
{
    int constexpr n = Inks ? 4 : 3;
    int constexpr max = D == IgcDtBit8Id ? 255 : 65535;
    ForEachPixel<D>(b, r, [&](auto p, int, int) {
        using S = std::remove_reference_t<decltype(p[0])>;
        int in[n], w[n];
        for (int i = 0; i < n; ++i)
            in[i] = p[pos[i]];
        Correct_<Inks, max>(s, relative, in, w);
        for (int i = 0; i < n; ++i)
            p[pos[i]] = S(w[i]);
    });
}

bool ActiveRanges_(int8_t const* s)
{
    for (int i = 0; i < 36; ++i)
        if (s[i] != 0)
            return true;
    return false;
}

}  // namespace

ImfOp_SelectiveColor::ImfOp_SelectiveColor(IgcRectArea area, int8_t const* settings, int relative)
    : relative_(relative)
{
    deltaArea(area);
    std::memcpy(colorSettings_, settings, SettingsBytes);
}

// clone_ goes through this constructor, so a field added to the class has to be copied here too.
ImfOp_SelectiveColor::ImfOp_SelectiveColor(ImfOp_SelectiveColor const& o) : ImfOp_Filter1x1(o), relative_(o.relative_)
{
    deltaArea(o.deltaArea());
    std::memcpy(colorSettings_, o.colorSettings_, SettingsBytes);
}

ImfOp_SelectiveColor::~ImfOp_SelectiveColor() = default;

// Other groups are accepted at any depth because filter_ returns without touching them.
bool ImfOp_SelectiveColor::Supports(IrsPixelType t) noexcept
{
    Irs::ColorGroup const g = t.group();
    if (g != Irs::CG_RGB && g != Irs::CG_CMYK)
        return true;
    return t.datatype() == IgcDtBit8Id || t.datatype() == IgcDtBit16Id;
}

void ImfOp_SelectiveColor::freeze()
{
    ImfOp_CheckPredType(*this, Supports, ImfOpIndexed::Allowed);
    ImfLeafNode::freeze();
}

void ImfOp_SelectiveColor::filter_(IrsRas const& ras) const
{
    IrsBuf const* const b = ras.bufRawConst();
    IrsPixelType const t = b->pixelType();
    bool const inks = t.group() == Irs::CG_CMYK;
    if (t.group() != Irs::CG_RGB && !inks)
        return;
    IgcDataTypeId const d = t.datatype();
    if (d != IgcDtBit8Id && d != IgcDtBit16Id) {
        leaveUnchanged_(t);
        return;
    }
    int pos[4];
    if (inks) {
        pos[0] = t.index(Irs::SemCMYK_C);
        pos[1] = t.index(Irs::SemCMYK_M);
        pos[2] = t.index(Irs::SemCMYK_Y);
        pos[3] = t.index(Irs::SemCMYK_K);
    } else {
        pos[0] = t.index(Irs::SemRGB_R);
        pos[1] = t.index(Irs::SemRGB_G);
        pos[2] = t.index(Irs::SemRGB_B);
        // Light has no fourth sample; 0 gets it past the check for missing positions, and the
        // light form of Pixels_ reads three.
        pos[3] = 0;
    }
    // The ink measure needs all four inks: a type lacking one passes.
    if (pos[0] < 0 || pos[1] < 0 || pos[2] < 0 || pos[3] < 0)
        return;
    if (!ActiveRanges_(colorSettings_))
        return;
    IgcRect const r = StoreRect(ras);
    bool const rel = relative_ != 0;
    if (d == IgcDtBit8Id) {
        if (inks)
            Pixels_<IgcDtBit8Id, true>(b, r, pos, colorSettings_, rel);
        else
            Pixels_<IgcDtBit8Id, false>(b, r, pos, colorSettings_, rel);
    } else {
        if (inks)
            Pixels_<IgcDtBit16Id, true>(b, r, pos, colorSettings_, rel);
        else
            Pixels_<IgcDtBit16Id, false>(b, r, pos, colorSettings_, rel);
    }
}

void ImfOp_SelectiveColor::filterAlpha_(IrsRas const&) const {}

void ImfOp_SelectiveColor::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfOp_ClassicLocale const classic(os);
    os << "ImfOp_SelectiveColor " << uniqueStorageId_() << std::endl;
    os << deltaArea() << std::endl;
    os << relative_ << std::endl;
    // Without the cast the stream would write an int8_t as a character.
    for (int8_t const s : colorSettings_)
        os << int(s) << ' ';
    os << std::endl;
}

IgcSmartPointer<ImfNode> ImfOp_SelectiveColor::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_SelectiveColor(*this));
}

// Starts at the area, so the name and id that storeSelf_ writes first must already be consumed. A
// number that fails to parse gives a null pointer.
IgcSmartPointer<ImfNode> ImfOp_SelectiveColor::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    ImfOp_ClassicLocale const classic(is);
    IgcRectArea area;
    int relative = 0;
    if (!(is >> area >> relative))
        return nullptr;
    int8_t settings[SettingsBytes];
    for (int8_t& s : settings) {
        int v = 0;
        if (!(is >> v))
            return nullptr;
        // Only the low eight bits count: -30 comes back as -30, and 226 gives -30 too.
        s = int8_t(uint8_t(unsigned(v) & 0xffu));
    }
    Ptr const op(new ImfOp_SelectiveColor(area, settings, relative));
    if (!op->loadSelfFinalize(is, refs))
        return nullptr;
    return IgcSmartPointer<ImfNode>(op);
}

void ImfOp_SelectiveColor::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }
