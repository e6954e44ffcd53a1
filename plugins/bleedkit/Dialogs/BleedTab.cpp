// The bleed tab of the print, print-style and EPS dialogs: one procedure
// for both halves, the mode bytes telling which.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bleedkit/Bleedkit.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"

namespace {

// UpdateBleedWAPItems walks items 3 to 10 as a range and 11 in its disabling branch, so these
// numbers must stay consecutive. Item 5 has no constant here but is enabled and disabled with the
// rest.
enum : int32_t {
  kPopup = 2,
  kLabel4 = 3,
  kField4 = 4,
  kField6 = 6,
  kLabel8 = 7,
  kField8 = 8,
  kLabel10 = 9,
  kField10 = 10,
  kClipBox = 11,
};
constexpr int32_t kEnabled = 4, kDisabled = 2;
// Negative as a Fixed, so it cannot be mistaken for a field's value, which ReadField limits to 0
// up to kMaxBleed.
constexpr Fixed kNoValue = Fixed(0x80000000u);
// 432 points in 16.16 fixed point, which is 6 inches. The edit fields are given the same limit
// when they are set up.
constexpr Fixed kMaxBleed = 432 << 16;
constexpr int32_t kMsgPrintStyleChanged = 0x20000001;

// Picks the half of gAsymBleedRec that the helpers below refer to. They return references or
// pointers into the record, so assigning to HalfType() or HalfUniform() changes the shared values
// directly.
bool Print() { return gUsingPrintValues != 0; }
uint8_t& HalfType() { return Print() ? gAsymBleedRec.printtype : gAsymBleedRec.epstype; }
// The type codes of the halves are shifted by one: print uses 1 for a value per side and 2 for one
// value, with 0 leaving the fields disabled, while EPS has just 0 and 1 for the two.
int OneValueType() { return Print() ? 2 : 1; }
int PerSideType() { return Print() ? 1 : 0; }
Fixed* HalfSides() { return Print() ? gAsymBleedRec.print : gAsymBleedRec.eps; }
Fixed& HalfUniform() { return Print() ? gAsymBleedRec.printuniform : gAsymBleedRec.epsuniform; }

void SetText(int32_t item, int16_t index) {
  Str255 s;
  GetBleedString(index, s);
  ad::adfdctltxt_2335(item, s);
}

// The fields hold points as text ("9 pt"); anything that is no number in
// range reads as no value.
Fixed ReadField(int32_t item) {
  uint8_t text[256] = {};
  if (ad::adfdctledt_2172(item, text, nullptr, 0) != 0) return kNoValue;
  char buf[256];
  // The text is a Pascal string with its length in the first byte. That is at most 255, so the
  // closing zero still fits in buf.
  std::memcpy(buf, text + 1, text[0]);
  buf[text[0]] = 0;
  char* end = nullptr;
  // "9 pt" gives 9.0 with end at the blank; the blanks are skipped, "pt" is accepted and the
  // result is 9 * 65536 = 589824. A bare "9" gives the same, while "9 mm" reads as no value.
  const double v = std::strtod(buf, &end);
  if (end == buf) return kNoValue;
  while (*end == ' ') ++end;
  if (*end && std::strcmp(end, "pt") != 0) return kNoValue;
  const double fixed = v * 65536.0;
  // Written as a negated range test so that a NaN, for which both comparisons are false, is turned
  // away too.
  if (!(fixed >= 0 && fixed <= double(kMaxBleed))) return kNoValue;
  return Fixed(fixed + 0.5);
}

void WriteField(int32_t item, Fixed v) {
  char buf[64];
  // %g drops trailing zeros, so 589824 is shown as "9 pt" and 32768 as "0.5 pt", a form that
  // ReadField accepts.
  std::snprintf(buf, sizeof buf, "%g pt", double(v) / 65536.0);
  uint8_t text[64];
  text[0] = uint8_t(std::strlen(buf));
  std::memcpy(text + 1, buf, text[0]);
  ad::adfdctledt_2173(item, text, 0);
}

// The line number doubles as the type code. A failed query gives -1, which GetBleedFields takes as
// "keep the present type".
int32_t PopupChoice() {
  int32_t line = -1;
  if (ad::adfdctllst_2228(kPopup, &line) != 0) return -1;
  return line;
}

void FillPopup() {
  int32_t count = 0;
  ad::adfdctllst_2211(kPopup, &count);
  while (count-- > 0) ad::adfdctllst_2215(kPopup, 0);
  const int16_t previous = CurResFile();
  if (myadresfnum > 0) UseResFile(myadresfnum);
  // One menu for each half and language: with gLanguage 3, print uses 20003 and EPS 20103. The
  // plug-in's resource file is current just for this lookup. If the menu is missing the popup
  // stays empty.
  MenuRef menu = GetMenu(int16_t((Print() ? 20000 : 20100) + gLanguage));
  UseResFile(previous);
  if (!menu) return;
  for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
    Str255 text;
    GetMenuItemText(menu, i, text);
    int32_t line = 0;
    if (ad::adfdctllst_2212(kPopup, -3, &line) == 0) ad::adfdctllst_2216(kPopup, line, text);
  }
  ReleaseMenuResource(menu);
}

