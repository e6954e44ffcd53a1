/*
 * Lists the ICC profiles found in a set of folders, opens profiles from a file or a handle, and
 * matches colours and bitmaps through lcms2. An open profile keeps its bytes as read beside a
 * header decoded to native fields; the two are merged only when a colour world is built. Building
 * a world opens its own lcms2 handles for the chain and makes the transform for single colours.
 * Matching then takes transforms from the world's cache by pixel format, adding those it lacks.
 */
#include "carbonlite/ColorSync.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "carbonlite/TextUtils.h"

namespace {
std::vector<std::string>& Folders() {
  static std::vector<std::string> folders;
  return folders;
}
// Goes up each time the folders are set, so a caller holding an older seed is given the profiles
// again. It starts at 1, so a caller's first seed of 0 does not match.
uint32_t gSeed = 1;

struct Profile {
  FSSpec spec;
  uint8_t header[128];
  std::string name;
};

// Reads the folders afresh at each call. Folders keep the order they were set in, and files are
// sorted within each, since a directory listing has no order of its own. Folders or files that
// cannot be resolved are passed over.
std::vector<Profile> Profiles() {
  std::vector<Profile> out;
  for (const std::string& hfs : Folders()) {
    Str255 p;
    cl::PSet(p, hfs);
    FSSpec folder{};
    if (FSMakeFSSpec(0, 0, p, &folder)) continue;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // With ec given, a folder that cannot be opened lists as empty instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(cl::PosixPath(folder), ec))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
      Profile pr{};
      std::ifstream in(f, std::ios::binary);
      // An ICC profile has "acsp" at byte 36 of its 128-byte header; a file too short for the
      // header fails the read first.
      if (!in.read(reinterpret_cast<char*>(pr.header), sizeof pr.header) || std::memcmp(pr.header + 36, "acsp", 4))
        continue;
      if (cl::SpecFromPosix(f.string(), &pr.spec)) continue;
      pr.name = f.filename().string();
      out.push_back(pr);
    }
  }
  return out;
}
}  // namespace

// The count is set before any early return, so a call without proc serves to count the profiles. A
// seed equal to the current one skips the callbacks, and a nonzero result from proc ends the pass
// and is returned.
CMError CMIterateColorSyncFolder(CMProfileIterateUPP proc, uint32_t* seed, uint32_t* count, void* refCon) {
  const std::vector<Profile> profiles = Profiles();
  if (count) *count = uint32_t(profiles.size());
  if (!proc) return 0;
  if (seed && *seed == gSeed) return 0;
  if (seed) *seed = gSeed;
  for (const Profile& pr : profiles) {
    CMProfileIterateData d{};
    d.dataVersion = 0x00020000;
    std::memcpy(d.header, pr.header, sizeof d.header);
    cl::PSet(d.name, pr.name);
    d.location.locType = cmFileBasedProfile;
    d.location.u.fileLoc.spec = pr.spec;
    if (OSErr e = proc(&d, refCon)) return e;
  }
  return 0;
}

namespace {
OSType gPreferredCMM = 0;
}  // namespace

CMError CMGetPreferredCMM(OSType* cmmType, Boolean* preferredCMMNotFound) {
  if (cmmType) *cmmType = gPreferredCMM;
  if (preferredCMMNotFound) *preferredCMMNotFound = false;
  return 0;
}

namespace cl::test {
void SetPreferredCMM(OSType cmm) { gPreferredCMM = cmm; }

void SetColorSyncFolders(const std::vector<std::string>& hfsPaths) {
  Folders() = hfsPaths;
  ++gSeed;
}
}  // namespace cl::test

// Profiles and colour worlds over lcms2.
#include <lcms2.h>

#include <map>
#include <memory>

#include "carbonlite/MacMemory.h"

struct OpaqueCMProfileRef {
  std::vector<uint8_t> data;  // the profile as read, its header as stored
  CMProfileLocation location;
  CM2Header header;  // native; written over data's header for a build
};

// Owns its lcms2 profiles and transforms, so a build that stops part way frees what it had opened.
// The entries of intents pair with those of profiles by index.
struct OpaqueCMWorldRef {
  std::vector<cmsHPROFILE> profiles;
  std::vector<cmsUInt32Number> intents;
  cmsColorSpaceSignature in, out;
  std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, cmsHTRANSFORM> transforms;  // by formats
  ~OpaqueCMWorldRef() {
    for (auto& [k, t] : transforms) cmsDeleteTransform(t);
    for (cmsHPROFILE p : profiles) cmsCloseProfile(p);
  }
};

