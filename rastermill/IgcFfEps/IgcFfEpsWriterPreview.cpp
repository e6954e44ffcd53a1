// The TIFF preview of a written EPS file: the PostScript section is ended,
// the preview strip (the whole image at the preview scale) is appended as a
// one-tile TIFF, and the binary header is rewritten with the offsets and
// lengths of both sections. With a clip path the preview shows only what
// lies inside the path and carries an alpha plane that is transparent
// outside it.

#include "IgcFfEps/IgcFfEpsWriter_.h"

#include "Igc/IgcKey.h"
#include "IgcFfTiff/IgcFfTiff.h"
#include "IgcMath/IgcMat3x2.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcScanConverter.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsMatte.h"
#include "IrsOp/IrsDraw.h"

namespace {

// The same pixels under another scale value (the TIFF names its level by it).
class Rescaled_ : public IrsRas {
public:
    Rescaled_(IrsRas const& r, double scale) : IrsRas(r) { scale_ = scale; }
};

// The strip inside the clip path (scaled to the strip), cleared to zero
// colour and zero alpha outside it, with antialiased edges.
IrsRas ClipMasked(IrsRas const& strip, IgcPath const& fullPath)
{
    IrsPixelType const type = strip.bufRawConst()->pixelType();
    IgcRect const r = strip.rect();
    IrsRas const copy = IrsCreateNormal(IrsSpec(type, r, 1.0), true, false, nullptr);
    copy.alphaRasterize();
    copy.clear();

    // The mask: full coverage inside the path, inverted to select outside.
    IrsRas const mask = IrsCreateNormal(IrsSpec(IrsPixelType(Irs::Matte), r, 1.0), false, false, nullptr);
    double const s = strip.scale();
    IgcPath const path = s == 1.0 ? fullPath : fullPath * IgcMat3x2(s, 0, 0, s, 0, 0);
    IgcScanConverter converter(path);
    IrsDraw(mask, converter);
    IrsRas inverted = mask;
    inverted.mutateInvertMatte();

    // Outside: the cleared copy; inside: the strip.
    IrsMatte(copy, copy, inverted, IrsRasConst(), strip);
    return copy;
}

}  // namespace

void IgcFfEpsWriter_::writeTiffPreview(IrsRas const& strip)
{
    // 1 and 2. The PostScript section ends here.
    writeTrailer();
    IgcFfEpsHeader header;
    header.psOffset = IgcFfEpsHeader::PsOffsetWritten;
    header.psLength = uint32_t(offset) - IgcFfEpsHeader::PsOffsetWritten;
    header.tiffOffset = uint32_t(offset);

    // 3. The preview raster.
    bool const clipped = clipPath.len() != 0;
    IrsRas const preview = clipped ? ClipMasked(strip, clipPath) : strip;

    // 4. One level, one tile, alpha only with a clip path.
    IgcRect const r = strip.rect();
    IgcXY const size(r.width(), r.height());
    IgcSmartPointer<IgcBag> const bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), size));
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), strip.bufRawConst()->pixelType()));
    bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMinScale), IgcPow2().n(0)));
    bag->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_TiffMaxScale), IgcPow2().n(0)));
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_TiffTileDim), size));
    if (clipped) {
        bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), true));
        // Colour was weighted by the coverage that became the alpha: readers
        // must take the extra sample as associated alpha, not as other data.
        bag->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_TiffExtraSample), 1));
    }
    bag->freeze();

    // 5 to 7. The TIFF from the end of the PostScript to the end of the file.
    {
        IgcFfTiff tiff;
        tiff.create(file.get(), bag.get(), offset);
        tiff.tileWrite(Rescaled_(preview, 1.0), IgcSmartPointer<IgcFileRequest>());
        tiff.flush();
    }
    header.tiffLength = file->length() - header.tiffOffset;

    // 8.
    writeHeader(header);
}
