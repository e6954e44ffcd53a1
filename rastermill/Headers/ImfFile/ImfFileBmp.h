#pragma once
// The BMP image file. Its reader delivers any band of rows on request, so its
// tiles are full-width strips; each strip is read by itself on whichever
// worker runs its tile (the reader allows reads of several strips at once)
// and written with one strip write. A BMP whose rows are stored bottom-up,
// as every BMP we write is, orders its tiles bottom-up, so a save hands it
// the bottom strip first.

#include "IgcFf/IgcFfBmp.h"
#include "ImfFile/ImfFile.h"
// PCX, the other format read a band at a time, came with this header.
#include "ImfFile/ImfFilePcx.h"

class ImfFileBmp : public ImfFile {
public:
    using Ptr = IgcSmartPointer<ImfFileBmp>;

    // Opened for reading with the bag's options, or created for writing
    // with the bag's properties; the format's failures pass out.
    ImfFileBmp(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFileBmp() override;

    static Ptr Open(IgcFileRaw* file, IgcBag const* bag);
    static Ptr Open(IgcFileRaw* file) { return Open(file, nullptr); }
    static Ptr Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type) { return IgcFfBmp::AdjustPixelType(type); }

    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override { return ff_.pixelType(); }
    IgcRect rect_(double scale) const override { return ScaledRect(ff_.rect(), scale); }
    void setWriteable_() override { ff_.setWriteable(); }
    // A save onto this file that the format could not write refuses: "Save
    // RLE compressed" for a run-length file.
    void refuseSaveOnto_() const override { ff_.refuseRleSave(); }
    int tileRead_(ImfTile& tile) override;
    void tileWrite_(ImfTile& tile) override;
    IrsRasConst colorMapRas_() const override { return ff_.colorMapRas(); }
    IgcFXY dpi_() const override { return ff_.dpi(); }
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override { return ff_.file_(); }
    ImfTileAddrSpatialOrder order_() const override { return order_f_; }
    IgcXY tileDim_(double) const override { return stripDim_; }
    bool readsBackWritten_() const override { return false; }
    // A row at a time while at most three runs are outstanding.
    void saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                   int runsRemaining) override;

    IgcFfBmp& format_() noexcept { return ff_; }

private:
    IgcFfBmp ff_;
    ImfTileAddrSpatialOrder order_f_;
    IgcXY stripDim_;
};
