// The engine's records: the field list, the shared style list with its
// reference counts, style runs, embedded objects and field creation.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VEInternal.h"
#include "glue/HostFunctions.h"

namespace ve {

Globals& G() {
  // Built on the first call, so the state is ready for whichever caller comes first, whatever the
  // order of static initialisation.
  static Globals g;
  return g;
}

// The offset must be that of an object code; nothing here checks it. The record follows the code
// and begins with its own size in bytes, which counts these two bytes too. For offset 3 it starts
// at byte 4, or at byte 8 in two-byte text. The size can lie at an odd address, hence memcpy.
int ObjectRecordSize(VEHandle f, long offset) {
  const VEREC& r = **f;
  const long bytes = (r.flags & VEFLAG_TWOBYTE) ? (offset + 1) * 2 : offset + 1;
  int16_t size = 0;
  std::memcpy(&size, *r.text + bytes, 2);
  return size;
}

// Images and swatches have a least size, the others an exact one. Each accepted size is positive,
// so a negative or zero size is refused and a scan that skips by size moves forward.
bool SizeFitsKind(uint16_t code, long size) {
  switch (code) {
    case VECHAR_IMAGE: return size >= 24;
    case VECHAR_BR: return size == 4;
    case VECHAR_HR: return size == 10;
    case VECHAR_SWATCH: return size >= 32;
    case VECHAR_PLUGIN: return size == 6;
    case VECHAR_ANCHOR: return size == 3;
    case VECHAR_BULLET: return size == 8;
    default: return false;
  }
}

// Text from outside may hold object codes whose record would run past the
// text or has a size its kind never has: such a code is stored as '?'.
void SanitizeObjects(void* text, long units, bool twoByte) {
  auto* b = static_cast<uint8_t*>(text);
  auto* w = static_cast<uint16_t*>(text);
  for (long i = 0; i < units;) {
    const uint16_t c = twoByte ? w[i] : b[i];
    if (c < VECHAR_IMAGE || c > VECHAR_BULLET) {
      ++i;
      continue;
    }
    // The bytes left after the code itself. In one-byte text of 5 units with a break at index 1, 3
    // bytes remain, too few for its record of 4, so the code becomes '?'. The units after a
    // replaced code are then scanned as ordinary text.
    const long recordBytes = twoByte ? (units - i - 1) * 2 : units - i - 1;
    int16_t size = 0;
    if (recordBytes >= 2) std::memcpy(&size, twoByte ? static_cast<void*>(w + i + 1) : b + i + 1, 2);
    if (recordBytes < 2 || size > recordBytes || !SizeFitsKind(c, size)) {
      if (twoByte)
        w[i] = '?';
      else
        b[i] = '?';
      ++i;
      continue;
    }
    // A two-byte record takes whole units: an anchor's 3 bytes fill 2, so the scan moves on by 3
    // with the code.
    i += 1 + (twoByte ? (size + 1) / 2 : size);
  }
}

// Null means a field without styles. The pointer goes into a relocatable block, so fetch it again
// after a call that may resize the handle or move memory. Styles() has the same limit.
VERUNREC* Runs(VEHandle f) { return (**f).runs ? reinterpret_cast<VERUNREC*>(*(**f).runs) : nullptr; }

VESTYLEENTRY* Styles() { return G().styles ? reinterpret_cast<VESTYLEENTRY*>(*G().styles) : nullptr; }

// Still null when no field is current, so callers that may meet that case have to test the answer.
VEHandle Field(VEHandle f) { return f ? f : G().current; }

// A field with VEFLAG_KEEPSTYLES gives up no references here. For others the call may remove the
// style and renumber the indexes in the runs, so an index read earlier can be stale.
void Release(VEHandle f, int16_t index) {
  if (!((**f).flags & VEFLAG_KEEPSTYLES)) vedeletestyle(index);
}

// Neighbouring runs with one style become one; empty runs go.
void MergeRuns(VEHandle f) {
  // Compacts in place, with n as the write position. Runs of 5 in style A, 0 in B and 3 in A end
  // as one run of 8 in A. runCount keeps its old value until the loop is done, so that a
  // renumbering by vedeletestyle also reaches the runs not yet moved.
  VEREC& r = **f;
  if (!r.runs) return;
  VERUNREC* runs = Runs(f);
  long n = 0;
  for (long i = 0; i < r.runCount; ++i) {
    if (runs[i].length == 0) {
      Release(f, runs[i].style);
      runs = Runs(f);
      continue;
    }
    if (n > 0 && runs[n - 1].style == runs[i].style) {
      runs[n - 1].length += runs[i].length;
      // Two runs held two references and one run remains. The test keeps the count from reaching
      // zero while the merged run still uses the entry.
      if (Styles()[runs[i].style].refs > 1) --Styles()[runs[i].style].refs;
      continue;
    }
    runs[n++] = runs[i];
  }
  r.runCount = int32_t(n);
  SetHandleSize(r.runs, Size(n * sizeof(VERUNREC)));
}

// Splits the run holding offset strictly inside it; answers the error.
OSErr SplitAt(VEHandle f, long offset) {
  VEREC& r = **f;
  long pos = 0;
  for (long i = 0; i < r.runCount; ++i) {
    const long len = Runs(f)[i].length;
    if (offset > pos && offset < pos + len) {
      // The handle grows before a run or the count changes, so a failure leaves the runs as they
      // were.
      SetHandleSize(r.runs, Size((r.runCount + 1) * sizeof(VERUNREC)));
      if (OSErr err = MemError()) return err;
      VERUNREC* runs = Runs(f);
      std::memmove(runs + i + 1, runs + i, size_t(r.runCount - i) * sizeof(VERUNREC));
      runs[i].length = int32_t(offset - pos);
      runs[i + 1].length = int32_t(len - (offset - pos));
      ++(**f).runCount;
      // Both halves name the same style, and each run holds a reference of its own.
      ++Styles()[runs[i].style].refs;
      return noErr;
    }
    pos += len;
  }
  return noErr;
}

void Changed(VEHandle f) {
  (**f).lineCount = 0;
  verecalc(f);
}

}  // namespace ve

