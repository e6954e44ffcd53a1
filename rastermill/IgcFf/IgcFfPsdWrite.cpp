// PSD writing: new uncompressed files laid out so that every band of rows
// has a fixed place, and strips written back into raw files in place.

#include "IgcFf/IgcFfPsd.h"

#include "IgcFfPsd_.h"
#include "IgcFf/detail/IgcFfRowAccess_.h"

#include "IgcFf/IgcFfException.h"
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"
#include "Irs/IrsDerive.h"

#include <algorithm>
#include <cstring>
#include <string>

using enum Irs::PixelTypeId;
using enum Irs::ColorGroup;

// Lays out new uncompressed files and writes strips of rows into them or into existing raw files.
// create copies the settings of a source bag into this object's own, and create_ then writes the
// header, the resources and the empty sections, and fixes the start of each channel. writeStrip
// needs only those starts and the row size, so strips can arrive in any order. An existing file
// must first pass setWriteable, which turns on stricter checks for each strip.
#define IGC_FFPSD_WHERE IgcWhere::CreateRaw("IgcFfPsd", __LINE__)

namespace {

using IgcFfPsd_::ComponentOf;
using IgcFfPsd_::StripBuffer;

template <class Item, class T>
void Put(IgcBag* bag, int key, T const& v)
{
    bag->set(new Item(key, v));
}

[[noreturn]] void Unsupported(std::string const& text, IgcWhere const* where)
{
    IgcThrow(new IgcFfPsdEx_Unsupported(text.c_str(), where));
}

// A flatness of 0, which create uses when the source has none, falls outside the range and is
// therefore not stored.
bool FlatnessInRange(double f) { return f >= 0.2 && f <= 100; }

bool Unset(alphaChannelParams const& a) { return a.name[0] == 0 && a.colorIndicates == 0 && a.opacity == 101; }

// The empty type counts as RGB.
Irs::ColorGroup GroupOf(IrsPixelType t) { return t == Irs::NoPixelTypeId ? CG_RGB : t.group(); }

// Gives the header's mode number, matching those that open accepts for the same colours. A result
// of -1 makes create_ refuse the type.
int ModeOf(IrsPixelType t)
{
    switch (t.id()) {
    case BW:
    case BW16: return 1;
    case RGB:
    case RGB16:
    case BGR:
    case BGR16: return 3;
    case CMYK:
    case CMYK16: return 4;
    default: return -1;
    }
}


}  // namespace

// Rewrites the type in place to one that can be stored, keeping 16-bit types at 16 bits. BGR order
// is kept as it is, and other RGB variants become RGB or RGB16. Groups not listed pass through,
// for ModeOf to refuse.
bool IgcFfPsd::AdjustPixelType(IrsPixelType& type)
{
    IrsPixelType t = type;
    if (!t.isPremul())
        t.swapPremul();
    bool const wide = t.depth() == 16;
    switch (t.group()) {
    case CG_RGB:
        if (t != (wide ? BGR16 : BGR))
            t = IrsPixelType(wide ? RGB16 : RGB);
        break;
    case CG_CMYK: t = IrsPixelType(wide ? CMYK16 : CMYK); break;
    case CG_Mono: t = IrsPixelType(wide ? BW16 : BW); break;
    default: break;
    }
    type = t;
    return false;
}

