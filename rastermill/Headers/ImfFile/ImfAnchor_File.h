#pragma once
// The anchor node of an image read from a file: the leaf at the root of the
// image's chain that produces its tiles. For every tile it picks the source,
// in this order: its own disk tile cache (large strip files only), the
// secondary pyramid file, the image file, and last other tiles (a larger
// scale of itself, or the state being saved while a save rewrites the file).
// It also feeds both caches, and offers the services that tie the image to
// its file: secondary association, the thumbnail, rename, open and close,
// and the node-chain text.
//
// Locks: fileLock guards the hard file reference and the save bookkeeping;
// the secondary and disk-cache locks guard their one pointer each and are
// held only to copy or swap it; TnMutex__ serialises every anchor's thumbnail
// work. Tile work holds no anchor lock while it runs.

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcSender.h"
#include "Igc/IgcSoftPointer.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfLeafNode.h"

#include <atomic>
#include <iosfwd>
#include <memory>

class IgcBag;
class IgcFileRaw;
class IgcLoadRefList;
class IgcStoreRefList;
class ImfFile;
class ImfImage;
class ImfFileSecondary;
class ImfFile_SaveRoot;
class ImfFile_TileToDisk;
class ImfTn;
class ImfTnSticker;

// Settings of the image-file layer. A changed threshold reaches the anchors
// only through the class-wide copy taken when the library is loaded.
int ImfFile_TileToDiskThreshold() noexcept;
void ImfFile_TileToDiskThreshold(int bytes) noexcept;
bool ImfFile_NeedRandomAccess() noexcept;
void ImfFile_NeedRandomAccess(bool on) noexcept;

// An anchor's answer to a request for a secondary file: the node it was made
// on, and the failure (null on success).
class ImfMsg_CreateSecondaryDone : public IgcMessage {
public:
    ImfMsg_CreateSecondaryDone(ImfNode* node, IgcSmartPointer<IgcException> ex);
    // The exception goes first, then the node.
    ~ImfMsg_CreateSecondaryDone() override;

    ImfNode* node() const noexcept { return node_.get(); }
    IgcException* exception() const noexcept { return ex_.get(); }

private:
    IgcSmartPointer<ImfNode> node_;
    IgcSmartPointer<IgcException> ex_;
};

class ImfAnchor_File : public ImfLeafNode, public IgcSender {
public:
    using Ptr = IgcSmartPointer<ImfAnchor_File>;

    // Over the image file and an optional replaced file (the one a save
    // into the image's own file deletes when it succeeds). The anchor takes
    // the file's frozen bag as its properties' parent and makes the file
    // primary. Unfrozen.
    ImfAnchor_File(ImfFile* file, ImfFile* replaced);
    ~ImfAnchor_File() override;

    static Ptr Create(ImfFile* file);
    static Ptr CreateSave(ImfFile* file, ImfFile* replaced);

    // Copied from the settings at load (8388608 bytes and false).
    static int TileToDiskThreshold_;
    static bool NeedRandomAccess_;
    // Serialises the thumbnail work of every anchor; plain: never taken twice.
    static IgcMutex_Static__ TnMutex__;

    // ---- accessors
    // The file, uncounted: every call on the file goes through it.
    // Null once the anchor is destroyed.
    ImfFile* fileRaw() const noexcept { return fileRaw_.load(std::memory_order_acquire); }
    // A hard reference; null once the file's hard count is spent.
    IgcSmartPointer<ImfFile> file() const;
    IgcSmartPointer<ImfFileSecondary> secondary() const;
    IgcSmartPointer<ImfFile_TileToDisk> tileToDisk() const;
    // The three at one instant, in one take of their lock: the geometry of
    // a tile reads them all.
    void sources(IgcSmartPointer<ImfFile>& file, IgcSmartPointer<ImfFileSecondary>& secondary,
                 IgcSmartPointer<ImfFile_TileToDisk>& tileToDisk) const;
    bool needRandomAccess() const noexcept { return needRandomAccess_; }
    // Has no effect on a frozen anchor's cache decision.
    void needRandomAccess(bool on) noexcept { needRandomAccess_ = on; }
    // Guards the save fields, and with sourcesLock_ the letting go of the
    // hard file reference; not the file's own fileLock().
    IgcMutex_Static__& fileLock() const noexcept { return fileLock_; }

