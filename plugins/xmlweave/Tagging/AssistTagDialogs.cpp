// The windows of an assisted-tagging run: the choice between conflicting
// candidates (with their path descriptions) and the progress window.
#include <memory>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/AssistTagMgr.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/CurrentBox.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"

namespace {
// Base ids to which each use adds langid: with a langid of 3 the conflict dialog is resource
// 21703. A bare base id is used nowhere below.
constexpr int16_t kConflictDialog = 21700, kProgressWindow = 23100, kIncompleteAlert = 26400;
constexpr int16_t kStrings = 21000, kIncompleteText = 59;
enum : int32_t { kAccept = 1, kCancel = 2, kList = 4, kDescription = 5, kText = 8, kAcceptAll = 9 };
enum : int32_t { kClick = 1, kSelectionChange = 21, kDoubleClick = 22 };
// Both values lie past the positive range of int32_t, hence the unsigned literals and the casts:
// 0x80000001 becomes -2147483647, so these case labels are negative numbers.
constexpr int32_t kCreateControls = int32_t(0x80000001u), kSetUp = int32_t(0x80000002u);
constexpr int32_t kShowContent = 0x08000005;

// What the conflict dialog changed in the layout, restored when it closes;
// and where the user left the window.
long oldCurBox = 0;
int16_t oldToolMode = 0;
Handle feHndl = nullptr;
int32_t selStart = 0, selEnd = 0, textLen = 0;
// Set once the selection has been saved, and tested at disposal, so that selStart and selEnd are
// not applied when the dialog saved nothing for its box.
uint8_t contentShown = 0;
// Where the user left the window (left, top); -1 until the first accept.
int32_t wpos[2] = {-1, -1};

// Each piece is a length byte followed by its characters, so an offset must point at a length
// byte: offset 10 gives {1, '['}, while 11 would read '[' as the length.
const uint8_t* Piece(int offset) { return AssistTagMgr::sXPATH_SELFDESCSTR + offset; }
constexpr int kDot = 0, kSlash = 6, kOpen = 10, kClose = 12;

// NumToString writes a length-prefixed string, the same form as the pieces above, so digits can be
// appended without a conversion.
void AppendNumber(U16String& out, long n) {
  uint8_t digits[32];
  NumToString(n, digits);
  out += digits;
}

void AppendName(U16String& out, const U16String* name) {
  if (name) out += *name;
}

// The label of a row: in the encoding of its first character's script.
std::unique_ptr<uint8_t[]> Label(const U16String& name) {
  U16String wide(name);
  wide.ToEncoding(U16String::kUTF16);
  return std::unique_ptr<uint8_t[]>(GetEncString(wide.GetString()));
}

// Each row stores a TagCandidate pointer, not a copy, so it is valid only while mCandidates keeps
// that object. A negative row (no selection) or a failing call gives null, which callers must
// test.
AssistTagMgr::TagCandidate* RowCandidate(long listItem, long row) {
  AssistTagMgr::TagCandidate* c = nullptr;
  if (row < 0 || ad::adfdctllst_2226(int32_t(listItem), int32_t(row), &c, sizeof c)) return nullptr;
  return c;
}
}  // namespace

// ---- the choice -------------------------------------------------------------------

AssistTagMgr::TagCandidate* AssistTagMgr::GetSelectedTagCandidate(CFDTreeCtrl* tree) {
  // The list owns the previous candidate now, whatever the choice.
  struct Release {
    AssistTagMgr& m;
    ~Release() {
      // Runs on every way out, the throw included. A pointer to a listed candidate would dangle
      // once mCandidates is cleared, so it is dropped here; an unlisted one still belongs to the
      // manager and is kept.
      if (m.PreviousListed()) m.mPreviousCandidate = nullptr;
    }
  } release{*this};
  const int32_t count = mCandidates.CountArrayItems();
  if (!count) return nullptr;
  // The list is sorted by falling weight, so entry 0 is the candidate of the heaviest rule. An
  // empty list is the one case that returns null.
  if (count == 1 || mNeverAsk) return mCandidates.GetAt(0);
  if (ad::adinfo_960(int32_t(mBox)) == 3) {
    int32_t area[2] = {0, 0};
    ad::adgetsettext_855(int32_t(mStart), int32_t(mEnd), area, int32_t(mBox));
  }
  long result = 0;
  if (tree) tree->EnableUpdates(1);
  CreateWAP(1, static_cast<WAPProc>(&AssistTagMgr::AssTagConflictWAP), &result, nullptr, nullptr);
  if (tree) tree->EnableUpdates(0);
  // Accepting passes 2 to adfdcore_2099. Any other result leaves as a kStop exception, so a
  // dismissed dialog is not mistaken for an empty candidate list.
  if (result != 2) throw kStop;
  ad::adcursor_427(-1);
  // Accepting inserts the user's choice at index 0, which makes this the same return as in the
  // case without a question.
  return mCandidates.GetAt(0);
}

