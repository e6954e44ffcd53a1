// The export command and the PDF pane of the host's save-file dialog.
#include <cstring>
#include <string>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "glue/Records/Menu.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Export.h"
#include "pdfexport/ExportCommand.h"
#include "pdfexport/Globals.h"
#include "pdfexport/HostRoutines.h"
#include "pdfexport/PageList.h"
#include "pdfexport/Prefs.h"
#include "pdfexport/Shell.h"

namespace {

constexpr int32_t kSpreadsBox = 3, kOptionsButton = 4, kRangeField = 5;
constexpr int32_t kRangeMessage = 62;  // the host's message for an invalid range
constexpr size_t kPrintVarsSize = 376;

std::string Item(int16_t list, int16_t item) {
  Str255 text;
  UsePluginResources res;
  GetIndString(text, list, item);
  return std::string(cl::PView(text));
}

// Item 81 of the host's list 507, from the host's resource file.
std::string HostWarningText() {
  int16_t file = 0;
  if (ad::adspell_1689(&file) || file <= 0) ad::adresource_1523(&file);
  const int16_t previous = CurResFile();
  UseResFile(file);
  Str255 text;
  GetIndString(text, 507, 81);
  UseResFile(previous);
  return std::string(cl::PView(text));
}

PDFSettingsRec* Settings(Handle h) { return reinterpret_cast<PDFSettingsRec*>(*h); }

// The pane's copy of the settings: the dialog's reference value.
Handle PaneCopy() {
  ADWord refcon = 0;
  if (ad::adfdcore_2103(&refcon)) return nullptr;
  return reinterpret_cast<Handle>(refcon);
}

void StoreSpreads(Handle copy) {
  int32_t value = 0;
  ad::adfdctlbtn_2162(kSpreadsBox, &value);
  if (value == 1)
    Settings(copy)->flags16 |= 0x80;
  else
    Settings(copy)->flags16 &= uint8_t(~0x80);
}

}  // namespace

bool PrepareExportPDF(bool closing, void*) {
  Handle copy = PaneCopy();
  if (!copy) return false;
  if (closing) ad::aderror_625();
  StoreSpreads(copy);
  const uint8_t spreads = (Settings(copy)->flags16 & 0x80) ? 1 : 0;
  int32_t entry = -1;
  ad::adfdctledtpop_2192(kRangeField, &entry);
  if (entry >= 0) {
    gPageList.setPageRange(1, numpages(), spreads);
  } else {
    char text[1001] = {0};
    ad::adfdctledtpop_2193(kRangeField, text, sizeof text);
    // The page-list parser reads length-prefixed texts: a longer one is no
    // valid range.
    int16_t parsed = 0;
    if (std::strlen(text) <= 255) {
      Str255 p;
      cl::PSet(p, text);
      parsed = gPageList.setPageRange(p, spreads);
    }
    if (parsed != 1) {
      if (closing) {
        ad::adfdcore_2140(kRangeMessage, 1, 0, 0);
        return false;
      }
      gPageList.setPageRange(1, 1, spreads);
    }
  }
  if (closing) {
    const fixedpoint largest = gPageList.getLargestPageDimensions();
    if (!validatepagedim(largest.v, largest.h, 2)) return false;
    PDFSettingsRec& s = *Settings(copy);
    if ((s.output.composite & 0x11) && (s.output.composite2 & 0x40)) {
      Str255 text;
      cl::PSet(text, HostWarningText());
      const int32_t answer = ad::aderror_3938(text, 0);
      if (answer & 0x02) return true;
      if (answer & 0x01) s.output.composite2 &= uint8_t(~0x40);
    }
  }
  HLock(copy);
  setdocslug(copy);
  HUnlock(copy);
  return false;
}

