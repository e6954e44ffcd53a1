// The per-file EPS parser: recognition, header comments, the %ImageData
// line, the resource and profile blocks, the data start and the JPEG
// decoder of encodings 3 to 6; copies continue independently.

#include "IgcFfEps/IgcFfEpsReader.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcCLocaleNumeric.h"
#include "Igc/IgcKey.h"
#include "IgcFfEps/IgcFfEpsJpegSourceFile.h"
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"
#include "IgcIo/IgcIoException.h"
#include "Irs/IrsConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace L = IgcFfEpsLayout;

namespace {

// The caller owns the array and must free it with delete[], as setPlate_ and uninit do.
char* CopyName(char const* s)
{
    size_t const n = std::strlen(s);
    char* const p = new char[n + 1];
    std::memcpy(p, s, n + 1);
    return p;
}

}  // namespace

char const* IgcFfEpsReader_::id_() const { return file ? file->identifier() : ""; }

// s is the offset of this EPS within the file: 0 for a file of its own, the plate's offset for one
// embedded in a DCS main file.
IgcFfEpsReader_::IgcFfEpsReader_(IgcSmartPointer<IgcFileRaw> const& f, int s, int windowSize)
    : props(IgcBag::Create()), file(f), start(s)
{
    try {
        parse_(windowSize);
    } catch (...) {
        // No destructor runs after a throwing constructor, so the decoder and the plate names,
        // held by raw pointers, are released here.
        uninit();
        throw;
    }
    // Copies share this bag rather than duplicate it, so it must not change once parsing is done.
    props->freeze();
}

void IgcFfEpsReader_::parse_(int windowSize)
{
    // The line reader counts from start. So do pos, dataStart and dataPos, and direct reads from
    // the file have to add start themselves.
    lineReader = new IgcFfEpsFileReader__(file, start, windowSize);

    // Recognition.
    unsigned pos = 0;
    try {
        char first[11];
        file->read(first, 11, unsigned(start));
        // A file that does not open with the PostScript signature must carry the binary header,
        // whose psOffset tells where the PostScript begins.
        if (std::memcmp(first, L::PsAdobe, 11) != 0) {
            IgcFfEpsHeader h;
            readHeader(h);
            if (!h.hasMagic())
                IgcThrow(new IgcFfEpsEx_NotEps(id_(), IGC_WHERE));
            pos = h.psOffset;
            hasTiffPreview = h.hasTiffPreview();
        }
    } catch (IgcFfEpsEx_NotEps*) {
        // Caught ahead of the general handler so that it passes unchanged; other errors, such as a
        // read past the end, are wrapped as "not an EPS".
        throw;
    } catch (IgcException* e) {
        IgcThrow(new IgcFfEpsEx_NotEps(id_(), IGC_WHERE, e));
    }

    // Header comments.
    char line[L::LineMax + 1];
    bool dcsMain = false;
    // A profile block among the header comments (exiftool puts it right
    // after %%EndComments, before %ImageData): searched there when none
    // follows the image data description.
    long long earlyProfile = -1;
    try {
        // The loop ends at the image data line, at the end of setup when plates are named, or with
        // an exception at the first line of real code. Comments behind the image data line, a
        // bounding box for instance, are not seen by it.
        for (;;) {
            unsigned const lineStart = pos;
            lineReader->readLine(&pos, line, L::LineMax);
            // The start of the line is kept, not its end, because readColorProfile has to read the
            // opening comment again.
            if (earlyProfile < 0 && L::Begins(line, L::BeginIccProfile))
                earlyProfile = lineStart;
            checkSepNames(line);
            bool const named = plateNames[0] || plateNames[1] || plateNames[2] || plateNames[3];
            if (L::Begins(line, L::BoundingBox) || L::Begins(line, L::HiResBoundingBox)) {
                getBoundingBox(line);
                continue;
            }
            if (L::Begins(line, L::Creator)) {
                char const* c = line + 10;
                while (*c == ' ')
                    ++c;
                creator = IgcString(c);
                continue;
            }
            if (L::Begins(line, L::ImageData)) {
                // An image description in a file that also names plates does not make the file's
                // own data the image; the plates still provide it.
                dcsMain = named;
                break;
            }
            if (L::Begins(line, L::EndSetup) && named) {
                dcsMain = true;
                break;
            }
            if (executableCode(line))
                IgcThrow(new IgcFfEpsEx_NotEps(id_(), IGC_WHERE));
        }
    } catch (IgcFfEpsEx_NotEps*) {
        throw;
    } catch (IgcException* e) {
        IgcThrow(new IgcFfEpsEx_NotEps(id_(), IGC_WHERE, e));
    }

    // The parser of a DCS main file stops here: size, mode and pixel type are not set, and the
    // reader takes them from a plate.
    if (dcsMain) {
        readResources(pos);
        return;
    }
    char startString[L::LineMax + 1];
    getDataFormat(line, startString);
    // pos is passed by value here and below, so each search starts again right behind the image
    // data line and their order in the file does not matter.
    readResources(pos);
    // The data start first: the profile search ends there, so a file
    // without a profile is not read line by line through all its data.
    findDataStart_(pos, startString);
    readColorProfile(pos);
    if (!iccProfile && earlyProfile >= 0)
        readColorProfile(unsigned(earlyProfile));
    // Needs the encoding and mode from getDataFormat and the data start found above, so it comes
    // last.
    if (IgcFfEpsImageData::IsJpeg(encoding))
        openJpeg_();
    switch (mode) {
    case 1: pixelType = IrsPixelType(Irs::BW); break;
    case 3:
        // JPEG strips are returned in filePixelType() without conversion, so plain RGB is the one
        // type that can be announced for them. Other encodings are converted to the configured
        // type.
        pixelType = IrsPixelType(IgcFfEpsImageData::IsJpeg(encoding) ? Irs::RGB : Irs_Config().rgbType());
        break;
    case 4: pixelType = IrsPixelType(Irs::CMYK); break;
    default: break;
    }
}

