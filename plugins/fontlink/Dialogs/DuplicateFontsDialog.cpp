// The duplicate fonts dialog: for each name several fonts share, the user
// picks the font to activate among its candidates.
#include <cstring>

#include "carbonlite/Events.h"
#include "carbonlite/TextUtils.h"
#include "fontlink/Activation.h"
#include "fontlink/Dialogs.h"
#include "fontlink/FontList.h"
#include "fontlink/FontSync.h"
#include "fontlink/Helpers.h"
#include "fontlink/Protocol.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

using namespace fontlink;

namespace {

constexpr int32_t kDuplicatesDialog = 26999;
enum : int32_t {
  kNext = 1, kPrevious = 3, kAll = 4, kHeading = 6, kNumber = 7, kCount = 9, kName = 10,
  kCandidates = 11, kFullPath = 13
};
// Width of the score column; the path column gets the rest of the list.
constexpr int32_t kScoreWidth = 40;
// The same 20 that RateFontSyncRecordMatch starts from, so a full match still counts as rated.
constexpr int32_t kBestScore = 20;

// Scratch strings shared by the whole dialog: a call to Title, SetCurrentDuplicateRecord or
// SetCurrentRowsFullPath can overwrite what a caller left in them.
Str255 gStr1, gStr2;
// Fonts are numbered from 1, and 0 means none is shown yet. gLastFullPath is the list row, from 0,
// whose path is on display, or -1 to force a refresh.
int32_t gCurrentNumber = 0, gMaxNumber = 0, gLastFullPath = -1;

FontRecord* Font(int32_t n) {
  return gDuplicateFontsArray ? static_cast<FontRecord*>(VA_GetNthBytes(gDuplicateFontsArray, n)) : nullptr;
}
int32_t CandidateCount(const FontRecord* r) { return r && r->candidates ? VA_GetCount(r->candidates) : 0; }
// List rows count from 0 and the array from 1, so row 0 is element 1. The choice field counts from
// 1 as well.
const Candidate* CandidateOf(const FontRecord* r, int32_t row) {
  return r && r->candidates ? static_cast<const Candidate*>(VA_GetNthBytes(r->candidates, row + 1)) : nullptr;
}

int32_t SelectedRow() {
  int32_t line = -1;
  if (ad::adfdctllst_2228(kCandidates, &line) != 0) line = -1;
  return line;
}

// The list's selection becomes the shown font's choice (none: the first).
void StoreChoice() {
  // Row 2 is stored as choice 3. The list must still show the candidates of gCurrentNumber when
  // this runs.
  if (FontRecord* r = Font(gCurrentNumber)) {
    const int32_t row = SelectedRow();
    r->choice = row >= 0 ? row + 1 : 1;
  }
}

int32_t ListWidth() {
  Rect r{};
  ad::adfdcore_2133(kCandidates, &r);
  return r.right - r.left;
}

void Title(int16_t index) {
  GetLinkText(index, gStr1);
  ad::adfdctlbtn_2158(kNext, gStr1);
}
void Enable(int32_t item, bool on) { ad::adfdcore_2131(item, on ? 4 : 2); }

// "n " for a rated candidate, the unrated text otherwise.
void ScoreText(int32_t score, unsigned char* out) {
  // A score of 0, which RateFontSyncRecordMatch gives when nothing could be compared, falls
  // outside 1 to 20 and gets the text.
  if (FontSyncEnabled() && score >= 1 && score <= kBestScore) {
    NumToString(score, out);
  } else {
    GetLinkText(8, out);
  }
  // The length byte can't pass 255, so a full string goes without the space.
  if (out[0] < 255) out[++out[0]] = ' ';
}

void Fill() {
  // With 0 here, the call for font 1 below isn't taken for the font already shown and really fills
  // the list.
  gCurrentNumber = 0;
  gLastFullPath = -1;
  gMaxNumber = gDuplicateFontsArray ? VA_GetCount(gDuplicateFontsArray) : 0;
  if (gMaxNumber == 0) {
    EndDialogAccepted();
    return;
  }
  ad::adfdctltxt_2330(kCount, gMaxNumber);
  // The heading's own text serves as the template: it is read, the count is put in, and it is
  // written back.
  ad::adfdctltxt_2334(kHeading, gStr1, 255);
  StuffLong(gMaxNumber, gStr1, 't');
  ad::adfdctltxt_2333(kHeading, gStr1);
  // Text 4 is the button's title while the last font is shown, and text 3 its title before that. A
  // single font is the last one from the start.
  if (gMaxNumber == 1) Title(4);
  const int32_t width = ListWidth();
  // Two columns that together fill the list: a width of 300 gives 260 for the path and 40 for the
  // score.
  ad::adfdctllst_2243(kCandidates, 0x80000200u, 0, width - kScoreWidth, 0, 0);
  ad::adfdctllst_2243(kCandidates, 0x80000200u, 0, kScoreWidth, 0, 0);
  ad::adfdctllst_2244(kCandidates);
  SetCurrentDuplicateRecord(1);
  Enable(kPrevious, gCurrentNumber != 1);
  PlaceDialog(GetPreference_dupWindowLoc);
}

// Serves both directions, and keeps the previous button disabled on the first font.
void ShowNext(int32_t n) {
  SetCurrentDuplicateRecord(n);
  Enable(kPrevious, gCurrentNumber != 1);
}

void Hit(fdwapparamrec* r) {
  switch (r->item) {
    case kNext:
      // With three fonts, a click on font 2 shows font 3 and changes the title; the next click
      // stores font 3's choice and passes the event on with result 0.
      if (gCurrentNumber < gMaxNumber) {
        ShowNext(gCurrentNumber + 1);
        if (gCurrentNumber == gMaxNumber) Title(4);
      } else {
        // The framework ends the dialog; the last font keeps the selection.
        StoreChoice();
        r->result = 0;
      }
      break;
    case kPrevious:
      // The title has to change before ShowNext, which moves gCurrentNumber off the last font.
      if (gCurrentNumber == gMaxNumber) Title(3);
      if (gCurrentNumber <= 1)
        SysBeep(1);
      else
        ShowNext(gCurrentNumber - 1);
      break;
    // The jump first stores the choice of the font on display. Fonts passed over are never shown,
    // so they keep the choice their records already hold.
    case kAll:
      ShowNext(gMaxNumber);
      Enable(kNext, true);
      StoreChoice();
      EndDialogAccepted();
      break;
    case kCandidates:
      // Value 22 on a selected row accepts the dialog at once, leaving later fonts with their
      // present choices. Other list events only bring the path up to date.
      if (r->value == 22 && SelectedRow() >= 0) {
        StoreChoice();
        EndDialogAccepted();
      } else {
        SetCurrentRowsFullPath();
      }
      break;
    default: r->result = 0; break;
  }
}

}  // namespace