using namespace ve;

uint8_t fixedtouint8(Fixed value) {
  // Rounds a 16.16 value to the nearest whole number and clamps it: 12.5 gives 13, 300 gives 255,
  // -3 gives 0. The sum is made in 64 bits so that adding the half can't overflow.
  const int64_t v = (int64_t(value) + 0x8000) >> 16;
  return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v);
}

void advestylerec2vestylerec(const advestylerec* in, VESTYLEREC* out) {
  // The whole record is zeroed first, including any padding, because veaddstyle matches styles
  // over the full size of the record.
  std::memset(out, 0, sizeof *out);
  auto i16 = [&](int at) {
    int16_t v;
    std::memcpy(&v, in->bytes + at, 2);
    return v;
  };
  auto fx = [&](int at) {
    Fixed v;
    std::memcpy(&v, in->bytes + at, 4);
    return v;
  };
  out->font = i16(0);
  out->face = i16(2);
  out->size = fixedtouint8(fx(4));
  out->firstIndent = fixedtouint8(fx(16));
  out->leftIndent = fixedtouint8(fx(20));
  out->rightIndent = fixedtouint8(fx(24));
  out->leading = fixedtouint8(fx(28));
  // Colours keep the high byte of each 16-bit part: 0x8040 becomes 0x80.
  out->red = uint8_t(uint16_t(i16(48)) >> 8);
  out->green = uint8_t(uint16_t(i16(50)) >> 8);
  out->blue = uint8_t(uint16_t(i16(52)) >> 8);
  out->linkId = i16(54);
  std::memcpy(&out->flags, in->bytes + 56, 4);
}

OSErr veinit(VESTYLEREC* style) {
  Globals& g = G();
  // A second call changes nothing and ignores its style until vedeinit has run.
  if (g.inited) return noErr;
  // The table may be left from an earlier session, since vedeinit doesn't free it; vefreestyles
  // does.
  if (!g.styles) {
    g.styles = NewHandleClear(Size(128 * sizeof(VESTYLEENTRY)));
    if (!g.styles) return MemError();
    g.maxStyles = 128;
    g.numStyles = 0;
  }
  g.cache = reinterpret_cast<CacheEntry*>(NewPtrClear(Size(8 * sizeof(CacheEntry))));
  if (!g.cache) {
    // The error is read before the clean-up, whose own memory calls could replace it.
    const OSErr err = MemError();
    vedeinit();
    return err;
  }
  for (int i = 0; i < 8; ++i) g.order[i] = uint8_t(i);
  if (style) {
    g.defStyle = *style;
  } else {
    std::memset(&g.defStyle, 0, sizeof g.defStyle);
    g.defStyle.font = ad::addialog_483();
    g.defStyle.size = 10;
    g.defStyle.linkId = -1;
  }
  g.linkFace = 0;
  g.link = g.active = g.visited = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  g.passwordChar = '*';
  g.beeped = false;
  g.inited = true;
  return noErr;
}

