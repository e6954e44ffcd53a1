// Editing: inserting and deleting text with its runs, the selection and
// reading characters.
#include <algorithm>
#include <cstring>
#include <vector>

#include "VEInternal.h"

using namespace ve;

namespace {

long UnitBytes(VEHandle f) { return ((**f).flags & VEFLAG_TWOBYTE) ? 2 : 1; }

OSErr InsertRun(VEHandle f, long at, long count) {
  VEREC& r = **f;
  if (!r.runs || count == 0) return noErr;
  long index = 0;
  VESTYLEREC s = r.curStyle;
  if (OSErr err = veaddstyle(&s, &index)) return err;
  long pos = 0, i = 0;
  for (; i < (**f).runCount; ++i) {
    const long len = Runs(f)[i].length;
    if (at < pos + len) break;
    pos += len;
  }
  if (i < (**f).runCount && at > pos) {
    // Split the run that holds the insertion point.
    SetHandleSize((**f).runs, Size(((**f).runCount + 1) * sizeof(VERUNREC)));
    if (OSErr err = MemError()) return err;
    VERUNREC* runs = Runs(f);
    std::memmove(runs + i + 1, runs + i, size_t((**f).runCount - i) * sizeof(VERUNREC));
    runs[i].length = int32_t(at - pos);
    runs[i + 1].length -= runs[i].length;
    ++Styles()[runs[i].style].refs;
    ++(**f).runCount;
    ++i;
  }
  SetHandleSize((**f).runs, Size(((**f).runCount + 1) * sizeof(VERUNREC)));
  if (OSErr err = MemError()) return err;
  VERUNREC* runs = Runs(f);
  std::memmove(runs + i + 1, runs + i, size_t((**f).runCount - i) * sizeof(VERUNREC));
  runs[i] = VERUNREC{int32_t(count), int16_t(index), 0};
  ++(**f).runCount;
  MergeRuns(f);
  return noErr;
}

void DeleteRuns(VEHandle f, long from, long to) {
  if (!(**f).runs) return;
  long pos = 0;
  for (long i = 0; i < (**f).runCount; ++i) {
    VERUNREC& run = Runs(f)[i];
    const long a = std::max(pos, from), b = std::min(pos + long(run.length), to);
    pos += run.length;
    if (b > a) run.length -= int32_t(b - a);
  }
  MergeRuns(f);
}

}  // namespace

OSErr veputchars(VEHandle field, const void* text, long count) {
  VEHandle f = Field(field);
  if (!f || count < 0) return paramErr;
  const long ub = UnitBytes(f);
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(text), static_cast<const uint8_t*>(text) + count * ub);
  SanitizeObjects(copy.data(), count, ub == 2);
  if ((**f).selStart != (**f).selEnd) vedeleterange(f, (**f).selStart, (**f).selEnd);
  const long at = (**f).selStart, len = (**f).length;
  SetHandleSize((**f).text, Size((len + count) * ub));
  if (OSErr err = MemError()) return err;
  uint8_t* p = reinterpret_cast<uint8_t*>(*(**f).text);
  std::memmove(p + (at + count) * ub, p + at * ub, size_t((len - at) * ub));
  std::memcpy(p + at * ub, copy.data(), copy.size());
  (**f).length = int32_t(len + count);
  if (OSErr err = InsertRun(f, at, count)) return err;
  (**f).selStart = (**f).selEnd = int32_t(at + count);
  (**f).state |= VESTAT_CONTENTMOD;
  (**f).lineCount = 0;
  return verecalc(f);
}

OSErr vedeleterange(VEHandle field, long from, long to) {
  VEHandle f = Field(field);
  if (!f) return paramErr;
  const long len = (**f).length, ub = UnitBytes(f);
  from = std::clamp(from, 0L, len);
  to = std::clamp(to, from, len);
  if (from == to) return noErr;
  uint8_t* p = reinterpret_cast<uint8_t*>(*(**f).text);
  std::memmove(p + from * ub, p + to * ub, size_t((len - to) * ub));
  SetHandleSize((**f).text, Size((len - (to - from)) * ub));
  (**f).length = int32_t(len - (to - from));
  DeleteRuns(f, from, to);
  auto adjust = [&](int32_t& o) {
    if (o >= to) o = int32_t(o - (to - from));
    else if (o > from) o = int32_t(from);
  };
  adjust((**f).selStart);
  adjust((**f).selEnd);
  (**f).state |= VESTAT_CONTENTMOD;
  (**f).lineCount = 0;
  return verecalc(f);
}

void vedelete(VEHandle field) {
  VEHandle f = Field(field);
  if (!f) return;
  if ((**f).selStart != (**f).selEnd) {
    vedeleterange(f, (**f).selStart, (**f).selEnd);
  } else if ((**f).selStart > 0) {
    vedeleterange(f, (**f).selStart - 1, (**f).selStart);
  }
}

OSErr vesettext(VEHandle field, const void* text, long count) {
  VEHandle f = Field(field);
  if (!f) return paramErr;
  (**f).selStart = 0;
  (**f).selEnd = (**f).length;
  if (OSErr err = vedeleterange(f, 0, (**f).length)) return err;
  return veputchars(f, text, count);
}

void vesetselect(VEHandle field, long start, long end) {
  VEHandle f = Field(field);
  if (!f) return;
  const long len = (**f).length;
  if (start < 0) start = len;
  if (end < 0) end = len;
  start = std::clamp(start, 0L, len);
  end = std::clamp(end, 0L, len);
  (**f).anchorAtEnd = start > end ? 1 : 0;
  if (start > end) std::swap(start, end);
  (**f).selStart = int32_t(start);
  (**f).selEnd = int32_t(end);
  (**f).goalX = -1;
  if (start != end || (**f).runCount == 0) {
    long mask = 0;
    VESTYLEREC s;
    vegetstyle(f, &s, &mask);
    (**f).contMask = uint32_t(mask);
  } else {
    vegetstyleatpos(f, start > 0 ? start - 1 : 0, &(**f).curStyle, nullptr, nullptr);
    (**f).contMask = VEMASK_ALL;
  }
}

long vegetchars(VEHandle field, long from, long to, void* out) {
  VEHandle f = Field(field);
  if (!f) return 0;
  const long len = (**f).length, ub = UnitBytes(f);
  from = std::clamp(from, 0L, len);
  to = std::clamp(to, from, len);
  if (out) std::memcpy(out, *(**f).text + from * ub, size_t((to - from) * ub));
  return to - from;
}
