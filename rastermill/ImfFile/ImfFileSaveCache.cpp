// The disk tile cache's shape: made empty, and taken apart with its entries
// and side file.

#include "ImfFile/ImfFileSaveCache.h"

#include "IgcIo/IgcFileRaw.h"

ImfFileSaveCache::ImfFileSaveCache()
{
    lock_.initNonStatic();
}

ImfFileSaveCache::~ImfFileSaveCache()
{
    sideFile_ = nullptr;
    table_.deleteAllEntries();
    lock_.uninitNonStatic();
}

void ImfFileSaveCache::notifyDone_(IgcIoRequest*) {}

int ImfFileSaveCache::test_entries() const noexcept
{
    IgcRWLockerTemplate<IgcRWLock_Static__> hold(&lock_);
    hold.read();
    return table_.entries;
}

bool ImfFileSaveCache::test_hasSideFile() const noexcept
{
    return sideFile_.get() != nullptr;
}
