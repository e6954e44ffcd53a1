// The set dialog's tab pages: the blank page, and the content page that
// shows and stores one content rule (style sheet, colour, font, size, type
// style or picture), with the rule's display string. The rule kinds' own
// dialog settings (list items of pages the dialog never shows) are here too.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Color.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Text.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/HintsDialog.h"
#include "xmlweave/MainAD.h"

namespace {

constexpr int32_t kContentPage = 21500, kBlankPage = 21600;
// Messages of the dialog's own. kShowRule carries a rule, kStoreRule the address of a rule
// pointer, and kDisplayString a text buffer; the page also sends the last one to the dialog.
constexpr int32_t kShowRule = 0x20000000, kStoreRule = 0x20000001, kDisplayString = 0x20000002;
constexpr int16_t kStrings = 21000, kBreakSuffix = 33, kPictureText = 70;
constexpr long kParagraphKind = 20002, kCharacterKind = 20003;
// Stands for a list row without a colour of the document, and for a failed lookup.
constexpr int16_t kNoColour = -4;
// Items of the content page.
enum : int32_t {
  // The numbers must keep their spacing: kStyleBox + k reaches type style button k for 1 to 13,
  // items 13 to 25, and item - 12 is the entry in the style menu.
  kSheetBox = 1, kSheetList = 2, kBreakBox = 3, kColourBox = 4, kColourList = 5, kFontBox = 6, kFontField = 7,
  kFontText = 8, kSizeBox = 9, kSizeField = 10, kSizeText = 11, kStyleBox = 12, kPlainBox = 13, kLastStyleBox = 25,
  kPictureBox = 28
};
// On a type style box the third state means that the style does not matter: MatchConfig tests 0
// and 1 and passes over 2.
enum : int32_t { kOff = 0, kOn = 1, kMixed = 2 };

int32_t Value(int32_t item) {
  // If the call leaves v alone, the box reads as off.
  int32_t v = 0;
  ad::adfdctlbtn_2162(item, &v);
  return v;
}
void SetValue(int32_t item, int32_t v) { ad::adfdctlbtn_2163(item, v); }
void Enable(int32_t item, bool on) { ad::adfdcore_2131(item, on ? 4 : 2); }

std::string_view View(const uint8_t* p) { return {reinterpret_cast<const char*>(p) + 1, p[0]}; }
void SetP(uint8_t* dst, std::string_view s, size_t capacity = 255) {
  const size_t n = std::min(s.size(), capacity);
  dst[0] = uint8_t(n);
  std::memcpy(dst + 1, s.data(), n);
}
// Builds the joined text apart from the buffer and cuts it at 255 bytes.
void AppendP(uint8_t* text, std::string_view s) {
  std::string t(View(text));
  t += s;
  SetP(text, t);
}

void FieldText(int32_t item, uint8_t* out) {
  char text[256] = {0};
  if (ad::adfdctledtpop_2193(item, text, sizeof text) != 0) text[0] = 0;
  SetP(out, text);
}

int16_t ColourOfRow(long row) {
  int16_t colour = kNoColour;
  if (row < 0 || ad::adfdctllst_2226(kColourList, int32_t(row), &colour, sizeof colour) != 0) return kNoColour;
  return colour;
}

// A style sheet row's data: its kind (paragraph or character) and the
// sheet's index + 1 (0 for a sheet the document lacks).
struct SheetMeta {
  int32_t kind, index;
};

void SetSheetMeta(long row, long kind, long index) {
  const SheetMeta meta{int32_t(kind), int32_t(index)};
  ad::adfdctllst_2225(kSheetList, int32_t(row), &meta, sizeof meta);
}

long SheetKind(long row) {
  SheetMeta meta{0, 0};
  // A row whose data cannot be read gets kind 0, which is neither paragraph nor character.
  if (row < 0 || ad::adfdctllst_2226(kSheetList, int32_t(row), &meta, sizeof meta) != 0) return 0;
  return meta.kind;
}

// The first row from `from` whose text (and style sheet kind, when asked)
// matches.
long FindRow(int32_t list, const uint8_t* name, long from, long kind = -1) {
  // A paragraph sheet and a character sheet may share a name, so a search for sheets passes the
  // kind as well; a negative kind skips that test.
  for (long row = from, n = Hints::CountRows(list); row < n; ++row) {
    uint8_t text[256];
    Hints::GetRowText(list, row, text);
    if ((kind < 0 || SheetKind(row) == kind) && ad::adnumstr_1091(text, name)) return row;
  }
  return -1;
}

// Paragraph sheets are listed before the character sheets, so this count is also the row where the
// character sheets begin.
long ParagraphRows() {
  long n = 0;
  for (long row = 0, count = Hints::CountRows(kSheetList); row < count; ++row)
    if (SheetKind(row) == kParagraphKind) ++n;
  return n;
}

// A row at its alphabetical place among rows first..last.
long InsertSorted(int32_t list, const uint8_t* name, long first, long last, long kind) {
  // Both ends of the range are included, and an empty range has last one below first, as 0 and -1
  // for an empty list. A failed insert returns -1.
  const long at = Hints::CalcAlphaInsertPos(name, list, first, last);
  int32_t made = -1;
  if (ad::adfdctllst_2212(list, int32_t(at), &made) != 0) return -1;
  Hints::SetRowText(list, made, name, kind);
  // Index 0 marks a sheet the document lacks; code adding a real sheet overwrites it afterwards.
  if (list == kSheetList) SetSheetMeta(made, kind, 0);
  return made;
}

// Sizes are points as 16.16 fixed values; the field shows points.
int32_t ParseSize(const uint8_t* text) {
  // Takes a point or a comma as the decimal mark, skips spaces and stops at the first other
  // character, so "12 pt" gives 12 and an empty field 0. "10.5" becomes 10.5 * 65536 = 688128.
  std::string s(View(text));
  double points = 0, scale = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      // Scale 0 means that no decimal mark has been met; after one, each digit counts a tenth of
      // the one before.
      if (scale == 0)
        points = points * 10 + (c - '0');
      else
        points += (c - '0') * (scale /= 10);
    } else if ((c == '.' || c == ',') && scale == 0) {
      scale = 1;
    } else if (c != ' ') {
      break;
    }
  }
  return int32_t(points * 65536.0 + 0.5);
}

