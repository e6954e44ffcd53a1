// The stand-in of the Kodak colour library, over lcms2. A profile is its
// bytes opened by lcms2; a transform from SpXformGet names one profile and
// its part in a chain; SpCombineXforms joins them into one lcms2 chain,
// built for the layouts SpEvaluate meets.
#include <lcms2.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "kodak/KodakSp.h"

namespace {

// What an SpProfile handle points to. It owns the lcms2 handle until SpProfileFree, while single
// transforms only borrow it.
struct Profile {
  cmsHPROFILE h;
};

// One type serves both kinds of SpXform, and combined says which fields count. A single transform
// borrows its profile, which must therefore live until SpCombineXforms has copied it; a combined
// one owns every handle in chain.
struct Xform {
  bool combined = false;
  // A single transform: its profile, intent and selector.
  Profile* profile = nullptr;
  int32_t intent = 0, selector = 0;
  // A combined one: the chain.
  std::vector<cmsHPROFILE> chain;
  // Runs parallel to chain, one lcms2 intent (0 to 3) for each profile.
  std::vector<cmsUInt32Number> intents;
  // The lcms2 transforms by source and destination format, each made when SpEvaluate first meets
  // that pair.
  std::map<std::pair<cmsUInt32Number, cmsUInt32Number>, cmsHTRANSFORM> built;
  // For a single transform both containers are empty, so its borrowed profile stays open.
  ~Xform() {
    for (auto& [k, t] : built) cmsDeleteTransform(t);
    for (cmsHPROFILE p : chain) cmsCloseProfile(p);
  }
};

int32_t gCallers = 0;

// Both loaders end here. The result is nulled before the checks, so a refused profile leaves no
// stale handle behind.
SpStatus Load(const void* data, size_t size, SpProfile* out) {
  if (!out) return SpStatBadParameter;
  *out = nullptr;
  // The size test comes first so that the signature at bytes 36 to 39 is read only when the data
  // reaches that far.
  if (size < 132 || std::memcmp(static_cast<const char*>(data) + 36, "acsp", 4)) return SpStatBadProfile;
  // lcms2 copies the block it opens for reading, so the caller's bytes may go once this returns.
  cmsHPROFILE h = cmsOpenProfileFromMem(data, cmsUInt32Number(size));
  if (!h) return SpStatBadProfile;
  *out = new Profile{h};
  return 0;
}

// The lcms2 format of a layout: interleaved channels of 1 or 2 bytes.
bool FormatOf(const SpPixelLayout& l, cmsColorSpaceSignature space, cmsUInt32Number* fmt, cmsUInt32Number* bytes) {
  const int b = l.kind == SpLayoutPixels8 ? 1 : l.kind == SpLayoutColours16 ? 2 : 0;
  if (!b || l.channels < 1 || l.channels > 8 || cmsChannelsOf(space) != cmsUInt32Number(l.channels)) return false;
  // A pixel may be wider than its channels, and the surplus counts as extra samples: 8-bit RGB
  // with a pixelStep of 4 gives 4 / 1 - 3 = 1. The step must be whole samples for that division.
  if (l.width < 0 || l.height < 0 || l.pixelStep < b * l.channels || l.pixelStep % b) return false;
  // Only channel[0] is handed to lcms2, so the others must follow it in order: 16-bit RGB at p, p
  // + 2 and p + 4. Planar or reversed channels are refused.
  for (int i = 0; i < l.channels; ++i)
    if (!l.channel[i] || static_cast<char*>(l.channel[i]) != static_cast<char*>(l.channel[0]) + i * b) return false;
  *fmt = COLORSPACE_SH(_cmsLCMScolorSpace(space)) | CHANNELS_SH(l.channels) | BYTES_SH(b) |
         EXTRA_SH(l.pixelStep / b - l.channels);
  *bytes = cmsUInt32Number(b);
  return true;
}

}  // namespace

