// The file anchor's save: the save fields, the in-progress mark, the size
// estimate and disk check, the backup rename, starting and cancelling a
// save, progress, and the one end of every save with its roll-back.
//
// Saving never loses the user's file. The file being replaced takes a backup
// name first (never over an existing name), the new file is made at the
// user's path, and the backup goes only once the new file is finished,
// closed and, with its folder, synced to the disk. Any failure after the backup rename, while the new file is being
// made or later in saveDone, deletes the new file, gives the backup the
// user's path again and returns the image to the node it showed before.
// A save-as over a file that is there writes beside it (ImfFile::Create
// opens with IgcIo::Replace, the EPS writer a DCS set's plates too):
// writeFinalize puts the synced new files in their places, and a failure
// here removes the new files and leaves the old ones.
//
// Locks: the save root's done lock (held around saveDone), then fileLock_ of
// this anchor, held only for the save fields; restoreLock_ around the
// image's jumps, never with fileLock_. The in-progress test nests the old
// anchor's fileLock_ over the new one's, never the other way round.

#include "ImfFile/ImfAnchor_File.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "Igc/IgcTime.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIo.h"
#include "IgcIo/IgcIoSync.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcRect.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfImage.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFile_SaveRoot.h"
#include "ImfFile/ImfMsg_SaveDone.h"
#include "ImfFile/ImfMsg_SaveProgress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Locker = IgcLocker<IgcMutex_Static__>;

constinit std::atomic<unsigned int (*)(IgcFilePath const&)> FreeSpaceSeam_{nullptr};
constinit std::atomic<void (*)(IgcFilePath const&)> RenameSeam_{nullptr};
constinit std::atomic<long long (*)()> ClockSeam_{nullptr};

unsigned int FreeSpaceKB(IgcFilePath const& path)
{
    if (auto* const fn = FreeSpaceSeam_.load(std::memory_order_acquire))
        return fn(path);
    return IgcIo::DiskFreeSpace(path);
}

long long TimeOfDay()
{
    if (auto* const fn = ClockSeam_.load(std::memory_order_acquire))
        return fn();
    long long t = 0;
    IgcTimer::Now(t);
    return t;
}

IgcFilePath BackupName(IgcFilePath const& path, unsigned int number)
{
    std::string name(path.path() ? path.path() : "");
    char tail[16];
    std::snprintf(tail, sizeof tail, "-%ud", number);
    name += tail;
    return IgcFilePath(name.c_str());
}

// One try of the backup rename: on disk (no-replace) and in the object.
void RenameTry(ImfFile* file, IgcFilePath const& to)
{
    if (auto* const fn = RenameSeam_.load(std::memory_order_acquire))
        fn(to);
    file->rename(to);
}

// Runs `step`, posting what it raises instead of passing it on.
template <class F>
void Posting(F&& step) noexcept
{
    try {
        step();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const held = IgcAdopt(e);
        IgcException::Post(e);
    } catch (...) {
    }
}

// After a failure past the backup rename. The partial new file goes first:
// the backup can take the user's path only once it is free. Whatever is at
// the user's path then was made by this save (the backup rename vacated
// it): a file object that cannot delete itself (a writer that failed
// half-way) is deleted by its path, a DCS set by its plates' names too. A
// name that cannot be freed leaves the backup where it is, so the user's
// file stays safe under its backup name.
// What fails is posted.
void RollBack(ImfFile* made, ImfFile* replaced, IgcFilePath const& userPath) noexcept
{
    if (made != nullptr) {
        Posting([&] { made->close(); });
        try {
            made->deleteFile();
        } catch (IgcException* e) {
            IgcAdopt(e);
        } catch (...) {
        }
        // Its file objects can outlive the save (a write or read still in
        // flight holds one): closed, one would open the user's path again
        // and be found there as that file. They die instead.
        Posting([&] { made->forgetFiles(); });
    }
    // The set this save made, at the user's names: the main file, and for
    // a DCS set its plates, which would stop the backup set's way back. Only
    // names the new file wrote are removed.
    std::vector<IgcFilePath> ours{userPath};
    if (made != nullptr)
        for (IgcFilePath const& p : made->writtenPaths())
            if (std::strcmp(p.path() ? p.path() : "", userPath.path() ? userPath.path() : "") != 0)
                ours.push_back(p);
    bool freed = true;
    for (IgcFilePath const& p : ours) {
        bool gone = true;
        try {
            if (p.exists())
                IgcIo::DeleteFile(p);
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const held = IgcAdopt(e);
            IgcException::Post(e);
            gone = false;
        } catch (...) {
            gone = false;
        }
        // And whatever is still open under the name (a plate's reader
        // opened by its path, say) goes with it.
        if (gone)
            Posting([&] { IgcFileRaw::Forget(p); });
        freed = freed && gone;
    }
    if (freed) {
        Posting([&] { replaced->rename(userPath); });
        Posting([&] { IgcIoSync::Folder(userPath); });
    }
}

