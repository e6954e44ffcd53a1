#include "pdfexport/Shell.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Menu.h"
#include "glue/Records/Plugins.h"
#include "pdfexport/Alerts.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/Dialogs.h"
#include "pdfexport/ExportCommand.h"
#include "pdfexport/Export.h"
#include "pdfexport/PrintStream.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Links.h"
#include "pdfexport/PictureCallbacks.h"
#include "pdfexport/PictureColors.h"
#include "pdfexport/PicturePrint.h"

int32_t pdfcbcode = 0, pdffuncgrp = 0;
uint16_t gMenu_savepdf = 0;
void* gExportMenu = nullptr;
int16_t customerr_pgtoobig = 0, customerr_pgtoosmall = 0;
int32_t gOPI_BaseCallback = 0, gOPIBaseFuncGrpId = 0;
ADWord** gOPIFuncHndl = nullptr;
uint8_t gOPIADPresent = 0;
int32_t gHyperlinksBaseFuncGrp = 0, gHLAdbasecbcode = 0;
ADWord** gHyperlinksFunc1Hndl = nullptr;
ADWord** gHLReferenceFuncGrpH = nullptr;
int32_t gWebBaseFuncGrp = 0, gWebBaseCBCode = 0;
ADWord **gWebFunc1Hndl = nullptr, **gWebFormFuncH = nullptr, **gWebFMFuncH = nullptr, **gWebMTFuncH = nullptr,
       **gWebRolloverFuncH = nullptr;
uint8_t gWebToolsPresent = 0;
ADWord** CmsFuncGroupH = nullptr;
uint8_t gCMSPresent = 0;
int16_t cmsadindex = -1;
ADWord FixMulDiv = 0, ad_findClosestPantoneMatch = 0, PPDVLAOptionAppend = 0, PPDEntryInit = 0, PPDEntryDeinit = 0,
       ADGetMapCMYKEPS = 0;
int16_t gPicStatusCbrID = 0, gUsageReimportPicDoneCbrID = 0;