// The copied rowsRead, dataPos and decoder state let the copy continue with the strip the original
// would read next. The line reader is duplicated because its own state moves with each read, while
// the file object is shared.
IgcFfEpsReader_::IgcFfEpsReader_(IgcFfEpsReader_ const& o)
    : props(o.props),
      jpegMisc(o.jpegMisc),
      lineReader(o.lineReader ? new IgcFfEpsFileReader__(*o.lineReader) : nullptr),
      stripRows(o.stripRows),
      width(o.width),
      height(o.height),
      depth(o.depth),
      mode(o.mode),
      padChannels(o.padChannels),
      blockSize(o.blockSize),
      encoding(o.encoding),
      dataStart(o.dataStart),
      rowsRead(o.rowsRead),
      dataPos(o.dataPos),
      rowBytes(o.rowBytes),
      channels(o.channels),
      clipPath(o.clipPath),
      pixelType(o.pixelType),
      file(o.file),
      start(o.start),
      hasTiffPreview(o.hasTiffPreview),
      creator(o.creator),
      iccProfile(o.iccProfile)
{
    std::copy(o.boundingBox, o.boundingBox + 4, boundingBox);
    std::copy(o.dpi, o.dpi + 2, dpi);
    std::copy(o.plateOffsets, o.plateOffsets + PlateCount, plateOffsets);
    for (int i = 0; i < IgcFfPhotoshopResourceReader::EmbeddedPathMax; ++i)
        embeddedPaths[i] = o.embeddedPaths[i];
    try {
        for (int i = 0; i < PlateCount; ++i)
            if (o.plateNames[i])
                plateNames[i] = CopyName(o.plateNames[i]);
        if (o.cinfo) {
            jerr = new jpeg_error_mgr();
            cinfo = new IgcJpegDecompress();
            // Refused here, before the layer's error exit would take the
            // other reader's decoder down.
            if (!jpeg_can_clone_decompress(o.cinfo))
                IgcThrow(new IgcFfEpsEx_FileCorrupt(id_(), "JPEG decoder cannot be copied", IGC_WHERE));
            jpeg_clone_decompress(o.cinfo, cinfo);
            // Set after the clone, so that the copy reports through its own error manager and does
            // not depend on the other reader's lifetime.
            cinfo->err = IgcJpeg_StdError(jerr);
        }
    } catch (...) {
        uninit();
        throw;
    }
}

IgcFfEpsReader_::~IgcFfEpsReader_() { uninit(); }

// The decoder goes first: its err points at jerr, and its source was built on the file and the
// line reader. Pointers are cleared, so a second call finds nothing to free.
void IgcFfEpsReader_::uninit()
{
    if (cinfo) {
        IgcJpeg_DestroyDecompress(cinfo);
        delete cinfo;
        cinfo = nullptr;
    }
    delete jerr;
    jerr = nullptr;
    for (char*& n : plateNames) {
        delete[] n;
        n = nullptr;
    }
    file.reset();
    lineReader.reset();
    props.reset();
}

