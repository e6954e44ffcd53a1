// The export run's entry, as the export command calls it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// (PostScript output reference, PDF output reference); either may be 0.
int16_t adpdf_export(int32_t psRef, int32_t pdfRef);
// What the stand-in of the export run was asked, until the run lands.
extern std::vector<std::pair<int32_t, int32_t>> gExportRequests;