    // ---- saves
    // A save never writes over the file it replaces: that file first takes
    // a backup name, the new file is made at its path, and the backup goes
    // only once the new file is finished. A save that fails or is cancelled
    // after the backup rename deletes the new file, gives the backup its
    // name back and returns the image to the node it showed before.
    //
    // Saves `state` into a new file of this anchor's format at this anchor's
    // file path; the new anchor, on which the save runs, is returned.
    // Raises ImfEx_SaveInProgress, ImfFileEx_InsufficientDisk, the backup
    // rename's failure or the creation's; nothing is left changed on disk.
    Ptr save(ImfImageState const* state, IgcPri pri, IgcReceiver* receiver);
    // Saves `state` into `file` (a writer the caller made) on a new anchor.
    static Ptr SaveAs(IgcSmartPointer<ImfFile> const& file, ImfImageState const* state, IgcPri pri,
                      IgcReceiver* receiver);
    // Starts the save root on this (new) anchor.
    void save_(IgcPri pri, ImfImageState const* state);
    // Ends the running save with ImfEx_SaveCancelled; the state it was
    // saving, or null when none ran or the state has gone.
    IgcSmartPointer<ImfImageState> saveCancel();
    // Pixels a save into `file` writes: whole tiles over every saved level.
    static double PixelsToSave(IgcSmartPointer<ImfFile> const& file);
    // The size in KiB that save() expects the new file of `old` to take for
    // a state of `dim`.
    static double SaveEstimateKB(ImfFile const& old, IgcXY dim);

    // Called by the save root: one ImfMsg_SaveProgress to the receivers.
    void saveProgress(double pixelsTotal, double pixelsStep, double pixelsDone);
    // Ends a save, once, with the save root's done lock held: finishes and
    // closes the file, removes the backup (or restores it on a failure),
    // posts the semaphore, then sends one ImfMsg_SaveDone. A failure no
    // receiver hears is posted process-wide.
    void saveDone();
    void saveDone(IgcSmartPointer<IgcException> exception);
    // Blocks until a save has ended.
    void test_saveWait();
    // The running save's root; null outside a save.
    IgcSmartPointer<ImfFile_SaveRoot> saveRoot() const;
    // A hard reference to the state being saved (taken from the weak one);
    // null outside a save or once the state has gone.
    IgcSmartPointer<ImfImageState> savingState() const;
    // Both read in one locked step: a save ending between two separate
    // reads would show its root without its state.
    struct SaveFields {
        IgcSmartPointer<ImfFile_SaveRoot> root;
        IgcSmartPointer<ImfImageState> state;
    };
    SaveFields saveFields() const;
    // The finished file opened for reading (made by a save in a format that
    // does not read back what it wrote); null when no such reader is wanted.
    IgcSmartPointer<ImfFile> readBackFile_(ImfFile& made);
    void dropReadBack_();
    // The state being saved or last saved, uncounted (the weak reference).
    ImfImageState* saveSourceRaw() const;
    // The file a save into the image's own file replaces (now under its
    // backup name); null for a save-as and an opened file.
    ImfFile* replacedFileRaw() const noexcept { return replacedRaw_.load(std::memory_order_acquire); }
    ImfFile* secondFileRaw() const noexcept { return replacedFileRaw(); }
    // Sets or (with nulls) clears saveRoot_, saveSource_ and the weak
    // reference under fileLock; a null state keeps the weak one.
    void saveBegin_(IgcSmartPointer<ImfFile_SaveRoot> const& root, IgcSmartPointer<ImfImageState> const& state);
    // Makes this (new) anchor the image's current node and remembers
    // `previous`, to which a failing save returns the image if it still
    // shows this anchor. A save that has already failed leaves the image
    // where it is. Used by ImfFile::Save and saveAsFrom.
    void saveJump_(ImfImage* image, ImfNode* previous);
    // A save runs on this anchor, is being ended, or is being started from
    // it (its in-progress test).
    bool saveInProgress() const;

