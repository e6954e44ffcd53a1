// The guide manager dialog and its two tabs: adding guides, and removing or
// locking them. Each action of a tab changes the document at once; OK keeps
// the changes and Cancel brings back the guides recorded at the opening.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "guidekit/Guidekit.h"
#include "guidekit/Guides.h"

namespace {

// Handles the host's messages for three dialog procedures: guidemanwap for the frame with the tab
// control, and one procedure for each of the two tabs. The frame makes the defaults and the record
// of the guides at kCreate, before a tab can change anything. It frees the recorded lists at kOk,
// restores from them at kCancel and releases the record itself at kClosing. A tab fills its items
// from the shared values in `all`, gathers them into addinputs or rangeinputs when a button is
// hit, and writes them back at kOk alone, so Cancel leaves the remembered values as they were.
constexpr int32_t kQuery = int32_t(0x80000000u), kCreate = int32_t(0x80000001u), kSetUp = int32_t(0x80000002u),
                  kInitialise = 0, kItemHit = 2, kOk = 0x08000001, kCancel = 0x08000004, kClosing = 0x48000000;
constexpr int32_t kEnabled = 4, kDisabled = 2;
constexpr int32_t kTabs = 3;  // the dialog's tab control
// List resources (+ language).
constexpr int16_t kPrintRanges = 1500, kWhichGuides = 1700, kDirections = 1800, kPlacements = 1900, kWebRanges = 2000;
// Unit codes of the edit fields.
constexpr int32_t kHorizontal = 115, kVertical = 116, kNumber = 100;
// Fixed has 16 whole and 16 fraction bits, so 0x4000 is 0x4000 / 0x10000 = 0.25 point, and 32767
// is the largest whole number it can hold.
constexpr Fixed kQuarterPoint = 0x4000, kMostGuides = 32767 << 16;

// The reply to the resource query: the resource, and kind 1 (modal).
void AnswerQuery(fdwapparamrec* r, int16_t base) {
  if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
    c->resourceid = base + language;
    c->kind = 1;
  }
  r->result = 1;
}

int32_t State(int32_t item) {
  // The preset makes an item count as enabled when the call does not fill in a state.
  int32_t s = kEnabled;
  ad::adfdcore_2130(item, &s);
  return s;
}
void SetState(int32_t item, int32_t state) { ad::adfdcore_2131(item, state); }
bool Checked(int32_t item) {
  int32_t v = 0;
  ad::adfdctlbtn_2162(item, &v);
  return v != 0;
}
void SetChecked(int32_t item, bool on) { ad::adfdctlbtn_2163(item, on ? 1 : 0); }
// A number field's value, 0 when its text is none.
Fixed Value(int32_t item) {
  Fixed v = 0;
  if (ad::adfdctledt_2172(item, nullptr, &v, 0) != 0) v = 0;
  return v;
}
void SetValue(int32_t item, Fixed v) { ad::adfdctledt_2173(item, nullptr, v); }
int32_t Selected(int32_t list) {
  int32_t line = 0;
  if (ad::adfdctllst_2228(list, &line) != 0 || line < 0) line = 0;
  return line;
}
void Select(int32_t list, int32_t line) { ad::adfdctllst_2224(list, line); }
void Fill(int32_t list, int16_t resource) { ad::adfdctllst_2207(list, 0, resource + language); }

// ---- The add tab.

// The horizontal-guide items (15, 21) serve directions 0 and 2, the
// vertical ones (17, 23) directions 1 and 2.
void gethvitemstate(int32_t* h, int32_t* v) {
  const int32_t direction = Selected(8);
  *h = direction == 0 || direction == 2 ? kEnabled : kDisabled;
  *v = direction == 1 || direction == 2 ? kEnabled : kDisabled;
}

// Reads the states of the count fields 21 and 23, so these must be up to date before the call.
// With placement 2 the presets of h and v stay, which disables all the start and end items.
void setboundsstates() {
  int32_t h = kDisabled, v = kDisabled;
  const bool whole = Selected(27) == 2;
  if (!whole) gethvitemstate(&h, &v);
  // With both a step and a count, addguides works out the end from the start, so the end fields
  // have no use.
  const bool both = Checked(12) && Checked(18) && !whole;
  // A count decides only while its field is in use.
  auto count = [](int32_t item, Fixed n) { return State(item) == kEnabled && Value(item) == n; };
  struct Side {
    int32_t state, countItem, first, firstLabel, last, lastLabel;
  } const sides[] = {{v, 23, 32, 31, 36, 35}, {h, 21, 30, 29, 34, 33}};
  for (const Side& s : sides) {
    // A count of 0 asks for no guides in this direction, so even the start is disabled.
    const int32_t state = count(s.countItem, 0) ? kDisabled : s.state;
    SetState(s.first, state);
    SetState(s.firstLabel, state);
    // A single guide needs a start alone: with a count of 1, which is 1 << 16 in Fixed, field 32
    // stays in use and 36 is disabled.
    const int32_t last = both || count(s.countItem, 1 << 16) ? kDisabled : state;
    SetState(s.last, last);
    SetState(s.lastLabel, last);
  }
}

