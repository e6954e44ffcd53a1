// The save root's receiver part: a tile saver's request holds the node alive
// while it is in flight and reports its end here.

#include "ImfFile/ImfFile_SaveRoot.h"

#include "ImfFile/ImfFile_TileSaver.h"

ImfFile_SaveRoot::~ImfFile_SaveRoot() = default;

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
