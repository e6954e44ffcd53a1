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
    addHardRef_(this);
}

void ImfFile_SaveRoot::ioReceiverDrop_()
{
    delHardRef__();
}

void ImfFile_SaveRoot::notifyCompletion(ImfFile_TileSaver*) {}
