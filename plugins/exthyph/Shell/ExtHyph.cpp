// The outside-engine hyphenation plug-in: it installs the host's
// hyphenation methods of its build (Builds.h) and hyphenates each word
// through DashesCarbonShared, loaded at setup from the plug-in's own bundle
// folder. The engine's hyph_index, hyphens and dashes_currentLang are its
// own: they are read and written through their bound addresses.
#include <algorithm>
#include <cstring>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "exthyph/Builds.h"
#include "glue/HostFunctions.h"

namespace {

using exthyph::kBuild;
using InitEntry = int16_t (*)(int16_t language);
using HyphenateEntry = int16_t (*)(uint8_t* first, uint8_t* last);

constexpr int kEngineLanguages = 34;
constexpr int16_t kMethodNames = 20000;  // + the user-interface language

int16_t proglangid = 0;
int16_t langid = 0;
int16_t hyphlevel = 3;
const uint32_t* const hyphidarr = kBuild.methods;
int16_t oldLangMap = -1;
Handle mapH = nullptr;
CFURLRef DashesURL = nullptr;
CFBundleRef DashesBundleHandle = nullptr;
int32_t gPrivateCode = 0;

// The bound engine: hyphenate, the init entry of each engine language and
// the addresses of the engine's data (null when the library lacks a name).
HyphenateEntry hyphenate = nullptr;
InitEntry initEntries[kEngineLanguages] = {};
int16_t* hyph_index = nullptr;
uint8_t* hyphens = nullptr;  // 2-byte entries: position, level
int16_t* dashes_currentLang = nullptr;

// The library symbol of each engine language's init entry (null: none).
// Engine language 3, Portuguese, is served by the Spanish entry.
constexpr const char* kInitNames[kEngineLanguages] = {
    "EngInit", "SpaInit", "ItaInit", "SpaInit", "Fr1Init", "GerInit", "DutInit", "BokInit", "NynInit",
    "SweInit", "DanInit", "IceInit", "GreInit", "TurInit", "RusInit", "CroInit", nullptr,   "HebInit",
    "SwaInit", "HunInit", "PolInit", "Fr2Init", "CzeInit", "UkrInit", "SGrInit", "SloInit", "BelInit",
    "CatInit", "SlvInit", "BlgInit", nullptr,   "RmnInit", "Ge2Init", "DutInit"};

// Host language to engine language; every other host language is English.
struct LanguageRow {
  int16_t host, engine;
};
constexpr LanguageRow kEngineOf[] = {{1, 4},   {18, 4},  {3, 5},   {4, 2},   {5, 6},   {7, 9},
                                     {8, 1},   {9, 10},  {10, 3},  {11, 21}, {12, 7},  {17, 16},
                                     {19, 24}, {20, 12}, {24, 13}, {39, 31}, {42, 20}, {43, 19},
                                     {49, 14}, {56, 22}, {62, 23}, {70, 32}, {72, 29}};

int16_t EngineLanguage(int16_t host) {
  for (const LanguageRow& r : kEngineOf)
    if (r.host == host) return r.engine;
  return 0;
}

// Runs `f` with the plug-in's resource file current.
template <class F>
auto WithOwnResources(F f) {
  int16_t previous = CurResFile();
  UseResFile(myadresfnum);
  auto r = f();
  UseResFile(previous);
  return r;
}

void ReleaseLibrary() {
  if (DashesBundleHandle) {
    CFBundleUnloadExecutable(DashesBundleHandle);
    CFRelease(DashesBundleHandle);
  }
  if (DashesURL) CFRelease(DashesURL);
  DashesBundleHandle = nullptr;
  DashesURL = nullptr;
  hyphenate = nullptr;
  std::fill(std::begin(initEntries), std::end(initEntries), nullptr);
  hyph_index = nullptr;
  hyphens = nullptr;
  dashes_currentLang = nullptr;
}

void* Bind(const char* name, bool data) {
  CFStringRef s = CFStringCreateWithCString(kCFAllocatorDefault, name, kCFStringEncodingASCII);
  void* p = data ? CFBundleGetDataPointerForName(DashesBundleHandle, s)
                 : CFBundleGetFunctionPointerForName(DashesBundleHandle, s);
  CFRelease(s);
  return p;
}

// Loads the engine from the main bundle's folder and binds it: -1 when the
// library cannot be loaded. Missing names stay empty.
int32_t GetFunctionPointerForCFMLibFun() {
  CFBundleRef main = CFBundleGetMainBundle();
  if (!main) return -1;
  CFURLRef mainURL = CFBundleCopyBundleURL(main);
  if (!mainURL) return -1;
  CFStringRef path = CFStringCreateWithCString(kCFAllocatorDefault, kBuild.libraryPath, kCFStringEncodingMacRoman);
  DashesURL = CFURLCreateCopyAppendingPathComponent(kCFAllocatorDefault, mainURL, path, false);
  CFRelease(path);
  CFRelease(mainURL);
  if (DashesURL) DashesBundleHandle = CFBundleCreate(kCFAllocatorDefault, DashesURL);
  if (!DashesBundleHandle || !CFBundleLoadExecutable(DashesBundleHandle)) {
    ReleaseLibrary();
    return -1;
  }
  hyphenate = reinterpret_cast<HyphenateEntry>(Bind("hyphenate", false));
  for (int l = 0; l < kEngineLanguages; ++l)
    if (kInitNames[l] && (kBuild.allInitEntries || l == 7 || l == 9))
      initEntries[l] = reinterpret_cast<InitEntry>(Bind(kInitNames[l], false));
  hyph_index = static_cast<int16_t*>(Bind("hyph_index", true));
  hyphens = static_cast<uint8_t*>(Bind("hyphens", true));
  dashes_currentLang = static_cast<int16_t*>(Bind("dashes_currentLang", true));
  return 0;
}

int16_t init(int16_t language) {
  if (language < 0 || language >= kEngineLanguages || !initEntries[language]) return -1;
  return initEntries[language](language);
}

// Prepares the engine for a language unless it is prepared; -1 resets it.
int16_t InitHyph(int16_t language) {
  if (!dashes_currentLang) return -1;
  if (language == -1) {
    if (*dashes_currentLang != -1) *dashes_currentLang = -1;
    return 0;
  }
  if (*dashes_currentLang == language) return 0;
  int16_t r = init(language);
  if (r != 0) *dashes_currentLang = -1;
  return r;
}

// The 'CMAP' of an engine language through 'IMAP' 256, cached in mapH.
Handle checkMap(int16_t language) {
  if (language == oldLangMap && mapH) return mapH;
  Handle cmap = nullptr;
  Handle imap = GetResource(FourCC("IMAP"), 256);
  if (imap && !*imap) LoadResource(imap);
  if (imap && *imap && language >= 0 && GetHandleSize(imap) >= Size(2 * (language + 1))) {
    const auto* ids = reinterpret_cast<const uint8_t*>(*imap);
    int16_t id = int16_t(ids[2 * language] << 8 | ids[2 * language + 1]);  // big-endian
    cmap = GetResource(FourCC("CMAP"), id);
  }
  if (!cmap) {
    oldLangMap = -1;
    mapH = nullptr;
    return nullptr;
  }
  mapH = cmap;
  oldLangMap = language;
  return mapH;
}

uint8_t host2dashes(uint8_t c, int16_t language) {
  Handle m = checkMap(language);
  if (!m) return 0;
  if (!*m) LoadResource(m);  // purged since it was cached
  if (!*m) return 0;
  Size size = GetHandleSize(m);
  if (size < 2) return 0;
  const auto* map = reinterpret_cast<const uint8_t*>(*m);
  uint8_t d = uint8_t(c - map[0]);
  return d < map[1] && 2 + Size(d) < size ? map[2 + d] : 0;
}

// The engine's entries as flags over the word: t[o + p + 1] = 1 for a break
// after character p, for the levels hyphlevel lets through.
void fill_word(int16_t o, int16_t n, uint8_t* t) {
  ad::admemory_1028(t + o, int32_t(n) + 1);
  const uint8_t most = uint8_t(hyphlevel - 1);  // level 0: 255, every entry
  int count = std::clamp<int>(*hyph_index, 0, 255);
  for (int i = 0; i < count; ++i) {
    uint8_t p = hyphens[2 * i], e = hyphens[2 * i + 1];
    // Only a break between two characters of the word is written.
    if (p != 255 && e <= most && p + 2 <= n) t[o + p + 1] = 1;
  }
}

bool Accepted(int16_t language, int16_t method) {
  return language == 7 || language == 12 ? method == kBuild.valueFor7And12 : method == 10;
}

void hyphenation(int16_t offset, int16_t length, int16_t language, int16_t method, uint8_t* text) {
  WithOwnResources([&] {
    bool ok = length > 0 && Accepted(language, method);
    if (ok) {
      langid = EngineLanguage(language);
      InitHyph(-1);  // the engine is prepared again for every word
      ok = InitHyph(langid) == 0 && hyph_index && hyphens && hyphenate;
    }
    if (ok) {
      *hyph_index = 0;
      for (int k = offset; k < offset + length; ++k) text[k] = host2dashes(text[k], langid);
      ok = hyphenate(&text[offset], &text[offset + length - 1]) == 0;
    }
    if (ok) fill_word(offset, length, text);
    else if (length + 2 > 0) std::memset(text + offset, 0, size_t(length + 2));
    return 0;
  });
}

int16_t MethodValue(uint32_t method) {
  if (method == FourCC("VSS5") || method == FourCC("VSS6")) return 20;
  if (method == FourCC("VSS2") || method == FourCC("VSS4")) return 0;
  return 10;
}

int32_t specifyhyphenationfunc(uint32_t method, int16_t language) {
  uint32_t languages[4] = {0, 0, 0, 0};
  languages[language / 32] |= 1u << (language % 32);
  uint8_t name[32];
  WithOwnResources([&] {
    ad::admemory_1028(name, int32_t(sizeof name));
    Str255 item;
    GetIndString(item, int16_t(kMethodNames + proglangid), kBuild.nameItem);
    name[0] = std::min<uint8_t>(item[0], sizeof name - 1);
    std::memcpy(name + 1, item + 1, name[0]);
    return 0;
  });
  int16_t value = MethodValue(method);
  return ad::adhandj_922(method, value, value, name, languages, languages + 2, &hyphenation);
}

int32_t installhyph() {
  // The host fills its 8-byte language-support record; the first four
  // bytes are the language flags.
  uint8_t support[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  ad::adsystem_4939(support);
  for (int i = 0; i < kBuild.installCount; ++i) {
    const exthyph::InstallRow& r = kBuild.installs[i];
    if (support[r.byte] & r.bit) specifyhyphenationfunc(r.method, r.language);
  }
  return 0;
}

int32_t setlanguage_callback(adsetlanguagerec* r) {
  proglangid = r->language;
  bool present = WithOwnResources([&] { return Get1Resource(FourCC("STR#"), int16_t(kMethodNames + proglangid)) != nullptr; });
  if (!present) proglangid = 0;
  return 0;
}

int32_t sethyphenationlevel_callback(adsethyphenationlevelrec* r) {
  for (int i = 0; i < kBuild.methodCount; ++i)
    if (hyphidarr[i] == r->method) {
      hyphlevel = r->level;
      break;
    }
  return 0;
}

int32_t hyphenationinfo_callback(adhyphenationinforec* r) {
  Handle h = r->entries;
  if (!h || !*h) return 0;
  Size old = GetHandleSize(h);
  SetHandleSize(h, old + Size(kHyphenationInfoEntrySize) * kBuild.methodCount);
  if (MemError()) return 0;
  // At most 37 characters: the name ends before the entry's last two bytes.
  uint8_t name[38];
  WithOwnResources([&] {
    Str255 item;
    GetIndString(item, int16_t(kMethodNames + proglangid), kBuild.nameItem);
    name[0] = std::min<uint8_t>(item[0], sizeof name - 1);
    std::memcpy(name + 1, item + 1, name[0]);
    return 0;
  });
  for (int i = 0; i < kBuild.methodCount; ++i) {
    uint8_t* e = reinterpret_cast<uint8_t*>(*h) + old + Size(kHyphenationInfoEntrySize) * i;
    std::memcpy(e, &hyphidarr[i], 4);
    ad::adnumstr_1093(e + 8, name);
  }
  return 0;
}

int32_t deactivate_callback(advoidrec*) {
  ReleaseLibrary();
  return 0;
}

int32_t adaddadhooks_callback(adaddadhooksrec* r) { return r->reserveCallbackCodes(1, &gPrivateCode); }

int32_t setup_callback(adsetuprec* r) {
  if (initsetuprecord(r, 5, ad::kRevision, AD_SETUP_VERSION)) return ADERR_FAIL;
  if (GetFunctionPointerForCFMLibFun() != 0) return ADERR_FAIL;
  if (ad::FillGroups()) {
    ReleaseLibrary();  // nothing is registered that would release it later
    return ADERR_FAIL;
  }
  installhyph();
  adsetupptr->registerCallback(ADCB_SETLANGUAGE, ad::Callback<setlanguage_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  adsetupptr->registerCallback(ADCB_SETHYPHENATIONLEVEL, ad::Callback<sethyphenationlevel_callback>(), AD_MODE_ACTIVE,
                               200, nullptr);
  adsetupptr->registerCallback(ADCB_HYPHENATIONINFO, ad::Callback<hyphenationinfo_callback>(), AD_MODE_ACTIVE, 200,
                               nullptr);
  adsetupptr->registerCallback(ADCB_DEACTIVATE, ad::Callback<deactivate_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  return 0;
}

constexpr uint16_t kHostFlagHyphenation = 0x0008;

int32_t Activate(adactivaterec* a) {
  if (!(a->hostInfo->flags & kHostFlagHyphenation)) return ADERR_FAIL;
  if (!(a->accept(kBuild.pluginId, 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerAddHooksCallback(ad::Callback<adaddadhooks_callback>(), AD_MODE_ACTIVE, 200, 0);
  a->registerSetupCallback(ad::Callback<setup_callback>(), AD_MODE_ACTIVE, 200, 0);
  myadresfnum = *a->resFileRef;
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
