// The EPS file writer: construction, the prolog (DSC comments, bounding
// boxes, %ImageData, the fixed PostScript, strings and the image procedure,
// the "%%BeginBinary:" count), strip routing and destruction.
//
// Lines are built in strings sized to their text, so creators, titles and
// plate names of any length are written whole; numbers with a fraction go
// through the C-locale formatter whatever the process locale.

#include "IgcFfEps/IgcFfEpsWriter_.h"

#include "Igc/IgcCLocaleNumeric.h"
#include "IgcFf/IgcFfEps.h"
#include "IgcFfEps/IgcFfEpsWriterTexts.h"
#include "IgcIo/IgcFilePath.h"

#include <climits>
#include <cmath>
#include <ctime>

namespace {

using namespace IgcFfEpsLayout;

std::string Fixed(double x, char const* format) { return IgcCLocaleNumeric::FloatString(x, format); }

// C's truncation toward zero, held to the int range (a bounding box of a
// huge image at a tiny resolution stays defined).
int Trunc(double x) noexcept
{
    if (!(x == x))
        return 0;
    if (x >= double(INT_MAX))
        return INT_MAX;
    if (x <= double(INT_MIN))
        return INT_MIN;
    return int(x);
}

// The ctime text of now, with its LF; ctime_r keeps it off shared storage.
std::string NowText()
{
    std::time_t const now = std::time(nullptr);
    char text[64] = {};
    if (!::ctime_r(&now, text))
        return "\n";
    return text;
}

// The main file's name with the plate's suffix in place of ".eps".
std::string PlateName(char const* mainName, int plate)
{
    std::string buf(mainName ? mainName : "");
    size_t const n = buf.size();
    buf.resize(n + 8, '\0');
    IgcFfEps_SeparationFilename(buf.data(), IgcFfEpsDcs::Suffix[plate]);
    return std::string(buf.c_str());
}

}  // namespace

IgcFfEpsWriter_::IgcFfEpsWriter_(IgcSmartPointer<IgcFileRaw> const& file_, IgcSmartPointer<IgcBag> const& props_,
                                 bool dcsMaster_, bool dcsPlate_)
    : IgcFfEpsWriter_(file_, props_, InitialState{})
{
    dcsMaster = dcsMaster_;
    dcsPlate = dcsPlate_;
    try {
        IgcBag const* const bag = props.get();
        IrsPixelType const type = IgcFf_PixelType_(bag);
        IgcFXY const corner = IgcFfEps_LowerLeft(bag);
        IgcString const titleText = IgcFfEps_Title(bag);
        IgcString const creatorText = IgcFfEps_Creator(bag);
        encoding = IgcFfEps_Encoding(bag);
        dpi = IgcFf_Dpi_(bag);
        dim = IgcFf_Dim_(bag);
        clipPath = IgcFf_ClipPath(bag);
        embeddedPaths[0] = IgcFf_EmbeddedPath1(bag);
        embeddedPaths[1] = IgcFf_EmbeddedPath2(bag);
        embeddedPaths[2] = IgcFf_EmbeddedPath3(bag);
        embeddedPaths[3] = IgcFf_EmbeddedPath4(bag);
        embeddedPaths[4] = IgcFf_EmbeddedPath5(bag);
        likePhotoshop = IgcFfEps_WriteLikePhotoshop(bag);
        iccProfile = IgcFf_IccProfile(bag);
        if (dcsMaster) {
            compositeScale = IgcFfEps_DownSampleScale(bag).value();
            hasComposite = compositeScale <= 1.0;
        }
        // A preview scale without the preview switch would reserve a header
        // that nothing ever fills in.
        previewScale = IgcFfEps_TiffScale(bag);
        hasPreview = IgcFfEps_HasTiffPreview(bag) && previewScale <= 1.0;
        create_(file, type, creatorText.c_str(), titleText.c_str(), Trunc(corner.x), Trunc(corner.y));
    } catch (...) {
        // A writer that failed to come into being ends nothing.
        trailerWritten = true;
        throw;
    }
}

IgcFfEpsWriter_::~IgcFfEpsWriter_()
{
    if (!trailerWritten && file && file->isWriteable() && !file->isDead()) {
        try {
            writeTrailer();
        } catch (IgcException* e) {
            IgcAdopt(e);
        }
    }
}

