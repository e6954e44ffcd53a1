// Format names and the pixel-layout converters the formats share.

#include "IgcFf/IgcFf_Types.h"

#include "Irs/IrsLoopDispatch.h"
#include "Irs/IrsRas.h"

#include <cstdint>

using namespace IrsLoop_detail;

// Names the file formats for display and converts pixel layouts and values directly in raster
// memory. Most in-place converters choose the sample type from the store and hand a small function
// to EachPixel; those between two rasters go through EachPixelPair. Both helpers cut the handle's
// rect to the pixels the store has, then pass raw pointers stepped by the store's increments. The
// in-place converters do nothing on a raster without a buffer or of a type they do not handle,
// while the two-raster ones make no such check and rely on the caller for 8-bit data and valid
// channel positions.
char const* IgcFf_Types::Str(int format) noexcept
{
    // Indexed by the format's numeric value, so the order is part of the contract: a name inserted
    // in the middle shifts all those after it.
    static char const* const Names[] = {
        "No format",
        "BMP",
        "DCS (Desktop Color Separation)",
        "DSCT",
        "Encapsulated PostScript (EPS)",
        "Flash Pix",
        "GIF (Graphics Interchange Format)",
        "JPEG",
        "PCX (PC Paintbrush)",
        "Kodak Professional Digital Camera",
        "Portable Document Format (PDF)",
        "PICT",
        "PNG (Portable Network Graphics)",
        "PSD (Photoshop)",
        "Scitex CT",
        "Targa",
        "Tagged Image File Format (TIFF)",
        "Lead Tools file",
    };
    // The cast turns a negative format into a very large index, so one comparison covers both ends
    // of the range.
    unsigned const i = unsigned(format);
    return i < sizeof Names / sizeof Names[0] ? Names[i] : "<unrecognized file format>";
}

// YccByte indexes this with 0 to 360 and relies on the size of 361. The entries never decrease and
// end at 255, the value also given to levels past the end.
unsigned char const photo_to_rgb_lut[361] = {
    0,   1,   1,   2,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,
    18,  19,  20,  22,  23,  24,  25,  26,  28,  29,  30,  31,  33,  34,  35,  36,  38,  39,  40,  41,
    43,  44,  45,  47,  48,  49,  51,  52,  53,  55,  56,  57,  59,  60,  61,  63,  64,  65,  67,  68,
    70,  71,  72,  74,  75,  76,  78,  79,  81,  82,  83,  85,  86,  88,  89,  91,  92,  93,  95,  96,
    98,  99,  101, 102, 103, 105, 106, 108, 109, 111, 112, 113, 115, 116, 118, 119, 121, 122, 123, 125,
    126, 128, 129, 130, 132, 133, 134, 136, 137, 138, 140, 141, 142, 144, 145, 146, 148, 149, 150, 152,
    153, 154, 155, 157, 158, 159, 160, 162, 163, 164, 165, 166, 168, 169, 170, 171, 172, 174, 175, 176,
    177, 178, 179, 180, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 194, 195, 196, 197, 198,
    199, 200, 201, 202, 203, 204, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 213, 214, 215, 216,
    217, 217, 218, 219, 220, 221, 221, 222, 223, 223, 224, 225, 225, 226, 227, 227, 228, 229, 229, 230,
    230, 231, 231, 232, 233, 233, 234, 234, 235, 235, 236, 236, 236, 237, 237, 238, 238, 238, 239, 239,
    240, 240, 240, 241, 241, 241, 242, 242, 242, 242, 243, 243, 243, 244, 244, 244, 244, 245, 245, 245,
    245, 245, 246, 246, 246, 246, 246, 247, 247, 247, 247, 247, 247, 248, 248, 248, 248, 248, 248, 249,
    249, 249, 249, 249, 249, 249, 249, 249, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 251, 251,
    251, 251, 251, 251, 251, 251, 251, 251, 251, 251, 252, 252, 252, 252, 252, 252, 252, 252, 252, 252,
    252, 252, 252, 252, 252, 252, 252, 252, 252, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253, 253,
    253, 253, 253, 253, 253, 253, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254,
    254, 254, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255,
};