int IgcFfEpsReader_::readHeader(IgcFfEpsHeader& header)
{
    unsigned char b[IgcFfEpsHeader::Size];
    file->read(b, IgcFfEpsHeader::Size, unsigned(start));
    header = IgcFfEpsHeader::Unpack(b);
    IgcFfEps::ByteSwap(header);
    return IgcFfEpsHeader::Size;
}

bool IgcFfEpsReader_::executableCode(char const* line) noexcept { return !L::IsCommentOrBlank(line); }

// The result points into line, so it lives no longer than the line buffer; setPlate_ makes the
// lasting copy. Null means another keyword, while an empty string means that nothing follows the
// keyword.
char const* IgcFfEpsReader_::sepFileName(char const* line, char const* keyword) noexcept
{
    size_t const n = std::strlen(keyword);
    if (std::strncmp(line, keyword, n) != 0)
        return nullptr;
    char const* p = line + n;
    while (*p == ' ')
        ++p;
    return p;
}

// The copy is made before the old name is freed, so a failed allocation leaves the plate as it
// was. A later comment for the same plate replaces the earlier name.
void IgcFfEpsReader_::setPlate_(int plate, char const* name)
{
    char* const copy = CopyName(name);
    delete[] plateNames[plate];
    plateNames[plate] = copy;
}

void IgcFfEpsReader_::checkSepNames(char const* line)
{
    // Two kinds of comment are understood: one keyword per plate followed by a file name, and the
    // plate file line, which can also give an offset into this file.
    for (int i = 0; i < PlateCount; ++i)
        if (char const* name = sepFileName(line, IgcFfEpsDcs::PlateComment[i])) {
            setPlate_(i, name);
            return;
        }
    IgcFfEpsDcs::PlateFile f;
    if (!IgcFfEpsDcs::ParsePlateFile(line, f))
        return;
    if (f.local) {
        setPlate_(f.plate, f.name.c_str());
        plateOffsets[f.plate] = 0;
    } else {
        // An offset outside the file can hold no plate: -1 makes the set
        // refuse it as not found.
        plateOffsets[f.plate] = f.offset < (long long)file->length() ? int(f.offset) : -1;
        // The main file's own path marks the plate as embedded. The reader compares names with
        // that path to decide whether to use the offset, so both places must agree.
        setPlate_(f.plate, file->pathname().path());
    }
}

void IgcFfEpsReader_::getBoundingBox(char const* line)
{
    int skip = 0;
    if (L::Begins(line, L::BoundingBox)) {
        // Differing x values mean that a box is already stored, since one without width is never
        // accepted. The first plain box is kept and a high resolution box replaces it, whichever
        // comes first.
        if (boundingBox[0] != boundingBox[2])
            return;
        skip = L::Length(L::BoundingBox);
    } else if (L::Begins(line, L::HiResBoundingBox)) {
        skip = L::Length(L::HiResBoundingBox);
    } else {
        return;
    }
    // The file writes decimals with a point, but sscanf expects the sign of the current locale, so
    // the text is adapted first.
    std::string const text = IgcCLocaleNumeric::LocaleFloatsString(std::string_view(line + skip));
    double b[4];
    // A line without four numbers, or with an empty box such as 0 0 0 0, leaves the earlier values
    // alone.
    if (std::sscanf(text.c_str(), "%lf %lf %lf %lf", &b[0], &b[1], &b[2], &b[3]) == 4 && b[0] < b[2] && b[1] < b[3])
        std::copy(b, b + 4, boundingBox);
}

