// PNG reading and writing through libpng 1.6.

#include "IgcFf/IgcFfPng.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"

#include "Igc/IgcKey.h"
#include "Igc/IgcNumeric.h"
#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcIoException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsCreateIndexed.h"
#include "Irs/IrsDerive.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

using enum Irs::PixelTypeId;
using enum Irs::ColorGroup;

namespace {

// PNG's own limit on either side.
constexpr png_uint_32 PngMaxSide = 0x7FFFFFFF;

// Marked noreturn because libpng requires that its error callback never comes back. The two error
// callbacks below inherit that property by ending in this throw.
[[noreturn]] void IgcFfPngError(char const* text)
{
    IgcThrow(new IgcFfEx_PngInternal(text, IGC_WHERE));
}

// Reads the I/O pointer, which png_set_read_fn and png_set_write_fn fill in, so it is valid only
// inside the data callbacks registered by those calls.
IgcFfPng* Self(png_structp png) { return static_cast<IgcFfPng*>(png_get_io_ptr(png)); }
char const* Ident(png_structp png)
{
    // The error pointer is used here instead of the I/O pointer because it is handed over when the
    // png struct is created. An error raised before the I/O functions are registered can therefore
    // still name the file.
    IgcFfPng* const f = static_cast<IgcFfPng*>(png_get_error_ptr(png));
    IgcSmartPointer<IgcFileRaw> const file = f ? f->file_() : IgcSmartPointer<IgcFileRaw>();
    // The returned pointer refers to this per-thread string and stays good only until the next
    // call on the same thread. Both callers copy it into their own message at once.
    static thread_local std::string id;
    id = file.isNull() ? "" : file->identifier();
    return id.c_str();
}

// The error functions never return: the exception unwinds the library.
[[noreturn]] void IgcFfPngReadError(png_structp png, png_const_charp msg)
{
    // The message is built before throwing, for example "CRC error reading " followed by the
    // file's identifier, or by nothing when no file is attached.
    std::string const text = std::string(msg) + " reading " + Ident(png);
    IgcFfPngError(text.c_str());
}
[[noreturn]] void IgcFfPngWriteError(png_structp png, png_const_charp msg)
{
    std::string const text = std::string(msg) + " writing " + Ident(png);
    IgcFfPngError(text.c_str());
}
// Empty handlers replace libpng's default, which prints warnings to stderr. Reading or writing
// simply carries on after a warning.
void IgcFfPngReadWarning(png_structp, png_const_charp) {}
void IgcFfPngWriteWarning(png_structp, png_const_charp) {}
void IgcFfPngRead(png_structp png, png_bytep data, size_t length) { Self(png)->readData_(data, length); }
void IgcFfPngWrite(png_structp png, png_bytep data, size_t length) { Self(png)->writeData_(data, length); }
// Without it png_write_end would fflush our object as a FILE.
void IgcFfPngFlush(png_structp) {}

IgcSmartPointer<IgcAllocator> NoAllocator() { return IgcSmartPointer<IgcAllocator>(); }

}  // namespace

// Releases the libpng structs even when open() or create() threw after building only part of them.
IgcFfPng::~IgcFfPng() { uninit(); }

// Frees whichever libpng struct is held and clears both pointers, so a second call does nothing.
// The choice of destroy function depends on writing_, which must still describe the old struct at
// this point. That is why startReading_() calls this before it resets the flag.
void IgcFfPng::uninit()
{
    if (png_ && writing_)
        png_destroy_write_struct(&png_, info_ ? &info_ : nullptr);
    else if (png_)
        png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    // info_ can be null while png_ is not, if creating the info struct failed; the destroy calls
    // above take a null for that case.
    png_ = nullptr;
    info_ = nullptr;
}

bool IgcFfPng::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    try {
        // The signature is eight bytes long, so a file of seven bytes or fewer cannot match and is
        // not read at all.
        if (file->length() <= 7)
            return false;
        unsigned char sig[8];
        file->read(sig, 8, 0);
        return png_sig_cmp(sig, 0, 8) == 0;
    } catch (IgcException* e) {
        // A file that cannot be read counts as not being a PNG: the exception is taken over here
        // and the caller sees only false.
        IgcAdopt(e);
        return false;
    }
}

