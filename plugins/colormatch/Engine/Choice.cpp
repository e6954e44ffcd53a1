// The profiles and rendering intents a conversion takes from the
// preferences: class defaults by kind of use, picture boxes, the print
// device and the print job's own profiles.
#include <cstring>

#include "colormatch/Engine.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

// Answers which profile and intent a conversion should use, with 0 meaning that none was chosen.
// The usual path goes from a preferences block to a descriptor and from there, through a
// rendering-table entry, to a profile id. Box choices come first and fall back to the document's
// class defaults. For the print device, a job's own profiles in cxg.printprofiles replace the
// preferences from setprintprofiles until the end-of-job callback clears them.
constexpr OSType kGrey = FourCC("VGRY");

// The profile of a descriptor: only a rendering-table entry (kind 4) has one.
uint16_t ProfileOf(Handle block, uint16_t descriptor) {
  if (!descriptor) return 0;
  int32_t kind = 0, r = 0;
  // A nonzero result from profdesc_get counts as failure, so a failed lookup, another kind and an
  // empty reference all end as 0.
  if (profdesc_get(block, descriptor, &kind, &r) || kind != 4 || !r) return 0;
  cmsrtpcinforec info{};
  rtpc_getinfo(r, &info);
  return info.profile;
}

}  // namespace

void SetActiveCMM(int16_t engine) { gActiveCMM = engine; }
int16_t GetActiveCMM() { return gActiveCMM; }

// The low 16 bits of kind select the use and the higher bits are flags. A device profile wins over
// a descriptor; if neither is found the result is 0, as for kind 1 without kKindPostScript.
uint16_t getdefaultprofile(Handle doc, OSType colorClass, int32_t kind) {
  uint16_t device = 0, descriptor = 0;
  cmsdocprefsrec h{};
  docprf_getheader(doc, &h);
  cmscldefrec e{};
  switch (kind & 0xFFFF) {
    case 1:
      if (kind & kKindPostScript) getpsdeviceinfo(kind, nullptr, &device, nullptr);
      break;
    case 2:
      // getpsdeviceinfo does not test these flags for use 2, so this condition alone keeps the
      // composite profile out of other requests.
      if ((kind & kKindPostScript) && (kind & kKindDeviceProfile)) getpsdeviceinfo(kind, nullptr, &device, nullptr);
      break;
    case 3:
      if (colorClass == FourCC("VRGB")) descriptor = h.monitor;
      break;
    case 4:
      if (docprf_getclassdefaults(doc, colorClass, &e)) descriptor = e.solid;
      break;
    case 5:
    case 8:
      // Grey pictures get no default profile, matching the 0 that getdefaultrenderingintent
      // returns for them.
      if (colorClass != kGrey && docprf_getclassdefaults(doc, colorClass, &e)) descriptor = e.picture;
      break;
    default: break;
  }
  return device ? device : ProfileOf(doc, descriptor);
}

int32_t getdefaultrenderingintent(Handle doc, OSType colorClass, int32_t kind) {
  cmscldefrec e{};
  if (!docprf_getclassdefaults(doc, colorClass, &e)) return 0;
  switch (kind & 0xFFFF) {
    case 4: return e.solidIntent;
    case 5:
    case 8: return colorClass == kGrey ? 0 : e.pictureIntent;
    default: return 0;
  }
}

uint16_t getboxdbhprofile(Handle box, Handle doc, OSType src, OSType dst) {
  cmsboxprefsrec bh{};
  boxprf_getheader(box, &bh);
  cmscldefrec e{};
  const bool hasDefaults = docprf_getclassdefaults(doc, src, &e);
  if (bh.colorClass != src) {
    // Within one class, say VRGB to VRGB, the document default applies only if its flag 2 is set.
    // Without defaults e stays zeroed, so this returns 0.
    if (src == dst && !(e.flags & 2)) return 0;
  } else {
    // The box's own flag 1 decides here; the document's flag is not consulted once the box's class
    // matches src.
    if (!(bh.flags & 1) && src == dst) return 0;
    int32_t kind = 0, r = 0;
    profdesc_get(box, bh.descriptor, &kind, &r);
    uint16_t p = 0;
    if (kind == 5) {
      p = icc_getembeddedprofileid();
    } else if (kind == 4 && r) {
      cmsrtpcinforec info{};
      rtpc_getinfo(r, &info);
      p = info.profile;
    }
    // Kind 3, or a descriptor that yields profile 0, falls through to the document's picture
    // default.
    if (kind != 3 && p) return p;
  }
  return hasDefaults ? ProfileOf(doc, e.picture) : 0;
}

