// The export options dialog (private code base+9) and its document
// information (+11), hyperlinks (+10) and job options (+15) panes; the
// output pane (+16) lives in OutputPane.cpp.
#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Alerts.h"
#include "pdfexport/Dialogs.h"
#include "pdfexport/DialogKit.h"
#include "pdfexport/Globals.h"
#include "pdfexport/PrintStream.h"
#include "pdfexport/Shell.h"

// Message handlers drive one settings record through a tabbed dialog. prefwap obtains the settings
// handle and keeps it as the dialog's refcon; LoadDialog passes the same handle to the panes. A
// pane gets it back through PaneSettings, fills its controls from the record on message 0 and
// writes them back on 0x08000001. The panes share single bytes of that record, so flag fields are
// changed under a mask. When the caller passes no handle, prefwap fetches the settings, stores
// them on 0x08000001 and CloseDialog frees them.
int16_t sLastTab = 0;
// -32767 means that no position is remembered yet. CloseDialog replaces it, and LoadDialog moves
// the dialog if neither coordinate still holds it.
Point dlgposition = {-32767, -32767};
// Set when prefwap had to fetch the settings itself. It decides ownership: 1 makes the dialog
// store the handle's contents and dispose of it, 0 leaves the handle to the caller.
uint8_t writeprefs = 0;
// Refreshed by each LoadDialog. The value 4 adds the FOPI tabs there and makes the output pane
// disable its own OPI check box.
int32_t gOPIXTStatus = 0;

namespace pdfdlg {

// Reads the refcon of whichever dialog or pane is current, so it must be called while handling one
// of its messages. Callers have to expect nullptr, either from a failed read or because prefwap
// could not fetch any settings.
Handle PaneSettings() {
  ADWord refcon = 0;
  if (ad::adfdcore_2103(&refcon)) return nullptr;
  return reinterpret_cast<Handle>(refcon);
}

int32_t Check(int32_t item) {
  int32_t v = 0;
  ad::adfdctlbtn_2162(item, &v);
  return v;
}

void SetCheck(int32_t item, bool on) { ad::adfdctlbtn_2163(item, on ? 1 : 0); }

// Enable and Show set the same state of an item: 4 for on, 2 for disabled, 1 for hidden. The last
// call wins, so Show(item, true) also undoes an earlier Enable(item, false).
void Enable(int32_t item, bool on) { ad::adfdcore_2131(item, on ? 4 : 2); }

void Show(int32_t item, bool on) { ad::adfdcore_2131(item, on ? 4 : 1); }

// Returns -1 both for a failed query and for a popup with no line chosen; ValueAt accepts that -1
// and turns it into -999.
int32_t Selected(int32_t popup) {
  int32_t line = -1;
  if (ad::adfdctllst_2228(popup, &line)) return -1;
  return line;
}

// Reads the 16-bit value lstpop_load attached to a line. -999 stands for no line, no attached
// value or a failed read, and it can also be a line's own value, so callers treat all of these
// alike.
int16_t ValueAt(int32_t popup, int32_t line) {
  int16_t v = -999;
  if (line < 0 || ad::adfdctllst_2226(popup, line, &v, sizeof v)) return -999;
  return v;
}

// The error is ignored and v starts at 0, so a field that can't be read counts as 0. The value is
// a 16.16 Fixed: 9.0 is 9 << 16.
Fixed Number(int32_t field) {
  Fixed v = 0;
  ad::adfdctledt_2172(field, nullptr, &v, 0);
  return v;
}

void SetNumber(int32_t field, Fixed v) { ad::adfdctledt_2173(field, nullptr, v); }

// Changes one bit and keeps its neighbours, which may belong to another pane. Clearing 0x20 in
// 0x24 leaves 0x04.
void SetFlag(uint8_t& byte, uint8_t bit, bool on) { byte = uint8_t(on ? byte | bit : byte & ~bit); }

// Fills in the reply to a creation message. The dialog resources are numbered by language from a
// base, so the id is the base plus mylang; a null record is skipped.
void Answer(fdwapparamrec* r, int32_t kind, int16_t resourceBase) {
  if (auto* c = reinterpret_cast<fdcreaterec*>(r->value)) {
    c->resourceid = resourceBase + mylang;
    c->kind = kind;
  }
}

}  // namespace pdfdlg

using namespace pdfdlg;