// Everything put into the bag here must be there before create_ runs, because writeResources takes
// paths, profile and alpha parameters from the bag and not from source.
void IgcFfPsd::create(IgcFileRaw* file, IgcBag const* source)
{
    IgcFXY const dpi = IgcFf_Dpi_(source);
    IrsPixelType const type = IgcFf_PixelType_(source);
    IgcXY const dim = IgcFf_Dim_(source);
    bool const alpha = IgcFf_DoAlpha_(source);
    IgcPath const clip = IgcFf_ClipPath(source);
    IgcBag* const bag = bag_.get();
    Put<IgcBagItem_IrsPixelType>(bag, IGC_KEY_ID(IgcKey_ImageOriginalPixelType), IgcFf_Orig_PixelType_(source));
    if (clip.len() != 0) {
        Put<IgcBagItem_IgcPath>(bag, IGC_KEY_ID(IgcKey_ImageClipPath), clip);
        auto const* f = IgcBag::GetAs<double>(source, IGC_KEY_ID(IgcKey_ImageClipPathFlatness));
        double const flatness = f ? f->value : 0.0;
        if (FlatnessInRange(flatness))
            Put<IgcBagItem_double>(bag, IGC_KEY_ID(IgcKey_ImageClipPathFlatness), flatness);
    }
    IgcPath const embedded[5] = {IgcFf_EmbeddedPath1(source), IgcFf_EmbeddedPath2(source),
                                 IgcFf_EmbeddedPath3(source), IgcFf_EmbeddedPath4(source),
                                 IgcFf_EmbeddedPath5(source)};
    int const keys[5] = {IGC_KEY_ID(IgcKey_ImageEmbeddedPath1), IGC_KEY_ID(IgcKey_ImageEmbeddedPath2),
                         IGC_KEY_ID(IgcKey_ImageEmbeddedPath3), IGC_KEY_ID(IgcKey_ImageEmbeddedPath4),
                         IGC_KEY_ID(IgcKey_ImageEmbeddedPath5)};
    for (int i = 0; i < 5; ++i)
        if (embedded[i].len() != 0)
            Put<IgcBagItem_IgcPath>(bag, keys[i], embedded[i]);
    alphaChannelParams const a = IgcFf_ImageAlphaChannelParams_(source);
    if (!Unset(a))
        setAlphaChannelParams(a);
    if (IgcSmartPointer<IgcBufBase> icc = IgcFf_IccProfile(source)) {
        // The profile is replaced only if formatEpsProfileData returns something; otherwise it is
        // kept as it came.
        if (IgcSmartPointer<IgcBufBase> binary = formatEpsProfileData(icc))
            icc = binary;
        Put<IgcBagItem_IgcBufBase_Ptr>(bag, IGC_KEY_ID(IgcKey_ImageIccProfile), icc);
    }
    create_(file, dim, type, dpi, alpha);
}

void IgcFfPsd::create_(IgcFileRaw* file, IgcXY dim, IrsPixelType type, IgcFXY dpi, bool alpha)
{
    // Comes first because the mode, the depth and the channel count are all taken from the
    // adjusted type.
    AdjustPixelType(type);
    int const mode = ModeOf(type);
    if (mode < 0)
        Unsupported(std::string("Photoshop pixel type: ") + Irs::Str(type.id()), IGC_FFPSD_WHERE);
    if (dim.x <= 0 || dim.y <= 0)
        Unsupported("Photoshop image size " + std::to_string(dim.x) + " x " + std::to_string(dim.y),
                    IGC_FFPSD_WHERE);
    setHasAlpha(alpha);
    // Must be set before channelCount_ is worked out, which asks doAlpha().
    setDoAlpha(alpha);
    setDpi(dpi);
    attach_(file);
    setPixelType(type);
    channelCount_ = type.numComps() + (doAlpha() ? 1 : 0);
    IgcFfPsdHeader h;
    h.channels = uint16_t(channelCount_);
    h.rows = uint32_t(dim.y);
    h.columns = uint32_t(dim.x);
    h.depth = uint16_t(type.depth());
    h.mode = uint16_t(mode);
    setFileDepth(h.depth * channelCount_);
    init_(h);
    compressed_ = false;
    // For 100 x 50 pixels of 8-bit RGB with alpha this is 4 * 50 * 100 = 20000 bytes.
    int64_t const planes = int64_t(channelCount_) * rows_ * channelRowBytes_;

    writeHeader(h);
    unsigned char zero[4] = {};
    // A zero length at 26 makes the colour mode section empty, so the resources start at 30.
    rawFile_->write(zero, 4, 26);
    // The returned size includes the resources' own length word. If it is 70, the layer length
    // goes to 100, the compression word to 104 and the samples to 106.
    int64_t const layers = 30 + writeResources(30);
    // Positioned writes take 32-bit offsets.
    if (layers + 6 + planes > int64_t(UINT32_MAX))
        Unsupported("Photoshop file beyond 4 GB", IGC_FFPSD_WHERE);
    rawFile_->write(zero, 4, unsigned(layers));
    Put<IgcBagItem_bool>(bag_.get(), IGC_KEY_ID(IgcKey_PsdCompressed), false);
    // A compression word of zero marks the samples as raw, which keeps the place of each row
    // fixed.
    rawFile_->write(zero, 2, unsigned(layers + 4));
    int64_t const data = layers + 6;
    for (int c = 0; c < channelCount_; ++c)
        channelOffsets_[c] = data + int64_t(c) * rows_ * channelRowBytes_;
    freeze_();
}