void IgcFfEpsWriter_::create_(IgcSmartPointer<IgcFileRaw> const& file_, IrsPixelType type, char const* creator_,
                              char const* title_, int llx, int lly)
{
    IgcFfEps::AdjustPixelType(type);
    pixelType = type;
    lowerLeft = IgcFXY(llx, lly);
    creator = creator_ ? creator_ : "Varlo, Inc.";
    if (title_) {
        title = title_;
    } else {
        IgcFilePath const path = file_->pathname();
        char const* const name = path.filename();
        title = name ? name : "";
    }
    switch (pixelType.id()) {
    case Irs::BW:
        channels = 1;
        break;
    case Irs::RGB:
    case Irs::BGR:
        channels = 3;
        break;
    case Irs::CMYK:
        channels = 4;
        break;
    default:
        IgcThrow(new IgcFfEpsEx_Unsupported((std::string("Photoshop pixel type: ") + Irs::Str(pixelType.id())).c_str(),
                                            "Unsupported pixel type", IGC_WHERE));
    }
    pixelBytes = channels;
    rowBytes = dim.x * channels;

    IgcFfEpsHeader header;
    header.psOffset = IgcFfEpsHeader::PsOffsetWritten;
    offset = 0;
    if (hasPreview)
        offset = writeHeader(header);
    offset = writeProlog(offset);
    if (IgcFfEpsImageData::IsJpeg(encoding))
        startJpegCompressor();
}