// The start and end fields reach to the bounds' height and width.
void setboundsrange() {
  bool spreads = false, allr = false;
  rangekinds(Selected(11), IsCurWebDoc(), &spreads, &allr);
  const guidebounds b = getmaxvalues(spreads, State(28), Checked(28));
  ad::adfdctledt_2178(30, 0, b.height);
  ad::adfdctledt_2178(34, 0, b.height);
  ad::adfdctledt_2178(32, 0, b.width);
  ad::adfdctledt_2178(36, 0, b.width);
}

// Fields 15 and 17 (or 21 and 23) follow the direction while their checkbox
// is on.
void FollowDirection(int32_t checkbox, int32_t hItem, int32_t vItem) {
  // Both fields stay disabled while the checkbox is off, whatever the direction.
  int32_t h = kDisabled, v = kDisabled;
  if (Checked(checkbox)) gethvitemstate(&h, &v);
  SetState(hItem, h);
  SetState(vItem, v);
}

int32_t AddSetUp() {
  Fixed width = 0, height = 0;
  adget_docpagewidth(&width);
  adget_docpagelength(&height);
  // The steps in fields 15 and 17 begin at a quarter point, since a spacing of 0 would never reach
  // an end. The counts may be 0, which means no guides in that direction.
  struct Edit {
    int32_t item, format, unit;
    Fixed minimum, maximum;
  } const edits[] = {{17, 0, kHorizontal, kQuarterPoint, width}, {15, 0, kVertical, kQuarterPoint, height},
                     {32, 0, kHorizontal, 0, width},             {36, 0, kHorizontal, 0, width},
                     {30, 0, kVertical, 0, height},              {34, 0, kVertical, 0, height},
                     {21, 1, kNumber, 0, kMostGuides},           {23, 1, kNumber, 0, kMostGuides}};
  for (const Edit& e : edits)
    if (ad::adfdctledt_2170(e.item, 0, e.format, e.unit, e.minimum, e.maximum, valuerangeerr)) return -1;
  if (ad::adfdctllst_2204(11, 10, 0, 0) || ad::adfdctllst_2204(27, 26, 0x20, 0) || ad::adfdctllst_2204(8, 7, 0, 0))
    return -1;
  for (int32_t item : {31, 35, 29, 33})
    if (ad::adfdctltxt_2328(item, 0)) return -1;
  const int32_t frames[][2] = {{13, 12}, {19, 18}, {5, 6}, {24, 25}};
  for (const auto& f : frames)
    if (ad::adfdctlfrm_2196(f[0], f[1], 0)) return -1;
  return 0;
}

// The add tab's number fields and the remembered values they show.
constexpr struct {
  // The member pointers let AddInitialise and AddOk use one table in opposite directions, so a row
  // added here is both shown and remembered.
  int32_t item;
  Fixed guidealldata::*value;
} kAddFields[] = {{15, &guidealldata::hstep}, {17, &guidealldata::vstep},  {32, &guidealldata::left},
                  {36, &guidealldata::right}, {30, &guidealldata::top},    {34, &guidealldata::bottom},
                  {21, &guidealldata::hcount}, {23, &guidealldata::vcount}};

void AddInitialise() {
  const guidealldata& a = *all;
  for (const auto& f : kAddFields) SetValue(f.item, a.*f.value);
  Fill(27, kPlacements);
  if (IsCurWebDoc()) {
    Fill(11, kWebRanges);
    // Web documents offer no margin choice, so the box is off, and their range is remembered apart
    // from the print range.
    SetChecked(28, false);
    Select(11, a.webrange);
    unsigned char text[256];
    GetGuideString(20000, 10, text);
    ad::adfdctllst_2216(27, 2, text);
  } else {
    Fill(11, kPrintRanges);
    ad::adfdctllst_2215(11, 4);  // all pages and spreads is not offered here
    SetChecked(28, a.inmargins != 0);
    Select(11, a.range);
  }
  Fill(8, kDirections);
  Select(27, a.placement);
  Select(8, a.direction);
  SetChecked(12, a.usestep != 0);
  SetChecked(18, a.usecount != 0);
  SetChecked(9, a.lock != 0);
  // Event 1 is the one AddItem acts on for these items, so the field states come from the same
  // code as after a click. It runs last because that code reads the checkboxes and lists set
  // above.
  for (int32_t item : {12, 18, 28}) ad::adfddev_2354(item, 1);
}