extern "C" {

// Ids count up from 1, because the other entries take 0 as no caller.
SpStatus SpInitialize(SpCallerId* caller, void*, void*) {
  if (!caller) return SpStatBadParameter;
  *caller = ++gCallers;
  return 0;
}

// Clears only the caller's id; profiles and transforms stay alive and are freed by their own
// calls.
SpStatus SpTerminate(SpCallerId* caller) {
  if (!caller || !*caller) return SpStatBadParameter;
  *caller = 0;
  return 0;
}

SpStatus SpProfileLoadProfile(SpCallerId caller, const char* name, const SpFileProps* props, SpProfile* profile) {
  if (!caller || !name || !props || !profile) return SpStatBadParameter;
  Str255 p;
  cl::PSet(p, name);
  FSSpec spec{};
  if (FSMakeFSSpec(props->vRefNum, props->dirID, p, &spec)) return SpStatFileNotFound;
  std::ifstream f(cl::PosixPath(spec), std::ios::binary);
  if (!f) return SpStatFileNotFound;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return Load(bytes.data(), bytes.size(), profile);
}

// The buffer holds a whole profile; its size is the header's first word.
SpStatus SpProfileLoadFromBuffer(SpCallerId caller, const void* buffer, SpProfile* profile) {
  if (!caller || !buffer || !profile) return SpStatBadParameter;
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  // The size is big-endian whatever the host's order: bytes 00 00 02 30 give 560.
  const size_t size = size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3];
  return Load(buffer, size, profile);
}

// Nulls the caller's handle, so a second call through the same variable answers
// SpStatBadParameter. Combined transforms are unaffected, as they hold copies.
SpStatus SpProfileFree(SpProfile* profile) {
  if (!profile || !*profile) return SpStatBadParameter;
  Profile* p = static_cast<Profile*>(*profile);
  cmsCloseProfile(p->h);
  delete p;
  *profile = nullptr;
  return 0;
}

// Intents: 0 the profile's own, 1 to 4 the ICC intents plus 1.
SpStatus SpXformGet(SpProfile profile, int32_t intent, int32_t selector, SpXform* xform) {
  if (!profile || !xform || intent < 0 || intent > 4) return SpStatBadParameter;
  if (selector != SpSelectDeviceToPCS && selector != SpSelectPCSToDevice && selector != SpSelectMiddle)
    return SpStatBadParameter;
  auto* x = new Xform;
  x->profile = static_cast<Profile*>(profile);
  // Maps to lcms2's numbering: 2 becomes 1, and 0 takes the intent in the profile's header, masked
  // to 0 to 3.
  x->intent = intent ? intent - 1 : int32_t(cmsGetHeaderRenderingIntent(x->profile->h) & 3);
  x->selector = selector;
  *xform = x;
  return 0;
}

SpStatus SpXformFree(SpXform* xform) {
  if (!xform || !*xform) return SpStatBadParameter;
  delete static_cast<Xform*>(*xform);
  *xform = nullptr;
  return 0;
}

// Takes two parts, or three with a middle one. Ownership of the parts stays with the caller.
SpStatus SpCombineXforms(int32_t count, SpXform* xforms, SpXform* result, int32_t* failed, void*, void*) {
  if (!xforms || !result || count < 2 || count > 3) return SpStatBadParameter;
  *result = nullptr;
  // Held by a unique_ptr until the end, so that an early return closes the profiles already in the
  // chain.
  auto x = std::make_unique<Xform>();
  x->combined = true;
  for (int32_t i = 0; i < count; ++i) {
    const Xform* part = static_cast<const Xform*>(xforms[i]);
    // The place decides the selector: first device to PCS, last PCS to device, and between them,
    // with a count of 3, the middle one.
    const int32_t want = i == 0 ? SpSelectDeviceToPCS : i == count - 1 ? SpSelectPCSToDevice : SpSelectMiddle;
    if (!part || part->combined || part->selector != want) {
      if (failed) *failed = i;
      return SpStatCannotCombine;
    }
    // The chain keeps its own copy: the parts may be freed first.
    cmsUInt32Number size = 0;
    // With no buffer, this first call only reports the size needed.
    cmsSaveProfileToMem(part->profile->h, nullptr, &size);
    std::vector<char> bytes(size);
    if (!size || !cmsSaveProfileToMem(part->profile->h, bytes.data(), &size)) return SpStatNoMemory;
    cmsHPROFILE h = cmsOpenProfileFromMem(bytes.data(), size);
    if (!h) return SpStatBadProfile;
    x->chain.push_back(h);
    x->intents.push_back(cmsUInt32Number(part->intent));
    // The middle transform goes from the connection space through the
    // simulated device and back, at its own intent: the profile as output,
    // then again as input.
    if (want == SpSelectMiddle) {
      // A second handle is opened because the destructor closes each chain entry once. Three parts
      // thus make four profiles: source, simulated device twice, destination.
      cmsHPROFILE back = cmsOpenProfileFromMem(bytes.data(), size);
      if (!back) return SpStatBadProfile;
      x->chain.push_back(back);
      x->intents.push_back(cmsUInt32Number(part->intent));
    }
  }
  *result = x.release();
  return 0;
}