void vedeinit() {
  Globals& g = G();
  // DisposeOne takes the field out of the list, which is what ends this loop. The fields go while
  // the style table still exists, as their runs give back their references to it.
  while (!g.fields.empty()) {
    VEHandle f = g.fields.back();
    vedispose(&f);
  }
  g.fields.clear();
  if (g.cache) DisposePtr(reinterpret_cast<Ptr>(g.cache));
  g.cache = nullptr;
  // The measuring state points into the cache: a field made later with the
  // same font, face and size would measure with the freed entry.
  g.entry = nullptr;
  g.font = -32768;
  g.face = -1;
  g.size = -1;
  g.current = nullptr;
  g.inited = false;
}

// Call this only when no field with runs is left: runs hold indexes into this table, and Styles()
// answers null afterwards.
void vefreestyles() {
  Globals& g = G();
  if (g.styles) DisposeHandle(g.styles);
  g.styles = nullptr;
  g.numStyles = g.maxStyles = 0;
}

VEHandle vecurrentfield() { return G().current; }
long vecountfields() { return long(G().fields.size()); }

OSErr venew(VEHandle* out, Rect* view, Rect* dest, short wrapWidth, RGBColor* back, long flags, VESTYLEREC* style,
            long refcon) {
  *out = nullptr;
  Globals& g = G();
  auto f = reinterpret_cast<VEHandle>(NewHandleClear(sizeof(VEREC)));
  if (!f) return MemError();
  // The field joins the list at once, so the failure paths below can use vedispose, which removes
  // it again. vedeletestyle also renumbers runs only for fields in this list.
  g.fields.push_back(f);
  VEREC& r = **f;
  r.flags = uint32_t(flags);
  r.refcon = int32_t(refcon);
  r.view = *view;
  r.dest = dest ? *dest : *view;
  r.linkColor = g.link;
  r.activeLinkColor = g.active;
  r.visitedLinkColor = g.visited;
  r.linkFace = g.linkFace;
  r.blend = 0x10000;
  r.tabWidth = 36;
  r.goalX = -1;
  // A wrap width of 0 means the width of the view.
  r.wrapWidth = wrapWidth ? wrapWidth : int16_t(view->right - view->left);
  if (back)
    r.back = *back;
  else
    r.flags |= VEFLAG_NOBACK;
  r.defStyle = r.curStyle = style ? *style : g.defStyle;
  r.contMask = VEMASK_ALL;
  // The field belongs to the port that is current at creation; vewhichfield matches windows
  // against it.
  GetPort(&r.port);
  // NewHandle may move the record, so r is not used from here on and the fields are reached
  // through the handle. Plain fields get no runs handle, and other functions take a null one as
  // the sign of a field with a single style.
  Handle text = NewHandle(0), runs = (flags & VEFLAG_STYLED) ? NewHandle(0) : nullptr;
  Handle lines = NewHandleClear(sizeof(LINEREC));
  (**f).text = text;
  (**f).runs = runs;
  (**f).lines = lines;
  if (!text || !lines || ((flags & VEFLAG_STYLED) && !runs)) {
    vedispose(&f);
    return memFullErr;
  }
  if (OSErr err = verecalc(f)) {
    vedispose(&f);
    return err;
  }
  // True only when the field is visible and has a background of its own, that is, with
  // VEFLAG_NOBACK clear.
  if (((**f).flags & (VEFLAG_VISIBLE | VEFLAG_NOBACK)) == VEFLAG_VISIBLE) InvalRect(&(**f).dest);
  *out = f;
  return noErr;
}