// Replaces the requested type with one that the writer handles, in place. The result is true only
// for CMYK, whose samples need converting to RGB. Other groups outside grey and RGB, such as Lab,
// would fall to 8-bit RGB and return false.
bool IgcFfPng::AdjustPixelType(IrsPixelType& type)
{
    // Work is done on a copy switched to its premultiplied form, so that a grey type with a depth
    // not listed below still comes out premultiplied.
    IrsPixelType t = type;
    if (!t.isPremul())
        t.swapPremul();
    int const bits = t.depth();  // bits per component
    switch (t.group()) {
    case CG_Mono:
        if (bits == 16 || bits == 8 || bits == 4 || bits == 2 || bits == 1)
            t = IrsPixelType(bits == 16 ? BW16 : bits == 8 ? BW : bits == 4 ? BW4 : bits == 2 ? BW2 : BW1);
        type = t;
        return false;
    case CG_RGB:
        // Only 16 bits per component is kept as deep colour; every other depth becomes 8-bit RGB.
        type = IrsPixelType(bits == 16 ? RGB16 : RGB);
        return false;
    case CG_CMYK:
        type = IrsPixelType(bits == 16 ? RGB16 : RGB);
        return true;
    default:
        type = IrsPixelType(RGB);
        return false;
    }
}

// libpng asks for bytes strictly in sequence, so the position is kept in readOffset_ and moves on
// only after the read has succeeded. A new pass over the file needs it back at 0, which
// startReading_() does.
void IgcFfPng::readData_(unsigned char* data, size_t length)
{
    // The file call takes an int length and readOffset_ has 32 bits. The sum is made in 64 bits so
    // it cannot wrap: offset 4294967290 plus 10 bytes gives 4294967300, above UINT32_MAX, and is
    // refused as an unexpected end of file.
    if (length > size_t(INT32_MAX) || uint64_t(readOffset_) + length > UINT32_MAX)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(rawFile_->identifier(), IGC_WHERE));
    rawFile_->read(data, int(length), readOffset_);
    readOffset_ += uint32_t(length);
}

// Needs no offset of its own, since libpng produces its output in file order and each block goes
// at the end.
void IgcFfPng::writeData_(unsigned char const* data, size_t length)
{
    rawFile_->append(data, int(length), 0, 0);
}

// Builds a fresh decoder, reads the header chunks and registers the sample conversions. It stops
// short of png_read_update_info, which open() and restartReading_() call themselves after setting
// up interlacing. doAlpha() must be set before this runs, because it decides whether alpha is
// stripped.
void IgcFfPng::startReading_()
{
    uninit();
    writing_ = false;
    readOffset_ = 0;
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, IgcFfPngReadError, IgcFfPngReadWarning);
    if (!png_)
        IgcThrow(new IgcEx_Alloc(IGC_WHERE));
    info_ = png_create_info_struct(png_);
    if (!info_)
        IgcThrow(new IgcEx_Alloc(IGC_WHERE));
    // libpng's default limits would turn away images more than a million pixels wide or high.
    png_set_user_limits(png_, PngMaxSide, PngMaxSide);
    png_set_read_fn(png_, this, IgcFfPngRead);
    png_read_info(png_, info_);
    int const colourType = png_get_color_type(png_, info_);
    int const bitDepth = png_get_bit_depth(png_, info_);
    // Grey and RGB with tRNS read without the colour-key alpha: the strip has
    // room for the colour samples only.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // Palette images are delivered as RGB, or as RGBA when the file has a tRNS chunk, so the
        // row readers never see index values.
        png_set_palette_to_rgb(png_);
        if (png_get_valid(png_, info_, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png_);
    }
    // Low-depth grey is scaled to the full byte range, so a 1-bit sample of 1 arrives as 255. This
    // matches the 8-bit BW type that open() reports for such files.
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png_);
    if (!doAlpha())
        png_set_strip_alpha(png_);
    // PNG stores 16-bit samples high byte first, while readRows_() reads them as native uint16_t.
    // With the swap, the stored bytes 12 34 arrive as 34 12, which a little-endian machine reads
    // as 0x1234.
    if (bitDepth == 16)
        png_set_swap(png_);
}