void IgcFfEpsReader_::getDataFormat(char const* line, char* startString)
{
    char word[L::LineMax + 1];
    int enc = 0;
    // Eight conversions are the keyword and seven numbers; the quoted start string behind them is
    // taken separately below.
    if (std::sscanf(line, "%256s %d %d %d %d %d %d %d", word, &width, &height, &depth, &mode, &padChannels,
                    &blockSize, &enc) < 8)
        IgcThrow(new IgcFfEpsEx_NotEps(id_(), IGC_WHERE));
    char reason[128];
    auto corrupt = [&](char const* format, int v) {
        std::snprintf(reason, sizeof reason, format, v);
        IgcThrow(new IgcFfEpsEx_FileCorrupt(id_(), reason, IGC_WHERE));
    };
    if (width < 1)
        corrupt("Invalid image width of %d", width);
    if (height < 1)
        corrupt("Invalid image height of %d", height);
    if (depth != 1 && depth != 8)
        corrupt("Invalid image depth of %d", depth);
    if (mode < 1 || mode > 4)
        corrupt("Invalid image mode of %d", mode);
    if (padChannels < 0)
        corrupt("Invalid padding of %d", padChannels);
    if (blockSize < 1)
        corrupt("Invalid block size of %d", blockSize);
    if (enc < 1 || enc > 6)
        corrupt("Invalid encoding of %d", enc);
    encoding = enc;
    // A depth of 1 passes the range check above because the format allows it; it is refused as
    // unsupported, not as corrupt. The same goes for mode 2.
    if (depth == 1) {
        std::snprintf(reason, sizeof reason, "Pixel depth of %d", depth);
        IgcThrow(new IgcFfEpsEx_Unsupported(id_(), reason, IGC_WHERE));
    }
    if (mode == 2)
        IgcThrow(new IgcFfEpsEx_Unsupported(id_(), "Color model is LAB", IGC_WHERE));
    channels = mode == 1 ? 1 : mode == 3 ? 3 : 4;
    // Stored row sizes beyond an int cannot be positions of the file.
    long long const rb = (long long)width * (padChannels + (long long)channels);
    if (rb > 0x7FFFFFFF)
        corrupt("Invalid image width of %d", width);
    // The stored length of one row, padding channels included: 1000 pixels of three channels and
    // one pad channel take 4000 bytes. It is the same for interleaved and planar data.
    rowBytes = int(rb);

    char const* q1 = std::strchr(line, '"');
    char const* q2 = q1 ? std::strchr(q1 + 1, '"') : nullptr;
    if (!q2)
        IgcThrow(new IgcFfEpsEx_FileCorrupt(id_(), "Bad data start string in %ImageData line", IGC_WHERE));
    size_t const n = size_t(q2 - q1 - 1);
    // The text between the quotes is shorter than the line it comes from, so a buffer of line
    // size, as parse_ passes, always holds it.
    std::memcpy(startString, q1 + 1, n);
    startString[n] = '\0';

    // The box is in points, 72 to the inch: 600 pixels over 144 points give 300 dpi. Without a box
    // dpi is left as it was.
    if (boundingBox[0] != boundingBox[2]) {
        dpi[0] = width * 72.0 / (boundingBox[2] - boundingBox[0]);
        dpi[1] = height * 72.0 / (boundingBox[3] - boundingBox[1]);
    }
}

// Paths and IPTC data are optional, so any failure here, running off the end of the file included,
// is swallowed and the image stays readable.
void IgcFfEpsReader_::readResources(unsigned pos)
{
    char line[L::LineMax + 1];
    try {
        int n = 0;
        for (;;) {
            lineReader->readLine(&pos, line, L::LineMax);
            if (executableCode(line))
                return;
            if (L::Begins(line, L::BeginPhotoshop)) {
                if (std::sscanf(line + L::Length(L::BeginPhotoshop), "%d", &n) != 1)
                    return;
                break;
            }
        }
        // Moves on to the percent sign that opens the first data line, where the resource reader
        // has to start.
        while (lineReader->byteAt(pos) != '%')
            ++pos;
        IgcFfEpsPhotoshopResourceReader reader(file, lineReader, n, int(pos));
        clipPath = reader.clipPath();
        reader.getEmbeddedPath(embeddedPaths);
        props->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_ImagePathCount), reader.pathCount));
        // A flatness is recorded only together with a clip path, and only between 0.2 and 100.
        if (clipPath.len() != 0 && reader.clipFlatness >= 0.2 && reader.clipFlatness <= 100)
            props->set(new IgcBagItemT_<double>(IGC_KEY_ID(IgcKey_ImageClipPathFlatness), reader.clipFlatness));
        if (IgcSmartPointer<IgcBufBase> const iptc = reader.iptcRecord(); !iptc.isNull())
            props->set(new IgcBagItemT_<IgcSmartPointer<IgcBufBase>>(IGC_KEY_ID(IgcKey_PhotoshopIptcRecord), iptc));
    } catch (IgcException* e) {
        IgcAdopt(e);
    }
}