int32_t savepdfwap(fdwapparamrec* r) {
  if (!r) return 0;
  switch (r->message) {
    case int32_t(0x80000000u):
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) c->resourceid = 20000 + mylang;
      return 1;
    case int32_t(0x80000001u): {
      Handle copy = nullptr;
      if (getdocslug(&copy) == noErr) ad::adfdcore_2104(reinterpret_cast<ADWord>(copy));
      return 1;
    }
    case int32_t(0x80000002u):
      ad::adfdctledtpop_2190(kRangeField, 1000, kRangeField);
      ad::adfdctlbtn_2160(kSpreadsBox, 0);
      return 1;
    case 0: {
      Handle copy = PaneCopy();
      if (!copy && getdocslug(&copy) == noErr) ad::adfdcore_2104(reinterpret_cast<ADWord>(copy));
      Str255 all;
      cl::PSet(all, Item(int16_t(20100 + mylang), 9));
      ad::adfdctledtpop_2191(kRangeField, all);
      ad::adfdctlbtn_2163(kSpreadsBox, copy && (Settings(copy)->flags16 & 0x80) ? 1 : 0);
      return 1;
    }
    case 2: {
      Handle copy = PaneCopy();
      if (!copy) return 1;
      if (r->item == kSpreadsBox) {
        StoreSpreads(copy);
        ad::adfdcore_2104(reinterpret_cast<ADWord>(copy));
      } else if (r->item == kOptionsButton) {
        int32_t result = 0;
        ad::adfdcore_2082(pdfcbcode + 9, reinterpret_cast<ADWord>(copy), &result);
      }
      return 1;
    }
    case 0x08000001:
      PrepareExportPDF(false, nullptr);
      return 1;
    case 0x10000000:
      return PrepareExportPDF(true, nullptr) ? 2 : 1;
    case 0x48000000:
      if (Handle copy = PaneCopy()) {
        DisposeHandle(copy);
        ad::adfdcore_2104(0);
      }
      return 1;
    default:
      return 0;
  }
}

int32_t addsavepdftab_cb(adgenericaddtabrec* r) {
  if (r) ad::adfdctltab_2321(ADWord(r->dialog), pdfcbcode + 6, 0, 0);
  return 0;
}

int32_t domenuitem_cb(adhandlecommandrec* r) {
  if (!r || r->command != gMenu_savepdf || !CanExportCurDoc()) return 0;
  PSInitFileInfoRef(gTempPSFileRef);
  uint32_t flags = 0;
  if (getdistillerflags(&flags)) flags = 0;
  // The generic printer description, in the current language.
  if (Handle slug = nullptr; getdocslug(&slug) == noErr && slug) {
    uint8_t vars[kPrintVarsSize] = {0};
    if (ad::adutility_4866(ad::adprint_3088(vars)) == 0) {
      std::memset(vars + 6, 0, 2);
      adset_syspvars_402(vars);
    }
    Str255 ppd;
    cl::PSet(ppd, Item(20100, 43));
    GetLocalizedPPDName(Settings(slug)->output.ppdLanguage, ppd);
    ad::adprint_4464(ppd);
    DisposeHandle(slug);
  }
  int32_t ref = 0;
  if (ad::adfile_4984(&ref)) return 0;
  const std::string document(cl::PView(curdocname()));
  int32_t layout = 0;
  ad::adproject_4722(&layout);
  Str255 layoutName;
  layoutName[0] = 0;
  if (layout) ad::adproject_4723(layout, layoutName);
  distprefrec prefs{};
  prefs.naming = 3;
  getdistillerpref(&prefs);  // the naming mode is set even when the memory size is not read
  const int naming = prefs.naming;
  Str255 name, prompt;
  cl::PSet(name, ProposedExportName(document, std::string(cl::PView(layoutName)), naming,
                                    Item(20000, (flags & kDistPostScript) ? 2 : 1)));
  cl::PSet(prompt, Item(int16_t(20100 + mylang), 1));
  ADWord panes = 0;
  if (layout && ad::adwap_2066(&panes) == 0) sffd_addtabwap(panes, pdfcbcode + 7, 0, 0, 0);
  FSSpec folder{};
  const FSSpec* start = nullptr;
  if ((flags & (kDistPostScript | kDistWatched)) == (kDistPostScript | kDistWatched) &&
      getwatchedfolderloc(&folder) == noErr)
    start = &folder;
  if (ad::adfile_4013(ref, start, prompt, name, panes)) {
    ad::adfile_4985(ref);
    return 0;
  }
  if (ad::adfile_4997(ref, 1) == 1) {
    if (flags & kDistPostScript)
      adpdf_export(ref, 0);
    else
      adpdf_export(0, ref);
  }
  ad::adfile_4985(ref);
  return 0;
}