// Sets up the reading state from the file's header. The order matters: the alpha option comes
// before startReading_(), the file's own channel count is taken before png_read_update_info, and
// the count of the delivered rows after it.
void IgcFfPng::open(IgcFileRaw* file, IgcBag const* options)
{
    attach_(file);
    bool doAlpha = true;
    // Alpha is delivered unless the options carry an explicit false.
    if (options)
        if (auto const* item = IgcBag::GetAs<bool>(options, IGC_KEY_ID(IgcKey_ImageDoAlpha)))
            doAlpha = item->value;
    setDoAlpha(doAlpha);
    startReading_();
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png_, info_, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    png_uint_32 const xppm = png_get_x_pixels_per_meter(png_, info_);
    png_uint_32 const yppm = png_get_y_pixels_per_meter(png_, info_);
    // The file holds pixels per metre, and an inch is 0.0254 m: 11811 per metre becomes about 300
    // dpi. Without a metric resolution for both axes, the dpi is left untouched.
    if (xppm > 0 && yppm > 0)
        setDpi(IgcFXY(xppm * 0.0254, yppm * 0.0254));
    setDim(IgcXY(int(width), int(height)));
    bool const grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    setPixelType(IrsPixelType(grey ? (bitDepth > 8 ? BW16 : BW) : (bitDepth > 8 ? RGB16 : RGB)));
    int numTrans = 0;
    png_bytep transAlpha = nullptr;
    if (png_get_valid(png_, info_, PNG_INFO_tRNS))
        png_get_tRNS(png_, info_, &transAlpha, &numTrans, nullptr);
    // A tRNS chunk counts as alpha for palette images only. For grey and RGB it is a colour key,
    // which startReading_() does not expand, so no alpha samples would be there to read.
    bool const hasAlpha = colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA ||
                          (colourType == PNG_COLOR_TYPE_PALETTE && numTrans > 0);
    setHasAlpha(hasAlpha);
    setNumAlphaChannels(colourType == PNG_COLOR_TYPE_GRAY_ALPHA || colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 1 : 0);
    // Describes the file and not the delivered rows: an 8-bit palette image gives 1 * 8 = 8 here,
    // although its rows come out as RGB or RGBA.
    setFileDepth(png_get_channels(png_, info_) * bitDepth);
    setFileFormat(FF_Png);
    // Returns seven passes for an interlaced image and one otherwise. It has to precede
    // png_read_update_info, which fixes the row layout.
    int const passes = png_set_interlace_handling(png_);
    interlaced_ = passes > 1;
    setDoInterlace(interlaced_);
    png_read_update_info(png_, info_);
    // Counted after the conversions, so it includes an alpha channel: 4 for a palette image with
    // tRNS, or 3 if alpha is stripped. readRows_() uses it as the step from pixel to pixel.
    channels_ = png_get_channels(png_, info_);
    withAlpha_ = hasAlpha && doAlpha;
    png_colorp palette = nullptr;
    int n = 0;
    // An RGB file may carry a suggested palette too, and it becomes the colour map as well. The
    // transparency handling below applies only to true palette images.
    if (png_get_PLTE(png_, info_, &palette, &n) && n > 0) {
        std::vector<uint8_t> rgb;
        for (int i = 0; i < n; ++i)
            rgb.insert(rgb.end(), {palette[i].red, palette[i].green, palette[i].blue});
        IrsRas cm = IrsCreateRaster(IrsSpec(IrsPixelType(RGB), IgcRect(IgcXY(0, 0), IgcXY(n, 1)), 1.0), NoAllocator(),
                                    IgcXY(0, 0));
        IgcFfRowAccess_<> w(cm);
        std::memcpy(w.row(0), rgb.data(), rgb.size());
        w.done();
        cm.buf()->setHasContents();
        setColorMapRas(cm);
        if (colourType == PNG_COLOR_TYPE_PALETTE && numTrans > 0) {
            IrsRas pt = IrsCreateRaster(IrsSpec(IrsPixelType(Matte), IgcRect(IgcXY(0, 0), IgcXY(n, 1)), 1.0),
                                        NoAllocator(), IgcXY(0, 0));
            // Reduces the file's transparency to at most one entry. Alphas of 128, 0, 0 give the
            // values 255, 0, 255: the first fully transparent entry wins, and partly transparent
            // ones become opaque.
            std::vector<png_byte> values(size_t(n), 255);
            int index = -1;
            for (int i = 0; i < n && i < numTrans; ++i)
                if (transAlpha[i] == 0 && index < 0) {
                    index = i;
                    values[size_t(i)] = 0;
                }
            IgcFfRowAccess_<> w2(pt);
            std::memcpy(w2.row(0), values.data(), values.size());
            w2.done();
            pt.buf()->setHasContents();
            // Kept in the bag because the decoder is thrown away on a restart; restartReading_()
            // takes the values from here to install them in the new one.
            bag_->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_PNGPaletteTrans), pt));
            setTransIndex(index);
            // The expanded rows carry alpha 0 for that entry only.
            png_set_tRNS(png_, info_, values.data(), n, nullptr);
            // Packs the entry as 0xRRGGBB: red 255, green 128, blue 0 gives 16744448. It is left
            // unset if no entry is fully transparent.
            if (index >= 0)
                setTransIndexColor(palette[index].red * 65536 + palette[index].green * 256 + palette[index].blue);
        }
    }
    freeze_();
}

