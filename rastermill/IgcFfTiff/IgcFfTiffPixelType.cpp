// Pixel types of TIFF directories (both ways), alpha and extra samples, the
// strip and sub-tile sizes, and the colour lookup table of palette writes.

#include "IgcFfTiff/IgcFfTiff.h"

#include "Igc/IgcException.h"
#include "IgcFf/IgcFfException.h"
#include "Irs/IrsConfig.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"
#include "Irs/IrsLoopDispatch.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"

#include <cstdio>
#include <memory>

// Maps TIFF tags to pixel types and back, sizes strips, and turns colour rasters into palette
// indexes. For writing, AdjustPixelType first reduces a type to one the tags can express, then
// SetDirFromPixelType writes it; GetPixelTypeFromDir recovers a type from those same tags, so the
// two must change together. The strip and sub-tile sizes follow one shared preferred area.
// convertToCmap looks colours up in a table that the first call builds under a lock and later
// calls reuse.
#define IGC_FFTIFF_WHERE IgcWhere::CreateRaw("IgcFfTiff", __LINE__)

namespace {

unsigned FirstBits(IgcTiffDir const* d) { return d->bitsPerSample_.count() ? d->bitsPerSample_[0] : 1; }

// The type of a family by depth; NoPixelTypeId for a depth it lacks.
Irs::PixelTypeId ByDepth(unsigned bps, Irs::PixelTypeId b8, Irs::PixelTypeId b16, Irs::PixelTypeId f,
                         Irs::PixelTypeId d, bool oneBitAs8 = false)
{
    switch (bps) {
    case 1:
        // tileRead1Bit_ expands each bit to a byte of 0 or 255, so the grey families report 1-bit
        // data as their 8-bit type.
        return oneBitAs8 ? b8 : Irs::NoPixelTypeId;
    case 8:
        return b8;
    case 16:
        return b16;
    case 32:
        return f;
    case 64:
        return d;
    default:
        return Irs::NoPixelTypeId;
    }
}

}  // namespace

IrsPixelType IgcFfTiff::GetPixelTypeFromDir(IgcTiffDir const* dir)
{
    unsigned const spp = dir->samplesPerPixel();
    unsigned const bps = FirstBits(dir);
    unsigned const ph = dir->photometric_.get();
    unsigned const ink = dir->inkSet_.get();
    bool const mask = (dir->newSubfileType_.get() & 4) != 0;
    Irs::PixelTypeId t = Irs::NoPixelTypeId;
    // Palette images count as RGB because the tile read expands the indexes through the colour
    // map; that expansion handles 4- and 8-bit indexes only.
    if (spp == 1 && ph == 3 && (bps == 4 || bps == 8))
        return IrsPixelType(Irs_Config().rgbType());
    // Bit value 4 of NewSubfileType marks a mask. A 1-bit mask has no matte type, so t stays unset
    // and the grey test below types it as WB or BW.
    if (spp == 1 && (ph == 0 || ph == 1) && mask)
        t = ByDepth(bps, Irs::Matte, Irs::Matte16, Irs::MatteF, Irs::MatteD);
    if (t == Irs::NoPixelTypeId && (spp == 1 || spp == 2)) {
        if (ph == 0)
            t = ByDepth(bps, Irs::WB, Irs::WB16, Irs::WBF, Irs::WBD, true);
        else if (ph == 1)
            t = ByDepth(bps, Irs::BW, Irs::BW16, Irs::BWF, Irs::BWD, true);
    } else if (t == Irs::NoPixelTypeId && spp >= 3 && spp <= 10) {
        // Photometric 6, written for JPEG, is typed as RGB too. Four samples without an
        // ExtraSamples tag pass, since extraSampleCount gives 4 - 3 = 1.
        if ((ph == 2 || ph == 6) && (spp == 3 || extraSampleCount(dir) > 0))
            t = ByDepth(bps, Irs::RGB, Irs::RGB16, Irs::RGBF, Irs::RGBD);
        else if (ph == 1)
            t = ByDepth(bps, Irs::BW, Irs::BW16, Irs::BWF, Irs::BWD, true);
        else if (ph == 5 && ink == 1) {
            bool const ds228 = dir->dotRange_.count() >= 2 && dir->dotRange_[0] == 28 && dir->dotRange_[1] == 228;
            t = ds228 && bps == 8 ? Irs::CMYK228 : ByDepth(bps, Irs::CMYK, Irs::CMYK16, Irs::CMYKF, Irs::CMYKD);
        }
    }
    if (t == Irs::NoPixelTypeId) {
        char text[160];
        // Shifting a 32-bit 1 by 32 or more is undefined, so such depths print 0 colours.
        std::snprintf(text, sizeof text, "TIFF format (%d components) (colors=%d) (photometric=%d) (inkset=%d)",
                      int(spp), bps >= 32 ? 0 : int(1u << bps), int(ph), int(ink));
        IgcThrow(new IgcEx_Unsupported(text, IGC_FFTIFF_WHERE));
    }
    return IrsPixelType(t);
}

