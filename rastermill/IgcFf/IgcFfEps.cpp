// The EPS format class: the property accessors, the plate file names, the
// quick test, the stored pixel types, the JPEG qualities and the content
// checksum.

#include "IgcFf/IgcFfEps.h"

#include "Igc/IgcKey.h"
#include "IgcFf/detail/IgcFfRowAccess_.h"

#include <algorithm>
#include <cstdint>

#include <cstring>

namespace {

// Reads EPS settings from a property bag, with a default for each one the bag lacks, and holds
// smaller steps of EPS handling: recognising a file by its first bytes, choosing the stored pixel
// type, naming plate files and computing a content checksum. Crc16 goes through the file with a
// line reader and uses the layout parsers to tell text from binary data. CombineRgbAndGray and
// CombineCmykAndGray share Combine, which checks its rasters and then lays the colour and grey
// planes end to end within each destination row.
template <class T>
T Get(IgcBag const* bag, int key, T const& otherwise)
{
    // The value is returned by copy, so the result does not depend on how long the bag lives.
    IgcBagItemT_<T> const* const item = IgcBag::GetAs<T>(bag, key);
    return item ? item->value : otherwise;
}

}  // namespace

// ---- Accessors.

int IgcFfEps_Encoding(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsEncoding), int(IgcFfEpsImageData::Hex)); }
IgcFXY IgcFfEps_LowerLeft(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsLowerLeft), IgcFXY(0.0, 0.0)); }
IgcString IgcFfEps_Title(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsTitle), IgcString()); }
IgcString IgcFfEps_Creator(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsCreator), IgcString()); }
bool IgcFfEps_IsDcs(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsIsDcs), false); }
IgcPow2 IgcFfEps_DownSampleScale(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(1));
}
bool IgcFfEps_HasTiffPreview(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsHasTiffPreview), false); }
double IgcFfEps_TiffScale(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsTiffScale), 2.0); }
bool IgcFfEps_WriteLikePhotoshop(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsWriteLikePhotoshop), false);
}
bool IgcFfEps_UseSepNames(IgcBag const* bag) { return Get(bag, IGC_KEY_ID(IgcKey_EpsUseSeparationNames), false); }
IgcString IgcFfEps_CyanSeparation(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsCyanSeparation), IgcString());
}
IgcString IgcFfEps_MagentaSeparation(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsMagentaSeparation), IgcString());
}
IgcString IgcFfEps_YellowSeparation(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsYellowSeparation), IgcString());
}
IgcString IgcFfEps_BlackSeparation(IgcBag const* bag)
{
    return Get(bag, IGC_KEY_ID(IgcKey_EpsBlackSeparation), IgcString());
}

// ---- IgcFfEps.

IgcFfEps::IgcFfEps() = default;
IgcFfEps::IgcFfEps(IgcFfEps const& other) : IgcFfBase(other), IgcEndian(), endianFlag_(other.endianFlag_) {}
IgcFfEps::~IgcFfEps() = default;

// Any encoding without a case gives 75, so the result does not show whether the encoding is a JPEG
// one at all.
int IgcFfEps::Quality(int encoding) noexcept
{
    switch (encoding) {
    case IgcFfEpsImageData::Jpeg85:
        return 85;
    case IgcFfEpsImageData::Jpeg95:
        return 95;
    case IgcFfEpsImageData::Jpeg100:
        return 100;
    default:
        return 75;
    }
}

// Replaces a trailing ".eps", in either case, with suffix, or appends suffix when there is none:
// with ".C", "a.EPS" becomes "a.C" and "a.tif" becomes "a.tif.C". The work is done in place, so
// name needs room for its own text, the suffix and the terminator. The result points at the suffix
// within name.
char* IgcFfEps_SeparationFilename(char* name, char const* suffix)
{
    size_t const n = std::strlen(name);
    char* at = name + n;
    // Keeps the four-character tail inside the string; a shorter name just gets the suffix
    // appended.
    if (n > 3) {
        char const* const tail = name + n - 4;
        auto is = [](char c, char lower) { return c == lower || c == lower - ('a' - 'A'); };
        if (tail[0] == '.' && is(tail[1], 'e') && is(tail[2], 'p') && is(tail[3], 's'))
            at = name + n - 4;
    }
    std::strcpy(at, suffix);
    return at;
}