namespace {

constexpr uint32_t PLUGINID_PDFEXPORT = FourCC("FPDF");
constexpr uint32_t PLUGINID_OPI = FourCC("FOPI");
constexpr uint32_t PLUGINID_HYPERLINKS = FourCC("HYP\0");
constexpr uint32_t PLUGINID_WEBTOOLS = FourCC("VLoP");
constexpr uint32_t PLUGINID_COLORMATCH = FourCC("FCLR");

// Handlers whose work lives with the export, picture and dialog code; until
// then each answers 0.
#define PDF_PENDING(name) \
  int32_t name(void*) { return 0; }
// The published group's functions.
PDF_PENDING(GetPDFOptionInfoRec)
PDF_PENDING(SetPDFOptionInfoRec)
PDF_PENDING(SetPageListToAll)
PDF_PENDING(SetPageListRange)
PDF_PENDING(SetMultiplePageListRange)
PDF_PENDING(ADSetPDFExportPrefs)
PDF_PENDING(ADGetPDFExportPrefs)
PDF_PENDING(GetSpreadsExportedAsPage)
PDF_PENDING(SetSpreadsExportedAsPage)
#undef PDF_PENDING

// The published group's handle: the host reads it while the plug-in lives.
Handle gPublishedGroup = nullptr;

int32_t deactivate_cb(advoidrec* r) {
  if (r->header.code != ADCB_TAKEDOWN) return 0;
  CleanUpPrintingBundle();
  UnloadVPDFLibrary();
  DoTakeDown();
  if (gPublishedGroup) DisposeHandle(gPublishedGroup);
  gPublishedGroup = nullptr;
  return 0;
}

int32_t addmenuitems_cb(adaddmenuitemsrec* r) {
  ad::adxmenu_3952(&gMenu_savepdf);
  // The record names no export menu: the item goes to the utilities menu.
  gExportMenu = ad::admenu_3965(r->utilitiesmenu);
  Str255 text;
  {
    UsePluginResources res;
    GetIndString(text, int16_t(20100 + mylang), 2);
  }
  ad::adxmenu_3953(MenuRef(gExportMenu), gMenu_savepdf, text);
  return 0;
}

int32_t updatemenuitems_cb(adupdatemenuitemsrec*) {
  ad::adxmenu_4938(MenuRef(gExportMenu), gMenu_savepdf, CanExportCurDoc());
  return 0;
}

// A copy of item `item` of the message list registered as a host error.
int16_t RegisterMessage(int16_t item) {
  Str255 text;
  {
    UsePluginResources res;
    GetIndString(text, int16_t(20100 + mylang), item);
  }
  Ptr copy = NewPtrClear(Size(text[0]) + 1);
  if (!copy) return 0;
  std::memcpy(copy, text, size_t(text[0]) + 1);
  const int16_t n = ad::aderror_641(reinterpret_cast<uint8_t*>(copy));
  DisposePtr(copy);  // the host keeps its own copy
  return n;
}

int32_t setlanguage_cb(adsetlanguagerec* r) {
  mylang = TranslateToLocalizedLang(r->language);
  customerr_pgtoobig = RegisterMessage(19);
  customerr_pgtoosmall = RegisterMessage(18);
  return 0;
}

struct Row {
  int32_t code;  // a private code when `privateOffset` >= 0
  int32_t privateOffset;
  ADCallback handler;
  int32_t mode, priority;
};

#define CB(f) ad::Callback<f>()
const Row* Table(size_t& n) {
  static const Row rows[] = {
      {ADCB_TAKEDOWN, -1, CB(deactivate_cb), 7, 200},
      {ADCB_DEACTIVATE, -1, CB(deactivate_cb), 7, 200},
      {ADCB_ADDMENUITEMS, -1, CB(addmenuitems_cb), 7, 0},
      {ADCB_UPDATEMENUITEMS, -1, CB(updatemenuitems_cb), 7, 0},
      {ADCB_HANDLECOMMAND, -1, CB(domenuitem_cb), 7, 200},
      {ADCB_SETLANGUAGE, -1, CB(setlanguage_cb), 7, 200},
      {ADCB_OPEN, -1, CB(open_cb), 7, 200},
      {ADCB_APPPREFSTABS, -1, CB(AddAppPrefTabCB), 7, 200},
      {ADCB_SETBLEEDVALUES, -1, CB(SetBleedValuesCB), 7, 200},
      {ADCB_SETCLIPRECT, -1, CB(SetClipRectCB), 7, 100},
      {0, 9, CB(prefwap), 7, 200},
      {0, 11, CB(docinfowap), 7, 200},
      {0, 10, CB(hyperlinkwap), 7, 200},
      {0, 15, CB(joboptionswap), 7, 200},
      {0, 16, CB(outputprefwap), 7, 200},
      {0, 12, CB(distprefwap), 7, 200},
      {ADCB_APPENDPICINFO, -1, CB(AppendPicInfoCB), 7, 200},
      {0, 7, CB(addsavepdftab_cb), 7, 200},
      {0, 6, CB(savepdfwap), 7, 200},
      {ADCB_CHECKFILETYPE, -1, CB(CheckFileTypeCB), 7, 300},
      {ADCB_INITBITMAPIMPORT, -1, CB(InitBitMapImportCB), 7, 300},
      {ADCB_DEINITBITMAPIMPORT, -1, CB(DeInitBitMapImportCB), 7, 300},
      {0, 8, CB(GetPDFPixMapScanLine), 7, 200},
      {ADCB_DOPICPRINTOP, -1, CB(DoPDFPrintOpcodeCB), 7, 200},
      {ADCB_PREVIEWSHARING, -1, CB(OverridePreviewSharingCB), 7, 200},
      {ADCB_CXCONTEXT, -1, CB(ColorContextSwitchCB), 7, 200},
      {ADCB_SETPLATE, -1, CB(SetPlateCB), 7, 200},
      {ADCB_INITPRINT, -1, CB(InitPrintCB), 7, 200},
      {ADCB_PREPICCONTENTDELETE, -1, CB(updatePageNumCB), 7, 200},
      {ADCB_ENABLEWARNINGS, -1, CB(ReEnableWarningsCB), 7, 200},
      {ADCB_SHOWINGERRORMESSAGE, -1, CB(ShowingErrorCB), 0, 200},
      {ADCB_GETPICPREPARATION, -1, CB(GetPicPreparationCB), 7, 200},
      {ADCB_GETPICADDTABS, -1, CB(GetPicCB), 7, 200},
      {0, 13, CB(PDFGetPicWap), 7, 200},
      {ADCB_ADDGENERICPPD, -1, CB(AddGenericPPDCB), 7, 200},
      {ADCB_IMPORTPICTCOLORS, -1, CB(ImportPictColorsCB), 7, 200},
      {ADCB_UPDATEPICTCOLORS, -1, CB(UpdatePictColorsCB), 7, 200},
      {ADCB_DELETECOLORWARNING, -1, CB(DeleteColorWarningCB), 7, 200},
      {ADCB_COMPAREPICTUREINFO, -1, CB(ComparePictureInfoCB), 7, 200},
      {ADCB_ALLOWTRANSPARENCY, -1, CB(AllowTransparencyCB), 7, 300},
      {ADCB_IMAGETRANSPARENT, -1, CB(TransparentImageCallback), 7, 200},
      {ADCB_PICTURESETBOUNDINGBOX, -1, CB(PictureSetBoundingBoxCB), 7, 200},
      {ADCB_LAYOUTSAVEPREP, -1, CB(LayoutSavePrepCB), 7, 200},
      {ADCB_POSTPICUPDATE, -1, CB(PostPicUpdateCB), 7, 200},
      {ADCB_SLUGBYTESWAP, -1, CB(SlugByteSwapCB), 7, 200},
  };
  n = sizeof rows / sizeof rows[0];
  return rows;
}

// psregister's table: registered from the last entry to the first.
struct PsRow {
  int32_t code;
  ADCallback handler;
};
const PsRow kPsTable[] = {
    {ADCB_PSPAGE, CB(pspage_cb)},          {ADCB_PSPAGE2, CB(pspage_cb)},
    {ADCB_PSDOC, CB(psdoc_cb)},            {ADCB_PSDOC2, CB(psdoc_cb)},
    {ADCB_PSCOMMENTS, CB(pscomments_cb)},  {ADCB_PSINITIALIZATION, CB(psinitialization_cb)},
    {ADCB_PRINTJOBSTART, CB(printjobstart_cb)}, {ADCB_PRINTJOBEND, CB(printjobend_cb)},
    {ADCB_ABORTPRINT, CB(abortprint_cb)},  {ADCB_FONTDOWNLOAD, CB(DownloadFontCB)},
    {ADCB_PICTOKTEXT, CB(pictoktext_cb)},
};

int32_t Register(int32_t code, ADCallback f, int32_t mode, int32_t priority, int16_t* id = nullptr) {
  return adsetupptr->registerCallback(code, f, mode, priority, id);
}

bool gPrivateRowsPending = false;

void RegisterPrivateRows() {
  size_t n = 0;
  const Row* rows = Table(n);
  for (size_t i = 0; i < n; ++i)
    if (rows[i].privateOffset >= 0)
      Register(pdfcbcode + rows[i].privateOffset, rows[i].handler, rows[i].mode, rows[i].priority);
  gPrivateRowsPending = false;
}

bool FetchSingle(int32_t id, ADWord& out) {
  ADWord word = ADWord(id);
  if (adsetupptr->getHostFunctions(0, &word, 1) != 0) {
    out = 0;
    return false;
  }
  out = word;
  return true;
}

}  // namespace

