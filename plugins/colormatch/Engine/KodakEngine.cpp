// The Kodak engine: the library bound by name from inside the plug-in's
// bundle, profiles loaded from files or memory, transforms combined from
// each profile's part of the chain, errors shown to the user as they happen.
#include <cstring>
#include <utility>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Engine.h"
#include "kodak/KodakSp.h"
#include "colormatch/Profiles.h"
#include "glue/HostFunctions.h"

bool cx_eightbitpacking(s_cxpixmap* pm, cxpackingrec* eight, bool needSpace);
bool cx_destinationpacking(s_cxpixmap* pm, const cxpackingrec& eight, cxpackingrec* out);
void cx_finishpixmap(s_cxpixmap* pm, const cxpackingrec& from, const cxpackingrec& to);

// Given by address to SpInitialize and SpTerminate, and by value to the two profile loading calls.
int32_t callerid = 0;

namespace {

// These stay null until GetFunctionPointersFromKodakCFMLib looks them up by name, which is why
// several operations test their pointer first.
SpEvaluate_t SpEvaluate;
SpCombineXforms_t SpCombineXforms;
SpXformGet_t SpXformGet;
SpProfileFree_t SpProfileFree;
SpXformFree_t SpXformFree;
SpProfileLoadFromBuffer_t SpProfileLoadFromBuffer;
SpTerminate_t SpTerminate;
SpGetErrorText_t SpGetErrorText;
SpInitialize_t SpInitialize;
SpProfileLoadProfile_t SpProfileLoadProfile;
SpGetInfo_t SpGetInfo;

CFBundleRef gKodakBundle = nullptr;

// A record belongs to this table from kodakcms_newx1 until kodakcms_disposex1 takes it out;
// combined transforms live in gXforms in the same way.
EngineRefs<kodakprofilerec> gRecords;
EngineRefs<void> gXforms;

// The error reported, then handed on.
SpStatus Checked(SpStatus e) {
  // Success may be passed too, since kodakerr returns at once on 0. The library's own status is
  // returned, not the result of the alert.
  kodakerr(e);
  return e;
}

}  // namespace

int32_t GetFunctionPointersFromKodakCFMLib() {
  // A second call finds the bundle and succeeds without loading again. After a failure
  // gKodakBundle is still null, so a later call tries afresh.
  if (gKodakBundle) return 0;
  CFBundleRef main = CFBundleGetMainBundle();
  if (!main) return -1;
  CFURLRef mainURL = CFBundleCopyBundleURL(main);
  if (!mainURL) return -1;
  CFURLRef url = CFURLCreateCopyAppendingPathComponent(
      nullptr, mainURL, cl::ConstantString("../Addendix/colormatch.adx/Contents/MacOs/KodakCarbonShared.cfm"), false);
  // Objects from Create and Copy calls are released here once used; the main bundle comes from a
  // Get call and is not ours to release.
  CFRelease(mainURL);
  if (!url) return -1;
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  if (!bundle) return -1;
  if (!CFBundleLoadExecutable(bundle)) {
    CFRelease(bundle);
    return -1;
  }
  bool all = true;
  // Each pointer's own type supplies the cast. A missing name does not stop the lookups; it only
  // clears the flag tested after the last one.
  auto bind = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(
        CFBundleGetFunctionPointerForName(bundle, cl::ConstantString(name)));
    all = all && fn;
  };
  bind(SpEvaluate, "SpEvaluate");
  bind(SpCombineXforms, "SpCombineXforms");
  bind(SpXformGet, "SpXformGet");
  bind(SpProfileFree, "SpProfileFree");
  bind(SpXformFree, "SpXformFree");
  bind(SpProfileLoadFromBuffer, "SpProfileLoadFromBuffer");
  bind(SpTerminate, "SpTerminate");
  bind(SpGetErrorText, "SpGetErrorText");
  bind(SpInitialize, "SpInitialize");
  bind(SpProfileLoadProfile, "SpProfileLoadProfile");
  bind(SpGetInfo, "SpGetInfo");
  // The library is accepted only with all its functions present; a single missing name unloads it.
  if (!all) {
    CFBundleUnloadExecutable(bundle);
    CFRelease(bundle);
    return -1;
  }
  gKodakBundle = bundle;  // loaded for the life of the plug-in
  return 0;
}

int32_t kodakerr(int32_t error) {
  if (!error) return 0;
  Str255 text, item;
  GetIndString(text, kKodakErrorTitle, 1);
  item[0] = 0;
  // Codes 501 to 534 map to strings 3 to 36, so 510 reads string 12. Other codes, apart from -1,
  // show the title text alone.
  if (error >= 501 && error <= 534)
    GetIndString(item, kKodakErrors, int16_t(error - 498));
  else if (error == -1)
    GetIndString(item, kKodakErrors, 1);
  if (item[0]) ad::adnumstr_1095(text, item);
  return ad::aderror_637(ad::aderror_641(text));
}

