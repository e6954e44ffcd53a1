/*
 * Answers the host's callbacks during a print job and, for an export, adds the PDF settings and
 * marks to the PostScript stream. The job start may raise an abort flag that a later callback
 * passes on; then come job-wide parameters and document information, image settings, page labels
 * and, after the last exported page, the bookmarks. Most of the stream goes out as numbered codes
 * through the postsend routines, with literal text in between. Callbacks that need the document
 * settings load them anew through Settings. The job end converts or keeps the temporary PostScript
 * file and then undoes the state the export changed.
 */
#include "pdfexport/PrintStream.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "carbonlite/DateTime.h"
#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Alerts.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Export.h"
#include "pdfexport/Globals.h"
#include "pdfexport/HostRoutines.h"
#include "pdfexport/PageList.h"
#include "pdfexport/Prefs.h"
#include "pdfexport/Shell.h"

// Cleared at each job start, so an earlier refusal cannot stop the next job; abortprint_cb reads
// it.
uint8_t gPostScriptAbortFlag = 0;
// The page being written, or -1 between pages.
int16_t gCurPage = -1;
// Set to null by pspage_cb as soon as the bookmarks are sent, so they go out once.
_bookmarkelem* gBookMarkListP = nullptr;

namespace {

// The document settings for the scope; null when they cannot be read.
class Settings {
 public:
  Settings() {
    if (getdocslug(&h_) != 0) h_ = nullptr;
  }
  ~Settings() {
    if (h_) DisposeHandle(h_);
  }
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;
  // Points into the handle's block, which the destructor disposes of, so the pointer must not
  // outlive this object.
  const PDFSettingsRec* get() const { return h_ ? reinterpret_cast<const PDFSettingsRec*>(*h_) : nullptr; }

 private:
  Handle h_ = nullptr;
};

// Two separate flag bits packed into 0 to 3: bit 0 of flags1 counts 2, the top bit of flags2
// counts 1. SetUpPDFExportVars packs them the same way, and the two must agree for the page width
// to match the bleed.
int BleedKind(const PDFSettingsRec& s) { return ((s.output.flags1 & 0x01) << 1) | (s.output.flags2 >> 7); }

// Converts to a length-prefixed string, whose one length byte limits it to 255; longer text is cut
// without notice.
void Text(const char* s) {
  unsigned char p[256];
  const size_t n = std::strlen(s) < 255 ? std::strlen(s) : 255;
  std::memcpy(p + 1, s, n);
  p[0] = uint8_t(n);
  ad::adutility_2029(p);
}

void Line(const char* s) {
  unsigned char p[256];
  const size_t n = std::strlen(s) < 255 ? std::strlen(s) : 255;
  std::memcpy(p + 1, s, n);
  p[0] = uint8_t(n);
  ad::adutility_2030(p);
}

void Bool(const PDFSettingsRec& s, uint8_t bit, int16_t flags) { postsenddparam(s.flags314 & bit ? 37 : 38, flags); }

// The three switched-off codes of the hidden text and the boxes.
void SwitchDrawing(bool on) {
  const int32_t me = ad::adaddendix_2516(FourCC("FPDF"));
  for (int32_t code : {ADCB_HIDDENPREDRAW, ADCB_HIDDENPOSTDRAW, ADCB_DRAWBOX})
    ad::adaddendix_2504(code, me, on ? 7 : 0, -1);
}

// Bytes as the inside of a PostScript string, in pieces of 255.
void SendEscaped(const char* text, int32_t n) {
  for (int32_t at = 0; at < n; at += 255) {
    const int32_t piece = n - at < 255 ? n - at : 255;
    unsigned char src[256], dst[256];
    src[0] = uint8_t(piece);
    std::memcpy(src + 1, text + at, size_t(piece));
    // Without the parentheses: an escape grows a byte to at most four, so
    // a piece is sent in up to four parts of what fits.
    for (int from = 1; from <= piece;) {
      int take = 0, size = 0;
      while (from + take <= piece) {
        const unsigned char c = src[from + take];
        // Width after escaping: two for a parenthesis or backslash, four for a byte outside
        // printable ASCII, one otherwise.
        const int w = c == '(' || c == ')' || c == '\\' ? 2 : c < 0x20 || c > 0x7E ? 4 : 1;
        // Keeps the escaped part within a length byte: 63 four-byte escapes make 252, and one more
        // would not fit. No width exceeds 4, so each part takes at least one byte and the outer
        // loop always advances.
        if (size + w > 255) break;
        size += w;
        ++take;
      }
      unsigned char part[256];
      part[0] = uint8_t(take);
      std::memcpy(part + 1, src + from, size_t(take));
      makepsstr(part, dst, 0);
      ad::adutility_2029(dst);
      from += take;
    }
  }
}

}  // namespace

