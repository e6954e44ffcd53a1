#pragma once
// IgcFfPng: PNG files through libpng, with the engine's own input, output,
// error and warning functions. The error function throws, so every library
// error leaves as IgcFfEx_PngInternal through the library's frames. Reading
// hands out strips from the top; alpha is stored straight in the file and
// premultiplied in the engine.

#include "IgcFf/IgcFfBase.h"

struct png_struct_def;
struct png_info_def;
class IgcAllocator;

class IgcFfPng : public IgcFfBase {
public:
    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);
    // True only when a CMYK type became RGB.
    static bool AdjustPixelType(IrsPixelType& type);

    IgcFfPng() = default;
    ~IgcFfPng() override;

    void open(IgcFileRaw* file, IgcBag const* options);
    void create(IgcFileRaw* file, IgcBag const* request);
    IrsRas readStrip(IgcSmartPointer<IgcAllocator> allocator);
    IrsRas readStrip() { return readStrip(IgcSmartPointer<IgcAllocator>()); }
    // The rows [mn, mx) of the image, clipped to it, whatever the strip size:
    // read on from the last row read when they lie below it, else from the
    // top again. An interlaced file gives its rows only all at once.
    IrsRas readRows(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator);
    void writeStrip(IrsRas const& raster);
    void writeFinalize();
    void setWriteable();

    int stripSize() const noexcept { return stripHeight_; }
    void stripSize(int rows) noexcept { stripHeight_ = rows; }
    bool isInterlaced() const noexcept { return interlaced_; }
    void uninit();
    void initForReading() {}
    void initForWriting() {}

    // For the library callbacks.
    void readData_(unsigned char* data, size_t length);
    void writeData_(unsigned char const* data, size_t length);

private:
    // Makes the read structures and reads the header; the transforms and
    // properties follow (again on a restart).
    void startReading_();
    // startReading_ with the read transforms set up again: the next row is 0.
    void restartReading_();
    // Decodes the next span.width() rows, which start at span.mn().
    IrsRas readRows_(IgcExtent span, IgcSmartPointer<IgcAllocator> allocator);

    png_struct_def* png_ = nullptr;
    png_info_def* info_ = nullptr;
    int nextRow_ = 0;
    int stripHeight_ = 64;
    uint32_t readOffset_ = 0;
    bool interlaced_ = false;
    bool writing_ = false;
    bool withAlpha_ = false;
    int channels_ = 0;  // samples per pixel the library delivers
};
