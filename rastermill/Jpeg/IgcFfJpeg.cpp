// The JPEG format base: format test, pixel-type adjustment, error exit,
// resolution unit, EXIF thumbnail raster, tone correction and properties.

#include "Jpeg/IgcFfJpeg.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcNumeric.h"
#include "IgcFf/IgcFfException.h"
#include "IgcMath/IgcRectArea.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsLoopDispatch.h"
#include "Jpeg/IgcJpeg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace IrsLoop_detail;

// ---- Format test

bool IgcFfJpeg::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    int offset = 0;
    bool header, photoshop, exif;
    return QuickFormatTest_(file, offset, header, photoshop, exif);
}

bool IgcFfJpeg::QuickFormatTest_(IgcSmartPointer<IgcFileRaw> const& file, int& offset, bool& header,
                                 bool& photoshop, bool& exif)
{
    header = photoshop = exif = false;
    // The test looks at no more than the first 256 bytes. Fewer than 5 are refused, as the header
    // check reads b[4].
    int const n = int(std::min<unsigned>(file->length(), 256));
    if (n < 5)
        return false;
    unsigned char bytes[256];
    try {
        file->read(bytes, n, unsigned(offset));
    } catch (IgcException* e) {
        // A read that fails with an engine exception means "not this format"; the exception does
        // not reach the caller.
        IgcAdopt(e);
        return false;
    }
    return QuickFormatTest_(bytes, n, offset, header, photoshop, exif);
}

namespace {

// The bounds are tested before the compare, so callers may probe any position without checking the
// length themselves.
bool HasAt(unsigned char const* b, int length, int at, char const* text)
{
    int const n = int(std::strlen(text));
    return at >= 0 && at + n <= length && std::memcmp(b + at, text, size_t(n)) == 0;
}

// The third 0xFF is the start of the marker that must follow the start-of-image pair.
bool Soi(unsigned char const* b, int length, int at)
{
    return at + 3 <= length && b[at] == 0xFF && b[at + 1] == 0xD8 && b[at + 2] == 0xFF;
}

bool FindPhotoshop(unsigned char const* b, int length, int from)
{
    for (int i = from; i + 9 <= length; ++i)
        if (std::memcmp(b + i, "Photoshop", 9) == 0)
            return true;
    return false;
}

}  // namespace

// Accepts a stream at byte 0, at byte 124 behind a header with 0x10 in bytes 0 and 4, or at byte
// 128. The offset is added to, not set, and is meaningful only after a true result: the header
// case moves it before looking for the stream. At most one of the three flags is set.
bool IgcFfJpeg::QuickFormatTest_(unsigned char const* b, int length, int& offset, bool& header, bool& photoshop,
                                 bool& exif)
{
    header = photoshop = exif = false;
    if (!b || length <= 0)
        return false;
    if (Soi(b, length, 0)) {
        // The start pair, the APP1 marker and its length take 6 bytes, so "Exif" sits at 6. Its
        // two zero bytes end at 12, where the TIFF byte order mark stands.
        if (HasAt(b, length, 6, "Exif") && (HasAt(b, length, 12, "II") || HasAt(b, length, 12, "MM"))) {
            exif = true;
            return true;
        }
        photoshop = FindPhotoshop(b, length, 6);
        return true;
    }
    if (length >= 5 && b[0] == 0x10 && b[4] == 0x10) {
        offset += 124;
        if (Soi(b, length, 124)) {
            header = true;
            return true;
        }
        return false;
    }
    if (length >= 133 && Soi(b, length, 128)) {
        offset += 128;
        photoshop = FindPhotoshop(b, length, 134);
        return true;
    }
    return false;
}

// ---- Pixel type

bool IgcFfJpeg::AdjustPixelType(IrsPixelType& pt)
{
    // The result is one of three types, and true reports a loss of depth or of colour group. CMYK
    // at 8 bits gives false, mono at 16 bits gives BW and true, and a group outside the three
    // gives RGB and true.
    IrsPixelType t = pt;
    if (!t.isPremul())
        t.swapPremul();
    bool lossy = t.depth() > 8;
    Irs::PixelTypeId id;
    switch (t.group()) {
    case Irs::CG_RGB: id = Irs::RGB; break;
    case Irs::CG_CMYK: id = Irs::CMYK; break;
    case Irs::CG_Mono: id = Irs::BW; break;
    default:
        id = Irs::RGB;
        lossy = true;
        break;
    }
    pt = IrsPixelType(id);
    return lossy;
}

// ---- Error exit

void IgcFfJpeg::Error_exit(jpeg_common_struct* cinfo)
{
    // Text and code are both taken before the object is destroyed. libjpeg does not expect this
    // handler to return, and both ways out throw.
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    // The attached manager is released too: after jpeg_destroy nothing else
    // would, and it would keep itself (and its file) for ever.
    int const code = cinfo->err->msg_code;
    IgcJpeg_Destroy(cinfo);
    // A 12-bit (or other non-8-bit) stream is refused at its frame header
    // by turbo's 8-bit build: to the engine that is an unsupported format.
    if (code == JERR_BAD_PRECISION)
        IgcThrow(new IgcFfEx_JpegUnsupported(text, IgcWhere::CreateRaw("IgcFfJpeg", 399)));
    IgcThrow(new IgcFfEx_JpegInternal(text, IgcWhere::CreateRaw("IgcFfJpeg", 399)));
}

// ---- Resolution unit