// A descriptor of the regular file at path when it is large and has no
// other name (removing the name then frees its blocks), else -1.
int HoldLarge(IgcFilePath const& path)
{
    if (path.empty())
        return -1;
    int const fd = ::open(path.path(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return -1;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size >= (off_t(1) << 20))
        return fd;
    ::close(fd);
    return -1;
}

// The files a finished save wrote, then the folder that names them.
void SyncMade(ImfFile const& made)
{
    IgcFilePath const main = made.filePath();
    // A file kept by no open file of the file layer and by nothing at its
    // path (one held in memory) has nothing on disk to sync.
    if (!made.fileRaw() && !main.exists())
        return;
    IgcIoSync::File(main);
    for (IgcFilePath const& p : made.writtenPaths())
        if (std::strcmp(p.path() ? p.path() : "", main.path() ? main.path() : "") != 0)
            IgcIoSync::File(p);
    IgcIoSync::Folder(main);
}

}  // namespace

// ---- seams

void ImfAnchor_File::Test_DiskFreeSpace(unsigned int (*fn)(IgcFilePath const&)) noexcept
{
    FreeSpaceSeam_.store(fn, std::memory_order_release);
}

void ImfAnchor_File::Test_BackupRenameHook(void (*fn)(IgcFilePath const&)) noexcept
{
    RenameSeam_.store(fn, std::memory_order_release);
}

void ImfAnchor_File::Test_Clock(long long (*fn)()) noexcept { ClockSeam_.store(fn, std::memory_order_release); }

// ---- the save fields

IgcSmartPointer<ImfFile_SaveRoot> ImfAnchor_File::saveRoot() const
{
    Locker hold(fileLock_);
    return saveRoot_;
}

IgcSmartPointer<ImfImageState> ImfAnchor_File::savingState() const
{
    Locker hold(fileLock_);
    if (!saveRoot_)
        return nullptr;
    // A hard reference from the weak one: null once the state has gone.
    return IgcSmartPointer<ImfImageState>(saveSourceWeak_.get());
}

ImfAnchor_File::SaveFields ImfAnchor_File::saveFields() const
{
    Locker hold(fileLock_);
    SaveFields out;
    if (saveRoot_) {
        out.root = saveRoot_;
        out.state = IgcSmartPointer<ImfImageState>(saveSourceWeak_.get());
    }
    return out;
}

IgcSmartPointer<ImfFile> ImfAnchor_File::readBackFile_(ImfFile& made)
{
    {
        Locker hold(fileLock_);
        if (readBack_)
            return readBack_;
    }
    // Opened outside the lock: two first reads may both open it, and one
    // reader is kept.
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(made.filePath(), IgcIo::ReadOnly);
    IgcSmartPointer<ImfFile> const opened = ImfFile::Open(raw);
    Locker hold(fileLock_);
    if (!readBack_)
        readBack_ = opened;
    return readBack_;
}

ImfImageState* ImfAnchor_File::saveSourceRaw() const
{
    Locker hold(fileLock_);
    return saveSourceWeak_.get();
}

void ImfAnchor_File::saveBegin_(IgcSmartPointer<ImfFile_SaveRoot> const& root,
                                IgcSmartPointer<ImfImageState> const& state)
{
    IgcSmartPointer<ImfFile_SaveRoot> dropRoot;
    IgcSmartPointer<ImfImageState> dropState;
    Locker hold(fileLock_);
    dropRoot = std::move(saveRoot_);
    dropState = std::move(saveSource_);
    saveRoot_ = root;
    saveSource_ = state;
    if (state)
        saveSourceWeak_ = state.get();
}

bool ImfAnchor_File::L_saveInProgress_() const
{
    if (saveRoot_ || saveEnding_ || saveStarting_)
        return true;
    // A save started from here: while it runs a caller that still holds
    // the image's old node meets it here, and after it succeeded this
    // anchor's file is gone (only such a caller can still ask).
    return successorTicket_ && successorTicket_->load(std::memory_order_acquire) != TicketFailed;
}

