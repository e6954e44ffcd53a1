// Test fills (a numeric ramp through the samples), the highlighted picture
// and the pseudo-random fill.

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include "IrsTestMaps.h"

#include <cstdint>

using namespace IrsTest_detail;

namespace {

// A ramp value into a sample of data type D: its low bits, or for doubles
// the value as an unsigned number.
template <IgcDataTypeId D, class Ref>
void Put(Ref&& sample, uint32_t v)
{
    if constexpr (D == IgcDtDoubleId)
        sample = double(v);
    else if constexpr (D == IgcDtBit16Id)
        sample = IgcUShort(v);
    else if constexpr (D == IgcDtBit8Id)
        sample = IgcUChar(v);
    else
        sample = unsigned(v);  // the bit reference keeps the low bits
}

// next() for each sample written: components 0 .. n - 1 of every pixel, or
// component 0 alone.
template <class Next>
void Fill(IrsRas const& ras, bool firstOnly, Next&& next)
{
    IrsBuf const& b = Store(ras);
    int const n = firstOnly ? 1 : b.numComps();
    OnLoopDataType(b.datatype(), [&](auto dtc) {
        constexpr IgcDataTypeId D = decltype(dtc)::value;
        if (ras.rect().isEmpty())
            return;
        IgcRect const r = Moved(ras.rect(), ras.offset());
        IrsTAccessR<D> a;
        a.access(&b, r, r.mn());
        Walk(a.ptr(), a.incs(), r.width(), r.height(), [&](auto p) {
            for (int k = 0; k < n; ++k)
                Put<D>(p[k], next());
        });
        a.unaccess();
    });
}

}  // namespace

Irs::PixelTypeId IrsTest_detail::EightBitTypeOf(IrsPixelType const& pt, int line)
{
    switch (pt.group()) {
    case Irs::CG_RGB: return Irs::RGB;
    case Irs::CG_CMYK: return Irs::CMYK;
    case Irs::CG_Matte: return Irs::Matte;
    case Irs::CG_Mono: return Irs::WB;
    default: Irs::ThrowUnsupported("Unexpected Irs::ColorGroup", IgcWhere::CreateRaw("IrsTest", line));
    }
}

void IrsRas::test_patternFill(unsigned int start, int step) const
{
    uint32_t v = start;
    Fill(*this, false, [&] {
        uint32_t const now = v;
        v += uint32_t(step);
        return now;
    });
}

void IrsRas::test_alphaPatternFill(unsigned int start, int step) const
{
    uint32_t v = start;
    Fill(*this, true, [&] {
        uint32_t const now = v;
        v += uint32_t(step);
        return now;
    });
}

void IrsRas::test_randomFill() const
{
    // xorshift32 from a fixed seed: the same samples every run.
    uint32_t x = 2463534242u;
    Fill(*this, false, [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    });
}

IrsRas IrsRas::test_makeHilighted() const
{
    IrsBuf const& b = store_();
    IrsPixelType const pt = b.pixelType();
    Irs::PixelTypeId const t = pt.datatype() == IgcDtBit8Id ? pt.id() : EightBitTypeOf(pt, 519);
    IrsRas pic = IrsCreateRaster(IrsSpec(t, rect_, 1.0), nullptr, IgcXY(0, 0));
    int const n = pt.numComps();
    OnMap(pt.map(), [&](auto tag) {
        constexpr Irs::Map M = decltype(tag)::value;
        using T = MapT<M>;
        IgcRect const r = Clip(pic.rect(), rect_);
        if (r.isEmpty())
            return;
        IgcRect const pr = Moved(r, pic.offset());
        IgcRect const sr = Moved(r, offset_);
        IrsTAccessR<IgcDtBit8Id> pa;
        IrsTAccessConst<T::D> sa;
        pa.access(pic.bufRawConst(), pr, pr.mn());
        sa.access(&b, sr, sr.mn());
        Walk2(pa.ptr(), pa.incs(), sa.ptr(), sa.incs(), r.width(), r.height(), [n](IgcUChar* q, auto p) {
            for (int k = 0; k < n; ++k)
                q[k] = p[k] == T::Zero ? 0 : 255;
        });
        sa.unaccess();
        pa.unaccess();
    });
    return pic;
}
