// The save root: one save's tile list, its runs and its single end.

#include "ImfFile/ImfFile_SaveRoot.h"

#include "IgcIo/IgcFileRaw_Path.h"
#include "IgcIo/IgcIoException.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfException.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddr.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFile_TileSaver.h"

#include <algorithm>
#include <cmath>

constinit std::atomic<int> ImfFileSave_AsyncWriteEnable{0};

void ImfFile_SaveRoot::initLocks_() noexcept
{
    pixelLock_.init();
    tpLock_.init();
    doneLock_.init();
}

ImfFile_SaveRoot::ImfFile_SaveRoot()
{
    initLocks_();
    markOnePass(true);
    markOnePassRoot();
}

ImfFile_SaveRoot::ImfFile_SaveRoot(ImfAnchor_File& anchor) : anchor_(&anchor), file_(anchor.fileRaw())
{
    initLocks_();
    // Each tile is written once: what only the save wants is not kept, and
    // what only the save reads goes once written.
    markOnePass(true);
    markOnePassRoot();
    // The tiles go out one after another and the file closes before the
    // save is done: its writes may wait to be written together.
    if (ImfFile* const f = file_.get())
        if (IgcSmartPointer<IgcFileRaw> const raw = f->fileRaw())
            if (auto* const path = dynamic_cast<IgcFileRaw_Path*>(raw.get()))
                path->writeBehind();
    initSave();
}

ImfFile_SaveRoot::~ImfFile_SaveRoot()
{
    releaseHeld_();
    remaining_.flush();
    pending_.flush();
    doneLock_.uninitNonStatic();
    tpLock_.uninitNonStatic();
    pixelLock_.uninitNonStatic();
}

void ImfFile_SaveRoot::go(IgcPri pri) { priRank(pri); }

// ---- the tile list

void ImfFile_SaveRoot::initSave()
{
    ImfAnchor_File* const a = anchor_.get();
    ImfFile* const f = file_.get();
    if (a == nullptr || f == nullptr)
        return;
    ImfTileAddrSpatialHashList local;
    double const last = std::ldexp(1.0, 1 - ImfCore::TileLevels_);
    for (double s = 1.0; s >= last; s *= 0.5) {
        if (!f->saveScale(s))
            continue;
        IgcXY const d = a->tileDim(s);
        IgcXY const dim = a->props().dim(s);
        if (d.x <= 0 || d.y <= 0 || dim.x <= 0 || dim.y <= 0)
            continue;
        IgcRect grid(IgcXY(0, 0), dim);
        grid.scaleInv(d);
        local.add(IgcRectArea(grid), d, s);
    }
    double added = 0.0;
    {
        IgcLocker<IgcMutex_Static__> hold(tpLock_);
        for (ImfTAS_HL_Node* n = local.first(); n != nullptr;) {
            ImfTAS_HL_Node* const next = n->next();
            // An address listed already is neither listed nor counted again.
            if (!remaining_.find_(*n)) {
                remaining_.push_(*n);
                added += double(n->dim().x) * double(n->dim().y);
                if (std::find(scales_.begin(), scales_.end(), n->scale()) == scales_.end())
                    scales_.push_back(n->scale());
            }
            delete n;
            n = next;
        }
        remaining_.cmp(a->props().order());
        remaining_.sort();
    }
    IgcLocker<IgcMutex_Static__> hold(pixelLock_);
    pixelsTotal_ += added;
}

void ImfFile_SaveRoot::tileCompleted(ImfTileAddrSpatial const& addr)
{
    IgcLocker<IgcMutex_Static__> hold(tpLock_);
    // Tiles come in roughly in the order they were requested: the entry is
    // near the front.
    for (ImfTAS_HL_Node* n = pending_.first(); n != nullptr; n = n->next()) {
        if (n->spatial() == addr) {
            delete n;
            break;
        }
    }
    --pendingLen_;
}

bool ImfFile_SaveRoot::isTileCompleted(ImfTileAddrSpatial const& addr) const
{
    ImfTAS_HL_Key const key(addr);
    IgcLocker<IgcMutex_Static__> hold(tpLock_);
    return !remaining_.find_(key) && !pending_.find_(key);
}

bool ImfFile_SaveRoot::isTileCompleted(ImfTileAddr const& addr) const { return isTileCompleted(addr.spatial()); }

ImfImageState* ImfFile_SaveRoot::sourceRaw() const
{
    ImfAnchor_File* const a = anchor_.get();
    return a != nullptr ? a->saveSourceRaw() : nullptr;
}