unsigned IgcFfTiff::extraSampleCount(IgcTiffDir const* dir)
{
    if (dir->extraSamples_.isSet())
        return dir->extraSamples_.count();
    // Signed and 64 bits wide so that a shortfall goes negative instead of wrapping: RGB with 2
    // samples gives -1 and throws below.
    int64_t const spp = dir->samplesPerPixel();
    int64_t n = 0;
    switch (dir->photometric_.get()) {
    case 2:
    case 6:
        n = spp - 3;
        break;
    case 5:
        n = dir->inkSet_.get() == 1 ? spp - 4 : 0;
        break;
    case 0:
    case 1:
    case 3:
        n = spp - 1;
        break;
    default:
        n = 0;
        break;
    }
    if (n < 0)
        IgcThrow(new IgcFfEx_TiffBadSampleCount("", IGC_FFTIFF_WHERE));
    return unsigned(n);
}

bool IgcFfTiff::HasAlpha(IgcTiffDir const* dir)
{
    uint32_t const n = dir->extraSamples_.count();
    if (n == 0)
        return false;
    if (dir->extraSamples_[0] <= 2)
        return true;
    // A broken tag is repaired where it is kept, so later reads agree.
    if (dir->samplesPerPixel() >= n) {
        // Zeros pass the test above, so the next call on this directory returns true without a
        // second warning.
        std::unique_ptr<uint32_t[]> const zeros(new uint32_t[n]());
        const_cast<IgcTiffDir*>(dir)->extraSamples_.setArray(n, zeros.get());
    }
    IgcException::PostWarning(
        new IgcException(IGC_FFTIFF_WHERE, "TiffTag Error : ExtraSamples Tag 338 contains incorrect values"));
    return true;
}

