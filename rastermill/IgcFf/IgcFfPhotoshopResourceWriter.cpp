/*
 * Assembles a Photoshop image resource stream and hands it to writeBuffer_ one block at a time.
 * The sizeof methods work out a block's length without writing, and the write methods emit the
 * same blocks, so the two sides must agree byte for byte. writeResources adds up the sizes before
 * beginWrite_, then writes thumbnail, resolution, paths, alpha data and colour profile in that
 * order, returning the bytes counted. ConvertPathToPhotoshop and AllCurves reshape paths and are
 * not called by the writing methods, so coordinates must already be fractions of the image when a
 * path is stored here.
 */
#include "IgcFf/IgcFfPhotoshopResourceWriter.h"

#include "Igc/IgcException.h"
#include "Igc/IgcNumeric.h"
#include "IgcFf/IgcFfPhotoshopResources.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Ps = IgcFfPhotoshopResources;

namespace {

// The bound also caps a name without a terminator; the fixed header buffers in writePath_ and
// writeClipPathInfo_ are sized from the same NameMax.
int NameLength(IgcPath const& p)
{
    return int(::strnlen(p.name(), IgcPath_body::NameMax));
}

// Stops one short of the array, so a name that fills it without a terminator loses its last
// character.
int AlphaNameLength(alphaChannelParams const& a)
{
    return int(::strnlen(a.name, sizeof a.name - 1));
}

// This pair of values stands for "no display data". Colour space and colour values are not
// consulted, so setting those alone does not produce a display block.
bool AlphaUnset(alphaChannelParams const& a)
{
    return a.colorIndicates == 0 && a.opacity == 101;
}

// Contours and segments of a path.
struct Counts {
    int64_t contours = 0;
    int64_t segments = 0;
    int64_t longest = 0;  // segments of the longest contour
};
// An empty contour still counts as a contour, because writePath_ emits a length record for it.
// len() has to equal the number of linked segments: writePath_ sizes its buffer from these sums,
// then walks the lists.
Counts Count(IgcPath const& p)
{
    Counts c;
    for (IgcContour const* k = p.body()->contours().first(); k != nullptr; k = k->next()) {
        int64_t const n = k->body()->len();
        ++c.contours;
        c.segments += n;
        c.longest = std::max(c.longest, n);
    }
    return c;
}

// A length record counts its subpath's knots in 16 bits.
constexpr int64_t KnotsMax = 0xFFFF;

int64_t PathBlockSize(IgcPath const& p)
{
    if (p.len() == 0)
        return 0;
    Counts const c = Count(p);
    // A longer contour would be written with a wrapped count and read back
    // as another shape: refuse it, before any byte goes out.
    if (c.longest > KnotsMax)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    // The 1 is the fill rule record. Two contours of four segments give 1 + 2 + 8 = 11 records
    // after the header.
    return Ps::HeaderSize(NameLength(p)) + int64_t(Ps::PathRecordSize) * (1 + c.contours + c.segments);
}

// 12 header bytes, a length byte, n name bytes, 4 of flatness and 2 more make n + 19. A
// 4-character name gives 23, rounded to 24; a 13-character one gives 32 and needs no pad.
int64_t ClipInfoSize(int n)
{
    return Ps::Even(int64_t(n) + 19);
}

// A fraction of the image in 8.24, halves going down, kept inside 32 bits.
int32_t Fixed8_24(double v)
{
    double const r = IgcRound(v * Ps::PathUnit);
    // False for NaN alone, which becomes 0. This and the two range tests must precede the cast,
    // since converting such a double to int32_t is undefined.
    if (!(r == r))
        return 0;
    if (r >= double(INT32_MAX))
        return INT32_MAX;
    if (r <= double(INT32_MIN))
        return INT32_MIN;
    return int32_t(r);
}

// The points go in as incoming control, anchor, outgoing control, with y before x in each. They
// fill bytes 2 to 25, and the selector must fit the single byte at 1.
void PutKnot(unsigned char* rec, int selector, IgcFXY pre, IgcFXY anchor, IgcFXY post)
{
    std::memset(rec, 0, Ps::PathRecordSize);
    rec[1] = static_cast<unsigned char>(selector);
    IgcFXY const pts[3] = {pre, anchor, post};
    for (int j = 0; j < 3; ++j) {
        Ps::Put32(rec + 2 + 8 * j, uint32_t(Fixed8_24(pts[j].y)));
        Ps::Put32(rec + 6 + 8 * j, uint32_t(Fixed8_24(pts[j].x)));
    }
}

// Tests the upper end alone, so the argument has to be a size that is not negative.
int Narrow(int64_t n)
{
    if (n > INT_MAX)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    return int(n);
}

}  // namespace