// Shows font n, held to the valid range: with three fonts, 0 shows the first and 7 the third. Does
// nothing before Fill has set gMaxNumber.
OSErr SetCurrentDuplicateRecord(int32_t n) {
  OSErr result = 0;
  if (gMaxNumber < 1) return result;
  n = n < 1 ? 1 : n > gMaxNumber ? gMaxNumber : n;
  // Must come before gCurrentNumber changes and the rows are deleted, or the old font's selection
  // would be lost or stored with the new font.
  StoreChoice();
  if (n == gCurrentNumber) return result;
  gCurrentNumber = n;
  FontRecord* r = Font(n);
  if (!r) return result;
  ad::adfdctltxt_2330(kNumber, n);
  ad::adfdctltxt_2333(kName, r->firstName);
  int32_t lines = 0;
  // Rows are deleted from the last to the first, so the indexes of those still to go don't shift.
  ad::adfdctllst_2211(kCandidates, &lines);
  while (lines-- > 0) ad::adfdctllst_2215(kCandidates, lines);
  const int32_t count = CandidateCount(r);
  if (count == 0) {
    // A Pascal string: the leading 0x27 is its length, 39, and has to change with the text.
    static const unsigned char kNone[] = "\x27no fonts to choose!  (this is an error)";
    int32_t line = 0;
    ad::adfdctllst_2212(kCandidates, -3, &line);
    ad::adfdctllst_2249(kCandidates, line, 0, kNone);
    r->choice = 1;
  }
  const int16_t width = int16_t(ListWidth() - kScoreWidth);
  for (int32_t row = 0; row < count; ++row) {
    const Candidate* c = CandidateOf(r, row);
    int32_t line = 0;
    if (!c || ad::adfdctllst_2212(kCandidates, -3, &line) != 0) continue;
    const fontlink::FontInfo info = DecodeFontInfo(c->info);
    result = FSpGetFilePath(&info.file, gStr1, nullptr, 0, width);
    ad::adfdctllst_2249(kCandidates, line, 0, gStr1);
    ScoreText(c->score, gStr2);
    ad::adfdctllst_2249(kCandidates, line, 1, gStr2);
  }
  // A choice outside the candidates falls back to the first: 5 of 3 becomes 1. With no candidates,
  // 1 is the placeholder row. The list is then selected at choice - 1.
  if (r->choice < 1 || r->choice > (count ? count : 1)) r->choice = 1;
  ad::adfdctllst_2224(kCandidates, r->choice - 1);
  // The new font may have the same row selected as the last one; without this reset its path would
  // not be refreshed.
  gLastFullPath = -1;
  SetCurrentRowsFullPath();
  return result;
}

