// Opening a TIFF file: the compression test, the levels, and the bag of
// everything the image-file layer and the tile reads need.

#include "IgcFfTiff/IgcFfTiff.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcException.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfException.h"
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"
#include "IgcFf/IgcFfPhotoshopResourceReader.h"
#include "IgcIo/IgcIoException.h"
#include "IgcMath/IgcMathBagItems.h"
#include "Irs/IrsConfig.h"
#include "Irs/IrsCreate.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#define IGC_FFTIFF_WHERE IgcWhere::CreateRaw("IgcFfTiff", __LINE__)

namespace {

template <class Item, class T>
void Put(IgcBag* bag, int key, T const& v)
{
    bag->set(new Item(key, v));
}

bool Accepted(unsigned c)
{
    switch (c) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 32773:
    case 32946:
        return true;
    default:
        return false;
    }
}

unsigned FirstBits(IgcTiffDir const* d) { return d->bitsPerSample_.count() ? d->bitsPerSample_[0] : 1; }

// Tiles a level could never deliver are refused before a raster is sized
// from them: a tile of no width or length, and one whose decoded bytes pass
// what a transfer can carry. The file's length bounds nothing: a tiled file
// may hold no tiles yet (a pyramid filled as it is used). A tile whose data
// is short fails when it is read.
void CheckTileSize(IgcTiffDir const* d)
{
    if (!d || !d->isTiled())
        return;
    uint32_t const tw = d->tileWidth_.get(), tl = d->tileLength_.get();
    int64_t const bytes = d->tileSize();
    bool const bad = tw == 0 || tl == 0 || bytes > INT32_MAX;
    if (bad)
        IgcThrow(new IgcFfEx_TiffBadTileSize(d->tiff()->path(), IGC_FFTIFF_WHERE));
}

// What a level's reads need must be declared in the file: a directory
// whose offset and byte-count arrays hold fewer entries than its strips or
// tiles describes an image larger than the file declares (a changed
// ImageLength or ImageWidth) and is refused before anything is sized from
// it. Strips and tiles with no place yet (offset 0, a pyramid filled as it
// is used) and data that are short or lie past the end are left to the
// read that needs them.
void CheckDeclaredData(IgcTiffDir const* d)
{
    if (!d)
        return;
    bool const tiled = d->isTiled();
    int64_t const chunks = tiled ? d->numberOfTiles() : d->numberOfStrips();
    IgcTiffTagIntArray const& offsets = tiled ? d->tileOffsets_ : d->stripOffsets_;
    IgcTiffTagIntArray const& counts = tiled ? d->tileByteCounts_ : d->stripByteCounts_;
    if (int64_t(offsets.count()) < chunks || int64_t(counts.count()) < chunks)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(d->tiff()->path(), IGC_FFTIFF_WHERE));
}

}  // namespace

void IgcFfTiff::PadColorMap_(IgcTiffDir* dir)
{
    if (!dir || !dir->colorMap_.isSet())
        return;
    unsigned const bits = FirstBits(dir);
    if (bits > 16)
        return;
    uint32_t const want = 3u << bits;
    uint32_t const have = dir->colorMap_.count();
    if (have >= want)
        return;
    // Missing entries read as black; the file itself is not rewritten for it.
    std::vector<uint32_t> v(want, 0);
    for (uint32_t i = 0; i < have; ++i)
        v[i] = dir->colorMap_[i];
    bool const dirty = dir->colorMap_.isDirty();
    dir->colorMap_.setArray(want, v.data());
    dir->colorMap_.markDirty(dirty);
}

