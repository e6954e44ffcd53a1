// Picture-box preference blocks, the signature of a picture's colour
// settings, the picture comparison and the display helpers they use.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "colormatch/Display.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

// The header must be the first item made in a block, because it is looked up by this fixed id.
// boxprf_makedefaultprefs checks that it got it.
constexpr uint16_t kHeaderId = 1;

// Returns a pointer into the handle's memory, good only while the block stays where it is. Fetch
// it again after any call that may add items or resize the block.
uint8_t* ItemAt(Handle block, uint16_t id, int16_t kind) {
  if (!block || !*block || !id) return nullptr;
  const int32_t at = ad::adsdb_1573(block, id, kind);
  return at > 0 ? reinterpret_cast<uint8_t*>(*block) + at : nullptr;
}

// Assembles the value byte by byte, so the result does not depend on the machine's byte order or
// on alignment.
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The picture record's colour class (picture data word at 0x20).
OSType ClassOf(const adpictboxrec* info) {
  // The class word takes bytes 0x20 to 0x23, hence the minimum of 0x24. A shorter record counts as
  // having no class.
  if (!info || !info->pictureFile || !*info->pictureFile || GetHandleSize(info->pictureFile) < 0x24) return 0;
  return BE32(reinterpret_cast<const uint8_t*>(*info->pictureFile) + 0x20);
}

// Copies the document's default for the class into a new block: flag 2 of the class defaults turns
// on flag 1 of the box. With class 0 the header keeps its values.
void SetUpClass(Handle block, OSType cls) {
  cmsboxprefsrec h{};
  if (boxprf_getheader(block, &h)) return;
  if (cls) {
    h.colorClass = cls;
    Handle doc = docprf_getcurdocprefs(1);
    cmscldefrec d{};
    if (docprf_getclassdefaults(doc, cls, &d) && (d.flags & 2)) h.flags |= 1;
    docprf_freeprefs(doc);
  }
  boxprf_setheader(block, &h);
}

}  // namespace

// The caller owns the returned block and gives it back through boxprf_freeprefs. A block whose
// header got another id is released at once and null is returned.
Handle boxprf_makedefaultprefs() {
  Handle b = ad::adsdb_1561(kBoxBlockTag);
  if (!b) return nullptr;
  if (ad::adsdb_1572(b, 36, kItemBoxHeader, 0) != kHeaderId) {
    ad::adsdb_1562(b);
    return nullptr;
  }
  cmsboxprefsrec h{};
  h.version = 400;
  // The descriptor starts without a profile of its own, so boxprf_calcsignature falls back to the
  // picture default of the class.
  h.descriptor = profdesc_new(b, 3, 0);
  boxprf_setheader(b, &h);
  return b;
}

// Returns 0 for success and 1 for failure, the opposite sense to docprf_getclassdefaults, which is
// nonzero when it finds something.
int32_t boxprf_getheader(Handle block, cmsboxprefsrec* header) {
  const uint8_t* p = ItemAt(block, kHeaderId, kItemBoxHeader);
  if (!p || !header) return 1;
  cms_unpackboxheader(p, header);
  return 0;
}

int32_t boxprf_setheader(Handle block, const cmsboxprefsrec* header) {
  uint8_t* p = ItemAt(block, kHeaderId, kItemBoxHeader);
  if (!p || !header) return 1;
  cms_packboxheader(*header, p);
  return 0;
}

