// The spelling plug-in: lends the spelling engine to the host's spell-check
// service 'VFSp'. At setup it finds the dictionary folder beside the host,
// publishes the host languages whose dictionaries are complete and
// registers the five steps the service calls at its base code + 9 to + 13.
#include <cstdio>
#include <cstring>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Spelling.h"
#include "orthocheck/DtEngine.h"

namespace {

// Connects the host's spell-check service to an engine that works on process-wide variables.
// Activation registers setup_cb, which looks up the service, sets the dictionary path, tests the
// files and registers languages and callbacks. Each callback that checks text maps the host
// language, sets the engine's window and mode, and runs DTECT. Results stay in the engine's
// globals until the next run, so a callback reads them directly after its own check.
constexpr uint32_t PLUGINID_SPELLING = FourCC("VFSp");
constexpr uint32_t kPluginId = FourCC("VSAp");
// Host ids run from 0 to 87 and index the support table; the 87 below bounds the engine numbers
// tried. It is distinct from dict::kSlots, the 20 proposal slots.
constexpr int kHostLanguages = 88;
constexpr int kSlots = 87;

int32_t adbasecbcode = 0;
int32_t gSpellcheckBaseFuncGrp = 0;
// Used only while gSpellcheckPresent is 1, which setup sets after every lookup has succeeded.
ADWord** gSpellcheckFunc1Hndl = nullptr;
uint8_t gSpellcheckPresent = 0;
// 1 at the host id of a served language; gNumSupportedLang must equal the number of ones, since it
// sizes the registered list.
uint8_t gFolianSupportedLangID[kHostLanguages] = {};
int16_t gNumSupportedLang = 0;
char dtpath[1024] = {};
constexpr size_t kDhpathMax = 160;

struct LanguageRow {
  int16_t host, engine;
};
// Host 3 and 19 share engine 1, so the way back is ambiguous and needs the special cases below.
constexpr LanguageRow kLanguages[] = {{0, 22},  {1, 3},   {2, 2},   {3, 1},   {4, 5},   {5, 11},  {7, 15},  {8, 9},
                                      {9, 14},  {10, 13}, {12, 16}, {15, 25}, {17, 17}, {19, 1},  {20, 12}, {24, 6},
                                      {39, 21}, {42, 10}, {43, 19}, {49, 4},  {56, 7},  {57, 23}, {70, 40}};

// Host language id to engine language; any other id gives 0.
int16_t MapFolianToHoltmeierLangID(int16_t host) {
  for (const LanguageRow& r : kLanguages)
    if (r.host == host) return r.engine;
  return 0;
}

// Engine language to host language id; -1 for a slot without one (the host
// could not ask for it, so it is not served).
int16_t MapHoltmeierToFolianLangID(int slot) {
  // Engine 1 serves host 3 and 19; its reverse is 3.
  for (const LanguageRow& r : kLanguages)
    if (r.engine == slot && r.host != 19) return r.host;
  return -1;
}

// -43 and -108 are the Mac OS codes for a file not found and for full memory. Other classes give
// 0, which FailureResult replaces.
int16_t MapHoltmeyerErrorsToFolian(int32_t e) {
  switch (e) {
    case 1: return -43;
    case 2: return -108;
    case 3: return 69;
    default: return 0;
  }
}

// The working state of the check: the next check sets its language up
// afresh, with no error count and no proposals left over.
void ResetGlobals() {
  dict::DTNEWLANG();
  dict::errm = 0;
  dict::DTCLEARPROPS();
}

// Builds "<folder holding the host>/<plug-in folder>/Dictionaries/" in dtpath. The result is 0
// even when the path is too long for the engine; InitAltSpellCheck tests the length again.
int32_t SetHoltmeyerPath() {
  dtpath[0] = 0;
  char folder[257] = {};
  CFBundleRef main = CFBundleGetMainBundle();
  CFURLRef bundleURL = main ? CFBundleCopyBundleURL(main) : nullptr;
  CFURLRef folderURL = bundleURL ? CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, bundleURL) : nullptr;
  if (folderURL)
    CFURLGetFileSystemRepresentation(folderURL, true, reinterpret_cast<UInt8*>(folder), 256);
  // The copied URLs belong to us and are released; the main bundle comes from a Get call and is
  // not.
  if (folderURL) CFRelease(folderURL);
  if (bundleURL) CFRelease(bundleURL);
  uint8_t name[256] = {};
  ad::adadmanager_2551(name, nullptr);
  char plugins[256];
  // The name is a Pascal string: its length byte comes first and is replaced by a closing NUL.
  std::memcpy(plugins, name + 1, name[0]);
  plugins[name[0]] = 0;
  std::snprintf(dtpath, sizeof dtpath, "%s/%s/Dictionaries/", folder, plugins);
  // The engine's prefix holds 159 characters: a longer folder is refused.
  size_t n = std::strlen(dtpath);
  if (n < kDhpathMax) std::memcpy(dict::dhpath, dtpath, n + 1);
  return 0;
}

