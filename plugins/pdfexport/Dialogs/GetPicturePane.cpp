// The PDF pane of the host's Get Picture dialog (private code base+13):
// which page of the selected PDF file to place, its page count or why it
// cannot be placed; and the colour plug-in's Get Picture pane hook.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Xio.h"
#include "pdfexport/Alerts.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/DialogKit.h"
#include "pdfexport/Dialogs.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Picture.h"
#include "pdfexport/Shell.h"

// Runs the PDF pane inside the host's Get Picture dialog. GetPicCB adds the tab, and PDFGetPicWap
// hands the messages on: a changed file to OnFileChanged, an opening status to OnStatus, a typed
// page to OnPageEntered and the last question before the file is taken to CheckBeforeTaking. They
// share the pane's file reply, the drawing error and gImportPage, which counts from 0 and is -1
// after a refused entry. CMSGetPicWap feeds the same path by sending kFileChanged to its dialog.
int32_t gGetPicTabItem = 0, gPDFTabIndex = 0;
uint8_t gIsPDFFile = 0;
// Created when the pane is set up and released when it closes; 0 stands for none.
int32_t sPDFFileReply = 0;
// Set by a refused page number, with sInvalidName holding the file it was typed for, so that
// OnFileChanged can decide whether the refusal still applies.
uint8_t sInvalidPage = 0;
Str31 sInvalidName = {0};

using namespace pdfdlg;

