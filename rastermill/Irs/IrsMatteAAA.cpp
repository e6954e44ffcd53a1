// The three-alpha matte: each of three 8-bit channels of b laid over a's by
// its own alpha sample of b; the result is opaque.

#include "Irs/IrsMatte.h"

#include "IrsRasCopyCommon.h"

#include <cstddef>
#include <cstdint>

using namespace IrsCopy_detail;

namespace {

[[noreturn]] void Fail(char const* message, int line)
{
    Irs::ThrowUnsupported(message, IgcWhere::CreateRaw("IrsMatteAAA", line));
}

// Both buffer and offset must match: only then does a pixel of r fall on the same sample in x and
// dst, so that one pointer can serve both. The same buffer at another offset does not count.
bool Shares(IrsRasConst const& x, IrsRasConst const& dst) noexcept
{
    return x.bufRawConst() == dst.bufRawConst() && x.offset() == dst.offset();
}

bool Is3x8(IrsPixelType const& t) noexcept { return t.numComps() == 3 && t.datatype() == IgcDtBit8Id; }

// Byte = v clamped to [0, 1], times 255, a half going up.
inline IgcUChar ToByte(double v) noexcept
{
    if (v <= 0)
        return 0;
    if (v >= 1)
        return 255;
    // The cast truncates, so adding 0.5 first rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The
    // two returns above keep the cast within 0 to 255.
    return IgcUChar(v * 255.0 + 0.5);
}

}  // namespace

void IrsMatteAAA(IrsRas const& dst, IrsRasConst const& a, IrsRasConst m1, IrsRasConst m2, IrsRasConst const& b)
{
    IrsBuf const& db = Store(dst);
    IrsBuf const& ab = Store(a);
    IrsBuf const& bb = Store(b);
    // One-component alpha throughout is the ordinary matte, and only this route passes m1 and m2
    // on to be applied.
    if (db.alphaNumComps() == 1 && ab.alphaNumComps() == 1 && bb.alphaNumComps() == 1) {
        IrsMatte(dst, a, IrsRasConst(m1), IrsRasConst(m2), b);
        return;
    }
    // A matte handle may have no buffer, hence hasBuf() before each dereference. Beyond this test
    // the mattes have no effect on the three-alpha result.
    if (db.isIndexed() || ab.isIndexed() || bb.isIndexed() || (m1.hasBuf() && m1.bufRawConst()->isIndexed()) ||
        (m2.hasBuf() && m2.bufRawConst()->isIndexed()))
        Fail("Illegal operation on indexed buffer", 128);
    // The loop reads three bytes per pixel from each plane: any other layout
    // would be read as other samples, or past the operand's memory.
    if (!Is3x8(db.pixelType()) || !Is3x8(ab.pixelType()) || !Is3x8(bb.pixelType()) || !Is3x8(bb.alphaPixelType()))
        Fail("Specific datatype matte", __LINE__);
    IrsMatteAAAPhase1(dst, a, m1, m2, b);
}

// Does not check layouts itself: the caller must already have established three 8-bit components
// for dst, a, b and b's alpha, as IrsMatteAAA does.
void IrsMatteAAAPhase1(IrsRas const& dst, IrsRasConst const& a, IrsRasConst const&, IrsRasConst const&,
                       IrsRasConst const& b)
{
    IrsBuf const& db = Store(dst);
    IrsBuf const& ab = Store(a);
    IrsBuf const& bb = Store(b);
    IgcRect r = Clip(Clip(dst.rect(), a.rect()), b.rect());
    // Walked planes must hold every pixel of the rectangle.
    r = InsideBuf(r, db, dst.offset());
    // An operand on the destination's store becomes a raster with it.
    if (&ab == &db || IrsBuf::IsRaster(ab.valueCase()))
        r = InsideBuf(r, ab, a.offset());
    // b is tested on its alpha as well as its colour, because the loop walks both planes.
    if (&bb == &db || IrsBuf::IsRaster(bb.valueCase()) || IrsBuf::IsRaster(bb.alphaValueCase()))
        r = InsideBuf(r, bb, b.offset());
    if (r.isEmpty())
        return;
    dst.alphaFill(r, 255);

    bool const shareA = Shares(a, dst);
    bool const shareB = Shares(b, dst);
    IrsTAccessR<IgcDtBit8Id> d;
    IrsTAccessConst<IgcDtBit8Id> as, bs, bas(false, true);
    IgcRect const dr = Moved(r, dst.offset());
    d.access(&db, dr, dr.mn());
    if (!shareA) {
        IgcRect const ar = Moved(r, a.offset());
        as.access(&ab, ar, ar.mn());
    }
    if (!shareB) {
        IgcRect const br = Moved(r, b.offset());
        bs.access(&bb, br, br.mn());
    }
    // Needed even when b shares dst's pixels, since sharing replaces only the colour access.
    IgcRect const bar = Moved(r, b.offset());
    bas.access(&bb, bar, bar.mn());

    IgcUChar* dp = d.ptr();
    IgcUChar const* ap = shareA ? dp : as.ptr();
    IgcUChar const* bp = shareB ? dp : bs.ptr();
    IgcUChar const* fp = bas.ptr();
    IgcXY const di = d.incs();
    IgcXY const ai = shareA ? di : as.incs();
    IgcXY const bi = shareB ? di : bs.incs();
    IgcXY const fi = bas.incs();
    int64_t const w = r.width(), h = r.height();
    // The x steps have already moved a pointer i.x * w along the row, so only the rest of the row
    // step remains: with i.x = 3, w = 10 and i.y = 64, skip is 34.
    auto skip = [w](IgcXY i) { return std::ptrdiff_t(i.y) - std::ptrdiff_t(i.x) * w; };
    std::ptrdiff_t const ds = skip(di), as_ = skip(ai), bs_ = skip(bi), fs = skip(fi);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            for (int i = 0; i < 3; ++i) {
                double const A = ap[i] / 255.0;
                double const B = bp[i] / 255.0;
                double const F = fp[i] / 255.0;
                double const oneMinusF = 1.0 - F;
                double const prod = A * oneMinusF;
                // B is added unscaled, so b's colour counts as already multiplied by its alpha.
                // For bytes A = 200, B = 100, F = 128 the sum is about 199.6 / 255, stored as 200;
                // sums above 1 clamp to 255. All three samples are read before this store, which
                // lets ap or bp equal dp.
                dp[i] = ToByte(prod + B);
            }
            dp += di.x;
            ap += ai.x;
            bp += bi.x;
            fp += fi.x;
        }
        dp += ds;
        ap += as_;
        bp += bs_;
        fp += fs;
    }
    bas.unaccess();
    if (!shareB)
        bs.unaccess();
    if (!shareA)
        as.unaccess();
    d.unaccess();
}