void displayerror(int16_t item, int32_t number) {
  Str255 text;
  {
    UsePluginResources plugin;
    GetIndString(text, int16_t(20100 + mylang), item);
  }
  // A number of 0 shows the message alone; -50 would append " [-50]", provided the result still
  // fits in 255 bytes.
  if (number) {
    char more[24];
    std::snprintf(more, sizeof more, " [%d]", int(number));
    const size_t n = std::strlen(more);
    if (text[0] + n <= 255) {
      std::memcpy(text + 1 + text[0], more, n);
      text[0] = uint8_t(text[0] + n);
    }
  }
  ParamText(text, nullptr, nullptr, nullptr);
  ad::aderror_624(0, int16_t(22100 + mylang), nullptr);
}

// Builds the product name plus a version whose digits are packed four bits each. For example,
// 0x07310002 gives "7.31r2": a leading zero, a zero fix digit and a zero release are left out, and
// the second lowest byte is not used.
void MakeCreatorText(unsigned char* text) {
  {
    UsePluginResources plugin;
    GetIndString(text, 20000, gHostInfo.attribute == 1 ? 9 : 10);
  }
  const uint32_t v = gHostInfo.version;
  const uint8_t major = uint8_t(v >> 24), minorFix = uint8_t(v >> 16), release = uint8_t(v);
  std::string s(cl::PView(text));
  s += ' ';
  if (major >> 4) s += char('0' + (major >> 4));
  s += char('0' + (major & 15));
  s += '.';
  s += char('0' + (minorFix >> 4));
  if (minorFix & 15) s += char('0' + (minorFix & 15));
  if (release) {
    s += 'r';
    if (release >> 4) s += char('0' + (release >> 4));
    s += char('0' + (release & 15));
  }
  cl::PSet(text, s);
}

// A job of the wrong kind is not refused through the result, which stays 0, but through the flag
// that abortprint_cb acts on.
int32_t printjobstart_cb(adprintjobrec* r) {
  gPostScriptAbortFlag = 0;
  if (r->kind != 3) {
    displayerror(10, 0);
    gPostScriptAbortFlag = 1;
  }
  return 0;
}

int32_t abortprint_cb(adabortprintrec* r) {
  if (gPostScriptAbortFlag) {
    if (r->abort) *r->abort = 1;
    ad::adprint_1459(128);
  }
  return 0;
}