double ImfFile_SaveRoot::pixelsTotal() const
{
    IgcLocker<IgcMutex_Static__> hold(pixelLock_);
    return pixelsTotal_;
}

double ImfFile_SaveRoot::pixelsDone() const
{
    IgcLocker<IgcMutex_Static__> hold(pixelLock_);
    return pixelsDone_;
}

bool ImfFile_SaveRoot::isDone() const
{
    IgcLocker<IgcMutex_Static__> hold(doneLock_);
    return done_ != 0;
}

// ---- the runs

namespace {

// A delivered tile waiting for its turn or being written: stuck by the run
// so its pixels outlive the scheduler's hold on it.
struct Stuck {
    IgcSmartPointer<ImfTile> tile;
    bool stuck = false;
};

void Unstick(Stuck& s) noexcept
{
    if (s.stuck)
        s.tile->X_unstick();
    s.stuck = false;
    s.tile = nullptr;
}

}  // namespace

void ImfFile_SaveRoot::releaseHeld_() noexcept
{
    std::vector<IgcSmartPointer<ImfTile>> drop;
    {
        IgcLocker<IgcMutex_Static__> hold(tpLock_);
        drop.swap(held_);
    }
    // Every held tile was stuck when it was held.
    for (IgcSmartPointer<ImfTile>& t : drop)
        t->X_unstick();
}

void ImfFile_SaveRoot::writeTile_(ImfFile& f, ImfTile& tile, bool async,
                                  std::shared_ptr<ImfFile_TileSaver::RunWrites> const& run)
{
    if (!async) {
        f.tileWrite_(tile);
        tileCompleted(tile.spatial());
        return;
    }
    IgcSmartPointer<ImfFile_TileSaver> const saver(new ImfFile_TileSaver(this, &tile));
    // Counted before the write: the request may end before it returns.
    run->count.fetch_add(1);
    saver->run(run);
    try {
        f.tileWriteAsync_(tile, saver.get());
    } catch (...) {
        // The run fails instead of ending later: the request, let go
        // unfinished, reports the failure but ends no run.
        if (saver->takeRun())
            run->count.fetch_sub(1);
        throw;
    }
}

