// The articles plug-in's shell: activation (hosts from 0x06500000), setup
// with the web-tools and tables plug-ins looked up and the registration
// table, the settings record 'AWLC' in the host's settings file, add-hooks
// with the nine private codes and the published group, the menu item, the
// language and deactivation.
#include <cstring>

#include "articlepal/Articles.h"
#include "articlepal/Events.h"
#include "articlepal/Globals.h"
#include "articlepal/Palette.h"
#include "articlepal/Undo.h"
#include "carbonlite/Dialogs.h"
#include "carbonlite/Files.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Menu.h"
#include "support/VSL.h"

DocArticles* docArticles = nullptr;
int32_t gArticlePalXdid = 0;
Handle gArticleWlocHndl = nullptr;
int16_t gMyAdResFnum = -1;
int16_t gVolVRefNum = 0;
int16_t gSettingsResFnum = -1;
int32_t gArticleBaseCbCode = 0;
int32_t gArticleBaseFuncGrp = 0;
int16_t gLanguage = 0;
uint8_t gPostFolian411 = 0;
uint8_t gMenuDisable = 0;
MenuRef gWindowMenu = nullptr;
uint16_t gArticlePos = 0;
int16_t gArticleDupNameErr = 0;
uint8_t tablePresent = 0;
ADWord** gTableFuncHndl = nullptr;
uint8_t gWebToolsPresent = 0;
ADWord** gWebRolloverFuncH = nullptr;

namespace {

uint8_t htmlpresent = 0;
int32_t gWebBaseFuncGrp = 0, gWebBaseCBCode = 0;
ADWord **gWebFunc1Hndl = nullptr, **gWebFormFuncH = nullptr, **gWebFMFuncH = nullptr, **gWebMTFuncH = nullptr;
int32_t gTableBaseFuncGrp = 0, gTableBaseCBCode = 0;
Handle gPublishedGroup = nullptr;
Ptr* gDupNameMessage = nullptr;  // the one-slot message array of changeerrors
bool gDeactivated = false;

int32_t Get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }
void Put32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
}

// The refusal of a host that is too old: the note alert centred
// horizontally on the main screen, item 5 of 'STR#' 20200 as ^1. Without
// the template the refusal stands with no alert.
void ShowTooOldAlert(int16_t resFile) {
  const int16_t previous = CurResFile();
  if (resFile > 0) UseResFile(resFile);
  const int16_t id = int16_t(25600 + gLanguage);
  Handle alrt = GetResource(FourCC("ALRT"), id);
  if (alrt && *alrt && GetHandleSize(alrt) >= 8) {
    auto* b = reinterpret_cast<uint8_t*>(*alrt);
    const int16_t left = int16_t(b[2] << 8 | b[3]), right = int16_t(b[6] << 8 | b[7]);
    BitMap screen;
    GetQDGlobalsScreenBits(&screen);
    const int16_t width = int16_t(right - left);
    const int16_t newLeft = int16_t((screen.bounds.right - screen.bounds.left - width) / 2);
    const int16_t newRight = int16_t(newLeft + width);
    b[2] = uint8_t(newLeft >> 8);
    b[3] = uint8_t(newLeft);
    b[6] = uint8_t(newRight >> 8);
    b[7] = uint8_t(newRight);
    Str255 text;
    GetIndString(text, int16_t(20200 + gLanguage), 5);
    static const unsigned char kEmpty[1] = {0};
    ParamText(kEmpty, text, kEmpty, kEmpty);
    NoteAlert(id, nullptr);
  }
  UseResFile(previous);
}

int32_t Register(int32_t code, ADCallback f) { return adsetupptr->registerCallback(code, f, 7, 200, nullptr); }

#define CB(f) ad::Callback<f>()

int32_t preCopyItemCallback(void*) { return 0; }

int32_t openPalettesCallback(void*) {
  if (PaletteShown()) OpenArticlePalette();
  return 0;
}