// Leaves an empty name and returns false when no layout is current. The name is a Pascal string
// copied with its length byte, so the buffer must hold up to 256 bytes.
bool CurrentLayoutName(unsigned char* name) {
  name[0] = 0;
  int16_t doc = -1;
  ad::addoc_507(&doc);
  if (doc < 0 || ad::addoc_504() <= 1) return false;
  const unsigned char* n = curdocname();
  std::memcpy(name, n, size_t(n[0]) + 1);
  return true;
}

// Fills a popup with count lines and picks the one whose value equals key. Texts come from the
// string list base + mylang, values from the UTIL resource base, which is shared by the languages.
// Without a match no line is picked here; if two lines carry the key, the later one wins.
int32_t lstpop_load(long control, short base, short count, short key) {
  ad::adxerr_4393(0, 0);
  const int32_t popup = int32_t(control);
  {
    UsePluginResources res;
    ad::adfdctllst_2213(popup, -2, count);
    Handle values = Get1Resource(FourCC("UTIL"), base);
    const Size size = values ? GetHandleSize(values) : 0;
    int32_t chosen = -1;
    for (short i = 0; i < count; ++i) {
      Str255 text;
      // String list entries count from 1 while popup lines count from 0, hence i + 1.
      GetIndString(text, int16_t(base + mylang), int16_t(i + 1));
      ad::adfdctllst_2216(popup, i, text);
      // A missing or short UTIL resource still gives the line its text, but no value; ValueAt
      // should then not be relied on for that line.
      if (values && size >= 2 * (i + 1)) {
        const auto* b = reinterpret_cast<const uint8_t*>(*values) + 2 * i;
        // The values are stored high byte first whatever the machine's byte order: bytes 0x03 0xE8
        // give 1000.
        const int16_t v = int16_t(b[0] << 8 | b[1]);
        ad::adfdctllst_2225(popup, i, &v, sizeof v);
        if (v == key) chosen = i;
      }
    }
    if (chosen >= 0) ad::adfdctllst_2224(popup, chosen);
  }
  return ad::adxerr_2442();
}

// ---- The dialog.

namespace {

constexpr int32_t kTabs = 3;
// The order matters: RecheckCompositeOutput asks for the pane at index 3, which is the output
// pane's offset 16 here.
constexpr int32_t kPaneOffsets[4] = {11, 10, 15, 16};
constexpr int32_t kAddTabs = 587, kPrintAddTabs = 234;

// Attaches the panes, adds the optional tabs, then restores the tab and position of the last
// opening. The tab count is read after the additions so that added tabs are included.
void LoadDialog(Handle settings) {
  // Each pane receives the handle itself as its refcon, not a copy, so what one pane writes is
  // seen by the others and by prefwap.
  for (int32_t offset : kPaneOffsets)
    ad::adfdctltab_2321(kTabs, pdfcbcode + offset, reinterpret_cast<ADWord>(settings), 0);
  const bool colour = ad::adaddendix_2516(FourCC("FCLR")) > 0;
  gOPIXTStatus = ad::adaddendix_4529(FourCC("FOPI"));
  adgenericaddtabrec rec{};
  ADWord tabs = 0;
  ad::adfdcore_2139(kTabs, &tabs);
  rec.dialog = intptr_t(tabs);
  if (gOPIXTStatus == 4) ad::adaddendix_2502(FourCC("FOPI"), kAddTabs, &rec, 0, 0);
  if (colour) ad::adaddendix_2502(FourCC("FCLR"), kPrintAddTabs, &rec, 0, 0);
  int32_t count = 0;
  ad::adfdctltab_2319(kTabs, &count);
  for (int32_t i = 0; i < count; ++i) ad::adfdctltab_2317(kTabs, i);
  // The optional tabs can differ between openings, so the remembered index may be out of range.
  // With four tabs and a remembered 5, the loop's last tab, 3, stays chosen.
  if (sLastTab >= 0 && sLastTab < count) ad::adfdctltab_2317(kTabs, sLastTab);
  int32_t self = 0;
  ad::adfdcore_2089(&self);
  ad::adfdcore_2092(self, 0x28000009, 0, 0, 0, nullptr);
  ad::adfdcore_2092(self, 0x2800000E, 0, 1, 0, nullptr);
  if (dlgposition.h != -32767 && dlgposition.v != -32767) {
    Rect r{};
    if (ad::adfdcore_2112(&r) == 0) {
      // The move is given as a distance from the current place: a remembered h of 200 and a left
      // edge of 150 give 50.
      ad::adxrect_2483(&r, int16_t(dlgposition.h - r.left), int16_t(dlgposition.v - r.top));
      ad::adfdcore_2113(&r);
    }
  }
}

// Ends the dialog's hold on the settings and saves its place and tab for LoadDialog. The settings
// were already stored on 0x08000001, so the handle can go here.
void CloseDialog() {
  Handle settings = PaneSettings();
  if (writeprefs) {
    // This handle came from getdocslug in prefwap and has no other holder to free it. The refcon
    // is then zeroed so that PaneSettings can't return the freed handle.
    if (settings) DisposeHandle(settings);
    ad::adfdcore_2104(0);
  } else {
    ad::adfdcore_2104(reinterpret_cast<ADWord>(settings));
  }
  Rect r{};
  // A Point takes v before h, so top comes first; LoadDialog reads the two back as v and h.
  if (ad::adfdcore_2114(&r) == 0) dlgposition = {r.top, r.left};
  int32_t shown = 0;
  if (ad::adfdctltab_2318(kTabs, 0, &shown) == 0) sLastTab = int16_t(shown);
  ad::adprint_4657(nullptr, 0);
}

}  // namespace

