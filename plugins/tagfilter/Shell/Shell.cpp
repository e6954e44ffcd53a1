// The filter's entry: activation, add-hooks (its private codes and the two
// groups it offers), setup (tables, single functions, file types and
// callbacks) and the user-interface language.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADConstants.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "tagfilter/FunctionGroups.h"
#include "tagfilter/TagFilter.h"

// Connects the tagged-text filter to the host in three steps. Activation takes the filter's
// resource file and hands over two callbacks; setup_cb fetches tables, strings and the version and
// registers the file types with their callbacks; adaddadhooks_cb publishes two function groups and
// reserves the private codes. The last two may run in either order: they leave tagbasecode, gSetup
// and gImportAccepted for each other, and the later one registers the private read callbacks.
// Strings depend on langid and on the current resource file, so the language is set before a
// string is read.
int16_t langid = 0;
uint32_t filtervers = 0;
unsigned char filetypename[256] = {0};
// Zero means not reserved yet. Each is the first of a run: tagbasecode of four codes, tagdatacode
// of two, tagfuncgroup of two group ids.
int32_t tagbasecode = 0, tagdatacode = 0, tagfuncgroup = 0;
bool indexpresent = false;
ADWord** indexfuncs = nullptr;
int16_t resfileref = 0;
ADWord ADWideCharToMultiLingualUChar = 0, ADGetPreferredFontForScript = 0, ADGetCurrentKeyboard = 0;
int16_t missingplugincode = 0;