int ImfFile_SaveRoot::run_(IgcWorkSupplierList__::Iter first, IgcWorkSupplierList__::Iter last)
{
    // An ended save requests no more tiles, and writes none.
    if (isDone()) {
        releaseHeld_();
        return 0;
    }
    IgcSmartPointer<ImfAnchor_File> const a(anchor_.get());
    IgcSmartPointer<ImfFile> const f(file_.get());
    if (!a || !f) {
        // The image went away with its save still running: what was written
        // is not the image, and the save must not end as a success.
        IgcThrow(new IgcIoEx_WriteFailure(f ? f->fileName() : "", IGC_WHERE));
    }

    // The scheduler hands tiles over as they become available, which is
    // not the listed order; a file that appends (compressed TIFF tiles) must
    // get them in that order for its bytes not to depend on timing. A tile
    // that comes early is held, stuck, until those before it are written.
    std::vector<Stuck> ready;
    struct UnstickRest {
        std::vector<Stuck>& v;
        ~UnstickRest()
        {
            for (Stuck& s : v)
                Unstick(s);
        }
    } const unstickRest{ready};
    for (auto it = first; it != last; ++it) {
        auto* const tile = dynamic_cast<ImfTile*>(it->obj_);
        if (tile == nullptr)
            IgcThrow(new IgcEx_LogicError("a save's supplier is not a tile", IGC_WHERE));
        // A tile that shows a failure instead of the image is no pixels to
        // save: the save fails with it, and the user's file stays.
        if (IgcSmartPointer<IgcException> const failure = tile->failedFrom())
            IgcThrow(new IgcIoEx_WriteFailure(f->fileName(), IGC_WHERE, failure.get()));
        Stuck s{IgcSmartPointer<ImfTile>(tile), false};
        s.stuck = tile->X_stick(wantPri_, 0.0) != 0;
        IgcLocker<IgcMutex_Static__> hold(tpLock_);
        auto const at = std::find(turn_.begin(), turn_.end(), tile->spatial());
        if (at == turn_.end()) {
            // Not listed: there is no turn to keep.
            ready.push_back(std::move(s));
        } else if (!s.stuck) {
            // Pixels that cannot be kept are written now, out of turn.
            turn_.erase(at);
            ready.push_back(std::move(s));
        } else {
            held_.push_back(std::move(s.tile));  // held_ owns the stick now
            s.stuck = false;
        }
    }
    {
        // The held tiles whose turn has come, in turn.
        IgcLocker<IgcMutex_Static__> hold(tpLock_);
        while (!turn_.empty()) {
            auto const at = std::find_if(held_.begin(), held_.end(),
                                         [&](IgcSmartPointer<ImfTile> const& t) { return t->spatial() == turn_.front(); });
            if (at == held_.end())
                break;
            ready.push_back(Stuck{std::move(*at), true});
            held_.erase(at);
            turn_.pop_front();
        }
    }

    ImfTileAddrSpatialHashList batch;
    {
        IgcLocker<IgcMutex_Static__> hold(tpLock_);
        // Tiles still held are not in the file yet: the file paces its
        // requests by all it has still to receive.
        f->saveNext(batch, remaining_, runsRemaining() + int(held_.size()));
    }
    if (!batch.isEmpty()) {
        IgcWorkSupplierList list;
        IrsPixelType const pt = a->renderPixelType();
        for (ImfTAS_HL_Node* n = batch.first(); n != nullptr; n = n->next()) {
            IgcSmartPointer<ImfTile> const t =
                ImfTileAddr(n->spatial(), a.get(), pt, ImfTileAddr::EncodingNone).findCreate();
            if (!t)
                IgcThrow(new IgcIoEx_WriteFailure(f->fileName(), IGC_WHERE));
            // Written once and let go: the cache need not keep them for us.
            list.add(t.get(), 0);
        }
        {
            IgcLocker<IgcMutex_Static__> hold(tpLock_);
            pendingLen_ += batch.count();
            for (ImfTAS_HL_Node* n = batch.first(); n != nullptr;) {
                ImfTAS_HL_Node* const next = n->next();
                turn_.push_back(n->spatial());
                pending_.push_(*n);
                delete n;
                n = next;
            }
        }
        attachSerialList(list);
    }

    bool const async = ImfFileSave_AsyncWriteEnable.load(std::memory_order_relaxed) != 0;
    // Written at once and never read again by this save (an asynchronous
    // write still reads the pixels after the run lets the tile go); wanted
    // again, a file tile reads back from the file, or from the state being
    // saved while a format that cannot read back what it wrote is written.
    bool spend = !async;
    if (spend) {
        IgcLocker<IgcMutex_Static__> hold(tpLock_);
        spend = scales_.size() == 1;
    }
    std::shared_ptr<ImfFile_TileSaver::RunWrites> const run =
        async ? std::make_shared<ImfFile_TileSaver::RunWrites>() : nullptr;
    double step = 0.0;
    bool ended = false;
    try {
        for (Stuck& s : ready) {
            IgcLocker<IgcMutex_Static__> hold(doneLock_);
            if (done_ != 0) {
                ended = true;
                break;
            }
            step += double(s.tile->dim().x) * double(s.tile->dim().y);
            writeTile_(*f, *s.tile, async, run);
            double const sc = s.tile->scale();
            if (spend && f->hasScale(sc) && s.tile->dim() == f->tileDim(sc) &&
                int(s.tile->encoding()) == f->tileEncoding(sc))
                s.tile->markOnePassSpent();
            Unstick(s);
        }
    } catch (...) {
        // A failed run ends through its exception, never later.
        if (run) {
            run->failed.store(true);
            run->count.fetch_sub(1);
        }
        throw;
    }
    // The run's own count goes last: when its writes have all ended by
    // then the run is finished here, else the last write's end ends it.
    int const result = run && run->count.fetch_sub(1) != 1 ? 1 : 0;
    if (ended) {
        releaseHeld_();
        return result;
    }
    if (step > 0.0) {
        double total = 0.0, done = 0.0;
        {
            IgcLocker<IgcMutex_Static__> hold(pixelLock_);
            pixelsDone_ += step;
            total = pixelsTotal_;
            done = pixelsDone_;
        }
        // Under doneLock, so no notice of progress follows the notice of the
        // end.
        IgcLocker<IgcMutex_Static__> hold(doneLock_);
        if (done_ == 0)
            a->saveProgress(total, step, done);
    }
    return result;
}
void ImfFile_SaveRoot::notifyCompletion(ImfFile_TileSaver* saver)
{
    if (saver == nullptr)
        return;
    if (!saver->notified()) {
        // Written at once by the file, the request never issued: it is
        // finished here, which brings it back through notifyDone_, so the
        // request does not report a failure when it goes.
        saver->state(IgcIoRequest::CompletedSuccess);
        saver->notifyDone();
        return;
    }
    if (ImfTile* const t = saver->tile())
        tileCompleted(t->spatial());
    asyncWriteEnded_(saver);
}