// Repeats the decoder setup of open() without touching the image's properties, which are already
// known. The steps must stay the same as there, or the rows would no longer fit channels_ and
// pixelType().
void IgcFfPng::restartReading_()
{
    // The library reads forward only: start again at the file's start.
    nextRow_ = 0;
    startReading_();
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    IrsRas const pt = IgcBag::GetAs<IrsRas>(bag_.get(), IGC_KEY_ID(IgcKey_PNGPaletteTrans))
                          ? IgcBag::GetAs<IrsRas>(bag_.get(), IGC_KEY_ID(IgcKey_PNGPaletteTrans))->value
                          : IrsRas();
    // Only palette images with transparency have this raster; for the others the fresh decoder is
    // ready as it is.
    if (pt.hasBuf()) {
        std::vector<png_byte> values = [&] {
            IgcFfRowAccess_<IgcDtBit8Id, false> r(pt);
            std::vector<png_byte> v(r.row(0), r.row(0) + pt.rect().width());
            r.done();
            return v;
        }();
        png_set_tRNS(png_, info_, values.data(), int(values.size()), nullptr);
    }
}

// Returns the next strip and moves on, so repeated calls walk down the image. Once the last row
// has been delivered, the next call starts again at the top.
IrsRas IgcFfPng::readStrip(IgcSmartPointer<IgcAllocator> allocator)
{
    IgcXY const d = dim();
    if (nextRow_ >= d.y)
        restartReading_();
    // The last strip may be shorter: with 100 rows, strips of 32 and nextRow_ at 96, n is 4. The
    // sum is made in 64 bits so that a very large strip height cannot overflow.
    int const n = std::min<int64_t>(int64_t(nextRow_) + stripHeight_, d.y) - nextRow_;
    // Each interlace pass touches rows all over the image, so no row is finished until the last
    // pass; a part of the image cannot be delivered on its own.
    if (interlaced_ && n < d.y)
        IgcThrow(new IgcEx_LogicError("An interlaced PNG is read in one strip", IGC_WHERE));
    return readRows_(IgcExtent(nextRow_, nextRow_ + n), std::move(allocator));
}

IrsRas IgcFfPng::readRows(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator)
{
    IgcXY const d = dim();
    // Clips the request to the image: rows 90 to 120 of a 100-row image become 90 to 100, and rows
    // 120 to 130 become an empty range at 100.
    int const end = std::min(rows.mx(), d.y);
    int const start = std::max(0, std::min(rows.mn(), end));
    if (interlaced_ && (start != 0 || end != d.y))
        IgcThrow(new IgcEx_LogicError("An interlaced PNG is read in one strip", IGC_WHERE));
    // Forward from where the last read stopped; rows above it need a new
    // pass from the top.
    if (start < nextRow_ || nextRow_ >= d.y)
        restartReading_();
    // Unwanted rows still have to be decoded, since each one depends on the compressed data before
    // it. One scratch row takes them all. Reading upwards in small pieces is therefore costly, as
    // each call starts over.
    if (nextRow_ < start) {
        std::vector<png_byte> skip(png_get_rowbytes(png_, info_));
        for (; nextRow_ < start; ++nextRow_)
            png_read_row(png_, skip.data(), nullptr);
    }
    return readRows_(IgcExtent(start, end), std::move(allocator));
}