namespace {

constexpr int32_t kPageField = 2, kStatusText = 3;
constexpr int32_t kHostPageRangeMessage = 146;
constexpr int32_t kStatus = 0x20000001, kFileChanged = 0x28000001;

int16_t MessageList() { return int16_t(20100 + mylang); }

// Item 0 empties the field. A negative count leaves the text as read, while 0 is put in like any
// other number.
void SetStatusText(int16_t item, int32_t count = -1) {
  Str255 text{};
  if (item) {
    UsePluginResources res;
    GetIndString(text, MessageList(), item);
  }
  if (count >= 0) SubstituteValParam(text, count);
  ad::adfdctltxt_2333(kStatusText, text);
}

// Takes the page as the user counts it, from 1, and shifts it to fixed point: page 3 is 0x30000.
void ShowPage(int32_t page) { ad::adfdctledt_2173(kPageField, nullptr, int32_t(page << 16)); }

void OnStatus(int32_t status) {
  sInvalidPage = 0;
  if (status == kPDFStatusOpened) {
    if (gPDFDrawErr != 0) return;
    SetPDFControlsEnableState(1);
    // The upper limit follows the document before ShowPage writes the number.
    ad::adfdctledt_2178(kPageField, 0x10000, Fixed(int32_t(gCurDocNumPages) << 16));
    SetStatusText(gCurDocNumPages == 1 ? 13 : 14, gCurDocNumPages);
    int32_t box = 0;
    int16_t page = 0;
    // A box that already holds a PDF offers its own page again. An index outside the new file
    // falls back to the first: index 7 in a file of 5 pages gives 0, shown as 1.
    if (ad::adbox_217(&box) == 0 && box && GetPDFSlugInfo(box, &page))
      gImportPage = page < 0 || page >= gCurDocNumPages ? 0 : page;
    ShowPage(gImportPage + 1);
    return;
  }
  static const struct {
    int32_t status;
    int16_t item;
  } kTexts[] = {{1, 21}, {2, 22}, {4, 32}, {5, 33}, {6, 34}};
  // A status missing from the table changes neither text nor controls.
  for (const auto& t : kTexts)
    if (t.status == status) {
      SetStatusText(t.item);
      gImportPage = 0;
      ShowPage(1);
      SetPDFControlsEnableState(0);
      gCurPDFFileNameStr[0] = 0;
    }
}

void OnFileChanged(intptr_t reply) {
  ad::adfile_5003(sPDFFileReply, int32_t(reply));
  // The last file's error must not outlive it, since CheckBeforeTaking answers 2 while it is set.
  gPDFDrawErr = 0;
  uint8_t folder = 0;
  Str255 name{};
  OSType type = 0;
  ad::adfile_5001(sPDFFileReply, &folder);
  ad::adfile_4987(sPDFFileReply, name);
  ad::adfile_4995(sPDFFileReply, &type);
  static const unsigned char kSuffix[] = "\x04.pdf";
  // Either the file type or the name's ending is enough, but a folder called "x.pdf" does not
  // count.
  const bool pdf = !folder && name[0] && (type == FourCC("PDF ") || SameFileExtension(name, kSuffix));
  if (!pdf) {
    SetPDFControlsEnableState(0);
    SetStatusText(0);
    gCurPDFFileNameStr[0] = 0;
    // Replaces the -1 of a refused entry, which would otherwise bring up the range message for a
    // file that has no pages here.
    if (sInvalidPage) {
      gImportPage = 0;
      sInvalidPage = 0;
    }
    gIsPDFFile = 0;
    return;
  }
  gIsPDFFile = 1;
  if (!ad::adsysdef_3092()) {
    // The host renders once more: the page count is refreshed without a
    // preview and the setting switched back off (the picture import).
    ad::adsysdef_3093(1);
    gChangedPreviewPict = 1;
    gUpdatePageRangeOnly = 1;
  }
  int32_t shown = -1;
  // Switches tabs when another one is shown or the shown one cannot be told.
  if (ad::adfdctltab_2318(ADWord(gGetPicTabItem), 0, &shown) || shown != gPDFTabIndex)
    ad::adfdctltab_2317(ADWord(gGetPicTabItem), gPDFTabIndex);
  // A zero from the comparison with the refused file's name drops the refusal and starts at the
  // first page.
  if (sInvalidPage && !ad::adnumstr_1091(name, sInvalidName)) {
    gImportPage = 0;
    sInvalidPage = 0;
  }
}

void OnPageEntered() {
  Fixed v = 0;
  const bool refused = ad::adfdctledt_2180(kPageField, &v) != 0;
  int32_t parent = 0;
  // Without a dialog ID the parent is not looked up, and no message is sent below.
  const bool found = gGetPDFDialogID &&
                     ad::adfdcore_2090(int32_t(reinterpret_cast<intptr_t>(gGetPDFDialogID)), &parent) == 0;
  const uint8_t preview = ad::adsysdef_3092();
  if (!refused) {
    // The upper half is the page as shown: 0x30000 is page 3, so index 2.
    const int16_t page = int16_t((v >> 16) - 1);
    // An unchanged page sends nothing. After a refusal the index is -1, so the next valid entry is
    // sent.
    if (page != gImportPage) {
      gImportPage = page;
      if (found) ad::adfdcore_2092(parent, kStatus, 0, sPDFFileReply, 0, nullptr);
    }
    return;
  }
  Str255 name{};
  ad::adfile_4987(sPDFFileReply, name);
  // A Str31 has room for 31 characters behind its length byte, so a longer name is cut.
  sInvalidName[0] = std::min<uint8_t>(name[0], 31);
  std::memcpy(sInvalidName + 1, name + 1, sInvalidName[0]);
  gImportPage = -1;
  sInvalidPage = 1;
  if (preview && found) ad::adfdcore_2092(parent, kStatus, 0, 0, 0, nullptr);
}

// 2: the dialog does not take the file.
int32_t CheckBeforeTaking() {
  if (gImportPage == -1) ad::adfdcore_2140(kHostPageRangeMessage, 1, 2, 0);
  if (gPDFDrawErr != 0) return 2;
  xioopenrec open{};
  open.size = kXioOpenRecSize;
  open.mode = 1;
  if (ad::adfile_4993(sPDFFileReply, &open.spec)) return 1;
  Handle file = nullptr;
  if (ad::adxio_4088(&open, &file) || !file) return 1;
  // Stays 1 unless one of the two alerts below was shown; a file that merely fails to open is not
  // turned down here.
  int32_t result = 1;
  if (ad::adxio_4093(file, 1) == 0) {
    // Brackets the trial opening. Each path from here must reach VPDFRestore, so no return may be
    // put in between.
    pdfb::VPDFSave();
    _t_IOFileParam f{0, file};
    Str255 name{};
    // Starts at 1, so the version alert needs OpenPDFDoc to clear it.
    uint8_t versionOK = 1;
    uint32_t kind = 0;
    if (!OpenPDFDoc(&f, name, &versionOK, &kind) && gIsPDFFile) {
      if (kind == 2) {
        PDFAlert(MessageList(), 23, 0, int16_t(22100 + mylang), open.spec.name);
        result = 2;
      } else if (!versionOK) {
        PDFAlert(MessageList(), 31, 0, int16_t(22100 + mylang), open.spec.name);
        result = 2;
      }
    }
    pdfb::VPDFRestore();
    // Undone in reverse order: this call belongs to a successful adxio_4093, the next one to the
    // handle from adxio_4088.
    ad::adxio_4098(file);
  }
  ad::adxio_4090(file);
  return result;
}

}  // namespace

void SetPDFControlsEnableState(uint8_t on) {
  for (int32_t item = 1; item <= 3; ++item) ad::adfdcore_2131(item, on ? 4 : 2);
}