bool InchesCloserThanCm(IgcFXY dpi)
{
    // Both errors are in dpi, the worse axis counting. At 300 dpi the inch error is 0 and the cm
    // error 0.28 (118 per cm is 299.72), so inches win. At 299.72 dpi it is the reverse. A tie, as
    // at 254, goes to inches.
    double const inchError = std::max(std::fabs(IgcRound(dpi.x) - dpi.x), std::fabs(IgcRound(dpi.y) - dpi.y));
    double const cmError = std::max(std::fabs(IgcRound(dpi.x / 2.54) * 2.54 - dpi.x),
                                    std::fabs(IgcRound(dpi.y / 2.54) * 2.54 - dpi.y));
    return cmError >= inchError;
}

// ---- EXIF thumbnail raster

IrsRasConst ExifRas(IrsRasConst const& ras)
{
    int const w = ras.rect().width();
    int const h = ras.rect().height();
    IgcRect const frame(IgcXY(0, 0), IgcXY(160, 120));
    if (w == 160 && h == 120) {
        if (ras.bufRawConst() && ras.bufRawConst()->pixelTypeId() == Irs::RGB)
            return ras;
        IrsRas copy = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), ras.rect(), 1.0), nullptr, IgcXY(0, 0));
        copy.convertFrom(ras, Irs::DitherNearest);
        return copy;
    }
    IrsRas out = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::RGB), frame, 1.0), nullptr, IgcXY(0, 0));
    IrsRasConst moved = ras;
    // The picture is centred, not scaled: one of 100 x 80 is placed at (30, 20) in the 160 x 120
    // frame.
    moved.pos(IgcXY((160 - w) / 2, (120 - h) / 2));
    out.convertFrom(IgcRectArea(moved.rect()), moved);
    return out;
}

// ---- Tone correction

namespace {

// The curve through its landmarks, straight between them: the identity up
// to 11, 255 from 253 on.
constexpr std::array<unsigned char, 256> MakeSonyLut()
{
    // The x values must rise strictly, since each step divides by their difference.
    constexpr int marks[][2] = {{11, 11},   {12, 13},   {32, 35},   {64, 74},   {96, 114},  {128, 154}, {160, 190},
                                   {192, 220}, {224, 243}, {240, 250}, {248, 253}, {253, 255}, {255, 255}};
    std::array<unsigned char, 256> t{};
    for (int i = 0; i <= 11; ++i)
        t[size_t(i)] = static_cast<unsigned char>(i);
    for (size_t m = 0; m + 1 < std::size(marks); ++m) {
        int const x0 = marks[m][0], y0 = marks[m][1], x1 = marks[m + 1][0], y1 = marks[m + 1][1];
        // Adding half the divisor rounds to nearest. For x = 20 between (12, 13) and (32, 35) it
        // is 13 + (22 * 8 * 2 + 20) / 40 = 13 + 9 = 22. Neighbouring segments agree on the mark
        // they share.
        for (int x = x0; x <= x1; ++x)
            t[size_t(x)] = static_cast<unsigned char>(y0 + ((y1 - y0) * (x - x0) * 2 + (x1 - x0)) / (2 * (x1 - x0)));
    }
    return t;
}

// Turns the raster's rect into buffer coordinates and cuts it to the buffer, so the pixel loop
// cannot leave the store.
IgcRect StoreRect(IrsRasConst const& r, IrsBuf const& b) { return Clip(Moved(r.rect(), r.offset()), b.rdim()); }

}  // namespace

std::array<unsigned char, 256> const SonyJpegLUT = MakeSonyLut();

// Changes the pixels in place, so it must run once per image: a second pass would take 64 to 74
// and then to 87. The pixel type is not checked; the caller must pass 8-bit pixels with at least
// three channels.
void IgcFfJpeg::SonyCorrectGamma(IrsRas const& ras)
{
    if (ras.rect().isEmpty() || !ras.hasBuf())
        return;
    IrsBuf const& b = *ras.bufRawConst();
    IgcRect const a = StoreRect(ras, b);
    if (a.isEmpty())
        return;
    IrsTAccessR<IgcDtBit8Id> acc;
    acc.access(&b, a, a.mn());
    IgcXY const inc = acc.incs();
    for (int64_t y = 0; y < a.height(); ++y) {
        IgcUChar* row = acc.ptr() + std::ptrdiff_t(y) * inc.y;
        for (int64_t x = 0; x < a.width(); ++x) {
            IgcUChar* p = row + std::ptrdiff_t(x) * inc.x;
            // The three channels share one table, so their order does not matter, and a fourth
            // byte is left as it is.
            for (int k = 0; k < 3; ++k)
                p[k] = SonyJpegLUT[p[k]];
        }
    }
    acc.unaccess();
}

// ---- Properties

namespace {
// T is deduced from the fallback, so the fallback's type also selects the item type looked up.
// Writing 0 for 0.0 in a caller would ask for an int item.
template <class T>
T Get(IgcBag const* bag, int key, T const& otherwise)
{
    IgcBagItemT_<T> const* const item = IgcBag::GetAs<T>(bag, key);
    return item ? item->value : otherwise;
}
}  // namespace

int IgcFfJpeg_Quality(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_JpegQuality), 75); }
int IgcFfJpegDataOrder(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_JpegDataOrder), 1); }
bool IgcFfJpeg_IsExif(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_JpegIsExif), false); }
double IgcFfJpeg_ThumbnailScale(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_JpegThumbnailScale), 0.0); }
bool IgcFfJpeg_Sample2H1V(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_JpegSample2H1V), false); }
IgcString IgcFfJpeg_ExifMake(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_JpegExifMake), IgcString("Unknown make"));
}
IgcString IgcFfJpeg_ExifModel(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_JpegExifModel), IgcString("Unknown model"));
}
// Without the item the answer is 1, the EXIF value for an upright picture.
int IgcFfJpeg_ExifOrientation(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_JpegExifOrientation), 1); }