void IgcFfTiff::open(IgcFileRaw* file, IgcBag const* options)
{
    attach_(file);
    tiff_ = IgcTiff::Create(rawFile_, 0, false);
    IgcTiffDir* const d0 = tiff_->dir(0);
    if (!d0)
        IgcThrow(new IgcEx_Unsupported("TIFF file without a directory", IGC_FFTIFF_WHERE));
    unsigned const compression = d0->compression_.get();
    if (!Accepted(compression))
        IgcThrow(new IgcEx_Unsupported("TIFF file compression", IGC_FFTIFF_WHERE));
    setDoAlpha(IgcBag::GetAs<bool>(options, IGC_KEY_ID(IgcKey_ImageDoAlpha)) ? IgcFf_DoAlpha_(options) : true);
    init_();
    for (IgcTiffDir* d : dirs_) {
        CheckTileSize(d);
        CheckDeclaredData(d);
        PadColorMap_(d);
    }

    IgcBag* const bag = bag_.get();
    IgcXY const d = dim();
    if (d0->imageSourceData_.isSet()) {
        IgcSmartPointer<IgcBufBase> const data = d0->imageSourceData_.get();
        int64_t const n = data ? int64_t(data->bytes()) : 0;
        if (n > INT32_MAX)
            IgcThrow(new IgcEx_Overflow(IGC_FFTIFF_WHERE));
        Put<IgcBagItem_bool>(bag, IGC_KEY_ID(IgcKey_ImageHasLayers), n > 36);
    }
    if (d0->photoshop_.isSet()) {
        uint32_t n = 0;
        unsigned char const* const bytes = d0->photoshop_.get(&n);
        IgcSmartPointer<IgcBufBase> const block = IgcTiffIo_::NewBytes(n);
        if (n)
            std::memcpy(block->buf(), bytes, n);
        IgcFfMemoryPhotoshopResourceReader reader(block);
        reader.putPathKeys(bag, d.x, d.y);
        if (IgcSmartPointer<IgcBufBase> const iptc = reader.iptcRecord())
            Put<IgcBagItem_IgcBufBase_Ptr>(bag, IGC_KEY_ID(IgcKey_PhotoshopIptcRecord), iptc);
        alphaChannelParams const a = reader.alphaParameters();
        if (a.name[0] != 0 || a.colorIndicates != 0 || a.opacity != 101)
            setAlphaChannelParams(a);
    }

    IrsPixelType type = GetPixelTypeFromDir(d0);
    if (type.datatype() == IgcDtBit8Id && type.group() == Irs::CG_RGB && compression != 7)
        type = IrsPixelType(Irs_Config().rgbType());
    setPixelType(type);
    setFileDepth(int(d0->samplesPerPixel() * FirstBits(d0)));
    setColorMapRas_();

    Put<IgcBagItem_int>(bag, IGC_KEY_ID(IgcKey_TiffCompression), int(compression));
    if (compression == 7)
        Put<IgcBagItem_bool>(bag, IGC_KEY_ID(IgcKey_TiffJpegTilesIncludeTables), !d0->jpegTables_.isSet());
    Put<IgcBagItem_IgcPow2>(bag, IGC_KEY_ID(IgcKey_TiffMinScale), minScale_);
    Put<IgcBagItem_IgcPow2>(bag, IGC_KEY_ID(IgcKey_TiffMaxScale), maxScale_);
    Put<IgcBagItem_IgcXY>(bag, IGC_KEY_ID(IgcKey_TiffTileDim), tileDim__(maxScale_));
    Put<IgcBagItem_bool>(bag, IGC_KEY_ID(IgcKey_TiffIsTiled), d0->isTiled());
    if (d0->iccProfile_.isSet())
        if (IgcSmartPointer<IgcBufBase> const icc = d0->iccProfile_.get())
            Put<IgcBagItem_IgcBufBase_Ptr>(bag, IGC_KEY_ID(IgcKey_ImageIccProfile), icc);
    if (hasAlpha()) {
        Put<IgcBagItem_int>(bag, IGC_KEY_ID(IgcKey_TiffExtraSample), int(d0->extraSamples_[0]));
        setNumAlphaChannels(int(d0->samplesPerPixel()) - type.numComps());
    }
    freeze_();
}

void IgcFfTiff::setColorMapRas_()
{
    IgcTiffDir* const d0 = dirs_[0];
    if (!d0 || !d0->colorMap_.isSet())
        return;
    unsigned const bits = FirstBits(d0);
    if (bits > 16)
        return;
    PadColorMap_(d0);
    int const n = 1 << bits;
    IrsRas cm = IrsCreateRaster(IrsSpec(IrsPixelType(Irs::BGRxU), IgcRect(IgcXY(0, 0), IgcXY(n, 1)), 1.0), nullptr,
                                IgcXY(0, 0));
    {
        IgcFfRowAccess_<> w(cm);
        IgcUChar* p = w.row(0);
        for (int i = 0; i < n; ++i, p += w.incs().x) {
            p[0] = static_cast<IgcUChar>(d0->colorMap_[uint32_t(2 * n + i)] >> 8);
            p[1] = static_cast<IgcUChar>(d0->colorMap_[uint32_t(n + i)] >> 8);
            p[2] = static_cast<IgcUChar>(d0->colorMap_[uint32_t(i)] >> 8);
        }
        w.done();
    }
    setColorMapRas(cm);
}
