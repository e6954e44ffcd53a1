// Push buttons, static texts set by number, edit fields, list controls that
// show a line record's text lines, and copies and releases of line records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Groups/DialogKit.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"

using vfhost::dialogs;

namespace {

// Copies the characters out of the Pascal string, so the text an item keeps does not hang on the
// caller's buffer.
std::string Text(const uint8_t* p) { return std::string(cl::PView(p)); }

// Writes a length byte and then the characters, with no terminator. A text of 300 characters is
// cut to 255, so `out` needs room for up to 256 bytes.
void SetP(uint8_t* out, const std::string& s) {
  size_t n = std::min<size_t>(s.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}

// Record numbers count from 1. Number 0, one past the end and a released record all give null, so
// callers here need just the one test.
vfhost::LineRecord* Record(ADWord record) {
  auto& rs = dialogs().records;
  return record >= 1 && record <= rs.size() && !rs[record - 1].released ? &rs[record - 1] : nullptr;
}

}  // namespace

// Only state 2 disables the button; 0, 1 or another value leaves it enabled.
VF_HOSTFN(adfdctlbtn, 2154)(int32_t item, int32_t, int32_t state) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->button = true;
  it->enabled = state != 2;
  return 0;
}

VF_HOSTFN(adfdctltxt, 2333)(int32_t item, const uint8_t* text) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !text) return int32_t(paramErr);
  it->text = Text(text);
  return 0;
}

namespace {

// These kinds make a field a number field only together with a range; see the test in adfdctledt
// 2170.
bool IsNumberKind(int32_t kind) { return kind == 100 || kind == 101 || kind == 104 || kind == 115 || kind == 116 || kind == 106 || kind == 108; }

// A number field's text as a value: digits with an optional sign and
// decimal point (a unit after them is ignored); kind 100 takes whole numbers.
bool ParseNumber(const vfhost::DialogItem& it, Fixed* value) {
  const std::string& t = it.text;
  // An empty text or one of spaces alone is no number, not zero.
  size_t at = t.find_first_not_of(' ');
  if (at == std::string::npos) return false;
  char* end = nullptr;
  // strtod stops at the first character that cannot belong to the number: "12.5 pt" gives 12.5,
  // and "pt" leaves `end` at the start, which the next line refuses.
  const double v = std::strtod(t.c_str() + at, &end);
  // The bounds are those of Fixed's whole part: 32767 passes and 32767.5 is refused.
  if (end == t.c_str() + at || v > 32767.0 || v < -32768.0) return false;
  // Kind 100 rounds before scaling: 2.6 becomes 3, stored as 196608. The other kinds keep the
  // fraction: 2.6 is stored as 170394.
  const double scaled = it.numberKind == 100 ? std::nearbyint(v) * 65536.0 : std::nearbyint(v * 65536.0);
  *value = Fixed(std::clamp(scaled, -2147483648.0, 2147483647.0));
  return true;
}

// The way back from ParseNumber, used when a field is set by value instead of by text.
std::string FormatNumber(const vfhost::DialogItem& it, Fixed value) {
  char b[32];
  if (it.numberKind == 100) {
    // Adding half before the shift rounds to the nearest whole number: 2.5 (163840) gives 3. The
    // sum is made in 64 bits since a value near the top of Fixed would overflow 32.
    std::snprintf(b, sizeof b, "%d", int((int64_t(value) + 0x8000) >> 16));
    return b;
  }
  // Three decimals at most, then the trailing zeros go: 98304 prints as "1.500" and ends as "1.5".
  std::snprintf(b, sizeof b, "%.3f", double(value) / 65536.0);
  std::string s = b;
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The point has stopped the loop above, so "10.000" ends as "10" and not as "1".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

VF_HOSTFN(adfdctledt, 2170)(int32_t item, int32_t, int32_t precision, int32_t kind, int32_t minimum, int32_t maximum,
                            int32_t error) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->editField = true;
  // A text field's length may be any number: a range tells the number kinds.
  if (IsNumberKind(kind) && (minimum || maximum)) {
    // A nonzero numberKind is also the flag by which the other calls know a number field, so a
    // field without a range keeps it unset.
    it->numberKind = kind;
    it->precision = precision;
    it->minimum = minimum;
    it->maximum = maximum;
    it->rangeError = error;
  }
  return 0;
}

// Reads the text, the value or both. The value is not held against the range here; that is left to
// 2180 and 2127.
VF_HOSTFN(adfdctledt, 2172)(int32_t item, uint8_t* text, Fixed* value, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->editField || (!text && !value)) return int32_t(paramErr);
  // The text is handed out before the number is parsed, so a caller may get it along with
  // paramErr.
  if (text) SetP(text, it->text);
  if (value) {
    if (!it->numberKind || !ParseNumber(*it, value)) return int32_t(paramErr);
  }
  return 0;
}

