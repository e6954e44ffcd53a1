// The underline style dialogs: the styles list, one rule's attributes and
// the conflict of an incoming style with an existing one; and the style
// description they show.
#include <algorithm>
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Filter.h"
#include "typeextras/Commands.h"
#include "typeextras/Typeextras.h"

namespace {

constexpr int16_t kPercentUnit = 101, kShowUnit = 104, kPointsUnit = 106, kWidthUnit = 108;
// Fixed has 16 fraction bits, so this is 864 whole units; the width and offset fields both use it
// as their bound.
constexpr Fixed kMaxLength = 864 << 16;
// Names are Pascal strings, so 31 characters and the length byte fill the 32-byte buffers used for
// them below.
constexpr int32_t kNameLength = 31, kNumberLength = 63;
constexpr int16_t kEmptyNameErr = 148;

// Styles dialog items.
enum : int32_t { kEdit = 1, kCancel = 2, kNew = 3, kDuplicate = 4, kDelete = 5, kDescription = 7, kList = 8,
                 kSave = 9, kAppend = 10, kExport = 11 };
// Attribute dialog items.
enum : int32_t { kOk = 1, kShade = 7, kName = 8, kWidth = 10, kColour = 11, kNameLabel = 13, kOffset = 14 };

// Leaves the handle alone when the last memory call failed or the block cannot grow, so a
// description is either extended by the whole string or not at all.
void Append(Handle h, const unsigned char* p) {
  if (!h || MemError()) return;
  const Size n = GetHandleSize(h);
  SetHandleSize(h, n + p[0]);
  if (MemError()) return;
  std::memcpy(*h + n, p + 1, p[0]);
}

const unsigned char kSeparator[] = {2, ';', ' '};

// The limit counts characters without the length byte, so dst needs limit + 1 bytes. A
// 40-character source with limit 31 keeps its first 31.
void PCopy(unsigned char* dst, const unsigned char* src, int32_t limit) {
  const uint8_t n = uint8_t(std::min<int32_t>(src[0], limit));
  std::memmove(dst + 1, src + 1, n);
  dst[0] = n;
}

// Adds what still fits and drops the rest: with 28 characters in dst, 5 in src and limit 31, three
// are copied. A full dst is left as it is.
void PAppend(unsigned char* dst, const unsigned char* src, int32_t limit) {
  const int32_t n = std::min<int32_t>(src[0], limit - dst[0]);
  if (n <= 0) return;
  std::memmove(dst + 1 + dst[0], src + 1, size_t(n));
  dst[0] = uint8_t(dst[0] + n);
}

// Names match byte for byte, so a difference in case makes a different name. exceptId lets a set
// under edit keep its own name; the default of -2 is passed when no set is to be passed over.
bool NameTaken(Handle sets, const unsigned char* name, int32_t exceptId = -2) {
  int32_t count = 0;
  ulstyle_getnumberofsets(sets, &count);
  for (int32_t i = 0; i < count; ++i) {
    ulstylerec s{};
    if (ulstyle_getsetbyindex(sets, i, &s) == 0 && s.rule.id != exceptId && s.name[0] == name[0] &&
        std::memcmp(s.name + 1, name + 1, name[0]) == 0)
      return true;
  }
  return false;
}

// The index found is also used as the list row, so the list and the sets must stay in the same
// order. Returns -1 when no set has the name.
int32_t RowOfName(Handle sets, const unsigned char* name) {
  int32_t count = 0;
  ulstyle_getnumberofsets(sets, &count);
  for (int32_t i = 0; i < count; ++i) {
    ulstylerec s{};
    if (ulstyle_getsetbyindex(sets, i, &s) == 0 && s.name[0] == name[0] &&
        std::memcmp(s.name + 1, name + 1, name[0]) == 0)
      return i;
  }
  return -1;
}

// The name-in-use message with the name as its parameter, on the field
// when there is one (the host then keeps the dialog open).
void NameInUse(const unsigned char* name, int32_t field) {
  static const unsigned char kEmpty[1] = {0};
  ParamText(name, kEmpty, kEmpty, kEmpty);
  ADWord control = 0;
  // Without a field, or when its control cannot be had, the message is shown unattached.
  if (field && ad::adfdcore_2139(field, &control) == 0)
    ad::aderror_634(gStyleNameInUseErr, control);
  else
    ad::aderror_637(gStyleNameInUseErr);
}

void SelectAll(int32_t item) { ad::adfdctledt_2177(item, 0, 32767); }

void ShowDescription(const ulstylerec* set) {
  ulinedialogstate state{};
  state.set = *set;
  Handle h = GetUnderlineDescriptionData(&state);
  if (!h) return;
  Str255 text;
  // The description ends in a zero byte that does not belong in the Pascal string, hence the - 1.
  // The rest is cut to what a Str255 holds: 301 bytes give min(300, 255) = 255 characters.
  const Size n = std::min<Size>(GetHandleSize(h) - 1, 255);
  std::memcpy(text + 1, *h, size_t(std::max<Size>(n, 0)));
  text[0] = uint8_t(std::max<Size>(n, 0));
  ad::adfdctltxt_2333(kDescription, text);
  DisposeHandle(h);
}

void SetState(int32_t item, bool enabled) { ad::adfdcore_2131(item, enabled ? 4 : 2); }

int32_t Selected() {
  int32_t row = -1;
  ad::adfdctllst_2228(kList, &row);
  return row;
}

void SelectionChanged(Handle sets) {
  const int32_t row = Selected();
  ulstylerec set{};
  // With no usable row there is nothing to edit, delete or duplicate, so those buttons go off.
  // Export is left alone, since it works on the whole handle and not on a row.
  if (row < 0 || ulstyle_getsetbyindex(sets, row, &set) != 0) {
    static const unsigned char kEmpty[1] = {0};
    ad::adfdctltxt_2333(kDescription, kEmpty);
    SetState(kEdit, false);
    SetState(kDelete, false);
    SetState(kDuplicate, false);
    return;
  }
  ShowDescription(&set);
  // The set with id 0 cannot be deleted; DeleteStyle tests this again for itself.
  SetState(kDelete, set.rule.id != 0);
  SetState(kDuplicate, true);
  SetState(kExport, true);
  SetState(kEdit, true);
}

int32_t RunAttributes(ulinedialogstate* state) {
  // Starts at 1 so that a dialog which sets no result counts as not accepted: callers go on only
  // when they get 2.
  int32_t result = 1;
  ad::adfdcore_2082(basecbcode + 3, ADWord(state), &result);
  return result;
}

// After a set was added or edited: the list sorted, the set's row selected
// and described.
void ShowSet(Handle sets, const unsigned char* name) {
  // Sorting can move the set, so its row is looked up by name afterwards and no index from before
  // the call may be reused.
  SortULineStylelist(sets, kList);
  const int32_t row = RowOfName(sets, name);
  if (row >= 0) ad::adfdctllst_2224(kList, row);
  ulstylerec set{};
  if (row >= 0 && ulstyle_getsetbyindex(sets, row, &set) == 0) ShowDescription(&set);
}

void FillList(Handle sets) {
  int32_t count = 0;
  ulstyle_getnumberofsets(sets, &count);
  // Rows are added in set order because the rest of the dialog uses a row number directly as a set
  // index.
  for (int32_t i = 0; i < count; ++i) {
    unsigned char name[32];
    int32_t row = 0;
    if (ulstyle_getsetnamebyindex(sets, i, name) != 0) continue;
    ad::adfdctllst_2212(kList, -3, &row);
    ad::adfdctllst_2216(kList, row, name);
  }
}

void NewStyle(Handle sets) {
  ulinedialogstate state{};
  state.set.rule = defaultrule;
  Str255 base, name;
  GetTypeString(20000, 19, base);
  PCopy(name, base, kNameLength);
  // Each try starts again from the base name, so numbers do not pile up: a base of Rule gives
  // Rule, then Rule 1, then Rule 2.
  for (int32_t i = 1; NameTaken(sets, name); ++i) {
    PCopy(name, base, kNameLength);
    unsigned char number[16];
    NumToString(i, number);
    static const unsigned char kSpace[] = {1, ' '};
    PAppend(name, kSpace, kNameLength);
    PAppend(name, number, kNameLength);
  }
  PCopy(state.set.name, name, kNameLength);
  // Mode 3 makes ulineattribswap check the name against every set in state.sets, so both must be
  // filled in before the dialog runs.
  state.mode = 3;
  state.sets = sets;
  if (RunAttributes(&state) != 2) return;
  if (ulstyle_addset(sets, &state.set, nullptr) != 0) return;
  int32_t row = 0;
  ad::adfdctllst_2212(kList, -3, &row);
  ShowSet(sets, state.set.name);
  SetState(kDelete, true);
}

void DuplicateStyle(Handle sets, int32_t row) {
  ulinedialogstate state{};
  if (ulstyle_getsetbyindex(sets, row, &state.set) != 0) return;
  Str255 copy, of, open, close, name;
  GetTypeString(20000, 20, copy);
  GetTypeString(20000, 30, of);
  GetTypeString(20000, 31, open);
  GetTypeString(20000, 32, close);
  unsigned char original[32];
  PCopy(original, state.set.name, kNameLength);
  PCopy(name, copy, 255);
  PAppend(name, of, 255);
  PAppend(name, original, 255);
  // The name is put together at full length and cut to 31 characters only at the end.
  name[0] = uint8_t(std::min<int32_t>(name[0], kNameLength));
  // Counting starts at 2, as the first copy has no number. The number stands before the original's
  // name, so a cut to 31 characters takes from the end of the original name first and leaves the
  // number that tells copies apart.
  for (int32_t i = 2; NameTaken(sets, name); ++i) {
    unsigned char number[16];
    NumToString(i, number);
    PCopy(name, copy, 255);
    PAppend(name, open, 255);
    PAppend(name, number, 255);
    PAppend(name, close, 255);
    PAppend(name, of, 255);
    PAppend(name, original, 255);
    name[0] = uint8_t(std::min<int32_t>(name[0], kNameLength));
  }
  PCopy(state.set.name, name, kNameLength);
  state.mode = 3;
  state.sets = sets;
  if (RunAttributes(&state) != 2) return;
  // The user could change the name in the dialog, so it is tested once more before the set is
  // added. That dialog is closed by now, hence no field for the message.
  if (NameTaken(sets, state.set.name)) {
    NameInUse(state.set.name, 0);
    return;
  }
  if (ulstyle_addset(sets, &state.set, nullptr) != 0) return;
  int32_t newRow = 0;
  ad::adfdctllst_2212(kList, -3, &newRow);
  ShowSet(sets, state.set.name);
  SetState(kDelete, true);
}

void EditStyle(Handle sets, int32_t row) {
  ulinedialogstate state{};
  if (ulstyle_getsetbyindex(sets, row, &state.set) != 0) return;
  state.mode = 2;
  state.sets = sets;
  if (RunAttributes(&state) != 2) return;
  // The dialog worked on a copy, so a cancelled edit leaves the sets as they were. The row is
  // still good here because sorting comes later, in ShowSet.
  ulstyle_editsetbyindex(sets, row, &state.set);
  ShowSet(sets, state.set.name);
}

void DeleteStyle(Handle sets, int32_t row) {
  ulstylerec set{};
  if (ulstyle_getsetbyindex(sets, row, &set) != 0 || set.rule.id == 0) return;
  // The set and its list row go together under the same index; dropping one alone would shift
  // every later row against its set. The row above is then selected, so deleting row 3 selects row
  // 2.
  ulstyle_removeset(sets, row);
  ad::adfdctllst_2215(kList, row);
  ad::adfdctllst_2224(kList, row - 1);
  SelectionChanged(sets);
}

// A field's text in a unit, kMixedFixed when it holds no number of it.
Fixed ReadField(int32_t item, int16_t unit) {
  Str255 text;
  Fixed v = 0;
  if (ad::adfdctledt_2172(item, text, nullptr, 0) != 0) return kMixedFixed;
  return ad::adnumstr_1114(unit, 0, &v, text) ? v : kMixedFixed;
}

// The counterpart of ReadField: a mixed value is shown as an empty field, and a field in which the
// host finds no number is read back as mixed. A value the user leaves undecided thus survives the
// dialog.
void ShowField(int32_t item, Fixed value, int16_t unit) {
  Str255 text;
  text[0] = 0;
  if (value != kMixedFixed) ad::adnumstr_4669(unit, value, text, 0);
  ad::adfdctledt_2173(item, text, 0);
}

// Offsets may be negative, so the range runs from -864 to 864. It has to be called again whenever
// the unit changes, since the unit is part of the declaration.
void DeclareOffset(int16_t unit) {
  ad::adfdctledt_2170(kOffset, 0, 3, unit, -kMaxLength, kMaxLength, 0);
  ad::adfdctledt_2187(kOffset, kNumberLength);
}

// The offset field's unit, as the plug-in last declared it.
int16_t gOffsetUnit = kPointsUnit;

void ReadName(unsigned char* name) {
  Str255 text;
  text[0] = 0;
  ad::adfdctledt_2172(kName, text, nullptr, 0);
  TrimSpaces(text);
  PCopy(name, text, kNameLength);
}

void ReadAttributes(ulinedialogstate* state) {
  rulerec& r = state->set.rule;
  // In modes 0 and 1 the values belong to no style set, which id -1 stands for; in the other modes
  // the id of the set is kept.
  if (state->mode == 0 || state->mode == 1) r.id = -1;
  int32_t row = -1;
  // Starts from the present colour so that it is kept when no row is selected or the row's data
  // cannot be read.
  int16_t colour = r.colour;
  ad::adfdctllst_2228(kColour, &row);
  if (row >= 0) ad::adfdctllst_2226(kColour, row, &colour, 2);
  r.colour = colour;
  r.shade = ReadField(kShade, kPercentUnit);
  r.width = ReadField(kWidth, kWidthUnit);
  r.offset = ReadField(kOffset, gOffsetUnit);
  r.unit = gOffsetUnit;
  if (state->mode != 0) ReadName(state->set.name);
}

// True for a bare insertion point. Without a current box or its text the answer is false, so the
// caller does not turn OK off on that account.
bool SelectionIsPoint() {
  int32_t box = 0, s = 0, e = 0, length = 0;
  ad::adbox_217(&box);
  if (!box) return false;
  Handle text = nullptr;
  ad::adgetsettext_849(box, &text, &s, &e, &length);
  return text && s == e;
}

}  // namespace

