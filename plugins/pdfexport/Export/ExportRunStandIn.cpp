// Stands in for the export run (printing to PostScript and distilling),
// which is built apart: it keeps what it was asked.
#include "pdfexport/Export.h"

std::vector<std::pair<int32_t, int32_t>> gExportRequests;

int16_t adpdf_export(int32_t psRef, int32_t pdfRef) {
  gExportRequests.emplace_back(psRef, pdfRef);
  return 0;
}
