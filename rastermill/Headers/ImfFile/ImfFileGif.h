#pragma once
// The GIF image file. A GIF's pixels are one LZW stream, decodable only in
// order from the start: strips become independently runnable tiles through
// a kept decoder copy per strip (ImfFileSequentialStrips). A file created
// for writing receives its strips in order, one at a time; finishing the
// file turns the object into a reader of what it wrote.

#include "IgcFf/IgcFfGif.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileSequentialStrips.h"

#include <memory>

class ImfFileGif : public ImfFile {
public:
    using Ptr = IgcSmartPointer<ImfFileGif>;

    // Opened for reading with the bag's options, or created for writing
    // with the bag's properties; the format's failures pass out.
    ImfFileGif(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFileGif() override;

    static Ptr Open(IgcFileRaw* file, IgcBag const* bag);
    static Ptr Open(IgcFileRaw* file) { return Open(file, nullptr); }
    static Ptr Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type) { return IgcFfGif::AdjustPixelType(type); }

    // The decoder's bag, else the writer's. With neither (a finish that
    // failed half-way) this and the tile operations raise IgcEx_LogicError.
    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override { return pixelType_f_; }
    IgcRect rect_(double scale) const override { return ScaledRect(rect_f_, scale); }
    // Always "Save onto existing GIF file".
    void setWriteable_() override;
    int tileRun_(ImfTile& tile, IgcWorkSupplierList__::Iter begin, IgcWorkSupplierList__::Iter end) override;
    void tileWrite_(ImfTile& tile) override;
    // Completes the file and reads it from then on; the rect and pixel type
    // stay as they were.
    void writeFinalize_() override;
    IrsRasConst colorMapRas_() const override;
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override;
    bool hasAlpha_() const override;
    IgcXY tileDim_(double) const override { return stripDim_; }
    bool readsBackWritten_() const override { return false; }
    // One address at a time, only when no run is outstanding.
    void saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                   int runsRemaining) override;

    void tileWrite__(IrsRas const& ras);

    int stripCount() const noexcept { return stripCount_; }
    int test_mainReads() const noexcept { return strips_.test_mainReads(); }

private:
    // Strip height and count from the image and the decoder or writer; the
    // decoder lock is held or the object not yet shared.
    void L_setUpStrips_(std::unique_ptr<IgcFfGifDecompressor> decoder);
    [[noreturn]] void brokenFile_() const;

    // Owned; the decoder lock (strips_.lock()) guards it, the main decoder,
    // the copies and the switch from writer to reader.
    std::unique_ptr<IgcFfGifCompressor> writer_;
    ImfFileSequentialStrips<IgcFfGifDecompressor> strips_;
    IgcRect rect_f_;
    IrsPixelType pixelType_f_;
    IgcXY stripDim_;
    int stripCount_ = 0;
};