namespace {
// ICC numbers are big-endian whatever the host: bytes 00 00 02 0C give 524.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

// The header's 32-bit fields in order (dateTime and reserved are bytes).
constexpr int kWordsBefore = 6, kWordsAfter = 13;

// Walks the fields from size and from CS2profileSignature as arrays, so they must lie in the
// struct in the file's order without gaps. The date's bytes are copied unswapped; EncodeHeader
// must mirror any change here.
void DecodeHeader(const uint8_t* b, CM2Header* h) {
  uint32_t* w = &h->size;
  for (int i = 0; i < kWordsBefore; ++i) w[i] = Get32(b + 4 * i);
  std::memcpy(h->dateTime, b + 24, 12);
  uint32_t* v = &h->CS2profileSignature;
  for (int i = 0; i < kWordsAfter; ++i) v[i] = Get32(b + 36 + 4 * i);
  std::memcpy(h->reserved, b + 84, 44);
}
void EncodeHeader(const CM2Header& h, uint8_t* b) {
  const uint32_t* w = &h.size;
  for (int i = 0; i < kWordsBefore; ++i) Put32(b + 4 * i, w[i]);
  std::memcpy(b + 24, h.dateTime, 12);
  const uint32_t* v = &h.CS2profileSignature;
  for (int i = 0; i < kWordsAfter; ++i) Put32(b + 36 + 4 * i, v[i]);
  std::memcpy(b + 84, h.reserved, 44);
}

bool ReadLocation(const CMProfileLocation& loc, std::vector<uint8_t>* out) {
  if (loc.locType == cmHandleBasedProfile) {
    Handle h = loc.u.handleLoc.h;
    if (!h || !*h) return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*h);
    // A copy, so the handle may move or be disposed of afterwards.
    out->assign(p, p + GetHandleSize(h));
    return true;
  }
  if (loc.locType == cmFileBasedProfile) {
    std::ifstream f(cl::PosixPath(loc.u.fileLoc.spec), std::ios::binary);
    if (!f) return false;
    // An empty file still succeeds here; the size check in CMOpenProfile turns it away.
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
  }
  return false;
}

// The lcms2 format of n channels of the given bytes in a pixel of step bytes.
cmsUInt32Number Format(int pixelType, int n, int bytes, int stepBytes) {
  // What the channels do not fill is counted as extra samples for lcms2 to step over: three
  // one-byte channels in a four-byte pixel give 4 / 1 - 3 = 1.
  return COLORSPACE_SH(pixelType) | CHANNELS_SH(n) | BYTES_SH(bytes) | EXTRA_SH(stepBytes / bytes - n);
}

// Colours are few: their pipeline is evaluated as built, without the
// precalculated grid that bitmaps are matched through.
cmsHTRANSFORM TransformFor(CMWorldRef w, cmsUInt32Number inFmt, cmsUInt32Number outFmt, bool exact) {
  auto it = w->transforms.find({inFmt, outFmt});
  if (it != w->transforms.end()) return it->second;
  const size_t n = w->profiles.size();
  // lcms2 wants one entry per profile in each array. Black point compensation is off, and 1.0
  // means full adaptation to the white point, which counts for the absolute intent.
  std::vector<cmsBool> bpc(n, FALSE);
  std::vector<cmsFloat64Number> adaptation(n, 1.0);
  cmsHTRANSFORM t = cmsCreateExtendedTransform(nullptr, cmsUInt32Number(n), w->profiles.data(), bpc.data(),
                                               w->intents.data(), adaptation.data(), nullptr, 0, inFmt, outFmt, exact ? cmsFLAGS_NOOPTIMIZE : 0);
  // A failure is not cached, so a later call tries again.
  if (t) w->transforms[{inFmt, outFmt}] = t;
  return t;
}

// The format of a CMColor of the space's channels.
cmsUInt32Number ColourFormat(cmsColorSpaceSignature s) {
  const int n = int(cmsChannelsOf(s));
  // A colour takes 8 bytes: up to four two-byte channels, or up to eight of one byte. Three
  // channels leave 8 / 2 - 3 = 1 extra, six leave 8 / 1 - 6 = 2. Above eight the extra would be
  // negative, so the world's builder checks the channel count before calling this.
  return n > 4 ? Format(_cmsLCMScolorSpace(s), n, 1, 8) : Format(_cmsLCMScolorSpace(s), n, 2, 8);
}