// The function result is 0 on every path; r->result = 1 is what marks a message as handled.
// Unknown messages leave r->result alone.
int32_t prefwap(fdwapparamrec* r) {
  if (!r) return 0;
  switch (r->message) {
    case int32_t(0x80000000u): {
      Answer(r, 1, 22500);
      auto* c = reinterpret_cast<fdcreaterec*>(r->value);
      if (!c) break;
      Str255 name, title;
      // The layout name is fetched first because it selects the title: string 26 takes the name as
      // its parameter, string 27 is used when no layout is open.
      const bool open = CurrentLayoutName(name);
      {
        UsePluginResources res;
        GetIndString(title, int16_t(20100 + mylang), open ? 26 : 27);
      }
      if (open) SubstituteStrParam(title, name);
      // The title is cut to 127 characters before the copy, and the length byte is set to the cut
      // length.
      const uint8_t n = std::min<uint8_t>(title[0], 127);
      c->title[0] = n;
      std::memcpy(c->title + 1, title + 1, n);
      break;
    }
    case int32_t(0x80000001u): {
      Handle settings = reinterpret_cast<Handle>(r->value);
      // A handle in r->value belongs to the caller and is edited in place. A null one makes
      // prefwap fetch the settings and take over their storage and disposal.
      writeprefs = settings ? 0 : 1;
      if (!settings && getdocslug(&settings) != noErr) settings = nullptr;
      ad::adfdcore_2104(reinterpret_cast<ADWord>(settings));
      break;
    }
    case int32_t(0x80000002u):
      ad::adfdctltab_2316(kTabs, 0);
      break;
    case 0:
      LoadDialog(PaneSettings());
      break;
    case 0x08000001:
      // Settings passed in by a caller need no storing, since the panes wrote straight into the
      // caller's handle.
      if (Handle settings = PaneSettings(); writeprefs && settings) setdocslug(settings);
      break;
    case 0x28000008:
      RecheckCompositeOutput();
      break;
    case 0x48000000:
      CloseDialog();
      break;
    case 1:
    case 2:
    case 0x08000004:
      break;
    default:
      return 0;
  }
  r->result = 1;
  return 0;
}

// ---- Document information.

