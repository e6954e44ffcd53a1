// The cache of the three most recently used matching transforms and the
// embedded profile of the picture being handled.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "colormatch/Display.h"
#include "colormatch/Engine.h"
#include "colormatch/Profiles.h"
#include "glue/HostFunctions.h"

// Keeps up to three built transforms in one relocatable block, a header followed by entries with
// the latest used first. icc_getmxid answers from the cache or opens the profiles, has the current
// engine build a transform and puts it in front. icc_decacheprofile removes the transforms that
// depend on a profile, and a change of the embedded profile goes through it too. The block can
// move when resized, so entries are reached through mxhndl afresh each time.
Handle mxhndl = nullptr;
Handle embeddedprofilehndl = nullptr;
// Open references of the three built-in profiles, which have no database record to hold them.
// icc_getprofileinfo and icc_setprofileinfo read and write them by id.
int32_t intx1id[3] = {0, 0, 0};

namespace {

mxcachehdr& Header() { return *reinterpret_cast<mxcachehdr*>(*mxhndl); }
mxcacheentryrec* Entries() { return reinterpret_cast<mxcacheentryrec*>(*mxhndl + sizeof(mxcachehdr)); }
Size BlockSize(int32_t entries) { return Size(sizeof(mxcachehdr) + sizeof(mxcacheentryrec) * size_t(entries)); }

// Disposes a transform with the engine that built it, made current for the
// call when it is not.
void DisposeWith(int32_t engine, int32_t mxid) {
  if (engine == gActiveCMM) {
    if (cxg.implementation.disposemx) cxg.implementation.disposemx(mxid);
    return;
  }
  implementationrec previous{}, other{};
  GetGlobalImplementation(&previous);
  const int16_t previousEngine = gActiveCMM;
  if (GetImplementation(&other, int16_t(engine))) return;
  SetGlobalImplementation(&other);
  if (cxg.implementation.disposemx) cxg.implementation.disposemx(mxid);
  // If no engine was active before, the saved record has nothing to go back to, so null restores
  // that state.
  if (previousEngine == kNoEngine && !previous.init)
    SetGlobalImplementation(nullptr);
  else
    SetGlobalImplementation(&previous);
}

void CloseProfile(uint16_t id) {
  iccinforec r{};
  if (!icc_getprofileinfo(id, &r) || !r.openRef) return;
  if (cxg.implementation.disposex1) cxg.implementation.disposex1(r.openRef);
  // Clearing the reference makes icc_getmxid open the profile anew next time instead of using a
  // closed one.
  r.openRef = 0;
  r.intent = 0;
  icc_setprofileinfo(id, &r);
}

}  // namespace

