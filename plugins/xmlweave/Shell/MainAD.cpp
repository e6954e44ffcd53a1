/*
 * Brings the plug-in up inside the host and takes it down again. ADActivateCallback creates the
 * MainAD object and hooks in the two later stages: add-hooks publishes the interface for other
 * plug-ins and reserves the private callback codes, setup fetches the function tables and
 * registers the event handlers. Callbacks on the private codes need the results of both stages, so
 * the second of them to run registers those. The stages pass their state through globals: adInit,
 * the table handles and the codes. Deactivation deletes the object, whose destructor undoes setup
 * only if that ran to its end.
 */
#include "xmlweave/MainAD.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include <new>

#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "support/Unicode.h"
#include "xmlweave/Utilities.h"
#include "support/VSL.h"
#include "support/VuuId.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/CBList.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/TemplateFileInfo.h"
#include "xmlweave/Undo.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/Globals.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/KorlanDOM.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/WAPCB.h"
#include "xmlweave/WAPControl.h"
#include "xmlweave/XMLExport.h"

MainAD* MainAD::thisOne = nullptr;
int16_t MainAD::vflMenuLangID = 0;
int16_t MainAD::adResFNum = 0;

// The same object as MainAD::thisOne, but set only after the constructor returns; the constructor
// itself sets thisOne, so code it calls can already use that.
MainAD* adInit = nullptr;

// The groups below belong to partner plug-ins and are filled by setup_callback. The placeholder
// tables are required; for the others, the presence flags in MainAD tell whether the whole set was
// obtained.
int32_t gPlhBaseFuncGrp = 0, gPlhBaseCBCode = 0;
ADWord** gPlhBaseFuncH = nullptr;
ADWord** gPlhRelationFuncH = nullptr;
ADWord** gPlhTextFuncH = nullptr;
int32_t gWebBaseFuncGrp = 0, gWebBaseCBCode = 0;
ADWord** gWebFunc1Hndl = nullptr;
ADWord** gWebFormFuncH = nullptr;
ADWord** gWebFMFuncH = nullptr;
ADWord** gWebMTFuncH = nullptr;
ADWord** gWebRolloverFuncH = nullptr;
int32_t gTableBaseFuncGrp = 0, gTableBaseCBCode = 0;
ADWord** gTableFuncHndl = nullptr;
int32_t gArticleBaseCbCode = 0, gArticleBaseFuncGrp = 0;
ADWord** gArticleFunc1Hndl = nullptr;

int32_t adCustomCBCode = 0, tvCtrlCBCode = 0, WAPCBCode = 0;

ADWord fd_setparentcontrol = 0;
ADWord RegisterDetectHiddenMarkers = 0;
ADWord gAlertFilterRD = 0;

uint8_t firstCall = 1, callKorlanClient = 0;

namespace {

adsetuprec* gSetupRecord = nullptr;

int32_t ContentMismatchCB(fdwapparamrec* rec) { return int32_t(Doc::ContentMismatchWAP(rec)); }
bool gPrivateCodesRegistered = false;

// The callbacks of the plug-in's own private codes need the codes (from
// add-hooks) and the record (from setup): whichever runs second registers
// them.
void RegisterPrivateCodeCallbacks() {
  // Runs from both add-hooks and setup; the tests let through only the call that finds record and
  // codes present, and only once.
  if (gPrivateCodesRegistered || !gSetupRecord || !WAPCBCode) return;
  gPrivateCodesRegistered = true;
  gSetupRecord->registerCallback(WAPCBCode, ad::Callback<WAPCB::WAPCallback>(), AD_MODE_ACTIVE, 200, nullptr);
  gSetupRecord->registerCallback(tvCtrlCBCode, ad::Callback<WAPControl::CtrlCallback>(), AD_MODE_ACTIVE, 200, nullptr);
  // The list procedure's registration needs its code too: made here rather
  // than with setup's objects, where the code may still be 0.
  WAPControl::Initialize(long(PLUGINID_XML));
  // The save dialog's XML tab (adCustomCBCode + 9) and its procedure
  // (adCustomCBCode + 10).
  RegisterSaveDialogCallbacks(gSetupRecord);
  gSetupRecord->registerCallback(adCustomCBCode + 4, ad::Callback<ContentMismatchCB>(), AD_MODE_ACTIVE, 200, nullptr);
}

}  // namespace