void SizeText(int32_t size, uint8_t* out) {
  Str255 whole;
  NumToString(size >> 16, whole);
  std::string s(View(whole));
  if (const int32_t frac = size & 0xFFFF) {
    // Rounds the fraction to one decimal: 688128 has the fraction 32768, which gives 5 and so
    // "10.5". A fraction of .96 rounds to 10 tenths and is held at 9, because the whole part is
    // already written.
    const int tenths = int((frac * 10 + 32768) >> 16);
    if (tenths > 0) s += "." + std::to_string(std::min(tenths, 9));
  }
  SetP(out, s);
}

void SetFieldText(int32_t item, const uint8_t* text) { ad::adfdctledt_2173(item, text, 0); }

// Makes the text from the page's controls as they stand and sends it to the dialog by the id kept
// in rules, so callers update the controls first.
void SendDisplayString(DTDHint* rules) {
  uint8_t text[256] = {0};
  DTDHint::GetContentDisplayStr(text);
  ad::adfdcore_2092(rules->GetDialogID(), kDisplayString, 0, 0, 0, text);
}

}  // namespace

// ---- the pages ------------------------------------------------------------------

long DTDHint::BlankTabWAP(fdwapparamrec* rec) {
  if (rec->message == kWAPCreate) {
    reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kBlankPage + langid;
    return 1;
  }
  return 0;
}

