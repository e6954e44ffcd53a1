// Editing: inserting and deleting text with its runs, the selection, caret
// steps, extraction and the key map.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "VEInternal.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "carbonlite/Script.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLValidate.h"

using namespace ve;

namespace {

bool TwoByte(VEHandle f) { return ((**f).flags & VEFLAG_TWOBYTE) != 0; }
// Offsets, lengths and run lengths count units, not bytes. Multiply by this only when touching the
// text handle: unit 5 of a two-byte field lies at byte 10.
long UnitBytes(VEHandle f) { return TwoByte(f) ? 2 : 1; }

// A code in the object range is not enough. It must also open a record longer than one unit, so a
// stray code of that range counts as an ordinary character.
bool IsObject(VEHandle f, long offset) {
  const uint16_t c = vecharat(f, offset);
  return c >= VECHAR_IMAGE && c <= VECHAR_BULLET && veobjectunits(f, offset) > 1;
}

}  // namespace

// Picks the style the next typed character will get. A range gives the style vegetstyle reports,
// with contMask marking the attributes it returned; a caret gives the style of one neighbouring
// character with every attribute valid.
void ve::SetTypingStyle(VEHandle f) {
  VEREC& r = **f;
  if (!(r.flags & VEFLAG_STYLED) || r.runCount == 0) {
    r.contMask = VEMASK_ALL;
    return;
  }
  if (r.selStart != r.selEnd) {
    long mask = 0;
    VESTYLEREC s;
    vegetstyle(f, &s, &mask);
    (**f).curStyle = s;
    (**f).contMask = uint32_t(mask);
    return;
  }
  long at = r.selStart;
  if (at > 0) {
    const long before = veadjustpos(f, at, -1);
    // A caret normally continues the character before it. After a control character such as a
    // return it takes the one that follows, unless the text ends there. In "ab", return, "cd", a
    // caret at 2 uses 'b' and a caret at 3 uses 'c'.
    if (at == (**f).length || vecharat(f, before) >= 32) at = before;
  }
  VESTYLEREC s;
  vegetstyleatpos(f, at, &s, nullptr, nullptr);
  (**f).curStyle = s;
  (**f).contMask = VEMASK_ALL;
}

void vebeep() {
  Globals& g = G();
  const uint32_t now = TickCount();
  // Beeps closer than 6 ticks, a tenth of a second, are dropped so a repeating key doesn't queue
  // them up. The unsigned difference survives a wrap of the tick count, and g.beeped lets the
  // first beep through whatever lastBeep holds.
  if (g.beeped && now - g.lastBeep < 6) return;
  g.beeped = true;
  g.lastBeep = now;
  SysBeep(1);
}

// After an edit at an offset: lays the field out from the line ahead of the
// edit and redraws the lines from there to the end.
static OSErr Relayout(VEHandle f, long at) {
  long first = 0, last = 0;
  const OSErr err = vecalc(f, 0, at, (**f).length, &first, &last);
  veredraw(f, first, last);
  return err;
}

// For kind 2 the count is in bytes and an odd last byte makes a unit of its own, so 5 bytes give
// 3. For other kinds each byte is one character.
long countchars(const unsigned char*, long count, short kind) { return kind == 2 ? (count + 1) / 2 : count; }