namespace {

constexpr OSType kText = 0x54455854;     // 'TEXT'
constexpr OSType kCreator = 0x464C4E33;  // 'FLN3'
adsetuprec* gSetup = nullptr;
Handle gGroup1 = nullptr, gGroup2 = nullptr;  // published for the plug-in's life

// The missing-plug-in warning's text, registered again on every language
// change so that the message follows the language.
void RegisterMissingPluginMessage() {
  unsigned char text[256];
  GetFilterString(6, text);
  // A language without this text keeps the code of the message registered before.
  if (text[0]) missingplugincode = ad::aderror_641(text);
}

int32_t setlanguage_callback(adsetlanguagerec* rec) {
  SetupResourceLanguage(rec->language);
  RegisterMissingPluginMessage();
  return 0;
}

int32_t deactivate_callback(advoidrec*) { return 0; }

int32_t Register(int32_t code, ADCallback fn) { return gSetup->registerCallback(code, fn, AD_MODE_ACTIVE, 200, nullptr); }

// Tells a later add-hooks step whether the host took the import type.
bool gImportAccepted = false;

// Covers first up to but not including end: code tagbasecode + k gets fns[k], so (0, 3) registers
// the three reading steps and (3, 4) appendstyles_callback alone. Needs gSetup set and tagbasecode
// reserved.
void RegisterPrivate(int first, int end) {
  const ADCallback fns[4] = {ad::Callback<inittextread_callback>(), ad::Callback<readstuff_callback>(),
                             ad::Callback<deinittextread_callback>(), ad::Callback<appendstyles_callback>()};
  for (int k = first; k < end; ++k) Register(tagbasecode + k, fns[k]);
}

int32_t setup_cb(adsetuprec* rec) {
  resfileref = 0;  // until the host names it: the file activation was given
  // The tables are filled only once the record has been accepted, and adsetupptr is read after
  // both.
  if (initsetuprecord(rec, 5, 78, 0x804E0000) || ad::FillGroups()) return ADERR_FAIL;
  gSetup = adsetupptr;
  ADWideCharToMultiLingualUChar = 5130;
  ADGetPreferredFontForScript = 5127;
  ADGetCurrentKeyboard = 5128;
  if (rec->getHostFunctions(0, &ADWideCharToMultiLingualUChar, 1) ||
      rec->getHostFunctions(0, &ADGetPreferredFontForScript, 1) ||
      rec->getHostFunctions(0, &ADGetCurrentKeyboard, 1))
    return ADERR_FAIL;
  int16_t language = 0;
  ad::adapplication_146(&language);
  SetupResourceLanguage(language);
  // Read after the language is set, since the number of the string list includes langid. An empty
  // name ends setup before a file type is registered.
  GetFilterString(2, filetypename);
  if (!filetypename[0]) return ADERR_FAIL;
  filtervers = 0;
  {
    // Get1Resource looks in the current resource file alone, so the filter's own is made current
    // for the call and the former one is put back.
    int16_t saved = CurResFile();
    if (myadresfnum) UseResFile(myadresfnum);
    Handle vers = Get1Resource(FourCC("vers"), 1);
    // The first two bytes become the top half of the number: 06 00 gives 0x06000000. Without the
    // resource the version stays 0.
    if (vers && GetHandleSize(vers) >= 2)
      filtervers = uint32_t(uint8_t((*vers)[0])) << 24 | uint32_t(uint8_t((*vers)[1])) << 16;
    UseResFile(saved);
  }
  gImportAccepted = ad::adfilter_732(kText, filetypename, 0x40000003) != 0;
  if (gImportAccepted) {
    Register(ADCB_CANREAD, ad::Callback<canread_callback>());
    // A host that runs the add-hooks step after setup has reserved no codes
    // yet: they are registered there.
    if (tagbasecode) RegisterPrivate(0, 3);
    Register(ADCB_INITTEXTREAD, ad::Callback<defaultinittextread_callback>());
    Register(ADCB_READSTUFF, ad::Callback<readstuff_callback>());
    Register(ADCB_DEINITTEXTREAD, ad::Callback<deinittextread_callback>());
    if (tagbasecode) RegisterPrivate(3, 4);
  }
  if (ad::adfilter_733(kCreator, kText, filetypename, int32_t(0x4800F000))) {
    Register(ADCB_INITTEXTWRITE, inittextwrite_callback);
    Register(ADCB_WRITESTUFF, writestuff_callback);
    Register(ADCB_DEINITTEXTWRITE, deinittextwrite_callback);
  }
  Register(ADCB_SETLANGUAGE, ad::Callback<setlanguage_callback>());
  Register(ADCB_DEACTIVATE, ad::Callback<deactivate_callback>());
  Register(ADCB_CHECKFILETYPE, ad::Callback<CheckFileType_CallBack>());
  int32_t group = 0;
  indexfuncs = nullptr;
  // Tested left to right, so the group number is used only when the index plug-in was found. Its
  // absence leaves indexpresent false and does not fail setup.
  indexpresent = rec->getPluginBaseGroup(PLUGINID_INDEX, &group) == 0 &&
                 rec->getFunctionGroup(uint32_t(group), &indexfuncs, nullptr, 0) == 0 && indexfuncs;
  restoreallmessages();
  RegisterMissingPluginMessage();
  // Once this is non-zero, GetFilterString prefers it to myadresfnum.
  ad::adaddendix_2530(&resfileref);
  return 0;
}

int32_t adaddadhooks_cb(adaddadhooksrec* rec) {
  // A table that cannot be had fails the step: a null table would be called
  // through by the plug-ins that attach to the group.
  if (!gGroup1) gGroup1 = NewHandleClear(6 * sizeof(ADWord));
  if (!gGroup2) gGroup2 = NewHandleClear(4 * sizeof(ADWord));
  if (!gGroup1 || !gGroup2) return ADERR_FAIL;
  auto* t1 = reinterpret_cast<ADWord*>(*gGroup1);
  // The slot is what an attached plug-in calls by, so the order of these entries must not change.
  t1[0] = reinterpret_cast<ADWord>(&restoreallmessages);
  t1[1] = reinterpret_cast<ADWord>(&supressallmessages);
  t1[2] = reinterpret_cast<ADWord>(&supressEAnonEAWarn);
  t1[3] = reinterpret_cast<ADWord>(&supressVersionWarn);
  t1[4] = reinterpret_cast<ADWord>(&supressNoADWarning);
  t1[5] = reinterpret_cast<ADWord>(&supressCorruptWarn);
  auto* t2 = reinterpret_cast<ADWord*>(*gGroup2);
  t2[0] = reinterpret_cast<ADWord>(&insertcustominfo);
  t2[1] = reinterpret_cast<ADWord>(&findcustominfo);
  t2[2] = reinterpret_cast<ADWord>(&removecustominfo);
  t2[3] = reinterpret_cast<ADWord>(&removeallcustominfo);
  if (rec->reserveGroupIds(2, &tagfuncgroup)) return ADERR_FAIL;
  if (rec->publishGroup(tagfuncgroup, reinterpret_cast<ADWord**>(gGroup1), 6, 0)) return ADERR_FAIL;
  if (rec->publishGroup(tagfuncgroup + 1, reinterpret_cast<ADWord**>(gGroup2), 4, 0)) return ADERR_FAIL;
  // An owner of custom data answers the first code on import and the second, tagdatacode + 1, on
  // export.
  if (rec->reserveCallbackCodes(2, &tagdatacode)) return ADERR_FAIL;
  if (rec->reserveCallbackCodes(4, &tagbasecode)) return ADERR_FAIL;
  if (gSetup && gImportAccepted) RegisterPrivate(0, 4);
  return 0;
}

}  // namespace

// Numbers without a case fall back to 0: language 5 reads string list 20005, language 2 reads list
// 20000.
void SetupResourceLanguage(int16_t language) {
  switch (language) {
    case 1: case 3: case 4: case 5: case 7: case 8: case 9: case 12: case 19:
      langid = language;
      break;
    default:
      langid = 0;
  }
}

// The buffer needs 256 bytes, a length byte and up to 255 characters. A length of 0 tells the
// caller that there is no text.
void GetFilterString(int16_t index, unsigned char* out) {
  out[0] = 0;
  int16_t saved = CurResFile();
  int16_t own = resfileref ? resfileref : myadresfnum;
  if (own) UseResFile(own);
  GetIndString(out, int16_t(20000 + langid), index);
  UseResFile(saved);
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  // The answer is in the low byte alone, hence the mask.
  if (!(a->accept(kTagPluginId, 0, 5, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  gSetup = nullptr;  // nothing of an earlier activation holds
  gImportAccepted = false;
  tagbasecode = tagdatacode = tagfuncgroup = 0;
  if (a->resFileRef) myadresfnum = *a->resFileRef;
  a->registerSetupCallback(ad::Callback<setup_cb>(), AD_MODE_ACTIVE, 200, 0);
  a->registerAddHooksCallback(ad::Callback<adaddadhooks_cb>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}