// Serves the page through its life: creation, setup of the controls, filling of the lists, then
// rules shown and stored and clicks handled. The lists must be filled before a rule is shown,
// since showing it selects rows in them. The result is 1 for a handled message, 0 for an unknown
// one and 2 when a font name is refused.
long DTDHint::ContentTabWAP(fdwapparamrec* rec) {
  switch (rec->message) {
    case kWAPCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kContentPage + langid;
      return 1;
    case int32_t(0x80000002u):
      for (int32_t item : {kSheetBox, kBreakBox, kColourBox, kFontBox, kSizeBox, kStyleBox, kPictureBox})
        ad::adfdctlbtn_2160(item, 0);
      ad::adfdctllst_2202(kSheetList, 0x40000000u, 0);
      ad::adfdctllst_2202(kColourList, 0x50000040u, 0);
      // The type style boxes are set up with 1 where the criterion boxes get 0. The click code
      // below sets the values of these boxes itself, while it just reads those of the criterion
      // boxes.
      for (int32_t item = kPlainBox; item <= kLastStyleBox; ++item) ad::adfdctlbtn_2160(item, 1);
      ad::adfdctledtpop_2190(kFontField, 63, 0);
      ad::adfdctledtpop_2190(kSizeField, 15, 0);
      return 1;
    case 0: {
      const int32_t paragraphs = ad::adstyle_1850();
      for (int32_t i = 0; i < paragraphs; ++i) {
        parastylerec style{};
        // A sheet that cannot be read is skipped without shifting the others, as the stored index
        // comes from i and not from the row.
        if (!ad::adstyle_1846(int16_t(i), &style)) continue;
        if (style.tabs.tabs) DisposeHandle(style.tabs.tabs);
        uint8_t name[256];
        SetP(name, reinterpret_cast<const char*>(style.head.name));
        const long made = InsertSorted(kSheetList, name, 0, Hints::CountRows(kSheetList) - 1, kParagraphKind);
        if (made >= 0) SetSheetMeta(made, kParagraphKind, i + 1);
      }
      // Fixed once the paragraph sheets are in, so character sheets are sorted among themselves:
      // after three paragraph sheets they start at row 3.
      const long first = Hints::CountRows(kSheetList);
      const int32_t characters = ad::adstyle_1858();
      for (int32_t i = 0; i < characters; ++i) {
        txtstylerec style{};
        if (!ad::adstyle_1854(int16_t(i), &style)) continue;
        uint8_t name[256];
        SetP(name, reinterpret_cast<const char*>(style.head.name));
        const long made = InsertSorted(kSheetList, name, first, Hints::CountRows(kSheetList) - 1, kCharacterKind);
        if (made >= 0) SetSheetMeta(made, kCharacterKind, i + 1);
      }
      if (Handle colours = ad::adcolor_343()) ad::adcolorlist_423(kColourList, colours);
      for (int16_t i = 1, n = ad::adfont_4795(); i <= n; ++i) {
        Str255 font;
        if (ad::adfont_783(i, font) == 0) ad::adfdctledtpop_2191(kFontField, font);
      }
      if (MenuRef sizes = ad::adxmenu_3980())
        for (int16_t i = 1, n = int16_t(CountMenuItems(sizes)); i <= n; ++i) {
          Str255 size;
          GetMenuItemText(sizes, i, size);
          ad::adfdctledtpop_2191(kSizeField, size);
        }
      // Has to follow the filling of the lists, as it selects a row in both.
      SetDefaultContentCheckBoxes();
      return 1;
    }
    case kShowRule: {
      auto* rule = reinterpret_cast<HintRule*>(rec->value);
      auto* answer = static_cast<EditHintTabMessage*>(const_cast<void*>(rec->data));
      // Null or a rule of another kind shows the page with its defaults, and both the text
      // criteria and the picture box open.
      if (rule && rule->GetHintType() == 256) {
        rule->SetDlgSettings();
      } else {
        SetDefaultContentCheckBoxes();
        SetButtonStates(3);
      }
      if (answer) {
        answer->popupSelection = 1;
        answer->tabIndex = TAB_CONTENT_INDX;
      }
      return 1;
    }
    case kStoreRule: {
      // A content rule is changed in place; for null or another kind, a new ContentHint is put
      // into the sender's pointer. The weight is calculated anew after the settings are read,
      // because GetWeight would go on returning the old one.
      auto** rule = reinterpret_cast<HintRule**>(rec->value);
      if (!rule) return 1;
      if (*rule && (*rule)->GetHintType() != 256) *rule = nullptr;
      if (!*rule) *rule = new ContentHint;
      (*rule)->ExtractDlgSettings();
      (*rule)->CalcWeight();
      return 1;
    }
    case kDisplayString:
      if (auto* text = reinterpret_cast<uint8_t*>(rec->value)) GetContentDisplayStr(text);
      return 1;
    case 3:
      if (rec->item == kFontText || rec->item == kSizeText || rec->item == kFontField || rec->item == kSizeField)
        SendDisplayString(this);
      return 1;
    // Leaves the switch for the click handling below; the other messages have returned by now.
    case 2:
      break;
    default:
      return 0;
  }

  const int32_t item = rec->item;
  long answer = 1;
  switch (item) {
    case kSheetBox:
    case kBreakBox:
    case kColourBox:
    case kFontBox:
    case kSizeBox:
    case kStyleBox:
    case kPictureBox:
      HandleContentCheckBoxes();
      break;
    case kFontField:
      if (rec->value == 41) {
        uint8_t name[256];
        FieldText(kFontField, name);
        int16_t number = 0;
        Str255 back{0};
        if (name[0]) {
          // The name is turned into a number and back, since GetFNum gives 0 for an unknown font
          // and that number alone proves nothing. An empty name or one that does not come back the
          // same is refused with 2.
          GetFNum(name, &number);
          GetFontName(number, back);
        }
        if (!name[0] || !ad::adnumstr_1091(name, back)) {
          ad::adfdcore_2140(60, kFontField, 0, 0);
          answer = 2;
        }
      }
      break;
    case kPlainBox:
      if (rec->value != 1) break;
      // Plain can be on while other boxes are in the third state. A click then switches plain off
      // and leaves them; in all other cases it switches plain on and clears the rest.
      if (Value(kPlainBox) == kOn && [] {
            for (int32_t b = kPlainBox + 1; b <= kLastStyleBox; ++b)
              if (Value(b) != kOff) return true;
            return false;
          }()) {
        SetValue(kPlainBox, kOff);
      } else {
        SetValue(kPlainBox, kOn);
        for (int32_t b = kPlainBox + 1; b <= kLastStyleBox; ++b) SetValue(b, kOff);
      }
      break;
    default:
      if (item > kPlainBox && item <= kLastStyleBox && rec->value == 1) {
        // Clicks lead from off to the third state, then to on, then back to off. Going to on
        // clears plain; going to the third state leaves plain as it is.
        const int32_t v = Value(item);
        if (v == kOn) {
          SetValue(item, kOff);
          // The clicked box is already off here, so plain comes back when no other style is left
          // in use.
          bool other = false;
          for (int32_t b = kPlainBox + 1; b <= kLastStyleBox; ++b) other = other || Value(b) != kOff;
          if (!other) SetValue(kPlainBox, kOn);
        } else if (v == kOff) {
          SetValue(item, kMixed);
        } else {
          SetValue(item, kOn);
          SetValue(kPlainBox, kOff);
        }
      }
      break;
  }
  // The controls that shape the display text. It is sent after the switch, so that it shows the
  // boxes as the click left them. Items 8 and 11 report through message 3 instead.
  if ((item >= 1 && item <= 7) || item == 9 || item == 10 || (item >= 12 && item <= 25) || item == 28)
    SendDisplayString(this);
  return answer;
}