// Inserts text at an offset in three steps: convert to store units, open a gap in the text, then
// lengthen and restyle the runs. An offset outside the text, such as -1, means the start of the
// selection. *inserted receives the units added and stays 0 on an early return.
OSErr veputchars(VEHandle field, const unsigned char* data, long count, long at, short kind, Boolean useDefaultStyle,
                 long* inserted) {
  if (inserted) *inserted = 0;
  VEHandle f = Field(field);
  if (!f || count < 0 || (count > 0 && !data)) return paramErr;
  const VESTYLEREC style = useDefaultStyle ? (**f).defStyle : (**f).curStyle;
  // A protected typing style refuses the insertion without an error, so callers must look at
  // *inserted to learn whether anything went in.
  if (style.flags & VESF_PROTECTED) return noErr;
  const long n = countchars(data, count, kind);
  if (n == 0) return noErr;
  const bool two = TwoByte(f);
  const long ub = two ? 2 : 1;
  // Convert the input into units of the store, then make sure no object
  // record from outside runs past the text.
  std::vector<uint8_t> units(size_t(n * ub));
  for (long i = 0; i < n; ++i) {
    uint16_t c;
    if (kind == 2) {
      if (2 * i + 1 < count)
        std::memcpy(&c, data + 2 * i, 2);
      else
        c = data[2 * i];
    } else {
      c = data[i];
    }
    if (two) {
      std::memcpy(units.data() + 2 * i, &c, 2);
    } else {
      // A one-byte store can't hold codes above 255, so they become '?'.
      units[size_t(i)] = c > 255 ? uint8_t('?') : uint8_t(c);
    }
  }
  SanitizeObjects(units.data(), n, two);
  const long len = (**f).length;
  if (at < 0 || at > len) at = std::min<long>((**f).selStart, len);
  // The handle must grow before the tail moves up, and the text pointer is taken only afterwards
  // because resizing may move the block.
  SetHandleSize((**f).text, Size((len + n) * ub));
  if (OSErr err = MemError()) return err;
  uint8_t* p = reinterpret_cast<uint8_t*>(*(**f).text);
  std::memmove(p + (at + n) * ub, p + at * ub, size_t((len - at) * ub));
  std::memcpy(p + at * ub, units.data(), units.size());
  VEREC& r = **f;
  r.length = int32_t(len + n);
  // Ends at or past the insertion point move with the text, so a caret exactly there ends up after
  // the new characters.
  if (r.selStart >= at) r.selStart = int32_t(r.selStart + n);
  if (r.selEnd >= at) r.selEnd = int32_t(r.selEnd + n);
  if (r.runs) {
    // A field with a run table but no runs gets a first run of length 0, which the loop below then
    // lengthens.
    if (r.runCount == 0) {
      long index = 0;
      VESTYLEREC s = style;
      if (OSErr err = veaddstyle(&s, &index)) return err;
      SetHandleSize(r.runs, sizeof(VERUNREC));
      if (OSErr err = MemError()) return err;
      Runs(f)[0] = VERUNREC{0, int16_t(index), 0};
      (**f).runCount = 1;
    }
    // The run that contains or ends at the offset absorbs the new units, then vesetstylerange
    // gives them their own style. With runs of 3 and 4 and 2 units inserted at 3, the lengths
    // become 5 and 4 and [3, 5) is restyled. Lengths must cover the new text before that call.
    long pos = 0;
    for (long i = 0; i < (**f).runCount; ++i) {
      pos += Runs(f)[i].length;
      if (pos >= at || i == (**f).runCount - 1) {
        Runs(f)[i].length = int32_t(Runs(f)[i].length + n);
        break;
      }
    }
    VESTYLEREC s = style;
    if (OSErr err = vesetstylerange(f, &s, VEMASK_ALL | VEMASK_NORECALC, at, at + n)) return err;
  }
  (**f).goalX = -1;
  (**f).affinity = (**f).length == (**f).selEnd ? 1 : 0;
  (**f).state |= VESTAT_CONTENTMOD;
  if (inserted) *inserted = n;
  // A hidden field isn't laid out here; its line count is just reset.
  if (!((**f).flags & VEFLAG_VISIBLE)) {
    (**f).lineCount = 0;
    return noErr;
  }
  return Relayout(f, at);
}