int32_t docinfowap(fdwapparamrec* r) {
  if (!r) return 0;
  Handle settings = PaneSettings();
  switch (r->message) {
    case int32_t(0x80000000u):
      Answer(r, 2, 20200);
      break;
    case int32_t(0x80000002u):
      for (int32_t i = 1; i <= 4; ++i) {
        ad::adfdctledt_2170(i, 0, 0, 63, 0, 0, 0);
        ad::adfdctledt_2187(i, 63);
      }
      break;
    case 0: {
      if (!settings) break;
      PDFSettingsRec& s = *reinterpret_cast<PDFSettingsRec*>(*settings);
      Str255 name;
      // An empty first entry takes the layout's name, cut to 63 characters. This goes into the
      // record and not just into the field.
      if (s.info[0][0] == 0 && CurrentLayoutName(name)) {
        s.info[0][0] = std::min<uint8_t>(name[0], 63);
        std::memcpy(s.info[0] + 1, name + 1, s.info[0][0]);
      }
      for (int32_t i = 1; i <= 4; ++i) ad::adfdctledt_2173(i, s.info[i - 1], 0);
      ad::adfdctledt_2177(1, 0, 0x7FFF);
      break;
    }
    case 0x08000001: {
      if (!settings) break;
      PDFSettingsRec& s = *reinterpret_cast<PDFSettingsRec*>(*settings);
      for (int32_t i = 1; i <= 4; ++i) {
        // The field's text is read into a full 256-byte buffer and then cut, because an info entry
        // can't hold a longer Pascal string. If the allocation fails, the remaining entries keep
        // their old text.
        Ptr scratch = NewPtrClear(256);
        if (!scratch) break;
        auto* text = reinterpret_cast<uint8_t*>(scratch);
        // A field that can't be read leaves its entry unchanged.
        if (ad::adfdctledt_2172(i, text, nullptr, 0) == 0) {
          s.info[i - 1][0] = std::min<uint8_t>(text[0], 63);
          std::memcpy(s.info[i - 1] + 1, text + 1, s.info[i - 1][0]);
        }
        DisposePtr(scratch);
      }
      break;
    }
    default:
      return 0;
  }
  r->result = 1;
  return 0;
}

// ---- Hyperlinks.

namespace {

constexpr int32_t kLinksOn = 1, kLists = 5, kAllLists = 6, kOneList = 7, kListPopup = 8, kFrameShown = 12,
                  kHighlight = 14, kFrameWidth = 16, kLinkColour = 18, kFrameDash = 20, kViewMode = 22;

// The popup's item of a record field's value (a value 0 to n - 1).
void LoadLinkPopups(const PDFSettingsRec& s) {
  lstpop_load(kFrameShown, 30000, 2, (s.flags17 & 0x40) ? 1 : 0);
  lstpop_load(kHighlight, 30100, 4, int16_t((s.output.flags2 & 0x06) >> 1));
  lstpop_load(kFrameWidth, 30200, 3, int16_t((s.output.flags2 & 0x30) >> 4));
  lstpop_load(kFrameDash, 30400, 2, int16_t((s.output.flags2 & 0x08) >> 3));
  lstpop_load(kViewMode, 30500, 4, int16_t((s.flags17 & 0x30) >> 4));
}

// Adds the layout's lists in index order until adlist_1007 reports an error. ApplyLinks depends on
// that order, as it uses the chosen line as the list index.
void LoadListNames(const PDFSettingsRec& s) {
  Str255 name;
  int32_t chosen = -1;
  for (int32_t i = 0; ad::adlist_1007(i, name) == 0; ++i) {
    int32_t line = 0;
    if (ad::adfdctllst_2212(kListPopup, -3, &line)) break;
    ad::adfdctllst_2216(kListPopup, line, name);
    // The length bytes must agree before the characters are compared, so a name that merely begins
    // like the stored one doesn't match.
    if (name[0] == s.lists.names[0][0] && !std::memcmp(name + 1, s.lists.names[0] + 1, name[0])) chosen = line;
  }
  const bool one = s.lists.count != 0;
  SetCheck(kOneList, one);
  SetCheck(kAllLists, !one);
  ad::adfdctllst_2224(kListPopup, one ? chosen : -1);
  if (!one) Enable(kListPopup, false);
}

// Fills the popup with the named colours and attaches each colour's index to its line, because
// skipped entries make line and index differ. The value -4 ends the walk through the list.
void LoadColours(const PDFSettingsRec& s) {
  Handle list = nullptr;
  if (ad::adcolor_344(&list)) return;
  int32_t chosen = -1, count = 0;
  for (int16_t c = ad::adcolor_358(list, 0); c != -4; c = ad::adcolor_361(list, 0, c)) {
    Str255 name;
    if (!ad::adcolor_369(list, c, 0, 64, name)) continue;
    int32_t line = 0;
    if (ad::adfdctllst_2212(kLinkColour, -3, &line)) break;
    ad::adfdctllst_2216(kLinkColour, line, name);
    ad::adfdctllst_2225(kLinkColour, line, &c, sizeof c);
    if (c == s.linkColor) chosen = line;
    ++count;
  }
  // A stored colour that is no longer listed falls back to the first line, and applying the pane
  // then stores that colour.
  if (chosen < 0 && count > 0) chosen = 0;
  if (chosen >= 0) ad::adfdctllst_2224(kLinkColour, chosen);
}

// Copies the controls into the record. Where a popup yields no usable value, the previous bits or
// colour are kept.
void ApplyLinks(PDFSettingsRec& s) {
  SetFlag(s.flags16, 0x04, Check(kLinksOn));
  SetFlag(s.flags16, 0x40, Check(3));
  SetFlag(s.flags16, 0x10, Check(4));
  SetFlag(s.flags16, 0x20, Check(kLists));
  // A single list counts only while lists are switched on at all; otherwise the count is 0, which
  // LoadListNames shows as all lists.
  const bool one = Check(kLists) && Check(kOneList);
  s.lists.count = one ? 1 : 0;
  if (one) {
    // The popup's lines are the layout's lists in order.
    Str255 name{};
    const int32_t line = Selected(kListPopup);
    if (line < 0 || ad::adlist_1007(line, name)) name[0] = 0;
    // A stored list name holds at most 31 characters after its length byte.
    s.lists.names[0][0] = std::min<uint8_t>(name[0], 31);
    std::memcpy(s.lists.names[0] + 1, name + 1, s.lists.names[0][0]);
  }
  SetFlag(s.flags17, 0x40, ValueAt(kFrameShown, Selected(kFrameShown)) == 1);
  // Replaces just the masked bits. With shift 4 and mask 0x30, value 2 sets 0x20 and clears 0x10.
  // The negative -999 from ValueAt skips the write.
  auto field = [](int32_t popup, int shift, uint8_t mask, uint8_t& byte) {
    const int16_t v = ValueAt(popup, Selected(popup));
    if (v >= 0) byte = uint8_t((byte & ~mask) | ((v << shift) & mask));
  };
  field(kHighlight, 1, 0x06, s.output.flags2);
  field(kFrameWidth, 4, 0x30, s.output.flags2);
  field(kFrameDash, 3, 0x08, s.output.flags2);
  field(kViewMode, 4, 0x30, s.flags17);
  // The chosen line's colour by its name.
  Handle list = nullptr;
  int16_t shown = -4;
  Str255 name{};
  // Each step needs the one before it: the line, the colour list, the index attached to the line,
  // then its name. A failure at any point leaves s.linkColor as it was.
  if (const int32_t line = Selected(kLinkColour); line >= 0 && ad::adcolor_344(&list) == 0 &&
                                                  ad::adfdctllst_2226(kLinkColour, line, &shown, sizeof shown) == 0 &&
                                                  ad::adcolor_369(list, shown, 0, 64, name)) {
    const int16_t c = ad::adcolor_363(list, name, 0);
    if (c != -4) s.linkColor = c;
  }
}

}  // namespace

