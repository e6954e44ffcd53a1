#pragma once
// The secondary (pyramid) cache of a large image file: a tiled TIFF beside
// the image that holds every power-of-two level from 1/2 down, so reduced
// tiles are computed once. A temporary one (made by the image-creation
// code) is filled as the engine's cache purges tiles and shares, with every
// other temporary one, one least-recently-used budget of files and bytes;
// the least recently used is dropped when the budget is passed. A named one
// is filled as tiles are made and is outside the budget.
//
// Tile reads take no lock of their own (the TIFF file's rules apply); a
// write holds the file's write lock from its test to its end. The queue of temporary files is guarded by Lock_, which is never
// held together with an anchor's lock.

#include "Igc/IgcBag.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcXY.h"
#include "Irs/IrsPixelType.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ImfAnchor_File;
class ImfFileTiff;
class ImfTile;
class ImfTileAddr;

class ImfFileSecondary;
struct ImfFileSecondary_d {};
// The queue is kept in use order, never sorted.
struct ImfFileSecondary_d_cmp {
    template <class N>
    int operator()(N const&, N const&) const noexcept { return 0; }
};

class ImfFileSecondary : public IgcRefCount,
                         public IgcDqNode<ImfFileSecondary, ImfFileSecondary_d_cmp, ImfFileSecondary_d> {
public:
    using Ptr = IgcSmartPointer<ImfFileSecondary>;
    using Dq = IgcDq<ImfFileSecondary, ImfFileSecondary_d_cmp, ImfFileSecondary_d>;

    // The queue of temporary secondary files, most recently used first. At
    // exit the entries still on it are unlinked, not deleted: their anchors
    // own them.
    class Queue : public Dq {
    public:
        Queue() noexcept = default;
        ~Queue()
        {
            while (removeHead() != nullptr) {
            }
        }
    };

    // Opens `raw` as an existing secondary TIFF of the anchor's image, or
    // lays a new one out in it when it is empty. Throws
    // ImfFileEx_UnsupportedFormatSecondary for a file that is not a TIFF,
    // ImfFileEx_InvalidSecondaryFile for a TIFF that cannot serve, and what
    // the TIFF layer throws. `options` may be null.
    ImfFileSecondary(ImfAnchor_File* anchor, IgcSmartPointer<IgcFileRaw>& raw, IgcBag const* options);
    ~ImfFileSecondary() override;
    ImfFileSecondary(ImfFileSecondary const&) = delete;
    ImfFileSecondary& operator=(ImfFileSecondary const&) = delete;

    static Ptr Create(ImfAnchor_File* anchor, IgcSmartPointer<IgcFileRaw>& raw, IgcBag const* options);

    // Its smallest level is 1/2 or finer and its colour group is the
    // anchor file's; sizes are not compared.
    static bool IsValidSecondary(ImfFileTiff const* tiff, ImfAnchor_File const* anchor);

    bool find(ImfTile const& tile) const;
    // Fills the tile from the TIFF; false when it holds none. Read errors
    // pass.
    bool get(ImfTile& tile);
    // put_, a failing write giving disk space back (pop) instead of
    // throwing an engine exception.
    void put(ImfTile& tile);
    // Writes the tile when it belongs here and is not held yet.
    void put_(ImfTile& tile);

    bool hasScale(double scale) const;
    IgcXY tileDim(double scale) const;
    int tileEncoding(double scale) const;
    IrsPixelType pixelType() const;
    ImfTile* tileCreate_(ImfTileAddr const& addr);

    bool cacheOnPurge() const noexcept { return cacheOnPurge_; }
    bool cacheOnMake() const noexcept { return !cacheOnPurge_; }

    ImfFileTiff* tiff() const noexcept { return tiff_.get(); }
    IrsPixelType primaryPixelType() const noexcept { return primary_; }
    IrsPixelType storedPixelType() const noexcept { return stored_; }

    // ---- the queue of temporary files
    void add(int64_t bytes);
    void touch(int64_t bytes);
    // Drops the least recently used temporary file unless it is this one:
    // its anchor lets go of it, after Lock_ is released.
    void pop();
    void detach();

    static int Test_SecondaryLimitFiles() noexcept { return SecondaryLimitFiles.load(std::memory_order_relaxed); }
    static void Test_SecondaryLimitFiles(int n) noexcept { SecondaryLimitFiles.store(n, std::memory_order_relaxed); }
    static int Test_SecondaryLimitBytes() noexcept { return SecondaryLimitBytes.load(std::memory_order_relaxed); }
    static void Test_SecondaryLimitBytes(int n) noexcept { SecondaryLimitBytes.store(n, std::memory_order_relaxed); }
    // The budget's counts and the queue, head first, under the lock.
    static int Test_Files();
    static int64_t Test_Bytes();
    static std::vector<ImfFileSecondary const*> Test_Queue();

    // Guards L_Q, L_files and L_bytes.
    static IgcMutexNestable_Static Lock_;
    static Queue L_Q;
    static int32_t L_files;
    // 64 bits: a budget raised past 2 GiB must not wrap the sum.
    static int64_t L_bytes;
    static std::atomic<int> SecondaryLimitFiles;
    static std::atomic<int> SecondaryLimitBytes;

private:
    // The TIFF's open file's length now.
    int64_t length_() const;

    IgcSoftPointer<ImfAnchor_File> anchor_;
    IgcSmartPointer<ImfFileTiff> tiff_;
    IrsPixelType primary_;
    IrsPixelType stored_;
    bool cacheOnPurge_ = false;
    // Serialises the test for a tile and its write: two threads purging or
    // finishing one tile must not both append it.
    IgcMutex_Static__ writeLock_;
};