namespace {

// The handle's rect in store coordinates, cut to the store's pixels: the
// converters address memory directly.
IgcRect StoreRect(IrsRasConst const& r, IrsBuf const& b)
{
    return Clip(Moved(r.rect(), r.offset()), b.rdim());
}

// f(pixel pointer) for every pixel of the raster's rect, samples of D.
template <IgcDataTypeId D, class F>
void EachPixel(IrsRasConst const& ras, F&& f)
{
    // Leaves before the store is looked up. The handle is of the const kind, yet f receives a
    // writable pointer and changes the pixels in place.
    if (ras.rect().isEmpty())
        return;
    IrsBuf const& b = Store(ras);
    IgcRect const a = StoreRect(ras, b);
    if (a.isEmpty())
        return;
    IrsTAccessR<D> acc;
    acc.access(&b, a, a.mn());
    IgcXY const inc = acc.incs();
    for (int64_t y = 0; y < a.height(); ++y) {
        // Increments count samples of D, not bytes, as they are added to a typed pointer. The
        // product is formed in ptrdiff_t so that tall rasters do not overflow an int.
        auto row = acc.ptr() + std::ptrdiff_t(y) * inc.y;
        for (int64_t x = 0; x < a.width(); ++x)
            f(row + std::ptrdiff_t(x) * inc.x);
    }
    acc.unaccess();
}

// f(dst pixel, src pixel) in bytes over the rect the two handles share,
// paired by handle position.
template <class F>
void EachPixelPair(IrsRasConst const& dst, IrsRasConst const& src, F&& f)
{
    IgcRect const r = Clip(dst.rect(), src.rect());
    if (r.isEmpty())
        return;
    IrsBuf const& db = Store(dst);
    IrsBuf const& sb = Store(src);
    // Both store rects are cut alike, so the pairs stay in step.
    IgcRect h = Clip(r, Moved(db.rdim(), IgcXY(0, 0) - dst.offset()));
    // The store's bounds are moved back by the offset into handle coordinates before clipping.
    // Clipping each side in its own store coordinates could trim them differently and pair the
    // wrong pixels.
    h = Clip(h, Moved(sb.rdim(), IgcXY(0, 0) - src.offset()));
    if (h.isEmpty())
        return;
    // From shared handle coordinates to each store's own: with offsets of 10 for dst and 0 for
    // src, handle x 5 writes store x 15 and reads store x 5.
    IgcRect const dr = Moved(h, dst.offset());
    IgcRect const sr = Moved(h, src.offset());
    IrsTAccessR<IgcDtBit8Id> da;
    IrsTAccessConst<IgcDtBit8Id> sa;
    da.access(&db, dr, dr.mn());
    sa.access(&sb, sr, sr.mn());
    for (int64_t y = 0; y < h.height(); ++y) {
        // Each side steps by its own increments, so the two rasters may differ in layout and pixel
        // size.
        IgcUChar* q = da.ptr() + std::ptrdiff_t(y) * da.incs().y;
        IgcUChar const* p = sa.ptr() + std::ptrdiff_t(y) * sa.incs().y;
        for (int64_t x = 0; x < h.width(); ++x)
            f(q + std::ptrdiff_t(x) * da.incs().x, p + std::ptrdiff_t(x) * sa.incs().x);
    }
    sa.unaccess();
    da.unaccess();
}

// Looks into the store, so callers check hasBuf first.
Irs::PixelTypeId IdOf(IrsRasConst const& ras) { return Store(ras).pixelTypeId(); }

unsigned char YccByte(double level)
{
    int const i = int(level);  // toward zero: a small negative level is index 0
    if (i < 0)
        return 0;
    // Level 360.9 still reads the last entry, 255, and anything from 361 up gives the same value,
    // so there is no jump where the table ends.
    if (i > 360)
        return 255;
    return photo_to_rgb_lut[i];
}

}  // namespace

// Complements the first four samples of each pixel, in 8 or 16 bits. It is its own inverse, so the
// same call serves before writing and after reading; a second call by mistake undoes the first.
void IgcFf_Types::PhotoshopInvertCmyk(IrsRas const& ras)
{
    if (!ras.hasBuf())
        return;
    switch (IdOf(ras)) {
    case Irs::CMYK:
    case Irs::CMYKU:
        EachPixel<IgcDtBit8Id>(ras, [](IgcUChar* p) {
            for (int k = 0; k < 4; ++k)
                p[k] = IgcUChar(255 - p[k]);
        });
        return;
    case Irs::CMYK16:
    case Irs::CMYK16U:
        EachPixel<IgcDtBit16Id>(ras, [](IgcUShort* p) {
            for (int k = 0; k < 4; ++k)
                p[k] = IgcUShort(65535 - p[k]);
        });
        return;
    default: return;
    }
}