void changeerrors() {
  if (!gDupNameMessage) {
    gDupNameMessage = reinterpret_cast<Ptr*>(NewPtrClear(sizeof(Ptr)));
    if (!gDupNameMessage) return;
  } else if (gDupNameMessage[0]) {
    DisposePtr(gDupNameMessage[0]);
    gDupNameMessage[0] = nullptr;
  }
  Str255 text;
  GetArticleString(20000, 9, text);
  gDupNameMessage[0] = NewPtrClear(256);
  if (!gDupNameMessage[0]) return;
  ad::adnumstr_1093(reinterpret_cast<uint8_t*>(gDupNameMessage[0]), text);
  gArticleDupNameErr = ad::aderror_641(reinterpret_cast<uint8_t*>(gDupNameMessage[0]));
}

int32_t setlanguageCallback(adsetlanguagerec* r) {
  gLanguage = r->language;
  if (PaletteShown() && gArticlePalXdid) {
    CloseArticlePalette();
    OpenArticlePalette();
  }
  changeerrors();
  return 0;
}

int32_t addMenuItemCallback(adaddmenuitemsrec* r) {
  gWindowMenu = ad::admenu_3965(r->viewmenu);
  Str255 text;
  GetArticleString(20000, 1, text);
  ad::adxmenu_3952(&gArticlePos);
  ad::adxmenu_3953(gWindowMenu, gArticlePos, text);
  return 0;
}

// The glue's menu group enables and disables an item by command through
// 4938 (its 3959 and 3960 answer an item and a command).
int32_t updateMenuItemCallback(adupdatemenuitemsrec* r) {
  Str255 text;
  GetArticleString(20000, PaletteShown() ? 2 : 1, text);
  ad::adxmenu_4018(gWindowMenu, gArticlePos, text);
  if (gMenuDisable) {
    GetArticleString(20000, 1, text);
    ad::adxmenu_4018(gWindowMenu, gArticlePos, text);
    ad::adxmenu_4938(gWindowMenu, gArticlePos, false);
  } else {
    ad::adxmenu_4938(gWindowMenu, gArticlePos, true);
  }
  r->header.result = 0;
  return 0;
}

// The host's command record: the command and, at byte 12, the cancel byte.
struct CommandRecord {
  ADCallbackHeader header;
  uint16_t command;
  uint8_t host10[2];
  uint8_t cancel;
};
static_assert(offsetof(CommandRecord, cancel) == 12);

int32_t HandleCommandCallback(CommandRecord* r) {
  HandleItemCommand(r->command, &r->cancel);
  if (gArticlePos && r->command == gArticlePos) {
    if (!PaletteShown())
      OpenArticlePalette();
    else
      CloseArticlePalette();
  }
  return 0;
}

int32_t deactivateCallback(void*) {
  if (gDeactivated) return 0;
  gDeactivated = true;
  if (gArticleWlocHndl) {
    const int16_t previous = CurResFile();
    UseResFile(gSettingsResFnum);
    ChangedResource(gArticleWlocHndl);
    WriteResource(gArticleWlocHndl);
    ReleaseResource(gArticleWlocHndl);
    gArticleWlocHndl = nullptr;
    UseResFile(previous);
    FlushVol(nullptr, gVolVRefNum);
  }
  delete docArticles;
  docArticles = nullptr;
  delete chgBoxTypeList;
  chgBoxTypeList = nullptr;
  VSLDeinit();
  if (gDupNameMessage) {
    if (gDupNameMessage[0]) DisposePtr(gDupNameMessage[0]);
    DisposePtr(reinterpret_cast<Ptr>(gDupNameMessage));
    gDupNameMessage = nullptr;
  }
  if (gPublishedGroup) DisposeHandle(gPublishedGroup);
  gPublishedGroup = nullptr;
  return 0;
}

