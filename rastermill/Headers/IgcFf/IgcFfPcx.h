#pragma once
// IgcFfPcx: PCX files. Reads monochrome, CGA and EGA bit planes, 2- and
// 4-bit packed pixels, 8-bit pixels with or without the trailing 256-colour
// palette and 24-bit files of three planes; writes 8-bit palette files and
// 24-bit files. Strips of an opened file may be read in any order, one at a
// time; a created file is written strip by strip from the top.

#include <mutex>
#include "IgcFf/IgcFfBase.h"
#include "IgcFf/IgcFfFileBuffered.h"
#include "IgcMath/IgcRect.h"

#include <cstdint>
#include <vector>

class IgcFfPcx : public IgcFfBase {
public:
    // True for a file of more than 127 bytes starting with 10 and a version
    // other than 1 or above 5. Never throws an engine exception.
    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);
    // Every type becomes RGB; true when it was one of the 16-bit types.
    static bool AdjustPixelType(IrsPixelType& type);

    IgcFfPcx();
    ~IgcFfPcx() override;

    // The bag is not used.
    void open(IgcFileRaw* file, IgcBag const* bag);
    // Image rows [mn, mx) (cut to the height) at the full width.
    IrsRas readStrip(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator);
    IrsRas readStrip(IgcExtent rows) { return readStrip(rows, {}); }

    void create(IgcFileRaw* file, IgcBag const* request);
    // Writes the 128-byte header at offset; returns 128.
    int writeHeader(int offset);
    // The rows of the raster, which must start where the last strip ended.
    void writeStrip(IrsRas const& raster);

    // The palette in file order with which pixels are read.
    IrsRas readColorMap() const { return readColorMap_; }
    void setReadColorMap(IrsRas map) { readColorMap_ = std::move(map); }

    void readHeader();
    void setFixedColormap(int n);
    void setVgaColormap();
    void setEgaColormap(unsigned char const* palette);
    void setCgaColormap(unsigned char const* palette);

private:
    void convertLine_(unsigned char const* line, unsigned char* out) const;
    bool packed_() const { return planes_ == 1 && (bitsPerPixel_ == 2 || bitsPerPixel_ == 4); }

    int dataStart_ = 0;
    int planes_ = 0;
    int pixelBits_ = 0;
    int lineBytes_ = 0;
    int bitsPerPixel_ = 0;
    int bytesPerLine_ = 0;
    // Entry r: the file offset of scan line r.
    std::vector<int64_t> rowStarts_;
    // Nestable; a member of a heap object, so a standard one (the engine's
    // static locks expect zero-filled storage).
    std::recursive_mutex stripLock_;
    int knownFirst_ = 1;
    int knownEnd_ = 0;
    IgcSmartPointer<IgcFfFileBuffered__> reader_;
    IrsRas readColorMap_;
};