void AddGuides() {
  // The host's field check, in this order, on every field in use.
  for (int32_t item : {15, 17, 21, 23, 32, 36, 30, 34}) {
    // A disabled field may hold unusable text, which must not stop the operation.
    if (State(item) != kEnabled) continue;
    ADWord control = 0;
    if (ad::adfdcore_2139(item, &control) != 0) continue;
    // The first field in error is reported with its control, and the return leaves the document
    // unchanged.
    if (int32_t error = ad::adfdcore_2127(control)) {
      ad::aderror_634(int16_t(error), control);
      return;
    }
  }
  // Values of disabled fields go along too; addguides picks what it uses by the checkboxes, the
  // placement and the direction.
  addinputs in;
  in.direction = Selected(8);
  in.usestep = Checked(12);
  in.usecount = Checked(18);
  in.placement = Selected(27);
  in.range = Selected(11);
  in.lock = Checked(9);
  in.marginsState = State(28);
  in.inmargins = Checked(28);
  in.top = Value(30);
  in.bottom = Value(34);
  in.left = Value(32);
  in.right = Value(36);
  in.hstep = Value(15);
  in.vstep = Value(17);
  in.hcount = Value(21);
  in.vcount = Value(23);
  addguides(in);
}

void AddItem(int32_t item, int32_t event) {
  switch (item) {
    case 8:
      if (event != 21) return;
      // The field states must be settled before setboundsstates, which heeds a count only while
      // its field is enabled. An unchecked box needs no call, as its fields are disabled already
      // whatever the direction.
      if (Checked(12)) FollowDirection(12, 15, 17);
      if (Checked(18)) FollowDirection(18, 21, 23);
      setboundsstates();
      return;
    case 11:
      if (event != 21) return;
      setboundsrange();
      if (IsCurWebDoc()) {
        SetState(28, kDisabled);
      } else {
        const int32_t range = Selected(11);
        SetState(28, range == 0 || range == 2 || range == 4 ? kEnabled : kDisabled);
      }
      return;
    case 12:
    case 18:
      if (event != 1) return;
      if (item == 12) FollowDirection(12, 15, 17);
      else FollowDirection(18, 21, 23);
      // Event 21 is what the case for list 27 acts on: it refreshes the states and limits of the
      // start and end fields.
      ad::adfddev_2354(27, 21);
      return;
    case 21:
    case 23:
      if (event == 1) setboundsstates();
      return;
    case 27:
      if (event != 21) return;
      setboundsstates();
      if (Selected(27) != 2) setboundsrange();
      return;
    case 28:
      if (event == 1) setboundsrange();
      return;
    case 37:
      if (event == 1) AddGuides();
      return;
    default: return;
  }
}

void AddOk() {
  guidealldata& a = *all;
  for (const auto& f : kAddFields) a.*f.value = Value(f.item);
  if (IsCurWebDoc()) {
    a.webrange = Selected(11);
  } else {
    // inmargins is left alone for web documents, where the box is forced off and would overwrite
    // the print choice.
    a.range = Selected(11);
    a.inmargins = Checked(28) ? 1 : 0;
  }
  a.placement = Selected(27);
  a.direction = Selected(8);
  a.usestep = Checked(12) ? 1 : 0;
  a.usecount = Checked(18) ? 1 : 0;
  a.lock = Checked(9) ? 1 : 0;
}

// ---- The remove and lock tab.

rangeinputs RemoveInputs() {
  rangeinputs in;
  in.range = Selected(8);
  in.direction = Selected(10);
  in.which = Selected(12);
  return in;
}

// `which` keeps its default, as lockguides does not read it.
rangeinputs LockInputs() {
  rangeinputs in;
  in.range = Selected(17);
  in.direction = Selected(19);
  return in;
}

int32_t RemoveSetUp() {
  const int32_t lists[][2] = {{8, 7}, {10, 9}, {12, 11}, {17, 16}, {19, 18}};
  for (const auto& l : lists)
    if (ad::adfdctllst_2204(l[0], l[1], 0, 0)) return -1;
  ad::adfdctlfrm_2196(5, 6, 0);
  ad::adfdctlfrm_2196(14, 15, 0);
  return 0;
}