// The file's Finder information through its full HFS path.
int32_t CheckFile(const char* name) {
  char path[sizeof dtpath + 16];
  std::snprintf(path, sizeof path, "%s%s", dtpath, name);
  CFStringRef posix = CFStringCreateWithCString(kCFAllocatorDefault, path, kCFStringEncodingUTF8);
  CFURLRef url = posix ? CFURLCreateWithFileSystemPath(kCFAllocatorDefault, posix, kCFURLPOSIXPathStyle, false) : nullptr;
  CFStringRef hfs = url ? CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle) : nullptr;
  char text[256] = {};
  // The path must fit a Str255, so one that needs more than 255 bytes in Mac Roman counts as not
  // found.
  const bool ok = hfs && CFStringGetCString(hfs, text, sizeof text, kCFStringEncodingMacRoman);
  if (hfs) CFRelease(hfs);
  if (url) CFRelease(url);
  if (posix) CFRelease(posix);
  if (!ok) return fnfErr;
  Str255 pascal;
  const size_t n = std::strlen(text);
  pascal[0] = static_cast<unsigned char>(n);
  std::memcpy(pascal + 1, text, n);
  FInfo info;
  // Volume and directory are 0 because the name is a full path. A result of 0 means that the file
  // exists.
  return HGetFInfo(0, 0, pascal, &info);
}

int32_t CheckHoltmeyerFiles() {
  gNumSupportedLang = 0;
  std::memset(gFolianSupportedLangID, 0, sizeof gFolianSupportedLangID);
  // These serve all languages, so one missing file ends the test with no language supported.
  // Opening is just the proof that they are there.
  for (const char* required : {"Dtdflt.cfg", "Dtcrnn", "Dtexpr.skp"}) {
    int h = dict::DHFOPEN("CheckHoltmeyerFiles", required, 0x02, 2);
    if (h < 0) return -43;
    dict::DHCLOSE(h);
  }
  for (int n = 0; n < kSlots; ++n) {
    int16_t host = MapHoltmeierToFolianLangID(n);
    if (host < 0) continue;  // nothing the host could ask for
    bool complete = true;
    // For engine 1 the names are dt01.bin, dt01.cut, dt01.prl and dtco01; one missing file rules
    // the language out.
    for (const char* templ : {"dt%02d.bin", "dt%02d.cut", "dt%02d.prl", "dtco%02d"}) {
      char name[16];
      std::snprintf(name, sizeof name, templ, n);
      if (CheckFile(name) != 0) {
        complete = false;
        break;
      }
    }
    if (complete && !gFolianSupportedLangID[host]) {
      gFolianSupportedLangID[host] = 1;
      ++gNumSupportedLang;
    }
  }
  return 0;
}

