// The file anchor's association with its secondary pyramid file: which
// images get one, opening or building it, and letting it go.

#include "ImfFile/ImfAnchor_File.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfCore.h"
#include "ImfFile/ImfFileSecondary.h"

#include <cstdint>
#include <utility>

ImfMsg_CreateSecondaryDone::ImfMsg_CreateSecondaryDone(ImfNode* node, IgcSmartPointer<IgcException> ex)
    : node_(node), ex_(std::move(ex))
{
}

ImfMsg_CreateSecondaryDone::~ImfMsg_CreateSecondaryDone()
{
    ex_ = nullptr;
    node_ = nullptr;
}

bool ImfAnchor_File::tooSmallForSecondary() const
{
    IgcXY const d = dim(1.0);
    // 64 bits: the product of a large image's sides passes 2^31.
    return int64_t(d.x) * d.y <= int64_t(ImfCore::TileDimMaxArea_.load(std::memory_order_relaxed));
}

void ImfAnchor_File::associateSecondary(IgcSmartPointer<IgcFileRaw>& raw, IgcBag const* options)
{
    if (tooSmallForSecondary())
        return;
    // Made before the lock is taken: building the pyramid may pop another
    // temporary file, whose anchor's secondary lock must not nest in ours.
    IgcSmartPointer<ImfFileSecondary> fresh(new ImfFileSecondary(this, raw, options));
    {
        IgcLocker<IgcMutex_Static__> hold(sourcesLock_);
        std::swap(secondary_, fresh);
    }
    // The previous one is released outside the lock.
}

void ImfAnchor_File::associateSecondary(IgcSmartPointer<IgcFileRaw>& raw)
{
    IgcSmartPointer<IgcBag> const bag = IgcBag::Create(nullptr);
    bag->freeze();
    associateSecondary(raw, bag.get());
}

void ImfAnchor_File::disassociateSecondary()
{
    IgcSmartPointer<ImfFileSecondary> old;
    {
        IgcLocker<IgcMutex_Static__> hold(sourcesLock_);
        std::swap(old, secondary_);
    }
    // The file is destroyed (and leaves the queue, under the queue's lock)
    // only here, with no anchor lock held.
}

void ImfAnchor_File::createSecondaryFile(IgcFilePath const& path, IgcBag const* /*options*/, IgcPri /*pri*/,
                                         IgcReceiver* r)
{
    if (tooSmallForSecondary()) {
        if (r == nullptr)
            return;
        attachReceiver(r);
        ImfMsg_CreateSecondaryDone const msg(this, nullptr);
        send(msg);
        return;
    }
    IgcSmartPointer<IgcFileRaw> raw = IgcFileRaw::FindCreate(path, IgcIo::Truncate);
    IgcSmartPointer<IgcBag> const bag = IgcBag::Create(nullptr);
    bag->freeze();
    associateSecondary(raw, bag.get());
}

void ImfAnchor_File::cancelSecondaryFile() { disassociateSecondary(); }
