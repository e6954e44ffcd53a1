// The print-job simulator: addoc 496 prints the current layout's pages of
// the last print range (adprint 2938) into the destination of the print
// settings the plug-in gave with adprint 4690, synchronously, firing the
// PostScript stream callbacks on the way (389, 190, 192, 193, per page 133
// between pages, 195, 196, then 194, 390). Its own PostScript (a prologue
// and each page's boxes: text in Helvetica at the lines' pen positions,
// frames) and what plug-ins send with adutility 2028 to 2030 go into
// Model::printStream in the order they happen; the stream is the
// destination file's content when the job ends. A box is on page n when
// its `page` is n.
//
// With `downloadFonts` set, the job also serves its fonts: after the setup it
// fires 369 (and writes its own re-encoding procedure when nobody wrote
// one), and for each font family the printed text uses that has a face in
// carbonlite's font table, in order of first use, fires 890 with an
// adFontDownloadRec (the family's name, the face file's full HFS path, the
// text's face, type 1 for Type 1 faces, 2 for TrueType ones), writing
// "%%IncludeResource: font NAME" itself when the font was not downloaded,
// then defines /VFF<family> re-encoded from the face's PostScript name with
// "[" and "] vfReEncode" around 1040's vector (an adFontEncodingRec; an
// empty vector when no plug-in wrote one). Such text is drawn in that font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vfhost {

struct PrintJobState {
  int32_t kind = 3;        // 389's job kind
  uint8_t quietComments = 0;  // 190's byte 12
  int16_t jobError = 0;    // 1458
  int32_t currentError = 0;  // aderror 639, 640
  std::vector<int32_t> statusWords;  // what 1459 was given
  void* pageFormat = nullptr;  // 4690's, retained until the next
  void* printSettings = nullptr;
  int jobs = 0;  // 496 calls that ran a job
  std::string commentBlock;  // adprint 5010's text
  int8_t bleedLimit = 0;     // adprint 1469
  // The printer information adprint 1452 gives (its two handles are new
  // each time), the descriptions 4464 and 3084 were given, the marks'
  // distance of adsysdef 3096, and the image mode the last 53 left.
  uint8_t printerFlags = 0;
  int16_t printerValue6 = 0;
  int32_t printerValue16 = 0;
  std::vector<std::string> selectedDescriptions, chosenDescriptions;
  int16_t markDistance = 0;
  int16_t imageMode = 0;
  bool downloadFonts = false;
};

PrintJobState& printJob();
// What addoc 496 does: prints the current layout; the job's error.
int32_t PrintLayout();

}  // namespace vfhost