int32_t pscomments_cb(adpscommentsrec* r) {
  if (r->quiet) return 0;
  // 1. The operators, where the interpreter lacks them.
  postsenddparam(2, 66);
  Line("where {pop}");
  Text("{userdict ");
  postsenddparam(2, 66);
  Line("{1 dict} put} ifelse");
  postsenddparam(1, 66);
  Line("where {pop}");
  Text("{userdict ");
  postsenddparam(1, 66);
  Line("{pop} put} ifelse");
  postsendpdfmark(2, 66);
  Line("where {pop}");
  Text("{userdict ");
  postsendpdfmark(2, 66);
  Line("/cleartomark load put} ifelse");
  // 2.
  postsenddparam(3, 2);
  postsenddparam(6, 66);
  postsenddparam(7, 66);
  postsenddparam(4, 0);
  postsenddparam(1, 8);
  // 3.
  Str255 creator;
  MakeCreatorText(creator);
  // 4.
  Settings settings;
  if (const PDFSettingsRec* s = settings.get()) {
    postsenddparam(3, 2);
    postsenddparam(5, 66);
    Bool(*s, 0x40, 2);
    postsenddparam(4, 0);
    postsenddparam(1, 8);
    postsenddparam(3, 2);
    postsenddparam(11, 66);
    Bool(*s, 0x80, 2);
    postsenddparam(4, 0);
    postsenddparam(1, 8);
    postsenddparam(3, 2);
    postsenddparam(23, 66);
    Bool(*s, 0x20, 8);
    postsenddparam(24, 66);
    Bool(*s, 0x20, 8);
    postsenddparam(25, 66);
    if (s->flags314 & 0x10) {
      postsenddparam(37, 8);
      postsenddparam(26, 66);
      // Turns a 16.16 value into a rounded percentage: 0x18000, which is 1.5, gives 150. The
      // product is taken in 64 bits because multiplying by 100 could overflow 32.
      postsendint(int32_t((int64_t(s->jobValue) * 100 + 0x8000) >> 16));
    } else {
      postsenddparam(38, 0);
    }
    postsenddparam(4, 4);
    postsenddparam(1, 8);
  }
  // 5. The document information.
  postsendpdfmark(1, 12);
  if (creator[0]) {
    postsendpdfmark(8, 67);
    postsendparen(creator);
    postsendpdfmark(10, 67);
    postsendparen(creator);
  }
  uint32_t now = 0;
  GetDateTime(&now);
  DateTimeRec d{};
  SecondsToDate(now, &d);
  char date[64];
  std::snprintf(date, sizeof date, "%d%02d%02d%02d%02d%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  if (date[0]) {
    Str255 p;
    cl::PSet(p, date);
    postsendpdfmark(9, 67);
    postsendparen(p);
  }
  if (const PDFSettingsRec* s = settings.get()) {
    // The codes rise from 4 to 7 while the fields are taken out of order, so info[2] goes out as 5
    // and info[1] as 6.
    static const int kOrder[4] = {0, 2, 1, 3};  // bytes 20, 148, 84, 212
    for (int i = 0; i < 4; ++i) {
      const unsigned char* info = s->info[kOrder[i]];
      if (!info[0]) continue;
      Str255 copy;
      // At most 63 characters are copied, and the length byte is then lowered to match what was
      // copied.
      std::memcpy(copy, info, size_t(info[0] < 63 ? info[0] : 63) + 1);
      if (copy[0] > 63) copy[0] = 63;
      postsendpdfmark(int16_t(4 + i), 67);
      PostSendStrAsUnicodeStr(copy);
    }
  }
  // 6. The host's comment block.
  const int32_t n = ad::adprint_5010(nullptr);
  if (n > 0) {
    const char* block = nullptr;
    ad::adprint_5010(&block);
    if (block) {
      postsendpdfmark(57, 70);
      Text("(");
      SendEscaped(block, n);
      // Closes the string opened before SendEscaped, which sends only the inside without
      // parentheses.
      Text("%%EndComments)");
    }
  }
  // 7.
  postsendpdfmark(3, 70);
  postsendpdfmark(2, 8);
  return 0;
}

int32_t psinitialization_cb(adpsrec*) {
  uint8_t opiFlag = 0;
  const bool opi = gOPIADPresent && gOPIFuncHndl && *gOPIFuncHndl && (*gOPIFuncHndl)[4];
  if (opi) reinterpret_cast<int32_t (*)(uint8_t*)>((*gOPIFuncHndl)[4])(&opiFlag);
  Settings settings;
  const PDFSettingsRec* s = settings.get();
  if (!s) return 0;
  postsenddparam(3, 12);
  postsenddparam(17, 70);
  postsenddparam(18, 72);
  postsendresltn(&s->color, 0);
  postsendencode(&s->color, 0);
  postsendresltn(&s->gray, 13);
  postsendencode(&s->gray, 13);
  postsendresltn(&s->mono, 23);
  postsenddparam(69, 70);
  // Codes 48 to 51 are the dialog's; any other one is no compression, as
  // its apply makes of it (a filter key without a filter breaks the job).
  if ((s->mono.flags & 0x40) && s->mono.compression >= 48 && s->mono.compression <= 51) {
    postsenddparam(37, 8);
    postsenddparam(73, 66);
    switch (s->mono.compression) {
      case 48:
      case 49:
        postsenddparam(35, 72);
        postsenddparam(71, 66);
        postsenddparam(3, 8);
        postsenddparam(43, 66);
        // Compressions 48 and 49 differ only in this value.
        Text(s->mono.compression == 48 ? "0" : "-1");
        postsenddparam(4, 12);
        break;
      case 50:
        postsenddparam(33, 72);
        break;
      case 51:
        postsenddparam(36, 72);
        break;
      default:
        break;
    }
  } else {
    postsenddparam(38, 8);
  }
  postsenddparam(75, 66);
  postsenddparam(37, 8);
  postsenddparam(76, 66);
  // When the OPI routine is there, its answer alone decides and the document's own bit is ignored.
  const bool preserve = opi ? opiFlag != 0 : (s->output.flags1 & 0x20) != 0;
  postsenddparam(preserve ? 37 : 38, 8);
  postsenddparam(4, 0);
  postsenddparam(1, 8);
  return 0;
}