// colorMap_, compression_ and newSubfileType_ are read here, so the caller sets them first. RGB16
// with alpha gives comps 3, bits 16, spp 4 and four BitsPerSample entries of 16; a palette image
// with alpha gives comps 1, bits 8, spp 2.
void IgcFfTiff::SetDirFromPixelType(IgcTiffDir* dir, IrsPixelType const& type, bool alpha, unsigned extraSample)
{
    bool const palette = dir->colorMap_.isSet();
    unsigned const comps = palette ? 1 : unsigned(type.numComps());
    unsigned const bits = palette ? 8 : 1u << type.depthLog2();
    unsigned spp = comps;
    if (alpha) {
        if (extraSample <= 2 && dir->samplesPerPixel() != 0) {
            uint32_t const v = extraSample;
            dir->extraSamples_.setArray(1, &v);
        }
        spp = comps + 1;
    }
    if (spp > 8)
        dir->throwUnsupportedChannels(spp);
    dir->samplesPerPixel_.set(spp);

    int ph = -1;
    bool cmyk = false, ds228 = false;
    switch (type.id()) {
    case Irs::Matte:
    case Irs::Matte1:
    case Irs::Matte2:
    case Irs::Matte4:
    case Irs::Matte16:
    case Irs::MatteF:
    case Irs::MatteD:
    case Irs::WB1:
    case Irs::WB2:
    case Irs::WB4:
    case Irs::WB:
    case Irs::WB16:
    case Irs::WBF:
    case Irs::WBD:
        ph = 0;
        break;
    case Irs::BW1:
    case Irs::BW2:
    case Irs::BW4:
    case Irs::BW:
    case Irs::BW16:
    case Irs::BWF:
    case Irs::BWD:
        ph = 1;
        break;
    case Irs::RGB:
    case Irs::RGB16:
    case Irs::RGBF:
    case Irs::RGBD:
    case Irs::BGR:
    case Irs::xRGB:
    case Irs::xBGR:
    case Irs::BGRx:
        ph = palette ? 3 : dir->compression_.get() == 7 ? 6 : 2;
        break;
    case Irs::CMYK:
    case Irs::CMYK16:
    case Irs::CMYKF:
    case Irs::CMYKD:
        ph = 5;
        cmyk = true;
        break;
    case Irs::CMYK228:
        ph = 5;
        cmyk = ds228 = true;
        break;
    default:
        break;
    }
    // BGR16 and YMCK228 have no case above and would end here, which is why AdjustPixelType has to
    // run first.
    if (ph < 0) {
        char text[160];
        std::snprintf(text, sizeof text, "Unsupported pixel type %s (%d components) (%d bits)", Irs::Str(type.id()),
                      int(comps), int(bits));
        IgcThrow(new IgcEx_Unsupported(text, IGC_FFTIFF_WHERE));
    }
    if (cmyk)
        dir->inkSet_.set(1);
    if (ds228) {
        // GetPixelTypeFromDir tests for exactly this pair; without it the file would read back as
        // plain CMYK.
        uint32_t const range[2] = {28, 228};
        dir->dotRange_.setArray(2, range);
    }
    std::unique_ptr<uint32_t[]> const b(new uint32_t[spp]);
    for (unsigned i = 0; i < spp; ++i)
        b[i] = bits;
    dir->bitsPerSample_.setArray(spp, b.get());
    if (dir->tiff() && dir->tiff()->isByteSwapped() && (bits == 16 || bits == 32))
        dir->setFlag(IgcTiffDir::SwapAfterDecodeFlag, true);
    dir->photometric_.set(unsigned(ph));
    // The OR keeps the reduced-image bit, so a smaller matte level ends at 1 | 4 = 5. Mattes share
    // photometric 0 with the WB types, and this bit tells them apart on reading.
    if (type.group() == Irs::CG_Matte)
        dir->newSubfileType_.set(dir->newSubfileType_.get() | 4);
}

int IgcFfTiff::AdjustPixelType(IrsPixelType& type)
{
    if (!type.isPremul() && Irs::SwapPremulIdOf(type.id()) != Irs::NoPixelTypeId)
        type.swapPremul();
    switch (type.id()) {
    case Irs::BGR:
    case Irs::xRGB:
    case Irs::xBGR:
    case Irs::BGRx:
        type = IrsPixelType(Irs::RGB);
        break;
    case Irs::BGR16:
        type = IrsPixelType(Irs::RGB16);
        break;
    case Irs::YMCK228:
        type = IrsPixelType(Irs::CMYK228);
        break;
    default:
        break;
    }
    return 0;
}

void IgcFfTiff::Test_TileDimPreferredArea(int area) noexcept
{
    if (area >= 1024 && area <= 307200)
        TileDimPreferredArea_ = area;
}

IgcXY IgcFfTiff::SubTile(IgcXY dim)
{
    double const twoA = 2.0 * TileDimPreferredArea_;
    if (double(dim.x) * double(dim.y) < twoA)
        return dim;
    int32_t h = dim.y;
    // Halving only multiples of 4 keeps the height even and a whole fraction of the tile. With a
    // preferred area of 65536, a 512 by 512 tile goes to 256 rows (131072 pixels, still at the
    // limit) and then to 128.
    while (h % 4 == 0 && h > 0 && double(dim.x) * double(h) >= twoA)
        h /= 2;
    return IgcXY(dim.x, h);
}

unsigned IgcFfTiff::ConstrainStrip(IgcXY dim, IgcPow2, unsigned rows)
{
    unsigned const height = unsigned(dim.y);
    if (rows != 0 && rows < height)
        return rows;
    // An empty level keeps the given height, or 2 if there is none; this also keeps zero out of
    // the division below.
    if (dim.x <= 0 || dim.y <= 0)
        return rows ? rows : 2;
    double const A = TileDimPreferredArea_;
    // With a preferred area of 65536, a 1000 by 900 image gives k = 64 and r = 64 rows. A width
    // above half the area gives k = 0 and falls back to 2 rows.
    int64_t const k = int64_t(A / dim.x - 1);
    int64_t r = k > 0 ? (k + 1) / 2 * 2 : 0;
    if (r == 0)
        r = 2;
    // Rounding up gives 15 strips for 900 rows at 64 each; 900 / 15 = 60 then spreads the rows
    // evenly instead of leaving a short last strip.
    int64_t const n = (int64_t(height) + r - 1) / r;
    int64_t h = int64_t(height) / n;
    h = (h + 1) / 2 * 2;
    if (h == 0)
        h = 2;
    // Rounding to even can pass the image: a height of 1 becomes 2 and is cut back to 1.
    return unsigned(std::min<int64_t>(h, height));
}

