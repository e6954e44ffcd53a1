#pragma once
// IgcFfPhotoshopResourceWriter: the engine's image resources (clipping path
// with flatness, up to five other paths, resolution, thumbnail, alpha
// channel parameters, ICC profile) as a Photoshop image-resource stream.
// sizeofResources() is the exact byte count writeResources() puts out, so a
// container can announce or reserve the length first. Where the bytes go (a
// file, a memory buffer, hex text in an EPS file) is the containers' business
// (IgcFfPhotoshopResourceContainers.h).
//
// Callers set the members directly, paths already in Photoshop coordinates
// (ConvertPathToPhotoshop), then call sizeofResources() when they need the
// length and writeResources() once. Blocks go out in the order 1033, 1005,
// the clipping path, 2999, the other paths, 1006, 1045, 1007, 1039.
//
// thumbnail() compresses through the JPEG codec, which lies above this
// library: its definition is built with the EPS layer (IgcFfEps/), not here.
// Without it a caller may still set thumbnailRas and thumbnailJpeg itself.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcRefCount.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcXY.h"
#include "Irs/IrsRas.h"

#include <cstdint>

class IgcFfPhotoshopResourceWriter {
public:
    static constexpr int EmbeddedPathMax = 5;

    IgcFfPhotoshopResourceWriter();
    explicit IgcFfPhotoshopResourceWriter(IgcPath const& clippingPath);
    IgcFfPhotoshopResourceWriter(IgcFfPhotoshopResourceWriter const&) = delete;
    IgcFfPhotoshopResourceWriter& operator=(IgcFfPhotoshopResourceWriter const&) = delete;
    virtual ~IgcFfPhotoshopResourceWriter();

    // Bytes of the stream; IgcEx_Overflow when it would not fit an int, or
    // when a contour has more than 65535 segments (the most a subpath's
    // length record counts).
    int sizeofResources() const;
    // The clipping path's block and its 2999 block; 0 without a contour.
    int sizeofClippath() const;
    // The block of embeddedPaths[i]; 0 without a contour.
    int sizeofEmbededpath(int i) const;
    int sizeofDpi() const;
    int sizeofThumbnail() const;
    int sizeofAlphaChannelParameters() const;
    int sizeofColorProfile() const;

    // Writes the stream; returns what beginWrite_(), every writeBuffer_()
    // and endWrite_() returned, added up. A failure of the output ends it at
    // once; what was put out stays.
    int writeResources();

    // Keeps ras as thumbnailRas and its JPEG compression (RGB) as
    // thumbnailJpeg. Defined with the EPS layer (see above).
    void thumbnail(IrsRas const& ras);

    // v as four bytes, high byte first.
    static void Fill4ByteInt(unsigned char* p, int v) noexcept;
    // From pixels to fractions of the image (factors 1 / width and
    // 1 / height); both 1 give the very path. A width or height below 1 is
    // refused with IgcEx_LogicError: it has no fractions.
    static IgcPath ConvertPathToPhotoshop(IgcPath const& path, int width, int height);
    // Every line replaced by a curve whose controls and end are the line's
    // end; curves copied; default name and fill rule.
    static IgcPath AllCurves(IgcPath const& path);

    // Set by the caller before writing.
    IgcPath clipPath;
    double clipFlatness = 0.0;
    IgcPath embeddedPaths[EmbeddedPathMax];
    IgcFXY dpi;
    IrsRasConst thumbnailRas;
    IgcSmartPointer<IgcBufBase> thumbnailJpeg;
    alphaChannelParams alphaParams;
    IgcSmartPointer<IgcBufBase> colorProfile;

protected:
    // ---- What a container supplies; each returns the bytes (or characters)
    // it put out.
    virtual int beginWrite_() = 0;
    virtual int endWrite_() = 0;
    virtual int writeBuffer_(int count, void const* data) = 0;

private:
    int64_t sizeofResources64_() const;
    bool hasThumbnail_() const;
    // The clipping path as written: readers find it by its name, so an
    // empty name or one an embedded path also has becomes "Clipping Path"
    // (numbered from 2 while an embedded path has that name too).
    IgcPath namedClipPath_() const;
    int writePath_(IgcPath const& path, int id);
    int writeClipPathInfo_(IgcPath const& clip);
    int writeThumbnail_();
    int writeDpi_();
    int writeAlphaChannelParameters_();
    int writeColorProfile_();
    int pad_();
};