int32_t kodakcms_getimplementation(implementationrec* rec) {
  *rec = {kodakcms_init,      kodakcms_deinit,    kodakcms_newx1,    kodakcms_disposex1,
          kodakcms_newmx,     kodakcms_disposemx, kodakcms_cxpixmap, kodakcms_cxspace};
  return 1;
}

int32_t kodakcms_init() {
  if (SpInitialize) Checked(SpInitialize(&callerid, nullptr, nullptr));
  // The engine number is set whatever SpInitialize returned, even with no library bound;
  // kodakcms_newx1 then gives 0, so no transform can be built.
  SetActiveCMM(kKodakEngine);
  return 1;
}

int32_t kodakcms_deinit() {
  // The status is dropped here, so closing the engine raises no alert.
  if (SpTerminate) SpTerminate(&callerid);
  SetActiveCMM(kNoEngine);
  return 1;
}

int32_t buildx1fromhandle(Handle h, kodakprofilerec* rec) {
  const Size size = GetHandleSize(h);
  // Also guarantees that the four size bytes read below exist.
  if (size < 132) return SpStatBadProfile;
  Ptr block = NewPtr(size);
  if (!block) return SpStatNoMemory;
  std::memcpy(block, *h, size_t(size));
  // The buffer holds the profile whole: it is read within the handle's size.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(block);
  // An ICC profile starts with its own length, high byte first: 00 00 02 30 means 560 bytes, which
  // a 512-byte handle cannot hold. A handle larger than the stated length is accepted.
  if ((Size(b[0]) << 24 | Size(b[1]) << 16 | Size(b[2]) << 8 | b[3]) > size) {
    DisposePtr(block);
    return SpStatBadProfile;
  }
  const SpStatus e = Checked(SpProfileLoadFromBuffer(callerid, block, &rec->profile));
  if (e || !rec->profile) {
    DisposePtr(block);
    return e ? e : SpStatBadProfile;
  }
  // The record owns the copy only from here. On the failure paths the block is already disposed,
  // so the caller has just the record to delete.
  rec->data = block;
  return 0;
}

int32_t kodakcms_newx1(uint16_t id) {
  if (!SpProfileLoadProfile) return 0;
  auto* rec = new kodakprofilerec{};
  SpStatus e = 0;
  if (id == kLabProfile || id == kXYZProfile) {
    // The resource number is the distance from kLabProfile, so the Lab profile is resource 0.
    Handle h = Get1Resource(FourCC("ICCP"), int16_t(id - kLabProfile));
    e = h ? buildx1fromhandle(h, rec) : -1;
    // Can go at once, even after a failed load, because buildx1fromhandle works on its own copy.
    // The embedded profile's handle below is not released here.
    if (h) ReleaseResource(h);
  } else if (id == kEmbeddedProfile) {
    Handle h = icc_getembeddedprofile();
    e = h ? buildx1fromhandle(h, rec) : -1;
  } else if (id > kEmbeddedProfile) {
    // Numbers above the embedded profile's have no source to load from.
    e = -1;
  } else {
    FSSpec spec{};
    if (!icc_getprofilelocation(id, &spec)) {
      e = -1;
    } else {
      SpFileProps props{};
      props.vRefNum = spec.vRefNum;
      props.dirID = spec.parID;
      char name[256];
      ad::adnumstr_1097(name, spec.name);
      e = Checked(SpProfileLoadProfile(callerid, name, &props, &rec->profile));
    }
  }
  // The -1 cases above did not pass through Checked, so they end in 0 without a message from
  // kodakerr.
  if (e || !rec->profile) {
    delete rec;
    return 0;
  }
  return gRecords.add(rec);
}

int32_t kodakcms_disposex1(int32_t x1) {
  // Taking the record out first makes the number invalid, so disposing it twice returns 0 the
  // second time.
  kodakprofilerec* rec = gRecords.take(x1);
  if (!rec) return 0;
  for (SpXform* x : {&rec->toPCS, &rec->fromPCS, &rec->middle})
    if (*x) SpXformFree(x);
  const SpStatus e = Checked(SpProfileFree(&rec->profile));
  // The bytes go last, after the profile that was loaded from them has been freed.
  if (rec->data) DisposePtr(rec->data);
  delete rec;
  return e;
}

namespace {
// The record's transform of one part, remade when the intent differs from
// the one it was made with (a kept transform of another intent would
// silently serve this one).
SpXform Part(kodakprofilerec* rec, SpXform* kept, int32_t* keptIntent, int32_t intent, int32_t selector) {
  if (*kept && *keptIntent != intent) SpXformFree(kept), *kept = nullptr;
  if (!*kept) {
    // A failed attempt leaves the slot null, so the next request tries again instead of using a
    // bad transform.
    if (Checked(SpXformGet(rec->profile, intent, selector, kept))) *kept = nullptr;
    *keptIntent = intent;
  }
  return *kept;
}
}  // namespace

