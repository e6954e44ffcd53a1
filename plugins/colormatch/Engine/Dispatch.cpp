// buildmxid: from two colour spaces and kinds of use to the id of a cached
// matching transform, with the engine chosen by the profiles' preferred CMM.
#include <cstring>

#include "carbonlite/ColorSync.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "colormatch/Engine.h"
#include "colormatch/Globals.h"
#include "colormatch/HostRoutines.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"

namespace {


// A profile's preferred CMM (header bytes 4 to 7), as ColorSync opens it.
OSType PreferredCMMOf(uint16_t id) {
  // A profile that cannot be opened, or whose header read fails, yields 0 and so never asks for an
  // engine. The reference lives only for this read and is disposed before returning.
  const int32_t x1 = colorsync_newx1(id);
  if (!x1) return 0;
  CM2Header h{};
  const OSType cmm = CMGetProfileHeader(colorsync_profile(x1), &h) ? 0 : h.CMMType;
  colorsync_disposex1(x1);
  return cmm;
}

bool WebSaysYes() {
  // Without the web tools or their function table the answer is no. Entry 22 may be null, and then
  // only the first question counts.
  if (!gIsWebToolsPresent || !gWebFunc1Hndl) return false;
  uint8_t creating = 0, other = 0;
  WebIsCreatingWebDoc(&creating);
  using Ask = void (*)(uint8_t* answer);
  if (ADWord w = (*gWebFunc1Hndl)[22]) reinterpret_cast<Ask>(w)(&other);
  return creating || other;
}

void Install(int16_t engine) {
  implementationrec rec{};
  // SetGlobalImplementation closes the engine in use before it opens this one. A number
  // GetImplementation refuses leaves the current engine in place.
  if (!GetImplementation(&rec, engine)) SetGlobalImplementation(&rec);
}

}  // namespace

int32_t buildmxid(OSType src, int32_t srcKind, OSType dst, int32_t dstKind, Handle boxBlock, int32_t box) {
  const OSType grey = FourCC("VGRY");
  const int32_t dstLow = dstKind & 0xFFFF, srcLow = srcKind & 0xFFFF;
  if (!cxg.implementation.init || src == grey || dst == grey) return 0;
  // Destination kinds 1 and 2 count only with the PostScript mark: 0x10002 has low part 2 and goes
  // on, a plain 2 ends here. Both early returns come before the preferences are fetched, so they
  // have nothing to free.
  if ((dstLow == 1 || dstLow == 2) && !(dstKind & kKindPostScript)) return 0;
  Handle doc = docprf_getcurdocprefs(1);
  cmsdocprefsrec h{};
  docprf_getheader(doc, &h);
  // From here on each return goes through done, which hands the preferences block back.
  auto done = [&](int32_t result) {
    docprf_freeprefs(doc);
    return result;
  };
  if (!doc || !(h.flags & kCMOn) || WebSaysYes()) return done(0);
  int32_t d = 0;
  if (dstLow == 3) {
    d = geteffectivedisplaycorrection(doc, 0);
    // Bit 4 must be set for a display destination to be matched; bits 8 and 0x10 pick the middle
    // profile further down.
    if (!(d & 4)) return done(0);
  }
  const bool noTransform = cxg.noTransform != 0;
  uint16_t source = 0;
  int32_t intent = 0;
  switch (srcLow) {
    case 5:
      // The block wins over the box number; with neither, kind 5 uses the document defaults like
      // the kinds below.
      if (boxBlock) {
        source = getboxdbhprofile(boxBlock, doc, src, dst);
        intent = getboxdbhrenderingintent(boxBlock, doc, src, dst);
        break;
      }
      if (box) {
        source = getboxprofile(box, doc, src, dst);
        intent = getboxrenderingintent(box, doc, src, dst);
        break;
      }
      [[fallthrough]];
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
      source = getdefaultprofile(doc, src, srcKind);
      intent = getdefaultrenderingintent(doc, src, srcKind);
      break;
    default: break;
  }
  if (!source) return done(0);
  const uint16_t destination = getdefaultprofile(doc, dst, dstKind);
  if (!destination) return done(0);
  uint16_t chain[3] = {source, destination, 0};
  int32_t count = 2;
  if (dstLow == 2) {
    const printprofilesrec& job = cxg.printprofiles;
    // A print job with its own profiles overrides the document flag, and then needs both the
    // simulate mark and a separation profile.
    const bool simulate = job.set ? (job.simulate && job.separation) : (h.flags & kCompositeThroughSeparation) != 0;
    if (simulate) {
      const uint16_t separation =
          job.set ? job.separation : getdefaultprofile(doc, getprintdevspace(doc, 0x10001), 0x10001);
      chain[1] = separation;
      chain[2] = destination;
      count = 3;
    }
  } else if (dstLow == 3) {
    if (d & 8) {
      chain[1] = getdefaultprofile(doc, getprintdevspace(doc, 0x30002), 0x30002);
      chain[2] = destination;
      count = 3;
    } else if ((d & 0x10) && !noTransform) {
      chain[1] = getdefaultprofile(doc, getprintdevspace(doc, 0x10001), 0x10001);
      chain[2] = destination;
      count = 3;
    }
  }
  // A middle profile that is missing or equals a neighbour is dropped: {5, 9, 9} becomes {5, 9}.
  // {5, 9, 5} stays whole, as the trip through 9 still changes the colours.
  if (count == 3 && (!chain[1] || chain[1] == chain[2] || chain[0] == chain[1])) {
    chain[1] = chain[2];
    chain[2] = 0;
    count = 2;
  }
  // Equal ends with nothing between need no transform, so {5, 5} gives count 0 and the result 0.
  if (count == 2 && (chain[0] == chain[1] || !chain[0] || !chain[1])) count = 0;
  // The engine: Kodak when no CMM is chosen and a profile asks for 'KCMS'.
  OSType preferred = 0;
  CMGetPreferredCMM(&preferred, nullptr);
  int16_t engine = kColorSyncEngine;
  if (!preferred)
    for (int32_t k = 0; k < count; ++k)
      if (PreferredCMMOf(chain[k]) == FourCC("KCMS")) {
        engine = kKodakEngine;
        break;
      }
  if (engine == kKodakEngine) {
    if (gActiveCMM != kKodakEngine) Install(kKodakEngine);
    // Changed before the lookup, so icc_getmxid sees the intent the Kodak engine will really be
    // given.
    if (intent == 4) intent = 2;
  } else if (gActiveCMM != kColorSyncEngine) {
    Install(kColorSyncEngine);
  }
  const int32_t mx = count >= 2 && !noTransform ? icc_getmxid(count, chain, uint32_t(intent), engine) : 0;
  return done(mx);
}
