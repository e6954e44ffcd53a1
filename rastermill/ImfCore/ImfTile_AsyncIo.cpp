#include "ImfCore/ImfTile_AsyncIo.h"

#include "Igc/IgcException.h"
#include "Igc/IgcSpinHold.h"
#include "IgcIo/IgcIoException.h"
#include "ImfCore/ImfImageState.h"

#include <utility>

ImfTile_AsyncIo::ImfTile_AsyncIo(ImfTileAddr const& a) : ImfTile(a) {}

ImfTile_AsyncIo::~ImfTile_AsyncIo()
{
    cancelRequest_();
}

void ImfTile_AsyncIo::request(IgcSmartPointer<IgcFileRequest> r)
{
    {
        IgcSpinHold hold(requestBusy_);
        std::swap(request_, r);
    }
    // The one replaced goes here, after the hold.
}

IgcSmartPointer<IgcFileRequest> ImfTile_AsyncIo::request() const
{
    IgcSpinHold hold(requestBusy_);
    return request_;
}

IgcSmartPointer<IgcFileRequest> ImfTile_AsyncIo::takeRequest_()
{
    IgcSpinHold hold(requestBusy_);
    return std::exchange(request_, nullptr);
}

void ImfTile_AsyncIo::cancelRequest_()
{
    IgcSmartPointer<IgcFileRequest> const r = takeRequest_();
    if (!r.isNull())
        r->cancel();
}

void ImfTile_AsyncIo::destroy()
{
    cancelRequest_();
    ImfTile::destroy();
}

void ImfTile_AsyncIo::cleanup_()
{
    // Taken out under the tile lock: the state's teardown ends a tile, and
    // cancels its request, under that lock, and may meet this purge. The
    // cancel itself runs outside it.
    IgcSmartPointer<IgcFileRequest> r;
    {
        ImfImageState const* const s = state();
        IgcRWLock_Static__ const* const lock = s != nullptr && s->isFrozen() ? &stateImp()->tileLockOf(*this) : nullptr;
        IgcRWLockerTemplate<IgcRWLock_Static__> locker(lock, this);
        if (lock != nullptr)
            locker.write();
        r = takeRequest_();
    }
    if (!r.isNull())
        r->cancel();
    ImfTile::cleanup_();
}

void ImfTile_AsyncIo::workPriChanged(IgcPri p)
{
    IgcSmartPointer<IgcFileRequest> const r = request();
    if (!r.isNull())
        r->priority(p);
}

void ImfTile_AsyncIo::notifyDone_(IgcIoRequest* r)
{
    int const s = r->state();
    if (s >= IgcIoRequest::CompletedSuccess && s <= IgcIoRequest::CanceledCompleted) {
        postRunCompleted();
        return;
    }
    IgcException::Post(new IgcIoEx_BadEnum(IgcWhere::CreateRaw("ImfTile_AsyncIo", 129)));
}

void ImfTile_AsyncIo::ioReceiverGrab_()
{
    // A zombie takes no new reference.
    addHardRef_(this);
}

void ImfTile_AsyncIo::ioReceiverDrop_()
{
    delHardRef__();
}