// Message handler of the conflict dialog, working on the manager's own mCandidates and mBox.
// Nonzero means handled. Only message 2 leaves the switch and reaches the tests of items and
// events below it.
long AssistTagMgr::AssTagConflictWAP(fdwapparamrec* rec) {
  switch (rec->message) {
    case kWAPCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kConflictDialog + langid;
      return 1;
    case kCreateControls: {
      int32_t box = 0;
      ad::adbox_217(&box);
      // Taken before the dialog changes anything: kShowContent moves the current box and the next
      // call changes the mode, and kWAPDispose needs both old values to put them back.
      oldCurBox = box;
      oldToolMode = ad::adsystem_1886();
      ad::adsystem_1890(1);
      return 1;
    }
    case kSetUp: {
      ad::adfdctlbtn_2154(kAccept, 1, 2);
      ad::adfdctlbtn_2154(kCancel, 0, 1);
      ad::adfdctlbtn_2154(kAcceptAll, 0, 0);
      ad::adfdctllst_2203(kList, 0x404);
      Rect r{};
      ad::adfddev_2405(kList, &r);
      ad::adfdctllst_2242(kList, (r.right - r.left) - VerticalScrollWidth(1));
      ad::adfdctledt_2170(kDescription, 288, 0, 1000, 0, 0, 0);
      ad::adfdctltxt_2328(kText, 1);
      return 1;
    }
    case 0:
      // The rows must exist before row 0 can be selected, and the description is filled by hand
      // for that first row.
      PrepareTagCandidateList(kList);
      ad::adfdctllst_2224(kList, 0);
      DisplayTagCandidateDesc(0);
      if (wpos[0] != -1 && wpos[1] != -1) ad::adfdcore_2117(wpos[0], wpos[1]);
      return 1;
    case kShowContent:
      CurrentBox::SetBoxCur(mBox);
      if (ad::adinfo_960(int32_t(mBox)) == 3) {
        feactivate();
        // The selection is saved before ShowConflictContent replaces it with mStart to mEnd. In
        // the other order, disposal would restore the run's range instead of the user's.
        ad::adgetsettext_849(int32_t(mBox), &feHndl, &selStart, &selEnd, &textLen);
        contentShown = 1;
        ShowConflictContent();
      }
      return 1;
    case kWAPDispose:
      // The run's box gets its own selection back before the old box is
      // current again.
      if (contentShown) {
        CurrentBox::SetBoxCur(mBox);
        fesetsel(selStart, selEnd, 1);
        contentShown = 0;
      }
      CurrentBox::SetBoxCur(oldCurBox);
      ad::adsystem_1890(oldToolMode);
      return 1;
    case 2:
      break;
    default:
      return 0;
  }
  const intptr_t event = rec->value;
  if ((rec->item == kAccept || rec->item == kAcceptAll) && event == kClick) {
    // Holds for the rest of this manager's life: later calls of GetSelectedTagCandidate return
    // entry 0 without opening the window.
    if (rec->item == kAcceptAll) mNeverAsk = 1;
    int32_t row = -1;
    ad::adfdctllst_2228(kList, &row);
    // Without a selected row, or when the copy fails, nothing is inserted but the window still
    // closes with 2, and the caller gets the heaviest candidate.
    if (TagCandidate* chosen = RowCandidate(kList, row)) {
      try {
        int32_t at = 0;
        // A copy goes in because the chosen object is already an entry of mCandidates; inserting
        // the pointer itself would list one object twice. Index 0 overrides the order by weight on
        // purpose.
        mCandidates.AddArrayItem(new TagCandidate(*chosen), at, 0);
      } catch (const KorlanErr& e) {
        KorlanErr(e).GiveErr();
      } catch (int16_t code) {
        KorlanErr(code).GiveErr();
      }
    }
    // The first eight bytes hold two 32-bit numbers, high byte first, and are put together by
    // shifts so that the machine's byte order does not matter: 00 00 01 2C gives 300. If the
    // handle or the call fails, wpos keeps its former values.
    if (Handle placement = NewHandleClear(16)) {
      if (!ad::adfdcore_2116(placement)) {
        const auto* b = reinterpret_cast<const uint8_t*>(*placement);
        for (int i = 0; i < 2; ++i)
          wpos[i] = int32_t(uint32_t(b[4 * i]) << 24 | uint32_t(b[4 * i + 1]) << 16 | uint32_t(b[4 * i + 2]) << 8 |
                            b[4 * i + 3]);
      }
      DisposeHandle(placement);
    }
    ad::adfdcore_2099(0, 2, 0);
    return 1;
  }
  if (rec->item == kList && event == kSelectionChange) {
    int32_t row = -1;
    ad::adfdctllst_2228(kList, &row);
    // Row -1 is passed on as it is: RowCandidate turns it into null and the description becomes
    // empty, so no text of a deselected row stays behind.
    DisplayTagCandidateDesc(row);
    ad::adfdcore_2131(kAccept, row >= 0 ? 4 : 2);
    return 1;
  }
  if (rec->item == kList && event == kDoubleClick) {
    int32_t state = 0;
    ad::adfdcore_2093(kCancel, 0, &state);
    return state == 1;
  }
  return 0;
}