int32_t getboxdbhrenderingintent(Handle box, Handle doc, OSType src, OSType dst) {
  cmsboxprefsrec bh{};
  boxprf_getheader(box, &bh);
  // A matching box decides alone: its intent is returned even if 0, with no fallback to the
  // document as there is for profiles.
  if (bh.colorClass == src) return (bh.flags & 1) || src != dst ? bh.intent : 0;
  cmscldefrec e{};
  docprf_getclassdefaults(doc, src, &e);
  return src != dst || (e.flags & 2) ? e.pictureIntent : 0;
}

namespace {
// The box's block around a call, with its information record fetched and
// released around it.
template <class F>
auto WithBox(int32_t box, F f) -> decltype(f(Handle())) {
  if (!box) return 0;
  void* info = ad::adadbox_4640(0, box, 0);
  Handle block = ad::adinfo_961(box, 1) ? boxprf_getprefs(box, 1) : nullptr;
  auto result = block ? f(block) : decltype(f(Handle()))(0);
  // The block is freed before the information record and after f has run, so f must return a plain
  // value and not keep the handle.
  if (block) boxprf_freeprefs(block);
  if (info) ad::adadbox_4641(info, 0);
  return result;
}
}  // namespace

uint16_t getboxprofile(int32_t box, Handle doc, OSType src, OSType dst) {
  return WithBox(box, [&](Handle b) { return getboxdbhprofile(b, doc, src, dst); });
}

int32_t getboxrenderingintent(int32_t box, Handle doc, OSType src, OSType dst) {
  return WithBox(box, [&](Handle b) { return getboxdbhrenderingintent(b, doc, src, dst); });
}

OSType getprintdevspace(Handle, int32_t kind) {
  const int32_t low = kind & 0xFFFF;
  return (low == 1 || low == 2) && (kind & kKindPostScript) ? FourCC("VCMK") : 0;
}

// Results come back only through the pointers, each of which may be null; the return value is
// always null. Outputs are zeroed first, so a caller reads 0 when nothing is chosen.
void* getpsdeviceinfo(int32_t kind, int32_t* rtpc, uint16_t* profile, OSType* colorClass) {
  if (rtpc) *rtpc = 0;
  if (profile) *profile = 0;
  if (colorClass) *colorClass = 0;
  Handle doc = docprf_getcurdocprefs(1);
  cmsdocprefsrec h{};
  docprf_getheader(doc, &h);
  const printprofilesrec& job = cxg.printprofiles;
  uint16_t p = 0, descriptor = 0;
  const int32_t low = kind & 0xFFFF;
  if (low == 2) {
    // Once a job record is set, its profile counts even when it is 0: descriptor then stays 0 and
    // the preferences are not tried.
    if (job.set)
      p = job.composite;
    else
      descriptor = h.composite;
  } else if (low == 1 && (kind & kKindPostScript)) {
    if (job.set)
      p = job.separation;
    else
      descriptor = h.separation;
  }
  if (p) {
    iccinforec r{};
    icc_getprofileinfo(p, &r);
    if (rtpc) *rtpc = rtpc_lookupbyiccprofid(p);
    if (profile) *profile = p;
    // A job profile has its class derived from its ICC colour space, while a descriptor's class is
    // read from its rendering-table entry below.
    if (colorClass) *colorClass = spas_getfirstcc4icc(r.colorSpace, nullptr);
  } else if (descriptor) {
    int32_t k = 0, r = 0;
    profdesc_get(doc, descriptor, &k, &r);
    if (k != 4) r = 0;
    if (r) {
      cmsrtpcinforec info{};
      rtpc_getinfo(r, &info);
      if (rtpc) *rtpc = r;
      if (profile) *profile = info.profile;
      if (colorClass) *colorClass = info.colorClass;
    }
  }
  docprf_freeprefs(doc);
  return nullptr;
}

int32_t setprintprofiles(const printprofilesrec* rec) {
  if (rec) {
    cxg.printprofiles = *rec;
    // Forced to 1 whatever the caller's record holds, because getpsdeviceinfo tests this field to
    // choose between job and preferences.
    cxg.printprofiles.set = 1;
  } else {
    cxg.printprofiles = {};
  }
  return 0;
}

uint8_t getprintprofiles(printprofilesrec* rec) {
  if (rec) *rec = cxg.printprofiles;
  return cxg.printprofiles.set;
}

int32_t ps_printjob_cx_end_callback(void*) {
  setprintprofiles(nullptr);
  return 0;
}