// Gives the box's preference block, or null if the box has no picture file. A stored block is used
// if it passes the check of its tag and byte order; otherwise a default block is made, so callers
// see the same layout in both cases. The picture record is released on every path once obtained.
Handle boxprf_getprefs(int32_t box, int32_t b) {
  if (!box || !ad::adinfo_961(box, b)) return nullptr;
  auto* info = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0));
  if (!info || !info->pictureFile) {
    if (info) ad::adadbox_4641(info, 0);
    return nullptr;
  }
  const OSType cls = ClassOf(info);
  Handle block = getslug(box, 1, kBoxSlug);
  if (!block) {
    if ((block = boxprf_makedefaultprefs())) {
      if (Handle efi = getslug(box, 1, kEfiSlug)) {
        cmsboxprefsrec h{};
        boxprf_getheader(block, &h);
        h.flags |= 2;
        boxprf_setheader(block, &h);
        // The older plug-in's profile name: a length-prefixed string at 268.
        if (GetHandleSize(efi) > 268) {
          uint8_t name[256] = {0};
          const uint8_t* p = reinterpret_cast<const uint8_t*>(*efi) + 268;
          // The stored length is capped at the bytes that follow it. In a 300-byte handle the text
          // can fill bytes 269 to 299, so a claimed length of 40 is cut to 31.
          name[0] = uint8_t(std::min<int64_t>(p[0], GetHandleSize(efi) - 269));
          std::memcpy(name + 1, p + 1, name[0]);
          const int32_t e = rtpc_lookup(name);
          rtpc_efisource(e);
          profdesc_set(block, h.descriptor, 4, e);
        }
        DisposeHandle(efi);
      }
      SetUpClass(block, cls);
    }
  } else if (!ad::adsdb_1563(block, kBoxBlockTag, cmsprfi_swapprefs, 0)) {
    // A stored block that cannot be accepted is dropped and replaced by defaults, without looking
    // at the older plug-in's slug.
    DisposeHandle(block);
    if ((block = boxprf_makedefaultprefs())) SetUpClass(block, cls);
  }
  if (block) {
    cmsboxprefsrec h{};
    if (!boxprf_getheader(block, &h)) {
      // The count saved with the picture says nothing about this new copy, so it restarts at 1.
      // The class is refreshed too, since the picture may no longer have the stored one.
      h.useCount = 1;
      h.colorClass = cls;
      boxprf_setheader(block, &h);
    }
  }
  ad::adadbox_4641(info, 0);
  return block;
}

// Writes the block to the box and clears the older plug-in's slug, whose profile boxprf_getprefs
// carries over when it first makes a block. A null block changes nothing.
int32_t boxprf_setprefs(int32_t box, Handle block) {
  if (!block) return 0;
  ad::adsdb_1564(block);
  setslug(box, 1, kBoxSlug, block);
  setslug(box, 1, kEfiSlug, nullptr);
  verydirty();
  return 0;
}

// Drops one use and releases the block with the last: a count of 3 becomes 2, while 1 or 0 frees
// it. A block without a readable header returns 0 and is left alone.
int32_t boxprf_freeprefs(Handle block) {
  cmsboxprefsrec h{};
  if (boxprf_getheader(block, &h)) return 0;
  if (h.useCount <= 1) return ad::adsdb_1562(block);
  h.useCount = uint16_t(h.useCount - 1);
  boxprf_setheader(block, &h);
  return 0;
}

namespace {
struct Signature {
  uint32_t s = 0;
  // Each step multiplies the running value, so order matters: adding 0 then 1 gives 2434133, and 1
  // then 0 gives 2446487. Overflow wraps at 32 bits. The added 197 lets even a zero change the
  // result.
  void add(uint32_t v) { s = s * 12355u + v + 197u; }
  void add(const uint8_t* p) {
    add(uint32_t(p[0]));
    for (int k = 1; k <= p[0]; ++k) add(uint32_t(p[k]));
  }
  // Mixes in the profile's stamp and the entry's name, so replacing the profile under the same
  // name still changes the signature. No entry and a missing profile have marks of their own.
  void addEntry(int32_t r) {
    if (!r) {
      add(FourCC("INVL"));
      return;
    }
    cmsrtpcinforec info{};
    rtpc_getinfo(r, &info);
    iccinforec rec{};
    if (info.profile && icc_getprofileinfo(info.profile, &rec))
      add(uint32_t(rec.stamp));
    else
      add(FourCC("MSNG"));
    uint8_t name[256] = {0};
    rtpc_getname(r, 0, name);
    add(name);
  }
};
}  // namespace