static void DisposeOne(VEHandle f) {
  Globals& g = G();
  VEREC& r = **f;
  if (r.runs && !(r.flags & VEFLAG_KEEPSTYLES)) {
    // Each index is read just before its use, since removing a style can renumber the runs still
    // to come. The field must still be in g.fields for that, so it is erased from the list further
    // down.
    for (long i = r.runCount - 1; i >= 0; --i) vedeletestyle(Runs(f)[i].style);
  }
  if ((**f).text) DisposeHandle((**f).text);
  if ((**f).runs) DisposeHandle((**f).runs);
  if ((**f).lines) DisposeHandle((**f).lines);
  if ((**f).hBar) DisposeControl(static_cast<ControlRef>((**f).hBar));
  if ((**f).vBar) DisposeControl(static_cast<ControlRef>((**f).vBar));
  // The shared pointers to this field are cleared before its handle is freed.
  if (g.linkField == f) g.linkField = nullptr;
  g.fields.erase(std::remove(g.fields.begin(), g.fields.end(), f), g.fields.end());
  if (g.current == f) g.current = nullptr;
  DisposeHandle(reinterpret_cast<Handle>(f));
}

void vedispose(VEHandle* field) {
  Globals& g = G();
  // The value pointed to chooses the scope: null disposes the fields of the current port, -1 those
  // of all ports, anything else that one field, whose handle is then set to null.
  const auto all = reinterpret_cast<VEHandle>(intptr_t(-1));
  if (*field == nullptr || *field == all) {
    GrafPtr port;
    GetPort(&port);
    // Works on a copy, because DisposeOne erases from g.fields during the loop.
    std::vector<VEHandle> list = g.fields;
    for (VEHandle f : list)
      if (*field == all || (**f).port == port) DisposeOne(f);
    return;
  }
  DisposeOne(*field);
  *field = nullptr;
}

void vesetcurrentfield(VEHandle field) {
  Globals& g = G();
  // The old field's selection is drawn while it is still marked active, and the new field is
  // marked active before its own is drawn. A null field only deactivates the old one.
  if (g.current && g.current != field && ((**g.current).flags & VEFLAG_ACTIVE)) {
    if (!((**g.current).flags & VEFLAG_KEEPSELECTION)) vedrawsel(g.current);
    g.caretShown = false;
    (**g.current).flags &= ~VEFLAG_ACTIVE;
  }
  g.current = field;
  if (field && !((**field).flags & VEFLAG_ACTIVE)) {
    (**field).flags |= VEFLAG_ACTIVE;
    if (!((**field).flags & VEFLAG_KEEPSELECTION)) {
      const uint32_t shown = VEFLAG_VISIBLE | VEFLAG_ENABLED;
      // The caret counts as shown only in a field that is both visible and enabled.
      g.caretShown = ((**field).flags & shown) == shown;
      vedrawsel(field);
    }
  }
}

// Each successful call takes one reference, to be given back through vedeletestyle. An equal style
// shares its entry. The index isn't permanent, as a later removal can shift it. The style
// shouldn't point into the table, which may move as it grows.
OSErr veaddstyle(VESTYLEREC* style, long* index) {
  Globals& g = G();
  if (!g.styles) {
    g.styles = NewHandleClear(Size(128 * sizeof(VESTYLEENTRY)));
    if (!g.styles) return MemError();
    g.maxStyles = 128;
  }
  for (long i = 0; i < g.numStyles; ++i) {
    if (ad::admemory_1027(&Styles()[i].style, style, sizeof(VESTYLEREC)) == 0) {
      ++Styles()[i].refs;
      *index = i;
      return noErr;
    }
  }
  if (g.numStyles >= g.maxStyles) {
    // The capacity is raised only after the handle has grown, so a failure leaves the table usable
    // at its old size.
    SetHandleSize(g.styles, Size((g.maxStyles + 128) * sizeof(VESTYLEENTRY)));
    if (OSErr err = MemError()) return err;
    g.maxStyles += 128;
  }
  Styles()[g.numStyles].refs = 1;
  Styles()[g.numStyles].style = *style;
  *index = g.numStyles++;
  return noErr;
}