IgcFfPhotoshopResourceWriter::IgcFfPhotoshopResourceWriter() = default;

IgcFfPhotoshopResourceWriter::IgcFfPhotoshopResourceWriter(IgcPath const& clippingPath) : clipPath(clippingPath) {}

IgcFfPhotoshopResourceWriter::~IgcFfPhotoshopResourceWriter() = default;

void IgcFfPhotoshopResourceWriter::Fill4ByteInt(unsigned char* p, int v) noexcept
{
    Ps::Put32(p, uint32_t(v));
}

// ---- Sizes --------------------------------------------------------------------

bool IgcFfPhotoshopResourceWriter::hasThumbnail_() const
{
    // Both parts are needed: the raster supplies width and height, the JPEG supplies the data.
    return thumbnailRas.hasBuf() && !thumbnailJpeg.isNull();
}

// Gives the clipping path a name that is neither empty nor shared with an embedded path, since the
// clip info block refers to the path by name. sizeofClippath and writeResources each call this and
// must get the same answer, so the paths may not change between sizing and writing.
IgcPath IgcFfPhotoshopResourceWriter::namedClipPath_() const
{
    auto taken = [&](std::string const& name) {
        // Empty paths are not written, so their names stay free.
        for (IgcPath const& p : embeddedPaths)
            if (p.len() != 0 && name == std::string(p.name(), size_t(NameLength(p))))
                return true;
        return false;
    };
    std::string const own(clipPath.name(), size_t(NameLength(clipPath)));
    if (!own.empty() && !taken(own))
        return clipPath;
    std::string name = "Clipping Path";
    // With an embedded "Clipping Path" present, an unnamed clip becomes "Clipping Path 2". The
    // search ends because the embedded paths are finite in number.
    for (int k = 2; taken(name); ++k)
        name = "Clipping Path " + std::to_string(k);
    IgcPath named = clipPath;
    named.name(name.c_str());
    return named;
}

int IgcFfPhotoshopResourceWriter::sizeofClippath() const
{
    if (clipPath.len() == 0)
        return 0;
    IgcPath const clip = namedClipPath_();
    // Two blocks: the path's records and the info block that names it.
    return Narrow(PathBlockSize(clip) + ClipInfoSize(NameLength(clip)));
}

int IgcFfPhotoshopResourceWriter::sizeofEmbededpath(int i) const
{
    if (i < 0 || i >= EmbeddedPathMax)
        return 0;
    return Narrow(PathBlockSize(embeddedPaths[i]));
}

int IgcFfPhotoshopResourceWriter::sizeofDpi() const
{
    // One non-zero axis is enough for the block to be written, with the other axis stored as it
    // is.
    return dpi.x != 0 || dpi.y != 0 ? 12 + Ps::ResolutionSize : 0;
}

int IgcFfPhotoshopResourceWriter::sizeofThumbnail() const
{
    if (!hasThumbnail_())
        return 0;
    return Narrow(12 + Ps::ThumbnailHeaderSize + Ps::Even(int64_t(thumbnailJpeg->bytes())));
}

int IgcFfPhotoshopResourceWriter::sizeofAlphaChannelParameters() const
{
    int const n = AlphaNameLength(alphaParams);
    int size = 0;
    // The name goes out twice. The byte version takes 12 + 1 + n, made even; the two-byte version
    // takes 12 + 4 + 2n + 2. For n = 5 that is 18 + 28 = 46.
    if (n > 0)
        size += Ps::Even(n + 13) + 2 * n + 18;
    if (!AlphaUnset(alphaParams))
        size += 12 + Ps::AlphaDisplaySize;
    return size;
}