void SetColorData(int16_t colour, Handle h) {
  Str255 label;
  unsigned char name[64];
  // Emptied first, so that a name the host does not fill in adds nothing between the label and the
  // separator.
  name[0] = 0;
  GetTypeString(30100, 1, label);
  ad::adcolor_369(ad::adcolor_343(), colour, 0, 64, name);
  Append(h, label);
  Append(h, name);
  Append(h, kSeparator);
}

void SetUnderlineInfoData(Fixed value, Handle h, int16_t labelItem, int16_t unit) {
  Str255 label, text;
  text[0] = 0;
  GetTypeString(30100, labelItem, label);
  ad::adnumstr_4669(unit, value, text, 0);
  Append(h, label);
  Append(h, text);
  Append(h, kSeparator);
}

// Returns a new handle the caller must dispose of, or null when memory runs out. It holds colour,
// shade, width and offset, each as label, value and separator, and then a zero byte that
// ShowDescription leaves off.
Handle GetUnderlineDescriptionData(const ulinedialogstate* state) {
  Handle h = NewHandle(0);
  if (!h) return nullptr;
  const rulerec& r = state->set.rule;
  SetColorData(r.colour, h);
  SetUnderlineInfoData(r.shade, h, 2, kPercentUnit);
  SetUnderlineInfoData(r.width, h, 3, kShowUnit);
  SetUnderlineInfoData(r.offset, h, 4, kShowUnit);
  static const unsigned char kEnd[] = {1, 0};
  Append(h, kEnd);
  if (MemError()) {
    DisposeHandle(h);
    return nullptr;
  }
  return h;
}