// ---- The colour lookup table.

void IgcFfTiff::fillCmapLookupTable(unsigned const* colorMap)
{
    // Acquire pairs with the release store at the end, so a thread that sees the pointer also sees
    // the filled table. The table is built once, so calls on one object have to pass the same map.
    if (cmapTable_.load(std::memory_order_acquire))
        return;
    IgcMutexLocker hold(cmapLock_);
    if (cmapTable_.load(std::memory_order_relaxed))
        return;
    std::unique_ptr<unsigned char[]> table(new unsigned char[32768]);
    int red[256], green[256], blue[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = int(colorMap[i] >> 8 & 0xFF);
        green[i] = int(colorMap[256 + i] >> 8 & 0xFF);
        blue[i] = int(colorMap[512 + i] >> 8 & 0xFF);
    }
    for (int b = 0; b < 32; ++b)
        for (int g = 0; g < 32; ++g)
            for (int r = 0; r < 32; ++r) {
                // Each cell spans 8 levels per channel and is matched by its centre: r = 31 covers
                // 248 to 255 and uses 252.
                int const cr = 8 * r + 4, cg = 8 * g + 4, cb = 8 * b + 4;
                // The start value exceeds the largest possible distance, 3 * 255 * 255 = 195075,
                // so entry 0 always replaces it. Later entries must be strictly closer, so
                // duplicates resolve to the lowest index.
                int best = 0, bestD = 1 << 30;
                for (int i = 0; i < 256; ++i) {
                    int const dr = red[i] - cr;
                    int d = dr * dr;
                    if (d >= bestD)
                        continue;
                    int const dg = green[i] - cg;
                    d += dg * dg;
                    if (d >= bestD)
                        continue;
                    int const db = blue[i] - cb;
                    d += db * db;
                    if (d < bestD) {
                        bestD = d;
                        best = i;
                    }
                }
                table[size_t(r + 32 * g + 1024 * b)] = static_cast<unsigned char>(best);
            }
    cmapTable_.store(table.release(), std::memory_order_release);
}

IrsRas IgcFfTiff::convertToCmap(IrsRas const& ras, unsigned const* colorMap)
{
    IrsRas out = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::BW), ras.rect(), ras.scale()), nullptr, IgcXY(0, 0));
    fillCmapLookupTable(colorMap);
    unsigned char const* const table = cmapTable();
    IgcRect const& r = ras.rect();
    if (r.isEmpty())
        return out;
    // Indexes come from three 8-bit samples: any other source (grey, xRGB,
    // 16-bit, ...) is first brought into plain RGB.
    IrsPixelType const have = IrsLoop_detail::Store(ras).pixelType();
    bool const bgr = have == Irs::BGR;
    IrsRasConst src = ras;
    if (have != Irs::RGB && !bgr) {
        IrsRas const rgb = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB), r, ras.scale()), nullptr);
        rgb.convertFrom(ras.bufRawConst()->isEncoded() ? IrsEnsureDecoded(ras, nullptr) : IrsRasConst(ras),
                        Irs::DitherNearest);
        src = rgb;
    }
    IgcFfRowAccess_<IgcDtBit8Id, false> in(src);
    IgcFfRowAccess_<> o(out);
    for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
        IgcUChar const* s = in.row(y);
        IgcUChar* d = o.row(y);
        for (int64_t x = 0; x < r.width(); ++x, s += in.incs().x, d += o.incs().x) {
            // Samples 200, 100, 50 look up 25 + 32 * 12 + 1024 * 6 = 6553, the cell centred on
            // 204, 100, 52. The formula must match the one that fills the table.
            int const red = bgr ? s[2] : s[0], green = s[1], blue = bgr ? s[0] : s[2];
            *d = table[size_t(red / 8 + 32 * (green / 8) + 1024 * (blue / 8))];
        }
    }
    in.done();
    o.done();
    return out;
}
