/*
 * Changes brightness and contrast through look-up tables. freeze clamps the two settings, derives
 * shift_ from the brightness, fills the tables through bcCalc and runs the predecessor's colour
 * map through the 8-bit one; filter_ then only looks samples up, so tiles can share the tables
 * without locking. An indexed image is changed through its colour map alone. Storing writes just
 * the two settings, and a loaded or copied node gets its tables from its own freeze.
 */
#include "ImfFilter1/ImfOp_BrightnessContrast.h"

#include "ImfFilter1_Samples_.h"

#include "Igc/IgcException.h"
#include "Igc/IgcLoadRef.h"
#include "ImfCore/IgcStoreRefList.h"
#include "ImfOp/ImfOp_Saturate.h"
#include "ImfOp/ImfOp_Text.h"
#include "ImfOp/ImfOp_TypeRule.h"

#include <cmath>
#include <istream>
#include <ostream>

namespace {

char const DepthText_[] = "ImfOp_BrightnessContrast for 8-bit and 16-bit components only.";
char const CountText_[] = "ImfOp_BrightnessContrast for 1,2,3,4-component pixels only.";

// Below -1 and NaN give -1.
double Clamp_(double v) noexcept
{
    // The negated test is what catches NaN, for which each comparison is false.
    if (!(v >= -1.0))
        return -1.0;
    return v > 1.0 ? 1.0 : v;
}

IgcSmartPointer<IgcBufBase> NewTable_(int count, int bits)
{
    IgcBufSpec spec(count, bits);
    return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
}

// The entry of v (0 .. 1) on a scale of max.
unsigned Entry_(double v, unsigned max)
{
    if (v <= 0.0)
        return 0;
    if (v >= 1.0)
        return max;
    // Adding 0.5 rounds to nearest: 0.25 on a scale of 255 is 63.75 and becomes 64.
    return unsigned(ImfOp_SaturateToInt(v * max + 0.5)) & max;
}

}  // namespace

ImfOp_BrightnessContrast::ImfOp_BrightnessContrast(double brightness, double contrast)
    : brightness_(brightness), contrast_(contrast)
{
}

// Takes percentages, so 50 becomes 0.5. The area is ignored; freeze sets it from the predecessor's
// size.
ImfOp_BrightnessContrast::ImfOp_BrightnessContrast(IgcRectArea, int brightness, int contrast)
    : brightness_(double(brightness) / 100.0), contrast_(double(contrast) / 100.0)
{
}

// shift_ and the tables are not taken over, since freeze derives them anew from the two settings.
ImfOp_BrightnessContrast::ImfOp_BrightnessContrast(ImfOp_BrightnessContrast const& o)
    : ImfOp_Filter1x1(o), brightness_(o.brightness_), contrast_(o.contrast_)
{
}

ImfOp_BrightnessContrast::~ImfOp_BrightnessContrast() = default;

// Null until freeze has built the table.
IgcUChar const* ImfOp_BrightnessContrast::lut8() const noexcept
{
    return lut8Buf_ ? lut8Buf_->bufConst() : nullptr;
}

IgcUShort const* ImfOp_BrightnessContrast::lut16() const noexcept
{
    return lut16Buf_ ? reinterpret_cast<IgcUShort const*>(lut16Buf_->bufConst()) : nullptr;
}

// Maps a sample on the 0 to 1 scale, keeping pivot in place when there is no shift. With pivot
// 0.5, contrast 0.5 gives slope 2 and moves 0.6 to 0.7; contrast -0.5 gives slope 0.5 and moves it
// to 0.55.
double ImfOp_BrightnessContrast::bcCalc(double x, double pivot) const
{
    // Brightness acts before a stretch and after a flattening.
    if (contrast_ >= 0.0)
        x += shift_;
    // Near full contrast the slope would divide by almost zero, so the curve becomes a step at
    // 0.5, whatever the pivot.
    if (contrast_ > 0.999999)
        return x >= 0.5 ? 1.0 : 0.0;
    double const slope = contrast_ >= 0.0 ? 1.0 / (1.0 - contrast_) : 1.0 + contrast_;
    double y = (x - pivot) * slope + pivot;
    if (contrast_ < 0.0)
        y += shift_;
    if (y < 0.0 || std::isnan(y))
        return 0.0;
    return y > 1.0 ? 1.0 : y;
}

void ImfOp_BrightnessContrast::initLut8()
{
    IgcSmartPointer<IgcBufBase> t = NewTable_(256, 8);
    IgcUChar* const e = t->buf();
    // The pivot is exactly entry 128, which a moderate contrast alone leaves at 128.
    for (int i = 0; i < 256; ++i)
        e[i] = IgcUChar(Entry_(bcCalc(i / 255.0, 128.0 / 255.0), 255));
    lut8Buf_ = t;
}