// ---- the content page's states ------------------------------------------------

void DTDHint::SetDefaultContentCheckBoxes() {
  // Resets values, selections and the dependent controls, but does not enable or disable the
  // criterion boxes or the picture box; SetButtonStates does that.
  for (int32_t item : {kSheetBox, kBreakBox, kPictureBox, kColourBox, kFontBox, kSizeBox, kStyleBox})
    SetValue(item, kOff);
  ad::adfdctllst_2224(kSheetList, Hints::CountRows(kSheetList) > 0 ? 0 : -1);
  Enable(kSheetList, false);
  Enable(kBreakBox, false);
  long row = -1;
  if (Handle colours = ad::adcolor_343()) {
    uint8_t name[64] = {0};
    const int16_t first = ad::adcolor_345(colours, 1);
    // The first colour is looked up in the list by its name, because its place there need not be
    // its place in the document's colours. Without a match the row stays -1.
    if (first != kNoColour && ad::adcolor_369(colours, first, 0, sizeof name, name)) row = FindRow(kColourList, name, 0);
  }
  ad::adfdctllst_2224(kColourList, int32_t(row));
  Enable(kColourList, false);
  for (int32_t item : {kFontField, kSizeField}) {
    SetFieldText(item, reinterpret_cast<const uint8_t*>("\0"));
    Enable(item, false);
  }
  SetValue(kPlainBox, kOn);
  for (int32_t b = kPlainBox + 1; b <= kLastStyleBox; ++b) SetValue(b, kOff);
  for (int32_t b = kPlainBox; b <= kLastStyleBox; ++b) Enable(b, false);
}