bool ImfAnchor_File::saveInProgress() const
{
    Locker hold(fileLock_);
    return L_saveInProgress_();
}

// ---- the size estimate

double ImfAnchor_File::SaveEstimateKB(ImfFile const& old, IgcXY dim)
{
    // Whole bytes of the pixel type's bits per pixel: 1 for a 1-bit type.
    int const bytesPerPixel = old.pixelType().bytes();
    double kb = double(dim.x) * double(dim.y) * double(bytesPerPixel) * (1.0 / 1024.0);
    if (old.hasScale(0.5))
        kb *= 1.3333;
    return kb * old.saveSizeFactor();
}

double ImfAnchor_File::PixelsToSave(IgcSmartPointer<ImfFile> const& file)
{
    double sum = 0.0;
    if (!file)
        return sum;
    double s = 1.0;
    for (int level = 0; level <= 20; ++level, s *= 0.5) {
        if (!file->saveScale(s))
            continue;
        IgcXY const d = file->tileDim(s);
        if (d.x <= 0 || d.y <= 0)
            continue;
        IgcRect grid = file->rect(s);
        grid.scaleInv(d);
        double const tiles = double(grid.mx().x - grid.mn().x) * double(grid.mx().y - grid.mn().y);
        sum += tiles * double(d.x) * double(d.y);
    }
    return sum;
}

// ---- the backup rename

void ImfAnchor_File::renameOriginalFile_(ImfFile* file)
{
    long long elapsed = TimeOfDay() - IgcTimer::ProgStartTime_.load(std::memory_order_relaxed);
    IgcPreciseTime const t = IgcTimer::Time_(elapsed);
    IgcFilePath const path = file->filePath();
    unsigned int number = unsigned(t.seconds);
    unsigned int n = 100;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        try {
            RenameTry(file, BackupName(path, number));
            return;
        } catch (IgcException* e) {
            IgcAdopt(e);
        } catch (...) {
        }
        // Tries 2 to 100: 1000, 990, ... 20, each plus the nanoseconds; the
        // 100th name is tried once more below.
        if (attempt < 100)
            number = n-- * 10u + t.nanoseconds;
    }
    RenameTry(file, BackupName(path, number));
}

// ---- starting a save

ImfAnchor_File::Ptr ImfAnchor_File::save(ImfImageState const* state, IgcPri pri, IgcReceiver* receiver)
{
    // The test and the mark are one step, so two Save calls of one image
    // that both hold its old node run one save.
    {
        Locker hold(fileLock_);
        if (L_saveInProgress_())
            IgcThrow(new ImfEx_SaveInProgress(IGC_WHERE));
        saveStarting_ = true;
    }
    Ptr made;
    try {
        made = saveInto_(state, pri, receiver);
    } catch (...) {
        Locker hold(fileLock_);
        saveStarting_ = false;
        throw;
    }
    Locker hold(fileLock_);
    saveStarting_ = false;
    successorTicket_ = made->ticket_;
    return made;
}

ImfAnchor_File::Ptr ImfAnchor_File::saveInto_(ImfImageState const* state, IgcPri pri, IgcReceiver* receiver)
{
    IgcSmartPointer<ImfFile> const old = file();
    if (!old || state == nullptr)
        IgcThrow(new IgcEx_LogicError("save of an anchor without a file or of no state", IGC_WHERE));
    IgcXY const dim = state->props().dim();

    // What the old file's format cannot write again is refused before
    // anything is renamed or created.
    old->refuseSaveOnto();

    double const estimate = SaveEstimateKB(*old, dim);
    if (estimate > double(FreeSpaceKB(old->filePath())))
        IgcThrow(new ImfFileEx_InsufficientDisk(IGC_WHERE));

    IgcFf_Types::Format const format = old->format();
    IgcFilePath const userPath = old->filePath();
    IgcSmartPointerConst<IgcBag> const oldProps = old->props();
    IgcSmartPointer<IgcBag> const bag = IgcBag::Create(oldProps.get());
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
    bag->set(new IgcBagItem_IgcString(IGC_KEY_ID(IgcKey_EpsCreator), IgcString("Tovrin, Inc.")));
    bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), IgcFf_HasAlpha_(oldProps.get())));

    renameOriginalFile_(old.get());

    // From here on the user's file is under its backup name: every failure
    // brings it back before it is passed on.
    IgcSmartPointer<ImfFile> made;
    Ptr anchor;
    try {
        bag->freeze();
        made = ImfFile::Create(format, bag.get(), userPath);
        anchor = new ImfAnchor_File(made.get(), old.get());
        anchor->userPath_ = userPath;
        anchor->ticket_ = std::make_shared<std::atomic<int>>(TicketRunning);
        if (receiver != nullptr)
            anchor->attachReceiver(receiver);
        anchor->freeze();
        anchor->save_(pri, state);
    } catch (...) {
        // Through the new anchor when there is one: a save that started and
        // failed at once has rolled back already.
        if (anchor)
            anchor->saveRollBack_(made.get(), old.get(), userPath);
        else
            RollBack(made.get(), old.get(), userPath);
        throw;
    }
    return anchor;
}