// Replaces the last "^" of a Pascal string with the number: "a ^b" with 12 becomes "a 12b", and
// the length goes from 4 to 5. Without a "^", or when the result would pass 255 characters, the
// text stays as it is.
void SubstituteValParam(unsigned char* text, int32_t value) {
  if (!text) return;
  int at = -1;
  for (int i = text[0]; i >= 1; --i)
    if (text[i] == '^') {
      at = i;
      break;
    }
  if (at < 0) return;
  Str255 digits;
  NumToString(value, digits);
  if (text[0] - 1 + digits[0] > 255) return;
  // The tail moves before the digits are written, which would overwrite it otherwise. The two
  // ranges overlap, hence memmove.
  std::memmove(text + at + digits[0], text + at + 1, size_t(text[0] - at));
  std::memcpy(text + at, digits + 1, digits[0]);
  text[0] = uint8_t(text[0] - 1 + digits[0]);
}

// Announces one more tab and asks for a height of at least 35; a greater height already there is
// kept.
int32_t GetPicPreparationCB(adPrepTabGetPutGenericRec* r) {
  if (!r) return 0;
  r->count += 1;
  if (r->height < 35) r->height = 35;
  r->header.result = 0;
  return 0;
}

int32_t GetPicCB(adgenericaddtabrec* r) {
  if (!r) return 0;
  gGetPicTabItem = int32_t(r->dialog);
  const int32_t result = ad::adfdctltab_2321(ADWord(gGetPicTabItem), pdfcbcode + 13, 0, 0);
  r->header.result = result;
  if (result == 0) {
    int32_t count = 0;
    ad::adfdctltab_2319(ADWord(gGetPicTabItem), &count);
    // The new tab is the last one, so its index is the count less one.
    gPDFTabIndex = count - 1;
    ad::adfdctltab_2317(ADWord(gGetPicTabItem), gPDFTabIndex);
    // With other tabs present the dialog goes back to the first; OnFileChanged brings this one up
    // once a PDF is selected.
    if (count > 1) ad::adfdctltab_2317(ADWord(gGetPicTabItem), 0);
  }
  return result;
}

int32_t PDFGetPicWap(fdwapparamrec* r) {
  if (!r) return 0;
  switch (r->message) {
    case int32_t(0x80000000u):
      Answer(r, 2, 20800);
      break;
    case int32_t(0x80000001u): {
      int32_t self = 0;
      ad::adfdcore_2089(&self);
      gGetPDFDialogID = reinterpret_cast<void*>(intptr_t(self));
      gImportPage = 0;
      gCurDocNumPages = 1;
      gPDFDrawErr = 0;
      gCurPDFFileNameStr[0] = 0;
      sInvalidName[0] = 0;
      gUpdatePageRangeOnly = 0;
      static const unsigned char kEmpty[1] = {0};
      if (ad::adfile_4984(&sPDFFileReply) == 0) ad::adfile_4988(sPDFFileReply, kEmpty);
      break;
    }
    case int32_t(0x80000002u):
      // The range of 1 to 100 is provisional; OnStatus sets the real upper limit from the page
      // count.
      ad::adfdctledt_2170(kPageField, 9, 1, 100, 0x10000, 100 << 16, kHostPageRangeMessage);
      ad::adfdctltxt_2328(1, 1);
      ad::adfdctltxt_2328(kStatusText, 1);
      break;
    case 0: {
      int32_t count = 0;
      if (ad::adfdctltab_2319(ADWord(gGetPicTabItem), &count) == 0 && count > 1)
        for (int32_t item = 1; item <= 3; ++item) {
          Rect rect{};
          ad::adfdcore_2133(item, &rect);
          ad::adxrect_2483(&rect, 10, 0);
          ad::adfdcore_2134(item, rect.left, rect.top, 0);
        }
      SetPDFControlsEnableState(0);
      SetStatusText(0);
      break;
    }
    case 1:
    case 2:
      if (r->item != kPageField) return 0;
      if (r->value == 1) OnPageEntered();
      break;
    case 0x08000001:
      gFileOK = 1;
      break;
    case 0x08000004:
      gFileOK = 0;
      break;
    case 0x10000000:
      // The answer goes out both as result and as return value, so this case must not reach the
      // common ending, which would overwrite it with 1.
      r->result = CheckBeforeTaking();
      return r->result;
    case kStatus:
      OnStatus(r->value2);
      break;
    case kFileChanged:
      OnFileChanged(r->value);
      break;
    case 0x48000000:
      // Cleared so that OnPageEntered finds no dialog to send to once the pane has closed.
      gGetPDFDialogID = nullptr;
      if (sPDFFileReply) ad::adfile_4985(sPDFFileReply);
      sPDFFileReply = 0;
      break;
    default:
      return 0;
  }
  r->result = 1;
  return 0;
}

// Passes the message on while the selected file is a PDF, and returns the record's result as it
// found it.
int32_t CMSGetPicWap(fdwapparamrec* r) {
  if (!r) return 0;
  if (r->message == 0x28000002 && gIsPDFFile) {
    int32_t self = 0;
    ad::adfdcore_2089(&self);
    ad::adfdcore_2092(self, kFileChanged, -1, 0, 0, nullptr);
  }
  return r->result;
}
