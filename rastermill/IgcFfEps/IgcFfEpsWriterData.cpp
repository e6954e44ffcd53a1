// The EPS writer's image data: strips as raw bytes, hex text or JPEG in
// ASCII85 text.

#include "IgcFfEps/IgcFfEpsWriter_.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "IgcFf/IgcFfEps.h"
#include "IgcFf/IgcFfException.h"
#include "IgcIo/IgcFilePath.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"
#include "Jpeg/IgcFfJpeg.h"
#include "Jpeg/IgcJpeg.h"

#include <cstring>

// The jpeg_compress_struct was allocated with new, so libjpeg's own memory is released first and
// the struct itself afterwards.
void IgcFfEpsJpegCompressDelete::operator()(jpeg_compress_struct* cinfo) const noexcept
{
    // After an error exit the object is destroyed already: nothing happens.
    IgcJpeg_DestroyCompress(cinfo);
    delete cinfo;
}

// ---- The ASCII85 destination

namespace {

IgcSmartPointer<IgcBufBase> NewBytes(int64_t count)
{
    // The buffer spec takes an int, so a larger count has to be refused before the cast below.
    if (count > 0x7FFFFFFF)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    IgcBufSpec spec(int(count), 8);
    return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
}

// A line ends after the group that takes it past this many characters.
constexpr int Ascii85LineMax = 63;

}  // namespace

IgcSmartPointer<IgcFfEpsJpegDestFile> IgcFfEpsJpegDestFile::Create(IgcSmartPointer<IgcFileRaw> const& file, int offset)
{
    return IgcSmartPointer<IgcFfEpsJpegDestFile>(new IgcFfEpsJpegDestFile(file, offset));
}

IgcFfEpsJpegDestFile::IgcFfEpsJpegDestFile(IgcSmartPointer<IgcFileRaw> const& file, int offset)
    : file_(file), buffer_(NewBytes(BufferSize)), offset_(offset)
{
}

IgcFfEpsJpegDestFile::~IgcFfEpsJpegDestFile() = default;

void IgcFfEpsJpegDestFile::initDestination(j_compress_ptr)
{
    // jpeg_start_compress calls this before any output, so pointer and free count are set here and
    // not in the constructor.
    buffer_ = NewBytes(BufferSize);
    next_output_byte = buffer_->buf();
    free_in_buffer = BufferSize;
}

boolean IgcFfEpsJpegDestFile::emptyOutputBuffer(j_compress_ptr)
{
    // libjpeg's contract: the whole buffer, whatever the free count says.
    writeBuffer(BufferSize);
    // TRUE tells libjpeg to go on; FALSE would suspend the compressor, and writeJpeg does not
    // resend rows.
    return TRUE;
}

// Called from jpeg_finish_compress. Whole groups go out first, which leaves 0 to 3 bytes at the
// buffer's front; those become a short group before the end mark. With 10 bytes left, 8 are
// written as two groups and the last 2 as three characters, then "~>".
void IgcFfEpsJpegDestFile::termDestination(j_compress_ptr)
{
    if (free_in_buffer < size_t(BufferSize))
        writeBuffer(BufferSize - int(free_in_buffer));
    int const pending = BufferSize - int(free_in_buffer);
    // At most 3 pending bytes give 4 characters, and the end mark adds 2, so 6 of the 8 are used.
    unsigned char tail[8];
    int n = 0;
    if (pending > 0)
        n = encodeAscii85(buffer_->bufConst(), tail, pending);
    tail[n++] = '~';
    tail[n++] = '>';
    file_->write(tail, n, unsigned(offset_));
    offset_ += n;
}

// Writes the first count bytes as whole ASCII85 groups and carries the 0 to 3 left over to the
// buffer's front, so that a group can span two calls. A short group is valid only at the end of
// the data, so it is left to termDestination.
int IgcFfEpsJpegDestFile::writeBuffer(int count)
{
    unsigned char* const data = buffer_->buf();
    int const groups = count / 4;
    if (groups > 0) {
        // Five characters a group; a line holds at least 64 characters, so
        // at most one line end per 64 characters and one more. The text
        // buffer is kept for the next call.
        int64_t const room = int64_t(groups) * 5 + int64_t(groups) * 5 / 64 + 2;
        if (!text_ || text_->count() < room)
            text_ = NewBytes(room);
        unsigned char* const out = text_->buf();
        int64_t length = 0;
        int line = 0;
        for (int g = 0; g < groups; ++g) {
            unsigned char const* const p = data + 4 * g;
            uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            int n = 1;
            // A full group of four zero bytes has the one-character form 'z'.
            if (v == 0) {
                out[length] = 'z';
            } else {
                // Base 85 digits come out lowest first, so the group is filled from its end;
                // 0xFFFFFFFF becomes "s8W-!".
                for (int i = 4; i >= 0; --i, v /= 85)
                    out[length + i] = (unsigned char)('!' + v % 85);
                n = 5;
            }
            length += n;
            line += n;
            // Groups are not split: a line of 63 characters may still take five more, so a broken
            // line has 64 to 68.
            if (line > Ascii85LineMax) {
                out[length++] = '\n';
                line = 0;
            }
        }
        if (line > 0)
            out[length++] = '\n';
        file_->write(out, int(length), unsigned(offset_));
        offset_ += int(length);
    }
    int const rest = count % 4;
    // With fewer than four bytes source and destination are the same, which memmove allows and
    // memcpy does not.
    if (rest > 0)
        std::memmove(data, data + 4 * groups, size_t(rest));
    next_output_byte = data + rest;
    free_in_buffer = size_t(BufferSize - rest);
    return 1;
}