// Sets the whole range 3 to 23 first and then narrows the list controls inside it; the reverse
// order would enable them again. The popup also depends on the all-lists button, so that must be
// set beforehand.
void SetHyperlinkOptionItemStates(unsigned char on, unsigned char lists) {
  for (int32_t c = 3; c <= 23; ++c) Enable(c, on);
  for (int32_t c : {kAllLists, kOneList, kListPopup}) Enable(c, on && lists);
  if (Check(kAllLists)) Enable(kListPopup, false);
}

// Items 15 to 20 need both links switched on and a frame line other than the first. It reads the
// popup, so the popup must be filled before the call.
void SetFrameOptionState(unsigned char on) {
  const bool shown = on && Selected(kFrameShown) > 0;
  for (int32_t c = 15; c <= 20; ++c) Enable(c, shown);
}

int32_t hyperlinkwap(fdwapparamrec* r) {
  if (!r) return 0;
  Handle settings = PaneSettings();
  switch (r->message) {
    case int32_t(0x80000000u):
      Answer(r, 2, 20300);
      break;
    case int32_t(0x80000002u):
      for (int32_t c : {kLinksOn, 3, 4, kLists, kAllLists, kOneList}) ad::adfdctlbtn_2160(c, 0);
      ad::adfdctllst_2204(kListPopup, 0, 0x40000000u, 0);
      for (int32_t c : {kFrameShown, kHighlight, kFrameWidth, kLinkColour, kFrameDash, kViewMode})
        ad::adfdctllst_2204(c, c - 1, 0x40000000u, 0);
      break;
    case 0: {
      if (!settings) break;
      const PDFSettingsRec& s = *reinterpret_cast<const PDFSettingsRec*>(*settings);
      LoadListNames(s);
      LoadColours(s);
      LoadLinkPopups(s);
      SetCheck(kLinksOn, s.flags16 & 0x04);
      SetCheck(3, s.flags16 & 0x40);
      SetCheck(4, s.flags16 & 0x10);
      SetCheck(kLists, s.flags16 & 0x20);
      // The checks and popups above have to be loaded by now, since both state functions read
      // them. The frame call comes second because items 15 to 20 lie within the range the first
      // one enables.
      SetHyperlinkOptionItemStates(s.flags16 & 0x04, s.flags16 & 0x20);
      SetFrameOptionState((s.flags17 & 0x40) && (s.flags16 & 0x04));
      break;
    }
    case 2:
      switch (r->item) {
        case kLinksOn:
          SetHyperlinkOptionItemStates(Check(kLinksOn), Check(kLists));
          SetFrameOptionState(Check(kLinksOn));
          break;
        case kLists: {
          const bool on = Check(kLists);
          Enable(kAllLists, on);
          Enable(kOneList, on);
          Enable(kListPopup, on && Check(kOneList));
          break;
        }
        case kAllLists:
        case kOneList:
          // The two buttons act as a pair: clicking one sets it and clears the other, so exactly
          // one stays on.
          SetCheck(kAllLists, r->item == kAllLists);
          SetCheck(kOneList, r->item == kOneList);
          Enable(kListPopup, r->item == kOneList);
          break;
        case kFrameShown:
          SetFrameOptionState(Check(kLinksOn));
          break;
        default:
          break;
      }
      break;
    case 0x08000001:
      if (settings) ApplyLinks(*reinterpret_cast<PDFSettingsRec*>(*settings));
      break;
    default:
      return 0;
  }
  r->result = 1;
  return 0;
}