void DTDHint::HandleContentCheckBoxes() {
  // State 2 leaves the picture box as it is; the test at the end settles it, once the criteria are
  // known.
  SetButtonStates(Value(kPictureBox) ? 1 : 2);
  const bool sheet = Value(kSheetBox), colour = Value(kColourBox), font = Value(kFontBox),
             size = Value(kSizeBox), style = Value(kStyleBox);
  Enable(kSheetList, sheet);
  // Starting a new paragraph belongs to the style sheet criterion, so this box opens and closes
  // with the sheet list.
  Enable(kBreakBox, sheet);
  Enable(kColourList, colour);
  Enable(kFontField, font);
  Enable(kSizeField, size);
  for (int32_t b = kPlainBox; b <= kLastStyleBox; ++b) Enable(b, style);
  // Text criteria and the picture exclude each other: one criterion in use closes the picture box,
  // and with none it opens again.
  if (sheet || colour || font || size || style)
    SetButtonStates(0);
  else
    Enable(kPictureBox, true);
}

// Picks which boxes can be clicked and leaves their values alone. 0 means text criteria in use, 1
// the picture in use, 2 opens the criteria without touching the picture box, and 3 opens both.
// State 1 closes kBreakBox, but no state opens it, since it depends on the sheet box.
void DTDHint::SetButtonStates(long state) {
  static constexpr int32_t kCriteria[] = {kSheetBox, kColourBox, kStyleBox, kSizeBox, kFontBox};
  switch (state) {
    case 1:
      for (int32_t item : {kSheetBox, kBreakBox, kColourBox, kStyleBox, kSizeBox, kFontBox}) Enable(item, false);
      Enable(kPictureBox, true);
      break;
    case 0:
      Enable(kPictureBox, false);
      for (int32_t item : kCriteria) Enable(item, true);
      break;
    case 2:
    case 3:
      for (int32_t item : kCriteria) Enable(item, true);
      if (state == 3) Enable(kPictureBox, true);
      break;
    default:
      break;
  }
}

// Keeps the first run of letters and spaces in a menu text and takes out one '&'. "Under&line", a
// tab and a key name come out as "Underline", because the tab ends the run.
void DTDHint::CleanupStyleDisplayStr(uint8_t* text) {
  const std::string s(View(text));
  auto letter = [](char c) { return ad::adtext_1989(uint8_t(c), 4) != 0; };
  size_t start = 0;
  while (start < s.size() && !letter(s[start]) && s[start] != ' ') ++start;
  size_t end = start;
  while (end < s.size() && (letter(s[end]) || s[end] == ' ' || s[end] == '&')) ++end;
  std::string run = s.substr(start, end - start);
  if (const size_t amp = run.find('&'); amp != std::string::npos) run.erase(amp, 1);
  SetP(text, run);
}

