// Lists of the rules dialogs (and of the dialogs that offer rule sets):
// rows sorted by text, the text held in each row's line record, the data a
// pointer.
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"

namespace {
constexpr uint32_t kTextKey = 0x30000000u;
constexpr int16_t kRulesStrings = 21100, kNotYetAlert = 25500;
}  // namespace

// A line's record is the plug-in's: the one it replaces is released.
void Hints::SetRowRecord(long list, long row, ADWord record) {
  ADWord old = 0;
  if (ad::adfdctllst_2219(int32_t(list), int32_t(row), &old) != 0) old = 0;
  ad::adfdctllst_2218(int32_t(list), int32_t(row), record);
  // The inequality covers a record set again on its own row: releasing it would leave the row with
  // a dead record.
  if (old && old != record) ad::adxmetalist_2446(old);
}

// The text goes both into the record, where GetRowText reads it, and to the row itself. If no
// record can be made, the row keeps what it had.
void Hints::SetRowText(long list, long row, const uint8_t* text, long kind) {
  ADWord record = 0;
  if (ad::adxmetalist_2444(&record) != 0) return;
  ad::adxmetalist_2470(record, kTextKey, 0, int32_t(kind), 0, text);
  SetRowRecord(list, row, record);
  ad::adfdctllst_2216(int32_t(list), int32_t(row), text);
}

// Gives an empty string for a row without a record or when a read fails. The limit passed is 255,
// so text needs room for 256 bytes.
void Hints::GetRowText(long list, long row, uint8_t* text) {
  text[0] = 0;
  ADWord record = 0;
  if (ad::adfdctllst_2219(int32_t(list), int32_t(row), &record) != 0 || !record) return;
  if (ad::adxmetalist_2477(record, kTextKey, 0, text, 255) != 0) text[0] = 0;
}

// Stores the pointer's own bytes, not what it points to, so the object must live as long as the
// row's data is used.
void Hints::SetRowData(long list, long row, const void* data) {
  ad::adfdctllst_2225(int32_t(list), int32_t(row), &data, int32_t(sizeof data));
}

// A negative row gives null, so the -1 of GetSelectedRow can be passed straight in.
void* Hints::GetRowData(long list, long row) {
  void* data = nullptr;
  if (row < 0 || ad::adfdctllst_2226(int32_t(list), int32_t(row), &data, int32_t(sizeof data)) != 0) return nullptr;
  return data;
}

long Hints::GetSelectedRow(long list) {
  int32_t line = -1;
  if (ad::adfdctllst_2228(int32_t(list), &line) != 0) return -1;
  return line;
}

long Hints::CountRows(long list) {
  int32_t n = 0;
  if (ad::adfdctllst_2211(int32_t(list), &n) != 0) return 0;
  return n;
}

// Binary search over the inclusive range first..last; an empty range returns first. Equal text
// goes to the right: for c among a, c, e in rows 0 to 2, mid 1 moves first to 2, mid 2 moves last
// to 1, and 2 is returned.
long Hints::CalcAlphaInsertPos(const uint8_t* name, long list, long first, long last) {
  while (first <= last) {
    const long mid = (first + last) / 2;
    uint8_t text[256];
    GetRowText(list, mid, text);
    if (ad::adnumstr_1111(name, text) < 0)
      last = mid - 1;
    else
      first = mid + 1;
  }
  return first;
}

bool Hints::LoadDTDHintSets2list(long list, DTDHint* hints, long first, long last, long& count) {
  count = 0;
  bool selected = false;
  if (!hints) return false;
  const long current = hints->GetDefHintSetID();
  for (int32_t i = 0; i < hints->CountArrayItems(); ++i) {
    HintSet* set = hints->GetAt(i);
    const long at = CalcAlphaInsertPos(set->GetName(), list, first, last);
    int32_t made = 0;
    if (ad::adfdctllst_2212(int32_t(list), int32_t(at), &made) != 0) continue;
    // The range grows only for a row that was made. That row must get its text before the next
    // pass, whose search compares it.
    ++last;
    SetRowData(list, made, set);
    SetRowText(list, made, set->GetName());
    // current is an index into the hint sets, not a row; sorting separates the two.
    if (current >= 0 && i == current) {
      ad::adfdctllst_2224(int32_t(list), made);
      selected = true;
    }
    ++count;
  }
  return selected;
}

void Hints::SetEditHintsWAPButtonState(long list, long item1, long item2, long item3) {
  const int32_t state = GetSelectedRow(list) >= 0 ? 4 : 2;
  for (long item : {item1, item2, item3}) ad::adfdcore_2131(int32_t(item), state);
}

void Hints::DeleteList(long list) {
  // The count is taken once, so the loop ends even if a call fails. Each record is released before
  // its row goes, while it can still be read.
  for (long n = CountRows(list); n > 0; --n) {
    ADWord record = 0;
    if (ad::adfdctllst_2219(int32_t(list), 0, &record) == 0 && record) ad::adxmetalist_2446(record);
    ad::adfdctllst_2215(int32_t(list), 0);
  }
}

void Hints::ReportNotYetImplemented(short index) {
  Str255 text;
  GetIndString(text, int16_t(kRulesStrings + langid), index);
  const uint8_t empty[1] = {0};
  ParamText(empty, text, empty, empty);
  ad::aderror_624(1, int16_t(kNotYetAlert + langid), nullptr);
  ParamText(empty, empty, empty, empty);
}