int32_t gDestinationFileRef = 0, gTempPSFileRef = 0;

void DoSetUp() {
  ad::adfile_4984(&gDestinationFileRef);
  ad::adfile_4984(&gTempPSFileRef);
}

void DoTakeDown() {
  if (gDestinationFileRef) ad::adfile_4985(gDestinationFileRef);
  if (gTempPSFileRef) ad::adfile_4985(gTempPSFileRef);
  gDestinationFileRef = gTempPSFileRef = 0;
}

int32_t PSInitFileInfoRef(int32_t ref) {
  static const uint8_t kEmpty[1] = {0};
  int32_t r = ad::adfile_4990(ref, 0);
  if (!r) r = ad::adfile_4992(ref, 0);
  if (!r) r = ad::adfile_4988(ref, kEmpty);
  return r;
}

int32_t psregister() {
  int32_t first = 0;
  auto note = [&first](int32_t r) {
    if (r && !first) first = r;
  };
  note(Register(ADCB_HIDDENPREDRAW, CB(hiddentext_cb), 0, 0));
  note(Register(ADCB_HIDDENPOSTDRAW, CB(hiddentext_cb), 0, 0));
  note(Register(ADCB_DRAWBOX, CB(drawbox_cb), 0, 0));
  for (size_t i = sizeof kPsTable / sizeof kPsTable[0]; i-- > 0;)
    note(Register(kPsTable[i].code, kPsTable[i].handler, 0, kPsTable[i].code == ADCB_FONTDOWNLOAD ? 300 : 0));
  return first;
}