MainAD::MainAD(adactivaterec*) {
  thisOne = this;
  // The reserve is memory to give back when an allocation fails later, see OutOfMemory. If it
  // cannot be had, ADActivateCallback learns that through HasReserve and refuses to activate.
  mReserve = NewHandle(kReserveSize);
  if (!mReserve) {
    // Before setup no error function is reachable: the refusal is the
    // report the host gets.
    if (aderror_funchndl) KorlanErr(int16_t(MemError())).GiveErr();
  } else {
    mReserveObtained = 1;
  }
  try {
    xercesc::XMLPlatformUtils::Initialize();
  } catch (const xercesc::XMLException&) {
    xercesc::XMLPlatformUtils::Terminate();
  }
}

MainAD::~MainAD() {
  AD::ReleaseStringKeys();
  // mSetUp is set only at the end of SetupCB. If building the objects threw there, DeleteObjects
  // has already deleted them, and doing it here as well would free them twice.
  if (mSetUp) {
    VSLDeinit();
    unicode_deinit();
    TemplateFileInfo::DeinitTemplateFileInfo();
    delete GlobalXRefPool::thisOne;
    delete gPrefs;
    gPrefs = nullptr;
    Preferences::DeinitPrefs(2);
    VuuId_Deinit();
    delete DocList::thisOne;
    delete mMenus;
    mMenus = nullptr;
    delete mApplPref;
    mApplPref = nullptr;
  }
  if (mReserve) DisposeHandle(mReserve);
  mReserve = nullptr;
  xercesc::XMLPlatformUtils::Terminate();
  if (thisOne == this) thisOne = nullptr;
}

// Frees the reserve first so that error handling has memory to work with. The thrown value is a
// plain int16_t, which a handler for std::exception or std::bad_alloc does not catch.
void MainAD::OutOfMemory() {
  ReleaseReservedMemory();
  throw int16_t(memFullErr);
}

// Works once: nothing here allocates the reserve anew, so a second call returns false.
Boolean MainAD::ReleaseReservedMemory() {
  if (!thisOne || !thisOne->mReserve) return false;
  DisposeHandle(thisOne->mReserve);
  thisOne->mReserve = nullptr;
  return true;
}

int32_t MainAD::ADAddHooksCB(adaddadhooksrec*) { return 0; }

void MainAD::DeleteObjects() {
  delete DocList::thisOne;
  delete GlobalXRefPool::thisOne;
  delete gPrefs;
  gPrefs = nullptr;
  delete mMenus;
  mMenus = nullptr;
  delete mApplPref;
  mApplPref = nullptr;
}