// The procedures answer their result word: vfhost's dialog layer reads a
// taken item (1) and a refused close (2) from it.
int32_t UnderlineStyleWap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  // Holds the sets between messages: the create and set-up messages take them from userdata and
  // the later ones use this copy. Two of these dialogs open at once would therefore share one
  // handle; the attributes dialog has its own procedure and does not touch it.
  static Handle sets = nullptr;
  switch (uint32_t(r->message)) {
    case 0x80000000u: {
      auto* c = reinterpret_cast<fdcreaterec*>(r->value);
      if (!c) break;
      sets = static_cast<Handle>(r->userdata);
      c->resourceid = 20300 + language;
      c->kind = 1;
      Str255 title, project, place;
      GetTypeString(20000, 24, title);
      int32_t ref = 0;
      project[0] = 0;
      ad::adproject_4722(&ref);
      ad::adproject_4723(ref, project);
      static const unsigned char kColon[] = {1, ':'};
      // The title's parameter is the project name, a colon and the document name, cut to 255
      // characters in all.
      PCopy(place, project, 255);
      PAppend(place, kColon, 255);
      PAppend(place, curdocname(), 255);
      ad::adnumstr_3783(title, 128, 0, place);
      std::memcpy(c->title, title, size_t(title[0]) + 1);
      r->result = 1;
      break;
    }
    case 0x80000002u:
      sets = static_cast<Handle>(r->userdata);
      ad::adfdctllst_2202(kList, 0, 0);
      ad::adfdctltxt_2328(kDescription, 0);
      ad::adfdctltxt_2328(6, 0);
      r->result = 1;
      break;
    case 0:
      FillList(sets);
      ad::adfdctllst_2224(kList, 0);
      {
        ulstylerec first{};
        if (ulstyle_getsetbyindex(sets, 0, &first) == 0) ShowDescription(&first);
      }
      SetState(kDelete, false);
      r->result = 1;
      break;
    case 2: {
      const int32_t row = Selected();
      switch (r->item) {
        case kList:
          // Value 21 is handled as a change of selection, while 22 opens the row for editing just
          // as the Edit button does.
          if (r->value == 21) SelectionChanged(sets);
          if (r->value == 22 && row >= 0) EditStyle(sets, row);
          break;
        case kEdit:
          if (row >= 0) EditStyle(sets, row);
          break;
        case kNew:
          NewStyle(sets);
          break;
        case kDuplicate:
          if (row >= 0) DuplicateStyle(sets, row);
          break;
        case kDelete:
          if (row >= 0) DeleteStyle(sets, row);
          break;
        case kCancel:
          // Cancel closes with 1 and Save with 2, the same pair that RunAttributes hands to its
          // callers.
          ad::adfdcore_2099(0, 1, 0);
          break;
        case kSave:
          ad::adfdcore_2099(0, 2, 0);
          break;
        case kAppend: {
          const int16_t status = ulstyle_importsets(sets);
          // Under these results the import may have changed the sets, so the list is built anew;
          // under others it stays as it is.
          if (status == 0 || status == 2 || status == gColorReplacedErr) {
            int32_t rows = 0;
            ad::adfdctllst_2211(kList, &rows);
            // Deleting row 0 each time works because the rows below move up; the count is taken
            // beforehand since it shrinks as the loop runs.
            for (int32_t i = 0; i < rows; ++i) ad::adfdctllst_2215(kList, 0);
            FillList(sets);
          }
          break;
        }
        case kExport:
          ulstyle_exportsets(sets);
          break;
        default:
          break;
      }
      r->result = 1;
      break;
    }
    default:
      break;
  }
  return r->result;
}