// Accepts either the binary header's magic or the PsAdobe text at the very start of the file. A
// null file or a failed read gives false instead of an exception.
bool IgcFfEps::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    try {
        if (!file)
            return false;
        constexpr int Want = IgcFfEpsLayout::Length(IgcFfEpsLayout::PsAdobe);
        // Only what the file holds is read and compared: a short file can
        // pass by its magic alone.
        int const n = int(std::min<unsigned>(file->length(), Want));
        unsigned char head[Want] = {};
        if (n > 0)
            file->read(head, n, 0);
        if (n >= 4 && IgcFfEpsHeader::HasMagic(head))
            return true;
        // The text must be there in full, so a file shorter than it fails here.
        return n == Want && std::memcmp(head, IgcFfEpsLayout::PsAdobe, size_t(Want)) == 0;
    } catch (IgcException* e) {
        IgcAdopt(e);
        return false;
    }
}

// Replaces type with the 8-bit type to store and returns whether the change loses anything. A CMYK
// type of depth 16 becomes Irs::CMYK and gives true; one of depth 8 gives false.
bool IgcFfEps::AdjustPixelType(IrsPixelType& type)
{
    Irs::PixelTypeId const id = type.id();
    // An id outside the table has no descriptor: colour is lost either way.
    if (id <= Irs::NoPixelTypeId || id >= Irs::MaxPixelTypeId) {
        type = Irs::RGB;
        return true;
    }
    bool lost = type.depth() > 8;
    switch (type.group()) {
    case Irs::CG_RGB:
        type = Irs::RGB;
        break;
    case Irs::CG_CMYK:
        type = Irs::CMYK;
        break;
    case Irs::CG_Mono:
        type = Irs::BW;
        break;
    default:
        type = Irs::RGB;
        // Groups without a case are stored as RGB and count as a loss at any depth.
        lost = true;
        break;
    }
    return lost;
}

// Folds each text line without its line end, as readLine drops it. A negative end means the end of
// the file, and start and end are both file offsets because the reader is opened at 0.
unsigned IgcFfEps::Crc16(IgcSmartPointer<IgcFileRaw> const& file, TestImageFormat format, unsigned start, int end)
{
    using namespace IgcFfEpsLayout;
    IgcSmartPointer<IgcFfEpsFileReader__> reader(new IgcFfEpsFileReader__(file, 0, 1024));
    int64_t const stop = end < 0 ? int64_t(file->length()) : int64_t(end);
    unsigned crc = 0;
    // The caller's format is a first assumption; an ImageData line met on the way replaces it.
    bool binary = format == Binary;
    char line[LineMax + 1];
    unsigned pos = start;
    auto fold = [&crc](void const* data, int n) { crc = IgcCRC16(data, n, crc); };

    // The third line is the creation date of a written file: left out, so
    // two writes of one image give one checksum.
    for (int i = 0; i < 3; ++i) {
        // These three lines are read whatever stop is, and a file that ends before them makes
        // readLine throw.
        int const n = reader->readLine(&pos, line, LineMax);
        if (i < 2)
            fold(line, n);
    }
    // The limit is tested between lines, so a line that starts before stop is folded whole.
    while (int64_t(pos) < stop) {
        int const n = reader->readLine(&pos, line, LineMax);
        bool const beginBinary = Begins(line, BeginBinary);
        if (!beginBinary)
            fold(line, n);
        if (Begins(line, ImageData)) {
            IgcFfEpsImageData d;
            binary = IgcFfEpsImageData::ParseNumbers(line, d) && d.encoding == IgcFfEpsImageData::Binary;
        }
        long long count = 0;
        // For other encodings the data is left to the line reader as text. The count is set when
        // the parse succeeds.
        if (beginBinary && binary && ParseBeginBinary(line, count)) {
            // The count covers the start string line too, which the line
            // read after the data then begins with its last byte.
            for (long long k = 1; k < count; ++k) {
                // Raw bytes go in one by one, since readLine would drop any CR or LF among them. A
                // count of 1001 folds 1000 bytes; a count of 1 or less folds none.
                unsigned char const b = reader->byteAt(pos);
                fold(&b, 1);
                ++pos;
            }
        }
    }
    return crc;
}