void ImfOp_BrightnessContrast::initLut16()
{
    IgcSmartPointer<IgcBufBase> t = NewTable_(65536, 16);
    auto* const e = reinterpret_cast<IgcUShort*>(t->buf());
    // Here the pivot falls midway between entries 32767 and 32768.
    for (int i = 0; i < 65536; ++i)
        e[i] = IgcUShort(Entry_(bcCalc(i / 65535.0, 0.5), 65535));
    lut16Buf_ = t;
}

void ImfOp_BrightnessContrast::freeze()
{
    IrsPixelType const t = ImfOp_CheckPredType(*this, nullptr, ImfOpIndexed::Allowed);
    // The tiles of an indexed image are not touched, so its index width
    // does not matter.
    bool const indexed = t.group() == Irs::CG_Index;
    if (!indexed && t.datatype() != IgcDtBit8Id && t.datatype() != IgcDtBit16Id)
        IgcThrow(new IgcEx_Unsupported(DepthText_, IGC_WHERE));

    ImfNode const* const pred = predNodeRaw();
    IgcXY const dim = pred != nullptr ? pred->props().dim() : IgcXY(0, 0);
    // The whole predecessor image counts as changed, or nothing when it has no size.
    deltaArea(dim.x > 0 && dim.y > 0 ? IgcRectArea(IgcRect(IgcXY(0, 0), dim)) : IgcRectArea());

    // The order matters from here: shift_ needs the clamped brightness, and the tables need shift_
    // with its final sign.
    brightness_ = Clamp_(brightness_);
    contrast_ = Clamp_(contrast_);
    // Full brightness shifts by 100 steps of the 8-bit scale, about 0.39.
    shift_ = brightness_ * 100.0 / 255.0;
    // More brightness means less ink, or a smaller white-is-zero grey.
    if (t.group() == Irs::CG_CMYK || t == Irs::WB || t == Irs::WB16)
        shift_ = -shift_;

    // The colour map needs the 8-bit table whatever the image's depth.
    initLut8();
    if (!indexed && t.datatype() == IgcDtBit16Id)
        initLut16();

    IgcUChar const* const lut = lut8();
    ImfFilter1_::MapColorMap(*this, [lut](IgcUChar* p) {
        for (int k = 0; k < 3; ++k)
            p[k] = lut[p[k]];
    });
    ImfLeafNode::freeze();
}

void ImfOp_BrightnessContrast::filter_(IrsRas const& ras) const
{
    IrsPixelType const t = ras.bufRawConst()->pixelType();
    // Index numbers are not values: the colour map changed at freeze.
    if (t.group() == Irs::CG_Index)
        return;
    IgcDataTypeId const d = t.datatype();
    if (d != IgcDtBit8Id && d != IgcDtBit16Id)
        IgcThrow(new IgcEx_Unsupported(DepthText_, IGC_WHERE));
    int const n = t.numComps();
    if (n < 1 || n > 6)
        IgcThrow(new IgcEx_Unsupported(CountText_, IGC_WHERE));
    // Tables are built only at freeze, never here: tiles run on several
    // threads at once.
    if (d == IgcDtBit8Id) {
        // Without a table, as before freeze, the tile keeps its samples.
        if (lut8Buf_ == nullptr)
            return leaveUnchanged_(t);
        ImfFilter1_::LutSamples<IgcDtBit8Id>(ras, n, lut8());
    } else {
        if (lut16Buf_ == nullptr)
            return leaveUnchanged_(t);
        ImfFilter1_::LutSamples<IgcDtBit16Id>(ras, n, lut16());
    }
}

void ImfOp_BrightnessContrast::filterAlpha_(IrsRas const&) const {}

void ImfOp_BrightnessContrast::storeSelf_(std::ostream& os, IgcStoreRefList&)
{
    ImfOp_ClassicLocale const classic(os);
    os << "ImfOp_BrightnessContrast " << uniqueStorageId_() << std::endl;
    // After freeze these are the clamped values, as fractions and not percentages.
    os << brightness_ << ' ' << contrast_ << std::endl;
}

IgcSmartPointer<ImfNode> ImfOp_BrightnessContrast::clone_() const
{
    return IgcSmartPointer<ImfNode>(new ImfOp_BrightnessContrast(*this));
}

// Expects the stream just past the heading line that storeSelf_ writes, as the first thing read is
// a number. Gives null when either number or the finishing step fails.
IgcSmartPointer<ImfNode> ImfOp_BrightnessContrast::LoadSelf(std::istream& is, IgcLoadRefList& refs)
{
    ImfOp_ClassicLocale const classic(is);
    double b = 0.0, c = 0.0;
    if (!(is >> b >> c))
        return nullptr;
    Ptr const op(new ImfOp_BrightnessContrast(b, c));
    if (!op->loadSelfFinalize(is, refs))
        return nullptr;
    return IgcSmartPointer<ImfNode>(op);
}

// Gives up one reference. The pointer must have come from an ImfNode pointer, because a cast from
// void* adjusts no address.
void ImfOp_BrightnessContrast::DropSelf(void* node) { IgcRefCount_detail::Release(static_cast<ImfNode const*>(node)); }