// Removes [from, to) whatever its style, protected text included; vedeleterangeex is the variant
// that spares it. Ends are clamped to the text, and a reversed range becomes empty and does
// nothing.
OSErr vedeleterange(VEHandle field, long from, long to) {
  VEHandle f = Field(field);
  if (!f) return paramErr;
  const long len = (**f).length, ub = UnitBytes(f);
  from = std::clamp(from, 0L, len);
  to = std::clamp(to, from, len);
  if (from == to) return noErr;
  // Offsets past the range move down by its length and those inside fall to its start. Deleting
  // [2, 5) turns 7 into 4 and 3 into 2, and leaves 1 alone.
  auto adjust = [&](int32_t& o) {
    if (o >= to) o = int32_t(o - (to - from));
    else if (o > from) o = int32_t(from);
  };
  adjust((**f).selStart);
  adjust((**f).selEnd);
  uint8_t* p = reinterpret_cast<uint8_t*>(*(**f).text);
  // The tail has to move down before the handle shrinks, since shrinking cuts off the end of the
  // block.
  std::memmove(p + from * ub, p + to * ub, size_t((len - to) * ub));
  SetHandleSize((**f).text, Size((len - (to - from)) * ub));
  (**f).length = int32_t(len - (to - from));
  (**f).goalX = -1;
  (**f).state |= VESTAT_CONTENTMOD;
  if ((**f).runs && (**f).runCount > 0) {
    VESTYLEREC s;
    // Read while the runs still cover the removed text, so that typing after the deletion
    // continues in the style of its first character.
    vegetstyleatpos(f, from, &s, nullptr, nullptr);
    (**f).curStyle = s;
    (**f).contMask = VEMASK_ALL;
    long pos = 0;
    for (long i = 0; i < (**f).runCount; ++i) {
      VERUNREC& run = Runs(f)[i];
      // Each run loses its overlap with the range, measured in offsets from before the deletion,
      // which is why pos advances by the old length. Runs of 4 and 4 with [2, 6) removed become 2
      // and 2.
      const long a = std::max(pos, from), b = std::min(pos + long(run.length), to);
      pos += run.length;
      if (b > a) run.length -= int32_t(b - a);
    }
    MergeRuns(f);
  }
  return Relayout(f, from);
}

// Deletes the range except for runs with a protected style. Returns false if the field is invalid
// or everything in the range is protected; an empty range counts as success.
Boolean vedeleterangeex(VEHandle field, long from, long to) {
  VEHandle f = Field(field);
  if (!f) return false;
  const long len = (**f).length;
  from = std::clamp(from, 0L, len);
  to = std::clamp(to, from, len);
  if (!((**f).flags & VEFLAG_STYLED) || (**f).runCount == 0) {
    vedeleterange(f, from, to);
    return true;
  }
  struct Piece {
    long a, b;
    bool prot;
  };
  // The pieces are collected first because vedeleterange changes the run table as it goes.
  std::vector<Piece> pieces;
  long pos = 0;
  for (long i = 0; i < (**f).runCount; ++i) {
    const VERUNREC run = Runs(f)[i];
    const long a = std::max(pos, from), b = std::min(pos + long(run.length), to);
    if (b > a) pieces.push_back({a, b, (Styles()[run.style].style.flags & VESF_PROTECTED) != 0});
    pos += run.length;
  }
  bool any = false;
  // Working from the back keeps the offsets of earlier pieces valid. With [0, 4) plain, [4, 6)
  // protected and [6, 9) plain, the last piece goes first, then the first, and two units remain.
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (it->prot) continue;
    any = true;
    vedeleterange(f, it->a, it->b);
  }
  return any || pieces.empty();
}

void vedelete(VEHandle field) {
  VEHandle f = Field(field);
  if (f) vedeleterangeex(f, (**f).selStart, (**f).selEnd);
}

void veclearall(VEHandle field) {
  VEHandle f = Field(field);
  if (!f) return;
  (**f).selStart = 0;
  (**f).selEnd = (**f).length;
  // Goes straight to vedeleterange, so protected text is cleared too. The default style is set
  // afterwards because the deletion sets curStyle itself.
  vedeleterange(f, 0, (**f).length);
  (**f).curStyle = (**f).defStyle;
}

OSErr vereplacechars(VEHandle field, const unsigned char* data, long count, short kind) {
  VEHandle f = Field(field);
  if (!f) return paramErr;
  // The deletion collapses the selection to its start and makes the style of the first removed
  // character current, so the new text lands there in that style.
  if (OSErr err = vedeleterange(f, (**f).selStart, (**f).selEnd)) return err;
  return veputchars(f, data, count, (**f).selStart, kind, false, nullptr);
}

OSErr vesettext(VEHandle field, const unsigned char* data, long count, short kind) {
  VEHandle f = Field(field);
  if (!f) return paramErr;
  veclearall(f);
  const OSErr err = veputchars(f, data, count, 0, kind, false, nullptr);
  (**f).lineCount = 0;
  // Runs even when the insertion failed, so the lines match whatever text the field now holds; the
  // insertion's error is still returned.
  verecalc(f);
  return err;
}

