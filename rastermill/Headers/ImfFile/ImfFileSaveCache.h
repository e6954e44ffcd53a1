#pragma once
// The disk tile cache: decoded tiles kept in a temporary side file, so that a
// file that decodes only in file order need not be decoded again. Here the
// cache's shape (receiver part, entry table, lock, side file, alpha switch);
// storing and reading come with the image-file layer's cache.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcHashT.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcIoRequest.h"
#include "ImfCore/ImfTileAddrSpatial.h"
#include "Irs/IrsPixelType.h"

class IgcFileRaw;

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

// One stored tile: where its block lies in the side file and which pixel
// types it holds; pending until its write is known to be done.
class ImfFile_Cache__ : public IgcAllocPool,
                        public ImfFile_Cache__Key,
                        public IgcHashTNode<ImfFile_Cache__, ImfFile_Cache__Key> {
public:
    ImfFile_Cache__(ImfTileAddrSpatial const& a, IrsPixelType ptype, IrsPixelType ptypeGeneric)
        : ImfFile_Cache__Key(a), ptype_(ptype), ptypeGeneric_(ptypeGeneric)
    {
    }

    IrsPixelType ptype() const noexcept { return ptype_; }
    IrsPixelType ptypeGeneric() const noexcept { return ptypeGeneric_; }
    unsigned int off() const noexcept { return off_; }
    void off(unsigned int o) noexcept { off_ = o; }
    bool isPending() const noexcept { return isPending_; }
    void isPending(bool on) const noexcept { isPending_ = on; }

private:
    IrsPixelType ptype_;
    IrsPixelType ptypeGeneric_;
    unsigned int off_ = 0xFFFFFFFFu;
    mutable bool isPending_ = true;
};

class ImfFileSaveCache : public IgcIoReceiver {
public:
    ImfFileSaveCache();
    // Releases the side file and deletes every entry.
    ~ImfFileSaveCache() override;
    ImfFileSaveCache(ImfFileSaveCache const&) = delete;
    ImfFileSaveCache& operator=(ImfFileSaveCache const&) = delete;

    // The end of an asynchronous store.
    void notifyDone_(IgcIoRequest* request) override;
    // The owner keeps itself alive while a store is in flight.
    void ioReceiverGrab_() override = 0;
    void ioReceiverDrop_() override = 0;

    void doAlpha(bool on) noexcept { doAlpha_ = on; }
    bool doAlpha() const noexcept { return doAlpha_; }

    // Stored tiles, for tests.
    int test_entries() const noexcept;
    bool test_hasSideFile() const noexcept;

private:
    IgcHashT<ImfFile_Cache__, ImfFile_Cache__Key> table_;
    mutable IgcRWLock_Static__ lock_;
    IgcSmartPointer<IgcFileRaw> sideFile_;
    bool doAlpha_ = false;
};