    // ---- test seams (process-wide, for the regression harness)
    // The free space save() compares with its estimate, in KiB; null for
    // IgcIo::DiskFreeSpace.
    static void Test_DiskFreeSpace(unsigned int (*fn)(IgcFilePath const& path)) noexcept;
    // Called before each backup rename try with its target; a throw fails
    // the try as a failed rename would. Null for none.
    static void Test_BackupRenameHook(void (*fn)(IgcFilePath const& to)) noexcept;
    // The time of day (nanoseconds) the backup number is taken from; null
    // for IgcTimer::Now.
    static void Test_Clock(long long (*fn)()) noexcept;
    // File tiles that took the store of their one supply (the state being
    // saved) instead of a converted copy, since the process started.
    static int Test_SharedSupplies() noexcept;

    // ---- secondary file
    // At most ImfCore::TileDimMaxArea_ pixels at scale 1.
    bool tooSmallForSecondary() const;
    // Opens raw as this image's secondary pyramid (or builds one in an empty
    // raw) and keeps it, dropping any previous one; nothing for a small
    // image. A failure leaves the previous secondary.
    void associateSecondary(IgcSmartPointer<IgcFileRaw>& raw, IgcBag const* options);
    void associateSecondary(IgcSmartPointer<IgcFileRaw>& raw);
    void disassociateSecondary();

    // ---- node half
    // A broken invariant: anchors are never copied; stops the process.
    IgcSmartPointer<ImfNode> clone_() const override;
    void storeSelf_(std::ostream& os, IgcStoreRefList& refs) override;
    // "Attempted rename of file while write pending" during a save.
    void renameFile(IgcFilePath const& path) override;
    void nodeAttachReceiver(IgcReceiver* r) override;
    void nodeDetachReceiver(IgcReceiver* r) override;
    // Small image: a receiver is attached and told at once; else the path
    // is opened (created or emptied) as the new secondary.
    void createSecondaryFile(IgcFilePath const& path, IgcBag const* options, IgcPri pri,
                             IgcReceiver* r) override;
    void cancelSecondaryFile() override;
    // Sets the tile order and decides on the disk tile cache.
    void freeze() override;
    void destroy() override;
    // The file's path.
    char const* imageName() const override;

    // ---- state half
    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last) override;
    IgcSmartPointer<ImfTile> tileCreate_(ImfTileAddr const& addr) override;
    int scaleHandling_(double scale) const override;
    IgcXY tileDim_(double scale) const override;
    int tileEncoding_(double scale) const override;
    void tilePurge(ImfTile& tile) const override;
    void tileNotifyDone(ImfTile& tile) const override;
    bool tileIsPrimary_(ImfTileAddr const& addr) const override;
    bool suppliesThumbnail_() const override { return true; }
    TnSupplySpeed suppliesTn_(ImfTnAddr& addr) const override;
    bool hasThumbnail_(ImfTnAddr& addr) const override;
    IgcSmartPointer<ImfTn> thumbnail_(ImfTnAddr const& addr) override;
    void installTn(IgcSmartPointer<ImfTn> const& tn) override;
    void fileRenamed_(char const* name) override;
    void openFile_() override;
    void closeFile_() override;

    // Cuts a finished full-width strip into cache tiles that have no result
    // yet, skipping positions the cache holds.
    void tileStripPush_(ImfTile& strip, IgcSmartPointer<ImfFile_TileToDisk> const& cache) const;

    // ---- node-chain text
    // Reads the path and the format, reopens the path read-only with the
    // format detected anew, and returns the frozen anchor (one hard
    // reference, for DropSelf).
    static IgcSmartPointer<ImfNode> LoadSelf(std::istream& is, IgcLoadRefList& refs);
    static void DropSelf(void* node);

    // The current thumbnail, for tests.
    IgcSmartPointer<ImfTn> test_tn() const;

protected:
    // An anchor without a file, for records that need only the node.
    ImfAnchor_File();

