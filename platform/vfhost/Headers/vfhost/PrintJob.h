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
// A text box's lines (6 points a character, 12 points a line) are drawn
// with 184 and 185 around each line's stretch and, with byte 32 set, at
// each hidden item inside it; 177 and then 178 per hidden item ask for the
// extra depth the line takes below its baseline. The page answers output
// kind 3 (adprint 1462) while it is drawn, and adcolor 320 and 321 write
// their colours into the stream; Host::drawBox draws the same calls on
// screen.
//
// A line ends at a return, or after the last space or tab (a tab reaching
// the next multiple of six characters) before the box's width in
// characters, or at that width when it has no space. A box holds as many
// lines as its depth takes at 12 points a line, and a chain's text goes on
// in its next box; what the last box does not hold is not drawn and is
// counted in `overflows`. A box without a frame (width or depth 0) takes
// one line per return, all of them. In PostScript each line is one stretch
// in the box's font, narrowed to the box's width where the font is wider
// than the 6-point model. The font is re-encoded for Mac Roman (each byte
// of a Roman run its character, a tab a space); the characters of runs of
// other scripts, decoded as the story dump decodes them, are drawn in
// fonts of the same face re-encoded on the page by glyph name (the Adobe
// Glyph List's names tried in the font, then uniXXXX; a glyph the font
// lacks draws as its .notdef, as does a byte of a script the host cannot
// decode).
//
// With `downloadFonts` set, the job also serves its fonts: after the setup it
// fires 369 (and writes its own re-encoding procedure when nobody wrote
// one), and for each font family the printed text uses that has a face in
// carbonlite's font table, in order of first use, fires 890 with an
// adFontDownloadRec (the family's name, the face file's full HFS path, the
// text's face, type 1 for Type 1 faces, 2 for TrueType ones), writing
// "%%IncludeResource: font NAME" itself when the font was not downloaded,
// then defines /VFF<family> re-encoded from the face's PostScript name with
// "[" and "] vfReEncode" around 1040's vector (an adFontEncodingRec; the
// vector of the Mac Roman names when no plug-in wrote one). Such text is
// drawn in that font; other text in Helvetica.
//
// Box backgrounds with a blend (SetBoxBlend) are printed in CMYK jobs: the
// job defines the host's procedures the blend painters use (blnd and
// blndrgb, here the start colour over the square; setcustomcolorrgb;
// inkmul, the tints as they are; dntocmykf, one tint into black), asks 576
// for 'VCMK' after the set-up, and for each such box maps it onto the
// square (0, 0)-(256, 256), clips to it, writes "c0 m0 y0 k0 c1 m1 y1 k1"
// and fires 49 with an adbackgroundprintrec. DeviceN blends take
// (ink-name array, start-tint array, end-tint array) or (v0 v1 -2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"
#include "glue/Records/Picture.h"
#include "glue/Records/Print.h"

namespace vfhost {

struct Box;
struct Layout;
struct Page;

// What a page was given for bleed: the four sides (467, Fixed points), the
// saved bleed (468) and the clip flag (482).
struct PageBleed {
  Fixed top = 0, bottom = 0, left = 0, right = 0;
  Fixed saved = 0;
  bool clip = false;
};

// An option a plug-in appended to a printer description entry
// (PPDVLAOptionAppend), copied out of its work entry.
struct PpdOptionCopy {
  const void* list = nullptr;  // the entry's option list it went to
  uint8_t flags = 0;
  int32_t value4 = 0;
  std::string texts[3];
  int16_t lengths[3] = {0, 0, 0};
};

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
  std::vector<PpdOptionCopy> ppdOptions;
  int ppdEntryInits = 0, ppdEntryDeinits = 0;  // PPDEntryInit and PPDEntryDeinit calls
  uint8_t printerSpace = 0;  // adprint 1452: the second flag byte (0x20 CMYK, 0x10 RGB default space)
  int16_t printerValue6 = 0;
  int32_t printerValue16 = 0;
  std::vector<std::string> selectedDescriptions, chosenDescriptions;
  int16_t markDistance = 0;
  int16_t imageMode = 0;
  uint8_t postScriptPrinter = 1;  // adprint 4733's byte
  std::vector<PageBleed> bleeds;  // what each page printed or saved was given
  bool downloadFonts = false;
  // Drawing text (a page of the job, or Host::drawBox on screen): the text
  // drawing state adtext 1951 and 1952 hand over, what adtraps 2011
  // answers (query 0's flag, query 2's trap) and the state's colour at each
  // query, the xform adgeometry 802 gives every box (the page's points to
  // the port's pixels), and whether colours (adcolor 320, 321) go into the
  // PostScript or to the current port.
  adtextstaterec textState{1, {}, 0x10000, {}};
  uint8_t trapSkip = 0;
  Fixed trap = 0;
  std::vector<int16_t> trapColours;
  xform screenTransform{1, 0x10000, 0, 0, 0x10000, 0, 0};
  bool drawingPostScript = false;
  // The depth each line of the last drawn box took: 12 points and the
  // extra depth 178 asked for its hidden text.
  std::vector<Fixed> lineDepths;
  // The text of the last job's boxes that did not fit them (the last box of
  // a chain, or a box alone): the page, the box's place among the page's
  // boxes (from 1), and the visible characters and words past its last line.
  struct Overflow {
    int16_t page = 0;
    int box = 0;
    int32_t characters = 0, words = 0;
  };
  std::vector<Overflow> overflows;
};

PrintJobState& printJob();
// Gives the box a background blend, kept also as its slug 'FVBK' (owner at
// 0, id at 4); owner 0 removes it.
void SetBoxBlend(Box& box, uint32_t owner, int16_t id, const double start[4], const double end[4]);
// What addoc 496 does: prints the current layout; the job's error.
int32_t PrintLayout();

// Asks the plug-ins for a page's bleed (467 with its side: 1 for the left
// pages of a facing-pages layout, else 2; 468; 482). The job enlarges the
// page by it and draws past the trim; without bleed nothing changes.
PageBleed AskBleed(const Layout& l, int16_t page);
std::string BleedSetup(const Page& page, const PageBleed& b, bool eps);
// The current layout's page as an EPS file: its bounding box is the page
// and its bleed, and nothing is drawn past it. 0, paramErr or ioErr.
int32_t SavePageAsEps(int16_t page, const std::string& path);

// The print preview: 601 when it opens (the record as the plug-ins left
// it), 602 for a side button (2 or 3) with the two preview items.
struct PreviewState {
  std::string captions[5];  // Mac Roman
  Fixed values[4] = {0, 0, 0, 0};
  int16_t selected = 0;
  uint8_t buttons[2] = {0, 0};
};
PreviewState OpenPreview();
PreviewState PreviewButton(int16_t button, ADWord firstItem, ADWord secondItem);

// An EPS save of a page of the current layout (a test call): 102 first,
// then the page with the prologue into an EPS file at a POSIX path; the
// host's result (paramErr without a layout or page, ioErr when the file
// cannot be written).
int32_t SaveEPS(int16_t page, const std::string& path);

}  // namespace vfhost
