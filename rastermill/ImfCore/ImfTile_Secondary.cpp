#include "ImfCore/ImfImageState.h"
#include "ImfCore/ImfTile.h"

#include <memory>

IGC_ALLOC_POOL_DEFINE(ImfTile_Secondary);

ImfTile_LruList ImfTile_Secondary::L_lruQ;
int ImfTile_Secondary::L_lruCount = 0;
int ImfTile_Secondary::L_lruMax = 8000;
constinit IgcMutex_Static__ ImfTile_Secondary::lruLock_;

namespace {
// The first entry of the LRU, mirrored for the unlocked test of X_lru;
// written under lruLock_.
std::atomic<ImfTile_Lru const*> LruHead_{nullptr};
}  // namespace

ImfTile_LruList::~ImfTile_LruList()
{
    while (removeHead() != nullptr) {
    }
    LruHead_.store(nullptr, std::memory_order_release);
}

ImfTile_Secondary::ImfTile_Secondary(ImfTile* primary, ImfTileAddr const& key) : ImfTile_(key), tile(primary) {}

ImfTile_Secondary::~ImfTile_Secondary()
{
    {
        IgcMutexLocker hold(lruLock_);
        if (isOnLruQ()) {
            ImfTile_Lru::remove();
            --L_lruCount;
            L_headChanged_();
        }
    }
    tile = nullptr;
}

ImfTile_Secondary* ImfTile_Secondary::FromLru_(ImfTile_Lru* n) noexcept
{
    return static_cast<ImfTile_Secondary*>(n);
}

void ImfTile_Secondary::L_headChanged_() noexcept
{
    LruHead_.store(L_lruQ.first(), std::memory_order_release);
}

void ImfTile_Secondary::L_detachLru() noexcept
{
    ImfTile_Lru::remove();
    L_headChanged_();
}

void ImfTile_Secondary::die_()
{
    {
        IgcMutexLocker hold(lruLock_);
        // Taken out of the LRU by an eviction that has not retired it yet:
        // the evicting thread deletes it once it holds this state's lock.
        if (evicting_)
            return;
        // Out of the LRU under the same hold, so no eviction picks it now.
        if (isOnLruQ()) {
            L_detachLru();
            --L_lruCount;
        }
    }
    delete this;
}

void ImfTile_Secondary::X_lru(IgcRWLockerTemplate<IgcRWLock_Static__>& locker)
{
    if (LruHead_.load(std::memory_order_acquire) == static_cast<ImfTile_Lru const*>(this))
        return;
    ImfTile_Secondary* victim = nullptr;
    {
        IgcMutexLocker hold(lruLock_);
        if (isOnLruQ()) {
            ImfTile_Lru::remove();
            L_lruQ.addHead(this);
            L_headChanged_();
            return;
        }
        // Found again while its eviction is under way: it is about to go.
        if (evicting_)
            return;
        L_lruQ.addHead(this);
        // A limit below 1 still keeps the entry just found.
        if (L_lruCount < L_lruMax || L_lruCount < 1) {
            ++L_lruCount;
            L_headChanged_();
            return;
        }
        // Full: the least recently found entry goes; the count stays.
        victim = FromLru_(L_lruQ.last());
        victim->L_detachLru();
        victim->evicting_ = true;
    }
    // The victim's state may be the caller's: its lock is let go first.
    locker.release();
    std::unique_ptr<ImfTile_Secondary> gone(victim);
    // The entry's soft reference keeps its state, and so the record and
    // its lock, alive.
    IgcRWLockerTemplate<IgcRWLock_Static__> own(&victim->stateImp()->tileLockOf(*victim), victim);
    own.write();
    if (victim->IgcHashTNode_::table != nullptr)
        victim->IgcHashTNode_::hashOut();
}

int ImfTile_Secondary::Test_LruCount()
{
    IgcMutexLocker hold(lruLock_);
    return L_lruCount;
}

ImfTile_Secondary* ImfTile_Secondary::Test_LruFirst()
{
    IgcMutexLocker hold(lruLock_);
    ImfTile_Lru* const f = L_lruQ.first();
    return f == nullptr ? nullptr : FromLru_(f);
}

void ImfTile_Secondary::Test_LruMax(int max)
{
    IgcMutexLocker hold(lruLock_);
    L_lruMax = max;
}
