// The German hyphenation plug-in: one method, "Extended 2", for the host
// languages the host's flags enable; each word goes through the engine and
// its graded breaks back into the host's record.
#include <algorithm>
#include <cstring>

#include "HyphDE.h"
#include "HyphReflowManager.h"
#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Hyphenation.h"
#include "hyphde/DhHyph.h"

namespace {

constexpr uint32_t kMethod = FourCC("VPDH");
constexpr int16_t kStrings = 20000;  // + the user-interface language
constexpr int kHostRoom = 20;        // break entries the host provides

int16_t gHoHyphADResfnum = 0;
// Added to kStrings to choose the STR# resource for the plug-in's texts; setlanguage_callback puts
// it back to 0, and so to 20000, when the wanted resource does not exist.
int16_t proglangid = 0;
// Forms one set of 128 bits with newlangbits: languages 0-63 live here, 64-127 there. Language 70
// is bit 6 of newlangbits[0], since 70 / 32 is 2 and 70 % 32 is 6.
uint32_t langbits[2] = {0, 0};
uint32_t newlangbits[2] = {0, 0};
// StripExtended2 sets this pair during a save to version 66; ProjectSaveCompleteCallback reads and
// clears it.
uint8_t gSwedishMethodUsedInProject = 0;
uint8_t gDanishMethodUsedInProject = 0;

// The Resource Manager's current file is shared with the host, so it is switched only for the call
// and then put back. f must return a value, even a dummy one, because the result is held across
// the restore.
template <class F>
auto WithOwnResources(F f) {
  int16_t previous = CurResFile();
  UseResFile(myadresfnum);
  auto r = f();
  UseResFile(previous);
  return r;
}

void setLangaugeBit(int n) {
  if (n < 0 || n > 127) return;
  uint32_t* words[4] = {&langbits[0], &langbits[1], &newlangbits[0], &newlangbits[1]};
  *words[n / 32] |= 1u << (n % 32);
}

// The data folder: beside the host bundle, in its plug-in folder.
int32_t SetHoPath() {
  CFBundleRef main = CFBundleGetMainBundle();
  if (!main) return -1;
  CFURLRef url = CFBundleCopyBundleURL(main);
  if (!url) return -1;
  CFURLRef folder = CFURLCreateCopyDeletingLastPathComponent(kCFAllocatorDefault, url);
  // Released before folder is tested, so that the failure return does not leak the URL. The main
  // bundle itself is not owned here and is not released.
  CFRelease(url);
  if (!folder) return -1;
  UInt8 path[256];
  const bool ok = CFURLGetFileSystemRepresentation(folder, true, path, sizeof path);
  CFRelease(folder);
  if (!ok) return -1;
  uint8_t name[256] = {0};
  ad::adadmanager_2551(name, nullptr);
  char cname[256];
  p2cstrcpy(cname, name);
  char full[512];
  const int n = std::snprintf(full, sizeof full, "%s/%s/resource/", reinterpret_cast<char*>(path), cname);
  // The engine opens each data file by folder + name in its path buffer;
  // a folder too long for the longest name ("dhdflt.cfg") could only fail.
  constexpr int kLongestDataName = 10;
  if (n < 0 || n >= int(sizeof dict::dhpath) || n + kLongestDataName >= dict::kExwordSize) return -1;
  std::memcpy(dict::dhpath, full, size_t(n) + 1);
  return 0;
}

int32_t installHyph() {
  langbits[0] = langbits[1] = newlangbits[0] = newlangbits[1] = 0;
  // The host fills 8 bytes; the first four are the feature flags.
  uint8_t flags[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  ad::adsystem_4939(flags);
  struct Row {
    int byte, bit, language;
  };
  constexpr Row kRows[] = {{0, 0x40, 1}, {0, 0x10, 3}, {0, 0x08, 4},  {0, 0x04, 5},
                           {1, 0x01, 19}, {3, 0x80, 70}, {1, 0x80, 9}, {0, 0x02, 7}};
  for (const Row& r : kRows)
    if (flags[r.byte] & r.bit) setLangaugeBit(r.language);
  // The name is a Pascal string whose length byte 0x0A counts its ten characters. The literal is
  // split because the E of Extended is a hex digit and would otherwise be read as part of the
  // escape.
  ad::adhandj_922(kMethod, 10, 10, reinterpret_cast<const uint8_t*>("\x0A" "Extended 2"), langbits, newlangbits,
                  nullptr);
  return 1;
}

int EngineLanguage(int16_t host) {
  switch (host) {
    case 1: return 3;
    case 3:
    case 19: return 1;
    case 4: return 5;
    case 5: return 11;
    case 7: return 15;
    case 9: return 14;
    case 70: return 40;
    default: return 22;
  }
}

}  // namespace

// Entries graded 0 or above worst are skipped, while a missing or too small handle ends the loop,
// so the count stored at the end covers just the entries really written.
void fill_word(adhyphenationrec* r, int16_t worst) {
  int16_t n = 0;
  Handle h = r->breaks;
  for (int i = 1; i < dict::cap && i + 1 < dict::radl; i += 2) {
    // A grade word of 0x2374 gives character 0x74, grade 3 and kind 2, so its entry gets kind 1
    // and character 0x74.
    const int32_t x = dict::radr[i], w = dict::radr[i + 1];
    const int g = (w >> 8) & 0xF, k = (w >> 12) & 0xF;
    if (g == 0 || g > worst) continue;
    // x is a text index, but the entry holds the number of characters before the break: with afc
    // 0, an x of 4 becomes 5.
    adhyphenationbreak e{int16_t(x - dict::afc + 1), 0, 0};
    // 10 is kind 2 with the exception bit, which is the top bit of this nibble.
    if (k == 2 || k == 10) e.kind = 1;
    else if (k == 4) e.kind = 2;
    else if (k == 6) e.kind = 3;
    if (e.kind) e.character = uint8_t(w & 0xFF);
    if (!h) break;
    const Size at = Size(n) * Size(sizeof e);
    // From the 21st entry on the handle grows by one entry per entry.
    if (n >= kHostRoom) {
      SetHandleSize(h, GetHandleSize(h) + Size(sizeof e));
      if (MemError()) break;
    }
    if (GetHandleSize(h) < at + Size(sizeof e)) break;
    // *h is read only here, after any resizing, because SetHandleSize may move the block.
    std::memcpy(*h + at, &e, sizeof e);
    ++n;
  }
  r->count = n;
}

namespace {

int32_t hyphenationCallback(adhyphenationrec* r) {
  const int language = EngineLanguage(r->language);
  dict::afc = 0;
  dict::alc = r->length - 1;
  dict::eol = r->length;
  // Has to run before the real word: on a language change it sends a sample word through DHYPH,
  // which overwrites the engine's results, and it may choose another exception file. It takes the
  // engine's language number, not the host's.
  GetHyphReflowManager()->MaintainFlow(int16_t(language));
  const int result = r->text && r->length > 0 ? dict::DHYPH(r->text + r->offset, language) : 0;
  if (result != 0) {
    r->count = 0;
    return result;
  }
  if (!r->text || r->length <= 0) {
    r->count = 0;
    return 0;
  }
  fill_word(r, r->worstGrade);
  return 0;
}

void MethodName(int16_t item, uint8_t* out, int most) {
  WithOwnResources([&] {
    Str255 s;
    GetIndString(s, int16_t(kStrings + proglangid), item);
    out[0] = uint8_t(std::min<int>(s[0], most));
    std::memcpy(out + 1, s + 1, out[0]);
    return 0;
  });
}

int32_t hyphenationinfo_callback(adhyphenationinforec* r) {
  Handle h = r->entries;
  if (!h) return 0;
  const Size old = GetHandleSize(h);
  SetHandleSize(h, old + kHyphenationInfoEntrySize);
  if (MemError()) return 0;
  uint8_t* e = reinterpret_cast<uint8_t*>(*h) + old;
  std::memcpy(e, &kMethod, 4);
  // The name starts at byte 8 of the entry with its length byte and at most 37 characters, so a
  // longer string is cut and never runs past byte 45.
  MethodName(2, e + 8, 37);
  return 0;
}

int32_t setlanguage_callback(adsetlanguagerec* r) {
  proglangid = r->language;
  // Get1Resource searches only the current resource file, hence the switch to the plug-in's own.
  // proglangid is set beforehand because the resource number is built from it.
  const bool present = WithOwnResources([&] {
    Handle h = Get1Resource(FourCC("STR#"), int16_t(kStrings + proglangid));
    if (h) ReleaseResource(h);
    return h != nullptr;
  });
  if (!present) proglangid = 0;
  return 0;
}

adhyphenationmethodentry* Entries(Handle h, Size& count) {
  count = GetHandleSize(h) / kHyphenationInfoEntrySize;
  return reinterpret_cast<adhyphenationmethodentry*>(*h);
}

int32_t UpdateHyphNameAndADID(Handle h) {
  if (!h || !*h) return -109;
  Size count;
  adhyphenationmethodentry* e = Entries(h, count);
  for (Size i = 0; i < count; ++i) {
    if (e[i].method != kMethod || e[i].language != 70) continue;
    static const char name[] = "Expandierte dt. Silbentr. (neu)";
    e[i].name[0] = uint8_t(sizeof name - 1);
    std::memcpy(e[i].name + 1, name, sizeof name - 1);
    // The entry no longer matches kMethod after this, so another pass over the same list leaves it
    // alone.
    e[i].method = FourCC("VSsD");
  }
  return 0;
}

int32_t StripExtended2(Handle h) {
  if (!h || !*h) return -109;
  Size count;
  Entries(h, count);
  // i moves on only when nothing was removed, because the next entry slides into the gap: removing
  // index 2 of 5 moves two entries down and looks at index 2 again.
  for (Size i = 0; i < count;) {
    adhyphenationmethodentry* e = reinterpret_cast<adhyphenationmethodentry*>(*h);
    if (e[i].method == kMethod && (e[i].language == 9 || e[i].language == 7)) {
      uint8_t& flag = e[i].language == 9 ? gDanishMethodUsedInProject : gSwedishMethodUsedInProject;
      // The first nonzero value is kept, so a later unused entry of the same language cannot clear
      // it.
      if (!flag) flag = e[i].used;
      std::memmove(&e[i], &e[i + 1], size_t(count - i - 1) * kHyphenationInfoEntrySize);
      --count;
      SetHandleSize(h, count * kHyphenationInfoEntrySize);
      continue;
    }
    ++i;
  }
  return 0;
}

int32_t DownSaveSlugsCallback(adDownsaveSlugNotice* r) {
  // Other target versions leave the method list as it is. For 66, entries of language 70 get
  // another method and name, while those of 9 and 7 are removed.
  if (r->version == 66) {
    UpdateHyphNameAndADID(r->methods);
    StripExtended2(r->methods);
  }
  return ad::adutility_4866(0);
}

int32_t IsLanguageUsedInProject(int32_t project, int16_t language, bool& used) {
  used = false;
  int32_t reference = 0;
  ad::adgetsettext_4759(project, &reference);
  Handle records = nullptr;
  const int32_t result = ad::adtext_1986(reference, &records);
  if (records && *records) {
    // Records are 100 bytes long with the language as a signed byte at offset 19; a partial record
    // at the end is left out by the division.
    const Size n = GetHandleSize(records) / 100;
    for (Size i = 0; i < n && !used; ++i)
      used = static_cast<int8_t>((*records)[i * 100 + 19]) == language;
  }
  return result;
}

int32_t ProjectSaveCompleteCallback(adProjectSaveCompleteRec* r) {
  int32_t result = 0;
  if (r->version == 66 && (gSwedishMethodUsedInProject || gDanishMethodUsedInProject)) {
    bool swedish = false, danish = false;
    IsLanguageUsedInProject(r->project, 7, swedish);
    result = IsLanguageUsedInProject(r->project, 9, danish);
    // The warning needs both facts for the same language: a removed entry was marked as used, and
    // a record of the project still carries that language.
    if ((danish && gDanishMethodUsedInProject) || (swedish && gSwedishMethodUsedInProject)) {
      uint8_t text[256];
      MethodName(3, text, 255);
      ParamText(reinterpret_cast<const uint8_t*>(""), text, reinterpret_cast<const uint8_t*>(""),
                reinterpret_cast<const uint8_t*>(""));
      ad::aderror_624(1, 512, nullptr);
    }
  }
  // Cleared after every save, whatever its version, so that one project's flags cannot raise the
  // warning for the next.
  gSwedishMethodUsedInProject = gDanishMethodUsedInProject = 0;
  return ad::adutility_4866(result);
}

int32_t DeactivateCallback(advoidrec*) {
  DestroyHyphReflowManager();
  return 0;
}

int32_t adaddadhooks_callback(adaddadhooksrec*) { return 0; }

int32_t setupCallback(adsetuprec* r) {
  if (initsetuprecord(r, 5, ad::kRevision, AD_SETUP_VERSION)) return ADERR_FAIL;
  if (ad::FillGroups()) return ADERR_FAIL;
  adsetupptr->registerCallback(ADCB_HYPHENATION, ad::Callback<hyphenationCallback>(), AD_MODE_ACTIVE, 200, nullptr);
  adsetupptr->registerCallback(ADCB_SETLANGUAGE, ad::Callback<setlanguage_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  adsetupptr->registerCallback(ADCB_HYPHENATIONINFO, ad::Callback<hyphenationinfo_callback>(), AD_MODE_ACTIVE, 200,
                               nullptr);
  adsetupptr->registerCallback(ADCB_DOWNSAVESLUGS, ad::Callback<DownSaveSlugsCallback>(), AD_MODE_ACTIVE, 200,
                               nullptr);
  adsetupptr->registerCallback(ADCB_DEACTIVATE, ad::Callback<DeactivateCallback>(), AD_MODE_ACTIVE, 200, nullptr);
  adsetupptr->registerCallback(ADCB_PROJECTSAVECOMPLETE, ad::Callback<ProjectSaveCompleteCallback>(), AD_MODE_ACTIVE,
                               200, nullptr);
  if (SetHoPath() != 0) return ADERR_FAIL;
  if (installHyph() == 0) return ADERR_FAIL;
  ad::adfile_4639(kMethod, 4, FourCC("VHYF"), 1, 0);
  ad::adaddendix_2530(&gHoHyphADResfnum);
  return 0;
}

constexpr uint16_t kHostFlagHyphenation = 0x0008;

// Both refusals come before the registrations, so a declined activation has registered no
// callbacks.
int32_t ADActivate(adactivaterec* a) {
  if (!(a->hostInfo->flags & kHostFlagHyphenation)) return ADERR_FAIL;
  if (!(a->accept(kMethod, 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerAddHooksCallback(ad::Callback<adaddadhooks_callback>(), AD_MODE_ACTIVE, 200, 0);
  a->registerSetupCallback(ad::Callback<setupCallback>(), AD_MODE_ACTIVE, 300, 0);
  myadresfnum = *a->resFileRef;
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return ADActivate(static_cast<adactivaterec*>(record));
}
