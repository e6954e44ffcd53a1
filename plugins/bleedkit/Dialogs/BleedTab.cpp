// The bleed tab of the print, print-style and EPS dialogs.
#include <cstring>

#include "bleedkit/Bleedkit.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

int32_t PrintDialogCallback(adprintdialogrec* r) {
  gUsingPrintValues = 1;
  gUsingPrintStyleValues = 0;
  ad::adfdctltab_2321(r->tabcontrol, gADBaseCBCode + 1, 0, 0);
  return 0;
}

int32_t PrintStyleDialogCallback(adprintdialogrec* r) {
  gUsingPrintValues = 1;
  gUsingPrintStyleValues = 1;
  ad::adfdctltab_2321(r->tabcontrol, gADBaseCBCode + 1, 0, 0);
  gPrintStyleDlgPSUID = r->printstyle;
  return 0;
}

int32_t EPSDialogCallback(adsaveasepsrec* r) {
  sffd_addtabwap(r->dialog, gADBaseCBCode, 0, 1, 0);
  return 0;
}

int32_t AsymBleedEPSWAP(void* record) {
  auto* r = static_cast<adaddtabrec*>(record);
  gUsingPrintValues = 0;
  ad::adfdctltab_2321(r->tabcontrol, gADBaseCBCode + 1, 0, 0);
  return 0;
}

int32_t AsymBleedWAP(void*) { return 0; }
