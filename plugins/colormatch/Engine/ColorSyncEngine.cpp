// The ColorSync engine: profiles opened by ColorSync, colour worlds keyed on
// the first profile that does not prefer Apple's CMM, colours and bitmaps
// matched through them.
#include <cstring>
#include <utility>

#include "carbonlite/ColorSync.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "colormatch/Engine.h"
#include "colormatch/Globals.h"
#include "colormatch/Profiles.h"
#include "glue/HostFunctions.h"

// Runs conversions through ColorSync behind a table of engine functions, handing out integer
// references in place of ColorSync pointers. colorsync_init must come first, as it loads the
// preferred CMM and the flags that colorsync_newmx reads. Profiles opened by colorsync_newx1 are
// joined by colorsync_newmx into a colour world, which then converts single colours or whole
// pixmaps. A pixmap is first brought to 8 bits per sample, then matched into its second buffer,
// and the two buffers are swapped. A return of 0 means failure throughout.
OSType prefcmmid = FourCC("KCMS");
uint32_t csflags = 1;

namespace {

EngineRefs<OpaqueCMProfileRef> gProfiles;
EngineRefs<OpaqueCMWorldRef> gWorlds;

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

int32_t OpenLocation(const CMProfileLocation& loc) {
  CMProfileRef p = nullptr;
  if (CMOpenProfile(&p, &loc)) return 0;
  return gProfiles.add(p);
}

}  // namespace

OpaqueCMProfileRef* colorsync_profile(int32_t x1) { return gProfiles.get(x1); }

// The record is filled by position, so the functions must stay in the order of its fields.
int32_t colorsync_getimplementation(implementationrec* rec) {
  *rec = {colorsync_init,      colorsync_deinit,    colorsync_newx1,     colorsync_disposex1,
          colorsync_newmx,     colorsync_disposemx, colorsync_cxpixmap,  colorsync_cxspace};
  return 1;
}

int32_t colorsync_init() {
  // Reset on every start, so a missing PCMM resource, or one shorter than 8 bytes, leaves these
  // defaults and not values from an earlier run.
  prefcmmid = FourCC("KCMS");
  csflags = 1;
  if (Handle h = Get1Resource(FourCC("PCMM"), 1)) {
    if (GetHandleSize(h) >= 8) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
      prefcmmid = BE32(p);
      csflags = BE32(p + 4);
    }
    ReleaseResource(h);
  }
  SetActiveCMM(kColorSyncEngine);
  return 1;
}

int32_t colorsync_deinit() {
  SetActiveCMM(kNoEngine);
  return 1;
}

// Ids below kLabProfile name profile files, kEmbeddedProfile names the embedded profile, and the
// rest map to ICCP resources: kLabProfile itself gives resource 0, the next id resource 1.
int32_t colorsync_newx1(uint16_t id) {
  CMProfileLocation loc{};
  if (id < kLabProfile) {
    loc.locType = cmFileBasedProfile;
    if (!icc_getprofilelocation(id, &loc.u.fileLoc.spec)) return 0;
    return OpenLocation(loc);
  }
  loc.locType = cmHandleBasedProfile;
  if (id == kEmbeddedProfile) {
    loc.u.handleLoc.h = icc_getembeddedprofile();
    // The embedded handle is only borrowed and is not released here, unlike the resource below.
    return loc.u.handleLoc.h ? OpenLocation(loc) : 0;
  }
  Handle h = Get1Resource(FourCC("ICCP"), int16_t(id - kLabProfile));
  if (!h) return 0;
  loc.u.handleLoc.h = h;
  const int32_t x1 = OpenLocation(loc);  // the profile keeps its own copy
  ReleaseResource(h);
  return x1;
}

int32_t colorsync_disposex1(int32_t x1) { return int32_t(CMCloseProfile(gProfiles.take(x1)) == 0); }

