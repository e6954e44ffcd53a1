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

struct Layout;

// A layout opening: the function a plug-in stored at 113 is called with
// the font list the layout carries (made from its text when it has none,
// as adfont 771 does; at 20) and its window; the
// function's result, 0 when none was stored.
int32_t CallMissingFontsFunction(Layout& l);

// The fonts of a layout's page as an EPS of it is written: their names
// (the font table's, else the layout's font list's), in order of first
// use, go to 66 as a 16-bit count and length-prefixed names.
int32_t TellEpsFonts(const Layout& l, int16_t page);

// A font's name (Mac Roman): the font table's, else the entry of the
// layout's font list that a filter entered for a font the host lacks.
std::string FontName(const Layout& l, int16_t font);
// The number of the layout's font list entry of that name, 0 when none.
int16_t FontListNumber(const Layout& l, const std::string& roman);
// The numbers the layout's font list holds.
std::vector<int16_t> FontListNumbers(const Layout& l);
// Enters a font the host lacks under `number` (negative, as a filter enters
// one) in the layout's font list.
int32_t AddMissingFont(Layout& l, int16_t number, const std::string& roman);

}  // namespace vfhost