// Decodes the span into a new raster placed at the span's own image rows. Both callers make sure
// that the decoder stands at span.mn() before a non-empty read.
IrsRas IgcFfPng::readRows_(IgcExtent span, IgcSmartPointer<IgcAllocator> allocator)
{
    IgcXY const d = dim();
    int const n = int(span.width());
    IgcRect const rect(IgcXY(0, span.mn()), IgcXY(d.x, span.mx()));
    IrsPixelType type = pixelType();
    int const k = type.numComps();
    bool const wide = type.depth() == 16;
    // Straight alpha is read into the unpremultiplied twin, then premultiplied.
    if (withAlpha_)
        type.setPremul(false);
    IrsRas ras = IrsCreateNormal(IrsSpec(type, rect, 1.0), withAlpha_, false, allocator);
    // An empty span returns before nextRow_ is changed, so the decoder keeps its place.
    if (n <= 0)
        return ras;
    // Until the rows are in, the decoder's place is unknown: a failure
    // leaves the next read to start from the top.
    nextRow_ = d.y;
    size_t const rowBytes = png_get_rowbytes(png_, info_);
    std::vector<png_byte> rows(rowBytes * size_t(n));
    // png_read_image runs all passes over the same buffer and so needs a pointer for every row of
    // the image. The callers have already made sure that the span is the full height.
    if (interlaced_) {
        std::vector<png_bytep> ptrs(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            ptrs[size_t(i)] = rows.data() + size_t(i) * rowBytes;
        png_read_image(png_, ptrs.data());
    } else {
        for (int i = 0; i < n; ++i)
            png_read_row(png_, rows.data() + size_t(i) * rowBytes, nullptr);
    }
    // Only now is the position known again, and the next strip can continue from here without a
    // restart.
    nextRow_ = rect.mx().y;
    int const c = channels_;
    // The argument's type alone selects 8- or 16-bit samples; its value is not used. The
    // interleaved rows are split into the raster's colour samples and, if wanted, its separate
    // alpha.
    auto spread = [&](auto tag) {
        using T = decltype(tag);
        constexpr IgcDataTypeId D = sizeof(T) == 2 ? IgcDtBit16Id : IgcDtBit8Id;
        IgcFfRowAccess_<D> colour(ras);
        for (int i = 0; i < n; ++i) {
            T const* s = reinterpret_cast<T const*>(rows.data() + size_t(i) * rowBytes);
            auto q = colour.row(rect.mn().y + i);
            for (int64_t x = 0; x < d.x; ++x)
                for (int j = 0; j < k; ++j)
                    q[x * colour.incs().x + j] = s[x * c + j];
        }
        colour.done();
        if (withAlpha_) {
            IgcFfRowAccess_<D> alpha(ras, true);
            for (int i = 0; i < n; ++i) {
                T const* s = reinterpret_cast<T const*>(rows.data() + size_t(i) * rowBytes);
                auto q = alpha.row(rect.mn().y + i);
                // Alpha follows the k colour samples of each pixel. For RGBA, k is 3 and c is 4,
                // so pixel 2 has its alpha at index 11.
                for (int64_t x = 0; x < d.x; ++x)
                    q[x * alpha.incs().x] = s[x * c + k];
            }
            alpha.done();
        }
    };
    if (wide)
        spread(uint16_t());
    else
        spread(uint8_t());
    ras.buf()->setHasContents();
    // The contents are marked as present first, then the straight colours are multiplied by alpha,
    // giving the premultiplied form that pixelType() promises.
    if (withAlpha_) {
        ras.buf()->setAlphaHasContents();
        ras.mutatePremul(true);
    }
    return ras;
}

// Gathers the request, settles the file's colour type and palette, and writes every chunk that
// comes before the pixels. After it, writeStrip() can be called for the rows and writeFinalize()
// for the end.
void IgcFfPng::create(IgcFileRaw* file, IgcBag const* request)
{
    IgcFXY const dpi = IgcFf_Dpi_(request);
    IrsPixelType type = IgcFf_PixelType_(request);
    IgcXY const d = IgcFf_Dim_(request);
    IrsRas const cmIn = IgcFf_ColorMap_(request);
    bool const doAlpha = IgcFf_DoAlpha_(request);
    int const transIndex = IgcFf_TransIndex_(request);
    auto const* created = IgcBag::GetAs<bool>(request, IGC_KEY_ID(IgcKey_PaletteIsCreated));
    bool const isCreated = created && created->value;
    auto const* ptItem = IgcBag::GetAs<IrsRas>(request, IGC_KEY_ID(IgcKey_PNGPaletteTrans));
    IrsRas paletteTrans = ptItem ? ptItem->value : IrsRas();
    // The colour map is checked before anything is written.
    IrsRas cm;
    if (cmIn.hasBuf()) {
        if (cmIn.rect().mn() != IgcXY(0, 0))
            IgcThrow(new IgcFfEx_PngBadColormap("Invalid dimensions", IGC_WHERE));
        // The map may have any shape as long as it holds 1 to 256 entries, the most that 8-bit
        // indices can address: 16 by 16 passes, 32 by 16 does not.
        int64_t const entries = cmIn.rect().width() * cmIn.rect().height();
        if (entries < 1 || entries > 256)
            IgcThrow(new IgcFfEx_PngBadColormap("Too many entries", IGC_WHERE));
    }
    bag_->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_ImageTransIndex), transIndex));
    bag_->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_PaletteIsCreated), isCreated));
    // The result can be ignored here, because writeStrip() compares each raster's type with the
    // stored one and converts when they differ.
    AdjustPixelType(type);
    attach_(file);
    setPixelType(type);
    setDim(d);
    setDpi(dpi);
    setFileFormat(FF_Png);
    int const k = type.numComps();
    int const bits = type.depth();
    setFileDepth(k * bits);
    setDoAlpha(doAlpha);
    setHasAlpha(doAlpha);
    writing_ = true;
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, IgcFfPngWriteError, IgcFfPngWriteWarning);
    if (!png_)
        IgcThrow(new IgcEx_Alloc(IGC_WHERE));
    info_ = png_create_info_struct(png_);
    if (!info_)
        IgcThrow(new IgcEx_Alloc(IGC_WHERE));
    png_set_user_limits(png_, PngMaxSide, PngMaxSide);
    int colourType, bitDepth;
    int w = 0;
    if (cmIn.hasBuf()) {
        IrsRasConst c = IrsEnsurePixelType(cmIn, IrsPixelType(RGB), NoAllocator());
        w = int(cmIn.rect().width() * cmIn.rect().height());
        // One row of entries at the origin, in a store of our own.
        IrsRas row = IrsCreateRaster(IrsSpec(IrsPixelType(RGB), IgcRect(IgcXY(0, 0), IgcXY(w, 1)), 1.0),
                                     NoAllocator(), IgcXY(0, 0));
        {
            IgcFfRowAccess_<IgcDtBit8Id, false> in(c);
            IgcFfRowAccess_<> out(row);
            // Flattens the map row by row with a running index: in a map 16 wide, the entry at x
            // 3, y 1 becomes palette entry 19.
            int i = 0;
            for (int64_t y = c.rect().mn().y; y < c.rect().mx().y; ++y)
                for (int64_t x = 0; x < c.rect().width(); ++x, ++i)
                    for (int j = 0; j < 3; ++j)
                        out.row(0)[i * out.incs().x + j] = in.row(y)[x * in.incs().x + j];
            out.done();
            in.done();
        }
        row.buf()->setHasContents();
        cm = row;
        colourType = PNG_COLOR_TYPE_PALETTE;
        bitDepth = 8;
    } else {
        bool const grey = type.group() == CG_Mono;
        colourType = doAlpha ? (grey ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_RGB_ALPHA)
                             : (grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB);
        bitDepth = bits;
    }
    // An empty raster here means no palette, and that is what writeStrip() tests to choose between
    // indexed and direct output.
    setColorMapRas(cm);
    png_set_IHDR(png_, info_, png_uint_32(d.x), png_uint_32(d.y), bitDepth, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_write_fn(png_, this, IgcFfPngWrite, IgcFfPngFlush);
    if (cm.hasBuf()) {
        std::vector<png_color> plte(static_cast<size_t>(w));
        {
            IgcFfRowAccess_<IgcDtBit8Id, false> r(cm);
            for (int i = 0; i < w; ++i)
                plte[size_t(i)] = {r.row(0)[i * 3], r.row(0)[i * 3 + 1], r.row(0)[i * 3 + 2]};
            r.done();
        }
        png_set_PLTE(png_, info_, plte.data(), w);
        // An explicit transparent index takes precedence over any transparency raster in the
        // request. That entry gets alpha 0 and all others 255.
        if (transIndex != -1) {
            paletteTrans = IrsCreateRaster(IrsSpec(IrsPixelType(Matte), IgcRect(IgcXY(0, 0), IgcXY(w, 1)), 1.0),
                                           NoAllocator(), IgcXY(0, 0));
            IgcFfRowAccess_<> pw(paletteTrans);
            for (int i = 0; i < w; ++i)
                pw.row(0)[i * pw.incs().x] = i == transIndex ? 0 : 255;
            pw.done();
            paletteTrans.buf()->setHasContents();
            bag_->set(new IgcBagItem_IrsRas(IGC_KEY_ID(IgcKey_PNGPaletteTrans), paletteTrans));
        }
        if (paletteTrans.hasBuf()) {
            // A copy, at most as many values as the palette holds.
            int const m = int(std::min<int64_t>(paletteTrans.rect().width(), w));
            std::vector<png_byte> values(static_cast<size_t>(m));
            IgcFfRowAccess_<IgcDtBit8Id, false> r(paletteTrans);
            for (int i = 0; i < m; ++i)
                values[size_t(i)] = r.row(paletteTrans.rect().mn().y)[i * r.incs().x];
            r.done();
            png_set_tRNS(png_, info_, values.data(), m, nullptr);
        }
    }
    // The inverse of the conversion in open(): 300 dpi is 11811.02 pixels per metre and is stored
    // as 11811.
    if (dpi.x != 0 || dpi.y != 0)
        png_set_pHYs(png_, info_, png_uint_32(IgcRound(dpi.x / 0.0254)), png_uint_32(IgcRound(dpi.y / 0.0254)),
                     PNG_RESOLUTION_METER);
    png_write_info(png_, info_);
    // The counterpart of the swap on reading: writeStrip() passes native 16-bit samples, and
    // libpng turns them into the file's byte order.
    if (bitDepth == 16)
        png_set_swap(png_);
    // Lets writeStrip() pass one sample per byte for 1-, 2- and 4-bit grey, and libpng packs them
    // together.
    if (bitDepth < 8)
        png_set_packing(png_);
    freeze_();
}

