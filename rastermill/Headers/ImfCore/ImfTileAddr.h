#pragma once
// The full name of one tile: the spatial address, the image state the tile
// belongs to (a soft reference: the state's memory, not its work), and the
// pixel type and encoding its raster is wanted in. Addresses are values:
// built, bound, reduced and used as keys; nothing registers one by itself.

#include "Igc/IgcDumpable.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfTileAddrSpatial.h"
#include "Irs/IrsPixelType.h"

#include <cstdint>
#include <iosfwd>

class ImfImageState;
class ImfTile;
class ImageStateImp__;

using IgcUInt8 = uint8_t;
using ImfImageState_SPtr = IgcSoftPointer<ImfImageState>;

class ImfTileAddr_types {
public:
    // Every value from 100 to 200 is JPEG at quality (value - 100); only
    // these are named.
    enum Encoding : int {
        EncodingNone = 0,
        // Not bound yet; as a wanted value, any encoding.
        EncodingUnspecified = 1,
        EncodingJpeg_First = 100,
        EncodingJpeg_Quality_0 = 100,
        EncodingJpeg_Quality_5 = 105,
        EncodingJpeg_Quality_25 = 125,
        EncodingJpeg_Quality_50 = 150,
        EncodingJpeg_Quality_75 = 175,
        EncodingJpeg_Quality_95 = 195,
        EncodingJpeg_Quality_100 = 200,
        // JPEG at any quality.
        EncodingJpeg_Unspecified = 201,
        EncodingJpeg_Last = 201,
        EncodingLast = 201,
    };
};

class ImfTileAddr : public ImfTileAddr_types {
public:
    // Scale 1, index (0, 0), size (TileSize_, TileSize_), no state, pixel
    // type 0, encoding 0.
    ImfTileAddr();
    explicit ImfTileAddr(ImfImageState const* state);
    ImfTileAddr(ImfTileAddrSpatial const& spatial, ImfImageState const* state, IrsPixelType pixelType,
                Encoding encoding);
    ImfTileAddr(ImfTileAddr const&) = default;
    ImfTileAddr& operator=(ImfTileAddr const&) = default;
    ~ImfTileAddr() = default;

    ImfTileAddrSpatial const& spatial() const noexcept { return spatial_; }
    ImfTileAddrSpatial& spatial() noexcept { return spatial_; }
    void spatial(ImfTileAddrSpatial const& s) noexcept { spatial_ = s; }
    IgcUnitSquare xy() const noexcept { return spatial_.xy(); }
    double scale() const noexcept { return spatial_.scale(); }
    IgcXY dim() const noexcept { return spatial_.dim(); }
    void scale_(double s) noexcept { spatial_.scale_(s); }

    ImfImageState* state() const noexcept { return state_.get(); }
    // Moves the soft reference to the new state.
    void state(ImfImageState const* s);
    IrsPixelType pixelType() const noexcept { return IrsPixelType(static_cast<Irs::PixelTypeId>(pixelType_)); }
    void pixelType(IrsPixelType t) noexcept { pixelType_ = static_cast<IgcUInt8>(t.id()); }
    Encoding encoding() const noexcept { return static_cast<Encoding>(encoding_); }
    void encoding(Encoding e) noexcept { encoding_ = static_cast<IgcUInt8>(e); }

    // Index, size, scale, state, pixel type and encoding all equal.
    friend bool operator==(ImfTileAddr const& a, ImfTileAddr const& b) noexcept;
    // This address can serve a request for `want`.
    bool satisfies(ImfTileAddr const& want) const noexcept;
    // A wanted 0 takes any pixel type.
    static bool PixelTypeMatch(IrsPixelType have, IrsPixelType want) noexcept;
    // An encoding `have` serves a wanted encoding.
    static bool EncodingMatch(Encoding have, Encoding want) noexcept;

    // The bucket hash: the spatial address's.
    uint32_t hash() const noexcept { return spatial_.hash(); }

    // ---- Members that ask the state (it must be frozen where it is asked
    // for its record).

    IgcRect rasRect() const { return spatial_.rasRect(state()); }
    bool isOutside() const { return spatial_.isOutside(state()); }
    void setDefaultPixelType();
    void bindPixelType();
    void bindEncoding();
    bool isPrimary() const;
    ImageStateImp__* stateImp() const;
    bool stateIsZombie() const noexcept { return state_.isZombie(); }
    void reduce();
    IgcSmartPointer<ImfTile> find() const;
    IgcSmartPointer<ImfTile> findCreate() const;
    IgcSmartPointer<ImfTile> tile() const;
    IgcSmartPointer<ImfTile> tileFind() const;
    // The one-tile address of the whole image fitted into `bound`.
    void tnDimBounds(IgcXY bound);
    // The next tile: along the row, then the next row, then the first tile
    // of the next coarser level. Never ends: the caller stops.
    ImfTileAddr& operator++();

    void test_checkBound() const noexcept {}
    void test_checkInvariants() const noexcept {}

private:
    ImfTileAddrSpatial spatial_;
    ImfImageState_SPtr state_;
    IgcUInt8 pixelType_ = 0;
    IgcUInt8 encoding_ = EncodingNone;
};

// " ", the pixel type, " ", the spatial address, " enc", the encoding,
// " st" and the state's id (0 without a frozen state).
std::ostream& operator<<(std::ostream& os, ImfTileAddr const& a);
void IgcDump(ImfTileAddr const& a, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
