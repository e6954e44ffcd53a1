// The fill command: the selection replaced by exactly as many generated
// characters, or without a selection the box chain filled from the
// insertion point in passes of at most five paragraphs, separated by a tab
// (style 1) or a return (style 2), as one compound undo step; the finish
// takes back only generated text past the last line.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/TextHelpers.h"
#include "textfill/Generator.h"
#include "textfill/Textfill.h"

namespace {

constexpr uint32_t kOverflow = 0x7CCCCCCC;
constexpr int kParagraphsPerPass = 5;

struct Text {
  int32_t box = 0;
  Handle text = nullptr;
  int32_t start = 0, end = 0, length = 0;
};

bool Read(Text& t) {
  t.box = 0;
  ad::adbox_217(&t.box);
  t.text = nullptr;
  return t.box && ad::adgetsettext_849(t.box, &t.text, &t.start, &t.end, &t.length) == 0 && t.text;
}

// The layout query: the box and its first offset where `offset` lies (flag
// 1) or of the box itself (flag 0), and the count and last record of its
// line records.
struct Placed {
  int32_t box = 0, first = 0, count = 0;
  int32_t lastStart = 0;
  uint32_t lastKind = 0;
};
Placed Query(int32_t box, int32_t offset, int16_t flag) {
  Placed p;
  p.box = box;
  p.first = offset;
  uint8_t area[16] = {};
  Handle lines = nullptr;
  if (ad::adgetsettext_4326(&p.box, &p.first, flag, area, &lines) != 0) return Placed{};
  p.count = lines ? int32_t(GetHandleSize(lines) / 64) : 0;
  if (p.count > 0) {
    const uint8_t* r = reinterpret_cast<const uint8_t*>(*lines) + 64 * (p.count - 1);
    std::memcpy(&p.lastStart, r, 4);
    std::memcpy(&p.lastKind, r + 24, 4);
  }
  return p;
}

// Whether the description block marks the box as one whose placed
// paragraph returns go.
bool ReturnsGo(int32_t box) {
  void* d = ad::adadbox_4640(0, box, 0);
  if (!d) return false;
  const auto* b = static_cast<const uint8_t*>(d);
  const bool go = b[46] == 3 && b[47] >= 1 && b[47] <= 4;
  ad::adadbox_4641(d, 0);
  return go;
}

// End of a pass: the returns ending paragraph runs that are laid out in
// the box they belong to are deleted, in each box of the chain that wants
// it; the offsets after them move back. Only returns the fill inserted go
// (those in [S0, S)): the user's own, before the insertion point or pushed
// on after it, stay.
void DeletePlacedReturns(const Text& t, int32_t S0, int32_t* S, int32_t* T, int32_t* expected) {
  int32_t box = t.box;
  for (int32_t prev; (prev = ad::adadbox_2495(box)) != 0;) box = prev;
  for (; box; box = ad::adadbox_2496(box)) {
    if (!ReturnsGo(box)) continue;
    const int32_t B = Query(box, 0, 0).first;
    int32_t count = 0;
    Handle runs = nullptr;
    if (adgetfepstuff(box, &count, &runs) != 0 || !runs) continue;
    // The host's block changes with every deletion: the lengths are taken first.
    std::vector<int32_t> lengths;
    for (int32_t i = 0; i < count && Size(8 * (i + 1)) <= GetHandleSize(runs); ++i) {
      int32_t n = 0;
      std::memcpy(&n, *runs + 8 * i + 4, 4);
      lengths.push_back(n);
    }
    int32_t o = 0;
    for (int32_t n : lengths) {
      o += n;
      if (o <= B || o - 1 >= *T || o - 1 < S0 || o - 1 >= *S || ad::adgetsettext_858(t.text, o - 1) != 13) continue;
      if (Query(box, o - 1, 1).box != box) continue;
      fedelchars(box, o - 1, o);
      if (*S >= o) --*S;  // only a return before the insertion point moves it
      --o;
      --*T;
      --*expected;
    }
  }
}

}  // namespace