// Sets the selection and redraws only what changed. It also resets goalX and the typing style, so
// a caller that wants to keep either must restore it after the call.
void vesetselect(VEHandle field, long from, long to, short affinity) {
  Globals& g = G();
  VEHandle f = Field(field);
  if (!f) return;
  const long len = (**f).length;
  // Any end outside the text means the end of the text, so (0, -1) selects everything.
  if (from < 0 || from > len) from = len;
  if (to < 0 || to > len) to = len;
  if (from > to) std::swap(from, to);
  const long s0 = (**f).selStart, e0 = (**f).selEnd;
  const uint8_t a0 = (**f).affinity;
  uint8_t aff;
  if (from != to || to == len) {
    aff = 1;
  } else if (affinity & 0x8000) {
    long line = 0, inLine = 0;
    vefindline(f, to, 1, &line, &inLine);
    aff = inLine == 0 ? 0 : 1;
  } else {
    aff = uint8_t(affinity & 1);
  }
  const bool changed = s0 != from || e0 != to || (from == to && a0 != aff);
  const bool shows = changed && (**f).port && ((**f).flags & VEFLAG_VISIBLE) &&
                     (g.current == f || ((**f).flags & VEFLAG_KEEPSELECTION));
  // Growing [2, 5) to [2, 9) redraws only 5 to 9.
  if (shows && s0 != e0 && from != to && (s0 == from || e0 == to)) {
    // Two ranges sharing an end: invert only their difference.
    (**f).selStart = int32_t(from);
    (**f).selEnd = int32_t(to);
    (**f).affinity = aff;
    if (s0 == from)
      vedrawselrange(f, std::min<long>(e0, to), std::max<long>(e0, to), 1, 1);
    else
      vedrawselrange(f, std::min<long>(s0, from), std::max<long>(s0, from), 0, 0);
  } else {
    // vedrawsel takes no range and works from the stored selection, so it must run once before the
    // ends change and once after.
    if (shows) vedrawsel(f);
    (**f).selStart = int32_t(from);
    (**f).selEnd = int32_t(to);
    (**f).affinity = aff;
    if (shows) {
      g.caretShown = true;
      vedrawsel(f);
    }
  }
  (**f).goalX = -1;
  SetTypingStyle(f);
}

namespace {

// The edit item's run [start, end) in edit-item mode.
bool EditItemRange(VEHandle f, long* start, long* end) {
  Globals& g = G();
  if (!g.editItem) return false;
  VESTYLEREC s;
  vegetstyleatpos(f, g.editStart, &s, start, end);
  // If the style at editStart isn't an edit item, the range is empty at that point, which pins the
  // caret there.
  if (!(s.flags & VESF_EDITITEM)) *start = *end = g.editStart;
  return true;
}

}  // namespace

// Moves one caret step forward or back, treating an object record as one character. An unchanged
// result means the step isn't possible, at an end of the text or because it would leave the edit
// item.
long veadjustpos(VEHandle field, long offset, short direction) {
  VEHandle f = Field(field);
  if (!f) return offset;
  const long len = (**f).length;
  long itemStart = 0, itemEnd = 0;
  const bool item = EditItemRange(f, &itemStart, &itemEnd);
  if (direction > 0) {
    const long next = std::min(len, offset + veobjectunits(f, offset));
    return item && (next > itemEnd || offset < itemStart) ? offset : next;
  }
  if (offset <= 0) return 0;
  if (item) {
    if (offset <= itemStart || offset > itemEnd) return offset;
    // Notes that the step reaches the item's first position; XmlAccepts compares against this to
    // require a name-start character there.
    if (offset - 1 == itemStart) G().lastEditRun = itemStart;
  }
  // The character before offset: walk object boundaries from the line start.
  long line = 0;
  vefindline(f, offset, 0, &line, nullptr);
  long start = 0, end = 0;
  vegetlineends(f, line, &start, &end);
  // The offset begins its line, so the character before it belongs to the previous line.
  if (start >= offset) {
    vegetlineends(f, line - 1, &start, &end);
  }
  long prev = start;
  // Records can only be measured from their first unit, hence the walk forwards. With a 4-unit
  // object at 3, stepping back from 7 visits 0, 1, 2, 3 and returns 3.
  for (long i = start; i < offset; i += veobjectunits(f, i)) prev = i;
  if (((**f).flags & VEFLAG_STYLED) && (**f).runCount > 0) {
    VESTYLEREC s;
    long rs = 0, re = 0;
    vegetstyleatpos(f, prev, &s, &rs, &re);
    // An atomic run is crossed whole. For a run [10, 15) and offset 15, prev is 14; the repeated
    // call from 11 gives 10, where the run starts, and the recursion ends.
    if ((uint16_t(s.face) & VEFACE_ATOMIC) == VEFACE_ATOMIC && rs < prev) return veadjustpos(f, rs + 1, -1);
  }
  return prev;
}