// Gives back one reference. At zero the entry is removed and the later ones move down, so indexes
// above it drop by one in the runs of each listed field: with 3 removed, 5 becomes 4. An index
// held elsewhere has to be adjusted by its owner.
void vedeletestyle(long index) {
  Globals& g = G();
  if (index < 0 || index >= g.numStyles) return;
  if (--Styles()[index].refs > 0) return;
  std::memmove(Styles() + index, Styles() + index + 1, size_t(g.numStyles - index - 1) * sizeof(VESTYLEENTRY));
  --g.numStyles;
  // Shrinks only with more than 128 entries spare, so adding and removing around a multiple of 128
  // doesn't resize each time. With room for 256, that happens at 127 styles. If the resize fails,
  // the old capacity stays valid.
  if (g.maxStyles - g.numStyles > 128) {
    SetHandleSize(g.styles, Size((g.maxStyles - 128) * sizeof(VESTYLEENTRY)));
    if (MemError() == noErr) g.maxStyles -= 128;
  }
  for (VEHandle f : g.fields) {
    if (!(**f).runs) continue;
    for (long i = 0; i < (**f).runCount; ++i)
      if (Runs(f)[i].style > index) --Runs(f)[i].style;
  }
}

bool vegetstyle(long index, VESTYLEREC* style) {
  if (index < 0 || index >= G().numStyles) return false;
  *style = Styles()[index].style;
  return true;
}

long venumstyles() { return G().numStyles; }
long vestylerefs(long index) { return index >= 0 && index < G().numStyles ? Styles()[index].refs : 0; }

void vegetstyleatpos(VEHandle field, long offset, VESTYLEREC* style, long* runStart, long* runEnd) {
  VEHandle f = Field(field);
  VEREC& r = **f;
  // Without runs the whole text counts as one run in the current style.
  if (!r.runs || r.runCount == 0) {
    *style = r.curStyle;
    if (runStart) *runStart = 0;
    if (runEnd) *runEnd = r.length;
    return;
  }
  long pos = 0;
  for (long i = 0; i < r.runCount; ++i) {
    const long len = Runs(f)[i].length;
    // A boundary belongs to the run after it, and offsets past the end fall in the last run. With
    // runs of 5 and 3, offset 5 gives the second run, 5 to 8, and so does offset 20.
    if (offset < pos + len || i == r.runCount - 1) {
      *style = Styles()[Runs(f)[i].style].style;
      if (runStart) *runStart = pos;
      if (runEnd) *runEnd = pos + len;
      return;
    }
    pos += len;
  }
}

// The face bits a mask selects: 0xFB87 one for one, and the atomic pair
// whole, its low bit 0x20 (in a mask the style flag's) going with its high
// bit 0x8000.
static uint16_t FaceMaskOf(uint32_t mask) {
  uint16_t m = uint16_t(mask & VEMASK_FACE);
  if (m & 0x8000) m |= VEFACE_ATOMIC;
  return m;
}

// The mask bits of the face bits that differ: an atomic pair that differs
// in either bit is not continuous.
static uint16_t FaceDifference(uint16_t a, uint16_t b) {
  uint16_t d = uint16_t(a ^ b);
  if (d & VEFACE_ATOMIC) d |= 0x8000;
  return uint16_t(d & VEMASK_FACE);
}

void vegetstyle(VEHandle field, VESTYLEREC* style, long* mask) {
  VEHandle f = Field(field);
  VEREC& r = **f;
  // With nothing selected the answer is the current style and a full mask.
  if (!r.runs || r.runCount == 0 || r.selStart == r.selEnd) {
    *style = r.curStyle;
    if (mask) *mask = VEMASK_ALL;
    return;
  }
  // The style answered is that of the first selected run. The mask starts full and loses a bit for
  // each compared attribute in which a later run differs. Each lookup moves end to the end of its
  // run, which carries the loop forward.
  long m = VEMASK_ALL, start = 0, end = 0;
  vegetstyleatpos(f, r.selStart, style, &start, &end);
  while (end < r.selEnd) {
    VESTYLEREC s;
    long s0 = 0;
    vegetstyleatpos(f, end, &s, &s0, &end);
    m &= ~long(FaceDifference(uint16_t(style->face), uint16_t(s.face)));
    if (s.font != style->font) m &= ~long(VEMASK_FONT);
    if (s.leading != style->leading) m &= ~long(VEMASK_LEADING);
    if (s.size != style->size) m &= ~long(VEMASK_SIZE);
    if (s.linkId != style->linkId) m &= ~long(VEMASK_LINK);
    if (s.red != style->red || s.green != style->green || s.blue != style->blue) m &= ~long(VEMASK_COLOR);
  }
  if (mask) *mask = m;
}