int16_t TranslateToLocalizedLang(int16_t hostLanguage) { return hostLanguage == 19 ? 3 : hostLanguage; }

bool CanExportCurDoc() {
  int16_t doc = -1;
  ad::addoc_507(&doc);
  if (doc == -1 || ad::addoc_504() <= 1) return false;
  if (gWebToolsPresent && gWebFunc1Hndl &&
      GetHandleSize(reinterpret_cast<Handle>(gWebFunc1Hndl)) >= Size(29 * sizeof(ADWord)) && (*gWebFunc1Hndl)[28] &&
      reinterpret_cast<int32_t (*)(int16_t)>((*gWebFunc1Hndl)[28])(doc) != 0)
    return false;
  uint8_t masters = 0;
  ad::addocdisplay_583(ad::addoc_4677(doc), &masters);
  return !masters;
}

int32_t adaddhooks_cb(adaddadhooksrec* r) {
  if (r->reserveCallbackCodes(17, &pdfcbcode) != 0) return ADERR_FAIL;
  if (r->reserveGroupIds(1, &pdffuncgrp) != 0) return ADERR_FAIL;
  // A host that runs add-hooks again gets the group anew.
  if (gPublishedGroup) DisposeHandle(gPublishedGroup);
  gPublishedGroup = nullptr;
  Handle h = NewHandleClear(12 * sizeof(ADWord));
  if (!h) return ADERR_FAIL;
  ADWord* slots = reinterpret_cast<ADWord*>(*h);
  // adpdf_export takes two file references: its word is the function itself.
  const ADCallback fns[12] = {reinterpret_cast<ADCallback>(reinterpret_cast<void (*)()>(&adpdf_export)),        CB(GetPDFOptionInfoRec),     CB(SetPDFOptionInfoRec),
                              nullptr,                 nullptr,                     CB(SetPageListToAll),
                              CB(SetPageListRange),    CB(SetMultiplePageListRange), CB(ADSetPDFExportPrefs),
                              CB(ADGetPDFExportPrefs), CB(GetSpreadsExportedAsPage), CB(SetSpreadsExportedAsPage)};
  for (int i = 0; i < 12; ++i) slots[i] = reinterpret_cast<ADWord>(fns[i]);
  // The page import functions are called with their own arguments: their
  // words are the functions themselves.
  slots[3] = reinterpret_cast<ADWord>(&SetPDFImportOptions);
  slots[4] = reinterpret_cast<ADWord>(&GetPDFNumPages);
  if (r->publishGroup(pdffuncgrp, reinterpret_cast<ADWord**>(h), 12, 0) != 0) {
    DisposeHandle(h);
    return ADERR_FAIL;
  }
  gPublishedGroup = h;
  if (gPrivateRowsPending && adsetupptr) RegisterPrivateRows();
  return 0;
}