// Describes the controls, not a stored rule, in the order sheet, picture, font, size, colour, type
// style. A result might read "Body; 12; Red; +Bold?Italic", where "+" marks a style that is on and
// "?" one in the third state. The buffer must hold 256 bytes.
void DTDHint::GetContentDisplayStr(uint8_t* text) {
  text[0] = 0;
  auto piece = [text](std::string_view s) {
    // An empty piece adds no separator, so a blank font field leaves no stray "; ".
    if (s.empty()) return;
    if (text[0]) AppendP(text, "; ");
    AppendP(text, s);
  };
  if (Value(kSheetBox)) {
    uint8_t name[256];
    Hints::GetRowText(kSheetList, Hints::GetSelectedRow(kSheetList), name);
    std::string sheet(View(name));
    if (Value(kBreakBox)) {
      Str255 suffix;
      GetIndString(suffix, int16_t(kStrings + langid), kBreakSuffix);
      sheet += " " + std::string(View(suffix));
    }
    piece(sheet);
  }
  if (Value(kPictureBox)) {
    Str255 picture;
    GetIndString(picture, int16_t(kStrings + langid), kPictureText);
    piece(View(picture));
  }
  uint8_t field[256];
  if (Value(kFontBox)) {
    FieldText(kFontField, field);
    piece(View(field));
  }
  if (Value(kSizeBox)) {
    FieldText(kSizeField, field);
    piece(View(field));
  }
  if (Value(kColourBox)) {
    uint8_t name[256];
    Hints::GetRowText(kColourList, Hints::GetSelectedRow(kColourList), name);
    piece(View(name));
  }
  if (Value(kStyleBox)) {
    MenuRef menu = ad::adxmenu_3967();
    auto styleText = [menu](int16_t number) {
      Str255 t{0};
      if (menu) GetMenuItemText(menu, number, t);
      DTDHint::CleanupStyleDisplayStr(t);
      return std::string(View(t));
    };
    std::string styles;
    for (int32_t b = kPlainBox + 1; b <= kLastStyleBox; ++b) {
      const int32_t v = Value(b);
      // Menu entry 1 is plain and the styles follow in button order, so item 14 reads entry 2.
      if (v == kOn) styles += "+" + styleText(int16_t(b - 12));
      if (v == kMixed) styles += "?" + styleText(int16_t(b - 12));
    }
    // With no style on or in the third state, the text names plain.
    if (styles.empty()) styles = "+" + styleText(1);
    piece(styles);
  }
}

// ---- the rule kinds' settings -------------------------------------------------

void ContentHint::ExtractDlgSettings() {
  SetUsePicture(Value(kPictureBox) != kOff);
  // The text criteria keep their earlier bits and values; they have no effect while the picture
  // bit is set, as MatchConfig looks at that first.
  if (HasPicture()) return;
  static constexpr struct {
    int32_t box;
    uint16_t bit;
  } kCriteria[] = {{kSheetBox, kStyleSheetCriterion},
                   {kColourBox, kColourCriterion},
                   {kFontBox, kFontCriterion},
                   {kSizeBox, kSizeCriterion},
                   {kStyleBox, kTypeStyleCriterion}};
  // Sets or clears the bit of each box separately and keeps the remaining bits.
  for (const auto& c : kCriteria)
    mContentTypes.bits = Value(c.box) ? uint16_t(mContentTypes.bits | c.bit) : uint16_t(mContentTypes.bits & ~c.bit);
  const uint16_t bits = mContentTypes.bits;
  if (bits & kStyleSheetCriterion) {
    uint8_t name[256];
    const long row = Hints::GetSelectedRow(kSheetList);
    Hints::GetRowText(kSheetList, row, name);
    SetP(mStyleSheetName, View(name), sizeof mStyleSheetName - 1);
    mStyleSheetLanguage = MainAD::GetVFLMenuLangID();
    // The kind comes from the row's data, as the name cannot tell a paragraph sheet from a
    // character sheet.
    mParagraphStyle = SheetKind(row) == kParagraphKind;
    mParagraphBreak = Value(kBreakBox) != kOff;
  }
  if (bits & kColourCriterion) {
    const long row = Hints::GetSelectedRow(kColourList);
    uint8_t name[256];
    Hints::GetRowText(kColourList, row, name);
    SetP(mColourName, View(name), sizeof mColourName - 1);
    // A colour the document lacks keeps the value the rule came with.
    const int16_t colour = ColourOfRow(row);
    rgbrec rgb{};
    if (colour != kNoColour && ad::adcolor_378(ad::adcolor_343(), colour, 0x10000, &rgb))
      mColour = {rgb.red, rgb.green, rgb.blue};
  }
  if (bits & kFontCriterion) {
    uint8_t name[256];
    FieldText(kFontField, name);
    // An empty field leaves the rule's earlier font name and number in place.
    if (name[0]) {
      SetP(mFontName, View(name));
      GetFNum(name, &mFont);
    }
  }
  if (bits & kSizeCriterion) {
    uint8_t size[256];
    FieldText(kSizeField, size);
    mSize = ParseSize(size);
  }
  // Button values 0, 1 and 2 are stored unchanged as the states that MatchConfig reads.
  if (bits & kTypeStyleCriterion)
    for (int k = 1; k <= 13; ++k) mTypeStyle.SetState(k, Value(kStyleBox + k));
}