SpStatus SpEvaluate(SpXform xform, SpPixelLayout* source, SpPixelLayout* destination, void*, void*) {
  Xform* x = static_cast<Xform*>(xform);
  if (!x || !x->combined || !source || !destination) return SpStatBadParameter;
  cmsUInt32Number in = 0, out = 0, bi = 0, bo = 0;
  // The source must fit the first profile's colour space and the destination the last one's, with
  // equal width and height.
  if (!FormatOf(*source, cmsGetColorSpace(x->chain.front()), &in, &bi) ||
      !FormatOf(*destination, cmsGetColorSpace(x->chain.back()), &out, &bo) || source->width != destination->width ||
      source->height != destination->height)
    return SpStatBadLayout;
  // A new pair starts as a null entry, filled below through this reference. The source kind, which
  // sets the flags, needs no place in the key: it fixes the sample size, which is part of the
  // format.
  cmsHTRANSFORM& t = x->built[{in, out}];
  if (!t) {
    const size_t n = x->chain.size();
    // One entry per profile in the chain: no black point compensation requested, and full
    // adaptation.
    std::vector<cmsBool> bpc(n, FALSE);
    std::vector<cmsFloat64Number> adaptation(n, 1.0);
    // Colour lists are evaluated through the pipeline as built.
    t = cmsCreateExtendedTransform(nullptr, cmsUInt32Number(n), x->chain.data(), bpc.data(), x->intents.data(),
                                   adaptation.data(), nullptr, 0, in, out,
                                   source->kind == SpLayoutColours16 ? cmsFLAGS_NOOPTIMIZE : 0);
    if (!t) {
      // Drops the null entry, so that the destructor never deletes a null transform.
      x->built.erase({in, out});
      return SpStatNoTransform;
    }
  }
  // A single line needs no line step, so 0 is accepted there.
  if (source->height > 1 && (!source->lineStep || !destination->lineStep)) return SpStatBadLayout;
  cmsDoTransformLineStride(t, source->channel[0], destination->channel[0], cmsUInt32Number(source->width),
                           cmsUInt32Number(source->height), cmsUInt32Number(source->lineStep),
                           cmsUInt32Number(destination->lineStep), 0, 0);
  return 0;
}

SpStatus SpGetErrorText(SpStatus error, int32_t size, char* text) {
  if (!text || size < 1) return SpStatBadParameter;
  const std::string s = "Kodak error " + std::to_string(error);
  // Copies at most size - 1 characters, and the next line ends a text that was cut: size 8 gives
  // "Kodak e".
  std::strncpy(text, s.c_str(), size_t(size) - 1);
  text[size - 1] = 0;
  return 0;
}

#ifndef KODAK_LACKS_GETINFO
// Either pointer may be null when the caller wants just the other number. Defining
// KODAK_LACKS_GETINFO builds the library without this entry.
SpStatus SpGetInfo(int32_t* version, int32_t* release) {
  if (version) *version = 2;
  if (release) *release = 1;
  return 0;
}
#endif

}  // extern "C"