int32_t setup_cb(adsetuprec* r) {
  adsetupptr = r;
  if (initsetuprecord(r, 5, 78, 0x804E0000u) != 0) return ADERR_FAIL;
  // Step 2: the OPI plug-in.
  gOPIADPresent = r->getPluginBaseCode(PLUGINID_OPI, &gOPI_BaseCallback) == 0 &&
                  r->getPluginBaseGroup(PLUGINID_OPI, &gOPIBaseFuncGrpId) == 0 &&
                  r->getFunctionGroup(uint32_t(gOPIBaseFuncGrpId), &gOPIFuncHndl, nullptr, 0) == 0;
  const bool groups = ad::FillGroups() == 0;
  // Steps 4 to 6 run whether or not the groups were filled.
  if (r->getPluginBaseGroup(PLUGINID_HYPERLINKS, &gHyperlinksBaseFuncGrp) == 0 &&
      r->getFunctionGroup(uint32_t(gHyperlinksBaseFuncGrp), &gHyperlinksFunc1Hndl, nullptr, 0) == 0 &&
      r->getFunctionGroup(uint32_t(gHyperlinksBaseFuncGrp + 1), &gHLReferenceFuncGrpH, nullptr, 0) == 0)
    r->getPluginBaseCode(PLUGINID_HYPERLINKS, &gHLAdbasecbcode);
  {
    bool ok = r->getPluginBaseGroup(PLUGINID_WEBTOOLS, &gWebBaseFuncGrp) == 0;
    ADWord*** webs[5] = {&gWebFunc1Hndl, &gWebFormFuncH, &gWebFMFuncH, &gWebMTFuncH, &gWebRolloverFuncH};
    for (int i = 0; ok && i < 5; ++i) ok = r->getFunctionGroup(uint32_t(gWebBaseFuncGrp + i), webs[i], nullptr, 0) == 0;
    ok = ok && r->getPluginBaseCode(PLUGINID_WEBTOOLS, &gWebBaseCBCode) == 0;
    gWebToolsPresent = ok;
  }
  {
    int32_t cms = 0;
    gCMSPresent = r->getPluginBaseGroup(PLUGINID_COLORMATCH, &cms) == 0 &&
                  r->getFunctionGroup(uint32_t(cms), &CmsFuncGroupH, nullptr, 0) == 0;
  }
  if (!groups) return ADERR_FAIL;
  // Step 8: a missing FixMulDiv is tolerated; its callers test it.
  FetchSingle(3753, FixMulDiv);
  const int32_t ids[5] = {4697, 5044, 5045, 5046, 5049};
  ADWord* outs[5] = {&ad_findClosestPantoneMatch, &PPDVLAOptionAppend, &PPDEntryInit, &PPDEntryDeinit, &ADGetMapCMYKEPS};
  for (int i = 0; i < 5; ++i)
    if (!FetchSingle(ids[i], *outs[i])) return ADERR_FAIL;
  const int16_t previous = CurResFile();
  size_t n = 0;
  const Row* rows = Table(n);
  // Before add-hooks the private codes do not exist yet: their rows wait for
  // it rather than landing on the host's own low codes.
  gPrivateRowsPending = pdfcbcode == 0;
  for (size_t i = 0; i < n; ++i) {
    if (rows[i].privateOffset < 0)
      Register(rows[i].code, rows[i].handler, rows[i].mode, rows[i].priority);
    else if (!gPrivateRowsPending)
      Register(pdfcbcode + rows[i].privateOffset, rows[i].handler, rows[i].mode, rows[i].priority);
  }
  // Step 11: the colour plug-in's Get Picture pane, only when it runs.
  cmsadindex = int16_t(ad::adaddendix_2516(PLUGINID_COLORMATCH));
  if (cmsadindex >= 0) {
    adpluginentry* list = nullptr;
    if (ad::adaddendix_2537(&list) != 0 || !list || !(list[cmsadindex].flags & 0x01)) cmsadindex = -1;
  }
  int32_t cmsBase = 0;
  if (cmsadindex >= 0 && r->getPluginBaseCode(PLUGINID_COLORMATCH, &cmsBase) == 0)
    Register(cmsBase + 8, CB(CMSGetPicWap), 7, 100);
  Register(ADCB_PICSTATUS, CB(PicStatusCallback), 0, 200, &gPicStatusCbrID);
  Register(ADCB_USAGEREIMPORTPICDONE, CB(UsageReimportPicDoneCallback), 0, 200, &gUsageReimportPicDoneCbrID);
  Register(ADCB_LAUNCHEPS, CB(LaunchEpsCB), 7, 200);
  // Step 13: the picture type's name and suffix.
  {
    UsePluginResources res;
    Str255 name;
    GetIndString(name, 20000, 4);
    if (ad::adfilter_736(FourCC("PDF "), name, 3)) {
      GetIndString(name, 20000, 3);
      ad::adfilter_734(FourCC("PDF "), name, -1, nullptr);
    }
  }
  UseResFile(previous);
  // Step 14: two system definitions fetched again one by one; a failed one
  // stays null for its callers to test.
  if (adsysdef_funchndl && *adsysdef_funchndl) {
    ADWord* t = *adsysdef_funchndl;
    t[5] = 3092;
    t[6] = 3093;
    if (r->getHostFunctions(0, &t[5], 1) != 0) t[5] = 0;
    if (r->getHostFunctions(0, &t[6], 1) != 0) t[6] = 0;
  }
  psregister();
  // Step 16: the PDF library.
  if (!LoadVPDFLibrary()) {
    Str255 text;
    {
      UsePluginResources res;
      GetIndString(text, int16_t(20100 + mylang), 45);
    }
    // The message names the library it looked for in its own ^1; the
    // alert shows the first parameter, so the text goes there as well as
    // in the second.
    Str255 where;
    std::string path = VPDFLibraryPath();
    if (path.empty()) path = "pdfbridge.dylib";
    where[0] = uint8_t(std::min<size_t>(path.size(), 255));
    std::memcpy(where + 1, path.data(), where[0]);
    SubstituteStrParamID(text, where, 1);
    ParamText(text, text, nullptr, nullptr);
    ad::aderror_624(0, int16_t(22100 + mylang), nullptr);
    return ADERR_FAIL;
  }
  if (!BindVPDFLibrary()) return ADERR_FAIL;
  if (!StartVPDFLibrary()) return ADERR_FAIL;
  DoSetUp();
  return 0;
}
#undef CB

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  if (!(a->accept(PLUGINID_PDFEXPORT, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  std::memcpy(&gHostInfo, a->hostInfo, sizeof gHostInfo);
  a->registerSetupCallback(ad::Callback<setup_cb>(), AD_MODE_ACTIVE, 200, 0);
  a->registerAddHooksCallback(ad::Callback<adaddhooks_cb>(), AD_MODE_ACTIVE, 200, 0);
  myadresfnum = *a->resFileRef;
  if (gHostInfo.version < 0x04040000u) return ADERR_FAIL;
  mylang = TranslateToLocalizedLang(gHostInfo.language);
  return 0;
}
