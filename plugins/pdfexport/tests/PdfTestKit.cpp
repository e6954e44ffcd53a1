/*
 * Lets the simulated host load the export core without the shell: TestEntry accepts the host,
 * copies its information and resource file into the globals and registers Setup, which fills the
 * records when the host calls it.
 */
#include "PdfTestKit.h"

#include "glue/ADSetup.h"
#include "pdfexport/Globals.h"

namespace pdftest {
namespace {

int32_t Setup(adsetuprec* record) {
  if (initsetuprecord(record, 5, ad::kRevision, AD_SETUP_VERSION)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

}  // namespace

int32_t TestEntry(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  if (!(a->accept(FourCC("FPDF"), 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  gHostInfo = *a->hostInfo;
  myadresfnum = *a->resFileRef;
  mylang = 0;
  a->registerSetupCallback(ad::Callback<Setup>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

}  // namespace pdftest