int32_t initstuff() {
  ad::adaddendix_2530(&gMyAdResFnum);
  FSSpec spec{};
  if (ad::adresource_1524(&gSettingsResFnum, &spec) != 0) return ADERR_FAIL;
  gVolVRefNum = spec.vRefNum;
  const int16_t previous = CurResFile();
  UseResFile(gSettingsResFnum);
  docArticles = new DocArticles;
  Handle h = Get1Resource(FourCC("AWLC"), 20000);
  if (!h) {
    UseResFile(gMyAdResFnum);
    h = Get1Resource(FourCC("AWLC"), 20000);
    if (ad::aderror_637(ResError()) != 0 || !h) {
      UseResFile(previous);
      return ADERR_FAIL;
    }
    AWLCRecord r = ReadAWLC(h);
    r.h = 500;
    r.v = 480;
    r.width = 252;
    r.height = 160;
    DetachResource(h);
    WriteAWLC(h, r);
    UseResFile(gSettingsResFnum);
    static const unsigned char kEmpty[1] = {0};
    AddResource(h, FourCC("AWLC"), 20000, kEmpty);
    ad::aderror_637(ResError());
  } else if (GetHandleSize(h) < Size(kAWLCSize)) {
    WriteAWLC(h, ReadAWLC(h));
  }
  gArticleWlocHndl = h;
  UseResFile(previous);
  return 0;
}

int32_t setupCallback(adsetuprec* r) {
  gDeactivated = false;
  if (initsetuprecord(r, 5, 78, 0x804E0000u) != 0) return ADERR_FAIL;
  if (ad::FillGroups() != 0) return ADERR_FAIL;
  htmlpresent = 0;
  {
    ADWord*** tables[5] = {&gWebFunc1Hndl, &gWebFormFuncH, &gWebFMFuncH, &gWebMTFuncH, &gWebRolloverFuncH};
    bool ok = r->getPluginBaseGroup(PLUGINID_WEBTOOLS, &gWebBaseFuncGrp) == 0;
    for (int i = 0; ok && i < 5; ++i) ok = r->getFunctionGroup(uint32_t(gWebBaseFuncGrp + i), tables[i], nullptr, 0) == 0;
    ok = ok && r->getPluginBaseCode(PLUGINID_WEBTOOLS, &gWebBaseCBCode) == 0;
    gWebToolsPresent = ok ? 1 : 0;
  }
  tablePresent = r->getPluginBaseGroup(PLUGINID_TABLES, &gTableBaseFuncGrp) == 0 &&
                         r->getFunctionGroup(uint32_t(gTableBaseFuncGrp), &gTableFuncHndl, nullptr, 0) == 0 &&
                         r->getPluginBaseCode(PLUGINID_TABLES, &gTableBaseCBCode) == 0
                     ? 1
                     : 0;
  Register(ADCB_ADDMENUITEMS, CB(addMenuItemCallback));
  Register(ADCB_UPDATEMENUITEMS, CB(updateMenuItemCallback));
  Register(ADCB_OPENPALETTES, CB(openPalettesCallback));
  Register(ADCB_DEACTIVATE, CB(deactivateCallback));
  Register(ADCB_OPEN, CB(openCallback));
  Register(ADCB_CLOSE, CB(closeCallback));
  uint32_t version = 0;
  ad::adsystem_1882(&version);
  gPostFolian411 = version >= 0x05000000u ? 1 : 0;
  if (gPostFolian411)
    Register(ADCB_DOCUMENTCREATE, CB(doccreateCallback));
  else
    Register(ADCB_NEW, CB(newCallback));
  Register(ADCB_LAYOUTSAVEPREP, CB(savePrepCallback));
  Register(ADCB_DELITEM, CB(delItemCallback));
  Register(ADCB_DELETEITEMCHECK, CB(DeleteItemCheckCallback));
  Register(ADCB_LINKITEM, CB(LinkItemCallback));
  Register(ADCB_UNLINKITEM, CB(UnLinkItemCallback));
  Register(ADCB_LINKITEMCHECK, CB(LinkItemCheckCallback));
  Register(ADCB_IDLE, CB(IdleCallback));
  Register(ADCB_HANDLECOMMAND, CB(HandleCommandCallback));
  Register(ADCB_PRECOPYITEM, CB(preCopyItemCallback));
  Register(ADCB_CUSTOMUNDO, CB(CustomUndoCallback));
  Register(ADCB_CUSTOMREDO, CB(CustomRedoCallback));
  Register(ADCB_CLEARUNDO, CB(ClearUndoCallback));
  Register(ADCB_CHANGEITEM, CB(ChangeItemCallback));
  if (gPostFolian411) {
    Register(ADCB_PREREPLACEITEM, CB(preReplaceItemCallback));
    Register(ADCB_POSTREPLACEITEM, CB(postReplaceItemCallback));
    Register(ADCB_ITEMSHAPECHANGED, CB(itemShapeChangedCallback));
  }
  // Without reserved codes (add-hooks not run yet) base + 4 would be a host
  // code; the dialog procedures then stay unregistered.
  if (gArticleBaseCbCode) {
    Register(gArticleBaseCbCode + 4, CB(articlePaletteWap));
    Register(gArticleBaseCbCode + 5, CB(articleEditWap));
    Register(gArticleBaseCbCode + 6, CB(articleBoxEditWap));
  }
  Register(ADCB_SETLANGUAGE, CB(setlanguageCallback));
  Register(ADCB_SLUGBYTESWAP, &SlugObject::SwapObjSlug);
  VSLInit();
  VSLAddSwap("SlugObjectSwap", "B B W");
  Undo::RegisterUndoNames();
  return initstuff();
}