int IgcFfPsd::writeHeader(IgcFfPsdHeader& header)
{
    unsigned char b[IgcFfPsdHeader::Size];
    header.encode(b);
    rawFile_->write(b, IgcFfPsdHeader::Size, 0);
    return IgcFfPsdHeader::Size;
}

// Returns the bytes taken, including the four of the length word at offset. The writer therefore
// starts four bytes further on.
int IgcFfPsd::writeResources(int offset)
{
    IgcFfBinaryFilePhotoshopResourceWriter w(rawFile_, offset + 4);
    IgcBag const* const bag = bag_.get();
    w.dpi = dpi();
    IgcPath const clip = IgcFf_ClipPath(bag);
    IgcPath const embedded[5] = {IgcFf_EmbeddedPath1(bag), IgcFf_EmbeddedPath2(bag), IgcFf_EmbeddedPath3(bag),
                                 IgcFf_EmbeddedPath4(bag), IgcFf_EmbeddedPath5(bag)};
    bool anyPath = clip.len() != 0;
    for (IgcPath const& p : embedded)
        anyPath = anyPath || p.len() != 0;
    if (anyPath) {
        IgcXY const d = dim();
        IgcPath const converted = IgcFfPhotoshopResourceWriter::ConvertPathToPhotoshop(clip, d.x, d.y);
        auto const* f = IgcBag::GetAs<double>(bag, IGC_KEY_ID(IgcKey_ImageClipPathFlatness));
        // Flatness describes the clip path, so it is passed on only if a converted clip path
        // exists.
        if (converted.len() != 0 && f && FlatnessInRange(f->value))
            w.clipFlatness = f->value;
        w.clipPath = converted;
        for (int i = 0; i < 5; ++i)
            w.embeddedPaths[i] = IgcFfPhotoshopResourceWriter::ConvertPathToPhotoshop(embedded[i], d.x, d.y);
    }
    alphaChannelParams const a = IgcFf_ImageAlphaChannelParams_(bag);
    if (!Unset(a))
        w.alphaParams = a;
    // A profile describes the colours of the original image, so it is written only if the file has
    // the same colour group. An RGB profile is left out when the image is saved as CMYK.
    if (GroupOf(IgcFf_Orig_PixelType_(bag)) == GroupOf(pixelType()))
        if (IgcSmartPointer<IgcBufBase> const icc = IgcFf_IccProfile(bag))
            w.colorProfile = icc;
    // The size is asked for only after the writer's fields are filled, since it must cover what
    // they add.
    int const size = w.sizeofResources();
    unsigned char len[4];
    IgcFfPhotoshopResourceWriter::Fill4ByteInt(len, size);
    rawFile_->write(len, 4, unsigned(offset));
    return w.writeResources() + 4;
}

void IgcFfPsd::refuseCompressedSave() const
{
    // Packed rows lie end to end, so a changed row of another packed length would not fit in its
    // old place.
    if (isCompressed())
        Unsupported("Photoshop compressed save", IGC_FFPSD_WHERE);
}

void IgcFfPsd::setWriteable()
{
    refuseCompressedSave();
    // One byte a sample is all writeStrip packs, and the raster's one alpha
    // plane has a single channel to go to.
    if (depth_ == 1)
        Unsupported("Photoshop bitmap save", IGC_FFPSD_WHERE);
    if (channelCount_ > pixelType().numCompsUsed() + 1)
        Unsupported("Photoshop save into " + std::to_string(channelCount_) + " channels", IGC_FFPSD_WHERE);
    // Reached only after the checks above, so a refused file is never switched to writing.
    rawFile_->setWriteable();
    inPlace_ = true;
}