void ImfAnchor_File::save_(IgcPri pri, ImfImageState const* state)
{
    ImfImageState* const source = const_cast<ImfImageState*>(state);
    {
        Locker hold(fileLock_);
        saveSource_ = source;
        saveSourceWeak_ = source;
    }
    madeBySave_.store(true, std::memory_order_release);
    IgcSmartPointer<ImfFile_SaveRoot> root;
    try {
        // The construction lists every tile of the save.
        root = new ImfFile_SaveRoot(*this);
    } catch (...) {
        Locker hold(fileLock_);
        saveSource_ = nullptr;
        throw;
    }
    {
        Locker hold(fileLock_);
        saveRoot_ = root;
    }
    try {
        root->go(pri);
    } catch (...) {
        Locker hold(fileLock_);
        saveRoot_ = nullptr;
        saveSource_ = nullptr;
        throw;
    }
}

ImfAnchor_File::Ptr ImfAnchor_File::SaveAs(IgcSmartPointer<ImfFile> const& file, ImfImageState const* state,
                                           IgcPri pri, IgcReceiver* receiver)
{
    Ptr const anchor = new ImfAnchor_File(file.get(), nullptr);
    if (receiver != nullptr)
        anchor->attachReceiver(receiver);
    anchor->freeze();
    anchor->save_(pri, state);
    return anchor;
}

void ImfAnchor_File::saveJump_(ImfImage* image, ImfNode* previous)
{
    Locker hold(restoreLock_);
    if (restoreEnded_ && restoreFailed_)
        return;
    if (!restoreEnded_) {
        restoreImage_ = image;
        restoreNode_ = previous;
    }
    image->jump(this);
}

// ---- cancelling

IgcSmartPointer<ImfImageState> ImfAnchor_File::saveCancel()
{
    IgcSmartPointer<ImfImageState> state;
    IgcSmartPointer<ImfFile_SaveRoot> root;
    {
        Locker hold(fileLock_);
        state = IgcSmartPointer<ImfImageState>(saveSourceWeak_.get());
        root = saveRoot_;
    }
    if (!root)
        return nullptr;
    root->saveCancel();
    return state;
}

// ---- progress and the end

void ImfAnchor_File::saveProgress(double pixelsTotal, double pixelsStep, double pixelsDone)
{
    ImfMsg_SaveProgress const msg(this, pixelsTotal, pixelsStep, pixelsDone);
    send(msg);
}

void ImfAnchor_File::saveDone() { saveDone(nullptr); }

