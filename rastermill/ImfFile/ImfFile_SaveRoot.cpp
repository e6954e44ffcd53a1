// The save root: one save's tile list, its runs and its single end.

#include "ImfFile/ImfFile_SaveRoot.h"

#include "ImfCore/ImfTileAddr.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFile_TileSaver.h"

constinit std::atomic<int> ImfFileSave_AsyncWriteEnable{0};

void ImfFile_SaveRoot::initLocks_() noexcept
{
    pixelLock_.init();
    tpLock_.init();
    doneLock_.init();
}

ImfFile_SaveRoot::ImfFile_SaveRoot() { initLocks_(); }

ImfFile_SaveRoot::ImfFile_SaveRoot(ImfAnchor_File& anchor) : anchor_(&anchor), file_(anchor.fileRaw())
{
    initLocks_();
    initSave();
}

ImfFile_SaveRoot::~ImfFile_SaveRoot()
{
    remaining_.flush();
    pending_.flush();
    doneLock_.uninitNonStatic();
    tpLock_.uninitNonStatic();
    pixelLock_.uninitNonStatic();
}

void ImfFile_SaveRoot::go(IgcPri pri) { priRank(pri); }

void ImfFile_SaveRoot::initSave() {}

void ImfFile_SaveRoot::saveCancel() {}

void ImfFile_SaveRoot::tileCompleted(ImfTileAddrSpatial const&) {}

bool ImfFile_SaveRoot::isTileCompleted(ImfTileAddrSpatial const&) const { return true; }

bool ImfFile_SaveRoot::isTileCompleted(ImfTileAddr const& addr) const { return isTileCompleted(addr.spatial()); }

ImfImageState* ImfFile_SaveRoot::sourceRaw() const { return nullptr; }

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

int ImfFile_SaveRoot::run_(IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) { return 0; }

void ImfFile_SaveRoot::notifyDone() {}

bool ImfFile_SaveRoot::end_(IgcSmartPointer<IgcException>, bool) { return false; }

void ImfFile_SaveRoot::catchException(IgcSmartPointer<IgcException> e)
{
    IgcException::Post(e.get());
}

void ImfFile_SaveRoot::notifyDone_(IgcIoRequest* request)
{
    if (request->state() != IgcIoRequest::CompletedSuccess)
        return;
    if (auto* const saver = dynamic_cast<ImfFile_TileSaver*>(request))
        notifyCompletion(saver);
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

void ImfFile_SaveRoot::notifyCompletion(ImfFile_TileSaver*) {}
