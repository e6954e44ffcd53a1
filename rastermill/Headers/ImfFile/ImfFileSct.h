#pragma once
// ImfFileSct: a Scitex CT file as an image of the graph, read and written in
// full-width strips; any band of rows is read on its own.

#include "IgcFf/IgcFfSct.h"
#include "ImfFile/ImfFile.h"

class ImfFileSct : public ImfFile {
public:
    ImfFileSct(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFileSct() override;

    static IgcSmartPointer<ImfFileSct> Open(IgcFileRaw* file, IgcBag const* bag);
    static IgcSmartPointer<ImfFileSct> Open(IgcFileRaw* file);
    static IgcSmartPointer<ImfFileSct> Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type) { return IgcFfSct::AdjustPixelType(type); }
    bool supportsIncrementalSave_() const { return false; }

    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override;
    IgcRect rect_(double scale) const override;
    // "Save onto existing Sct file".
    void setWriteable_() override;
    int tileRead_(ImfTile& tile) override;
    void tileWrite_(ImfTile& tile) override;
    IrsRasConst colorMapRas_() const override;
    IgcFXY dpi_() const override;
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override;
    IgcXY tileDim_(double scale) const override;
    bool readsBackWritten_() const override { return false; }

private:
    void init_();

    IgcFfSct ff_;
    IgcXY stripDim_;
    bool created_;
};