int32_t adaddadhooksCallback(adaddadhooksrec* r) {
  int32_t e = r->reserveCallbackCodes(9, &gArticleBaseCbCode);
  if (e) return e;
  e = r->reserveGroupIds(1, &gArticleBaseFuncGrp);
  if (e) return e;
  if (gPublishedGroup) DisposeHandle(gPublishedGroup);
  // 17 pointer-sized words (68 bytes on the 32-bit host).
  gPublishedGroup = NewHandleClear(Size(17 * sizeof(ADWord)));
  if (!gPublishedGroup) return ADERR_FAIL;
  std::memcpy(*gPublishedGroup, kArticleGroupFunctions, sizeof kArticleGroupFunctions);
  return r->publishGroup(gArticleBaseFuncGrp, reinterpret_cast<ADWord**>(gPublishedGroup), 17, 0);
}

int32_t Activate(adactivaterec* a) {
  const int16_t resFile = a->resFileRef ? *a->resFileRef : int16_t(-1);
  if (a->hostInfo->version < 0x06500000u) {
    ShowTooOldAlert(resFile);
    return ADERR_FAIL;
  }
  if (!(a->accept(PLUGINID_ARTICLES, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  myadresfnum = resFile;
  a->hostCall20(200);
  a->registerSetupCallback(CB(setupCallback), 7, 200, 0);
  a->registerAddHooksCallback(CB(adaddadhooksCallback), 7, 200, 0);
  return 0;
}
#undef CB

}  // namespace

AWLCRecord ReadAWLC(Handle h) {
  AWLCRecord r;
  if (!h || !*h) return r;
  const Size n = GetHandleSize(h);
  const auto* b = reinterpret_cast<const uint8_t*>(*h);
  int32_t* fields[4] = {&r.h, &r.v, &r.width, &r.height};
  for (int i = 0; i < 4; ++i)
    if (n >= Size(4 * i + 4)) *fields[i] = Get32(b + 4 * i);
  if (n >= Size(kAWLCSize)) r.shown = b[16];
  return r;
}

void WriteAWLC(Handle h, const AWLCRecord& r) {
  if (!h) return;
  if (GetHandleSize(h) < Size(kAWLCSize)) {
    SetHandleSize(h, Size(kAWLCSize));
    if (MemError() != noErr) return;
  }
  auto* b = reinterpret_cast<uint8_t*>(*h);
  const int32_t fields[4] = {r.h, r.v, r.width, r.height};
  for (int i = 0; i < 4; ++i) Put32(b + 4 * i, fields[i]);
  b[16] = r.shown;
}

bool PaletteShown() { return gArticleWlocHndl && ReadAWLC(gArticleWlocHndl).shown != 0; }

PluginResources::PluginResources() : previous_(CurResFile()) {
  if (gMyAdResFnum > 0) UseResFile(gMyAdResFnum);
}
PluginResources::~PluginResources() { UseResFile(previous_); }

void GetArticleString(int16_t list, int16_t index, unsigned char* out) {
  PluginResources res;
  GetIndString(out, int16_t(list + gLanguage), index);
}


extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  return Activate(static_cast<adactivaterec*>(record));
}