void vesetwordselect(VEHandle field, long a, long b, short affinity) {
  VEHandle f = Field(field);
  if (!f) return;
  const long len = (**f).length;
  long line = 0, inLine = 0;
  vefindline(f, b, affinity, &line, &inLine);
  // When b is both the end of the found line and the start of the next, step back so the selection
  // stays on the found line.
  if (b > 0 && line + 1 < (**f).lineCount && velines(f)[line + 1].start == b) --b;
  a = std::min(a, b);
  // Two-byte text isn't split into words; an empty range just grows by one unit.
  if (TwoByte(f)) {
    if (a == b) b = std::min(len, b + 1);
    vesetselect(f, a, b, 1);
    return;
  }
  const bool lf = ((**f).flags & VEFLAG_LFBREAKS) != 0;
  auto space = [](uint16_t c) { return c == 9 || c == 32 || c == 0xCA; };
  auto sep = [&](uint16_t c) { return space(c) || c == 13 || (lf && c == 10); };
  // The word is taken with its trailing spaces. In "one two  three" both 5, inside "two", and 8,
  // on the second space after it, give [4, 9).
  long s = a;
  if (s < len && sep(vecharat(f, s)) && !space(vecharat(f, s))) {
    // a itself is a separator other than a space
  } else {
    while (s > 0 && space(vecharat(f, s - 1))) --s;
    while (s > 0 && !sep(vecharat(f, s - 1))) --s;
  }
  long e = b;
  while (e < len && !sep(vecharat(f, e))) ++e;
  while (e < len && space(vecharat(f, e))) ++e;
  // Nothing was gathered, as when a and b sit on a return, so that one character is selected; the
  // clamp below covers the end of the text.
  if (s == e) e = s + 1;
  vesetselect(f, s, std::min(e, len), 1);
}

// Copies text out without objects or most control characters. *count holds the capacity on entry
// and the amount written on return; with a null buffer it returns the size needed. For kind 2 it
// counts units, so the buffer needs two bytes for each, whereas veputchars takes bytes.
void vegetchars(VEHandle field, long from, long to, short kind, unsigned char* buffer, long* count) {
  VEHandle f = Field(field);
  const long capacity = count ? *count : 0;
  long written = 0;
  if (!f) {
    if (count) *count = 0;
    return;
  }
  const long len = (**f).length;
  from = std::clamp(from, 0L, len);
  to = std::clamp(to, from, len);
  for (long i = from; i < to; i += veobjectunits(f, i)) {
    if (IsObject(f, i)) continue;
    const uint16_t c = vecharat(f, i);
    if (c < 32 && c != 0 && c != 9 && c != 10 && c != 11 && c != 12 && c != 13) continue;
    const long need = (kind == 1 && c > 255) ? 2 : 1;
    // Stops before a character that doesn't fit whole, so a two-byte character is never cut in
    // half.
    if (buffer && written + need > capacity) break;
    if (buffer) {
      if (kind == 2) {
        std::memcpy(buffer + 2 * written, &c, 2);
      } else if (kind == 1 && c > 255) {
        buffer[written] = uint8_t(c >> 8);
        buffer[written + 1] = uint8_t(c);
      } else {
        buffer[written] = c > 255 ? uint8_t('?') : uint8_t(c);
      }
    }
    written += need;
  }
  if (count) *count = written;
}

