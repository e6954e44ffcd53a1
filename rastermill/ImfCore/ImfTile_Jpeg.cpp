#include "ImfCore/ImfTile_Jpeg.h"

ImfTile_Jpeg::ImfTile_Jpeg(ImfTileAddr const& a, IgcSmartPointer<IgcRefCount> const& decompressor)
    : ImfTile(a), decompressor_(decompressor)
{
}

ImfTile_Jpeg::~ImfTile_Jpeg() = default;

void ImfTile_Jpeg::cleanup_()
{
    decompressor_ = nullptr;
    ImfTile::cleanup_();
}