void jabber() {
  Handle scratch = NewHandle(0);
  const int32_t refused = ad::CallSingle<4510>(editdefchain, scratch);
  if (scratch) DisposeHandle(scratch);
  if (refused & 0xFF) return;
  if (!initjabbering()) return;
  Text t;
  if (!Read(t) || (ad::adstory_4745(t.text) & 0xFF)) {
    endjabbering();
    return;
  }
  const int16_t style = prefshndl && ReadJabberPrefs(prefshndl).style == 2 ? 2 : 1;
  beginCompoundUndo(24, 0);
  const bool selection = t.start != t.end;
  int32_t S = t.start, A = 0;
  if (selection) {
    int32_t E = t.end;
    // A selection ending in a return keeps the return.
    if (E > S && ad::adgetsettext_858(t.text, E - 1) == 13) E = std::max(S, GetPrevVisCharOffset(t.text, E));
    A = E - S;
    if (A > 0) ad::adgetsettext_860(t.text, S, E, 0, 0);
    Read(t);
    fesetsel(S, S, 1);
  }
  const int32_t S0 = S;
  const int32_t hidden = ad::adgetsettext_856(t.text, 11, 0, nullptr);
  if (hidden) fesetattrib(11, 0);
  uint8_t setting = 0;
  ad::adprefs_1246(&setting);
  if (setting) ad::adprefs_1247(0);
  auto restore = [&] {
    if (setting) ad::adprefs_1247(setting);
    if (hidden) fesetattrib(11, hidden);
  };

  int32_t expected = t.length;
  bool first = true;
  const uint8_t separator = style == 1 ? 9 : 13;
  // Puts the separator before every paragraph but the first; false when the
  // host took less than given.
  auto separate = [&] {
    if (first) {
      first = false;
      return true;
    }
    feputchars(S, 1, &separator);
    ++S;
    ++expected;
    Read(t);
    return t.length >= expected;
  };

  if (selection) {
    // Only the selection changes: no pass ends in the chain walk or the
    // finish, which would reach the text around it.
    for (int32_t counted = 0;;) {
      if (!separate()) break;
      char* p = paragraph();
      const int32_t h = p ? ad::adnumstr_1106(p) : 0;
      const int32_t n = std::min(h, A - counted);
      if (n > 0) feputchars(S, n, p);
      if (p) DisposePtr(p);
      S += n;
      expected += n;
      Read(t);
      if (t.length < expected || counted + h >= A) break;
      counted += h + 1;
    }
    endjabbering();
    ad::adundo_4482(0);
    ad::adtext_1936(1);
    restore();
    fesetsel(S, S, 0);
    return;
  }

  for (;;) {
    const int32_t before = t.length;
    for (int k = 0; k < kParagraphsPerPass; ++k) {
      if (!separate()) break;
      char* p = paragraph();
      const int32_t h = p ? ad::adnumstr_1106(p) : 0;
      if (h > 0) feputchars(S, h, p);
      if (p) DisposePtr(p);
      Read(t);
      S += h;
      expected += h;
      if (t.length < expected) break;
    }
    DeletePlacedReturns(t, S0, &S, &t.length, &expected);
    Read(t);
    const Placed end = Query(t.box, t.length, 1);
    // A pass that added nothing would be followed by the same pass.
    if (t.length < expected || end.count == 0 || end.lastKind == kOverflow || t.length <= before) break;
  }

  endjabbering();
  Read(t);
  const Placed end = Query(t.box, t.length, 1);
  // Only generated text goes: what the story held before the fill, on
  // either side of the insertion, stays even where it does not fit.
  const int32_t stop = std::clamp(S, S0, t.length);
  int32_t at = std::clamp(end.first + end.lastStart, S0, stop);
  while (at > S0) {
    const int32_t prev = GetPrevVisCharOffset(t.text, at);
    if (prev < S0) {
      at = S0;
      break;
    }
    at = prev;
    if (!isSpace(uint8_t(ad::adgetsettext_858(t.text, at)))) break;
  }
  if (at < stop && !isSpace(uint8_t(ad::adgetsettext_858(t.text, at)))) at = GetNextVisCharOffset(t.text, at);
  at = std::clamp(at, S0, stop);
  uint8_t cursor = 0;
  ad::adcursor_433(&cursor);
  if (cursor) ad::adcursor_430(0);
  if (at < stop) ad::adgetsettext_860(t.text, at, stop, 0, 0);
  Read(t);
  fesetsel(at, at, 0);
  fesetcalc(t.box, S0, t.length - S0, t.length, 1);
  ad::adundo_4482(0);
  ad::adtext_1936(1);
  restore();
}