// Follows the list's selection and does nothing while the row is unchanged, so it can be called on
// every list event.
void SetCurrentRowsFullPath() {
  const int32_t row = SelectedRow();
  if (row == gLastFullPath) return;
  gLastFullPath = row;
  const Candidate* c = row >= 0 ? CandidateOf(Font(gCurrentNumber), row) : nullptr;
  // Without a candidate there is nothing to choose, so the next button stays disabled until a row
  // is selected.
  if (!c) {
    GetLinkText(6, gStr1);
    ad::adfdctltxt_2333(kFullPath, gStr1);
    Enable(kNext, false);
    return;
  }
  const fontlink::FontInfo info = DecodeFontInfo(c->info);
  FSpGetFilePath(&info.file, gStr1, gStr2, 0, 0);
  PStringCat(gStr1, gStr2);
  // Drops one trailing colon, so "Disk:Fonts:" reads "Disk:Fonts". The length is tested first
  // because index 0 is the length byte itself.
  if (gStr1[0] && gStr1[gStr1[0]] == ':') --gStr1[0];
  ad::adfdctltxt_2333(kFullPath, gStr1);
  Enable(kNext, true);
}

// Result 1 marks a message as handled; Hit and the default case set it to 0 for those left to the
// host.
int32_t WAP_DuplicateFontsDialog(fdwapparamrec* r) {
  r->result = 1;
  switch (uint32_t(r->message)) {
    case 0x80000000u:
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) c->resourceid = kDuplicatesDialog;
      break;
    case 0x80000002u:
      ad::adfdctlbtn_2154(kNext, 1, 4);
      ad::adfdctlbtn_2154(kPrevious, 0, 4);
      ad::adfdctlbtn_2154(kAll, 0, 4);
      ad::adfdctllst_2202(kCandidates, 0, 0);
      break;
    case 0: Fill(); break;
    case 2: Hit(r); break;
    // Stores the shown font's choice on this message too, so the last selection isn't lost.
    case 0x08000001u: StoreChoice(); break;
    case 0x08000004u:
    case 0x10000000u: break;
    case 0x48000000u:
      KeepDialogPlace(SetPreference_dupWindowLoc);
      // Back to the state before Fill: SetCurrentDuplicateRecord then returns without touching the
      // list.
      gCurrentNumber = gMaxNumber = 0;
      break;
    default: r->result = 0; break;
  }
  return 0;
}