// Switching off does not depend on the settings, so it happens even if they have changed or cannot
// be read by then.
int32_t psdoc_cb(adpsrec* r) {
  if (r->header.code == ADCB_PSDOC) {
    Settings settings;
    if (const PDFSettingsRec* s = settings.get(); s && (s->flags16 & (0x04 | 0x10 | 0x20 | 0x40))) SwitchDrawing(true);
  } else if (r->header.code == ADCB_PSDOC2) {
    SwitchDrawing(false);
  }
  return 0;
}

int32_t pspage_cb(adpspagerec* r) {
  if (r->header.code == ADCB_PSPAGE) {
    gCurPage = int16_t(r->page & 0xFFFF);
    int16_t number = -1;
    ad::addoc_507(&number);
    Str255 label = {0};
    ad::adpage_1124(ad::addoc_4677(number), gCurPage, label);
    if (label[0]) {
      postsendpdfmark(1, 2);
      postsendpdfmark(59, 66);
      postsendparen(label);
      postsendpdfmark(58, 66);
      postsendpdfmark(2, 8);
    }
    return 0;
  }
  if (r->header.code != ADCB_PSPAGE2) return 0;
  // Bookmarks wait for the end of the last exported page.
  if (gBookMarkListP && gPageList.isLastExportedPage(gCurPage)) {
    _bookmarkelem* root = gBookMarkListP;
    // A root of level -1 without siblings is only a holder: its children are sent and it is freed
    // here. Any other root is a real entry and is sent itself.
    if (root->level != -1 || root->next) {
      postsendbm(root, 1, 1);
    } else {
      postsendbm(root->child, 1, 1);
      DisposePtr(reinterpret_cast<Ptr>(root));
    }
    gBookMarkListP = nullptr;
  }
  gCurPage = -1;
  return 0;
}

// One bit under these masks is enough; the other bytes of the set play no part.
bool IsAnySupplementalLanguageSupported() {
  uint8_t set[8];
  ad::admemory_1028(set, sizeof set);
  ad::adsystem_4939(set);
  return (set[1] & 0x56) || (set[2] & 0xF8) || (set[3] & 0x7F);
}

int32_t DownloadFontCB(adfontdownloadrec* r) {
  if (gExportingAsPDF != 1) return 0;
  r->downloaded = 0;
  if (IsAnySupplementalLanguageSupported()) return 0;
  Settings settings;
  const PDFSettingsRec* s = settings.get();
  if (!s) return 0;
  // Only bit 0x20 set with 0x10 clear leaves the font to the host: 0x20 returns 0, while 0x00 and
  // 0x30 return ADERR_HANDLED.
  return !(s->flags314 & 0x20) || (s->flags314 & 0x10) ? ADERR_HANDLED : 0;
}

int32_t pictoktext_cb(adpictoktextrec* r) {
  if (!r->text) return ADERR_NOTDONE;
  UsePluginResources plugin;
  GetIndString(r->text, int16_t(20100 + mylang), 1);
  return 0;
}

