#pragma once
// IgcFf_Types: the scope of the file formats: the format enumeration, its
// display names and the pixel-layout converters that several formats share.
// The format base and the image files derive from it to use the names
// unqualified.

class IrsRas;

class IgcFf_Types {
public:
    // Stored in bags as an int.
    enum Format : int {
        FF_None,
        FF_Bmp,
        FF_Dcs,
        FF_Dsct,
        FF_Eps,
        FF_FlashPix,
        FF_Gif,
        FF_Jpeg,
        FF_Pcx,
        FF_KodakDc,
        FF_Pdf,
        FF_Pict,
        FF_Png,
        FF_Psd,
        FF_Sct,
        FF_Targa,
        FF_Tiff,
        FF_LeadTools
    };

    // A static text for every value; "<unrecognized file format>" outside
    // the enumeration (negative values included).
    static char const* Str(int format) noexcept;

    // ---- Layout converters over a raster's rect, in place. Each acts only
    // on the pixel types it names and leaves any other raster unchanged, so
    // that a wrong type never walks past the pixels.
    // CMYK/CMYKU bytes and CMYK16/CMYK16U samples become max - v.
    static void PhotoshopInvertCmyk(IrsRas const& ras);
    // The first sample of every pixel becomes max - v (8- or 16-bit types).
    static void InvertAlpha(IrsRas const& ras);
    // Swaps bytes 0 and 2 and relabels RGB <-> BGR; other types untouched.
    static void InPlaceRgbBgrConverter(IrsRas const& ras);
    // Over the rect both rasters share: dst byte d_k = src byte s_k, k = 0..2.
    static void RgbFlavorConverter(IrsRas const& dst, IrsRas const& src, int s0, int s1, int s2, int d0, int d1,
                                   int d2);
    // Swaps the bytes of each 16-bit sample: BW16/BW16U one per pixel,
    // CMYK16/CMYK16U four, the 16-bit RGB types three.
    static void InPlaceByteSwapper(IrsRas const& ras);
};

// The PhotoYCC tone curve: level 0..360 to an 8-bit RGB value.
extern unsigned char const photo_to_rgb_lut[361];

// PhotoYCC bytes of src (at offsets y, c1, c2 of each pixel) into RGB bytes
// of dst (offsets r, g, b), over the rect the two share.
void IgcFf_TypesYCCToRgbConverter(IrsRas const& dst, IrsRas const& src, int y, int c1, int c2, int r, int g, int b);