void AssistTagMgr::ShowConflictContent() {
  fesetsel(int32_t(mStart), int32_t(mEnd), 1);
  DynamicContent::ScrollDynamicContent();
}

// ---- the list and the descriptions -------------------------------------------

void AssistTagMgr::PrepareTagCandidateList(long listItem) {
  for (int32_t i = 0; i < mCandidates.CountArrayItems(); ++i) {
    TagCandidate* c = mCandidates.GetAt(i);
    // Two candidates with the same description could not be told apart in the list, so the later
    // one gets no row. It stays in mCandidates, and since that is sorted, the row shown is the one
    // of greater or equal weight.
    if (AlreadyPresent(listItem, c)) continue;
    const U16String* name = &sPAREN_PCDATA_STR;
    if (c->GetReuseXMLItem())
      name = c->GetReuseXMLItem()->GetTagName();
    else if (c->GetInsertionData().GetElement())
      name = c->GetInsertionData().GetElement()->GetName();
    // The insertion reports the new row's index here, and the label and the pointer must both go
    // to that row, since skipped duplicates make it differ from i.
    int32_t line = -1;
    ad::adfdctllst_2212(int32_t(listItem), -3, &line);
    ad::adfdctllst_2249(int32_t(listItem), line, 0, name ? Label(*name).get() : reinterpret_cast<const uint8_t*>(""));
    ad::adfdctllst_2225(int32_t(listItem), line, &c, sizeof c);
  }
}

uint8_t AssistTagMgr::AlreadyPresent(long listItem, TagCandidate* candidate) {
  int32_t rows = 0;
  ad::adfdctllst_2211(int32_t(listItem), &rows);
  if (!rows) return 0;
  U16String mine(uint8_t(0), U16String::kDefault);
  PrepareDescription(candidate, mine);
  for (int32_t row = 0; row < rows; ++row) {
    TagCandidate* listed = RowCandidate(listItem, row);
    if (!listed) continue;
    U16String theirs(uint8_t(0), U16String::kDefault);
    PrepareDescription(listed, theirs);
    if (theirs == mine) return 1;
  }
  return 0;
}

// Both the duplicate test and the description field go through here, so what counts as a duplicate
// is exactly what the user can read.
void AssistTagMgr::PrepareDescription(TagCandidate* candidate, U16String& out) {
  CalcTagCandidateDescString(candidate, out);
}

// Recurses to the parent first, so the text grows from the root down, such as
// /book/sect[2]/para[3]. The document element gets no number, and the virtual root ends the
// recursion without adding anything.
void AssistTagMgr::CalcTagCandidateDescString(XMLItem* item, U16String& out) {
  if (!item || item->IsVirtualRoot()) return;
  XMLItem* parent = item->GetParentItem();
  if (parent && parent->IsVirtualRoot()) parent = nullptr;  // the document element is the root
  CalcTagCandidateDescString(parent, out);
  out += Piece(kSlash);
  AppendName(out, item->GetTagName());
  if (parent) {
    out += Piece(kOpen);
    AppendNumber(out, item->GetXMLPosition());
    out += Piece(kClose);
  }
}