void CheckOtherSupportedLanguages() {
  // The reverse mapping yields only host 3 for engine 1, so 19 is added here when 3 is served.
  if (gFolianSupportedLangID[3] && !gFolianSupportedLangID[19]) {
    gFolianSupportedLangID[19] = 1;
    ++gNumSupportedLang;
  }
}

void RegisterLanguages() {
  adspelllanguagesrec rec;
  ad::admemory_1028(&rec, int32_t(sizeof rec));
  // Must come before the list is allocated, because it can raise the count.
  CheckOtherSupportedLanguages();
  rec.pluginId = kPluginId;
  rec.list = reinterpret_cast<int16_t*>(NewPtrClear(Size(sizeof(int16_t)) * gNumSupportedLang));
  if (!rec.list) return;
  rec.count = gNumSupportedLang;
  int k = 0;
  // Writes the ids in ascending order; the test on k keeps the writes within the allocated list.
  for (int16_t id = 0; id < kSlots && k < gNumSupportedLang; ++id)
    if (gFolianSupportedLangID[id]) rec.list[k++] = id;
  // The list is lent for the duration of this call and disposed of right after it.
  reinterpret_cast<adspellregisterproc>((*gSpellcheckFunc1Hndl)[0])(&rec);
  DisposePtr(reinterpret_cast<Ptr>(rec.list));
}

int32_t InitAltSpellCheck() {
  dict::ftsw = 0;
  dict::DTWEBRESET();
  // Has to precede the file test, which uses both the engine's prefix and dtpath.
  SetHoltmeyerPath();
  if (std::strlen(dtpath) >= kDhpathMax) return -43;
  int32_t r = CheckHoltmeyerFiles();
  // No language or no service is not an error: the result stays 0 and setup_cb registers no
  // callbacks.
  if (r == 0 && gNumSupportedLang > 0 && gSpellcheckPresent) RegisterLanguages();
  return r;
}

// A failed run whose error class stayed 0 is still a failure to the host.
int16_t FailureResult() {
  int16_t r = MapHoltmeyerErrorsToFolian(dict::error);
  return r ? r : int16_t(-43);
}

// Checks the text as one window from 0 to its length. The error class is cleared first so that a
// failure does not report an earlier one.
int16_t CheckWord(int16_t language, const char* text) {
  if (language < 0 || !text) return -43;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  dict::afc = 0;
  dict::alc = int(std::strlen(text));
  dict::alx = dict::alc;  // the word is all the host gave
  dict::error = 0;
  return dict::DTECT(language, t) < 0 ? FailureResult() : int16_t(0);
}

int32_t OpenDictionary_Callback(adspellopenrec* r) {
  ResetGlobals();
  int16_t language = MapFolianToHoltmeierLangID(r->language);
  static const unsigned char empty[1] = {0};
  dict::afc = 0;
  dict::alc = 0;
  dict::alx = 0;
  dict::error = 0;
  // The empty window makes the engine load the language without a word to check. The result field
  // is written only on failure.
  if (dict::DTECT(language, empty) < 0) r->result = FailureResult();
  return 0;
}

int32_t CloseDictionary_Callback(adspellopenrec*) {
  // Keeps the definitions, unlike a full clean-up, so the next check has only its language to
  // load.
  dict::DTCLOSEFILES();
  dict::DHCLOSAL();
  return 0;
}