static VESTYLEREC Apply(const VESTYLEREC& old, const VESTYLEREC& s, uint32_t mask) {
  VESTYLEREC n = old;
  if (mask & VEMASK_FONT) n.font = s.font;
  if (mask & VEMASK_LEADING) n.leading = s.leading;
  if (mask & VEMASK_FIRSTINDENT) n.firstIndent = s.firstIndent;
  if (mask & VEMASK_LEFTINDENT) n.leftIndent = s.leftIndent;
  if (mask & VEMASK_RIGHTINDENT) n.rightIndent = s.rightIndent;
  if (mask & VEMASK_SIZE) n.size = s.size;
  if (mask & VEMASK_COLOR) {
    n.red = s.red;
    n.green = s.green;
    n.blue = s.blue;
  }
  if (mask & VEMASK_LINK) n.linkId = s.linkId;
  const uint16_t fm = FaceMaskOf(mask);
  // Face bits outside the mask stay as they were. Old 0x0001 with new 0x0002 gives 0x0002 under
  // mask 0x0003, but 0x0003 under mask 0x0002.
  n.face = int16_t((uint16_t(old.face) & ~fm) | (uint16_t(s.face) & fm));
  n.flags = (old.flags & ~(mask & VEMASK_FLAGS)) | (s.flags & mask & VEMASK_FLAGS);
  return n;
}

OSErr vesetstylerange(VEHandle field, VESTYLEREC* style, long mask, long from, long to) {
  VEHandle f = Field(field);
  if (!f) return paramErr;
  const uint32_t m = uint32_t(mask);
  from = std::clamp(from, 0L, long((**f).length));
  // Clamped against from, so a reversed range becomes an empty one.
  to = std::clamp(to, from, long((**f).length));
  // An empty range changes only the current style, leaving the runs alone. In a field without runs
  // that style covers all the text, so the layout is redone as well.
  if (!(**f).runs || from == to) {
    (**f).curStyle = Apply((**f).curStyle, *style, m);
    (**f).state |= VESTAT_STYLEMOD;
    if (!(**f).runs) Changed(f);
    return noErr;
  }
  // After both splits each run lies wholly inside or outside the range. One run of 10 with the
  // range 3 to 7 becomes 3, 4 and 3, and only the middle one is restyled.
  if (OSErr err = SplitAt(f, from)) return err;
  if (OSErr err = SplitAt(f, to)) return err;
  long pos = 0;
  for (long i = 0; i < (**f).runCount; ++i) {
    const long len = Runs(f)[i].length;
    if (pos >= from && pos + len <= to) {
      const int16_t old = Runs(f)[i].style;
      VESTYLEREC n = Apply(Styles()[old].style, *style, m);
      long index = 0;
      // The new style is added before the old one is dropped, so a style that doesn't change can't
      // fall to zero references between the two. The new index is stored in the run first, because
      // vedeletestyle may remove the old entry and has to renumber this run too.
      if (OSErr err = veaddstyle(&n, &index)) return err;
      Runs(f)[i].style = int16_t(index);
      if (!((**f).flags & VEFLAG_KEEPSTYLES)) {
        vedeletestyle(old);
      }
    }
    pos += len;
  }
  // The restyled runs may now match their neighbours, so the splits made above are joined again
  // where they can be.
  MergeRuns(f);
  (**f).state |= VESTAT_STYLEMOD;
  // With VEMASK_NORECALC the layout and drawing are left to the caller, as MarkVisited does.
  if (!(m & VEMASK_NORECALC)) Changed(f);
  return noErr;
}

OSErr vesetstyle(VEHandle field, VESTYLEREC* style, long mask) {
  VEHandle f = Field(field);
  if (!f) return paramErr;
  return vesetstylerange(f, style, mask, (**f).selStart, (**f).selEnd);
}

void vegetstylecolor(VESTYLEREC* style, RGBColor* color) {
  // Multiplying by 0x101 repeats the byte, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080.
  // vesetstylecolor takes the high byte, so a colour survives the round trip.
  color->red = uint16_t(style->red * 0x101);
  color->green = uint16_t(style->green * 0x101);
  color->blue = uint16_t(style->blue * 0x101);
}