int32_t kodakcms_newmx(int32_t count, const int32_t* x1s, int32_t intent) {
  if (count < 2 || count > 3 || !x1s || !SpCombineXforms) return 0;
  kodakprofilerec* first = gRecords.get(x1s[0]);
  kodakprofilerec* last = gRecords.get(x1s[count - 1]);
  kodakprofilerec* middle = count == 3 ? gRecords.get(x1s[1]) : nullptr;
  // All references are checked before any part is made.
  if (!first || !last || (count == 3 && !middle)) return 0;
  SpXform chain[3] = {};
  if (!(chain[0] = Part(first, &first->toPCS, &first->toPCSIntent, intent, SpSelectDeviceToPCS))) return 0;
  // The last profile fills slot count - 1: slot 1 in a chain of two, slot 2 in a chain of three,
  // where slot 1 takes the middle part. The parts stay with their profile records for reuse, so a
  // failure here has nothing to free.
  if (!(chain[count - 1] = Part(last, &last->fromPCS, &last->fromPCSIntent, intent, SpSelectPCSToDevice))) return 0;
  if (count == 3 && !(chain[1] = Part(middle, &middle->middle, &middle->middleIntent, intent, SpSelectMiddle)))
    return 0;
  SpXform result = nullptr;
  int32_t failed = 0;
  if (Checked(SpCombineXforms(count, chain, &result, &failed, nullptr, nullptr)) || !result) return 0;
  return gXforms.add(result);
}

int32_t kodakcms_disposemx(int32_t mx) {
  SpXform x = gXforms.take(mx);
  if (!x) return 0;
  // Returns 1 on success, unlike kodakcms_disposex1, which returns the library's status with 0 for
  // success.
  return int32_t(Checked(SpXformFree(&x)) == 0);
}

int32_t kodakcms_cxspace(adcxspacerec* r, int32_t mx) {
  SpXform x = gXforms.get(mx);
  // Component counts outside 1 to 8 are refused before the loops below fill one channel pointer
  // for each component.
  if (!r || !x || r->srcComponents < 1 || r->srcComponents > 8 || r->dstComponents < 1 || r->dstComponents > 8 ||
      r->count < 1 || !r->src || !r->dst)
    return 0;
  // The colour list is described as an image one row high with interleaved 16-bit components: four
  // components make a step of 8 bytes from one colour to the next.
  SpPixelLayout src{SpLayoutColours16, r->count, 1, 2 * r->srcComponents, 0, r->srcComponents, {}};
  SpPixelLayout dst{SpLayoutColours16, r->count, 1, 2 * r->dstComponents, 0, r->dstComponents, {}};
  for (int i = 0; i < r->srcComponents; ++i) src.channel[i] = r->src + i;
  for (int i = 0; i < r->dstComponents; ++i) dst.channel[i] = r->dst + i;
  if (Checked(SpEvaluate(x, &src, &dst, nullptr, nullptr))) return 0;
  // Marked done only after a successful conversion, so a failure leaves the record's flag as it
  // was.
  r->done = 1;
  return 1;
}

int32_t kodakcms_cxpixmap(s_cxpixmap* pm, int32_t mx) {
  SpXform x = gXforms.get(mx);
  if (!pm || !x || !pm->pixels || !pm->scratch) return 0;
  cxpackingrec eight{}, dst{};
  // The source is read from pixels in the first packing, and the result is written to scratch in
  // the second.
  if (!cx_eightbitpacking(pm, &eight, false) || !cx_destinationpacking(pm, eight, &dst)) return 0;
  if (eight.channels > 8 || dst.channels > 8) return 0;
  // Both handles must be locked before the channel pointers are taken, since an unlocked block may
  // move and leave them pointing at old memory.
  HLock(pm->pixels);
  HLock(pm->scratch);
  SpPixelLayout src{SpLayoutPixels8, eight.width, eight.height, eight.bytesPerPixel, eight.bytesPerRow,
                    eight.channels, {}};
  SpPixelLayout out{SpLayoutPixels8, dst.width, dst.height, dst.bytesPerPixel, dst.bytesPerRow, dst.channels, {}};
  for (int i = 0; i < eight.channels; ++i) src.channel[i] = *pm->pixels + i;
  for (int i = 0; i < dst.channels; ++i) out.channel[i] = *pm->scratch + i;
  // The status is kept rather than acted on at once, so that both handles are unlocked on failure
  // as well.
  const SpStatus e = Checked(SpEvaluate(x, &src, &out, nullptr, nullptr));
  HUnlock(pm->pixels);
  HUnlock(pm->scratch);
  if (e) return 0;
  // Reached only after a successful conversion; a failed one returns 0 without this last step.
  cx_finishpixmap(pm, eight, dst);
  return 1;
}