int IgcFfPhotoshopResourceWriter::sizeofColorProfile() const
{
    if (colorProfile.isNull())
        return 0;
    return Narrow(12 + Ps::Even(int64_t(colorProfile->bytes())));
}

int64_t IgcFfPhotoshopResourceWriter::sizeofResources64_() const
{
    // Widening the first operand makes the whole sum 64-bit, so blocks that fit an int one by one
    // cannot overflow together.
    int64_t size = int64_t(sizeofThumbnail()) + sizeofDpi() + sizeofClippath() + sizeofAlphaChannelParameters() +
                   sizeofColorProfile();
    for (int i = 0; i < EmbeddedPathMax; ++i)
        size += sizeofEmbededpath(i);
    return size;
}

int IgcFfPhotoshopResourceWriter::sizeofResources() const
{
    return Narrow(sizeofResources64_());
}

// ---- Writing ------------------------------------------------------------------

int IgcFfPhotoshopResourceWriter::pad_()
{
    static constexpr unsigned char Zero = 0;
    return writeBuffer_(1, &Zero);
}

int IgcFfPhotoshopResourceWriter::writeResources()
{
    // Sizes first: a stream too long for its length fields fails before any
    // byte goes out.
    (void)sizeofResources();
    int out = beginWrite_();
    if (hasThumbnail_())
        out += writeThumbnail_();
    if (sizeofDpi() != 0)
        out += writeDpi_();
    // Ids run on without gaps: an empty path uses none. With a clip, an empty first embedded path
    // and a filled second one, the second gets IdPathFirst + 1.
    int id = Ps::IdPathFirst;
    if (clipPath.len() != 0) {
        // One copy serves both blocks, so the name in the info block matches the name on the path.
        IgcPath const clip = namedClipPath_();
        out += writePath_(clip, id++);
        out += writeClipPathInfo_(clip);
    }
    for (IgcPath const& p : embeddedPaths)
        if (p.len() != 0)
            out += writePath_(p, id++);
    // Needs no test here, as it writes nothing and returns 0 when there is neither a name nor
    // display data.
    out += writeAlphaChannelParameters_();
    if (!colorProfile.isNull())
        out += writeColorProfile_();
    out += endWrite_();
    return out;
}

int IgcFfPhotoshopResourceWriter::writeThumbnail_()
{
    int const jpegBytes = thumbnailJpeg->bytes();
    unsigned char h[12 + Ps::ThumbnailHeaderSize];
    Ps::PutHeader(h, Ps::IdThumbnailOld, nullptr, 0, uint32_t(sizeofThumbnail() - 12));
    IgcRect const& r = thumbnailRas.rect();
    int64_t const width = r.width();
    int64_t const height = r.height();
    // Three bytes a pixel, rounded up to a multiple of 4: width 5 gives 15, then (14 / 4 + 1) * 4
    // = 16. A width of 0 gives 0.
    int64_t const rowBytes = 3 * width <= 0 ? 0 : ((3 * width - 1) / 4 + 1) * 4;
    unsigned char* t = h + 12;
    Fill4ByteInt(t, 1);
    Fill4ByteInt(t + 4, int(uint32_t(width)));
    Fill4ByteInt(t + 8, int(uint32_t(height)));
    Fill4ByteInt(t + 12, int(uint32_t(rowBytes)));
    Fill4ByteInt(t + 16, int(uint32_t(rowBytes * height)));
    Fill4ByteInt(t + 20, jpegBytes);
    Ps::Put16(t + 24, 24);
    Ps::Put16(t + 26, 1);
    int out = writeBuffer_(int(sizeof h), h);
    out += writeBuffer_(jpegBytes, thumbnailJpeg->bufConst());
    if (jpegBytes % 2 != 0)
        out += pad_();
    return out;
}

int IgcFfPhotoshopResourceWriter::writeDpi_()
{
    unsigned char b[12 + Ps::ResolutionSize];
    // The buffer is not cleared, so the six fields below must cover it completely: 4 + 2 + 2,
    // twice, is the 16 bytes ResolutionSize has to equal.
    unsigned char* d = b + Ps::PutHeader(b, Ps::IdResolution, nullptr, 0, Ps::ResolutionSize);
    Ps::PutFixed16_16(d, dpi.x);
    Ps::Put16(d + 4, 1);
    Ps::Put16(d + 6, 1);
    Ps::PutFixed16_16(d + 8, dpi.y);
    Ps::Put16(d + 12, 1);
    Ps::Put16(d + 14, 1);
    return writeBuffer_(int(sizeof b), b);
}