// Encodes one group of 1 to 4 bytes, padded with zeros at its low end, and keeps count + 1 of the
// five digits. The single byte 0xFF gives "rr". More than 4 would run past digits.
int IgcFfEpsJpegDestFile::encodeAscii85(unsigned char const* data, unsigned char* out, int count) noexcept
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | (i < count ? data[i] : 0u);
    // Only a full group may shrink to 'z', because a decoder reads it as four bytes; two zero
    // bytes stay "!!!".
    if (count == 4 && v == 0) {
        out[0] = 'z';
        return 1;
    }
    unsigned char digits[5];
    for (int i = 4; i >= 0; --i) {
        digits[i] = (unsigned char)('!' + v % 85);
        v /= 85;
    }
    std::memcpy(out, digits, size_t(count + 1));
    return count + 1;
}

// ---- The compressor

void IgcFfEpsWriter_::startJpegCompressor()
{
    jpegError = std::make_unique<jpeg_error_mgr>();
    jpegCompress.reset(new jpeg_compress_struct{});
    jpeg_compress_struct* const cinfo = jpegCompress.get();
    // The error manager has to be in place before creation, which may already report through it.
    // Its exit is replaced because libjpeg's default ends the process.
    cinfo->err = IgcJpeg_StdError(jpegError.get());
    jpegError->error_exit = &IgcFfJpeg::Error_exit;
    IgcJpeg_CreateCompress(cinfo);
    switch (pixelType.group()) {
    case Irs::CG_CMYK:
        cinfo->input_components = 4;
        cinfo->in_color_space = JCS_CMYK;
        break;
    case Irs::CG_RGB:
        cinfo->input_components = 3;
        cinfo->in_color_space = JCS_RGB;
        break;
    default:
        cinfo->input_components = 1;
        cinfo->in_color_space = JCS_GRAYSCALE;
        break;
    }
    cinfo->image_width = JDIMENSION(dim.x);
    cinfo->image_height = JDIMENSION(dim.y);
    // The defaults depend on in_color_space, so that is set above, and they reset the quality, so
    // that is set after.
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, IgcFfEps::Quality(encoding), TRUE);
    // The destination starts at the writer's current offset and has to be attached before
    // jpeg_start_compress, which initialises it.
    jpegDest = IgcFfEpsJpegDestFile::Create(file, offset);
    jpegDest->attach(cinfo);
    jpeg_start_compress(cinfo, TRUE);
    IgcJpeg_InstallTableGrouping(cinfo);
}

void IgcFfEpsWriter_::destroyJpegCompressor() noexcept
{
    // The compressor goes first, while the error manager and destination it points to still exist.
    jpegCompress.reset();
    jpegError.reset();
    jpegDest.reset();
}

void IgcFfEpsWriter_::writeJpeg(unsigned char const* data, int rows, ptrdiff_t rowIncrement)
{
    for (int y = 0; y < rows; ++y) {
        // libjpeg's row type is not const, though compression only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(data + ptrdiff_t(y) * rowIncrement);
        jpeg_write_scanlines(jpegCompress.get(), &row, 1);
    }
}

// ---- Hex

namespace {

// Both digits of every byte, from the shared digit tables.
struct HexPairTable {
    char pair[256][2];
    HexPairTable() noexcept
    {
        for (int b = 0; b < 256; ++b) {
            pair[b][0] = IgcFfEpsHexConverter::charTable1[size_t(b)];
            pair[b][1] = IgcFfEpsHexConverter::charTable2[size_t(b)];
        }
    }
};
HexPairTable const HexPairTable_;
auto const& HexPairs = HexPairTable_.pair;

}  // namespace

