// Opening a document that names fonts: those carbonlite's font table lacks
// are the host's list kind 20060 (adxmetalist 2474) while ADCB_MISSINGFONTS
// (1041) is fired with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vfhost {

struct MissingFontsResult {
  bool fired = false;  // there were missing fonts
  int32_t answer = 0;  // the record's answer after the handlers
  uint8_t download = 0;
  std::vector<std::string> missing;  // Mac Roman, in the document's order
};

// The fonts (Mac Roman names) of the current document as it opens.
MissingFontsResult OpenDocumentFonts(const std::vector<std::string>& fonts);

// The missing fonts of the document being opened (empty outside the callback).
const std::vector<std::string>& MissingFonts();

}  // namespace vfhost
