#pragma once
// ImfFilePsd: a PSD file as an image of the graph, read and written in
// full-width strips from several threads at once; an uncompressed PSD can
// be saved onto.

#include "IgcFf/IgcFfPsd.h"
#include "ImfFile/ImfFile.h"

class ImfFilePsd : public ImfFile {
public:
    ImfFilePsd(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFilePsd() override;

    static IgcSmartPointer<ImfFilePsd> Open(IgcFileRaw* file, IgcBag const* bag);
    static IgcSmartPointer<ImfFilePsd> Open(IgcFileRaw* file);
    static IgcSmartPointer<ImfFilePsd> Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type) { return IgcFfPsd::AdjustPixelType(type); }

    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override;
    IgcRect rect_(double scale) const override;
    // Makes an uncompressed file writable; a compressed one throws
    // "Photoshop compressed save".
    void setWriteable_() override;
    // A save onto this file that the format could not write refuses:
    // "Photoshop compressed save" for compressed image data.
    void refuseSaveOnto_() const override { ff_.refuseCompressedSave(); }
    int tileRead_(ImfTile& tile) override;
    void tileWrite_(ImfTile& tile) override;
    IgcFXY dpi_() const override;
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override;
    bool hasAlpha_() const override;
    IgcXY tileDim_(double scale) const override;
    bool readsBackWritten_() const override { return false; }
    // One row of tiles while at most 3 are under way.
    void saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                   int runsRemaining) override;

private:
    void init_();

    IgcFfPsd ff_;
    IgcXY stripDim_;
    // Created, or opened and made writable: strips may be written.
    bool writable_;
};