// A bitmap space's pixel type and channels; false for one not matched.
bool SpaceFormat(uint32_t space, int* type, int* n) {
  // Only the low byte picks the case. The multichannel spaces run in step with lcms2's types:
  // cmMCFiveSpace + 2 gives 7 channels and PT_MCH5 + 2.
  switch (space & 0xFF) {
    case cmRGBSpace: *type = PT_RGB, *n = 3; return true;
    case cmCMYKSpace: *type = PT_CMYK, *n = 4; return true;
    case cmLABSpace: *type = PT_Lab, *n = 3; return true;
    case cmGraySpace: *type = PT_GRAY, *n = 1; return true;
    default:
      if ((space & 0xFF) >= cmMCFiveSpace && (space & 0xFF) <= cmMCEightSpace) {
        *n = int(space & 0xFF) - cmMCFiveSpace + 5;
        *type = PT_MCH5 + (*n - 5);
        return true;
      }
      return false;
  }
}
}  // namespace

CMError CMOpenProfile(CMProfileRef* prof, const CMProfileLocation* location) {
  if (!prof || !location) return cmParamErr;
  *prof = nullptr;
  auto p = std::make_unique<OpaqueCMProfileRef>();
  if (!ReadLocation(*location, &p->data)) return cmProfileError;
  // 132 bytes are the header and the four-byte tag count after it.
  if (p->data.size() < 132 || std::memcmp(p->data.data() + 36, "acsp", 4)) return cmProfileError;
  // Opened only to learn whether lcms2 accepts the bytes; a world opens them again for itself.
  cmsHPROFILE h = cmsOpenProfileFromMem(p->data.data(), cmsUInt32Number(p->data.size()));
  if (!h) return cmProfileError;
  cmsCloseProfile(h);
  p->location = *location;
  DecodeHeader(p->data.data(), &p->header);
  *prof = p.release();
  return 0;
}

CMError CMCloseProfile(CMProfileRef prof) {
  if (!prof) return cmParamErr;
  // Worlds already built from this profile hold their own handles and go on working.
  delete prof;
  return 0;
}

CMError CMGetProfileLocation(CMProfileRef prof, CMProfileLocation* location) {
  if (!prof || !location) return cmParamErr;
  *location = prof->location;
  return 0;
}

CMError CMGetProfileHeader(CMProfileRef prof, CM2Header* header) {
  if (!prof || !header) return cmParamErr;
  *header = prof->header;
  return 0;
}

CMError CMSetProfileHeader(CMProfileRef prof, const CM2Header* header) {
  if (!prof || !header) return cmParamErr;
  // Changes the native header alone, without checking it. Worlds built later see it; those already
  // built do not.
  prof->header = *header;
  return 0;
}

namespace {
void (*gConcatWatch)(uint16_t, const CM2Header&) = nullptr;
}  // namespace

void cl::test::OnConcatColorWorld(void (*watch)(uint16_t, const CM2Header&)) { gConcatWatch = watch; }