void AssistTagMgr::CalcTagCandidateDescString(TagCandidate* candidate, U16String& out) {
  if (!candidate) return;
  if (XMLItem* reuse = candidate->GetReuseXMLItem()) {
    CalcTagCandidateDescString(reuse, out);
    // The candidate carried over from the previous tag ends in "/.", which also keeps it apart
    // from another candidate that reuses the same item; AlreadyPresent would otherwise drop one of
    // them.
    if (candidate == mPreviousCandidate) {
      out += Piece(kSlash);
      out += Piece(kDot);
    }
    return;
  }
  InsertTagDialog* position = candidate->GetInsertTagDialog();
  if (position) CalcTagCandidateDescString(position->GetXMLParent(), out);
  ArrayOfPtrsTo<IntermediateParent>* chain = candidate->GetIntermediateParentsList();
  for (int32_t i = 0; i < chain->CountArrayItems(); ++i) {
    DTDItem* element = chain->GetAt(i)->GetInsertionData().GetElement();
    out += Piece(kSlash);
    if (element)
      AppendName(out, element->GetName());
    else
      out += sPAREN_PCDATA_STR;
    out += Piece(kOpen);
    // The first new level stands right after the previous item: after one at position 2 it shows
    // [3], and with no previous item [1]. Deeper levels do not exist yet, so they show the
    // element's position from the DTD, or 0 for #PCDATA.
    if (i == 0) {
      XMLItem* previous = position ? position->GetXMLPrevious() : nullptr;
      AppendNumber(out, previous ? previous->GetXMLPosition() + 1 : 1);
    } else {
      AppendNumber(out, element ? element->GetPosition() : 0);
    }
    out += Piece(kClose);
  }
}

void AssistTagMgr::DisplayTagCandidateDesc(long row) {
  TagCandidate* c = RowCandidate(kList, row);
  U16String text(uint8_t(0), U16String::kDefault);
  if (c) PrepareDescription(c, text);
  text.ToEncoding(U16String::kDefault);
  uint8_t field[256] = {0};
  // The length byte can count to 255 at most, so longer descriptions are cut there; the 256-byte
  // field holds that byte and the text.
  const int32_t n = text.BytesLen() > 255 ? 255 : text.BytesLen();
  field[0] = uint8_t(n);
  for (int32_t i = 0; i < n; ++i) field[i + 1] = text.GetStrStart()[i];
  ad::adfdctledt_2173(kDescription, field, 0);
}

// ---- progress ---------------------------------------------------------------------

void AssistTagProgress::SetState(long value, long maximum) {
  // Larger ranges are scaled down to 32767. For 50000 of 100000 the value becomes 16383 (16383.5
  // cut off), which UpdateDialog shows as 49 percent.
  if (maximum > 32767) {
    mValue = long(32767.0 / double(maximum) * double(value));
    mMaximum = 32767;
  } else {
    mValue = value;
    mMaximum = maximum;
  }
}

uint8_t AssistTagProgress::UpdateDialog(fdlgid* dialog) {
  // An empty range gives 0 percent rather than a division by zero, yet the return below still
  // reports completion, as 0 >= 0.
  const long percent = mMaximum ? mValue * 100 / mMaximum : 0;
  ad::adfdcore_2084(*dialog);
  ad::adfdctltxt_2330(3, int32_t(percent));
  ad::adfdctlpbr_2258(1, int32_t(mMaximum), int32_t(mValue));
  ad::adfdcore_2102();
  ad::adfdcore_2085(0);
  mPercent = percent;
  return mValue >= mMaximum;
}

// The id stays 0 unless CreateWAP fills it in.
fdlgid AssistTagProgress::createProgressDialog() {
  fdlgid id = 0;
  CreateWAP(2, static_cast<WAPProc>(&AssistTagProgress::ProgressWAP), nullptr, &id, nullptr);
  return id;
}

long AssistTagProgress::ProgressWAP(fdwapparamrec* rec) {
  switch (rec->message) {
    case kWAPCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kProgressWindow + langid;
      return 1;
    case kSetUp:
      ad::adfdctlpbr_2257(1, 0, 0);
      ad::adfdctltxt_2328(3, 4);
      return 1;
    case 0:
      ad::adfdctlpbr_2258(1, 100, 0);
      return 1;
    case 11: {
      WindowRef window = nullptr;
      ad::adfddev_2362(&window);
      center_window(window);
      return 1;
    }
    case kCreateControls:
    case 0x08000001:
    case 0x08000006:
    case kWAPDispose:
      return 1;
    default:
      return 0;
  }
}

void AssistTagProgress::ShowIncompleteAlert() {
  uint8_t text[256] = {0};
  GetIndString(text, int16_t(kStrings + langid), kIncompleteText);
  const uint8_t empty[1] = {0};
  ParamText(text, empty, empty, empty);
  ad::aderror_624(2, int16_t(kIncompleteAlert + langid), reinterpret_cast<void*>(gAlertFilterRD));
  // ParamText keeps its strings for later alerts, so they are emptied once this alert has closed.
  ParamText(empty, empty, empty, empty);
}
