// The shell: the required-component entry, activation, setup, the blend
// kinds' names and registration, and the document's required mark.
#include <cstring>

#include "blendkit/Blendkit.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"

// Brings the plug-in up in steps: ADActivateCallback hands over two function pointers,
// BlendRCActivate registers SetupCallback and notes the resource file, and SetupCallback registers
// the working callbacks. Names are loaded late: SetLanguageCallback only changes gLanguageID, and
// the next GetBlendNameString call sees that curLangId differs and reloads. Before a save, the
// document's boxes are searched to set or remove its required mark.
int16_t gResFileNum = -1;
int16_t gLanguageID = 0;
unsigned char blendNames[6][256];
// The language blendNames was loaded for. -1 matches no loaded list, so the first request loads
// the names even for language 0.
int16_t curLangId = -1;

namespace {

constexpr int16_t kNames = 20000;

#define CB(f) ad::Callback<f>()

int32_t Register(adsetuprec* r, int32_t code, ADCallback f) {
  return r->registerCallback(code, f, AD_MODE_ACTIVE, 200, nullptr);
}

int32_t SetupCallback(adsetuprec* r) {
  // Both steps come before the first registration, so a failure leaves no callback behind that
  // would need the host's functions.
  if (initsetuprecord(r, 5, 78, 0x804E0000u) != 0) return ADERR_FAIL;
  if (ad::FillGroups() != 0) return ADERR_FAIL;
  Register(r, ADCB_ADDMENUITEMS, CB(AddMenuItemsCallback));
  Register(r, ADCB_SETLANGUAGE, CB(SetLanguageCallback));
  Register(r, ADCB_PSINITIALIZATION, CB(PSInitializationCallback));
  Register(r, ADCB_PSCOMMENTS, CB(PSCommentsCallback));
  Register(r, ADCB_PSPROCSETS, CB(PSProcsetsCallback));
  Register(r, ADCB_SUPPORTCOLORSPACE, CB(SupportColorSpaceCallback));
  Register(r, ADCB_BACKGROUNDDRAW, CB(BackgroundDrawCallback));
  Register(r, ADCB_BACKGROUNDPRINT, CB(BackgroundPrintCallback));
  Register(r, ADCB_SAVEPREP, CB(SavePreparationsCallback));
  return 0;
}

// All six items of one list, from the plug-in's resource file.
void LoadNames(int16_t list) {
  const int16_t previous = CurResFile();
  if (gResFileNum > 0) UseResFile(gResFileNum);
  // GetIndString counts from 1 and gives an empty string for a missing item, which
  // GetBlendNameString takes as the sign of an incomplete list.
  for (int16_t i = 0; i < 6; ++i) GetIndString(blendNames[i], list, int16_t(i + 1));
  UseResFile(previous);
}

bool HasBaseNames() {
  const int16_t previous = CurResFile();
  if (gResFileNum > 0) UseResFile(gResFileNum);
  const bool have = Get1Resource(FourCC("STR#"), kNames) != nullptr;
  UseResFile(previous);
  return have;
}

}  // namespace

int32_t BlendRCVersionCheck(vflinforec*, RCVersCheckRec* answer) {
  answer->pluginId = PLUGINID_BLENDS;
  answer->version = kBlendVersion;
  answer->status = ADERR_RCSTATUS;
  return 0;
}

int32_t BlendRCActivate(adactivaterec* a) {
  // Only the low byte of the answer counts; if it is zero, nothing has been registered yet.
  if (!(a->accept(PLUGINID_BLENDS, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(CB(SetupCallback), AD_MODE_ACTIVE, 200, 0);
  // Without a reference the number is -1, and the lookups then leave the current resource file as
  // it is.
  gResFileNum = a->resFileRef ? *a->resFileRef : int16_t(-1);
  myadresfnum = gResFileNum;  // the glue's resource helpers read it
  return 0;
}
#undef CB

void GetBlendNameString(unsigned char* buffer, int16_t n) {
  if (!buffer || n < 1 || n > 6) return;
  if (curLangId != gLanguageID) {
    // Language 3 reads list 20003. If even one of its six names is empty, all six are replaced
    // from list 20000, so languages are never mixed.
    LoadNames(int16_t(kNames + gLanguageID));
    bool complete = true;
    for (auto& name : blendNames) complete = complete && name[0] != 0;
    if (!complete) LoadNames(kNames);
    // Set after a fallback too, so an incomplete list is not tried again on every call.
    curLangId = gLanguageID;
  }
  // Copies the length byte and the text without a terminator, so the buffer needs up to 256 bytes.
  std::memcpy(buffer, blendNames[n - 1], size_t(blendNames[n - 1][0]) + 1);
}

int32_t SetLanguageCallback(adsetlanguagerec* r) {
  gLanguageID = r->language;
  // Tests the base list, not the one for the requested language; a gap in that one is dealt with
  // when the names are loaded.
  if (gLanguageID != 0 && !HasBaseNames()) gLanguageID = 0;
  return 0;
}

int32_t AddMenuItemsCallback(advoidrec*) {
  // Starts at 2 because name 1 is not added here. 27670 + n turns 2 to 6 into the ids 27672 to
  // 27676.
  for (int16_t n = 2; n <= 6; ++n) {
    unsigned char name[256] = {0};
    GetBlendNameString(name, n);
    ad::adcolor_333(name, PLUGINID_BLENDS, int16_t(27670 + n), n == 2 ? 0 : 4, 2);
  }
  return 0;
}

// Walks the boxes of each spread until the host returns 0, and stops at the first blend that
// belongs to this plug-in.
uint8_t DocHasRavuvevBlends() {
  const int16_t spreads = numsprds();
  for (int16_t spread = 1; spread <= spreads; ++spread) {
    for (int32_t box = firstbox(spread, 0); box; box = ad::adbox_203(box, 0)) {
      uint8_t kind = 0;
      ad::adboxfields_3494(box, &kind);
      const bool qualifies = (ad::adinfo_957(box) & 0xFF) != 0 || (ad::adinfo_961(box, 0) != 0 && kind <= 11);
      if (!qualifies) continue;
      Handle slug = getslug(box, 0, kBlendSlug);
      if (!slug) continue;
      bool ours = false;
      // The size is checked before six bytes are read. Owner and id must both match, so a slug
      // with the host's linear blend, 10000, does not count.
      if (GetHandleSize(slug) >= 6) {
        uint32_t owner = 0;
        int16_t id = 0;
        std::memcpy(&owner, *slug, 4);
        std::memcpy(&id, *slug + 4, 2);
        ours = owner == PLUGINID_BLENDS && id >= kFirstBlendId && id <= kLastBlendId;
      }
      // The handle is released here for both outcomes, before the early return; ours already holds
      // what was read from it.
      DisposeHandle(slug);
      if (ours) return 1;
    }
  }
  return 0;
}

int32_t SavePreparationsCallback(advoidrec*) {
  // The mark is also removed, so a document whose last such blend was deleted stops requiring the
  // plug-in at its next save.
  if (DocHasRavuvevBlends())
    setrequiredexts(PLUGINID_BLENDS, 5, 0);
  else
    delrequiredexts(PLUGINID_BLENDS);
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* entry = static_cast<adcomponentrec*>(record);
  // Checked before the two pointers are written, so a record of another protocol is left
  // unchanged.
  if (entry->protocol != AD_COMPONENT_PROTOCOL) return ADERR_FAIL;
  entry->activate = &BlendRCActivate;
  entry->versionCheck = &BlendRCVersionCheck;
  return 0;
}