void SelectTypeAndClip() {
  // The type is used as the line number, so the order of the menu's items must match the type
  // codes. This has to run after FillPopup, which removes the lines a selection would refer to.
  ad::adfdctllst_2224(kPopup, HalfType());
  if (Print()) ad::adfdctlbtn_2163(kClipBox, gAsymBleedRec.clip() ? 1 : 0);
}

// Reports to the print dialog that its print style no longer matches.
void TellPrintDialog() {
  int32_t self = 0, parent = 0;
  ad::adfdcore_2089(&self);
  if (ad::adfdcore_2090(self, &parent) == 0) ad::adfdcore_2092(parent, kMsgPrintStyleChanged, 0, 0, 0, nullptr);
}

// True while the print dialog, and not the print-style dialog, is showing values taken from a
// chosen print style; an edit then makes the two differ.
bool StyleFollows() { return !gUsingPrintStyleValues && Print() && sPrintDlgPSUID != 0; }

void StoreStyle(int32_t* result) {
  PrintStyleBleed d;
  d.type = gAsymBleedRec.printtype;
  d.uniform = gAsymBleedRec.printuniform;
  std::memcpy(d.sides, gAsymBleedRec.print, sizeof d.sides);
  d.clip = gAsymBleedRec.clip() ? 1 : 0;
  Handle h = NewHandleClear(Size(kPrintStyleDataSize));
  if (!h) return;
  EncodePrintStyleBleed(d, reinterpret_cast<uint8_t*>(*h));
  // The result becomes 1 just when the style has taken the data. If the function is absent or
  // reports an error, it keeps the caller's 0. The handle is disposed of either way.
  if (ADSetADDataToPrintStyle &&
      ad::CallSingle<5150>(ADSetADDataToPrintStyle, gPrintStyleDlgPSUID, PLUGINID_ASYMBLEED, h) == 0)
    *result = 1;
  DisposeHandle(h);
}

void EndStyleMode() {
  gUsingPrintStyleValues = 0;
  gPrintStyleDlgPSUID = 0;
  sPrintDlgPSUID = 0;
}

void Initialise() {
  sFieldsChanged = 0;
  sIsPSPrinter = IsPostScriptPrinter() ? 1 : 0;
  if (!gUsingPrintStyleValues) {
    GetBleedSlug(Print() ? 0 : 1);
    // Without a PostScript printer the print half has no usable type, so it falls back to 0, which
    // also greys the fields.
    if (Print() && !sIsPSPrinter) gAsymBleedRec.printtype = 0;
  } else {
    // A print style is edited apart from the current printer, so the tab behaves as for a
    // PostScript one and its controls stay usable.
    sIsPSPrinter = 1;
    SetPrintBleedValues(gPrintStyleDlgPSUID);
  }
  UpdateBleedWAPItems(Print(), HalfType(), sIsPSPrinter);
  FillBleedFields();
  FillPopup();
  SelectTypeAndClip();
}

void TabShown() {
  // Enabled while their text is set; UpdateBleedWAPItems below then gives both labels the state
  // that fits the type.
  ad::adfdcore_2131(kLabel8, kEnabled);
  ad::adfdcore_2131(kLabel10, kEnabled);
  const bool io = UseInsideOutside();
  SetText(kLabel8, io ? 7 : 5);
  SetText(kLabel10, io ? 8 : 6);
  const int32_t choice = PopupChoice();
  // Stored before the fields are filled, because FillBleedFields decides by the type whether the
  // first field shows the uniform value or the top one.
  if (choice != -1) HalfType() = uint8_t(choice);
  UpdateBleedWAPItems(Print(), HalfType(), sIsPSPrinter);
  FillBleedFields();
  if (Print()) SelectTypeAndClip();
}