// Gives 0 on failure. A transform that was cached still belongs to the cache, which disposes of it
// when it is pushed out or its profile is decached.
int32_t icc_getmxid(int32_t count, const uint16_t ids[], uint32_t intent, int32_t engine) {
  if (count < 0 || count > 4 || (count && !ids)) return 0;
  if (!mxhndl) {
    if (!(mxhndl = NewHandleClear(BlockSize(1)))) return 0;
  }
  const int32_t n = Header().count;
  for (int32_t i = 0; i < n; ++i) {
    mxcacheentryrec& e = Entries()[i];
    // The ids are compared in order, so A to B and B to A are separate transforms.
    if (e.count == count && uint32_t(e.intent) == intent && e.engine == engine &&
        !std::memcmp(e.ids, ids, size_t(count) * 2)) {
      // The hit is copied out before the move overwrites its slot. For a hit at index 2, entries 0
      // and 1 shift to 1 and 2, then the hit goes to 0.
      const mxcacheentryrec hit = e;
      std::memmove(Entries() + 1, Entries(), sizeof(mxcacheentryrec) * size_t(i));
      Entries()[0] = hit;
      return hit.mxid;
    }
  }
  if (!ad::adfiledb_697(FourCC("ICCP"))) return 0;
  int32_t refs[4] = {0, 0, 0, 0};
  bool open = true;
  for (int32_t k = 0; k < count && open; ++k) {
    iccinforec r{};
    icc_getprofileinfo(ids[k], &r);
    if (!r.openRef) {
      r.intent = int32_t(intent);
      r.openRef = cxg.implementation.newx1 ? cxg.implementation.newx1(ids[k]) : 0;
      icc_setprofileinfo(ids[k], &r);
    }
    refs[k] = r.openRef;
    open = r.openRef != 0;
  }
  int32_t mxid = 0;
  if (open && cxg.implementation.newmx) {
    setenginebusy(true);
    mxid = cxg.implementation.newmx(count, refs, int32_t(intent));
    setenginebusy(false);
  }
  if (mxid) {
    int32_t kept = Header().count;
    // A full cache gives up its last entry and reuses the slot, so the block need not grow. An
    // empty cache need not either, as the block has room for one entry from the start.
    if (kept == 3) {
      const mxcacheentryrec last = Entries()[2];
      DisposeWith(last.engine, last.mxid);
      kept = 2;
    } else if (kept > 0) {
      SetHandleSize(mxhndl, BlockSize(kept + 1));
      if (MemError()) kept = -1;
    }
    if (kept >= 0) {
      std::memmove(Entries() + 1, Entries(), sizeof(mxcacheentryrec) * size_t(kept));
      mxcacheentryrec& e = Entries()[0];
      std::memset(&e, 0, sizeof e);
      e.count = count;
      std::memcpy(e.ids, ids, size_t(count) * 2);
      e.mxid = mxid;
      e.intent = int32_t(intent);
      e.engine = engine;
      Header().count = kept + 1;
      Header().insertions += 1;
    } else {
      // No room to keep it: the caller still gets it, the cache stays as it was.
    }
  }
  // Profiles are closed whether or not a transform was built. An id listed twice does no harm,
  // since its reference is already 0 the second time.
  for (int32_t k = 0; k < count; ++k) CloseProfile(ids[k]);
  return mxid;
}

// Id 0 matches each entry and empties the cache. Survivors are packed towards the front: if only B
// of A, B, C uses the profile, C moves to slot 1.
int32_t icc_decacheprofile(uint16_t id) {
  if (!mxhndl) return 0;
  const int32_t n = Header().count;
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const mxcacheentryrec e = Entries()[i];
    bool uses = id == 0;
    for (int32_t k = 0; k < e.count && k < 4; ++k) uses |= e.ids[k] == id;
    if (e.mxid && !uses) {
      Entries()[kept++] = e;
      continue;
    }
    if (e.mxid) DisposeWith(e.engine, e.mxid);
  }
  if (kept != n) {
    Entries()[kept].mxid = 0;
    // One spare slot is kept, so even an emptied cache has the room that icc_getmxid counts on
    // when it adds a first entry without resizing.
    SetHandleSize(mxhndl, BlockSize(kept + 1));
    Header().count = kept;
  }
  if (id)
    CloseProfile(id);
  else
    for (uint16_t p = icc_getfirstprofile(); p; p = icc_getnextprofile(p)) CloseProfile(p);
  return 0;
}

int32_t icc_dumpmxcache() { return icc_decacheprofile(0); }

uint16_t icc_getembeddedprofileid() { return embeddedprofilehndl ? kEmbeddedProfile : 0; }

Handle icc_getembeddedprofile() { return embeddedprofilehndl; }

// The cache takes ownership of the handle and disposes of the one before it. Passing the same
// handle again changes nothing.
int32_t icc_setembeddedprofile(Handle profile) {
  if (profile == embeddedprofilehndl) return 0;
  if (embeddedprofilehndl) DisposeHandle(embeddedprofilehndl);
  embeddedprofilehndl = profile;
  // Different embedded profiles share one id, so a transform built from the previous one would
  // otherwise be found again for the new one.
  icc_decacheprofile(kEmbeddedProfile);
  return 0;
}
