#pragma once
// The disk tile cache: decoded tiles kept in a temporary side file, so that a
// file that decodes only in file order need not be decoded again. Each tile
// is stored once, as the packed pixel block of its raster, under its spatial
// address; blocks are concatenated in the order their space was reserved and
// never moved or reused. Stores are synchronous, or asynchronous through a
// file request whose end the cache hears as an I/O receiver. One mutex guards
// the table, every entry and the reservation of side-file space; pixel work
// and file I/O run outside it.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcHashT.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoRequest.h"
#include "IgcMath/IgcRect.h"
#include "ImfCore/ImfTileAddrSpatial.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"
#include "Irs/IrsSpec.h"

class IgcAllocator;
class IgcFileRaw;
class ImfTile;

// The spatial address of a raster covering one whole tile: its scale, its
// size and its minimum corner divided by that size.
ImfTileAddrSpatial RasSpatial(IrsRas const& ras);

// The key of one stored tile: its spatial address.
class ImfFile_Cache__Key {
public:
    ImfFile_Cache__Key() = default;
    explicit ImfFile_Cache__Key(ImfTileAddrSpatial const& a) : addr_(a) {}
    ImfTileAddrSpatial const& addr() const noexcept { return addr_; }
    unsigned int hash() const noexcept { return addr_.hash(); }
    bool operator==(ImfFile_Cache__Key const& o) const noexcept { return addr_ == o.addr_; }

private:
    ImfTileAddrSpatial addr_;
};

// One stored tile: where its block lies in the side file, which pixel types
// it holds and the rectangle it covers; pending until its write is known to
// be done.
class ImfFile_Cache__ : public IgcAllocPool,
                        public ImfFile_Cache__Key,
                        public IgcHashTNode<ImfFile_Cache__, ImfFile_Cache__Key> {
public:
    // The rectangle is the stored raster's: an edge tile's is cut to the
    // image, so it can be smaller than the address's.
    ImfFile_Cache__(ImfTileAddrSpatial const& a, IrsPixelType ptype, IrsPixelType ptypeGeneric, IgcRect const& rect)
        : ImfFile_Cache__Key(a), ptype_(ptype), ptypeGeneric_(ptypeGeneric), rect_(rect)
    {
    }
    // Entries are only ever deleted, never killed.
    void die_() override { delete this; }

    IrsPixelType ptype() const noexcept { return ptype_; }
    IrsPixelType ptypeGeneric() const noexcept { return ptypeGeneric_; }
    IgcRect const& rect() const noexcept { return rect_; }
    unsigned int off() const noexcept { return off_; }
    void off(unsigned int o) noexcept { off_ = o; }
    bool isPending() const noexcept { return isPending_; }
    void isPending(bool on) const noexcept { isPending_ = on; }

private:
    IrsPixelType ptype_;
    IrsPixelType ptypeGeneric_;
    IgcRect rect_;
    unsigned int off_ = 0xFFFFFFFFu;
    mutable bool isPending_ = true;
};

class ImfFileSaveCache : public IgcIoReceiver {
public:
    ImfFileSaveCache();
    // Releases the side file (deleted with its last reference) and deletes
    // every entry.
    ~ImfFileSaveCache() override;
    ImfFileSaveCache(ImfFileSaveCache const&) = delete;
    ImfFileSaveCache& operator=(ImfFileSaveCache const&) = delete;

    // The end of an asynchronous store: done keeps the entry, a failure or
    // cancellation removes it; any other state is posted as IgcIoEx_BadEnum.
    void notifyDone_(IgcIoRequest* request) override;
    // The owner keeps itself alive while a store is in flight.
    void ioReceiverGrab_() override = 0;
    void ioReceiverDrop_() override = 0;

    // Whether a completely written block exists for the address.
    bool find(ImfTileAddrSpatial const& a) const;
    bool find_(ImfTileAddrSpatial const& a, IrsPixelType& ptype, IrsPixelType& ptypeGeneric, unsigned& off) const;

    // Stores under RasSpatial of the raster, synchronously.
    void put(IrsRas const& ras);
    // Stores the tile's raster under the tile's own address, synchronously;
    // a tile without a raster stores nothing.
    void put(ImfTile const& tile);
    // The same through a new file request; returns without waiting.
    void putAsync(ImfTile const& tile);
    // Stores under RasSpatial of the raster; a null request is synchronous.
    // A request not issued (the tile is there already, or nothing is stored)
    // is released unissued.
    void put_(IrsRas const& ras, IgcSmartPointer<IgcFileRequest> request);

    // Reads the tile's block into a new raster, accounted to the tile, and
    // gives it to the tile; false when the block is missing or pending.
    bool get(ImfTile& tile) const;
    // The block as a raster; missing or pending: the empty raster.
    IrsRas getRas(ImfTileAddrSpatial const& a) const;
    // Reads the block at off, of ptypeGeneric, into a raster of the spec.
    IrsRas get_(IrsSpec const& spec, IrsPixelType ptypeGeneric, unsigned off,
                IgcSmartPointer<IgcAllocator> const& allocator) const;

    // Marks the entry whose block starts at the request's offset.
    void notify_(IgcFileRequest* request, bool ok) const;

    void doAlpha(bool on) noexcept { doAlpha_ = on; }
    bool doAlpha() const noexcept { return doAlpha_; }

    // For tests: entries (written or pending) and the side file.
    int test_entries() const noexcept;
    bool test_hasSideFile() const noexcept;
    IgcSmartPointer<IgcFileRaw> test_sideFile() const;

protected:
    // Makes the side file on the first store: a temporary file named
    // "_itmp...", empty, deleted with its last reference.
    virtual IgcSmartPointer<IgcFileRaw> sideFileCreate_();

private:
    struct Found_ {
        IrsPixelType ptype;
        IrsPixelType ptypeGeneric;
        IgcRect rect;
        unsigned off = 0;
    };
    bool findEntry_(ImfTileAddrSpatial const& a, Found_& out) const;
    void store_(ImfTileAddrSpatial const& a, IrsRas const& ras, IgcSmartPointer<IgcFileRequest> request);
    // Deletes the entry of the address when its block starts at off.
    void removeAt_(ImfTileAddrSpatial const& a, unsigned off);
    IgcSmartPointer<IgcFileRaw> sideFile_();

    IgcHashT<ImfFile_Cache__, ImfFile_Cache__Key> table_;
    mutable IgcRWLock_Static__ lock_;
    IgcSmartPointer<IgcFileRaw> sideFile__;
    bool doAlpha_ = false;
};