// Returns the characters written, which the caller adds to its offset. Each call ends its last
// line, so line breaks depend on how the rows are cut into strips; IgcFfEpsWriter::regroup_
// therefore passes hex data on in strips of fixed height.
int IgcFfEpsWriter_::writeHex(unsigned char const* data, int count, int at)
{
    if (count <= 0)
        return 0;
    constexpr int BytesPerLine = IgcFfEpsLayout::HexDataDigitsPerLine / 2;
    int64_t const lines = count / BytesPerLine;
    int const rest = count % BytesPerLine;
    // Two digits a byte and one line end a line: a rest of 3 bytes takes 7 characters. NewBytes
    // refuses a length beyond int before anything is written.
    int64_t const length = lines * (BytesPerLine * 2 + 1) + (rest > 0 ? 2 * rest + 1 : 0);
    IgcSmartPointer<IgcBufBase> text = NewBytes(length);
    char* q = reinterpret_cast<char*>(text->buf());
    unsigned char const* p = data;
    auto const put = [&](int n) {
        for (int i = 0; i < n; ++i, ++p, q += 2)
            std::memcpy(q, HexPairs[*p], 2);
        *q++ = '\n';
    };
    for (int64_t l = 0; l < lines; ++l)
        put(BytesPerLine);
    if (rest > 0)
        put(rest);
    file->write(text->bufConst(), int(length), unsigned(at));
    return int(length);
}

// ---- Strips

namespace {

// The pixel type the data holds for the writer's type; the empty type for
// one it cannot hold.
IrsPixelType StoredType(IrsPixelType const& writerType)
{
    switch (writerType.group()) {
    case Irs::CG_RGB:
        return IrsPixelType(Irs::RGB);
    case Irs::CG_CMYK:
        return IrsPixelType(Irs::CMYK);
    case Irs::CG_Mono:
        return IrsPixelType(Irs::BW);
    default:
        return IrsPixelType();
    }
}

}  // namespace

// Appends one strip at the running offset, so strips have to arrive from top to bottom without
// gaps. A strip without a buffer, or a writer type with no stored form, writes nothing.
void IgcFfEpsWriter_::writePostScriptStrip(IrsRas const& strip)
{
    IrsPixelType const stored = StoredType(pixelType);
    if (stored.id() == Irs::NoPixelTypeId || !strip.hasBuf())
        return;
    IgcRect const rect = strip.rect();
    int64_t const w = rect.width();
    int64_t const h = rect.height();
    if (h <= 0)
        return;
    // Rows of another width would shift every row after them (and a JPEG
    // row would be read past its end).
    if (w != dim.x)
        IgcThrow(new IgcFfEpsEx_Unsupported(file->pathname().path(), "Strip width differs from the image width",
                                            IGC_WHERE));

    // The stored colour order, packed; strips that already are both are
    // written from their own memory.
    IrsRasConst ras = strip;
    IgcXY const packed = IrsBuf::NormalIncs(stored, rect);
    if (strip.bufRawConst()->pixelType() != stored)
        ras = IrsEnsurePixelTypeAndIncs(ras, stored, packed, nullptr);
    else if (!ras.hasNormalIncs())
        ras = IrsEnsureIncs(ras, packed, nullptr);

    // Grey has no planes to add.
    int const pad = stored.id() == Irs::BW ? 0 : padChannels;
    // One grey plane derived from the image follows its colour channels, making four bytes a pixel
    // for RGB and five for CMYK.
    if (pad == 1) {
        IrsRasConst const grey = IrsEnsurePixelTypeAndIncs(ras, IrsPixelType(Irs::BW),
                                                           IrsBuf::NormalIncs(IrsPixelType(Irs::BW), rect), nullptr);
        bool const cmyk = stored.id() == Irs::CMYK;
        IrsRas const planes =
            IrsCreateNormal(IrsSpec(IrsPixelType(cmyk ? Irs::GenericFive : Irs::GenericFour), rect, 1.0), false,
                            false, nullptr);
        if (cmyk)
            CombineCmykAndGray(planes, ras, grey);
        else
            CombineRgbAndGray(planes, ras, grey);
        ras = planes;
    }

    // Counted in 64 bits because file writes take an int. A CMYK strip of 1000 by 16 pixels is
    // 64000 bytes, or 80000 with the grey plane.
    int64_t const n = h * w * (stored.numComps() + pad);
    if (n > 0x7FFFFFFF)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    IgcFfRowAccess_<IgcDtBit8Id, false> acc(ras, rect);
    // Binary and hex read all n bytes from this one pointer, which is why the rows were packed
    // above.
    unsigned char const* const first = acc.row(rect.mn().y);
    switch (encoding) {
    case IgcFfEpsImageData::Binary:
        file->write(first, int(n), unsigned(offset));
        offset += int(n);
        break;
    case IgcFfEpsImageData::Hex:
        offset += writeHex(first, int(n), offset);
        break;
    default:
        if (!IgcFfEpsImageData::IsJpeg(encoding) || !jpegCompress)
            break;
        writeJpeg(first, int(h), acc.incs().y);
        // The strip that reaches the image's bottom ends the JPEG; finishing flushes the buffer
        // and writes the end mark, so it comes before the offset is read back.
        if (rect.mx().y >= int64_t(jpegCompress->image_height))
            jpeg_finish_compress(jpegCompress.get());
        // Until then the offset covers only text already in the file, as compressed bytes may
        // still wait in the destination's buffer.
        offset = jpegDest->offset();
        break;
    }
    acc.done();
}
