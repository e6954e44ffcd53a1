#pragma once
// IgcFfSct: Scitex CT files. A 2048-byte ASCII header, then uncompressed
// 8-bit rows in which the separations of a row follow one another, each line
// as long as the width made even. Grey, RGB and CMYK (stored as 255 - v).

#include "IgcFf/IgcFfBase.h"
#include "IgcMath/IgcRect.h"

class IgcAllocator;

class IgcFfSct : public IgcFfBase {
public:
    static constexpr int HeaderSize = 2048;

    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);
    // BW, RGB or CMYK; true when the request was a 16-bit type or of no
    // group the format stores.
    static bool AdjustPixelType(IrsPixelType& type);

    IgcFfSct() = default;

    void open(IgcFileRaw* file, IgcBag const* options);
    void create(IgcFileRaw* file, IgcBag const* request);

    IrsRas readStrip(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator);
    IrsRas readStrip(IgcExtent rows) { return readStrip(rows, IgcSmartPointer<IgcAllocator>()); }
    void writeStrip(IrsRas const& raster);

    void readHeader();
    int writeHeader(int offset);
    // 13 characters ".dddddddd" "E" sign two digits, and a NUL. A value
    // that is not finite and above 0 writes ".00000000E+00", which the
    // reader takes as "no physical size".
    static void writeDouble(double value, char* out);

    int dataOffset() const noexcept { return dataOffset_; }

private:
    int dataOffset_ = HeaderSize;
};
