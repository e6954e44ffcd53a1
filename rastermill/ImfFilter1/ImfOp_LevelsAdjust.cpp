#include "ImfFilter1/ImfOp_LevelsAdjust.h"

#include "ImfFilter1_Samples_.h"

#include "ImfOp/ImfOp_Saturate.h"

#include <algorithm>
#include <cmath>

namespace {

// Tables beyond 0 .. 255 are kept as their low bits when written, so the
// sums wrap instead of overflowing.
int32_t Wrap_(int64_t v) noexcept { return int32_t(uint32_t(uint64_t(v))); }

// The components a group's tables serve, in table order; -1 where the type
// lacks one.
int Positions_(IrsPixelType t, int pos[4])
{
    using S = Irs::CompSemantics;
    S sems[4];
    int n = 0;
    switch (t.group()) {
    case Irs::CG_RGB: sems[0] = Irs::SemRGB_R, sems[1] = Irs::SemRGB_G, sems[2] = Irs::SemRGB_B, n = 3; break;
    case Irs::CG_CMYK:
        sems[0] = Irs::SemCMYK_C, sems[1] = Irs::SemCMYK_M, sems[2] = Irs::SemCMYK_Y, sems[3] = Irs::SemCMYK_K, n = 4;
        break;
    case Irs::CG_Mono: sems[0] = Irs::SemMono, n = 1; break;
    default: return 0;
    }
    for (int k = 0; k < n; ++k)
        pos[k] = Irs::IndexOf(t.id(), sems[k]);
    return n;
}

// 8-bit samples go through their tables; a 16-bit sample's high byte does
// and its low byte stays (the byte the table was read for on the big-endian
// original). The tables are narrowed to bytes first (only the low bits are
// written) and the component count is fixed at compile time.
template <IgcDataTypeId D, int N>
void Remap_(IrsRasConst const& ras, IgcUChar const (&tables)[4][256], int const (&pos)[4])
{
    ImfFilter1_::EveryPixel<D>(ras, [&](auto* p) {
        for (int k = 0; k < N; ++k) {
            auto& s = p[pos[k]];
            if constexpr (D == IgcDtBit8Id)
                s = tables[k][s];
            else
                s = IgcUShort(unsigned(tables[k][s >> 8]) << 8 | (s & 0xffu));
        }
    });
}

template <IgcDataTypeId D>
void Remap_(IrsRasConst const& ras, int32_t const* transTable, int const* pos, int n)
{
    // Components the type lacks (a position of -1) are skipped.
    IgcUChar tables[4][256];
    int used[4] = {0, 0, 0, 0}, m = 0;
    for (int k = 0; k < n; ++k) {
        if (pos[k] < 0)
            continue;
        for (int j = 0; j < 256; ++j)
            tables[m][j] = IgcUChar(transTable[256 * k + j]);
        used[m++] = pos[k];
    }
    switch (m) {
    case 1: Remap_<D, 1>(ras, tables, used); break;
    case 2: Remap_<D, 2>(ras, tables, used); break;
    case 3: Remap_<D, 3>(ras, tables, used); break;
    case 4: Remap_<D, 4>(ras, tables, used); break;
    default: break;
    }
}

}  // namespace

ImfOp_LevelsAdjust::ImfOp_LevelsAdjust(IgcRectArea area, int count, ImfOp_DataLevels const* levels)
{
    createTransTable(count, levels);
    deltaArea(area);
}

ImfOp_LevelsAdjust::ImfOp_LevelsAdjust(ImfOp_LevelsAdjust const& o) : ImfOp_Filter1x1(o)
{
    std::copy(o.transTable_, o.transTable_ + 4 * 256, transTable_);
    deltaArea(o.deltaArea());
}

ImfOp_LevelsAdjust::~ImfOp_LevelsAdjust() = default;

int32_t ImfOp_LevelsAdjust::Level(ImfOp_DataLevels const& r, int32_t x) noexcept
{
    // The low test first: a record without a range is a step.
    if (x <= r.inputLow)
        return r.outputLow;
    if (x >= r.inputHigh)
        return r.outputHigh;
    double const p = std::pow(double(int64_t(x) - r.inputLow) / double(int64_t(r.inputHigh) - r.inputLow), 1.0 / r.gamma);
    int const t = ImfOp_SaturateToInt(p * double(int64_t(r.outputHigh) - r.outputLow));
    return Wrap_(int64_t(r.outputLow) + t);
}

void ImfOp_LevelsAdjust::createTransTable(int count, ImfOp_DataLevels const* levels)
{
    if (count <= 0) {
        for (int t = 0; t < 4; ++t)
            for (int j = 0; j < 256; ++j)
                transTable_[256 * t + j] = j;
        return;
    }
    count = std::min(count, 5);
    ImfOp_DataLevels const& master = levels[0];
    // Equal records give equal tables: what the count does not reach is the
    // master's alone (record 0 acts on every channel).
    for (int t = 0; t < 4; ++t) {
        int32_t* const e = transTable_ + 256 * t;
        int const k = t + 1;
        for (int j = 0; j < 256; ++j) {
            if (k >= count)
                e[j] = Level(master, j);
            else if (count == 5)
                e[j] = Wrap_(255 - int64_t(Level(master, Level(levels[k], 255 - j))));
            else
                e[j] = Level(master, Level(levels[k], j));
        }
    }
}

void ImfOp_LevelsAdjust::freeze()
{
    int32_t const* const t = transTable_;
    ImfFilter1_::MapColorMap(*this, [t](IgcUChar* p) {
        for (int k = 0; k < 3; ++k)
            p[k] = IgcUChar(t[256 * k + p[k]]);
    });
    ImfLeafNode::freeze();
}

void ImfOp_LevelsAdjust::filter_(IrsRas const& ras) const
{
    IrsPixelType const t = ras.bufRawConst()->pixelType();
    int pos[4];
    int const n = Positions_(t, pos);
    if (n == 0)
        return;
    switch (t.datatype()) {
    case IgcDtBit8Id: Remap_<IgcDtBit8Id>(ras, transTable_, pos, n); break;
    case IgcDtBit16Id: Remap_<IgcDtBit16Id>(ras, transTable_, pos, n); break;
    default: break;  // other widths stay as they are
    }
}

void ImfOp_LevelsAdjust::filterAlpha_(IrsRas const&) const {}

IgcSmartPointer<ImfNode> ImfOp_LevelsAdjust::clone_() const { return IgcSmartPointer<ImfNode>(new ImfOp_LevelsAdjust(*this)); }
