#pragma once
// ImfFilePict: a PICT file as an image of the graph, read and written in
// full-width strips; any band of rows is read on its own.

#include "IgcFf/IgcFfPict.h"
#include "ImfFile/ImfFile.h"

class ImfFilePict : public ImfFile {
public:
    ImfFilePict(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFilePict() override;

    static IgcSmartPointer<ImfFilePict> Open(IgcFileRaw* file, IgcBag const* bag);
    static IgcSmartPointer<ImfFilePict> Open(IgcFileRaw* file);
    static IgcSmartPointer<ImfFilePict> Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type) { return IgcFfPict::AdjustPixelType(type); }

    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override;
    IgcRect rect_(double scale) const override;
    // "Save onto existing Pict file".
    void setWriteable_() override;
    int tileRead_(ImfTile& tile) override;
    void tileWrite_(ImfTile& tile) override;
    IrsRasConst colorMapRas_() const override;
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override;
    bool hasAlpha_() const override;
    IgcXY tileDim_(double scale) const override;
    bool readsBackWritten_() const override { return false; }

private:
    void init_();

    IgcFfPict ff_;
    IgcXY stripDim_;
    // The writer keeps no row index the reader could use, nor the reader
    // one the writer could.
    bool created_;
};