// ---- Job options.

namespace {

constexpr int32_t kSubset = 3, kSubsetBelow = 4, kSubsetPercent = 5, kEmbedA = 32, kEmbedB = 33;
// One row ties an image kind to its controls and to the resource that fills its compression popup.
// The label after the resolution field has the number resolution + 1.
struct ImageControls {
  int32_t compression, downsampling, resolution;
  short compressionList, compressionCount;
  bool manualCodes;  // colour and grayscale: manual codes come as 1000 + code
};
constexpr ImageControls kImages[3] = {{12, 13, 14, 22500, 13, true}, {20, 21, 22, 22500, 13, true},
                                      {28, 29, 30, 22200, 4, false}};

compimagerec& ImageRec(PDFSettingsRec& s, int k) { return k == 0 ? s.color : k == 1 ? s.gray : s.mono; }

// A resolution field and its label follow their downsampling popup.
void ResolutionRule(const ImageControls& c) {
  const bool on = ValueAt(c.downsampling, Selected(c.downsampling)) != -999;
  Enable(c.resolution, on);
  Enable(c.resolution + 1, on);
}

// Turns flags into popup keys. Bit 0x40 means a manual code, 0x20 an automatic quality, neither
// means -999. Adding 1000 keeps colour and grayscale codes apart from qualities in the same popup:
// code 2 becomes key 1002.
void LoadImages(const PDFSettingsRec& s) {
  for (int k = 0; k < 3; ++k) {
    const ImageControls& c = kImages[k];
    const compimagerec& i = ImageRec(const_cast<PDFSettingsRec&>(s), k);
    int16_t key = -999;
    if (i.flags & 0x40)
      key = int16_t(c.manualCodes ? i.compression + 1000 : i.compression);
    else if (c.manualCodes && (i.flags & 0x20))
      key = i.quality;
    lstpop_load(c.compression, c.compressionList, c.compressionCount, key);
    lstpop_load(c.downsampling, 22300, 3, (i.flags & 0x80) ? i.downsampling : int16_t(-999));
    SetNumber(c.resolution, i.resolution);
  }
}

// Reverses LoadImages, but tells automatic from manual by line number: 1 to 5 and 6 to 12 for
// colour and grayscale. For the third row, lines from 1 on are manual.
void ApplyImages(PDFSettingsRec& s) {
  for (int k = 0; k < 3; ++k) {
    const ImageControls& c = kImages[k];
    compimagerec& i = ImageRec(s, k);
    const int32_t index = Selected(c.compression);
    int16_t value = ValueAt(c.compression, index);
    // Removes the offset LoadImages added, so 1003 is stored as code 3. Qualities up to 1000 pass
    // unchanged.
    if (c.manualCodes && value > 1000) value = int16_t(value - 1000);
    const bool automatic = c.manualCodes && index >= 1 && index <= 5;
    const bool manual = c.manualCodes ? index >= 6 && index <= 12 : index >= 1 && index <= 4;
    if (automatic) {
      i.flags = uint8_t((i.flags | 0x20) & ~0x40);
      i.quality = value;
    } else if (manual) {
      i.flags = uint8_t((i.flags | 0x40) & ~0x20);
      i.compression = value;
    } else {
      // The first line, or no line, clears both mode bits and keeps the old quality and code.
      i.flags &= uint8_t(~0x60);
    }
    const int32_t method = Selected(c.downsampling);
    if (method == 1 || method == 2) {
      i.flags |= 0x80;
      i.downsampling = ValueAt(c.downsampling, method);
    } else {
      i.flags &= uint8_t(~0x80);
    }
    i.resolution = Number(c.resolution);
  }
}

}  // namespace