// Takes one to four profile references, and an intent that is one-based, with 0 leaving the
// profiles' own intents in place.
int32_t colorsync_newmx(int32_t count, const int32_t* x1s, int32_t intent) {
  if (count < 1 || count > 4 || !x1s) return 0;
  CMProfileRef refs[4] = {};
  for (int32_t i = 0; i < count; ++i)
    if (!(refs[i] = gProfiles.get(x1s[i]))) return 0;
  CM2Header h{};
  uint16_t key = 0;
  bool allApple = true;
  for (int32_t i = 0; i < count; ++i) {
    CMGetProfileHeader(refs[i], &h);
    if (h.CMMType != FourCC("appl")) {
      // allApple is still true only at the first profile with another CMM, so later ones cannot
      // move the key. For CMM types appl, KCMS, KCMS the key is 1.
      if (allApple && (csflags & kKeyOnOtherCMM)) key = uint16_t(i);
      allApple = false;
    }
  }
  // Only a header that said 'appl' is lent prefcmmid, so that putting 'appl'
  // back restores it.
  const bool lent = allApple && (csflags & kPreferredForApple);
  // When all are 'appl' the key stays 0, which is why the first profile is the one whose header is
  // changed.
  if (lent) {
    CMGetProfileHeader(refs[0], &h);
    h.CMMType = prefcmmid;
    CMSetProfileHeader(refs[0], &h);
  }
  if (intent != 0)
    for (int32_t i = 0; i < count; ++i) {
      // Each header is read again before writing, since h still holds another profile's; this also
      // keeps the CMM just lent to the first one. Intent 1 is stored as 0, intent 4 as 3.
      CMGetProfileHeader(refs[i], &h);
      h.renderingIntent = uint32_t(intent - 1);
      CMSetProfileHeader(refs[i], &h);
    }
  struct {
    uint16_t keyIndex, count;
    CMProfileRef refs[4];
  } set{key, uint16_t(count), {refs[0], refs[1], refs[2], refs[3]}};
  // The local struct stands in for ColorSync's variable-length set, so its array must start at the
  // same offset. count tells ColorSync how many entries to use, leaving the null ones unread.
  static_assert(offsetof(decltype(set), refs) == offsetof(CMConcatProfileSet, profileSet));
  CMWorldRef world = nullptr;
  const CMError e = CWConcatColorWorld(&world, reinterpret_cast<CMConcatProfileSet*>(&set));
  if (lent) {
    // Done before the error is looked at, so a failed build also restores 'appl'. Reading the
    // header afresh preserves the intent written above.
    CMGetProfileHeader(refs[0], &h);
    h.CMMType = FourCC("appl");
    CMSetProfileHeader(refs[0], &h);
  }
  return e ? 0 : gWorlds.add(world);
}

int32_t colorsync_disposemx(int32_t mx) {
  CWDisposeColorWorld(gWorlds.take(mx));
  return 1;
}

int32_t colorsync_cxspace(adcxspacerec* r, int32_t mx) {
  CMWorldRef world = gWorlds.get(mx);
  // Null buffers are accepted when count is 0 or less; the call then succeeds without converting
  // anything.
  if (!r || !world || r->srcComponents < 1 || r->srcComponents > 8 || r->dstComponents < 1 || r->dstComponents > 8 ||
      (r->count > 0 && (!r->src || !r->dst)))
    return 0;
  const int n = r->srcComponents, m = r->dstComponents;
  for (int32_t k = 0; k < r->count; ++k) {
    const uint16_t* s = r->src + int64_t(k) * n;
    uint16_t* d = r->dst + int64_t(k) * m;
    CMColor c{};
    // Up to four components keep their 16 bits, while five to eight travel as bytes: 0xABCD goes
    // in as 0xAB.
    for (int i = 0; i < n; ++i)
      if (n > 4)
        c.mchan[i] = uint8_t(s[i] >> 8);
      else
        c.comp[i] = s[i];
    // A failure part way leaves the earlier colours already written to dst, and done is not set.
    if (CWMatchColors(world, &c, 1)) return 0;
    // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 0xAB becomes
    // 0xABAB.
    for (int i = 0; i < m; ++i) d[i] = m > 4 ? uint16_t(c.mchan[i] * 257) : c.comp[i];
  }
  r->done = 1;
  return 1;
}

// Returns 0 when ColorSync has no space for the packing. It also writes to the packing: on version
// 0x200 RGB and Lab get other codes and olderSpace is set, but it is never cleared here.
uint32_t getspacefrompacking(cxpackingrec* p) {
  const bool older = colorsync_version == 0x200;
  const OSType model = p->model;
  if (model == FourCC("VRGB")) {
    if (!older) return 0x2101;
    p->olderSpace = 1;
    return 0x0801;
  }
  if (model == FourCC("VCMK")) return 0x0802;
  if (model == FourCC("VLAB")) {
    if (!older) return 0x2108;
    p->olderSpace = 1;
    return 0x0A08;
  }
  if (model == FourCC("VGRY")) return 0x000A;
  if (p->bitsPerSample == 8 && ad::adcc_265(model)) switch (ad::adcc_280(model)) {
      case 5: return 0x2211;
      case 6: return 0x2312;
      case 7: return 0x2413;
      case 8: return 0x2514;
      default: break;
    }
  return 0;
}

