#include "ImfFile/ImfFileTiff.h"

#include "Igc/IgcException.h"

namespace {
[[noreturn]] void NotYet(IgcWhere const* where)
{
    IgcThrow(new IgcEx_Unsupported("TIFF image file not available yet", where));
}
}  // namespace

int ImfFile_AsyncTileSizeLimit() noexcept { return 65536; }
void ImfFile_AsyncTileSizeLimit(int) noexcept {}

ImfFileTiff::ImfFileTiff(IgcFileRaw* file, IgcBag const* bag, bool create) : ImfFile(file->pathname(), false)
{
    (void)bag;
    (void)create;
    NotYet(IGC_WHERE);
}
ImfFileTiff::~ImfFileTiff() = default;

IgcSmartPointer<ImfFileTiff> ImfFileTiff::Open(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileTiff(file, bag, false);
}
IgcSmartPointer<ImfFileTiff> ImfFileTiff::Open(IgcFileRaw* file) { return new ImfFileTiff(file, nullptr, false); }
IgcSmartPointer<ImfFileTiff> ImfFileTiff::Create(IgcFileRaw* file, IgcBag const* bag)
{
    return new ImfFileTiff(file, bag, true);
}

void ImfFileTiff::destroy() { ImfFile::destroy(); }
IgcSmartPointer<IgcBag> ImfFileTiff::props_() { NotYet(IGC_WHERE); }
IrsPixelType ImfFileTiff::pixelType_() const { NotYet(IGC_WHERE); }
IgcRect ImfFileTiff::rect_(double) const { NotYet(IGC_WHERE); }
void ImfFileTiff::setWriteable_() { NotYet(IGC_WHERE); }
int ImfFileTiff::tileRead_(ImfTile&) { NotYet(IGC_WHERE); }
void ImfFileTiff::tileWrite_(ImfTile&) { NotYet(IGC_WHERE); }
void ImfFileTiff::tileWriteAsync_(ImfTile&, ImfFile_TileSaver*) { NotYet(IGC_WHERE); }
void ImfFileTiff::writeFinalize_() { NotYet(IGC_WHERE); }
IrsRasConst ImfFileTiff::colorMapRas_() const { NotYet(IGC_WHERE); }
IgcFXY ImfFileTiff::dpi_() const { NotYet(IGC_WHERE); }
IgcSmartPointer<IgcFileRaw> ImfFileTiff::fileRaw_() const { NotYet(IGC_WHERE); }
bool ImfFileTiff::hasScale_(double) const { NotYet(IGC_WHERE); }
bool ImfFileTiff::hasAlpha_() const { NotYet(IGC_WHERE); }
double ImfFileTiff::maxScale_() const { NotYet(IGC_WHERE); }
ImfTileAddrSpatialOrder ImfFileTiff::order_() const { return tileOrder_; }
ImfTile* ImfFileTiff::tileCreate_(ImfTileAddr const&) { NotYet(IGC_WHERE); }
IgcXY ImfFileTiff::tileDim_(double) const { NotYet(IGC_WHERE); }
int ImfFileTiff::tileEncoding_(double) const { NotYet(IGC_WHERE); }
void ImfFileTiff::treatFileAsPrimary_(bool on) { ff_.treatFileAsPrimary(on); }
bool ImfFileTiff::treatFileAsPrimary_() const { return ff_.treatFileAsPrimary(); }
void ImfFileTiff::saveNext_(ImfTileAddrSpatialHashList&, ImfTileAddrSpatialHashList&, int) { NotYet(IGC_WHERE); }
int ImfFileTiff::tileRead__(ImfTile&) { NotYet(IGC_WHERE); }
void ImfFileTiff::tileWrite__(IrsRas) { NotYet(IGC_WHERE); }
bool ImfFileTiff::hasTile(IgcUnitSquare const&, IgcPow2) const { NotYet(IGC_WHERE); }
bool ImfFileTiff::supportsIncrementalSave_() const { NotYet(IGC_WHERE); }
void ImfFileTiff::preallocateTags() { NotYet(IGC_WHERE); }
void ImfFileTiff::init_() {}
int ImfFileTiff::read_(ImfTile&, bool) { NotYet(IGC_WHERE); }
