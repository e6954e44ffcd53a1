// Creating a TIFF file: one directory per resolution level, from the largest
// wanted down to the smallest, each with its geometry, compression and the
// tags of the pixel type; directory 0 also gets the Photoshop resources.
// No pixel data is written here: tiles come later through tileWrite.

#include "IgcFfTiff/IgcFfTiff.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfException.h"
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsCreate.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <vector>

// Turns a property bag into the directories of a new TIFF. create settles the pixel type before
// the loop, since every directory is tagged from that one type, then halves the image rectangle
// from level to level until one tile or one short strip is enough or minScale is reached. Tag
// order inside the loop matters, because SetDirFromPixelType reads tags set just before it. After
// the levels are laid out, init_ runs, then writePhotoshopResources, which needs directory 0 and
// the image size; freeze_ closes the sequence.
#define IGC_FFTIFF_WHERE IgcWhere::CreateRaw("IgcFfTiff", __LINE__)

namespace {

template <class Item, class T>
void Put(IgcBag* bag, int key, T const& v)
{
    bag->set(new Item(key, v));
}

// Compression 7 stores 8-bit samples only.
IrsPixelType EightBitOfGroup(IrsPixelType const& t)
{
    if (t.datatype() == IgcDtBit8Id)
        return t;
    switch (t.group()) {
    case Irs::CG_Mono:
        return IrsPixelType(Irs::BW);
    case Irs::CG_RGB:
        return IrsPixelType(Irs::RGB);
    case Irs::CG_CMYK:
        return IrsPixelType(Irs::CMYK);
    default:
        return t;
    }
}

// 768 values, TIFF order (all reds, all greens, all blues), from the colour
// map cloned as RGB16U; entries past its pixels stay black.
std::vector<uint32_t> ColorMapValues(IrsRas const& cm16)
{
    std::vector<uint32_t> v(768, 0);
    IgcRect const& r = cm16.rect();
    IgcFfRowAccess_<IgcDtBit16Id, false> in(cm16);
    int k = 0;
    for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
        IgcUShort const* p = in.row(y);
        // k runs on across rows, so a 16 by 16 map fills the same 256 slots as a 256 by 1 map. The
        // bound on k keeps the highest index at 512 + 255 = 767.
        for (int64_t x = 0; x < r.width() && k < 256; ++x, p += in.incs().x, ++k) {
            v[size_t(k)] = p[0];
            v[size_t(256 + k)] = p[1];
            v[size_t(512 + k)] = p[2];
        }
    }
    in.done();
    return v;
}

bool DefaultAlphaParams(alphaChannelParams const& a)
{
    return a.name[0] == 0 && a.colorIndicates == 0 && a.opacity == 101;
}

}  // namespace