namespace {

bool Grow(Handle h, int32_t size) {
  if (!h || size < 0) return false;
  if (GetHandleSize(h) < size) SetHandleSize(h, size);
  // Success is judged by the size afterwards, not by an error code. The block may have moved, so
  // callers must dereference the handle only after this.
  return GetHandleSize(h) >= size;
}

}  // namespace

// The pixels in 8 bits per sample, repacked into the second buffer when they
// are not; false when the host cannot describe or repack them.
bool cx_eightbitpacking(s_cxpixmap* pm, cxpackingrec* eight, bool needSpace) {
  *eight = pm->packing;
  eight->bitsPerSample = 8;
  eight->layout = 2;
  eight->sampleOrder = 0;
  if (ad::adcx_441(eight, &pm->packing, pm->pixels ? *pm->pixels : nullptr)) return false;
  // Checked before any repacking, so a model without a ColorSync space is refused with the pixels
  // untouched.
  if (needSpace && !getspacefrompacking(eight)) return false;
  if (ad::adcx_442(&pm->packing, eight)) {
    if (GetHandleSize(pm->pixels) < pm->packing.totalBytes || !Grow(pm->scratch, eight->totalBytes) ||
        ad::adcx_444(&pm->packing, *pm->pixels, eight, *pm->scratch))
      return false;
    // pixels must always name the current data, so the packing changes together with the swap and
    // the old buffer becomes the scratch space.
    std::swap(pm->pixels, pm->scratch);
    pm->packing = *eight;
  }
  // The pixels are read within their buffer.
  return GetHandleSize(pm->pixels) >= eight->totalBytes;
}

// The packing of the step's destination model; false when the host has none.
bool cx_destinationpacking(s_cxpixmap* pm, const cxpackingrec& eight, cxpackingrec* out) {
  if (pm->step < 0 || pm->step >= int16_t(std::size(pm->steps))) return false;
  *out = eight;
  out->model = pm->steps[pm->step].model;
  // The copy may carry a 1 set for the source, such as VRGB on version 0x200, which would be wrong
  // for a VCMK destination.
  out->olderSpace = 0;
  return ad::adcx_441(out, &eight, nullptr) == 0 && Grow(pm->scratch, out->totalBytes);
}

// After a conversion into the second buffer: the buffers swapped, the new
// packing kept and the extra channel carried over unchanged.
void cx_finishpixmap(s_cxpixmap* pm, const cxpackingrec& from, const cxpackingrec& to) {
  std::swap(pm->pixels, pm->scratch);
  // After the swap scratch holds the source pixels, so the extra channel is read there at the old
  // offset. It is copied only when both packings give it the same nonzero length.
  if (from.hasExtra && from.extraLength == to.extraLength && to.extraLength > 0)
    std::memcpy(*pm->pixels + to.extraOffset, *pm->scratch + from.extraOffset, size_t(to.extraLength));
  pm->packing = to;
  pm->model = to.model;
}

int32_t colorsync_cxpixmap(s_cxpixmap* pm, int32_t mx) {
  CMWorldRef world = gWorlds.get(mx);
  if (!pm || !world || !pm->pixels || !pm->scratch) return 0;
  cxpackingrec eight{}, dst{};
  if (!cx_eightbitpacking(pm, &eight, true)) return 0;
  const uint32_t inSpace = getspacefrompacking(&eight);
  if (!cx_destinationpacking(pm, eight, &dst)) return 0;
  const uint32_t outSpace = getspacefrompacking(&dst);
  if (!inSpace || !outSpace) return 0;
  // Locking comes after all resizing, because the bitmaps below hold raw pointers that must stay
  // valid during the match.
  HLock(pm->pixels);
  HLock(pm->scratch);
  // ColorSync takes the pixel size in bits, so 3 bytes per pixel are passed as 24.
  CMBitmap in{*pm->pixels, eight.width, eight.height, eight.bytesPerRow, eight.bytesPerPixel * 8, inSpace, 0, 0};
  CMBitmap out{*pm->scratch, dst.width, dst.height, dst.bytesPerRow, dst.bytesPerPixel * 8, outSpace, 0, 0};
  const CMError e = CWMatchBitmap(world, &in, nullptr, nullptr, &out);
  HUnlock(pm->pixels);
  HUnlock(pm->scratch);
  // Both handles are already unlocked here. The buffers are not swapped, so pixels still holds the
  // source, possibly already repacked to 8 bits, with its packing to match.
  if (e) return 0;
  cx_finishpixmap(pm, eight, dst);
  return 1;
}