// Applies only to files opened for writing in place. For a newly created file writeStrip converts
// the sample size instead of refusing it.
void IgcFfPsd::checkInPlace_(IrsRasConst const& raster) const
{
    IrsBuf const* const b = raster.bufRawConst();
    if (b->pixelType().depth() != depth_)
        Unsupported("Photoshop save from " + std::to_string(b->pixelType().depth()) + "-bit samples into " +
                        std::to_string(depth_) + "-bit channels",
                    IGC_FFPSD_WHERE);
    // Without this, writeStrip would skip the extra channel, and new colours would be left with
    // the old alpha.
    if (channelCount_ > pixelType().numCompsUsed() && !raster.bufRawConst()->hasAlpha())
        Unsupported("Photoshop save without alpha into a file with an extra channel", IGC_FFPSD_WHERE);
}

// Packs one channel at a time into a buffer and writes it with a single call. Rows outside the
// image are cut off, and a strip with none left does nothing.
void IgcFfPsd::writeStrip(IrsRas const& raster)
{
    IgcXY const d = dim();
    IgcRect const r = raster.rect();
    int const start = std::max(r.mn().y, 0);
    int const end = std::min(r.mx().y, d.y);
    if (end <= start)
        return;
    // Whole file rows are written, so a narrower raster is refused. A wider one is allowed, as
    // area cuts it to the image.
    if (r.mn().x > 0 || r.mx().x < d.x)
        IgcThrow(new IgcEx_LogicError("A PSD strip spans the image width", IGC_FFPSD_WHERE));
    if (inPlace_)
        checkInPlace_(raster);
    IrsPixelType const fileType = pixelType();
    // Samples are only read from the caller's raster; a raster of another
    // colour group or sample size is converted into a copy first.
    IrsRasConst src = raster;
    IrsPixelType const given = raster.bufRawConst()->pixelType();
    // A different component order alone needs no conversion: ComponentOf is given the type of the
    // raster in hand, so BGR samples reach the right channels of an RGB file.
    if (given.group() != fileType.group() || given.depth() != fileType.depth())
        src = raster.matchPixelType(fileType, IgcSmartPointer<VccColorSpace>(), IgcSmartPointer<VccOptions>());
    IrsPixelType const type = src.bufRawConst()->pixelType();
    int const colours = fileType.numCompsUsed();
    bool const invert = type.group() == CG_CMYK;
    int const n = end - start;
    int64_t const bytes = int64_t(n) * channelRowBytes_;
    if (bytes > INT32_MAX)
        Unsupported("Photoshop strip of " + std::to_string(bytes) + " bytes", IGC_FFPSD_WHERE);
    IgcRect const area(IgcXY(0, start), IgcXY(d.x, end));
    StripBuffer buf(bytes);
    auto pack = [&](auto tag) {
        using T = decltype(tag);
        constexpr IgcDataTypeId D = sizeof(T) == 2 ? IgcDtBit16Id : IgcDtBit8Id;
        constexpr unsigned Max = sizeof(T) == 2 ? 65535u : 255u;
        for (int c = 0; c < channelCount_; ++c) {
            bool const isAlpha = c >= colours;
            // In a newly created file, a strip without alpha leaves its part of the alpha channel
            // unwritten.
            if (isAlpha && !src.bufRawConst()->hasAlpha())
                continue;
            int const comp = isAlpha ? 0 : ComponentOf(type, c);
            bool const inv = invert && !isAlpha;
            IgcFfRowAccess_<D, false> acc(src, area, isAlpha);
            int64_t const inc = acc.incs().x;
            unsigned char* q = buf.data();
            for (int y = start; y < end; ++y) {
                T const* p = reinterpret_cast<T const*>(acc.row(y)) + comp;
                for (int x = 0; x < d.x; ++x, p += inc) {
                    // CMYK colours are stored inverted, so an 8-bit 30 is written as 225. Alpha is
                    // never inverted, and the caller's raster is not changed.
                    unsigned const v = inv ? Max - *p : *p;
                    if constexpr (sizeof(T) == 2) {
                        *q++ = (unsigned char)(v >> 8);
                        *q++ = (unsigned char)v;
                    } else {
                        *q++ = (unsigned char)v;
                    }
                }
            }
            acc.done();
            // With rows of 200 bytes, a strip starting at row 10 goes 2000 bytes past the
            // channel's start.
            rawFile_->write(buf.data(), int(bytes),
                            unsigned(channelOffsets_[c] + int64_t(start) * channelRowBytes_));
        }
    };
    if (fileType.depth() == 16)
        pack(uint16_t());
    else
        pack(uint8_t());
}