void RemoveInitialise() {
  const guidealldata& a = *all;
  const bool web = IsCurWebDoc();
  Fill(8, web ? kWebRanges : kPrintRanges);
  Fill(17, web ? kWebRanges : kPrintRanges);
  Select(8, web ? a.rmwebrange : a.rmrange);
  Select(17, web ? a.lkwebrange : a.lkrange);
  Fill(10, kDirections);
  Fill(19, kDirections);
  Fill(12, kWhichGuides);
  Select(10, a.rmdirection);
  Select(19, a.lkdirection);
  Select(12, a.rmwhich);
}

void RemoveOk() {
  guidealldata& a = *all;
  if (IsCurWebDoc()) {
    a.rmwebrange = Selected(8);
    a.lkwebrange = Selected(17);
  } else {
    a.rmrange = Selected(8);
    a.lkrange = Selected(17);
  }
  a.rmdirection = Selected(10);
  a.rmwhich = Selected(12);
  a.lkdirection = Selected(19);
}

}  // namespace

int32_t guidemanwap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  if (!r) return 0;
  switch (r->message) {
    case kQuery: AnswerQuery(r, 20000); return 0;
    case kCreate:
      // The tab procedures do nothing while `all` is null, so the defaults come first; a later
      // opening finds them already made.
      if (!all && !createdefaults()) return 0;
      newguidelist();
      return 0;
    case kSetUp: ad::adfdctltab_2316(kTabs, 0); return 0;
    case kInitialise: {
      if (position[0] != -1 || position[1] != -1) {
        Rect rect{};
        ad::adfdcore_2114(&rect);
        // Moves the dialog by the difference: with a remembered top of 100 and left of 200, and
        // the dialog at top 40 and left 50, the offsets are 200 - 50 = 150 across and 100 - 40 =
        // 60 down.
        ad::adxrect_2483(&rect, int16_t(position[1] - rect.left), int16_t(position[0] - rect.top));
        ad::adfdcore_2115(&rect);
      }
      ad::adfdctltab_2321(kTabs, addcbcode, 0, 0);
      ad::adfdctltab_2321(kTabs, removeorlockcbcode, 0, 0);
      ad::adfdctltab_2317(kTabs, lasttab);
      r->result = 1;
      return 0;
    }
    case kOk: disposeoldguides(0); return 0;
    case kCancel: resetoldguides(); return 0;
    case kClosing: {
      int32_t tab = 0;
      if (ad::adfdctltab_2318(kTabs, 0, &tab) == 0) lasttab = tab;
      Rect rect{};
      if (ad::adfdcore_2114(&rect) == 0) {
        position[0] = rect.top;
        position[1] = rect.left;
      }
      ADWord word = 0;
      if (ad::adfdcore_2103(&word) == 0 && word) {
        // This frees the record alone; its arrays are freed by disposeoldguides or resetoldguides.
        // The user data is then set to 0 so that no later call finds a stale pointer.
        DisposePtr(reinterpret_cast<Ptr>(word));
        ad::adfdcore_2104(0);
      }
      return 0;
    }
    default: return 0;
  }
}

// Does nothing without `all`, which the handlers below read unchecked. Cancel needs no case here:
// the remembered values change at kOk alone, and guidemanwap restores the guides.
int32_t addguidewap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  if (!r || !all) return 0;
  switch (r->message) {
    case kQuery: AnswerQuery(r, 20100); return 0;
    case kSetUp:
      if (AddSetUp()) return ad::adxerr_2442();
      break;
    case kInitialise: AddInitialise(); break;
    case kItemHit: AddItem(r->item, int32_t(r->value)); break;
    case kOk: AddOk(); break;
    default: return 0;
  }
  return ad::adxerr_2442();
}

int32_t removeorlockguidewap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  if (!r || !all) return 0;
  switch (r->message) {
    case kQuery: AnswerQuery(r, 20200); return 0;
    case kSetUp:
      if (RemoveSetUp()) return ad::adxerr_2442();
      break;
    case kInitialise: RemoveInitialise(); break;
    case kItemHit:
      // The buttons act on event 1 alone. The item number goes on to lockguides, which tells
      // locking from unlocking by it.
      if (r->value != 1) break;
      if (r->item == 13) removeguides(RemoveInputs());
      else if (r->item == 20 || r->item == 21) lockguides(int16_t(r->item), LockInputs());
      break;
    case kOk: RemoveOk(); break;
    default: return 0;
  }
  return ad::adxerr_2442();
}