// ---- Row-planar combination.

namespace {

void RequirePacked8(IrsRasConst const& ras, int comps, char const* what)
{
    // Tested first, because the next step dereferences the buffer.
    if (!ras.hasBuf())
        IgcThrow(new IgcEx_LogicError(what, IGC_WHERE));
    IrsPixelType const t = ras.bufRawConst()->pixelType();
    if (t.datatype() != IgcDtBit8Id || t.numComps() != comps)
        IgcThrow(new IgcEx_LogicError(what, IGC_WHERE));
}

// The colour strip's c components then the grey, each a run of the width.
void Combine(IrsRas const& dst, IrsRasConst const& color, IrsRasConst const& gray, int c)
{
    // With c + 1 components, a destination row has exactly room for c colour planes and one grey
    // plane of the width.
    RequirePacked8(dst, c + 1, "Planar combination needs an 8-bit destination of colour and grey planes");
    RequirePacked8(color, c, "Planar combination needs an 8-bit colour strip");
    RequirePacked8(gray, 1, "Planar combination needs an 8-bit grey strip");
    IgcRect const& r = dst.rect();
    if (r.isEmpty())
        return;
    IgcXY const size(r.width(), r.height());
    // The strips must cover the destination's size; reading past them
    // would read past their stores.
    if (color.rect().width() < size.x || color.rect().height() < size.y || gray.rect().width() < size.x ||
        gray.rect().height() < size.y)
        IgcThrow(new IgcEx_LogicError("Planar combination of strips smaller than the destination", IGC_WHERE));
    // Each strip is read from its own top left corner, so its position need not match the
    // destination's; any extra width or height is ignored.
    IgcRect const cr(color.rect().mn(), color.rect().mn() + size);
    IgcRect const gr(gray.rect().mn(), gray.rect().mn() + size);
    IgcFfRowAccess_<IgcDtBit8Id, true> d(dst, r);
    IgcFfRowAccess_<IgcDtBit8Id, false> s(color, cr);
    IgcFfRowAccess_<IgcDtBit8Id, false> g(gray, gr);
    int64_t const w = size.x;
    for (int64_t y = 0; y < size.y; ++y) {
        IgcUChar* q = d.row(r.mn().y + y);
        IgcUChar const* p = s.row(cr.mn().y + y);
        IgcUChar const* k = g.row(gr.mn().y + y);
        int const dx = d.incs().x, sx = s.incs().x, gx = g.incs().x;
        // Increments are honoured, so a store with padding still reads right;
        // the destination's planes are its pixels laid end to end.
        for (int64_t x = 0; x < w; ++x) {
            for (int i = 0; i < c; ++i) {
                // at is the byte's place in the row of planes, then split into pixel and
                // component. With w 4, c 3, x 1 and i 2 it is 9, which is component 1 of pixel 2.
                int64_t const at = int64_t(i) * w + x;
                q[(at / (c + 1)) * dx + at % (c + 1)] = p[x * sx + i];
            }
            // The grey plane follows the last colour plane: for the same w, c and x, at is 13,
            // component 1 of pixel 3.
            int64_t const at = int64_t(c) * w + x;
            q[(at / (c + 1)) * dx + at % (c + 1)] = k[x * gx];
        }
    }
    d.done();
    s.done();
    g.done();
}

}  // namespace

// The destination needs four 8-bit components; they serve as plain storage for the planes,
// whatever its type calls them.
void CombineRgbAndGray(IrsRas const& dst, IrsRasConst const& rgb, IrsRasConst const& gray)
{
    Combine(dst, rgb, gray, 3);
}

// As above with four colour planes, so the destination needs five components.
void CombineCmykAndGray(IrsRas const& dst, IrsRasConst const& cmyk, IrsRasConst const& gray)
{
    Combine(dst, cmyk, gray, 4);
}