// Relies on a naming rule: a class Idle must have a function CBIdle, which becomes the callback
// for the given code.
#define XW_REGISTER(code, Class) \
  r->registerCallback(code, ad::Callback<Class::CB##Class>(), AD_MODE_ACTIVE, 200, nullptr)

// Runs from setup_callback after the tables are filled, as it calls host functions at once and
// computes codes from the partners' base codes. A nonzero result makes the whole setup fail.
int32_t MainAD::SetupCB(adsetuprec* r) {
  KorlanErrMgr::GetInstance()->ChangeErrorLanguage(0);
  ad::adsystem_1882(&mHostVersion);

  XW_REGISTER(ADCB_ADDMENUITEMS, AddMenuItem);
  XW_REGISTER(ADCB_UPDATEMENUITEMS, UpdateMenuItem);
  XW_REGISTER(ADCB_HANDLECOMMAND, HandleMenuItem);
  XW_REGISTER(ADCB_OPENPALETTES, OpenPalette);
  XW_REGISTER(ADCB_IDLE, Idle);
  XW_REGISTER(ADCB_OPEN, OpenFile);
  XW_REGISTER(ADCB_PROJECTOPEN, OpenProject);
  XW_REGISTER(ADCB_PROJECTCREATE, CreateProject);
  XW_REGISTER(ADCB_PROJECTCLOSE, CloseProject);
  XW_REGISTER(ADCB_FILEOP45, FileOp);
  XW_REGISTER(ADCB_FILEOP64, FileOp);
  XW_REGISTER(ADCB_FILEOP43, FileOp);
  XW_REGISTER(ADCB_PROJECTSAVEPREP, ProjectSavePrep);
  XW_REGISTER(ADCB_PROJECTSAVECOMPLETE, ProjectSaveComplete);
  XW_REGISTER(ADCB_HIDDENDELETION, HiddenDeletion);
  XW_REGISTER(ADCB_PRETEXTDELETE, PreTextDelete);
  XW_REGISTER(ADCB_POSTTEXTINSERT, PostTextInsert);
  XW_REGISTER(ADCB_POSTTEXTDELETE, PostTextDelete);
  XW_REGISTER(ADCB_HIDDENCOPYPASTE, HiddenCopyPaste);
  XW_REGISTER(ADCB_HIDDENCOPYPASTE2, HiddenCopyPaste);
  XW_REGISTER(ADCB_OPENMYDOC, OpenMyDoc);
  XW_REGISTER(ADCB_CXCONTEXT, CXContext);
  XW_REGISTER(ADCB_USAGEADDTABS, GetPictUsageDlg);
  XW_REGISTER(ADCB_GETPICADDTABS, GetPictUsageDlg);
  // Codes of the placeholder plug-in are its base code plus an offset: a base of 5000 makes this
  // 5002.
  XW_REGISTER(gPlhBaseCBCode + 2, PHPicPaste);
  XW_REGISTER(ADCB_PREPICCONTENTDELETE, PrePicContentDelete);
  XW_REGISTER(ADCB_DRAGNDROP, DragNDrop);
  XW_REGISTER(ADCB_SWITCHOUT, SwitchOut);
  XW_REGISTER(ADCB_BOXCOPY, BoxCopy);
  XW_REGISTER(ADCB_DELETEITEMCHECK, DelItem);
  XW_REGISTER(ADCB_PROCESSCHANGEITEM, ProcessChangeItem);
  XW_REGISTER(ADCB_APPPREFSTABS, TabbedAppPrefs);
  XW_REGISTER(gPlhBaseCBCode + 4, PHPaste);
  XW_REGISTER(ADCB_PREDELPAGES, PrePageDeleted);
  XW_REGISTER(ADCB_POSTDELPAGES, PostPageDeleted);
  r->registerCallback(ADCB_HIDDENAVAIL, ad::Callback<HiddenAvailCB>(), AD_MODE_ACTIVE, 200, nullptr);
  r->registerCallback(ADCB_SLUGBYTESWAP, ad::Callback<SlugObject::ADSwapObjSlug>(), AD_MODE_ACTIVE, 200, nullptr);
  XW_REGISTER(ADCB_TEXTSCREENCOLOR, TextScreenColor);
  XW_REGISTER(ADCB_PRECHANGELAYOUTPROP, PreChangeLayoutProp);
  XW_REGISTER(ADCB_POSTCHANGELAYOUTPROP, PostChangeLayoutProp);
  // Without the tables plug-in its base code is no use: at 0 these would land on codes 34, 35 and
  // 32, which are not its own.
  if (IsTablesPresent()) {
    XW_REGISTER(gTableBaseCBCode + 34, PreTableToText);
    XW_REGISTER(gTableBaseCBCode + 35, PostTableToText);
    XW_REGISTER(gTableBaseCBCode + 32, TblPreDeleteCells);
  }
  XW_REGISTER(ADCB_ENABLEWARNINGS, EnableWarnings);

  // The variable carries the function id in and its address out. On failure 0 is stored instead,
  // so that the id 2414 is not taken for an address.
  ADWord word = 2414;
  fd_setparentcontrol = r->getHostFunctions(0, &word, 1) == 0 ? word : 0;
  r->registerCallback(ADCB_DETECTHIDDEN, ad::Callback<HiddenDetectCB>(), AD_MODE_ACTIVE, 200, nullptr);
  word = 4694;
  RegisterDetectHiddenMarkers = r->getHostFunctions(0, &word, 1) == 0 ? word : 0;
  if (RegisterDetectHiddenMarkers) ad::CallSingle<4694>(RegisterDetectHiddenMarkers, HIDDENID_XML);
  word = 5130;
  ADWideCharToMultiLingualUChar = r->getHostFunctions(0, &word, 1) == 0 ? word : 0;
  for (int i = 0; i < AD::kVFStringFunctions; ++i) {
    word = AD::kVFStringFunctionIds[i];
    AD::BindVFStringFunction(i, r->getHostFunctions(0, &word, 1) == 0 ? word : 0);
  }

  VSLInit();
  VSLAddSwap("SlugObjectSwap", "B B W");
  VSLAddSwap("U16StringSwap", "W W B B W #LW");
  VSLAddSwap("U16StringSwap1", "W B B #LW");

  UnicodeInitRec tables;
  ad::admemory_1028(&tables, int32_t(sizeof tables));
  tables.tableType = FourCC("UMAP");
  unicode_init(&tables);

  // The objects are built in order; an exception undoes them through DeleteObjects and becomes
  // ADERR_FAIL, so it does not cross into the host.
  try {
    mMenus = new MenuAPI;
    mApplPref = new OstrelApplPref;
    ad::adaddendix_2530(&adResFNum);
    Str255 name;
    GetIndString(name, 20000, 1);
    Preferences::InitPrefs(name, 2);
    gPrefs = new OstrelPreferences;
    VuuId_Init();
    // The dialog controls' registration is with the private codes'.
    new DocList;
    // Neither this pointer nor the DocList's is kept here; both objects are reached and deleted
    // through their thisOne.
    new GlobalXRefPool;
  } catch (...) {
    DeleteObjects();
    return ADERR_FAIL;
  }
  TemplateFileInfo::InitTemplateFileInfo();
  StoreFileTypeExtension();
  mSetUp = 1;
  return 0;
}

#undef XW_REGISTER

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  // The low byte of the answer decides; a refusal returns before any state is reset or created.
  if (!(a->accept(PLUGINID_XML, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  // A host that activates the plug-in again in the same process (after a
  // deactivation) knows none of the last activation's codes or
  // registrations, and its setup record and function tables are gone: the
  // private callbacks wait for this activation's codes and record, and no
  // table is reached before this setup fills it again.
  gPrivateCodesRegistered = false;
  gSetupRecord = nullptr;
  ad::ForgetGroups();
  adCustomCBCode = tvCtrlCBCode = WAPCBCode = 0;
  firstCall = 1;
  try {
    adInit = new MainAD(a);
  } catch (const std::bad_alloc&) {
    return ADERR_FAIL;
  }
  if (!adInit->HasReserve()) {
    delete adInit;
    adInit = nullptr;
    return ADERR_FAIL;
  }
  a->hostCall20(200);
  a->registerSetupCallback(ad::Callback<setup_callback>(), AD_MODE_ACTIVE, 200, 0);
  a->registerAddHooksCallback(ad::Callback<adaddhooks_callback>(), AD_MODE_ACTIVE, 300, 0);
  return 0;
}

int32_t adaddhooks_callback(adaddadhooksrec* record) {
  // The interface for other plug-ins (its codes, group ids and the
  // published group) comes first; its failure ends add-hooks.
  int32_t result = 0;
  // The pointer is not needed: the object is found through ADInterface::thisOne, which
  // deactivate_callback deletes. A failure in the constructor comes back in result.
  new ADInterface(record, &result);
  if (result) return result;
  // Each failed reservation ends add-hooks with its error. WAPCBCode has to stay last, because
  // RegisterPrivateCodeCallbacks takes it as the sign that all three exist.
  if (int32_t e = record->reserveCallbackCodes(kCustomCodes, &adCustomCBCode)) return e;
  if (int32_t e = record->reserveCallbackCodes(1, &tvCtrlCBCode)) return e;
  if (int32_t e = record->reserveCallbackCodes(1, &WAPCBCode)) return e;
  RegisterPrivateCodeCallbacks();
  return adInit ? adInit->ADAddHooksCB(record) : 0;
}

int32_t setup_callback(adsetuprec* record) {
  MainAD& m = *adInit;
  // The placeholder plug-in is a must: if its group id, one of its three tables or its base code
  // is missing, setup fails. The chain stops at the first failure.
  const bool placeholder = record->getPluginBaseGroup(PLUGINID_PLACEHOLDER, &gPlhBaseFuncGrp) == 0 &&
                           record->getFunctionGroup(uint32_t(gPlhBaseFuncGrp), &gPlhBaseFuncH, nullptr, 0) == 0 &&
                           record->getFunctionGroup(uint32_t(gPlhBaseFuncGrp + 1), &gPlhRelationFuncH, nullptr, 0) == 0 &&
                           record->getFunctionGroup(uint32_t(gPlhBaseFuncGrp + 2), &gPlhTextFuncH, nullptr, 0) == 0 &&
                           record->getPluginBaseCode(PLUGINID_PLACEHOLDER, &gPlhBaseCBCode) == 0;
  if (!placeholder) return ADERR_FAIL;
  // Web tools, tables and articles are optional, but each counts as present only if its whole
  // chain succeeds. A chain that stops halfway can leave some handles filled, so the flag, not a
  // handle, tells whether the plug-in can be used.
  m.SetWebToolsPresent(record->getPluginBaseGroup(PLUGINID_WEBTOOLS, &gWebBaseFuncGrp) == 0 &&
                       record->getFunctionGroup(uint32_t(gWebBaseFuncGrp), &gWebFunc1Hndl, nullptr, 0) == 0 &&
                       record->getFunctionGroup(uint32_t(gWebBaseFuncGrp + 1), &gWebFormFuncH, nullptr, 0) == 0 &&
                       record->getFunctionGroup(uint32_t(gWebBaseFuncGrp + 2), &gWebFMFuncH, nullptr, 0) == 0 &&
                       record->getFunctionGroup(uint32_t(gWebBaseFuncGrp + 3), &gWebMTFuncH, nullptr, 0) == 0 &&
                       record->getFunctionGroup(uint32_t(gWebBaseFuncGrp + 4), &gWebRolloverFuncH, nullptr, 0) == 0 &&
                       record->getPluginBaseCode(PLUGINID_WEBTOOLS, &gWebBaseCBCode) == 0);
  m.SetTablesPresent(record->getPluginBaseGroup(PLUGINID_TABLES, &gTableBaseFuncGrp) == 0 &&
                     record->getFunctionGroup(uint32_t(gTableBaseFuncGrp), &gTableFuncHndl, nullptr, 0) == 0 &&
                     record->getPluginBaseCode(PLUGINID_TABLES, &gTableBaseCBCode) == 0);
  m.SetItemSequencePresent(record->getPluginBaseCode(PLUGINID_ARTICLES, &gArticleBaseCbCode) == 0 &&
                           record->getPluginBaseGroup(PLUGINID_ARTICLES, &gArticleBaseFuncGrp) == 0 &&
                           record->getFunctionGroup(uint32_t(gArticleBaseFuncGrp), &gArticleFunc1Hndl, nullptr, 0) == 0);
  // From here on host functions can be called through their tables; SetupCB and the adfilter
  // lookup below depend on it.
  if (initsetuprecord(record, 5, 78, 0x804E0000u) || ad::FillGroups()) return ADERR_FAIL;
  // Kept only once set up: a plug-in whose setup failed registers nothing.
  gSetupRecord = record;
  RegisterPrivateCodeCallbacks();
  record->registerCallback(ADCB_TAKEDOWN, ad::Callback<takedown_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  record->registerCallback(ADCB_DEACTIVATE, ad::Callback<deactivate_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  record->registerCallback(ADCB_SETLANGUAGE, ad::Callback<setlanguage_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  if (m.SetupCB(record)) return ADERR_FAIL;
  gAlertFilterRD = (*adfilter_funchndl)[ad::SlotOf<ad::G_adfilter, 737, ad::kRevision>()];
  record->registerCallback(ADCB_CUSTOMUNDO, ad::Callback<CCustomUndo::CustomUndo>(), AD_MODE_ACTIVE, 200, nullptr);
  record->registerCallback(ADCB_CUSTOMREDO, ad::Callback<CCustomUndo::CustomRedo>(), AD_MODE_ACTIVE, 200, nullptr);
  record->registerCallback(ADCB_CLEARUNDO, ad::Callback<CCustomUndo::ClearUndo>(), AD_MODE_ACTIVE, 200, nullptr);
  CUndo::RegisterUndoNames();
  if (m.IsItemSequencePresent())
    record->registerCallback(gArticleBaseCbCode, ad::Callback<DocList::articleListClick_callback>(), AD_MODE_ACTIVE,
                             200, nullptr);
  return 0;
}

int32_t setlanguage_callback(adsetlanguagerec* record) {
  const int16_t language = record->language;
  langid = language;
  MainAD::SetVFLMenuLangID(language);
  if (MainAD::thisOne && MainAD::thisOne->GetMenus()) MainAD::thisOne->GetMenus()->SetupCB(nullptr);
  KorlanErrMgr::GetInstance()->ChangeErrorLanguage(language);
  // From the second notice on, the document list is told to switch; the first after an activation
  // just clears the flag.
  if (firstCall) {
    firstCall = 0;
  } else {
    if (DocList::thisOne) DocList::thisOne->SwitchLanguage();
  }
  // The notice on the interface's base code goes out once, at the first language call, and is not
  // repeated when the language changes later. takedown_callback uses the code after it.
  if (!callKorlanClient) {
    advoidrec notice{};
    ad::adaddendix_2501(-1, korlanadbasecbcode, &notice, 0, 0);
    callKorlanClient = 1;
  }
  return 0;
}

// The notice goes out first, so its receivers hear of the takedown while the interface is still
// up.
int32_t takedown_callback(advoidrec*) {
  advoidrec notice{};
  ad::adaddendix_2501(-1, korlanadbasecbcode + 1, &notice, 0, 0);
  if (ADInterface::thisOne) ADInterface::thisOne->TakeDown();
  return 0;
}

int32_t deactivate_callback(advoidrec*) {
  VEdit::ShutDown();  // the edit engine's shared styles go first
  KorlanDOMUtilities::VFLDOMDoc::Forget();
  // Runs the MainAD destructor, which also clears thisOne; the null adInit keeps a later add-hooks
  // call from using the deleted object.
  delete adInit;
  adInit = nullptr;
  delete ADInterface::thisOne;
  return 0;
}