void ImfFile_SaveRoot::asyncWriteEnded_(ImfFile_TileSaver* saver)
{
    std::shared_ptr<ImfFile_TileSaver::RunWrites> const run = saver->takeRun();
    if (run && run->count.fetch_sub(1) == 1 && !run->failed.load())
        postRunCompleted();
}

void ImfFile_SaveRoot::notifyDone_(IgcIoRequest* request)
{
    int const state = request->state();
    auto* const saver = dynamic_cast<ImfFile_TileSaver*>(request);
    if (state == IgcIoRequest::CompletedSuccess) {
        if (saver != nullptr)
            notifyCompletion(saver);
        return;
    }
    if (state >= IgcIoRequest::CompletedFailure && state <= IgcIoRequest::CanceledCompleted) {
        // The tile is not in the file: the save cannot succeed. The run that
        // issued the write still ends, so the node can finish and go.
        ImfFile* const f = file_.get();
        catchException(IgcSmartPointer<IgcException>(new IgcIoEx_WriteFailure(f != nullptr ? f->fileName() : "", IGC_WHERE)));
        if (saver != nullptr)
            asyncWriteEnded_(saver);
        return;
    }
    IgcSmartPointer<IgcException> const bad(new IgcIoEx_BadEnum(IGC_WHERE));
    IgcException::Post(bad.get());
}

// ---- the end

bool ImfFile_SaveRoot::end_(IgcSmartPointer<IgcException> ex, bool withdraw)
{
    // saveDone lets go of the anchor's reference to this node: the memory
    // stays until the lock below has been released.
    IgcSoftPointer<ImfFile_SaveRoot> const keep(this);
    IgcLocker<IgcMutex_Static__> hold(doneLock_);
    if (done_ != 0)
        return false;
    done_ = 1;
    ImfAnchor_File* const raw = anchor_.get();
    if (raw == nullptr)
        return true;  // a stand-in: no save to end
    if (withdraw)
        reset();
    IgcSmartPointer<ImfAnchor_File> const a(raw);
    if (a) {
        a->saveDone(ex);
    } else if (ex) {
        // The anchor is gone and nobody hears the end: the failure is not
        // lost.
        if (dynamic_cast<ImfEx_SaveCancelled*>(ex.get()) != nullptr)
            IgcException::PostWarning(ex.get());
        else
            IgcException::Post(ex.get());
    }
    return true;
}

void ImfFile_SaveRoot::notifyDone()
{
    IgcSmartPointer<IgcException> ex;
    {
        IgcLocker<IgcMutex_Static__> hold(tpLock_);
        // Work that ends with tiles unwritten (its suppliers dropped) is no
        // finished file.
        if (!remaining_.isEmpty() || !pending_.isEmpty()) {
            ImfFile* const f = file_.get();
            ex = IgcSmartPointer<IgcException>(new IgcIoEx_WriteFailure(f != nullptr ? f->fileName() : "", IGC_WHERE));
        }
    }
    end_(ex, false);
    releaseHeld_();
}

void ImfFile_SaveRoot::catchException(IgcSmartPointer<IgcException> e)
{
    end_(e, true);
    // Nothing more is written: the tiles waiting for their turn go.
    releaseHeld_();
}

void ImfFile_SaveRoot::saveCancel()
{
    // Cheap test first: a save already ended makes no exception.
    if (isDone())
        return;
    end_(IgcSmartPointer<IgcException>(new ImfEx_SaveCancelled(IGC_WHERE)), true);
    releaseHeld_();
}

void ImfFile_SaveRoot::ioReceiverGrab_()
{
    if (addHardRef_(this))
        ioGrabs_.fetch_add(1, std::memory_order_relaxed);
}

void ImfFile_SaveRoot::ioReceiverDrop_()
{
    // While a grab is outstanding the node lives, so a drop that finds none
    // belongs to a grab that took nothing.
    int n = ioGrabs_.load(std::memory_order_relaxed);
    while (n > 0 && !ioGrabs_.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
    }
    if (n > 0)
        delHardRef__();
}