private:
    void initLocks_();
    // Gives `file` a backup name "%s-%ud" beside its path, on disk and in
    // the object, never over an existing file; raises the last try's
    // failure when no name could be taken.
    void renameOriginalFile_(ImfFile* file);
    // The steps of save() after the in-progress test, the mark set.
    Ptr saveInto_(ImfImageState const* state, IgcPri pri, IgcReceiver* receiver);
    // After a failure past the backup rename, once per anchor: the new file
    // closed and deleted, the replaced file back at the user's path under
    // its name. Never throws; what fails is posted.
    void saveRollBack_(ImfFile* newFile, ImfFile* replaced, IgcFilePath const& userPath) noexcept;
    // The last hard reference went while a save ran: the user's file is
    // put back; the save root, finding the anchor gone, ends the save.
    void saveAbandon_() noexcept;
    // After a success: the replaced file closed and deleted, or marked to
    // be deleted when its open file is dropped.
    void endReplaced_(ImfFile* replaced) noexcept;
    // The end of the save as the image sees it: after a failure the image
    // returns to its previous node if it still shows this anchor.
    void saveEndForImage_(bool failed) noexcept;
    // L_: fileLock_ held.
    bool L_saveInProgress_() const;
    // The thumbnail's raster, pinned, or false.
    bool L_tnHeld_(ImfTnSticker& sticker) const;

    // A heap lock that nests as its kind says: the plain set-up makes it
    // non-nestable, so the kind is set again after it.
    class NestableLock : public IgcMutexNestable_Static {
    public:
        void init() noexcept
        {
            initNonStatic();
            setNotNestable(0);
        }
    };
    mutable NestableLock fileLock_;
    IgcSmartPointer<ImfFile> fileHard_;
    IgcSoftPointer<ImfFile> fileSoft_;
    // What fileRaw() reads without a lock; cleared by destroy before the
    // soft reference goes.
    std::atomic<ImfFile*> fileRaw_{nullptr};
    bool needRandomAccess_;
    // Guards secondary_, tileToDisk_ and the reads of fileHard_ (which
    // changes under fileLock_ and this lock both); held only to copy or
    // swap the pointers, nothing taken inside it.
    mutable IgcMutex_Static__ sourcesLock_;
    IgcSmartPointer<ImfFileSecondary> secondary_;
    IgcSmartPointer<ImfFile_TileToDisk> tileToDisk_;
    IgcSmartPointer<ImfTn> tn_;  // under TnMutex__
    // ---- save fields, under fileLock_ (the restore record under
    // restoreLock_)
    IgcSoftPointer<ImfFile> replacedFile_;
    std::atomic<ImfFile*> replacedRaw_{nullptr};
    IgcSmartPointer<ImfFile_SaveRoot> saveRoot_;
    IgcSmartPointer<ImfImageState> saveSource_;
    IgcSoftPointer<ImfImageState> saveSourceWeak_;
    // The file was made by a save here: a format that does not read back
    // what it wrote reads the finished file through readBack_ (opened when
    // first wanted, under fileLock_).
    std::atomic<bool> madeBySave_{false};
    IgcSmartPointer<ImfFile> readBack_;
    IgcSemaphore saveSemaphore_;
    // From saveDone's first step to just before its semaphore post: the
    // file and the backup are still being dealt with.
    bool saveEnding_ = false;
    bool rolledBack_ = false;
    // On the anchor saved from: a save() between its in-progress test and
    // the start of its new anchor's save, so that two Save calls of one
    // image run one save.
    bool saveStarting_ = false;
    // How the save started from here stands, shared with the anchor it
    // runs on (which may go first): running, failed and rolled back (this
    // anchor's file is back at its path), or succeeded (the file is gone).
    enum SaveTicket : int { TicketRunning, TicketFailed, TicketSucceeded };
    std::shared_ptr<std::atomic<int>> successorTicket_;
    // On the anchor the save runs on: the same ticket.
    std::shared_ptr<std::atomic<int>> ticket_;
    // The user's path of a save into the image's own file, where the
    // backup returns after a failure.
    IgcFilePath userPath_;
    // The image and the node a failed save returns to; the node is held
    // hard until the save ends.
    mutable IgcMutexNestable_Static restoreLock_;
    IgcSoftPointer<ImfImage> restoreImage_;
    IgcSmartPointer<ImfNode> restoreNode_;
    bool restoreEnded_ = false;
    bool restoreFailed_ = false;
};