void ImfAnchor_File::saveDone(IgcSmartPointer<IgcException> exception)
{
    // Held to the end: the state keeps the old node chain, and with it the
    // replaced file, alive while the backup is dealt with.
    IgcSmartPointer<ImfFile_SaveRoot> keepRoot;
    IgcSmartPointer<ImfImageState> keepSource;
    {
        Locker hold(fileLock_);
        keepRoot = std::move(saveRoot_);
        saveRoot_ = nullptr;
        keepSource = std::move(saveSource_);
        saveSource_ = nullptr;
        saveEnding_ = true;
    }
    IgcSmartPointer<IgcException> ex = std::move(exception);
    // A step after the new files took their places that failed: the save
    // stands, and the notice says what failed.
    IgcSmartPointer<IgcException> afterwards;
    IgcSmartPointer<ImfFile> const made = file();
    try {
        if (made) {
            // A file made over one that was there is synced, with its
            // folder, by its commit in writeFinalize; syncing it again would
            // wait for the freeing of the old file's blocks.
            IgcSmartPointer<IgcFileRaw> const raw = made->fileRaw();
            bool const staged = raw && raw->isStaged();
            if (!ex) {
                try {
                    made->writeFinalize();
                } catch (ImfFileEx_SavedThenFailed* e) {
                    afterwards = IgcSmartPointer<IgcException>(e);
                }
            }
            made->close();
            // On the disk before the backup goes and before anyone hears of
            // a success: a power loss must not leave an empty new file.
            if (!ex && !staged)
                SyncMade(*made);
        }
    } catch (IgcException* e) {
        ex = IgcSmartPointer<IgcException>(e);
    }

    IgcSmartPointer<ImfFile> const replaced(replacedFileRaw());
    if (ex) {
        Posting([&] { notifyException(ex); });
        if (replaced)
            saveRollBack_(made.get(), replaced.get(), userPath_);
        // A file made over one that was there goes (a DCS set's plates
        // with it); the old one stays.
        else if (made)
            made->discard();
    } else if (replaced) {
        endReplaced_(replaced.get());
    }
    saveEndForImage_(bool(ex));

    {
        Locker hold(fileLock_);
        if (ticket_)
            ticket_->store(ex ? TicketFailed : TicketSucceeded, std::memory_order_release);
        saveEnding_ = false;
    }
    saveSemaphore_.post();
    ImfMsg_SaveDone const msg(this, ex, afterwards);
    bool heard = false;
    try {
        heard = send(msg);
    } catch (IgcException* e) {
        // A receiver that throws has heard the notice.
        heard = true;
        IgcSmartPointerConst<IgcException> const held = IgcAdopt(e);
        IgcException::Post(e);
    }
    if (!heard && afterwards)
        IgcException::PostWarning(afterwards.get());
    if (!heard && ex) {
        if (dynamic_cast<ImfEx_SaveCancelled*>(ex.get()) != nullptr)
            IgcException::PostWarning(ex.get());
        else
            IgcException::Post(ex.get());
    }
}

void ImfAnchor_File::endReplaced_(ImfFile* replaced) noexcept
{
    // The save succeeded: closing or deleting the backup failing does not
    // change that. A backup that cannot go now goes when its last user
    // drops its open file.
    Posting([&] { replaced->close(); });
    // A large backup is held open while its name goes: its blocks are freed
    // where its last descriptor closes, on the background thread, not before
    // the save is told done.
    int const held = HoldLarge(replaced->filePath());
    bool deleted = false;
    try {
        replaced->deleteFile();
        deleted = true;
    } catch (IgcException* e) {
        IgcAdopt(e);
    } catch (...) {
    }
    if (held >= 0) {
        if (deleted)
            IgcIoSync::CloseInBackground(held);
        else
            ::close(held);
    }
    if (!deleted) {
        Posting([&] {
            if (IgcSmartPointer<IgcFileRaw> const raw = replaced->fileRaw())
                raw->deleteOnDrop(true);
        });
    }
    Locker hold(fileLock_);
    replacedFile_ = nullptr;
    replacedRaw_.store(nullptr, std::memory_order_release);
}

void ImfAnchor_File::saveRollBack_(ImfFile* made, ImfFile* replaced, IgcFilePath const& userPath) noexcept
{
    // Only a save into the image's own file knows the user's path.
    if (userPath.empty())
        return;
    {
        Locker hold(fileLock_);
        if (rolledBack_)
            return;
        rolledBack_ = true;
    }
    RollBack(made, replaced, userPath);
}

void ImfAnchor_File::saveAbandon_() noexcept
{
    // The root is not cancelled from here: this may run on the worker that
    // is finishing one of its runs. Its next run finds this anchor gone and
    // ends the save; a tile still being handed over goes to the new file,
    // which by then is deleted.
    if (!saveRoot())
        return;
    IgcSmartPointer<ImfFile> const replaced(replacedFileRaw());
    if (replaced)
        saveRollBack_(fileRaw(), replaced.get(), userPath_);
    Locker hold(fileLock_);
    if (ticket_)
        ticket_->store(TicketFailed, std::memory_order_release);
}

void ImfAnchor_File::saveEndForImage_(bool failed) noexcept
{
    IgcSmartPointer<ImfNode> previous;
    IgcSmartPointer<ImfImage> image;
    Locker hold(restoreLock_);
    restoreEnded_ = true;
    restoreFailed_ = failed;
    previous = std::move(restoreNode_);
    restoreNode_ = nullptr;
    image = IgcSmartPointer<ImfImage>(restoreImage_.get());
    restoreImage_ = nullptr;
    if (!failed || !image || !previous)
        return;
    // Only an image that still shows this anchor goes back: one edited
    // since keeps its edits.
    if (image->node().get() == static_cast<ImfNode*>(this))
        Posting([&] { image->jump(previous.get()); });
}

void ImfAnchor_File::test_saveWait() { saveSemaphore_.wait(); }