int32_t GetProposalList_Callback(adspellproposalsrec* r) {
  // Must be set before the check: it switches proposals on, and DTPROP changes it to 2 at the
  // first one.
  dict::prbs = 1;
  r->result = CheckWord(MapFolianToHoltmeierLangID(r->language), r->word);
  if (r->result != 0) return 0;
  int16_t copied = 0;
  // The filled slots in order, up to the first empty one (rank 0).
  for (int s = 0; s < dict::kSlots && dict::prbuf[s][0] != 0 && r->proposals; ++s) {
    const char* text = reinterpret_cast<const char*>(dict::prbuf[s] + 1);
    Size n = Size(strnlen(text, dict::kSlotSize - 1));
    // Texts are appended behind what the handle already holds, each with its NUL. Adding "ab" to
    // an empty handle makes it 3 bytes.
    Size old = GetHandleSize(r->proposals);
    SetHandleSize(r->proposals, old + n + 1);
    // Without memory the list ends early; the count then covers the texts stored so far.
    if (MemError()) break;
    // Resizing can move the block, so the handle is dereferenced afresh after it and locked during
    // the copy.
    HLock(r->proposals);
    BlockMove(text, *r->proposals + old, n);
    (*r->proposals)[old + n] = 0;
    HUnlock(r->proposals);
    ++copied;
  }
  r->count = copied;
  return 0;
}

int32_t CheckSuspectWord_Callback(adspellcheckrec* r) {
  // Proposals stay off here: DTMATCH returns at once while prbs is 0.
  dict::prbs = 0;
  r->result = CheckWord(MapFolianToHoltmeierLangID(r->language), r->word);
  // The suspect flag is written only after a successful check; on failure the host finds just the
  // result code.
  if (r->result == 0) r->suspect = dict::errm > 0 ? 1 : 0;
  return 0;
}

int32_t CleanUp_Callback(adspellopenrec*) {
  dict::DTCLEANUP();
  dict::DHCLOSAL();
  dict::DHFREEAL();
  dict::ftsw = 0;
  dict::DTWEBRESET();
  // Comes last, so that the next check sets up its language afresh and no proposals remain.
  ResetGlobals();
  return 0;
}

int32_t setup_cb(adsetuprec* r) {
  if (initsetuprecord(r, 5, ad::kRevision, AD_SETUP_VERSION)) return ADERR_FAIL;
  if (ad::FillGroups()) return ADERR_FAIL;
  gSpellcheckPresent = 0;
  // The order matters: the group number found by the second call is the input of the third, and a
  // failure skips the rest.
  if (r->getPluginBaseCode(PLUGINID_SPELLING, &adbasecbcode) == 0 &&
      r->getPluginBaseGroup(PLUGINID_SPELLING, &gSpellcheckBaseFuncGrp) == 0 &&
      r->getFunctionGroup(uint32_t(gSpellcheckBaseFuncGrp), &gSpellcheckFunc1Hndl, nullptr, 0) == 0 &&
      gSpellcheckFunc1Hndl && *gSpellcheckFunc1Hndl)
    gSpellcheckPresent = 1;
  // Missing common files or too long a path fail the setup, whereas a missing service merely
  // leaves the plug-in idle.
  if (InitAltSpellCheck() != 0) return ADERR_FAIL;
  if (!gSpellcheckPresent || gNumSupportedLang <= 0) return 0;
  r->registerCallback(adbasecbcode + 9, ad::Callback<OpenDictionary_Callback>(), 7, 200, nullptr);
  r->registerCallback(adbasecbcode + 10, ad::Callback<CloseDictionary_Callback>(), 7, 200, nullptr);
  r->registerCallback(adbasecbcode + 11, ad::Callback<GetProposalList_Callback>(), 7, 200, nullptr);
  r->registerCallback(adbasecbcode + 12, ad::Callback<CheckSuspectWord_Callback>(), 7, 200, nullptr);
  r->registerCallback(adbasecbcode + 13, ad::Callback<CleanUp_Callback>(), 7, 200, nullptr);
  return 0;
}

int32_t Activate(adactivaterec* a) {
  // Only the low byte of the answer counts; zero there means the host did not accept the plug-in.
  if (!(a->accept(kPluginId, 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(ad::Callback<setup_cb>(), 7, 200, 0);
  return 0;
}

}  // namespace

// C linkage and default visibility keep the name plain and exported, so that it can be looked up
// in the loaded binary.
extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
