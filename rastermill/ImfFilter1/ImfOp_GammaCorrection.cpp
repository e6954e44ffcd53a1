#include "ImfFilter1/ImfOp_GammaCorrection.h"

#include "ImfFilter1_Samples_.h"

#include "ImfOp/ImfOp_Saturate.h"

#include <cmath>
#include <cstring>

namespace {

IgcSmartPointer<IgcBufBase> NewTable_(int count, int bits)
{
    IgcBufSpec spec(count, bits);
    return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
}

// The curve at i of a scale of max, rounded half up; a gamma of 0 or below
// reaches the saturating conversion, whose low bits are kept.
template <class T>
void FillTable_(T* e, unsigned max, double gamma)
{
    double const m = max;
    for (unsigned i = 0; i <= max; ++i)
        e[i] = T(unsigned(ImfOp_SaturateToInt(std::pow(i / m, 1.0 / gamma) * m + 0.5)) & max);
}

}  // namespace

ImfOp_GammaCorrection::ImfOp_GammaCorrection(IgcRectArea area, double gamma) : gamma_(gamma)
{
    tableMutex_.initNonStatic();
    deltaArea(area);
    table8_ = NewTable_(256, 8);
    FillTable_(table8_->buf(), 255, gamma_);
}

ImfOp_GammaCorrection::ImfOp_GammaCorrection(ImfOp_GammaCorrection const& o) : ImfOp_Filter1x1(o), gamma_(o.gamma_)
{
    tableMutex_.initNonStatic();
    deltaArea(o.deltaArea());
    table8_ = NewTable_(256, 8);
    std::memcpy(table8_->buf(), o.table8_->bufConst(), 256);
}

ImfOp_GammaCorrection::~ImfOp_GammaCorrection() { tableMutex_.uninitNonStatic(); }

IgcUShort const* ImfOp_GammaCorrection::table16() const noexcept
{
    return table16Ptr_.load(std::memory_order_acquire);
}

void ImfOp_GammaCorrection::setupShortTable() const
{
    IgcSmartPointer<IgcBufBase> t = NewTable_(65536, 16);
    auto* const e = reinterpret_cast<IgcUShort*>(t->buf());
    FillTable_(e, 65535, gamma_);
    table16_ = t;
    shortTablesBuilt_.fetch_add(1, std::memory_order_relaxed);
    table16Ptr_.store(e, std::memory_order_release);
}

IgcUShort const* ImfOp_GammaCorrection::shortTable_() const
{
    if (IgcUShort const* const t = table16Ptr_.load(std::memory_order_acquire))
        return t;
    // A second tile waits for the first one's table instead of building
    // another; a failed build leaves none, so a later tile tries again.
    IgcLocker<IgcMutex_Static__> const hold(tableMutex_);
    if (table16Ptr_.load(std::memory_order_relaxed) == nullptr)
        setupShortTable();
    return table16Ptr_.load(std::memory_order_relaxed);
}

void ImfOp_GammaCorrection::freeze()
{
    IgcUChar const* const t = table8();
    ImfFilter1_::MapColorMap(*this, [t](IgcUChar* p) {
        for (int k = 0; k < 3; ++k)
            p[k] = t[p[k]];
    });
    ImfLeafNode::freeze();
}

void ImfOp_GammaCorrection::filter_(IrsRas const& ras) const
{
    IrsPixelType const t = ras.bufRawConst()->pixelType();
    // Index numbers are not values: the colour map changed at freeze.
    if (t.group() == Irs::CG_Index)
        return;
    int const n = t.numComps();
    if (n < 1 || n > 6)
        return leaveUnchanged_(t);
    // Samples as stored, premultiplied or not, as every per-pixel effect.
    switch (t.datatype()) {
    case IgcDtBit8Id: ImfFilter1_::LutSamples<IgcDtBit8Id>(ras, n, table8()); break;
    case IgcDtBit16Id: ImfFilter1_::LutSamples<IgcDtBit16Id>(ras, n, shortTable_()); break;
    default: break;  // other widths stay as they are
    }
}

void ImfOp_GammaCorrection::filterAlpha_(IrsRas const&) const {}

IgcSmartPointer<ImfNode> ImfOp_GammaCorrection::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_GammaCorrection(*this));
}