void ControlEvent(const fdwapparamrec* r) {
  if (r->item == kPopup && r->value == 21) {
    const int32_t v = PopupChoice();
    if (v < 0 || v > 2) return;
    if (StyleFollows()) TellPrintDialog();
    uint8_t changed = 0;
    // Must run with the old type, before HalfType() changes, since the first field serves two
    // values. Going from print type 2 to 1 with "9 pt" typed, the 9 points go to printuniform, and
    // the field then shows the top value. Afterwards it would overwrite the top.
    GetBleedFields(HalfType(), &changed);
    UpdateBleedWAPItems(Print(), v, sIsPSPrinter);
    HalfType() = uint8_t(v);
    FillBleedFields();
    return;
  }
  const bool field = r->item == kField4 || r->item == kField6 || r->item == kField8 || r->item == kField10 ||
                     r->item == kClipBox;
  const int32_t choice = PopupChoice();
  if (field && choice >= 0 && choice <= 2 && StyleFollows()) {
    // sFieldsChanged is set by GetBleedFields but not cleared by it, so after the first real
    // change each further field event tells the print dialog again, until Initialise resets it.
    GetBleedFields(choice, &sFieldsChanged);
    if (sFieldsChanged) TellPrintDialog();
  }
}

void PrinterCheck() {
  const uint8_t ps = IsPostScriptPrinter() ? 1 : 0;
  if (ps == sIsPSPrinter) return;
  sIsPSPrinter = ps;
  // The type is given up for good: a later return to a PostScript printer enables the popup but
  // does not bring the earlier choice back.
  if (!ps) gAsymBleedRec.printtype = 0;
  ad::adfdctllst_2224(kPopup, gAsymBleedRec.printtype);
  UpdateBleedWAPItems(1, gAsymBleedRec.printtype, sIsPSPrinter);
}

}  // namespace

// Sets which controls can be used. EPS ignores isPS. Print needs a PostScript printer and a type
// other than 0, or else items 3 to 11 are all disabled. With one value for all sides, say print
// type 2, items 3 and 4 stay enabled and 5 to 10 are disabled; with a value per side all eight are
// enabled.
void UpdateBleedWAPItems(uint8_t print, int type, uint8_t isPS) {
  if (print) ad::adfdcore_2131(kPopup, isPS ? kEnabled : kDisabled);
  if (!print || (type != 0 && isPS)) {
    const bool oneValue = type == (print ? 2 : 1);
    SetText(kLabel4, oneValue ? 4 : 3);
    for (int32_t item = 3; item <= 10; ++item)
      ad::adfdcore_2131(item, item <= 4 || !oneValue ? kEnabled : kDisabled);
    if (print) ad::adfdcore_2131(kClipBox, kEnabled);
  } else {
    SetText(kLabel4, 3);
    for (int32_t item = 3; item <= 11; ++item) ad::adfdcore_2131(item, kDisabled);
  }
}

// The first field shows the uniform value or the top side, depending on the type. The other three
// show their side values even while they are disabled.
void FillBleedFields() {
  WriteField(kField4, HalfType() == OneValueType() ? HalfUniform() : HalfSides()[kTop]);
  WriteField(kField6, HalfSides()[kBottom]);
  WriteField(kField8, HalfSides()[kLeft]);
  WriteField(kField10, HalfSides()[kRight]);
}

// Moves the fields into the current half. The type is set first because it decides where the first
// field goes. A field without a readable value leaves the stored one alone. The changed byte is
// raised but not cleared, so the caller must start it at 0.
void GetBleedFields(int type, uint8_t* changed) {
  if (type != -1 && type != HalfType()) HalfType() = uint8_t(type);
  auto take = [&](Fixed& into, int32_t item) {
    const Fixed v = ReadField(item);
    if (v == kNoValue) return;
    if (into != v) *changed = 1;
    into = v;
  };
  // With print type 0 neither branch applies, and the first field is left unread.
  if (HalfType() == OneValueType())
    take(HalfUniform(), kField4);
  else if (HalfType() == PerSideType())
    take(HalfSides()[kTop], kField4);
  take(HalfSides()[kBottom], kField6);
  take(HalfSides()[kLeft], kField8);
  take(HalfSides()[kRight], kField10);
  if (Print()) {
    int32_t clip = 0;
    ad::adfdctlbtn_2162(kClipBox, &clip);
    if (gAsymBleedRec.clip() != (clip != 0)) *changed = 1;
    gAsymBleedRec.setFlag(kClipBit, clip != 0);
  }
}