// Condenses what decides a picture's displayed colour into one number: class, source profile,
// simulated output and monitor. A result of 0 means that colour management does not apply.
// Changing the order or the marks changes the result for unchanged settings, so stored signatures
// would no longer match.
uint32_t boxprf_calcsignature(Handle doc, Handle box) {
  cmsdocprefsrec dh{};
  cmsboxprefsrec bh{};
  docprf_getheader(doc, &dh);
  if (!doc || boxprf_getheader(box, &bh)) return 0;
  if (!(dh.flags & kCMOn) || !(geteffectivedisplaycorrection(doc, 0) & 4) || !bh.colorClass) return 0;
  if (bh.colorClass == FourCC("VRGB") && !(bh.flags & 1)) return 0;
  if (!allowfiletypeconversion(bh.fileType, bh.colorClass)) return 0;
  Signature s;
  s.add(FourCC("BOXP"));
  s.add(bh.colorClass);
  int32_t kind = 0, r = 0;
  profdesc_get(box, bh.descriptor, &kind, &r);
  // Kind 5 is an embedded profile, identified by its mark alone; clearing the id makes addEntry
  // add its "no entry" mark after it.
  if (kind == 5) {
    s.add(FourCC("EMBD"));
    r = 0;
  } else if (!r) {
    cmscldefrec d{};
    docprf_getclassdefaults(doc, bh.colorClass, &d);
    profdesc_get(doc, d.picture, nullptr, &r);
  }
  s.addEntry(r);
  // Corrections 22 and 23 simulate the composite and the separation output. Any other value, or an
  // empty descriptor, adds the "NSIM" mark instead.
  const uint16_t sim = dh.displayCorrection == 22 ? dh.composite : dh.displayCorrection == 23 ? dh.separation : 0;
  if (sim) {
    int32_t e = 0;
    profdesc_get(doc, sim, nullptr, &e);
    s.addEntry(e);
  } else {
    s.add(FourCC("NSIM"));
  }
  int32_t monitor = 0;
  profdesc_get(doc, dh.monitor, nullptr, &monitor);
  s.addEntry(monitor);
  return s.s;
}

int32_t compare_picture_callback(void* record) {
  auto* r = static_cast<uint8_t*>(record);
  // Byte 16 is the difference mark; if it is already set there is nothing left to compare.
  if (r[16]) return 0;
  int32_t a = 0, b = 0;
  std::memcpy(&a, r + 8, 4);
  std::memcpy(&b, r + 12, 4);
  Handle ha = boxprf_getprefs(a, 1), hb = boxprf_getprefs(b, 1);
  cmsboxprefsrec x{}, y{};
  // Without a block on either side there is nothing to show they match.
  const bool same = ha && hb && !boxprf_getheader(ha, &x) && !boxprf_getheader(hb, &y) && x.signature == y.signature &&
                    x.intent == y.intent && x.colorClass == y.colorClass && x.flags == y.flags;
  // Both blocks are released before either result is returned, and one may be null when the other
  // is not.
  if (ha) boxprf_freeprefs(ha);
  if (hb) boxprf_freeprefs(hb);
  if (same) return 0;
  r[16] = 1;
  return int32_t(0x5600040B);
}

// Builds the display bits from the header: 2 for active management, 4 for a correction above 20,
// then 8 or 0x10 for the simulated output. Correction 22 gives 14 and 23 gives 22; management off,
// too few colours or an unsuitable monitor gives 0.
int32_t getdisplayflags(const cmsdocprefsrec* h) {
  if (!h || !(h->flags & kCMOn) || (h->flags & (kFewColors | kMonitorUnsuitable))) return 0;
  int32_t f = 2;
  if (h->displayCorrection > 20) f |= 4;
  if ((f & 4) && h->displayCorrection == 22) f |= 8;
  if ((f & 4) && h->displayCorrection == 23) f |= 0x10;
  return f;
}

bool thousands_of_colors() {
  GDHandle device = GetGDevice();
  return device && *device && (*device)->gdPMap && *(*device)->gdPMap && (*(*device)->gdPMap)->pixelSize > 8;
}

// With 0 this only reads the current flags. Bit 1 of the request rechecks the screen depth and bit
// 2 the monitor profile, and the header is then written back.
int32_t geteffectivedisplaycorrection(Handle prefs, int32_t what) {
  cmsdocprefsrec h{};
  docprf_getheader(prefs, &h);
  const int32_t before = getdisplayflags(&h);
  if (!what) return before;
  if (what & 1) {
    if (thousands_of_colors())
      h.flags &= ~kFewColors;
    else
      h.flags |= kFewColors;
  }
  if (what & 2) {
    int32_t kind = 0, r = 0;
    profdesc_get(prefs, h.monitor, &kind, &r);
    if (r && rtpc_suitablefor(r, 103, FourCC("VRGB")))
      h.flags &= ~kMonitorUnsuitable;
    else
      h.flags |= kMonitorUnsuitable;
  }
  const int32_t after = getdisplayflags(&h);
  docprf_setheader(prefs, &h);
  // getdisplayflags leaves bit 1 unused, so it can report a change here. If flags of 6 drop to 0,
  // the result is 1.
  return after | (after != before ? 1 : 0);
}