// The records of one path: the fill rule record, then per contour its
// length record and one knot per segment, each knot anchored at its
// segment's start. R, the control point that runs into the next knot, starts
// from the contour's last segment, whose end is the first knot's anchor.
int IgcFfPhotoshopResourceWriter::writePath_(IgcPath const& path, int id)
{
    Counts const c = Count(path);
    int const records = Narrow(1 + c.contours + c.segments);
    int const n = NameLength(path);
    // Signature 4, id 2, length 1, the name, a possible pad and size 4 come to at most NameMax +
    // 12.
    unsigned char h[IgcPath_body::NameMax + 12];
    int const headerBytes =
        Ps::PutHeader(h, id, path.name(), n, uint32_t(Narrow(int64_t(records) * Ps::PathRecordSize)));

    // Zero filling matters: the fill rule and length records set just a few of their bytes.
    std::vector<unsigned char> recs(size_t(records) * Ps::PathRecordSize, 0);
    unsigned char* rec = recs.data();
    rec[1] = Ps::SelFillRule;
    rec += Ps::PathRecordSize;
    for (IgcContour const* k = path.body()->contours().first(); k != nullptr; k = k->next()) {
        IgcContour_body const* const body = k->body();
        bool const closed = body->closed();
        rec[1] = static_cast<unsigned char>(closed ? Ps::SelClosedLength : Ps::SelOpenLength);
        // The count fits 16 bits because writeResources has already run PathBlockSize, which
        // throws for longer contours.
        Ps::Put16(rec + 2, unsigned(body->len()));
        rec += Ps::PathRecordSize;
        IgcContourSegment const* const last = body->segments().last();
        // An empty contour keeps its length record, with a count of 0 and no knots.
        if (last == nullptr)
            continue;
        IgcFXY run = last->type() == 1 ? last->pointFirst() : last->point2();
        for (IgcContourSegment const* s = body->segments().first(); s != nullptr; s = s->next()) {
            IgcFXY const start = s->pointFirst();
            if (s->type() == 1) {
                PutKnot(rec, closed ? Ps::SelClosedKnotLinear : Ps::SelOpenKnotLinear, start, start, start);
                run = start;
            } else {
                // For a line A to B followed by a curve from B with controls C and D, the knot at
                // B holds A, B, C, and D is carried to the next knot. A line hands on its own
                // start, which still traces a straight segment as a cubic.
                PutKnot(rec, closed ? Ps::SelClosedKnotCurve : Ps::SelOpenKnotCurve, run, start, s->point1());
                run = s->point2();
            }
            rec += Ps::PathRecordSize;
        }
    }
    int const out = writeBuffer_(headerBytes, h);
    return out + writeBuffer_(int(recs.size()), recs.data());
}

int IgcFfPhotoshopResourceWriter::writeClipPathInfo_(IgcPath const& clip)
{
    int const n = NameLength(clip);
    unsigned char b[12 + 1 + IgcPath_body::NameMax + 6 + 1];
    unsigned char* d = b + Ps::PutHeader(b, Ps::IdClipPathInfo, nullptr, 0, uint32_t(n + 7));
    *d++ = static_cast<unsigned char>(n);
    std::memcpy(d, clip.name(), size_t(n));
    d += n;
    Ps::PutFlatness(d, clipFlatness);
    Ps::Put16(d + 4, 1);
    d += 6;
    // The pad is written but not counted in the length field, which stays n + 7.
    if ((n + 19) % 2 != 0)
        *d++ = 0;
    return writeBuffer_(int(d - b), b);
}