namespace {

// Decides whether a character may be typed at this offset under the field's validation flags. With
// neither name flag set everything passes, and VEXML_NAME takes precedence over VEXML_NAMECHAR.
bool XmlAccepts(VEHandle f, long at, uint16_t c) {
  const uint32_t v = (**f).xmlValidation;
  const char16_t ch = char16_t(c);
  if (v & VEXML_NAME) {
    if (c == 32 && (v & VEXML_SPACE)) return true;
    if ((v & VEXML_WHITESPACE) && XMLValidate::isPlatS(ch)) return true;
    // A name-start character is required at the start of the text, at the start of the edit item
    // and after white space, since each begins a new name. Elsewhere the wider name-character test
    // applies.
    if (at == 0) return XMLValidate::isPlatNameStart(ch);
    if (G().editItem && at == G().lastEditRun) return XMLValidate::isPlatNameStart(ch);
    if (XMLValidate::isPlatS(char16_t(vecharat(f, at - 1)))) return XMLValidate::isPlatNameStart(ch);
    return XMLValidate::isPlatNameChar(ch);
  }
  if (v & VEXML_NAMECHAR) {
    if (c == 32 && (v & VEXML_SPACE)) return true;
    if ((v & VEXML_WHITESPACE) && XMLValidate::isPlatS(ch)) return true;
    return XMLValidate::isPlatNameChar(ch);
  }
  return true;
}

}  // namespace

namespace {

// Tab: the next (or previous) field of the port that can take typing.
bool TabToField(VEHandle f, bool back) {
  const uint32_t need = VEFLAG_VISIBLE | VEFLAG_MODIFIABLE | VEFLAG_ENABLED;
  std::vector<VEHandle> list;
  for (VEHandle o : G().fields)
    if ((**o).port == (**f).port) list.push_back(o);
  const auto at = std::find(list.begin(), list.end(), f);
  if (at == list.end()) return false;
  const size_t n = list.size(), i0 = size_t(at - list.begin());
  for (size_t k = 1; k < n; ++k) {
    // Walks the port's fields in a circle, leaving out the starting one. Adding n keeps the
    // unsigned index from going below zero: with 4 fields, going back from 0 gives 3.
    VEHandle o = list[back ? (i0 + n - k) % n : (i0 + k) % n];
    if (((**o).flags & need) != need) continue;
    vesetcurrentfield(o);
    vesetselect(o, 0, (**o).length, 1);
    UpdateWindow(o);
    return true;
  }
  return false;
}

void ClearEmptyItem(VEHandle f) {
  if (!G().editItem) return;
  if (VEdit* owner = Owner(f)) owner->SetEditItemEmpty(false);
}

// In edit-item mode the placeholder text goes before the caret moves.
void DropPlaceholder(VEHandle f) {
  Globals& g = G();
  VEdit* owner = Owner(f);
  if (!g.editItem || !owner || !owner->GetEditItemEmpty()) return;
  VESTYLEREC s;
  long rs = 0, re = 0;
  vegetstyleatpos(f, g.editStart, &s, &rs, &re);
  if (s.flags & VESF_EDITITEM) {
    (**f).curStyle = s;
    vedeleterange(f, rs, re);
    vesetselect(f, rs, rs, 1);
  }
  owner->SetEditItemEmpty(false);
}

}  // namespace

// Completes a two-byte character from the next queued key. Returns first byte << 8 | second, so
// 0x82 and 0xA0 give 0x82A0, or '?' if no fitting second byte is waiting.
uint16_t veprocess2byteinput(uint8_t firstByte, short script, short* byteType) {
  EventRecord next;
  if (byteType) *byteType = smSingleByte;
  // EventAvail only peeks. The key is taken off the queue once it proves to be a last byte;
  // otherwise it stays and is handled as a keystroke of its own.
  if (!EventAvail(keyDownMask | autoKeyMask, &next)) return '?';
  const char pair[2] = {char(firstByte), char(next.message & 0xFF)};
  const short type = CharacterByteType(pair, 1, script);
  if (type != smLastByte) return '?';
  GetNextEvent(keyDownMask | autoKeyMask, &next);
  if (byteType) *byteType = type;
  return uint16_t(firstByte << 8 | uint8_t(pair[1]));
}

