#pragma once
// The PCX image file. Its reader delivers any band of rows on request, so its
// tiles are full-width strips, each read by itself on whichever worker runs
// its tile and written with one strip write. A PCX is only ever written
// whole: a save onto an existing one is refused.

#include "IgcFf/IgcFfPcx.h"
#include "ImfFile/ImfFile.h"

class ImfFilePcx : public ImfFile {
public:
    using Ptr = IgcSmartPointer<ImfFilePcx>;

    ImfFilePcx(IgcFileRaw* file, IgcBag const* bag, bool create);
    ~ImfFilePcx() override;

    static Ptr Open(IgcFileRaw* file, IgcBag const* bag);
    static Ptr Open(IgcFileRaw* file) { return Open(file, nullptr); }
    static Ptr Create(IgcFileRaw* file, IgcBag const* bag);
    static bool AdjustPixelType(IrsPixelType& type) { return IgcFfPcx::AdjustPixelType(type); }

    IgcSmartPointer<IgcBag> props_() override;
    IrsPixelType pixelType_() const override { return ff_.pixelType(); }
    IgcRect rect_(double scale) const override { return ScaledRect(ff_.rect(), scale); }
    // Always "Save onto existing Pcx file".
    void setWriteable_() override;
    int tileRead_(ImfTile& tile) override;
    void tileWrite_(ImfTile& tile) override;
    IrsRasConst colorMapRas_() const override { return ff_.colorMapRas(); }
    IgcSmartPointer<IgcFileRaw> fileRaw_() const override { return ff_.file_(); }
    bool hasAlpha_() const override { return ff_.hasAlpha(); }
    IgcXY tileDim_(double) const override { return stripDim_; }
    bool readsBackWritten_() const override { return false; }

    IgcFfPcx& format_() noexcept { return ff_; }

private:
    IgcFfPcx ff_;
    IgcXY stripDim_;
};