void IgcFfTiff::create(IgcFileRaw* file, IgcBag const* props, int offset)
{
    // 1. The caller's properties.
    IgcXY const dimension = IgcFf_Dim_(props);
    IrsPixelType type = IgcFf_PixelType_(props);
    // Kept apart from type, which is narrowed below; its colour group later decides whether the
    // ICC profile still fits.
    IrsPixelType const original = IgcFf_Orig_PixelType_(props);
    IgcFXY const dpi = IgcFf_Dpi_(props);
    IrsRas const cmap = IgcFf_ColorMap_(props);
    IgcPow2 const minScale = IgcFfTiff_MinScale(props);
    IgcPow2 const maxScale = IgcFfTiff_MaxScale(props);
    IgcXY const tileDim = IgcFfTiff_TileDim(props);
    int const compression = IgcFfTiff_Compression(props);
    int const quality = IgcFfTiff_JpegQuality(props);
    bool const tiled = IgcFfTiff_IsTiled(props, tileDim);
    bool const includeTables = IgcFfTiff_JpegTilesIncludeTables(props);
    IgcSmartPointer<IgcBufBase> const icc = IgcFfTiff_IccProfile(props);
    unsigned const extraSample = unsigned(IgcFf_TiffExtraSample_(props));
    bool const preallocate = IgcFfTiff_Preallocate(props, compression);
    // JPEG tiles are encoded from the colour samples only: an alpha sample in
    // the directory would leave every tile one sample short.
    bool const alpha = IgcFf_DoAlpha_(props) && compression != 7;

    // 2 and 3. Flags and the creation settings.
    setDoAlpha(alpha);
    setHasAlpha(alpha);
    IgcBag* const bag = bag_.get();
    Put<IgcBagItem_bool>(bag, IGC_KEY_ID(IgcKey_TiffPreallocate), preallocate);
    Put<IgcBagItem_IgcPow2>(bag, IGC_KEY_ID(IgcKey_TiffMinScale), minScale);
    Put<IgcBagItem_IgcPow2>(bag, IGC_KEY_ID(IgcKey_TiffMaxScale), maxScale);
    Put<IgcBagItem_IgcXY>(bag, IGC_KEY_ID(IgcKey_TiffTileDim), tileDim);
    Put<IgcBagItem_int>(bag, IGC_KEY_ID(IgcKey_TiffCompression), compression);
    maxScale_ = maxScale;

    // 4. The pixel type of every directory.
    AdjustPixelType(type);
    if (compression == 7)
        type = EightBitOfGroup(type);
    setPixelType(type);

    // 5 and 6. The stream and its writer settings.
    attach_(file);
    tiff_ = IgcTiff::Create(rawFile_, offset, false);
    if (compression == 1)
        tiff_->tileAlign(8192);
    if (compression == 7) {
        tiff_->jpegCompressionQuality(quality);
        tiff_->jpegTilesIncludeTables(includeTables);
    }

    // 7. The colour map.
    std::vector<uint32_t> mapValues;
    if (cmap.hasBuf()) {
        IgcRect const& r = cmap.rect();
        if (r.mn() != IgcXY(0, 0))
            IgcThrow(new IgcFfEx_TiffBadColormap("Invalid dimensions", IGC_FFTIFF_WHERE));
        // The product is taken in 64 bits so that huge sides cannot overflow and slip under the
        // limit. 256 by 1 passes, 257 by 1 throws.
        if (int64_t(r.width()) * r.height() > 256)
            IgcThrow(new IgcFfEx_TiffBadColormap("Too many entries", IGC_FFTIFF_WHERE));
        IrsRas const cm16 = IrsCreateStandard(IrsSpec(IrsPixelType(Irs::RGB16U), r, 1.0), nullptr);
        cm16.convertFrom(cmap, Irs::DitherNearest);
        mapValues = ColorMapValues(cm16);
        setColorMapRas(cm16);
    }

    // 8. The levels.
    bool const iccFits = icc && original.group() == type.group();
    IgcRect current(IgcXY(0, 0), dimension);
    int scale = 0;
    unsigned stripHeight = unsigned(tileDim.y);
    unsigned index = 0;
    bool first = true;
    // minScale bounds the count: -3 lets j run from 0 to 3, for scales 0 to -3. The loop also ends
    // once halving leaves no width or height.
    for (int j = 0; j < 1 - minScale.n() && current.width() > 0 && current.height() > 0; ++j) {
        if (scale <= maxScale.n()) {
            IgcTiffDir* const d = tiff_->create(index++);
            if (!d)
                IgcThrow(new IgcTiffEx_NoPermission(tiff_->path(), IGC_FFTIFF_WHERE));
            // Has to come before SetDirFromPixelType, which ORs the matte bit 4 into this value;
            // setting it afterwards would wipe that bit.
            d->newSubfileType_.set(j == 0 ? 0 : 1);
            // A profile describes one colour space, so an RGB profile is left out when the image
            // is written as CMYK. The profile is stored as given when formatEpsProfileData returns
            // nothing or an empty buffer.
            if (j == 0 && iccFits) {
                IgcSmartPointer<IgcBufBase> const binary = formatEpsProfileData(icc);
                d->iccProfile_.set(binary && binary->bytes() ? binary.get() : icc.get());
            }
            d->setCompressor(unsigned(compression));
            d->compression_.set(uint32_t(compression));
            // A set colorMap_ is how SetDirFromPixelType recognises a palette image, which it then
            // tags as one 8-bit index sample instead of three colours. The map therefore goes in
            // first.
            if (!mapValues.empty()) {
                std::vector<uint32_t> const eights(d->samplesPerPixel(), 8);
                d->bitsPerSample_.setArray(uint32_t(eights.size()), eights.data());
                d->colorMap_.setArray(768, mapValues.data());
            }
            SetDirFromPixelType(d, type, alpha, extraSample);
            if (first) {
                // Bits per pixel of the first directory: 8-bit RGB with alpha gives 4 * 8 = 32, a
                // palette image without alpha 8. A missing BitsPerSample counts as 1, the TIFF
                // default.
                uint32_t const bits = d->bitsPerSample_.count() ? d->bitsPerSample_[0] : 1;
                setFileDepth(int(d->samplesPerPixel() * bits));
                first = false;
            }
            d->imageWidth_.set(uint32_t(current.width()));
            d->imageLength_.set(uint32_t(current.height()));
            if (tiled) {
                d->setFlag(IgcTiffDir::TiledFlag, true);
                d->tileWidth_.set(uint32_t(tileDim.x));
                d->tileLength_.set(uint32_t(tileDim.y));
            } else if (int64_t(stripHeight) < current.height()) {
                // Left unset when one strip holds the whole level, since the TIFF default for
                // RowsPerStrip puts all rows in one strip.
                d->rowsPerStrip_.set(stripHeight);
            }
            // A dpi of 0 by 0 stands for no resolution and leaves all three tags out. Unit 2 is
            // the inch in TIFF.
            if (j == 0 && !(dpi.x == 0 && dpi.y == 0)) {
                d->resolutionUnit_.set(2);
                d->xResolution_.set(dpi.x);
                d->yResolution_.set(dpi.y);
            }
            // Asked after the size tags are set, because the number follows from them. With 256 by
            // 256 tiles a 1024 by 1024 image has 16, then 4, then 1, so it stops at three
            // directories even if minScale allows more. A strip file goes on until its strip
            // height is also down to 64 rows.
            bool const last = tiled ? d->numberOfTiles() == 1
                                    : d->numberOfStrips() == 1 && stripHeight <= 64;
            if (last)
                break;
            current *= 0.5;
        }
        --scale;
        if (!tiled)
            stripHeight = ConstrainStrip(IgcXY(current.width(), current.height()), IgcPow2().n(scale), stripHeight);
    }

    // 9. The layout in the file.
    if (preallocate) {
        tiff_->preallocate();
        tiff_->flush();
    } else {
        tiff_->preallocateTags();
    }

    // 10 to 12. The levels as a reader sees them, the resources, the bag.
    // A range that holds no level leaves a file of the header alone.
    if (tiff_->numDirs() != 0) {
        init_();
        writePhotoshopResources(props);
    }
    freeze_();
}

