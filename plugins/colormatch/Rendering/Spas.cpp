// Which host colour classes can use which ICC colour spaces, rebuilt from
// the profile database.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "glue/HostFunctions.h"

// One block: a header with fixed tables of 64 spaces and 32 classes, then the associations. These
// count from 1, and 0 ends a chain; each is linked into the chain of its class and the chain of
// its space.
Handle sgh = nullptr;

namespace {
spashdr& H() { return *reinterpret_cast<spashdr*>(*sgh); }
spasassocrec& Assoc(int32_t n) { return reinterpret_cast<spasassocrec*>(*sgh + sizeof(spashdr))[n - 1]; }
Size BlockSize(int32_t associations) { return Size(sizeof(spashdr) + sizeof(spasassocrec) * size_t(associations)); }
}  // namespace

int32_t spas_init() {
  // Take-down keeps the table; a later setup starts a fresh one.
  if (sgh) DisposeHandle(sgh);
  sgh = NewHandleClear(BlockSize(16));
  if (!sgh) return 0;
  H().capacity = 16;
  // The cleared cache key is 0, so without -1 a search for 0 would answer the first row.
  H().lastSpaceIndex = H().lastClassIndex = -1;
  return 0;
}

int32_t findicc(OSType space) {
  if (!sgh) return -1;
  // Remembers the last search, misses included. That is why addicc must update the cache too, or a
  // space just added would still be reported as absent.
  if (space == H().lastSpace) return H().lastSpaceIndex;
  int32_t found = -1;
  for (int32_t k = 0; k < H().spaces; ++k)
    if (H().spaceTable[k].space == space) found = k;
  H().lastSpace = space;
  H().lastSpaceIndex = found;
  return found;
}

int32_t findcc(OSType colorClass) {
  if (!sgh) return -1;
  if (colorClass == H().lastClass) return H().lastClassIndex;
  int32_t found = -1;
  for (int32_t k = 0; k < H().classes; ++k)
    if (H().classTable[k].colorClass == colorClass) found = k;
  H().lastClass = colorClass;
  H().lastClassIndex = found;
  return found;
}

int32_t addicc(OSType space) {
  if (!sgh || H().spaces >= 64) return -1;
  const int32_t k = H().spaces++;
  H().spaceTable[k] = {space, 0, 0};
  H().lastSpace = space;
  H().lastSpaceIndex = k;
  return k;
}

int32_t addcc(OSType colorClass) {
  if (!sgh || H().classes >= 32) return -1;
  const int32_t k = H().classes++;
  H().classTable[k] = {colorClass, 0};
  H().lastClass = colorClass;
  H().lastClassIndex = k;
  return k;
}

int32_t addassoc(OSType colorClass, OSType space) {
  if (!sgh) return 0;
  if (H().associations >= H().capacity) {
    SetHandleSize(sgh, BlockSize(H().capacity + 16));
    if (MemError()) return 0;
    H().capacity += 16;
  }
  // Both must already be in their tables, otherwise nothing is added.
  const int32_t c = findcc(colorClass), s = findicc(space);
  if (c < 0 || s < 0) return 0;
  const int32_t n = ++H().associations;
  // Goes to the front of both chains, so the newest comes first: if a class starts at 5,
  // association 9 points on to 5 and the class then starts at 9.
  Assoc(n) = {colorClass, space, H().classTable[c].first, H().spaceTable[s].first};
  H().classTable[c].first = n;
  H().spaceTable[s].first = n;
  return n;
}

void addicctotable(OSType space) {
  // Many profiles share a space; only the first one does the work.
  if (!sgh || findicc(space) >= 0) return;
  const int32_t s = addicc(space);
  if (s < 0) return;
  for (OSType cc = ad::adcc_246(); cc; cc = ad::adcc_247(cc)) {
    if (!ad::adcc_261(cc) || !ad::adcc_276(cc, space)) continue;
    // A full class table skips just this class; classes already in it can still be paired.
    if (findcc(cc) < 0 && addcc(cc) < 0) continue;
    addassoc(cc, space);
    if (ad::adcc_265(cc)) H().spaceTable[findicc(space)].flags |= 1;
  }
}

int32_t spas_rebuildtable() {
  if (!sgh) return 0;
  // Resetting the counts is enough, because the add functions overwrite whole rows. The block
  // keeps its capacity, but iterators from before mean nothing now.
  H().spaces = H().classes = H().associations = 0;
  H().lastSpace = H().lastClass = 0;
  H().lastSpaceIndex = H().lastClassIndex = -1;
  const OSType lab = FourCC("Lab "), xyz = FourCC("XYZ ");
  // Reads the profile database, so the profiles must have been scanned before.
  for (uint16_t id = icc_getfirstprofile(); id; id = icc_getnextprofile(id)) {
    iccinforec r{};
    if (!icc_getprofileinfo(id, &r)) continue;
    if (r.colorSpace != xyz && r.colorSpace != lab) addicctotable(r.colorSpace);
  }
  // Added with or without a matching profile, and last, which puts their pairs at the front of the
  // class chains.
  addicctotable(lab);
  addicctotable(xyz);
  return 0;
}

OSType spas_getfirstcc4icc(OSType space, int32_t* iter) {
  const int32_t s = findicc(space);
  // A missing table or an unknown space both end up as 0 here, so Assoc is not reached.
  const int32_t n = s >= 0 ? H().spaceTable[s].first : 0;
  if (iter) *iter = n;
  return n ? Assoc(n).colorClass : 0;
}

OSType spas_getfirsticc4cc(OSType colorClass, int32_t* iter) {
  const int32_t c = findcc(colorClass);
  const int32_t n = c >= 0 ? H().classTable[c].first : 0;
  if (iter) *iter = n;
  return n ? Assoc(n).space : 0;
}

OSType spas_getnexticc4cc(int32_t* iter) {
  // The iterator is an association number; once it is 0 further calls keep answering 0.
  if (!sgh || !iter || *iter <= 0 || *iter > H().associations) return 0;
  *iter = Assoc(*iter).nextOfClass;
  return *iter ? Assoc(*iter).space : 0;
}
