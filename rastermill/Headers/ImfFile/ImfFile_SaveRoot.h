#pragma once
// The work node that performs one save. At construction it lists every tile
// the target file is to receive, in the anchor's tile order. Run after run it
// asks the file which tiles to request next, requests them from the state
// being saved as a serial supplier list, writes the delivered tiles into the
// file in the listed order (a tile delivered early waits for those before
// it), at once or through asynchronous file requests whose ends it hears as
// a receiver, counts the pixels written and reports progress through the
// anchor. It ends the save exactly once (work done, failed or cancelled) by
// calling the anchor's saveDone. While it runs, the anchor's tile work asks
// it which tiles are already in the new file.
//
// Locks: doneLock guards done_ and is held while one tile is handed to the
// file and while the anchor's saveDone runs; tpLock guards the tile sets,
// the held tiles, the turn list and pendingLen_; pixelLock guards the two pixel counts and is never held with
// another. Order: doneLock, then tpLock; doneLock before the anchor's lock and
// the receivers that saveDone tells.

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcIo/IgcIoRequest.h"
#include "IgcMath/IgcPri.h"
#include "IgcWork/IgcWorkNode.h"
#include "ImfCore/ImfTileAddrSpatial.h"
#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfFile/ImfFile_TileSaver.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class ImfAnchor_File;
class ImfFile;
class ImfImageState;
class ImfTileAddr;

// When not 0 the save writes its tiles through asynchronous file requests;
// 0 (the default) writes each tile on the worker thread that delivered it.
// Read once per delivered tile; set only by tests.
extern std::atomic<int> ImfFileSave_AsyncWriteEnable;

class ImfFile_SaveRoot : public IgcWorkNode, public IgcIoReceiver {
public:
    // Over the new file anchor of a save: weak references to the anchor and
    // its file, then the tile list of every scale the file saves.
    explicit ImfFile_SaveRoot(ImfAnchor_File& anchor);
    ~ImfFile_SaveRoot() override;

    // Starts the save: a demand at the priority's rank.
    void go(IgcPri pri);
    // Ends the save with "Save cancelled." unless it has already ended.
    void saveCancel();

    // ---- tiles
    // Lists the tiles of every saved scale; the constructor runs it.
    void initSave();
    // A tile has reached the file.
    void tileCompleted(ImfTileAddrSpatial const& addr);
    // True unless the address is still to be written by this save: an
    // address outside the save answers true.
    bool isTileCompleted(ImfTileAddrSpatial const& addr) const;
    bool isTileCompleted(ImfTileAddr const& addr) const;

    // ---- accessors
    ImfAnchor_File* anchor() const noexcept { return anchor_.get(); }
    ImfFile* file() const noexcept { return file_.get(); }
    // The state being saved (the anchor's weak reference to it); null when
    // there is none.
    ImfImageState* sourceRaw() const;
    // Pixels of all listed tiles, edge tiles counted whole, and of the tiles
    // handed to the file so far.
    double pixelsTotal() const;
    double pixelsDone() const;
    // The save has ended (through any of its three ends).
    bool isDone() const;
    // The number of tiles requested and not yet written; the caller holds
    // tpLock().
    int L_pendingLen() const noexcept { return pendingLen_; }
    IgcMutex_Static__ const& tpLock() const noexcept { return tpLock_; }
    double directCost_() const noexcept { return 0.0; }

    // ---- work node
    void destroy() override
    {
        releaseHeld_();
        IgcWork__::destroy();
    }
    bool hasPurgeableMem() const override { return false; }
    void cleanup_() override {}
    // A failure of the save's work ends the save with it.
    void catchException(IgcSmartPointer<IgcException> e) override;
    int run_(IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last) override;
    // The save's work is done: ends the save without exception.
    void notifyDone() override;

    // ---- receiver of the tile savers' requests
    // A finished tile write: a saver's request reports here.
    void notifyDone_(IgcIoRequest* request) override;
    // A request in flight keeps the node alive: one hard reference each,
    // none taken on a node already being destroyed.
    void ioReceiverGrab_() override;
    void ioReceiverDrop_() override;

    // An asynchronous tile write has finished successfully: the tile is
    // complete and the run that issued it ends.
    virtual void notifyCompletion(ImfFile_TileSaver* saver);

protected:
    // A root over no anchor: lists no tiles and ends no save (test
    // stand-ins for the receiver half).
    ImfFile_SaveRoot();

    // Ends the save once: sets done_ and calls the anchor's saveDone with ex
    // under doneLock; reset first withdraws the node's demand. False when the
    // save had already ended.
    bool end_(IgcSmartPointer<IgcException> ex, bool reset);

private:
    // A heap lock that nests: the plain set-up, then the nesting kind.
    class NestableLock : public IgcMutexNestable_Static {
    public:
        void init() noexcept
        {
            initNonStatic();
            setNotNestable(0);
        }
    };

    void initLocks_() noexcept;
    // The end of one asynchronous write: the last write of a run (and the
    // run itself) ends that run.
    void asyncWriteEnded_(ImfFile_TileSaver* saver);
    // Hands one tile to the file, at once or through a request of the run.
    void writeTile_(ImfFile& f, ImfTile& tile, bool async, std::shared_ptr<ImfFile_TileSaver::RunWrites> const& run);
    // Drops the tiles held for their turn.
    void releaseHeld_() noexcept;

    double pixelsDone_ = 0.0;
    double pixelsTotal_ = 0.0;
    mutable NestableLock pixelLock_;
    mutable NestableLock tpLock_;
    ImfTileAddrSpatialHashList remaining_;
    ImfTileAddrSpatialHashList pending_;
    int pendingLen_ = 0;
    // The scales the save lists; with one, no later tile of the save reads
    // one written before. Under tpLock.
    std::vector<double> scales_;
    IgcSoftPointer<ImfAnchor_File> anchor_;
    IgcSoftPointer<ImfFile> file_;
    mutable NestableLock doneLock_;
    int done_ = 0;
    // Grabs that took a reference: a node already destroyed gives none, and
    // its request's drop must then release nothing.
    std::atomic<int> ioGrabs_{0};
    // Tiles delivered before their turn, stuck so their pixels stay until
    // written: tiles go into the file in the listed order, whatever order
    // the scheduler delivers them in. Touched by the runs (which never run
    // at once) and by the end; under tpLock.
    std::vector<IgcSmartPointer<ImfTile>> held_;
    // The requested addresses not yet handed to the file, in the listed
    // order; the front one is the next to write. Under tpLock.
    std::deque<ImfTileAddrSpatial> turn_;
};