// Stores paths and alpha parameters in directory 0. When there is neither, it returns before
// touching the tag, so no empty resource block is written.
void IgcFfTiff::writePhotoshopResources(IgcBag const* props)
{
    IgcTiffDir* const d0 = tiff_ ? tiff_->dir(0) : nullptr;
    if (!d0)
        return;
    // Begins with an empty buffer because the size is known only once the fields are filled; the
    // real one is supplied below.
    IgcFfMemoryPhotoshopResourceWriter writer(IgcTiffIo_::NewBytes(0));
    IgcPath const clip = IgcFf_ClipPath(props);
    IgcPath const embedded[IgcFfPhotoshopResourceWriter::EmbeddedPathMax] = {
        IgcFf_EmbeddedPath1(props), IgcFf_EmbeddedPath2(props), IgcFf_EmbeddedPath3(props),
        IgcFf_EmbeddedPath4(props), IgcFf_EmbeddedPath5(props)};
    bool anyPath = clip.len() != 0;
    for (IgcPath const& p : embedded)
        anyPath = anyPath || p.len() != 0;
    IgcXY const d = dim();
    if (anyPath) {
        if (clip.len() != 0)
            writer.clipPath = IgcFfPhotoshopResourceWriter::ConvertPathToPhotoshop(clip, d.x, d.y);
        // Paths keep their slot: with only the third given, embeddedPaths[2] is filled and the
        // others stay as the writer made them.
        for (int i = 0; i < IgcFfPhotoshopResourceWriter::EmbeddedPathMax; ++i)
            if (embedded[i].len() != 0)
                writer.embeddedPaths[i] = IgcFfPhotoshopResourceWriter::ConvertPathToPhotoshop(embedded[i], d.x, d.y);
        IgcBagItemT_<double> const* const flat = IgcBag::GetAs<double>(props, IGC_KEY_ID(IgcKey_ImageClipPathFlatness));
        // Flatness counts only together with a clip path and within 0.2 to 100. A value such as
        // 0.1 is ignored, not clamped.
        if (writer.clipPath.len() != 0 && flat && flat->value >= 0.2 && flat->value <= 100)
            writer.clipFlatness = flat->value;
    }
    alphaChannelParams const a = IgcFf_ImageAlphaChannelParams_(props);
    bool const params = !DefaultAlphaParams(a);
    if (params)
        writer.alphaParams = a;
    if (!anyPath && !params)
        return;
    // Measure, attach a buffer of that size, then write. Changing a field after the measurement
    // could make the resources outgrow the block.
    int const size = writer.sizeofResources();
    IgcSmartPointer<IgcBufBase> const block = IgcTiffIo_::NewBytes(size);
    writer.buffer(block);
    writer.writeResources();
    d0->photoshop_.set(uint32_t(size), block->buf());
}