// Unlike the other callbacks, this one reports an error when the settings cannot be read. Kind 3
// leaves the host's values as they were.
int32_t SetBleedValuesCB(adbleedrec* r) {
  if (gExportingAsPDF != 1) return 0;
  Settings settings;
  const PDFSettingsRec* s = settings.get();
  if (!s) return -192;
  const OutputInfoRec& o = s->output;
  switch (BleedKind(*s)) {
    case 0:
      for (Fixed& b : r->bleed) b = 0;
      break;
    case 1:
      for (Fixed& b : r->bleed) b = o.bleed;
      break;
    case 2: {
      r->bleed[0] = o.bleedEdges[0];  // 608
      // The host's order differs from the stored one: stored edges 0, 2, 1, 3 fill its slots 0 to
      // 3.
      r->bleed[1] = o.bleedEdges[2];  // 616
      uint8_t facing = 0;
      adget_docdoublesided(&facing);
      // Edges 1 and 3 trade places only in a double-sided document, with bit 0x80 clear, on pages
      // whose value lies below the host's.
      const bool swap = !(s->flags16 & 0x80) && facing && r->pageValue < ad::adprint_1469();
      r->bleed[2] = swap ? o.bleedEdges[3] : o.bleedEdges[1];  // 620 or 612
      r->bleed[3] = swap ? o.bleedEdges[1] : o.bleedEdges[3];
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t SetClipRectCB(adcliprec* r) {
  if (gExportingAsPDF != 1) return 0;
  Settings settings;
  // Any other bleed kind leaves the host's clip value untouched.
  if (const PDFSettingsRec* s = settings.get(); s && BleedKind(*s) == 0) r->clip = 1;
  return 0;
}

namespace {

// Kept PostScript: a copy beside the destination replaces it only once
// complete, so a failed copy keeps the user's previous file.
void KeepPostScript(const FSSpec& temp) {
  DelayUntilPSFileCreated(&temp);
  char cname[64];
  std::memcpy(cname, temp.name + 1, temp.name[0]);
  cname[temp.name[0]] = 0;
  int32_t length = 0;
  const int32_t e = ad::adfile_5029(temp.vRefNum, temp.parID, cname, 0, 0, 0, &length);
  if (e == -43 || (e == 0 && length == 0))
    PDFAlert(int16_t(20100 + mylang), 47, 0, int16_t(22100 + mylang), temp.name);
  FSSpec dest{};
  if (ad::adfile_4993(gDestinationFileRef, &dest) != 0) return;
  // A hidden name of our own beside it, numbered when taken.
  FSSpec part{};
  for (int n = 1; n < 1000; ++n) {
    // "Report.pdf" becomes ".Report.pdf.1.part". Cutting the base to 40 characters keeps the
    // longest result at 50, within the 63 an FSSpec name holds.
    std::string name = "." + std::string(cl::PView(dest.name)).substr(0, 40) + "." + std::to_string(n) + ".part";
    Str255 p;
    cl::PSet(p, name);
    // File not found means the name is free, and part is filled in all the same.
    if (FSMakeFSSpec(dest.vRefNum, dest.parID, p, &part) == fnfErr) break;
  }
  if (DuplicateFileFSp(&temp, &part, 1, 1, 1) != noErr) {
    FSpDelete(&part);
    return;
  }
  // Must come before the rename, which fails when the name is already in use.
  FSpDelete(&dest);
  if (FSpRename(&part, dest.name) != noErr) {
    FSpDelete(&part);
    return;
  }
  // Reached only after the rename succeeded; each earlier return leaves the temporary file in
  // place.
  FSpDelete(&temp);
}

}  // namespace

int32_t printjobend_cb(adprintjobrec*) {
  psactivate(0);
  int32_t error = ad::adprint_1458();
  // The second error source is asked only if the first has nothing to report.
  if (error == 0) error = ad::aderror_639();
  FSSpec temp{};
  const bool haveTemp = ad::adfile_4993(gTempPSFileRef, &temp) == 0;
  adpsdonerec done{};
  done.error = error;
  done.file = haveTemp ? &temp : nullptr;
  done.header.code = pdfcbcode + 1;
  // Sent before the file is converted or deleted, so a receiver gets the PostScript file's
  // location while the steps below are still to come.
  ad::adaddendix_2501(-1, pdfcbcode + 1, &done, 0, 0);
  if (error == 0 && haveTemp) {
    uint32_t flags = 0;
    // Unreadable flags count as 0, which means converting to PDF.
    if (getdistillerflags(&flags) != noErr) flags = 0;
    if (!(flags & kDistPostScript)) {
      PStoPDF();
      int16_t ref = 0;
      // Opening is a test that the file is still there; it must be closed again before it can be
      // deleted.
      if (FSpOpenDF(&temp, fsRdPerm, &ref) == noErr) {
        FSClose(ref);
        FSpDelete(&temp);
      }
    } else {
      KeepPostScript(temp);
    }
  }
  // From here on the cleanup runs after failed jobs too. The document gets its name back only if a
  // file is found under the temporary one.
  if (nameChanged) {
    FSSpec moved{};
    if (FSMakeFSSpec(tempVRefNum, tempDirID, tempName, &moved) == noErr) FSpRename(&moved, curdocname());
    nameChanged = 0;
  }
  uint8_t vars[376] = {};
  adget_syspvars_402(vars);
  // SetUpPDFExportVars sets these bits but never clears them, so they would otherwise carry over
  // into the next ordinary print job.
  vars[14] = uint8_t(vars[14] & ~(0x10 | 0x08));
  adset_syspvars_402(vars);
  // With this at 0, InitPrintCB skips the export setup, and the font, bleed and clip callbacks
  // leave ordinary printing alone.
  gExportingAsPDF = 0;
  return 0;
}
