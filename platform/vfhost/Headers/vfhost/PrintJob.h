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
};

PrintJobState& printJob();

// An EPS save of a page of the current layout (a test call): 102 first,
// then the page with the prologue into an EPS file at a POSIX path; the
// host's result (paramErr without a layout or page, ioErr when the file
// cannot be written).
int32_t SaveEPS(int16_t page, const std::string& path);

}  // namespace vfhost
