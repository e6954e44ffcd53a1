// The rendering table: names to entry ids through 128 hash chains,
// resolved again after every change of generation.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Globals.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "glue/HostFunctions.h"

// One relocatable block: the header, then the entries. Ids count from 1, with 0 for none, and stay
// valid because entries are never taken out. A reference from Header or Entry dies when the block
// moves, so none may be held across a call that can allocate.
Handle rgh = nullptr;

namespace {

rtpchdr& Header() { return *reinterpret_cast<rtpchdr*>(*rgh); }
rtpcentryrec& Entry(int32_t id) { return reinterpret_cast<rtpcentryrec*>(*rgh + sizeof(rtpchdr))[id - 1]; }
Size BlockSize(int32_t entries) { return Size(sizeof(rtpchdr) + sizeof(rtpcentryrec) * size_t(entries)); }
bool Known(int32_t id) { return rgh && id >= 1 && id <= Header().count; }

// A name copied into an entry, at most 127 characters.
void SetName(uint8_t* dst, ConstStr255Param src) {
  const uint8_t n = std::min<uint8_t>(src ? src[0] : 0, 127);
  dst[0] = n;
  if (n) std::memcpy(dst + 1, src + 1, n);
}

}  // namespace

int32_t rtpc_init() {
  rgh = NewHandleClear(BlockSize(32));
  if (!rgh) return MemError();
  Header().capacity = 32;
  Header().generation = 1;
  return 0;
}

int32_t rtpc_deinit() {
  if (!rgh) return 1;
  DisposeHandle(rgh);
  rgh = nullptr;
  return 0;
}

// Touches no entry. Each one whose stamp differs from the new generation is researched when next
// looked up or asked about.
int32_t rtpc_invalidateall() {
  if (!rgh) return 1;
  Header().generation += 1;
  return 0;
}

int32_t rtpci_gethash(ConstStr255Param name) {
  uint32_t sum = 0;
  // A plain byte sum, so \"AB\" gives 65 + 66 = 131 and chain 3, as does \"BA\"; the names must
  // still be compared within a chain.
  for (int k = 1; name && k <= name[0]; ++k) sum += name[k];
  return int32_t(sum % 128);
}

int32_t rtpci_findbyname(ConstStr255Param name) {
  if (!rgh || !name) return 0;
  for (int32_t id = Header().buckets[rtpci_gethash(name)]; id; id = Entry(id).next) {
    // Compared from a copy on the stack, so the string does not lie in the relocatable block
    // during the call.
    uint8_t own[256];
    std::memcpy(own, Entry(id).name, 128);
    if (CompareString(own, name, nullptr) == 0) return id;
  }
  return 0;
}

int32_t rtpci_findbyiccprofid(uint16_t id) {
  if (!rgh) return 0;
  // Profiles are not hashed, so this walks the entries and the lowest id wins.
  for (int32_t e = 1; e <= Header().count; ++e)
    if (Entry(e).profile == id) return e;
  return 0;
}

int32_t rtpci_newentry() {
  if (!rgh) return 0;
  // Grows by eight, so the 33rd entry takes the capacity from 32 to 40. The counts change only
  // after the resize worked, which leaves the table usable when memory runs out.
  if (Header().count + 1 > Header().capacity) {
    SetHandleSize(rgh, BlockSize(Header().capacity + 8));
    if (MemError()) return 0;
    Header().capacity += 8;
  }
  const int32_t id = ++Header().count;
  std::memset(&Entry(id), 0, sizeof(rtpcentryrec));
  // -1 means in no chain. The cleared stamp of 0 differs from the first generation, 1, so a new
  // entry is due for research.
  Entry(id).bucket = -1;
  return id;
}

void rtpci_insert(int32_t id) {
  // Linking an entry twice would close its chain into a loop. The name must be final here, as it
  // picks the chain.
  if (!Known(id) || Entry(id).bucket != -1) return;
  const int32_t b = rtpci_gethash(Entry(id).name);
  Entry(id).bucket = b;
  Entry(id).next = Header().buckets[b];
  Header().buckets[b] = id;
}

void rtpci_remove(int32_t id) {
  // Uses the stored bucket and does not hash the name again.
  if (!Known(id) || Entry(id).bucket < 0) return;
  int32_t& head = Header().buckets[Entry(id).bucket];
  if (head == id) {
    head = Entry(id).next;
  } else {
    for (int32_t p = head; p; p = Entry(p).next)
      if (Entry(p).next == id) {
        Entry(p).next = Entry(id).next;
        break;
      }
  }
  Entry(id).next = 0;
  Entry(id).bucket = -1;
}

