/*
 * Turns samples beyond a threshold into their negative: light samples above it, ink samples below
 * it. Indexed images are changed once, at freeze, through their colour map, while 8- and 16-bit
 * samples are mapped in filter_. Supports admits up to four samples at those two depths, and other
 * depths freely because filter_ leaves them alone.
 */
#include "ImfFilter1/ImfOp_Solarize.h"

#include "ImfFilter1_Samples_.h"

#include "ImfOp/ImfOp_TypeRule.h"

namespace {

template <IgcDataTypeId D>
constexpr int Max_ = D == IgcDtBit8Id ? 255 : 65535;

// The signed threshold against the unsigned sample, strictly.
template <IgcDataTypeId D>
void Solarize_(IrsRasConst const& ras, int n, int t, bool ink)
{
    // With threshold 128, light 200 becomes 55 and 128 stays, while ink 100 becomes 155. The
    // threshold is not scaled to the depth, so 128 is very low among 16-bit samples. A negative
    // one inverts every light sample and no ink.
    if (ink)
        ImfFilter1_::MapSamples<D>(ras, n, [t](auto v) { return decltype(v)(int(v) < t ? Max_<D> - v : v); });
    else
        ImfFilter1_::MapSamples<D>(ras, n, [t](auto v) { return decltype(v)(int(v) > t ? Max_<D> - v : v); });
}

}  // namespace

ImfOp_Solarize::ImfOp_Solarize(IgcRectArea area, int threshold) : m_Threshold(threshold) { deltaArea(area); }

ImfOp_Solarize::ImfOp_Solarize(ImfOp_Solarize const& o) : ImfOp_Filter1x1(o), m_Threshold(o.m_Threshold)
{
    deltaArea(o.deltaArea());
}

ImfOp_Solarize::~ImfOp_Solarize() = default;

bool ImfOp_Solarize::Supports(IrsPixelType t) noexcept
{
    IgcDataTypeId const d = t.datatype();
    return (d != IgcDtBit8Id && d != IgcDtBit16Id) || t.numComps() <= 4;
}

void ImfOp_Solarize::freeze()
{
    ImfOp_CheckPredType(*this, Supports, ImfOpIndexed::Allowed);
    int const t = m_Threshold;
    ImfFilter1_::MapColorMap(*this, [t](IgcUChar* p) {
        for (int k = 0; k < 3; ++k)
            p[k] = IgcUChar(int(p[k]) > t ? 255 - p[k] : p[k]);
    });
    ImfLeafNode::freeze();
}

void ImfOp_Solarize::filter_(IrsRas const& ras) const
{
    IrsPixelType const t = ras.bufRawConst()->pixelType();
    // Index numbers are not values: the colour map changed at freeze.
    if (t.group() == Irs::CG_Index)
        return;
    IgcDataTypeId const d = t.datatype();
    if (d != IgcDtBit8Id && d != IgcDtBit16Id)
        return;
    int const n = t.numComps();
    if (n < 1 || n > 4)
        return leaveUnchanged_(t);
    // Four samples are inks unless they are light with a pad.
    bool const ink = n == 4 && !ImfFilter1_::IsPaddedRgb(t);
    if (d == IgcDtBit8Id)
        Solarize_<IgcDtBit8Id>(ras, n, m_Threshold, ink);
    else
        Solarize_<IgcDtBit16Id>(ras, n, m_Threshold, ink);
}

void ImfOp_Solarize::filterAlpha_(IrsRas const&) const {}

IgcSmartPointer<ImfNode> ImfOp_Solarize::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_Solarize(*this)); }