int32_t PrintDialogCallback(adprintdialogrec* r) {
  // The mode bytes are set before the tab is added, because AsymBleedWAP serves all the dialogs
  // and chooses the resource and the half of the record by them.
  gUsingPrintValues = 1;
  gUsingPrintStyleValues = 0;
  ad::adfdctltab_2321(r->tabcontrol, gADBaseCBCode + 1, 0, 0);
  return 0;
}

int32_t PrintStyleDialogCallback(adprintdialogrec* r) {
  gUsingPrintValues = 1;
  gUsingPrintStyleValues = 1;
  ad::adfdctltab_2321(r->tabcontrol, gADBaseCBCode + 1, 0, 0);
  // Initialise loads the bleed values from this style, and StoreStyle writes them back to it.
  gPrintStyleDlgPSUID = r->printstyle;
  return 0;
}

int32_t EPSDialogCallback(adsaveasepsrec* r) {
  sffd_addtabwap(r->dialog, gADBaseCBCode, 0, 1, 0);
  return 0;
}

// Switches the shared mode to the EPS half, then adds the same tab code that the print dialogs
// use.
int32_t AsymBleedEPSWAP(void* record) {
  auto* r = static_cast<adgenericaddtabrec*>(record);
  gUsingPrintValues = 0;
  ad::adfdctltab_2321(ADWord(r->dialog), gADBaseCBCode + 1, 0, 0);
  return 0;
}

int32_t AsymBleedWAP(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  // Starts as not handled; the cases that succeed set it to 1, and it is also the return value.
  r->result = 0;
  switch (uint32_t(r->message)) {
    case 0x80000000u: {
      if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) c->resourceid = (Print() ? 20000 : 20100) + gLanguage;
      if (Print()) gButtonSelected = 3;
      r->result = 1;
      break;
    }
    case 0x80000002u:
      ad::adfdctllst_2204(kPopup, 1, 0x40000040u, 0);
      for (int32_t item : {kField4, kField6, kField8, kField10}) ad::adfdctledt_2170(item, 116, 0x40, 0, 0, kMaxBleed, 26);
      if (Print()) ad::adfdctlbtn_2160(kClipBox, 0);
      r->result = 1;
      break;
    case 0:
      Initialise();
      r->result = 1;
      break;
    case 20:
      TabShown();
      r->result = 1;
      break;
    case 21: {
      // What has been typed must reach the record here, because TabShown fills the fields from the
      // record again. Whether anything changed does not matter at this point.
      uint8_t changed = 0;
      GetBleedFields(PopupChoice(), &changed);
      r->result = 1;
      break;
    }
    case 2:
      ControlEvent(r);
      break;
    case 0x28000001u:
      if (Print()) {
        PrinterCheck();
        r->result = 1;
      }
      break;
    case 0x28000003u:
      if (sIsPSPrinter) {
        // A value other than 0 makes StyleFollows true from now on, so later edits are reported to
        // the print dialog. Without a PostScript printer the message is passed over.
        sPrintDlgPSUID = int32_t(r->value);
        SetPrintBleedValues(sPrintDlgPSUID);
        UpdateBleedWAPItems(1, gAsymBleedRec.printtype, sIsPSPrinter);
        FillBleedFields();
        SelectTypeAndClip();
      }
      break;
    case 0x08000001u: {
      // Reads the controls once more before storing, so that the last edit is included. Slug 0 is
      // the print half and slug 1 the EPS half; the result stays 0 when storing fails.
      uint8_t changed = 0;
      GetBleedFields(PopupChoice(), &changed);
      if (!gUsingPrintStyleValues) {
        if (SetBleedSlug(Print() ? 0 : 1) == 0) r->result = 1;
      } else {
        StoreStyle(&r->result);
      }
      // Has to follow the storing, since it clears the style id that StoreStyle needs.
      EndStyleMode();
      break;
    }
    case 0x08000004u:
      // Nothing is written on this path. Edits already in gAsymBleedRec stay there until
      // Initialise loads the values anew.
      EndStyleMode();
      r->result = 1;
      break;
    default:
      break;
  }
  return r->result;
}
