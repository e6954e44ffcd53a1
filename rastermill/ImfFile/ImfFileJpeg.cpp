// JPEG image file: strips decoded from a chain of saved decoder states.

#include "ImfFile/ImfFileJpeg.h"

#include "Igc/IgcException.h"

int ImfFileJpeg::JpegBytesPerDecompressorCached_ = 8388608;

namespace {
[[noreturn]] void NotYet(IgcWhere const* where) { IgcThrow(new IgcEx_Unsupported("JPEG image file: not built yet", where)); }
}  // namespace

ImfFileJpeg_Decompressor::ImfFileJpeg_Decompressor(ImfTile_Jpeg* asking, int index, bool retained)
    : addr_(asking->addr()), index_(index), retained_(retained)
{
}
ImfFileJpeg_Decompressor::~ImfFileJpeg_Decompressor() = default;
bool ImfFileJpeg_Decompressor::hasPurgeableMem() const { return false; }
void ImfFileJpeg_Decompressor::cleanup_() {}
void ImfFileJpeg_Decompressor::catchException(IgcSmartPointer<IgcException>) {}
int ImfFileJpeg_Decompressor::run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) { return 0; }
IgcSmartPointer<JpegDecompressor__> ImfFileJpeg_Decompressor::state() const { return state_; }

ImfFileJpeg::ImfFileJpeg(IgcFileRaw* file, IgcBag const*, bool) : ImfFile(file->pathname(), false) { NotYet(IGC_WHERE); }
ImfFileJpeg::~ImfFileJpeg() = default;
IgcSmartPointer<ImfFileJpeg> ImfFileJpeg::Open(IgcFileRaw* file, IgcBag const* bag) { return new ImfFileJpeg(file, bag, false); }
IgcSmartPointer<ImfFileJpeg> ImfFileJpeg::Open(IgcFileRaw* file) { return new ImfFileJpeg(file, nullptr, false); }
IgcSmartPointer<ImfFileJpeg> ImfFileJpeg::Create(IgcFileRaw* file, IgcBag const* bag) { return new ImfFileJpeg(file, bag, true); }
bool ImfFileJpeg::AdjustPixelType(IrsPixelType& type) { return IgcFfJpeg::AdjustPixelType(type); }
void ImfFileJpeg::destroy() {}
IgcSmartPointer<IgcBag> ImfFileJpeg::props_() { NotYet(IGC_WHERE); }
IrsPixelType ImfFileJpeg::pixelType_() const { return IrsPixelType(pixelType__); }
IgcRect ImfFileJpeg::rect_(double scale) const { return ScaledRect(rect_1_, scale); }
void ImfFileJpeg::setWriteable_() { IgcThrow(new IgcEx_Unsupported("Save onto existing jpeg file", IGC_WHERE)); }
int ImfFileJpeg::tileRun_(ImfTile&, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) { NotYet(IGC_WHERE); }
void ImfFileJpeg::tileWrite_(ImfTile&) { NotYet(IGC_WHERE); }
IgcFXY ImfFileJpeg::dpi_() const { return dpi__; }
IgcSmartPointer<IgcFileRaw> ImfFileJpeg::fileRaw_() const { return {}; }
bool ImfFileJpeg::hasScale_(double scale) const { return scale == 1.0; }
IrsRasConst ImfFileJpeg::loadThumbnailRas_(IgcXY const&, IgcSmartPointer<IgcAllocator>) { return {}; }
int ImfFileJpeg::suppliesTn_(ImfTnAddr&) const { return 0; }
ImfTileAddrSpatialOrder ImfFileJpeg::order_() const { return order__; }
ImfTile* ImfFileJpeg::tileCreate_(ImfTileAddr const& addr) { return new ImfTile_Jpeg(addr); }
IgcXY ImfFileJpeg::tileDim_(double) const { return tileDim__; }
void ImfFileJpeg::saveNext_(ImfTileAddrSpatialHashList& batch, ImfTileAddrSpatialHashList& remaining, int runsRemaining)
{
    if (runsRemaining == 0)
        getNextOne(batch, remaining);
}
void ImfFileJpeg::tileWrite__(IrsRasConst const&) { NotYet(IGC_WHERE); }
void ImfFileJpeg::compressCompleted() {}
IgcFfJpegDecompressor* ImfFileJpeg::decomp() const { return decompressor_.get(); }
IgcSmartPointer<ImfFileJpeg_Decompressor> ImfFileJpeg::decompCache(int, ImfTile_Jpeg*) { return {}; }
void ImfFileJpeg::initDecomp_(IgcFileRaw*, IgcBag const*) {}
void ImfFileJpeg::init_() {}
