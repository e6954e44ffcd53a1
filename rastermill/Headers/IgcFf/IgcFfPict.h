#pragma once
// IgcFfPict: QuickDraw pictures that carry one raster image. Reading walks
// the opcodes up to the first bitmap or pixel map and then decodes any band
// of rows, in any order and from several threads; writing makes a version-2
// picture with one direct-colour pixel map of PackBits-packed planes.

#include <mutex>
#include "IgcFf/IgcFfBase.h"
#include "IgcFf/IgcFfFileBuffered.h"
#include "IgcMath/IgcRect.h"

#include <cstdint>
#include <vector>

class IgcFfPict : public IgcFfBase {
public:
    // The pixel-map fields in file order.
    struct Pixmap {
        int16_t version = 0;
        int16_t packType = 0;
        int32_t packSize = 0;
        int32_t hRes = 0;
        int32_t vRes = 0;
        int16_t pixelType = 0;
        int16_t pixelSize = 0;
        int16_t cmpCount = 0;
        int16_t cmpSize = 0;
        int32_t planeBytes = 0;
        int32_t table = 0;
        int32_t reserved = 0;
    };

    // Longer than 521 bytes, a picture size of 0 or the length after the
    // header, and 0x11 after zero bytes behind the frame. Never throws.
    static bool QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file);
    // Every type becomes RGB; true when it was one of the 16-bit types.
    static bool AdjustPixelType(IrsPixelType& type);

    IgcFfPict();
    ~IgcFfPict() override;

    void open(IgcFileRaw* file, IgcBag const* bag);
    IrsRas readStrip(IgcExtent rows, IgcSmartPointer<IgcAllocator> allocator);
    IrsRas readStrip(IgcExtent rows) { return readStrip(rows, {}); }

    // Refuses widths above 4095 and frame values above 32767.
    void create(IgcFileRaw* file, IgcBag const* request);
    // The rows of the raster, which must start where the last strip ended.
    void writeStrip(IrsRas const& raster);

    Pixmap const& pixmap() const { return pixmap_; }
    int pictVersion() const { return version_; }

private:
    void read_(void* dst, int64_t n, int64_t position);
    int16_t s16_(int64_t position);
    uint16_t u16_(int64_t position);
    uint32_t u32_(int64_t position);
    IgcRect rect_(int64_t position);
    void readHeader(int64_t offset);
    void readPixmap(int64_t offset);
    int64_t setColormap(int count, bool hasTable, uint16_t flags, int64_t offset);

    void write_(void const* data, int n, int64_t position);
    void put16_(int v, int64_t position);
    void put32_(uint32_t v, int64_t position);
    void writeHeader(int64_t offset);
    void writePixmap(int64_t offset);
    int compressBuffer(unsigned char const* bytes, int n, int64_t offset);

    int64_t dataOffset_ = 0;
    Pixmap pixmap_;
    int version_ = 0;
    int rowBytes_ = 0;
    int pixelSize_ = 0;
    bool indexed_ = false;
    std::vector<int64_t> rowStarts_;
    // Nestable; a member of a heap object, so a standard one (the engine's
    // static locks expect zero-filled storage).
    std::recursive_mutex rowLock_;
    int knownFirst_ = 1;
    int knownEnd_ = 0;
    IgcSmartPointer<IgcFfFileBuffered__> reader_;
    std::vector<unsigned char> map_;
};
