#include "ImfFilter1/ImfOp_Posterize.h"

#include "ImfFilter1_Samples_.h"

#include <algorithm>

ImfOp_Posterize::ImfOp_Posterize(IgcRectArea area, int level) : level_(level) { deltaArea(area); }

ImfOp_Posterize::ImfOp_Posterize(ImfOp_Posterize const& o) : ImfOp_Filter1x1(o), level_(o.level_)
{
    deltaArea(o.deltaArea());
}

ImfOp_Posterize::~ImfOp_Posterize() = default;

void ImfOp_Posterize::MakeTable(int level, IgcUChar table[256]) noexcept
{
    // Below 2 the levels would divide by zero, above 256 there would be
    // more levels than values.
    int const m = std::clamp(level, 2, 256) - 1;
    // j(i) is the walk of an integer DDA from 0 to m in 255 steps.
    for (int i = 0; i < 256; ++i) {
        int const k = (i * m + 127) / 255;
        table[i] = IgcUChar((255 * k + m / 2) / m);
    }
}

void ImfOp_Posterize::freeze()
{
    IgcUChar table[256];
    MakeTable(level_, table);
    ImfFilter1_::MapColorMap(*this, [&table](IgcUChar* p) {
        for (int k = 0; k < 3; ++k)
            p[k] = table[p[k]];
    });
    ImfLeafNode::freeze();
}

void ImfOp_Posterize::filter_(IrsRas const& ras) const
{
    IrsPixelType const t = ras.bufRawConst()->pixelType();
    // Index numbers are not values: the colour map changed at freeze.
    if (t.group() == Irs::CG_Index || t.datatype() != IgcDtBit8Id)
        return;
    int const n = t.numComps();
    if (n < 1 || n > 6)
        return leaveUnchanged_(t);
    IgcUChar table[256];
    MakeTable(level_, table);
    ImfFilter1_::LutSamples<IgcDtBit8Id>(ras, n, table);
}

void ImfOp_Posterize::filterAlpha_(IrsRas const&) const {}

IgcSmartPointer<ImfNode> ImfOp_Posterize::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_Posterize(*this)); }