// Changes only the first sample of each pixel, which suits a raster whose single component is the
// alpha; in a wider pixel the other samples stay as they are.
void IgcFf_Types::InvertAlpha(IrsRas const& ras)
{
    if (!ras.hasBuf())
        return;
    switch (Store(ras).datatype()) {
    case IgcDtBit8Id: EachPixel<IgcDtBit8Id>(ras, [](IgcUChar* p) { p[0] = IgcUChar(255 - p[0]); }); return;
    case IgcDtBit16Id: EachPixel<IgcDtBit16Id>(ras, [](IgcUShort* p) { p[0] = IgcUShort(65535 - p[0]); }); return;
    default: return;
    }
}

void IgcFf_Types::InPlaceRgbBgrConverter(IrsRas const& ras)
{
    if (!ras.hasBuf())
        return;
    Irs::PixelTypeId const id = IdOf(ras);
    if (id != Irs::RGB && id != Irs::BGR)
        return;
    // A local handle, since the parameter is const. The :: in the call below picks the global
    // converter; without it the name would find this member instead.
    IrsRas h = ras;
    ::InPlaceRgbBgrConverter(h, id == Irs::RGB ? Irs::BGR : Irs::RGB);
}

void IgcFf_Types::RgbFlavorConverter(IrsRas const& dst, IrsRas const& src, int s0, int s1, int s2, int d0, int d1,
                                     int d2)
{
    // Samples are written while others are still to be read, so dst and src must not share pixels.
    // Swapping 0, 1, 2 to 2, 1, 0 in place would overwrite sample 2 before it is read.
    EachPixelPair(dst, src, [&](IgcUChar* q, IgcUChar const* p) {
        q[d0] = p[s0];
        q[d1] = p[s1];
        q[d2] = p[s2];
    });
}

void IgcFf_TypesYCCToRgbConverter(IrsRas const& dst, IrsRas const& src, int y, int c1, int c2, int r, int g, int b)
{
    EachPixelPair(dst, src, [&](IgcUChar* q, IgcUChar const* p) {
        // All three inputs are copied before any output is written, so the channel positions of p
        // and q may overlap.
        double const Y = p[y];
        double const C1 = p[c1];
        double const C2 = p[c2];
        // The results are table indexes, not final bytes. With Y 100, C1 156 and C2 137, L is
        // 135.86 and the three levels come to 135.88, 135.82 and 135.96; each truncates to index
        // 135, which holds 171, a neutral grey.
        double const L = 1.3585558 * Y;
        double const iR = L + 1.8218683 * C2 - 249.571;
        double const iG = L - 0.4303340398 * C1 - 0.9273309647 * C2 + 194.143999;
        double const iB = L + 2.2182167 * C1 - 345.94;
        q[r] = YccByte(iR);
        q[g] = YccByte(iG);
        q[b] = YccByte(iB);
    });
}

void IgcFf_Types::InPlaceByteSwapper(IrsRas const& ras)
{
    if (!ras.hasBuf())
        return;
    // How many samples to swap from the front of each pixel; any sample after those keeps its byte
    // order. Types not listed, the 8-bit ones among them, return untouched.
    int n = 0;
    switch (IdOf(ras)) {
    case Irs::BW16:
    case Irs::BW16U: n = 1; break;
    case Irs::CMYK16:
    case Irs::CMYK16U: n = 4; break;
    case Irs::RGB16:
    case Irs::RGB16U:
    case Irs::BGR16:
    case Irs::BGR16U: n = 3; break;
    default: return;
    }
    EachPixel<IgcDtBit16Id>(ras, [n](IgcUShort* p) {
        // The shift is done in int and the cast drops what lies above 16 bits: 0x1234 gives
        // 0x123412, cut to 0x3412. Swapping twice restores the data.
        for (int k = 0; k < n; ++k)
            p[k] = IgcUShort((p[k] >> 8) | (p[k] << 8));
    });
}