// Returns 0 when conversion is ruled out and -1 when the class is unknown, so a plain nonzero test
// also accepts the unknown case. The file type is tested first, so EPS and PDF get an answer
// without a class.
int32_t allowfiletypeconversion(uint32_t fileType, uint32_t colorClass) {
  if (fileType == FourCC("EPSF") || fileType == FourCC("EPSP")) return 0;
  if (fileType == FourCC("PDF ") || fileType == (uint32_t(FourCC("WMF ")) & 0xFFFFFF00u)) return 1;
  if (!colorClass) return -1;
  if (colorClass == FourCC("VGRY") || !ad::adcc_239(colorClass) || !ad::adcc_254(colorClass, 2)) return 0;
  if (ad::adcc_254(colorClass, 1)) return 1;
  if (colorClass != FourCC("VRGB")) return 3;
  return ad::adbitmap_183(fileType) ? 3 : 2;
}

namespace {

// Flag 2 unless the host prints the class's colours through an ink model.
bool ManagedByDefault(OSType cls) {
  if (ad::adcc_265(cls)) return false;
  if (!ad::adcc_266(cls)) return true;
  for (OSType f = ad::adcc_246(); f; f = ad::adcc_247(f))
    if (ad::adcc_265(f) && ad::adcc_301(cls, f)) return false;
  return true;
}

void NewClassDefaults(Handle prefs, OSType cls) {
  cmscldefrec e{};
  e.colorClass = cls;
  e.flags = 1;
  if (ManagedByDefault(cls)) e.flags |= 2;
  if (ad::adcc_261(cls)) {
    int32_t iter = 0;
    // Solid and picture each keep the first suitable profile, so they may come from different
    // spaces. Only the first profile of each space is tried, and the search ends once both are
    // set.
    for (OSType space = spas_getfirsticc4cc(cls, &iter); space && !(e.solid && e.picture);
         space = spas_getnexticc4cc(&iter)) {
      const int32_t rtpc = rtpc_lookupbyiccprofid(icc_getfirstprofilebytype(0, space));
      if (!e.solid && rtpc_suitablefor(rtpc, 101, cls)) e.solid = profdesc_new(prefs, 4, rtpc);
      if (!e.picture && rtpc_suitablefor(rtpc, 102, cls)) e.picture = profdesc_new(prefs, 4, rtpc);
    }
    // A class that takes profiles still gets a descriptor when none was suitable, so later code
    // has an item to change.
    if (!e.solid) e.solid = profdesc_new(prefs, 1, 0);
    if (!e.picture) e.picture = profdesc_new(prefs, 1, 0);
  }
  docprf_setclassdefaults(prefs, cls, &e);
}

}  // namespace

int32_t updatecurrentcolorclasses(Handle prefs) {
  const int32_t stored = docprf_getclassdefaultscount(prefs);
  int32_t gone = 0;
  for (int32_t k = 0; k < stored; ++k) {
    cmscldefrec e{};
    if (docprf_getclassdefaultsbyindex(prefs, k, &e) == 0 && !ad::adcc_239(e.colorClass)) ++gone;
  }
  // Classes the host no longer has are counted but not removed. With 10 stored, 2 of them gone and
  // 9 in the host, 9 + 2 exceeds 10, so at least one class still needs defaults.
  if (ad::adcc_245() + gone > stored) {
    for (OSType cls = ad::adcc_246(); cls; cls = ad::adcc_247(cls)) {
      cmscldefrec e{};
      if (!docprf_getclassdefaults(prefs, cls, &e)) NewClassDefaults(prefs, cls);
    }
  }
  // The maker's own Lab and XYZ profiles are the sources of those classes.
  for (auto [cls, space] : {std::pair{FourCC("VLAB"), FourCC("Lab ")}, {FourCC("VXYZ"), FourCC("XYZ ")}}) {
    for (uint16_t id = icc_getfirstprofilebytype(FourCC("spac"), space); id;
         id = icc_getnextprofilebytype(id, FourCC("spac"), space)) {
      iccinforec info{};
      if (!icc_getprofileinfo(id, &info) || !(info.flags & kICCMakers)) continue;
      cmscldefrec e{};
      docprf_getclassdefaults(prefs, cls, &e);
      if (const int32_t rtpc = rtpc_lookupbyiccprofid(id)) {
        // An existing descriptor is changed in place and a missing one is created, so both uses of
        // the class end up with the same profile.
        for (uint16_t* d : {&e.solid, &e.picture}) {
          if (*d)
            profdesc_set(prefs, *d, 4, rtpc);
          else
            *d = profdesc_new(prefs, 4, rtpc);
        }
      }
      docprf_setclassdefaults(prefs, cls, &e);
      // Only the first profile carrying the maker's flag is used.
      break;
    }
  }
  return 0;
}