// Edits the ulinedialogstate given in userdata. The controls are declared first, then filled from
// the state, and the state is written back only on acceptance, so callers can drop it after a
// cancel.
int32_t ulineattribswap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  auto* state = static_cast<ulinedialogstate*>(r->userdata);
  switch (uint32_t(r->message)) {
    case 0x80000000u: {
      auto* c = reinterpret_cast<fdcreaterec*>(r->value);
      if (!c) break;
      c->resourceid = 20200 + language;
      c->kind = 1;
      r->result = 1;
      break;
    }
    case 0x80000002u:
      if (!state) break;
      ad::adfdctllst_2204(kColour, 0, 0, 0);
      ad::adfdctledt_2170(kShade, 0, 1, kPercentUnit, 0, 100 << 16, 0);
      ad::adfdctledt_2187(kShade, kNumberLength);
      // Widths start at 0x4000, which is 0x4000 / 0x10000 = 0.25, so a width of zero is outside
      // the declared range. Shade above runs from 0 to 100.
      ad::adfdctledt_2170(kWidth, 0, 3, kWidthUnit, 0x4000, kMaxLength, 0);
      ad::adfdctledt_2187(kWidth, kNumberLength);
      // Units other than percent are treated as points. This must be set before the field is
      // declared here and filled under message 0, as both go by it.
      gOffsetUnit = state->set.rule.unit == kPercentUnit ? kPercentUnit : kPointsUnit;
      DeclareOffset(gOffsetUnit);
      ad::adfdctledt_2170(kName, 0, 0, 0, 0, 0, 0);
      ad::adfdctledt_2187(kName, kNameLength);
      r->result = 1;
      break;
    case 0: {
      if (!state) break;
      const rulerec& rule = state->set.rule;
      ad::adcolorlist_424(kColour, nullptr);
      // Mixed colours get a row of their own that carries kMixedColour as its data, so
      // ReadAttributes reads the same value back if the user leaves it selected.
      if (rule.colour == kMixedColour) {
        Str255 mixed;
        GetTypeString(20000, 16, mixed);
        int32_t row = 0;
        ad::adfdctllst_2212(kColour, -2, &row);
        ad::adfdctllst_2216(kColour, row, mixed);
        const int16_t colour = kMixedColour;
        ad::adfdctllst_2225(kColour, row, &colour, 2);
        ad::adfdctllst_2224(kColour, row);
      } else {
        int32_t count = 0;
        ad::adfdctllst_2211(kColour, &count);
        for (int32_t row = 0; row < count; ++row) {
          int16_t colour = 0;
          // Rows are matched by the colour number stored with them, not by position. When none
          // matches, the selection is left alone.
          if (ad::adfdctllst_2226(kColour, row, &colour, 2) == 0 && colour == rule.colour) {
            ad::adfdctllst_2224(kColour, row);
            break;
          }
        }
      }
      ShowField(kShade, rule.shade, kPercentUnit);
      ShowField(kWidth, rule.width, kWidthUnit);
      ShowField(kOffset, rule.offset, gOffsetUnit);
      // The set with id 0 keeps its name; its other attributes can still be edited.
      if (state->mode == 2 && rule.id == 0) SetState(kName, false);
      if (state->mode == 0 || state->mode == 1) {
        // In mode 1 there must be a range of characters to work on, so OK is off at a bare
        // insertion point.
        if (state->mode == 1 && SelectionIsPoint()) SetState(kOk, false);
        ad::adfdcore_2131(kName, 1);
        ad::adfdcore_2131(kNameLabel, 1);
      } else {
        ad::adfdctledt_2173(kName, state->set.name, 0);
      }
      r->result = 1;
      break;
    }
    case 2:
      if (r->item == kOffset && (r->value == 1 || r->value == 2)) {
        Str255 text;
        Fixed v = 0;
        text[0] = 0;
        ad::adfdctledt_2172(kOffset, text, nullptr, 0);
        // The text is tried as points first and as percent next, so whatever reads as both counts
        // as points. Text that reads as neither keeps the present unit, and the field is declared
        // again only when the unit really changes.
        const int16_t unit = ad::adnumstr_1114(kPointsUnit, 0, &v, text)    ? kPointsUnit
                             : ad::adnumstr_1114(kPercentUnit, 0, &v, text) ? kPercentUnit
                                                                            : gOffsetUnit;
        if (unit != gOffsetUnit) {
          gOffsetUnit = unit;
          DeclareOffset(unit);
        }
        r->result = 1;
      }
      break;
    case 0x10000000u:
      // vfhost asks this before it closes an accepted dialog and then sends
      // no OK message; the values are read here as well.
      if (!state) break;
      // Only modes 2 and 3 have a name to check. Result 2 refuses the close, and the name is
      // selected for retyping; the state has not been touched at that point.
      if (state->mode == 2 || state->mode == 3) {
        unsigned char name[32];
        ReadName(name);
        ADWord control = 0;
        if (name[0] == 0) {
          if (ad::adfdcore_2139(kName, &control) == 0) ad::aderror_634(kEmptyNameErr, control);
          SelectAll(kName);
          r->result = 2;
          break;
        }
        // An edited set may keep its own name, so its id is passed over: set 5 can be saved under
        // the name it has, but not under that of set 6. A new set is compared with all of them.
        if (NameTaken(state->sets, name, state->mode == 2 ? state->set.rule.id : -2)) {
          NameInUse(name, kName);
          SelectAll(kName);
          r->result = 2;
          break;
        }
      }
      ReadAttributes(state);
      r->result = 1;
      break;
    case 0x08000001u:
      if (!state) break;
      ReadAttributes(state);
      r->result = 1;
      break;
    default:
      break;
  }
  return r->result;
}