void vekey(EventRecord* event, Boolean* handled) {
  Globals& g = G();
  *handled = false;
  VEHandle f = g.current;
  if (!f || !event) return;
  ObscureCursor();
  uint16_t c = uint16_t(event->message & 0xFF);
  const bool shift = (event->modifiers & shiftKey) != 0;
  const ScriptCode keyScript = ScriptCode(GetScriptManagerVariable(smKeyScript));
  if (c >= 32 && (keyScript == smJapanese || keyScript == smTradChinese || keyScript == smKorean ||
                  keyScript == smSimpChinese)) {
    const char b = char(c);
    const short type = CharacterByteType(&b, 0, keyScript);
    if (type == smFirstByte)
      c = veprocess2byteinput(uint8_t(c), keyScript, nullptr);
    else if (type == smLastByte || type == smMiddleByte)
      c = '?';
  }
  // A wide character in a one-byte field either becomes '?', when the font is Roman, or converts
  // the whole field to two-byte storage.
  if (c > 255 && !((**f).flags & VEFLAG_TWOBYTE)) {
    int16_t font = (**f).curStyle.font;
    if (font < 0)
      if (VEdit* owner = Owner(f)) font = owner->GetDefaultFont();
    if (FontToScript(font) == smRoman)
      c = '?';
    else
      veconvertto2byte(f);
  }
  // Read after the possible conversion above, because the insertion below checks the two-byte flag
  // in this copy.
  const uint32_t flags = (**f).flags;
  if (c == 9 && !(flags & VEFLAG_TABINSERTS)) {
    *handled = TabToField(f, shift);
    return;
  }
  // Scrolling keys come before the editable test, so they also work in fields that can't be
  // edited.
  if (c == 1 || c == 4 || c == 11 || c == 12) {
    *handled = vescrollkeys(f, short(c));
    return;
  }
  if (!(flags & VEFLAG_EDITABLE)) return;
  const bool typable = (c >= 32 && c != 127) || (c == 9 && (flags & VEFLAG_TABINSERTS)) || c == 3 ||
                       (c == 13 && !(flags & VEFLAG_SINGLELINE)) || (c == 10 && (flags & VEFLAG_LFBREAKS));
  if (typable) {
    if (event->modifiers & cmdKey) return;
    *handled = true;
    long s = (**f).selStart, e = (**f).selEnd;
    if (e > s) {
      const uint16_t last = vecharat(f, e - 1);
      // A return that ends the selection is kept: typing x over "abc" plus return leaves "x" plus
      // return. If the return is all that's selected, nothing is deleted and x goes in front of
      // it.
      if (last == 13 || (last == 10 && (flags & VEFLAG_LFBREAKS))) --e;
      if (e > s) {
        vedeleterangeex(f, s, e);
        ClearEmptyItem(f);
      }
      (**f).selEnd = (**f).selStart;
    }
    if (c == 3) c = 13;
    // Checked after the deletion, so the test sees the neighbour the character will really have.
    if (!XmlAccepts(f, (**f).selStart, c)) return;
    long inserted = 0;
    if (c > 255 && (flags & VEFLAG_TWOBYTE)) {
      unsigned char unit[2];
      std::memcpy(unit, &c, 2);
      veputchars(f, unit, 2, (**f).selStart, 2, false, &inserted);
    } else {
      const unsigned char ch = c > 255 ? uint8_t('*') : uint8_t(c);
      veputchars(f, &ch, 1, (**f).selStart, 0, false, &inserted);
    }
    if (inserted) ClearEmptyItem(f);
    SetTypingStyle(f);
    veshowsel(f, 0);
    return;
  }
  if (c == 8 && shift) c = 127;
  const long len = (**f).length;
  long s = (**f).selStart, e = (**f).selEnd;
  switch (c) {
    case 8:
    case 27:
      *handled = true;
      if (!(flags & VEFLAG_MODIFIABLE)) return vebeep();
      if (s != e) {
        vedeleterangeex(f, s, e);
        ClearEmptyItem(f);
      } else if (c == 27 || s == 0) {
        vebeep();
      } else {
        // Stepping with veadjustpos removes an object or atomic run as a whole. At the start of an
        // edit item the step returns s and the range is empty.
        vedeleterangeex(f, veadjustpos(f, s, -1), s);
        ClearEmptyItem(f);
      }
      SetTypingStyle(f);
      veshowsel(f, 0);
      return;
    case 127:
      *handled = true;
      if (!(flags & VEFLAG_MODIFIABLE)) return vebeep();
      if (s != e) {
        vedeleterangeex(f, s, e);
        ClearEmptyItem(f);
      } else if (s < len) {
        vedeleterangeex(f, s, veadjustpos(f, s, 1));
        ClearEmptyItem(f);
      }
      SetTypingStyle(f);
      veshowsel(f, 0);
      return;
    case 28:
    case 29: {
      *handled = true;
      if (flags & VEFLAG_LIST) return;
      DropPlaceholder(f);
      // Dropping the placeholder may have changed the text and the selection, so both ends and the
      // length are read again.
      s = (**f).selStart;
      e = (**f).selEnd;
      const long n = (**f).length;
      const bool left = c == 28;
      if (!shift) {
        // A plain arrow with a range selected only collapses it to that side.
        if (s != e) {
          vesetselect(f, left ? s : e, left ? s : e, 1);
        } else if (left ? s == 0 : s == n) {
          vebeep();
        } else {
          const long to = veadjustpos(f, s, left ? -1 : 1);
          vesetselect(f, to, to, 0x8000);
        }
      } else {
        // anchorAtEnd tells which end stays put. From a caret at 3, Shift-Left selects [2, 3) with
        // the end fixed, and Shift-Right then moves the start back to 3.
        const bool anchoredEnd = (**f).anchorAtEnd != 0;
        if (left) {
          if (s == e || anchoredEnd) {
            if (s == 0) return vebeep();
            vesetselect(f, veadjustpos(f, s, -1), e, 1);
            (**f).anchorAtEnd = 1;
          } else {
            vesetselect(f, s, veadjustpos(f, e, -1), 1);
          }
        } else {
          if (s != e && anchoredEnd) {
            vesetselect(f, veadjustpos(f, s, 1), e, 1);
          } else {
            if (e == n) return vebeep();
            vesetselect(f, s, veadjustpos(f, e, 1), 1);
            (**f).anchorAtEnd = 0;
          }
        }
      }
      veshowsel(f, 0);
      return;
    }
    case 30:
    case 31: {
      *handled = true;
      if (g.editItem) return;
      const bool up = c == 30;
      // The horizontal goal is saved because vesetselect resets it. Restoring it after each move
      // keeps a run of up and down steps in the same column across short lines; -1 means none is
      // set yet, so the one from venewlinepos is kept.
      const int16_t goal = (**f).goalX;
      if (shift) {
        // The active end moves a line; the ends swap when they cross.
        const bool startActive = s != e && (**f).anchorAtEnd;
        long off = startActive ? s : e;
        if (up ? off == 0 : off == len) return vebeep();
        short aff = short(startActive ? 0 : 1);
        venewlinepos(f, &off, &aff, up ? -1 : 1);
        const int16_t kept = (**f).goalX;
        long a = startActive ? off : s, b = startActive ? e : off;
        bool anchorEnd = startActive;
        // With [5, 8) anchored at 5, Shift-Up taking the end from 8 to 2 gives [2, 5), now
        // anchored at its end.
        if (a > b) {
          std::swap(a, b);
          anchorEnd = up;
        } else if (s == e) {
          anchorEnd = up;
        }
        vesetselect(f, a, b, aff);
        (**f).anchorAtEnd = anchorEnd ? 1 : 0;
        (**f).goalX = goal == -1 ? kept : goal;
        veshowsel(f, 0);
        return;
      }
      if (s != e) {
        vesetselect(f, up ? s : e, up ? s : e, 1);
        veshowsel(f, 0);
        return;
      }
      long line = 0;
      vefindline(f, s, (**f).affinity, &line, nullptr);
      if (up ? (s == 0 || line == 0) : (s == len || line >= (**f).lineCount - 1)) return vebeep();
      long off = s;
      short aff = (**f).affinity;
      venewlinepos(f, &off, &aff, up ? -1 : 1);
      const int16_t kept = (**f).goalX;
      vesetselect(f, off, off, aff);
      (**f).goalX = goal == -1 ? kept : goal;
      veshowsel(f, 0);
      return;
    }
    // Only single-line fields get here, as other editable fields insert the return above. The key
    // is swallowed.
    case 13:
      if (flags & VEFLAG_SINGLELINE) *handled = true;
      return;
    default:
      return;
  }
}