// Converts a strip to the file's layout and writes its rows. libpng is given no row numbers, so
// strips must arrive from top to bottom without gaps or repeats; the strip's own y range only
// selects which of its rows are read.
void IgcFfPng::writeStrip(IrsRas const& raster)
{
    IgcRect const r = raster.rect();
    if (r.isEmpty())
        return;
    int64_t const w = dim().x;
    // Every PNG row holds the full image width, so a strip that starts right of column 0 or ends
    // early cannot supply one.
    if (r.mn().x > 0 || r.mx().x < w)
        IgcThrow(new IgcEx_LogicError("PNG strip does not cover the image width", IGC_WHERE));
    IrsRas const cm = colorMapRas();
    std::vector<png_byte> row;
    if (cm.hasBuf()) {
        // The landed palette matching takes 8-bit RGB and indexed sources.
        IrsPixelType const t = raster.bufRawConst()->pixelType();
        IrsRasConst src = raster;
        if (t != RGB && !t.isIndexed())
            src = raster.matchPixelType(IrsPixelType(RGB), IgcSmartPointer<VccColorSpace>(),
                                        IgcSmartPointer<VccOptions>());
        IrsRas idx = IrsCreateIndexed(IrsSpec(IrsPixelType(Index), r, 1.0), cm, NoAllocator());
        // Each pixel takes the nearest palette entry, without spreading the error to its
        // neighbours.
        idx.convertFrom(src, Irs::DitherNearest);
        int const ti = transIndex();
        auto const* created = IgcBag::GetAs<bool>(bag_.get(), IGC_KEY_ID(IgcKey_PaletteIsCreated));
        IrsRasConst const alpha = raster.alphaBuf();
        // Alpha can be expressed in an indexed file only through the transparent entry. It is
        // applied when such an entry exists, the strip has alpha, and the palette is not flagged
        // as created.
        bool const useAlpha = ti >= 0 && !(created && created->value) && alpha.hasBuf();
        IgcFfRowAccess_<IgcDtBit8Id, false> in(idx);
        std::unique_ptr<IgcFfRowAccess_<IgcDtBit8Id, false>> a;
        IrsRasConst a8;
        if (useAlpha) {
            a8 = IrsEnsurePixelType(alpha, IrsPixelType(Matte), NoAllocator());
            a = std::make_unique<IgcFfRowAccess_<IgcDtBit8Id, false>>(a8);
        }
        row.resize(size_t(w));
        for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
            for (int64_t x = 0; x < w; ++x) {
                png_byte v = in.row(y)[(x - r.mn().x) * in.incs().x];
                // Alpha becomes a yes-or-no choice at the halfway point: 127 selects the
                // transparent entry, 128 keeps the matched colour.
                if (a && a->incs().x != 0 && a->row(y)[(x - r.mn().x) * a->incs().x] < 128)
                    v = png_byte(ti);
                row[size_t(x)] = v;
            }
            png_write_row(png_, row.data());
        }
        if (a)
            a->done();
        in.done();
        return;
    }
    IrsPixelType const type = pixelType();
    int const k = type.numComps();
    int const bits = type.depth();
    bool const alpha = hasAlpha() && doAlpha();
    IrsRasConst src = raster;
    if (src.bufRawConst()->pixelType() != type)
        src = raster.matchPixelType(type, IgcSmartPointer<VccColorSpace>(), IgcSmartPointer<VccOptions>());
    if (alpha) {
        // The file holds straight alpha: write from an unpremultiplied copy.
        IrsRas u = IrsCreatePremul(src, false, NoAllocator());
        // One extra sample per pixel holds the alpha, placed after the colours: grey gives c = 2,
        // RGB gives c = 4.
        int const c = k + 1;
        auto pack = [&](auto tag) {
            using T = decltype(tag);
            constexpr IgcDataTypeId D = sizeof(T) == 2 ? IgcDtBit16Id : IgcDtBit8Id;
            std::vector<T> line(size_t(w * c));
            IgcFfRowAccess_<D, false> col(u);
            IrsRasConst const ab = u.alphaBuf();
            std::unique_ptr<IgcFfRowAccess_<D, false>> al;
            // A strip without alpha is still written with an alpha channel, because the header has
            // already announced one; its pixels are filled in as opaque.
            if (ab.hasBuf())
                al = std::make_unique<IgcFfRowAccess_<D, false>>(ab, false);
            T const opaque = T(sizeof(T) == 2 ? 65535 : 255);
            for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
                for (int64_t x = 0; x < w; ++x) {
                    for (int j = 0; j < k; ++j)
                        line[size_t(x * c + j)] = col.row(y)[x * col.incs().x + j];
                    line[size_t(x * c + k)] = al ? al->row(y)[x * al->incs().x] : opaque;
                }
                png_write_row(png_, reinterpret_cast<png_bytep>(line.data()));
            }
            if (al)
                al->done();
            col.done();
        };
        if (bits == 16)
            pack(uint16_t());
        else
            pack(uint8_t());
        return;
    }
    if (bits >= 8) {
        auto pack = [&](auto tag) {
            using T = decltype(tag);
            constexpr IgcDataTypeId D = sizeof(T) == 2 ? IgcDtBit16Id : IgcDtBit8Id;
            std::vector<T> line(size_t(w * k));
            IgcFfRowAccess_<D, false> col(src);
            for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
                for (int64_t x = 0; x < w; ++x)
                    for (int j = 0; j < k; ++j)
                        line[size_t(x * k + j)] = col.row(y)[x * col.incs().x + j];
                // The row goes out as raw bytes of native samples; for 16 bits, the swap
                // registered in create() puts them in file order.
                png_write_row(png_, reinterpret_cast<png_bytep>(line.data()));
            }
            col.done();
        };
        if (bits == 16)
            pack(uint16_t());
        else
            pack(uint8_t());
        return;
    }
    // 1-, 2- and 4-bit grey: one sample per byte, packed by the library.
    IrsRas b8 = IrsCreateRaster(IrsSpec(IrsPixelType(BW), r, 1.0), NoAllocator(), IgcXY(0, 0));
    b8.convertFrom(src, Irs::DitherNearest);
    // Keeps the top bits of each 8-bit grey: at 2 bits the shift is 6, so 200 becomes 3; at 1 bit
    // it is 7, so 127 gives 0 and 128 gives 1.
    int const shift = 8 - bits;
    row.resize(size_t(w));
    IgcFfRowAccess_<IgcDtBit8Id, false> col(b8);
    for (int64_t y = r.mn().y; y < r.mx().y; ++y) {
        for (int64_t x = 0; x < w; ++x)
            row[size_t(x)] = png_byte(col.row(y)[x * col.incs().x] >> shift);
        png_write_row(png_, row.data());
    }
    col.done();
}

// Writes the closing chunk. It belongs after the last row has gone through writeStrip() and before
// uninit(), which frees the struct it uses.
void IgcFfPng::writeFinalize() { png_write_end(png_, info_); }

void IgcFfPng::setWriteable() { rawFile_->setWriteable(); }