// Returns the id if the entry was worked out again, 0 if it was current or unknown. The entry
// leaves its chain first because its name, and so its bucket, may change; rtpci_insert puts it
// back under the new one.
int32_t rtpci_doresearch(int32_t id, uint16_t profile, ConstStr255Param name) {
  if (!Known(id)) return 0;
  if (Entry(id).stamp == Header().generation) return 0;
  rtpci_remove(id);
  if (!profile) profile = icc_findprofilebydescription(name);
  iccinforec info{};
  uint8_t description[256] = {0};
  if (profile && icc_getprofileinfo(profile, &info)) {
    icc_getprofiledescription(profile, 128, description);
    // Looked up before the reference below is taken, since these calls may move the block.
    const OSType cc = spas_getfirstcc4icc(info.colorSpace, nullptr);
    rtpcentryrec& e = Entry(id);
    e.flags = 1;
    e.colorSpace = info.colorSpace;
    e.profile = profile;
    e.colorClass = cc;
    SetName(e.name, description);
  } else {
    // Without a profile the entry keeps the name it was asked for, so a later generation can find
    // the profile again by that name.
    rtpcentryrec& e = Entry(id);
    e.flags = 0;
    e.colorSpace = 0;
    e.profile = 0;
    e.colorClass = 0;
    SetName(e.name, name);
  }
  Entry(id).stamp = Header().generation;
  rtpci_insert(id);
  return id;
}

int32_t rtpc_lookup(ConstStr255Param name) {
  if (!rgh || !name) return 0;
  int32_t id = rtpci_findbyname(name);
  uint8_t own[128];
  SetName(own, name);
  if (!id) {
    if (!(id = rtpci_newentry())) return 0;
    // Named before the research but linked only by it, since rtpci_doresearch ends with the
    // insert.
    SetName(Entry(id).name, own);
  }
  rtpci_doresearch(id, 0, own);
  return id;
}

int32_t rtpc_lookupbyiccprofid(uint16_t profile) {
  if (!rgh) return 0;
  int32_t id = rtpci_findbyiccprofid(profile);
  if (!id && !(id = rtpci_newentry())) return 0;
  uint8_t own[128];
  std::memcpy(own, Entry(id).name, sizeof own);
  if (Entry(id).profile != profile) Entry(id).stamp = 0;
  rtpci_doresearch(id, profile, own);
  return id;
}

int32_t rtpc_getname(int32_t id, int32_t, uint8_t* out) {
  // Gives the name as last resolved, without a new research; out stays untouched for an unknown
  // id.
  if (Known(id) && out) ad::adnumstr_1093(out, Entry(id).name);
  return 0;
}

namespace {
void Resolve(int32_t id) {
  // rtpci_doresearch may write the entry's name from the one it is given, so it gets a copy
  // outside the block.
  uint8_t own[128];
  std::memcpy(own, Entry(id).name, sizeof own);
  rtpci_doresearch(id, 0, own);
}
}  // namespace

int32_t rtpc_getinfo(int32_t id, cmsrtpcinforec* info) {
  if (!Known(id) || !info) return 0;
  Resolve(id);
  const rtpcentryrec& e = Entry(id);
  info->flags = e.flags;
  info->colorSpace = e.colorSpace;
  info->profile = e.profile;
  info->colorClass = e.colorClass;
  return 0;
}

int32_t rtpc_efisource(int32_t id) {
  // This bit lasts until the next successful or failed research, which sets flags afresh.
  if (Known(id)) Entry(id).flags |= 2;
  return 0;
}

bool rtpc_suitablefor(int32_t id, int32_t purpose, OSType colorClass) {
  if (!Known(id)) return false;
  Resolve(id);
  // Copied by value because the profile call below may move the block.
  const rtpcentryrec e = Entry(id);
  iccinforec r{};
  const bool usable = (e.flags & 1) && e.profile && icc_getprofileinfo(e.profile, &r) && (r.flags & kICCIncluded);
  if (!usable) return false;
  const OSType cc = e.colorClass, device = r.deviceClass;
  const OSType rgb = FourCC("VRGB"), cmyk = FourCC("VCMK"), prtr = FourCC("prtr");
  bool ok = false;
  switch (purpose) {
    case 100: ok = true; break;
    case 101:
    case 102:
      // The classes must match; then a class passing adcc_265 needs a device-to-PCS transform,
      // while for the others it is enough not to be a printer profile.
      ok = cc == colorClass && (ad::adcc_265(cc) ? (r.flags & kICCDeviceToPCS) != 0 : device != prtr);
      break;
    case 103: ok = cc == rgb && device == FourCC("mntr"); break;
    case 104: ok = (cc == rgb || cc == cmyk) && device == prtr && (r.flags & kICCPCSToDevice); break;
    case 105: ok = device == prtr && ad::adcc_265(cc) && (r.flags & kICCPCSToDevice); break;
    case 106:
    case 107: ok = cc == cmyk && device == prtr && (r.flags & kICCPCSToDevice); break;
    case 108: ok = (cc == cmyk && (r.flags & kICCDeviceToPCS)) || (cc == rgb && device != prtr); break;
    default: ok = false; break;
  }
  // With ColorSync at exactly 0x200 printer profiles outside CMYK are refused for every purpose,
  // even 100.
  if (colorsync_version == 0x200 && device == prtr && r.colorSpace != FourCC("CMYK")) ok = false;
  return ok;
}
