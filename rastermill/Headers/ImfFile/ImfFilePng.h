#pragma once
// ImfFilePng: a PNG file as an image of the graph. Opened for reading the
// whole image is one tile (the library decodes forward only); created for
// writing it takes full-width strips strictly one after the other.

#include "IgcFf/IgcFfPng.h"
#include "ImfFile/ImfFile.h"

class ImfFilePng : public ImfFile {
public:
    ImfFilePng(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFilePng() override;

    static IgcSmartPointer<ImfFilePng> Open(IgcFileRaw* file, IgcBag const* bag);
    static IgcSmartPointer<ImfFilePng> Open(IgcFileRaw* file);
    static IgcSmartPointer<ImfFilePng> Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type) { return IgcFfPng::AdjustPixelType(type); }

    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override;
    IgcRect rect_(double scale) const override;
    // An existing PNG is never saved onto.
    void setWriteable_() override;
    int tileRead_(ImfTile& tile) override;
    void tileWrite_(ImfTile& tile) override;
    void writeFinalize_() override;
    IgcFXY dpi_() const override;
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override;
    IgcXY tileDim_(double scale) const override;
    bool readsBackWritten_() const override { return false; }
    // One address, and only while nothing is under way.
    void saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining,
                   int runsRemaining) override;

private:
    void init_(bool create);

    IgcFfPng ff_;
    IgcXY stripDim_;
    // The library's read and write structures are different kinds: a read
    // of a file being written, or a write into one opened, is refused.
    bool created_;
};