// Each control depends on the one before: the threshold box needs subsetting on, the percentage
// needs both boxes on. Set the checks before calling.
void SetFontOptionItemStates(unsigned char enable) {
  Enable(kSubset, enable);
  Enable(kSubsetBelow, enable && Check(kSubset));
  Enable(kSubsetPercent, enable && Check(kSubset) && Check(kSubsetBelow));
}

// Enables the range first and then lets ResolutionRule switch off the resolution fields without a
// method. Fill the downsampling popups before calling, as the rule reads them.
void SetCompOptionItemStates(unsigned char enable) {
  for (int32_t c = 8; c <= 33; ++c) Enable(c, enable);
  if (enable)
    for (const ImageControls& c : kImages) ResolutionRule(c);
}

int32_t joboptionswap(fdwapparamrec* r) {
  if (!r) return 0;
  Handle settings = PaneSettings();
  switch (r->message) {
    case int32_t(0x80000000u):
      Answer(r, 2, 21300);
      break;
    case int32_t(0x80000002u):
      for (int32_t c : {kSubset, kSubsetBelow, kEmbedA, kEmbedB}) ad::adfdctlbtn_2160(c, 0);
      // The last limit, 0x10000, is 1.0 as a Fixed; the resolution limits below are 9.0 and 2400.0
      // in the same form.
      ad::adfdctledt_2170(kSubsetPercent, 0, 9, 101, 0, 0x10000, 0);
      for (const ImageControls& c : kImages) {
        ad::adfdctllst_2204(c.compression, c.compression - 2, 0x40000000u, 0);
        ad::adfdctllst_2204(c.downsampling, c.downsampling - 2, 0x40000000u, 0);
        ad::adfdctledt_2170(c.resolution, 0, 1, 100, 9 << 16, 2400 << 16, 0);
      }
      break;
    case 0: {
      if (!settings) break;
      const PDFSettingsRec& s = *reinterpret_cast<const PDFSettingsRec*>(*settings);
      const bool supplemental = IsAnySupplementalLanguageSupported();
      // With a supplemental language, subsetting is shown as on whatever the record says, and all
      // three subset controls are locked. Applying the pane then stores the bit as set.
      SetCheck(kSubset, supplemental || (s.flags314 & 0x20));
      SetCheck(kSubsetBelow, s.flags314 & 0x10);
      SetNumber(kSubsetPercent, s.jobValue);
      SetCheck(kEmbedA, s.flags314 & 0x80);
      SetCheck(kEmbedB, s.flags314 & 0x40);
      SetFontOptionItemStates(!supplemental);
      LoadImages(s);
      SetCompOptionItemStates(1);
      break;
    }
    case 2:
      if (r->item == kSubset || r->item == kSubsetBelow) {
        SetFontOptionItemStates(1);
      } else {
        for (const ImageControls& c : kImages)
          if (r->item == c.downsampling) ResolutionRule(c);
      }
      break;
    case 0x08000001: {
      if (!settings) break;
      PDFSettingsRec& s = *reinterpret_cast<PDFSettingsRec*>(*settings);
      SetFlag(s.flags314, 0x20, Check(kSubset));
      SetFlag(s.flags314, 0x10, Check(kSubsetBelow));
      SetFlag(s.flags314, 0x80, Check(kEmbedA));
      SetFlag(s.flags314, 0x40, Check(kEmbedB));
      s.jobValue = Number(kSubsetPercent);
      ApplyImages(s);
      break;
    }
    default:
      return 0;
  }
  r->result = 1;
  return 0;
}