void ContentHint::SetDlgSettings() {
  const uint16_t bits = mContentTypes.bits;
  // The page may still show another rule, so everything is reset before the criteria in use are
  // filled in.
  DTDHint::SetDefaultContentCheckBoxes();
  if (HasPicture()) {
    DTDHint::SetButtonStates(1);
    SetValue(kPictureBox, kOn);
    return;
  }
  DTDHint::SetButtonStates(bits & 0xFC00 ? 0 : 3);
  if (bits & kStyleSheetCriterion) {
    SetValue(kSheetBox, kOn);
    Enable(kSheetList, true);
    Enable(kBreakBox, true);
    const long kind = mParagraphStyle ? kParagraphKind : kCharacterKind;
    long row = FindRow(kSheetList, mStyleSheetName, 0, kind);
    if (row < 0) {
      const long paragraphs = ParagraphRows(), all = Hints::CountRows(kSheetList);
      // A sheet the document lacks gets a row in the part for its kind, so that storing the page
      // finds the name again. With three paragraph and two character sheets the ranges are 0 to 2
      // and 3 to 4.
      row = mParagraphStyle ? InsertSorted(kSheetList, mStyleSheetName, 0, paragraphs - 1, kind)
                            : InsertSorted(kSheetList, mStyleSheetName, paragraphs, all - 1, kind);
    }
    ad::adfdctllst_2224(kSheetList, int32_t(row));
    SetValue(kBreakBox, mParagraphBreak ? kOn : kOff);
  }
  if (bits & kColourCriterion) {
    SetValue(kColourBox, kOn);
    Enable(kColourList, true);
    long row = -1;
    if (mColourName[0]) {
      Handle colours = ad::adcolor_343();
      // Several rows can carry the same name. Those without a colour known to the document are
      // passed over, and the search goes on from the next row.
      for (long from = 0; (row = FindRow(kColourList, mColourName, from)) >= 0; from = row + 1) {
        const int16_t colour = ColourOfRow(row);
        if (colour != kNoColour && colours && ad::adcolor_356(colours, colour)) break;
      }
      if (row < 0) {
        // Not in the document: shown by name; storing keeps the rule's value.
        row = InsertSorted(kColourList, mColourName, 0, Hints::CountRows(kColourList) - 1, 0);
        const int16_t none = kNoColour;
        if (row >= 0) ad::adfdctllst_2225(kColourList, int32_t(row), &none, sizeof none);
      }
    }
    ad::adfdctllst_2224(kColourList, int32_t(row));
  }
  if (bits & kFontCriterion) {
    SetValue(kFontBox, kOn);
    Enable(kFontField, true);
    SetFieldText(kFontField, mFontName);
  }
  if (bits & kSizeCriterion) {
    SetValue(kSizeBox, kOn);
    Enable(kSizeField, true);
    uint8_t size[256];
    SizeText(mSize, size);
    SetFieldText(kSizeField, size);
  }
  if (bits & kTypeStyleCriterion) {
    SetValue(kStyleBox, kOn);
    for (int k = 1; k <= 13; ++k) {
      const int state = mTypeStyle.State(k);
      // The reverse of ExtractDlgSettings: a state other than 0 or 1 is shown as the third one.
      SetValue(kStyleBox + k, state == 1 ? kOn : state == 0 ? kOff : kMixed);
      Enable(kStyleBox + k, true);
    }
  }
}

