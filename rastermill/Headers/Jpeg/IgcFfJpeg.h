#pragma once
// What the JPEG reader and writer share: the quick format test, the pixel
// type a JPEG file can store, the error exit installed in libjpeg, the
// resolution-unit choice, the EXIF thumbnail raster, the tone correction of
// streams behind a 124-byte header, and the JPEG property accessors.

#include "Igc/IgcBag.h"
#include "Igc/IgcString.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcXY.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"
#include "Jpeg/IgcJpegLib.h"

#include <array>

class IgcFfJpeg : public IgcFfBase {
public:
    ~IgcFfJpeg() override = default;

    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);
    // `offset` is where the stream is expected; it may move forward.
    static bool QuickFormatTest_(IgcSmartPointer<IgcFileRaw> const& file, int& offset, bool& header,
                                 bool& photoshop, bool& exif);
    // `bytes` holds the `length` bytes that start at `offset`.
    static bool QuickFormatTest_(unsigned char const* bytes, int length, int& offset, bool& header,
                                 bool& photoshop, bool& exif);

    // A type a JPEG file stores (BW, RGB or CMYK); true when depth or colour
    // is lost.
    static bool AdjustPixelType(IrsPixelType& pt);

    // libjpeg's error exit for the reader and writer: releases an attached
    // engine manager, destroys the object, raises IgcFfEx_JpegInternal.
    [[noreturn]] static void Error_exit(jpeg_common_struct* cinfo);

    // Tone curve of the streams found behind the 124-byte header.
    static void SonyCorrectGamma(IrsRas const& ras);

protected:
    IgcFfJpeg() = default;
    IgcFfJpeg(IgcFfJpeg const&) = default;
};

extern std::array<unsigned char, 256> const SonyJpegLUT;

// Whether a resolution is better stored in dots per inch (ties: inches).
bool InchesCloserThanCm(IgcFXY dpi);
// The raster as a 160 x 120 RGB EXIF thumbnail: centred when smaller, cut
// when larger.
IrsRasConst ExifRas(IrsRasConst const& ras);

// ---- JPEG properties: the value visible through the bag, else the default.
int IgcFfJpeg_Quality(IgcBag const* bag);              // 75
int IgcFfJpegDataOrder(IgcBag const* bag);             // 1
bool IgcFfJpeg_IsExif(IgcBag const* bag);              // false
double IgcFfJpeg_ThumbnailScale(IgcBag const* bag);    // 0.0
bool IgcFfJpeg_Sample2H1V(IgcBag const* bag);          // false
IgcString IgcFfJpeg_ExifMake(IgcBag const* bag);       // "Unknown make"
IgcString IgcFfJpeg_ExifModel(IgcBag const* bag);      // "Unknown model"
int IgcFfJpeg_ExifOrientation(IgcBag const* bag);      // 1