CMError CWConcatColorWorld(CMWorldRef* world, CMConcatProfileSet* set) {
  if (!world) return cmParamErr;
  *world = nullptr;
  // keyIndex is checked for range but has no other effect on the chain.
  if (!set || set->count < 1 || set->keyIndex >= set->count) return cmParamErr;
  auto w = std::make_unique<OpaqueCMWorldRef>();
  for (uint16_t i = 0; i < set->count; ++i) {
    CMProfileRef p = set->profileSet[i];
    if (!p) return cmParamErr;
    if (gConcatWatch) gConcatWatch(i, p->header);
    // The edited header goes over a copy, leaving the profile's data as read. lcms2 copies memory
    // it opens for reading, so bytes need not outlive this turn of the loop.
    std::vector<uint8_t> bytes = p->data;
    EncodeHeader(p->header, bytes.data());
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    if (!h) return cmProfileError;
    // The intent is in the low 16 bits, held to the last ICC intent: 0x00010001 gives 1, and 9
    // gives 3.
    const cmsUInt32Number intent =
        std::min<cmsUInt32Number>(p->header.renderingIntent & 0xFFFF, INTENT_ABSOLUTE_COLORIMETRIC);
    w->profiles.push_back(h);
    w->intents.push_back(intent);
    // A device profile inside the chain (a proofing chain's simulated
    // device) is left as its output and entered again as its input, with
    // its own intent both ways: lcms2 joins no output profile to the next
    // profile's input otherwise.
    const cmsProfileClassSignature kind = cmsGetDeviceClass(h);
    // For profiles A, B, C with B a device, lcms2 gets A, B, B, C, so the world may hold more
    // profiles than set->count.
    if (i > 0 && i + 1 < set->count && kind != cmsSigLinkClass && kind != cmsSigAbstractClass) {
      cmsHPROFILE again = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
      if (!again) return cmProfileError;
      w->profiles.push_back(again);
      w->intents.push_back(intent);
    }
  }
  // The first profile's data side in, the last one's out (its PCS when the chain ends on an abstract or link).
  w->in = cmsGetColorSpace(w->profiles.front());
  cmsHPROFILE last = w->profiles.back();
  // A device link keeps its output space in the PCS field, so that field is read for it.
  w->out = set->count > 1 && cmsGetDeviceClass(last) != cmsSigLinkClass ? cmsGetColorSpace(last) : cmsGetPCS(last);
  // One profile alone converts nothing unless it is a link, which holds both ends.
  if (set->count == 1 && cmsGetDeviceClass(last) != cmsSigLinkClass) return cmCantConcatenateError;
  // Built now, so that a chain lcms2 cannot join fails here.
  if (cmsChannelsOf(w->in) > 8 || cmsChannelsOf(w->out) > 8 ||
      !TransformFor(w.get(), ColourFormat(w->in), ColourFormat(w->out), true))
    return cmCantConcatenateError;
  *world = w.release();
  return 0;
}

// Null does nothing, as delete ignores it.
void CWDisposeColorWorld(CMWorldRef world) { delete world; }

CMError CWMatchColors(CMWorldRef world, CMColor* colors, uint32_t count) {
  if (!world || (!colors && count)) return cmParamErr;
  cmsHTRANSFORM t = TransformFor(world, ColourFormat(world->in), ColourFormat(world->out), true);
  if (!t) return cmMethodError;
  // The results overwrite colors, so the input is read from a copy.
  std::vector<CMColor> in(colors, colors + count);
  cmsDoTransform(t, in.data(), colors, count);
  return 0;
}

CMError CWMatchBitmap(CMWorldRef world, CMBitmap* bitmap, void*, void*, CMBitmap* matched) {
  if (!world || !bitmap || !matched || !bitmap->image || !matched->image) return cmParamErr;
  int ti = 0, ni = 0, to = 0, no = 0;
  if (!SpaceFormat(bitmap->space, &ti, &ni) || !SpaceFormat(matched->space, &to, &no)) return cmMethodError;
  // Only channel counts are compared here. A Lab bitmap for an RGB world passes with 3, and lcms2
  // then refuses the format when the transform is made.
  if (cmsChannelsOf(world->in) != cmsUInt32Number(ni) || cmsChannelsOf(world->out) != cmsUInt32Number(no))
    return cmMethodError;
  const int bi = bitmap->pixelSize / 8, bo = matched->pixelSize / 8;
  // RGB at 32 bits gives bi = 4 for 3 channels; at 16 bits bi = 2 is too small and is refused. A
  // 100-pixel row at bi = 4 needs rowBytes of at least 400, worked out in 64 bits so that a great
  // width cannot wrap.
  if (bitmap->pixelSize % 8 || matched->pixelSize % 8 || bi < ni || bo < no || bitmap->width != matched->width ||
      bitmap->height != matched->height || bitmap->width < 0 || bitmap->height < 0 ||
      int64_t(bitmap->rowBytes) < int64_t(bitmap->width) * bi || int64_t(matched->rowBytes) < int64_t(matched->width) * bo)
    return cmParamErr;
  cmsHTRANSFORM t = TransformFor(world, Format(ti, ni, 1, bi), Format(to, no, 1, bo), false);
  if (!t) return cmMethodError;
  // The row strides let rows carry padding, different in each bitmap. The two zeros are plane
  // strides, which interleaved pixels do not use.
  cmsDoTransformLineStride(t, bitmap->image, matched->image, cmsUInt32Number(bitmap->width),
                           cmsUInt32Number(bitmap->height), cmsUInt32Number(bitmap->rowBytes),
                           cmsUInt32Number(matched->rowBytes), 0, 0);
  return 0;
}