void vesetstylecolor(VESTYLEREC* style, const RGBColor* color) {
  style->red = uint8_t(color->red >> 8);
  style->green = uint8_t(color->green >> 8);
  style->blue = uint8_t(color->blue >> 8);
}

void vesethotlinkstyle(VEHandle field, short face, RGBColor* link, RGBColor* active, RGBColor* visited) {
  Globals& g = G();
  // With a field, only that field changes. With null, the defaults change that venew copies into
  // later fields; existing ones keep theirs. The face is set either way, the colours only where
  // given.
  if (field) {
    VEREC& r = **field;
    r.linkFace = face;
    if (link) r.linkColor = *link;
    if (active) r.activeLinkColor = *active;
    if (visited) r.visitedLinkColor = *visited;
    return;
  }
  g.linkFace = face;
  if (link) g.link = *link;
  if (active) g.active = *active;
  if (visited) g.visited = *visited;
}

uint16_t vecharat(VEHandle field, long offset) {
  const VEREC& r = **field;
  // Offsets outside the text answer 0, so Track can ask for the character at an anchor that stands
  // at the very end. The offset counts characters, not bytes, in two-byte text.
  if (offset < 0 || offset >= r.length) return 0;
  if (r.flags & VEFLAG_TWOBYTE) return reinterpret_cast<const uint16_t*>(*r.text)[offset];
  return reinterpret_cast<const uint8_t*>(*r.text)[offset];
}

long veobjectunits(VEHandle field, long offset) {
  const uint16_t c = vecharat(field, offset);
  if (c < VECHAR_IMAGE || c > VECHAR_BULLET) return 1;
  // The stored size is taken as it is, so the text must already hold whole records, which is what
  // SanitizeObjects sees to. A break of 4 bytes takes 5 units in one-byte text and 3 in two-byte
  // text.
  const int size = ObjectRecordSize(field, offset);
  // An odd record (the anchor's 3 bytes) takes a whole last unit.
  return 1 + (((**field).flags & VEFLAG_TWOBYTE) ? (size + 1) / 2 : size);
}

void vebulletstring(int kind, unsigned number, uint8_t* out) {
  char buf[96];
  int n = 0;
  if (kind == 0 || kind == 1) {
    const char base = kind == 0 ? 'A' : 'a';
    if (number == 0) number = 1;
    if (number <= 26) {
      buf[n++] = char(base + number - 1);
    } else {
      buf[n++] = char(base + std::min(25u, (number - 1) / 26));
      buf[n++] = char(base + (number - 1) % 26);
    }
  } else if (kind == 2 || kind == 3) {
    // Each string holds the ten, five and one of its decimal place. 1994 gives M from the
    // thousands loop, then 9 hundreds as CM, 9 tens as XC and 4 ones as IV: MCMXCIV. Kind 3 builds
    // the same capitals and lowers them afterwards.
    static const char* const kDigits[3] = {"MDC", "CLX", "XVI"};
    for (unsigned m = number / 1000; m > 0; --m) buf[n++] = 'M';
    unsigned rest = number % 1000;
    const unsigned scale[3] = {100, 10, 1};
    for (int d = 0; d < 3; ++d) {
      const unsigned v = rest / scale[d];
      rest %= scale[d];
      const char one = kDigits[d][2], five = kDigits[d][1], ten = kDigits[d][0];
      if (v == 9) {
        buf[n++] = one;
        buf[n++] = ten;
      } else if (v == 4) {
        buf[n++] = one;
        buf[n++] = five;
      } else {
        if (v >= 5) buf[n++] = five;
        for (unsigned k = v % 5; k > 0; --k) buf[n++] = one;
      }
    }
    if (kind == 3)
      for (int i = 0; i < n; ++i) buf[i] = char(buf[i] - 'A' + 'a');
  } else if (kind == 4) {
    n = std::snprintf(buf, sizeof buf, "%u", number);
  }
  // The result is a Pascal string, with its length in the first byte and no terminating zero.
  // kTail has the same form: length 2, then a full stop and a space.
  out[0] = uint8_t(n);
  std::memcpy(out + 1, buf, size_t(n));
  if (kind <= 4) {
    static const uint8_t kTail[] = {2, '.', ' '};
    ad::adnumstr_1095(out, kTail);
  }
}