int IgcFfPhotoshopResourceWriter::writeAlphaChannelParameters_()
{
    int const n = AlphaNameLength(alphaParams);
    int out = 0;
    if (n > 0) {
        unsigned char names[12 + 1 + sizeof alphaParams.name];
        unsigned char* d = names + Ps::PutHeader(names, Ps::IdAlphaNames, nullptr, 0, uint32_t(n + 1));
        *d++ = static_cast<unsigned char>(n);
        std::memcpy(d, alphaParams.name, size_t(n));
        out += writeBuffer_(n + 13, names);
        if ((n + 13) % 2 != 0)
            out += pad_();

        unsigned char wide[12 + 4 + 2 * sizeof alphaParams.name + 2];
        d = wide + Ps::PutHeader(wide, Ps::IdAlphaNamesUnicode, nullptr, 0, uint32_t(2 * (n + 3)));
        // The count includes the two-byte terminator, hence n + 1; the block's size is 4 + 2n + 2
        // = 2 * (n + 3), always even, so no pad follows.
        Ps::Put32(d, uint32_t(n + 1));
        d += 4;
        // Each name byte gets a zero high byte, so it is stored as the code point of the same
        // value.
        for (int i = 0; i < n; ++i) {
            *d++ = 0;
            *d++ = static_cast<unsigned char>(alphaParams.name[i]);
        }
        *d++ = 0;
        *d++ = 0;
        out += writeBuffer_(int(d - wide), wide);
    }
    if (!AlphaUnset(alphaParams)) {
        unsigned char b[12 + Ps::AlphaDisplaySize];
        unsigned char* d = b + Ps::PutHeader(b, Ps::IdAlphaDisplay, nullptr, 0, Ps::AlphaDisplaySize);
        Ps::Put16(d, unsigned(uint16_t(alphaParams.colorSpace)));
        for (int i = 0; i < 4; ++i)
            Ps::Put16(d + 2 + 2 * i, alphaParams.color[i]);
        Ps::Put16(d + 10, alphaParams.opacity);
        d[12] = static_cast<unsigned char>(Ps::IndicatorToFile(alphaParams.colorIndicates));
        d[13] = 0;
        out += writeBuffer_(int(sizeof b), b);
    }
    return out;
}

int IgcFfPhotoshopResourceWriter::writeColorProfile_()
{
    int const bytes = colorProfile->bytes();
    unsigned char h[12];
    Ps::PutHeader(h, Ps::IdIccProfile, nullptr, 0, uint32_t(bytes));
    int out = writeBuffer_(12, h);
    out += writeBuffer_(bytes, colorProfile->bufConst());
    // The header carries the profile's true length; the pad exists to start the next block on an
    // even offset.
    if (bytes % 2 != 0)
        out += pad_();
    return out;
}

// ---- Path conversion ------------------------------------------------------------

IgcPath IgcFfPhotoshopResourceWriter::ConvertPathToPhotoshop(IgcPath const& path, int width, int height)
{
    // Guards the two divisions below.
    if (width < 1 || height < 1)
        IgcThrow(new IgcEx_LogicError("Photoshop paths need an image of at least one pixel", IGC_WHERE));
    // Turns pixels into fractions of the image: at width 200, x = 50 becomes 0.25, the form
    // Fixed8_24 expects.
    IgcMat3x2 const m(1.0 / width, 0, 0, 1.0 / height, 0, 0);
    if (m.isIdentity())
        return path;
    return path * m;
}

// Rebuilds the path with curves alone, leaving out contours without segments. The result is a new
// path, and the source's name is not carried over.
IgcPath IgcFfPhotoshopResourceWriter::AllCurves(IgcPath const& path)
{
    IgcPath out;
    for (IgcContour const* k = path.body()->contours().first(); k != nullptr; k = k->next()) {
        IgcContour_body const* const body = k->body();
        IgcContourSegment const* s = body->segments().first();
        if (s == nullptr)
            continue;
        out.moveto(s->pointFirst());
        for (; s != nullptr; s = s->next()) {
            IgcFXY const end = s->pointLast();
            // Both controls sit on the end point, so the curve runs along the same straight line.
            if (s->type() == 1)
                out.curveto(end, end, end);
            else
                out.curveto(s->point1(), s->point2(), end);
        }
        if (body->closed()) {
            // closepath would add a line back; make it a curve too.
            IgcFXY const start = body->segments().first()->pointFirst();
            if (!(body->pointLast() == start))
                out.curveto(start, start, start);
            out.closepath();
        }
    }
    return out;
}