int IgcFfEpsWriter_::writeProlog(int at)
{
    namespace T = IgcFfEpsWriterTexts;
    offset = at;
    auto put = [this](std::string const& text) { offset = writeString(text, offset); };
    bool const jpeg = IgcFfEpsImageData::IsJpeg(encoding);
    Irs::ColorGroup const group = pixelType.group();
    std::string const eol = "\n";

    // 1. Photoshop layout: colour planes and a grey plane per row.
    padChannels = likePhotoshop && (group == Irs::CG_RGB || group == Irs::CG_CMYK) && !jpeg ? 1 : 0;
    blockSize = padChannels ? dim.x : 1;

    // 2 to 7. The first line and the DSC comments. W and H: the image in points.
    double const w = dim.x * 72.0 / dpi.x;
    double const h = dim.y * 72.0 / dpi.y;
    put(std::string(FirstLineWritten) + eol);
    put(CreatorWritten + creator + eol);
    put(CreationDateWritten + NowText());
    put(TitleWritten + title + eol);
    put(BoundingBoxWritten + std::to_string(Trunc(lowerLeft.x + 0.5)) + " " + std::to_string(Trunc(lowerLeft.y + 0.5)) +
        " " + std::to_string(Trunc(lowerLeft.x + w + 0.5)) + " " + std::to_string(Trunc(lowerLeft.y + h + 0.5)) + eol);
    put(HiResBoundingBoxWritten + Fixed(lowerLeft.x, "%.4f") + " " + Fixed(lowerLeft.y, "%.4f") + " " +
        Fixed(lowerLeft.x + w, "%.4f") + " " + Fixed(lowerLeft.y + h, "%.4f") + eol);

    // 8 to 10.
    if (jpeg)
        put(std::string(LanguageLevel2) + eol);
    if (pixelType.id() == Irs::CMYK)
        put(std::string(ProcessColorsCmyk) + eol);
    if (pixelType.id() == Irs::BW && !dcsPlate)
        put(std::string(ProcessColorsBlack) + eol);

    // 11. The plates a DCS master names.
    if (dcsMaster) {
        IgcFilePath const path = file->pathname();
        IgcBag const* const bag = props.get();
        bool const sepNames = IgcFfEps_UseSepNames(bag);
        IgcString const given[IgcFfEpsDcs::PlateCount] = {
            IgcFfEps_CyanSeparation(bag), IgcFfEps_MagentaSeparation(bag), IgcFfEps_YellowSeparation(bag),
            IgcFfEps_BlackSeparation(bag)};
        for (int p = pixelType.id() == Irs::CMYK ? IgcFfEpsDcs::Cyan : IgcFfEpsDcs::Black;
             p < IgcFfEpsDcs::PlateCount; ++p) {
            // A missing name property falls back to the derived name.
            std::string const name =
                sepNames && given[p].c_str() ? std::string(given[p].c_str()) : PlateName(path.filename(), p);
            put(IgcFfEpsDcs::PlateCommentWritten[p] + name + eol);
        }
    }

    // 12.
    put("%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n\n");

    // 13. A master without a composite carries no image.
    if (dcsMaster && !hasComposite) {
        offset += writePhotoshopResources(offset);
        return offset;
    }

    // 14 to 16.
    if (!dcsMaster) {
        IgcFfEpsImageData d;
        d.width = dim.x;
        d.height = dim.y;
        d.depth = 8;
        d.mode = channels;
        d.pad = padChannels;
        d.block = blockSize;
        d.encoding = encoding;
        put(d.format() + eol + eol);
    }
    offset += writePhotoshopResources(offset);
    if (iccProfile && IgcFf_Orig_PixelType_(props.get()).group() == group)
        offset += writeColorProfile(offset);

    // 17 to 20.
    put(std::string(T::Preamble));
    put(Fixed(lowerLeft.x, "%f") + " " + Fixed(lowerLeft.y, "%f") + " translate" + eol);
    put("/rows " + std::to_string(dim.y) + " def" + eol);
    put("/cols " + std::to_string(dim.x) + " def" + eol);
    put(Fixed(w, "%f") + " " + Fixed(h, "%f") + " scale" + eol);

    // 21.
    if (clipPath.len() != 0)
        offset += writeClipPath(offset);

    // 22. The row strings.
    // Appended piece by piece: GCC's -Wrestrict misreads "literal" + string
    // once inlined.
    auto stringDef = [&](char const* name, int64_t n) {
        std::string line("/");
        line += name;
        line += ' ';
        line += std::to_string(n);
        line += " string def";
        line += eol;
        put(line);
    };
    if (likePhotoshop) {
        for (char const* name : {"cyanstring", "magentastring", "yellowstring", "blackstring", "redstring",
                                 "greenstring", "bluestring"})
            stringDef(name, dim.x);
    } else {
        stringDef("cmykstring", int64_t(4) * dim.x);
        stringDef("rgbstring", int64_t(3) * dim.x);
    }
    stringDef("graystring", dim.x);

    // 23. The decoding set-up of the filters.
    if (encoding != IgcFfEpsImageData::Binary && encoding != IgcFfEpsImageData::Hex) {
        put(std::string("/") + (channels == 3 ? "DeviceRGB" : channels == 4 ? "DeviceCMYK" : "DeviceGray") +
            " setcolorspace" + eol);
        put(std::string("/decodeArray ") +
            (channels == 3 ? "[0 1 0 1 0 1]" : channels == 4 ? "[0 1 0 1 0 1 0 1]" : "[0 1]") + " def" + eol);
    }

    // 24. The image procedure.
    T::Procedure const proc = T::ProcedureOf(channels, likePhotoshop);
    if (encoding == IgcFfEpsImageData::Binary)
        put(std::string(T::Binary[proc]));
    else if (encoding == IgcFfEpsImageData::Hex)
        put(std::string(T::Hex[proc]));
    else if (jpeg)
        put(std::string(T::Jpeg));

    // 25 and 26. The count: known now for raw and hex data, patched by the
    // trailer for JPEG.
    put(BeginBinaryWritten);
    if (jpeg) {
        countOffset = offset;
        offset += writeBinaryCount(0, offset);
    } else {
        put(std::to_string(binaryByteCount()) + eol);
    }
    put(std::string(StartStringWritten) + (encoding == IgcFfEpsImageData::Binary ? "\r" : "\n"));
    return offset;
}

void IgcFfEpsWriter_::writeStrip(IrsRas const& strip)
{
    writeStripData(strip);
    writeStripPreview(strip);
}

void IgcFfEpsWriter_::writeStripData(IrsRas const& strip)
{
    double const s = strip.scale();
    // A master's image is its composite alone; any other file's the full
    // resolution.
    bool const data = dcsMaster ? hasComposite && s == compositeScale : s == 1.0;
    if (data) {
        // Data after the trailer would land behind "%%EOF".
        if (trailerWritten)
            IgcThrow(new IgcEx_LogicError("EPS image data after the end of the PostScript", IGC_WHERE));
        writePostScriptStrip(strip);
    }
}

void IgcFfEpsWriter_::writeStripPreview(IrsRas const& strip)
{
    if (hasPreview && strip.scale() == previewScale)
        writeTiffPreview(strip);
}
