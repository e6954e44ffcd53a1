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