namespace {

// The other kinds' lists: row 0 stands for "any" or "none".
long RowNamed(int32_t list, const uint8_t* name) {
  // The search starts at row 1, so a name that equals the text of row 0 does not select it by its
  // text. An empty or unlisted name falls back to row 0.
  const long row = name[0] ? FindRow(list, name, 1) : -1;
  return row < 0 ? 0 : row;
}

void SelectedText(int32_t list, uint8_t* out, long& row) {
  // With nothing selected the row is negative and the text empty, which callers must tell apart
  // from row 0.
  row = Hints::GetSelectedRow(list);
  out[0] = 0;
  if (row >= 0) Hints::GetRowText(list, row, out);
}

}  // namespace

void ArticleHint::ExtractDlgSettings() {
  long row = -1;
  uint8_t name[256];
  SelectedText(4, name, row);
  // Kind 1 is the general row, for which the old name stays stored but SetDlgSettings ignores it.
  // Otherwise the kind is 0 and the name is taken from the list.
  if (row == 0) {
    mKind = 1;
  } else {
    mKind = 0;
    SetP(mName, View(name));
  }
  mNameLanguage = MainAD::GetVFLMenuLangID();
}

void ArticleHint::SetDlgSettings() { ad::adfdctllst_2224(4, mKind ? 0 : int32_t(RowNamed(4, mName))); }

void TextBoxHint::ExtractDlgSettings() {
  long row = -1;
  uint8_t name[256];
  SelectedText(6, name, row);
  // Kind 3 goes with a named row and 0 with row 0. With no selection, kind and name stay as they
  // were.
  if (row > 0) {
    mKind = 3;
    SetP(mName, View(name), sizeof mName - 1);
  } else if (row == 0) {
    mKind = 0;
  }
  mNameLanguage = MainAD::GetVFLMenuLangID();
}

void TextBoxHint::SetDlgSettings() { ad::adfdctllst_2224(6, mKind == 3 ? int32_t(RowNamed(6, mName)) : 0); }

void PictBoxHint::ExtractDlgSettings() {
  long row = -1;
  uint8_t name[256];
  SelectedText(5, name, row);
  if (row > 0) {
    mKind = 3;
    SetP(mName, View(name), sizeof mName - 1);
  } else if (row == 0) {
    mKind = 0;
  }
  mNameLanguage = MainAD::GetVFLMenuLangID();
  // Reuses name and row for the list of file names, which works because mName has been stored by
  // now.
  SelectedText(8, name, row);
  // The rule owns this string, so the old one goes before it is replaced. Row 0 or no selection
  // leaves null, meaning no file name.
  delete mFileName;
  mFileName = row > 0 ? new U16String(name, U16String::kDefault) : nullptr;
}

void PictBoxHint::SetDlgSettings() {
  ad::adfdctllst_2224(5, mKind == 3 ? int32_t(RowNamed(5, mName)) : 0);
  SetAddFileNameDlgSettings();
}

void PictBoxHint::SetAddFileNameDlgSettings() {
  if (!mFileName) {
    ad::adfdctllst_2224(8, 0);
    return;
  }
  // ToEncoding converts the object it is called on, so a copy is taken and the rule's own string
  // keeps its encoding. The default encoding is the one ExtractDlgSettings uses for the text of
  // these rows.
  U16String copy(*mFileName);
  copy.ToEncoding(U16String::kDefault);
  uint8_t name[256];
  SetP(name, std::string_view(reinterpret_cast<const char*>(copy.GetStrStart()), size_t(copy.BytesLen())));
  ad::adfdctllst_2224(8, int32_t(RowNamed(8, name)));
}