void IgcFfEpsReader_::readColorProfile(unsigned pos)
{
    char line[L::LineMax + 1];
    int const limit = lineReader->limit();
    long long count = 0;
    // The position of the profile data counted from start; -1 means that no opening comment was
    // found.
    long long t = -1;
    // A DCS main file has no data start: its search runs to the end.
    long long const stop = dataStart > 0 ? std::min<long long>(dataStart, (long long)limit - 255) : limit - 255;
    while ((long long)pos < stop) {
        int const len = lineReader->readLine(&pos, line, L::LineMax);
        if (L::Begins(line, L::BeginIccProfile)) {
            int c = 0;
            // An unreadable count becomes 0, which ends below without a profile.
            if (std::sscanf(line + L::Length(L::BeginIccProfile), "%d", &c) != 1)
                c = 0;
            count = c;
            t = (long long)pos - (len - L::Length(L::BeginIccProfile)) - 2;
            break;
        }
    }
    if (t < 0)
        return;
    // A count of -1 means that the length is not stated, so it is measured up to the closing
    // comment.
    if (count == -1) {
        for (;;) {
            lineReader->readLine(&pos, line, L::LineMax);
            if (L::Begins(line, L::EndIccProfile))
                break;
        }
        count = (long long)pos - t - 17;
    }
    // Capped by what the file holds.
    count = std::min<long long>(count, (long long)limit - t);
    // With a limit of 10000 and data at 8000, a stated count of 5000 has been cut to 2000.
    // Returning here leaves iccProfile null, which lets parse_ try the block from the header
    // comments.
    if (count <= 0)
        return;
    IgcBufSpec spec(int(count), 8);
    IgcSmartPointer<IgcBufBase> buf(new (spec) IgcBufBase(spec));
    std::memset(buf->buf(), 0, size_t(count));
    file->read(buf->buf(), int(count), unsigned((long long)start + t));
    iccProfile = buf;
    props->set(new IgcBagItemT_<IgcSmartPointer<IgcBufBase>>(IGC_KEY_ID(IgcKey_ImageIccProfile), buf));
}

void IgcFfEpsReader_::findDataStart_(unsigned pos, char const* startString)
{
    char line[L::LineMax + 1];
    size_t const s = std::strlen(startString);
    try {
        for (;;) {
            int const len = lineReader->readLine(&pos, line, L::LineMax);
            if (std::strncmp(line, startString, s) == 0) {
                // Data may begin on the same line, right behind the start string. With a string of
                // 10 characters, a line of 14 and pos at 500, the data starts at 496.
                long long d = pos;
                if (size_t(len) > s)
                    d -= len - (long long)s;
                dataStart = int(d);
                break;
            }
        }
    } catch (IgcException* e) {
        IgcThrow(new IgcFfEpsEx_NotEps(id_(), IGC_WHERE, e));
    }
}

void IgcFfEpsReader_::openJpeg_()
{
    jerr = new jpeg_error_mgr();
    cinfo = new IgcJpegDecompress();
    // The error manager must be in place before the decoder is created, since libjpeg reports
    // through it from the first call on.
    cinfo->err = IgcJpeg_StdError(jerr);
    IgcJpeg_CreateDecompress(cinfo);
    IgcFfEpsJpegSourceFile::Create(file, dataStart, lineReader)->attach(cinfo);
    jpeg_read_header(cinfo, TRUE);
    if (jpeg_has_multiple_scans(cinfo))
        IgcThrow(new IgcFfEpsEx_Unsupported(id_(), "Progressive Jpeg", IGC_WHERE));
    // jpeg_read_header has chosen a default output colour space from the JPEG data; it must agree
    // with the mode in the image data line, because the rasters are laid out by mode.
    J_COLOR_SPACE const want = mode == 1 ? JCS_GRAYSCALE : mode == 3 ? JCS_RGB : JCS_CMYK;
    if (cinfo->out_color_space != want)
        IgcThrow(new IgcFfEpsEx_FileCorrupt(id_(), "Inconsistent PostScript and JPEG color models", IGC_WHERE));
    // Raw output and the upsampling choice must be set before decompression starts. Raw data is
    // what lets readJpegStripRas fetch whole iMCU rows.
    cinfo->raw_data_out = TRUE;
    cinfo->buffered_image = FALSE;
    cinfo->do_fancy_upsampling = FALSE;
    IgcJpeg_StartDecompress(cinfo);
    // Runs after the start, when the output dimensions are settled. readJpegStripRas sizes its
    // buffers from the result.
    jpegMisc.computeMisc_(*cinfo);
}
