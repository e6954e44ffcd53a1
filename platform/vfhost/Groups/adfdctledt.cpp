// Push buttons, static texts set by number, edit fields, list controls that
// show a line record's text lines, and copies and releases of line records.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Groups/DialogKit.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"

using vfhost::dialogs;

namespace {

std::string Text(const uint8_t* p) { return std::string(cl::PView(p)); }

void SetP(uint8_t* out, const std::string& s) {
  size_t n = std::min<size_t>(s.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}

vfhost::LineRecord* Record(ADWord record) {
  auto& rs = dialogs().records;
  return record >= 1 && record <= rs.size() && !rs[record - 1].released ? &rs[record - 1] : nullptr;
}

}  // namespace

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

VF_HOSTFN(adfdctledt, 2170)(int32_t item, int32_t, int32_t kind, int32_t, int32_t minimum, int32_t maximum, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->editField = true;
  if (kind == 9 || kind == 1) {
    it->numberField = true;
    it->numberMin = minimum;
    it->numberMax = maximum;
  }
  return 0;
}

namespace {

// A Fixed value as the field shows it: up to four decimals.
std::string FixedText(int32_t v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", double(v) / 65536.0);
  std::string t = b;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t == "-0" ? "0" : t;
}

// The field's number, 0x80000000 when it holds none or one out of range.
int32_t FixedOf(const vfhost::DialogItem& it) {
  char* end = nullptr;
  const double d = std::strtod(it.text.c_str(), &end);
  if (it.text.empty() || !end || *end != 0 || !(d >= -32768.0 && d < 32768.0)) return int32_t(0x80000000);
  const int32_t v = int32_t(std::lround(d * 65536.0));
  return v < it.numberMin || v > it.numberMax ? int32_t(0x80000000) : v;
}

}  // namespace

VF_HOSTFN(adfdctledt, 2172)(int32_t item, uint8_t* text, int32_t, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->editField || !text) return int32_t(paramErr);
  if (it->numberField) {
    const int32_t v = FixedOf(*it);
    std::memcpy(text, &v, 4);
    return 0;
  }
  SetP(text, it->text);
  return 0;
}

VF_HOSTFN(adfdctledt, 2173)(int32_t item, const uint8_t* text, int32_t value) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->editField || (!text && !it->numberField)) return int32_t(paramErr);
  it->text = text ? Text(text) : FixedText(value);
  return 0;
}

VF_HOSTFN(adfdctlssi, 2313)(int32_t item, int32_t, int32_t, int32_t) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it) return int32_t(paramErr);
  it->listControl = true;
  return 0;
}

VF_HOSTFN(adfdctlssi, 2306)(int32_t item, ADWord record) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->listControl || !Record(record)) return int32_t(paramErr);
  it->shownRecord = record;
  return 0;
}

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
  r->released = true;
  return 0;
}

VF_HOSTFN(adfdctledt, 2177)(int32_t item, int32_t start, int32_t end) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->editField) return int32_t(paramErr);
  const int32_t n = int32_t(it->text.size());
  it->selStart = std::clamp(start, 0, n);
  it->selEnd = std::clamp(end, it->selStart, n);
  return 0;
}

VF_HOSTFN(adfdctledt, 2187)(int32_t item, int32_t length) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->editField || length < 0) return int32_t(paramErr);
  it->maxLength = length;
  return 0;
}