// A given text wins over the value. With a null text the value is formatted, which needs a number
// field.
VF_HOSTFN(adfdctledt, 2173)(int32_t item, const uint8_t* text, int32_t value) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->editField) return int32_t(paramErr);
  if (text)
    it->text = Text(text);
  else if (it->numberKind)
    it->text = FormatNumber(*it, value);
  else
    return int32_t(paramErr);
  return 0;
}

// The new bounds are in the same 16.16 form that ParseNumber yields, so they compare directly.
// Equal bounds are allowed.
VF_HOSTFN(adfdctledt, 2178)(int32_t item, Fixed minimum, Fixed maximum) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->numberKind || minimum > maximum) return int32_t(paramErr);
  it->minimum = minimum;
  it->maximum = maximum;
  return 0;
}

// A value outside the range is the field's error, reported on it.
VF_HOSTFN(adfdctledt, 2180)(int32_t item, Fixed* value) {
  // The dialog itself is needed as well as the item, because the error is queued on the dialog.
  vfhost::Dialog* d = dialogs().current();
  vfhost::DialogItem* it = d ? d->item(item) : nullptr;
  if (!it || !it->numberKind) return int32_t(paramErr);
  Fixed v = 0;
  // Text that is no number is reported just like a value out of range, and `*value` is then left
  // untouched.
  if (!ParseNumber(*it, &v) || v < it->minimum || v > it->maximum) {
    d->fieldErrors.push_back({it->rangeError, item});
    return 1;
  }
  if (value) *value = v;
  return 0;
}

VF_HOSTFN(adfdctlssi, 2313)(int32_t item, int32_t, int32_t, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->listControl = true;
  return 0;
}

// The item must have been made a list control by 2313 first, and the record must not be released.
VF_HOSTFN(adfdctlssi, 2306)(int32_t item, ADWord record) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->listControl || !Record(record)) return int32_t(paramErr);
  it->shownRecord = record;
  return 0;
}

// The copy gets a number of its own, so it and its source are released separately.
VF_HOSTFN(adxmetalist, 2445)(ADWord record, ADWord* copy) {
  vfhost::LineRecord* from = Record(record);
  if (!from || !copy) return int32_t(paramErr);
  vfhost::LineRecord r = *from;
  dialogs().records.push_back(std::move(r));
  *copy = ADWord(dialogs().records.size());
  return 0;
}

// Kept, marked released, so that tests see what a record held.
VF_HOSTFN(adxmetalist, 2446)(ADWord record) {
  vfhost::LineRecord* r = Record(record);
  if (!r) return int32_t(paramErr);
  // The entry keeps its place, so the numbers of later records stay valid. A second release fails,
  // as Record() no longer finds it.
  r->released = true;
  return 0;
}

VF_HOSTFN(adfdctledt, 2177)(int32_t item, int32_t start, int32_t end) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->editField) return int32_t(paramErr);
  const int32_t n = int32_t(it->text.size());
  // Both ends are held within the text, and the end never comes before the start: in a text of 5,
  // 2 to 100 becomes 2 to 5, and 3 to 1 becomes 3 to 3.
  it->selStart = std::clamp(start, 0, n);
  it->selEnd = std::clamp(end, it->selStart, n);
  return 0;
}

// Only notes the limit; a longer text already in the field is not cut.
VF_HOSTFN(adfdctledt, 2187)(int32_t item, int32_t length) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->editField || length < 0) return int32_t(paramErr);
  it->maxLength = length;
  return 0;
}

// The host's field check on a control: 0 when its text is a value within
// its range, else the field's range error (reported by the caller).
VF_HOSTFN(adfdcore, 2127)(ADWord control) {
  vfhost::DialogItem* it = vfhost::ItemOfControl(control);
  if (!it || !it->numberKind) return int32_t(paramErr);
  Fixed v = 0;
  // A field whose error number is 0 answers 1, so that a failed check cannot read as success.
  return ParseNumber(*it, &v) && v >= it->minimum && v <= it->maximum ? 0 : (it->rangeError ? it->rangeError : 1);
}

VF_HOSTFN(adfdctledt, 2174)(int32_t item, Handle text) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->editField || !text || !*text) return int32_t(paramErr);
  const char* b = *text;
  // The text ends at the first zero byte or at the handle's size, whichever comes first, so the
  // handle needs no terminator.
  it->text.assign(b, strnlen(b, size_t(GetHandleSize(text))));
  return 0;
}