// Shows the incoming style beside the existing one and returns the choice in answer, which is the
// number of the button taken, 1 to 4. The caller's record is otherwise changed only by button 2,
// which renames the incoming style.
int32_t ulineappendwap(void* record) {
  auto* r = static_cast<fdwapparamrec*>(record);
  auto* c = static_cast<ulineconflictrec*>(r->userdata);
  switch (uint32_t(r->message)) {
    case 0x80000000u: {
      auto* create = reinterpret_cast<fdcreaterec*>(r->value);
      if (!create) break;
      create->resourceid = 20500 + language;
      create->kind = 1;
      r->result = 1;
      break;
    }
    case 0x80000002u:
      ad::adfdctledt_2170(9, 0, 0, 0, 0, 0, 0);
      ad::adfdctledt_2187(9, kNameLength);
      r->result = 1;
      break;
    case 0: {
      if (!c) break;
      auto show = [](int32_t item, Fixed value, int16_t unit) {
        Str255 text;
        text[0] = 0;
        if (value != kMixedFixed) ad::adnumstr_4669(unit, value, text, 0);
        ad::adfdctltxt_2333(item, text);
      };
      auto colour = [](int32_t item, int16_t id) {
        unsigned char name[64];
        name[0] = 0;
        ad::adcolor_369(ad::adcolor_343(), id, 0, 64, name);
        ad::adfdctltxt_2333(item, name);
      };
      const ulstylerec& in = c->incoming;
      const ulstylerec& ex = c->existing;
      // The name field starts with the incoming name, ready to be altered for button 2.
      ad::adfdctledt_2173(9, in.name, 0);
      show(13, in.rule.shade, kPercentUnit);
      show(15, in.rule.width, kWidthUnit);
      // Each offset is shown in its own rule's unit, so one style can read in percent and the
      // other in points.
      show(17, in.rule.offset, in.rule.unit == kPercentUnit ? kPercentUnit : kPointsUnit);
      colour(11, in.rule.colour);
      ad::adfdctltxt_2333(21, ex.name);
      show(25, ex.rule.shade, kPercentUnit);
      show(27, ex.rule.width, kWidthUnit);
      show(29, ex.rule.offset, ex.rule.unit == kPercentUnit ? kPercentUnit : kPointsUnit);
      colour(23, ex.rule.colour);
      // Button 3 is offered only when the caller sets flag; otherwise it gets state 1, the one
      // ulineattribswap gives its name field when that is not used.
      ad::adfdcore_2131(3, c->flag ? 4 : 1);
      r->result = 1;
      break;
    }
    case 2:
      if (!c) break;
      if (r->item == 1 || r->item == 3 || r->item == 4) {
        c->answer = int16_t(r->item);
        ad::adfdcore_2099(0, 2, 0);
        r->result = 1;
      } else if (r->item == 2) {
        unsigned char name[32];
        Str255 text;
        text[0] = 0;
        ad::adfdctledt_2172(9, text, nullptr, 0);
        PCopy(name, text, kNameLength);
        // A name in use brings up the message and leaves the dialog open, with answer and the
        // incoming name unchanged. A free one is stored before the close, so the caller finds it
        // together with answer 2.
        if (NameTaken(c->sets, name)) {
          NameInUse(name, 0);
        } else {
          PCopy(c->incoming.name, name, kNameLength);
          c->answer = 2;
          ad::adfdcore_2099(0, 2, 0);
        }
        r->result = 1;
      }
      break;
    default:
      break;
  }
  return r->result;
}
