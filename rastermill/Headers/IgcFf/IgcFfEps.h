#pragma once
// IgcFfEps: the format class of EPS and DCS files, base of the EPS reader
// and writer. It gathers what both and the image-file layer share: the EPS
// bag properties with their defaults, the names of DCS plate files, the
// quick file test, the pixel types EPS stores, the JPEG quality of each
// encoding, the header's byte order and a content checksum that leaves out
// the creation date.

#include "Igc/IgcNumeric.h"
#include "Igc/IgcString.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcFf/IgcFfEpsFileReader.h"
#include "IgcFf/IgcFfEpsLayout.h"
#include "IgcFf/IgcFfException.h"
#include "IgcMath/IgcPow2.h"

// ---- The EPS properties: the value visible through the bag (null allowed)
// and its parents, or the default.
int IgcFfEps_Encoding(IgcBag const* bag);                  // 2 (hex)
IgcFXY IgcFfEps_LowerLeft(IgcBag const* bag);              // (0, 0)
IgcString IgcFfEps_Title(IgcBag const* bag);               // the null string
IgcString IgcFfEps_Creator(IgcBag const* bag);             // the null string
bool IgcFfEps_IsDcs(IgcBag const* bag);                    // false
IgcPow2 IgcFfEps_DownSampleScale(IgcBag const* bag);       // exponent 1 (scale 2)
bool IgcFfEps_HasTiffPreview(IgcBag const* bag);           // false
double IgcFfEps_TiffScale(IgcBag const* bag);              // 2.0
bool IgcFfEps_WriteLikePhotoshop(IgcBag const* bag);       // false
bool IgcFfEps_UseSepNames(IgcBag const* bag);              // false
IgcString IgcFfEps_CyanSeparation(IgcBag const* bag);      // the null string
IgcString IgcFfEps_MagentaSeparation(IgcBag const* bag);   // the null string
IgcString IgcFfEps_YellowSeparation(IgcBag const* bag);    // the null string
IgcString IgcFfEps_BlackSeparation(IgcBag const* bag);     // the null string

// Turns a main file name, in place, into the name of one of its plate
// files: a last four characters of ".eps" in any case (in a name longer
// than three) are replaced by the suffix, else the suffix is appended. The
// buffer must have room for it. Returns where the suffix was written.
char* IgcFfEps_SeparationFilename(char* name, char const* suffix);

class IgcFfEps : public IgcFfBase, public IgcEndian {
public:
    // The checksum's format argument: only Binary is told apart.
    enum TestImageFormat { NotBinary = 0, Binary = 2 };

    IgcFfEps();
    IgcFfEps(IgcFfEps const& other);
    ~IgcFfEps() override;

    // Whether the file begins with "%!PS-Adobe-" or the binary header's
    // magic. An engine exception of the read answers false.
    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);

    // Replaces the type by the one EPS stores (RGB, CMYK or BW, 8 bits per
    // component); true when precision or colour is lost on the way.
    static bool AdjustPixelType(IrsPixelType& type);

    // The JPEG quality of an encoding number: 4 gives 85, 5 gives 95, 6
    // gives 100, any other 75.
    static int Quality(int encoding) noexcept;

    // The header's numeric fields between file order and host order.
    static void ByteSwap(IgcFfEpsHeader& header) noexcept { header.swap(); }

    // CRC-16/ARC of the file's text lines from byte start up to byte end (the
    // file's length when end is negative), leaving out the third line and
    // every "%%BeginBinary" line; with binary data its bytes are folded one by
    // one. Exceptions of the reading pass through.
    static unsigned Crc16(IgcSmartPointer<IgcFileRaw> const& file, TestImageFormat format, unsigned start, int end);

protected:
    // The field the byte-swapping base had, set as the format always did.
    int endianFlag_ = 1;
};

// Row by row in planar order: the colour strip's components (R, G, B or C,
// M, Y, K), each a run of the width, then the grey strip's. The three
// rasters have 8-bit components, tightly packed pixels and rows, and cover
// the destination's rectangle (GenericFour or GenericFive).
void CombineRgbAndGray(IrsRas const& dst, IrsRasConst const& rgb, IrsRasConst const& gray);
void CombineCmykAndGray(IrsRas const& dst, IrsRasConst const& cmyk, IrsRasConst const& gray);
