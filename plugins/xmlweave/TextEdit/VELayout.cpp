// Measuring and line layout: the metrics cache, character widths, tabs,
// break points, the lines of a field and the conversions between offsets
// and points.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "VEInternal.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"

namespace ve {

static const uint16_t kCantBreakAfter[] = {0x815F, 0x8165, 0x8167, 0x8169, 0x816B, 0x816D, 0x816F, 0x8171, 0x8173,
                                           0x8175, 0x8177, 0x8179, 0x818F, 0x8190, 0x8191, 0x8192, 0x8197};
static const uint16_t kCantBreakBefore[] = {
    0x8141, 0x8142, 0x8143, 0x8144, 0x8145, 0x8146, 0x8147, 0x8148, 0x8149, 0x8152, 0x8153, 0x8154, 0x8155, 0x8158,
    0x815B, 0x815E, 0x8166, 0x8168, 0x816A, 0x816C, 0x816E, 0x8170, 0x8172, 0x8174, 0x8176, 0x8178, 0x817A, 0x817B,
    0x817C, 0x817D, 0x817E, 0x8180, 0x8181, 0x8182, 0x8183, 0x8184, 0x8185, 0x8186, 0x8187, 0x8188, 0x818B, 0x818C,
    0x818D, 0x818E, 0x8193, 0x8195, 0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC,
    0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E, 0x8395, 0x8396};
static_assert(sizeof kCantBreakAfter / 2 == 17 && sizeof kCantBreakBefore / 2 == 68);

static bool InTable(const uint16_t* t, size_t n, uint16_t c) {
  if (c < t[0] || c > t[n - 1]) return false;
  return std::binary_search(t, t + n, c);
}

static int16_t Round(Fixed x) { return int16_t((int64_t(x) + 0x8000) >> 16); }

static int16_t LoadInt16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

static const uint8_t* RecordBytes(VEHandle f, long offset) {
  const VEREC& r = **f;
  return reinterpret_cast<const uint8_t*>(*r.text) + ((r.flags & VEFLAG_TWOBYTE) ? (offset + 1) * 2 : offset + 1);
}

Fixed ObjectAdvance(VEHandle f, long offset) {
  const uint16_t c = vecharat(f, offset);
  const uint8_t* rec = RecordBytes(f, offset);
  switch (c) {
    case VECHAR_IMAGE: return Fixed(LoadInt16(rec + 6) + LoadInt16(rec + 12)) << 16;
    case VECHAR_PLUGIN: return Fixed(LoadInt16(rec + 4)) << 16;
    case VECHAR_BULLET: {
      const int kind = rec[2];
      int width = 11;
      if (kind <= 4) {
        uint8_t s[256];
        vebulletstring(kind, uint16_t(LoadInt16(rec + 4)), s);
        width = StringWidth(s);
      }
      return rec[6] >= width ? 0 : Fixed(width - rec[6]) << 16;
    }
    default: return 0;
  }
}

}  // namespace ve

using namespace ve;

void vecacheorder(uint8_t order[8], int32_t keys[8]) {
  Globals& g = G();
  for (int i = 0; i < 8; ++i) {
    order[i] = g.order[i];
    keys[i] = g.cache ? g.cache[i].key : 0;
  }
}

void vebeginmeasure(VEHandle field, Boolean drawing) {
  Globals& g = G();
  VEHandle f = Field(field);
  GrafPtr port;
  GetPort(&port);
  g.savedFont = GetPortTextFont(port);
  g.savedSize = GetPortTextSize(port);
  g.savedFace = GetPortTextFace(port);
  g.savedDrawing = drawing != 0;
  g.colourSet = false;
  if (drawing) {
    g.savedMode = GetPortTextMode(port);
    GetForeColor(&g.savedFore);
  }
  SetFractEnable(true);
  SetFractEnable(false);
  g.lo = 0;
  g.hi = -1;
  g.runIndex = -1;
  g.prevChar = -1;
  g.font = -32768;
  g.face = -1;
  g.size = -1;
  if (f && !((**f).flags & VEFLAG_STYLED)) {
    VESTYLEREC s = (**f).curStyle;
    vesetupmetrics(f, &s);
    g.lo = 0;
    g.hi = LONG_MAX;
  }
}

void veendmeasure() {
  Globals& g = G();
  TextFont(g.savedFont);
  TextSize(g.savedSize);
  TextFace(g.savedFace);
  if (g.savedDrawing) {
    TextMode(g.savedMode);
    RGBForeColor(&g.savedFore);
    g.savedDrawing = false;
  }
}

void vesetmetricsforoffset(VEHandle field, long offset) {
  Globals& g = G();
  VEHandle f = Field(field);
  VEREC& r = **f;
  if (!(r.flags & VEFLAG_STYLED) || r.runCount == 0) {
    VESTYLEREC s = r.curStyle;
    vesetupmetrics(f, &s);
    g.lo = 0;
    g.hi = LONG_MAX;
    return;
  }
  long i = 0, pos = 0;
  if (g.runIndex >= 0 && offset >= g.lo) {
    i = g.runIndex;
    pos = g.lo;
  }
  while (i < r.runCount - 1 && offset >= pos + Runs(f)[i].length) pos += Runs(f)[i++].length;
  g.runIndex = i;
  g.lo = pos;
  g.hi = i == r.runCount - 1 ? LONG_MAX : pos + Runs(f)[i].length;
  VESTYLEREC s = Styles()[Runs(f)[i].style].style;
  vesetupmetrics(f, &s);
}

namespace {

// The family resource ('FOND', the font's number): a big-endian count of
// tables less one, then per table its style (face & 3), its pair count and
// the pairs (first, second, signed 16-bit distance) sorted by first.
void IndexKerning(CacheEntry& c, int16_t font, int16_t face) {
  c.kernCount = 0;
  c.kernOffset = 0;
  std::memset(c.kernIndex, 0, sizeof c.kernIndex);
  c.family = GetResource(FourCC("FOND"), font);
  if (!c.family || !*c.family) return;
  const auto* p = reinterpret_cast<const uint8_t*>(*c.family);
  const long size = GetHandleSize(c.family);
  auto be16 = [&](long at) { return at + 2 <= size ? int16_t(p[at] << 8 | p[at + 1]) : int16_t(-1); };
  const long tables = long(be16(0)) + 1;
  long at = 2;
  for (long t = 0; t < tables && at + 4 <= size; ++t) {
    const int16_t style = be16(at), n = be16(at + 2);
    if (n < 0) return;
    if (style == (face & 3)) {
      c.kernOffset = int32_t(at + 4);
      c.kernCount = int16_t(std::min<long>({n, 0x7FFE, (size - at - 4) / 4}));
      break;
    }
    at += 4 + long(n) * 4;
  }
  const uint8_t* pairs = p + c.kernOffset;
  for (long i = 0; i < c.kernCount; ++i) {
    const uint8_t first = pairs[4 * i];
    if (c.kernIndex[first] == 0)
      c.kernIndex[first] = int16_t(i + 1);
    else if (pairs[4 * (i - 1)] != first)
      c.kernIndex[first] = int16_t(-std::abs(c.kernIndex[first]));
  }
  if (c.kernCount > 0) {
    int16_t& last = c.kernIndex[pairs[4 * (c.kernCount - 1)]];
    last = int16_t(-std::abs(last));
  }
}

}  // namespace

namespace {

bool White(const RGBColor& c) { return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF; }

// The text colour of a run: its link's colour (active while clicked, then
// visited, then plain) unless that is white or the run has no link, else the
// style's; a dimmed line mixes it with the background.
void SetDrawingColour(VEHandle f, const VESTYLEREC& style, int16_t face) {
  Globals& g = G();
  const VEREC& r = **f;
  RGBColor c{uint16_t(style.red * 0x101), uint16_t(style.green * 0x101), uint16_t(style.blue * 0x101)};
  if (style.linkId >= 0) {
    const RGBColor link = g.linkField == f && g.linkId == style.linkId ? r.activeLinkColor
                          : (uint16_t(face) & VEFACE_VISITED)           ? r.visitedLinkColor
                                                                         : r.linkColor;
    if (!White(link)) c = link;
  }
  if (g.lineDisabled) {
    RGBColor back = r.back;
    if (r.flags & VEFLAG_NOBACK) {
      const bool dark = uint32_t(c.red) + c.green + c.blue <= 0x17FFD;
      back = dark ? RGBColor{0xFFFF, 0xFFFF, 0xFFFF} : RGBColor{0, 0, 0};
    }
    c = RGBColor{uint16_t((c.red + back.red) / 2), uint16_t((c.green + back.green) / 2),
                 uint16_t((c.blue + back.blue) / 2)};
  }
  if (g.colourSet && c.red == g.colour.red && c.green == g.colour.green && c.blue == g.colour.blue) return;
  g.colour = c;
  g.colourSet = true;
  RGBForeColor(&c);
}

}  // namespace

void vesetupmetrics(VEHandle field, const VESTYLEREC* style) {
  Globals& g = G();
  VEHandle f = Field(field);
  g.style = *style;
  g.firstIndent = Fixed(style->firstIndent) << 16;
  g.leftIndent = Fixed(style->leftIndent) << 16;
  int16_t font = style->font < 0 ? G().defStyle.font : style->font;
  int16_t face = int16_t(uint16_t(style->face) & 0xCB07);
  if (style->linkId >= 0 && f) face = int16_t(face | (**f).linkFace);
  const int16_t size = style->size;
  GrafPtr port;
  GetPort(&port);
  if (GetPortTextFont(port) != font) TextFont(font);
  if (GetPortTextSize(port) != size) TextSize(size);
  if (GetPortTextFace(port) != Style(face & 7)) TextFace(Style(face & 7));
  if (g.savedDrawing && f) SetDrawingColour(f, *style, face);
  if (g.entry && font == g.font && size == g.size && ((face ^ g.face) & ~4) == 0) return;
  g.font = font;
  g.face = face;
  g.size = size;
  if (!g.cache) return;
  const int32_t key = int32_t(uint32_t(font) * 0x1000000u + uint32_t(size) * 0x10000u + uint32_t(uint16_t(face)));
  int hit = -1;
  for (int i = 0; i < 8; ++i)
    if (g.cache[g.order[i]].used && g.cache[g.order[i]].key == key) {
      hit = i;
      break;
    }
  const int slot = hit >= 0 ? hit : 7;
  const uint8_t e = g.order[slot];
  std::memmove(g.order + 1, g.order, size_t(slot));
  g.order[0] = e;
  CacheEntry& c = g.cache[e];
  g.entry = &c;
  if (hit >= 0) return;
  c.used = true;
  c.key = key;
  GetFontInfo(&c.info);
  c.baseShift = 0;
  if (face & VEFACE_SUPERSCRIPT) {
    c.baseShift = int16_t(-(c.info.ascent / 2));
    c.info.ascent = int16_t(c.info.ascent + c.info.ascent / 2);
  } else if (face & VEFACE_SUBSCRIPT) {
    c.baseShift = int16_t(c.info.ascent / 2);
    c.info.descent = int16_t(c.info.descent + c.info.ascent / 2);
  }
  FMetricRec m{};
  FontMetrics(&m);
  std::memset(c.widths, 0, sizeof c.widths);
  if (m.wTabHandle) {
    const auto* w = reinterpret_cast<const Fixed*>(*m.wTabHandle);
    for (int i = 32; i < 256; ++i) c.widths[i] = Fixed(uint32_t(w[i]) | 0x80000000u);
  }
  // No output scaling here: factor 256 with shift 8 halves down to 1, 0.
  c.hOutput = 1;
  c.shift = 0;
  IndexKerning(c, font, face);
}

Fixed vekernamt(uint16_t c) {
  Globals& g = G();
  const int32_t prev = g.prevChar;
  const CacheEntry* e = g.entry;
  if (prev < 32 || prev > 255 || c < 32 || c > 255 || !e || e->kernCount == 0 || !e->family || !*e->family)
    return 0;
  const int16_t index = e->kernIndex[prev];
  if (index == 0) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(*e->family) + e->kernOffset;
  for (long i = std::abs(index) - 1; i < e->kernCount; ++i) {
    const uint8_t* pair = p + 4 * i;
    if (pair[0] != prev) {
      if (index > 0) break;
      continue;
    }
    if (pair[1] != c) continue;
    const uint16_t raw = uint16_t(pair[2] << 8 | pair[3]);
    const int32_t d = (raw & 0xC000) == 0x8000 ? -int32_t(raw & 0x7FFF) : int32_t(int16_t(raw));
    return Fixed(d * g.size * 16);
  }
  return 0;
}

Fixed vetwobytewidth(uint16_t character) {
  const uint8_t b[2] = {uint8_t(character >> 8), uint8_t(character)};
  return Fixed(TextWidth(b, 0, 2)) << 16;
}

Fixed vecharwidth(VEHandle field, uint16_t c) {
  Globals& g = G();
  VEHandle f = Field(field);
  if (c == 13) {
    if (f && ((**f).flags & VEFLAG_INVISIBLES) && g.entry) c = 0xA6;
    else return 5 << 16;
  }
  if (c > 255 || c < 32 || !g.entry) {
    g.prevChar = c;
    return c > 255 ? vetwobytewidth(c) : 0;
  }
  Fixed& w = g.entry->widths[c];
  if (w & int32_t(0x80000000u)) w = Fixed((int64_t(w & 0x7FFFFFFF) * g.entry->hOutput) >> g.entry->shift);
  const Fixed kern = vekernamt(c);
  g.prevChar = c;
  return w + kern;
}

Fixed venewtabpos(VEHandle field, Fixed origin, Fixed x, Boolean previousWasTab) {
  Globals& g = G();
  VEHandle f = Field(field);
  Fixed rel = x - origin + (previousWasTab ? 1 : 0);
  if (g.firstIndent < g.leftIndent && rel <= g.leftIndent - 1) return origin + g.leftIndent - 1;
  const Fixed tab = Fixed(f && (**f).tabWidth > 0 ? (**f).tabWidth : 36) << 16;
  if (rel < 0) rel = 0;
  const Fixed next = Fixed(((int64_t(rel) + tab - 1) / tab) * tab);
  return origin + next;
}

Boolean canbreakafter(uint16_t c, short script) {
  if (script != smJapanese) return true;
  return !InTable(kCantBreakAfter, 17, c);
}

Boolean canbreakbefore(uint16_t c, short script) {
  if (c < 256 || script != smJapanese) return true;
  return !InTable(kCantBreakBefore, 68, c);
}

uint16_t getalternatespace(short script) {
  switch (script) {
    case smRoman: return 0xCA;
    case smJapanese: return 0x8140;
    case smTradChinese: return 0xA140;
    case smKorean:
    case smSimpChinese: return 0xA1A1;
    default: return 32;
  }
}

namespace {

struct LineMetrics {
  int16_t ascent = 0, descent = 0, leading = 0;
};

void Raise(LineMetrics& m, const VESTYLEREC& s) {
  const CacheEntry* e = G().entry;
  if (!e) return;
  m.ascent = std::max(m.ascent, e->info.ascent);
  m.descent = std::max(m.descent, e->info.descent);
  int lead;
  if (s.face & VEFACE_LEADINGDELTA)
    lead = int8_t(s.leading);
  else if (s.leading == 0)
    lead = e->info.leading;
  else
    lead = s.leading - (e->info.ascent + e->info.descent);
  m.leading = int16_t(std::max<int>(m.leading, lead));
}

uint8_t AlignOf(const VESTYLEREC& s) {
  if (s.face & VEFACE_CENTER) return 1;
  if (s.face & VEFACE_RIGHT) return 2;
  return 0;
}

}  // namespace

const LINEREC* velines(VEHandle field) {
  VEHandle f = Field(field);
  if ((**f).lineCount == 0) verecalc(f);
  return reinterpret_cast<const LINEREC*>(*(**f).lines);
}

OSErr vecalc(VEHandle field, short mode, long from, long /*to*/, long* firstLine, long* lastLine) {
  Globals& g = G();
  VEHandle f = Field(field);
  if (!f) return paramErr;
  vebeginmeasure(f, false);
  const uint32_t flags = (**f).flags;
  const bool lfBreaks = flags & VEFLAG_LFBREAKS, list = flags & VEFLAG_LIST;
  const bool wraps = !(flags & VEFLAG_NOWRAP);
  const long length = (**f).length;
  long paragraphs = 1;
  // A float before the restart point would narrow the lines after it, and
  // the line records do not keep it: such a field is laid out from the top.
  bool floatBefore = false;
  for (long i = 0; i < length; i += veobjectunits(f, i)) {
    const uint16_t c = vecharat(f, i);
    paragraphs += c == 13 || (c == 10 && lfBreaks);
    if (c == VECHAR_IMAGE && i < from && veobjectunits(f, i) > 1) {
      const uint8_t placement = RecordBytes(f, i)[3];
      floatBefore |= placement == 1 || placement == 2;
    }
  }
  Handle lines = (**f).lines;
  // The lines before the one ahead of the change stay as they are (their
  // starts lie before the change); layout restarts at that line's top.
  long n = 0, off = 0;
  int32_t y = 0;
  bool prevHard = true;
  int32_t widest = 0;
  const long valid = (**f).lineCount;
  if (from > 0 && valid > 0 && !floatBefore) {
    const LINEREC* old = reinterpret_cast<const LINEREC*>(*lines);
    long lo = 0, hi = valid - 1;
    while (lo < hi) {  // the last line starting at or before from
      const long mid = (lo + hi + 1) / 2;
      if (old[mid].start <= from) lo = mid;
      else hi = mid - 1;
    }
    n = std::max<long>(0, lo - 1);
    off = old[n].start;
    y = old[n].baseline - old[n].ascent;
    prevHard = n == 0 || old[n - 1].hardBreak;
    for (long i = 0; i < n; ++i) widest = std::max<int32_t>(widest, old[i].right);
  }
  long allocated = GetHandleSize(lines) / long(sizeof(LINEREC));
  if (paragraphs + 1 > allocated) {
    SetHandleSize(lines, Size((paragraphs + 1) * sizeof(LINEREC)));
    if (MemError() == noErr) allocated = paragraphs + 1;
  }
  if (firstLine) *firstLine = n;
  OSErr result = noErr;
  // Floating images: the width each side's float takes and where it ends.
  int32_t leftFloat = 0, leftBottom = 0, rightFloat = 0, rightBottom = 0;
  for (;;) {
    if (y >= leftBottom) leftFloat = 0;
    if (y >= rightBottom) rightFloat = 0;
    if (n >= allocated) {
      SetHandleSize(lines, Size((allocated + 64) * sizeof(LINEREC)));
      if (MemError() != noErr) SetHandleSize(lines, Size((allocated + 16) * sizeof(LINEREC)));
      if (MemError() != noErr) {
        result = MemError();
        break;
      }
      allocated = GetHandleSize(lines) / long(sizeof(LINEREC));
    }
    LINEREC line{};
    line.start = int32_t(off);
    line.enabled = 1;
    if (off < g.lo || off >= g.hi) vesetmetricsforoffset(f, off);
    const bool unstyled = !(flags & VEFLAG_STYLED);
    LineMetrics lm;
    if (unstyled && g.entry) Raise(lm, g.style);
    if (off >= length) {
      line.enabled = list ? 0 : 1;
      if (!unstyled) Raise(lm, g.style);
      line.ascent = lm.ascent;
      line.descent = lm.descent;
      line.align = AlignOf(g.style);
      line.baseline = y + lm.ascent;
      reinterpret_cast<LINEREC*>(*lines)[n++] = line;
      break;
    }
    const Fixed indent = prevHard ? g.firstIndent : g.leftIndent;
    const Fixed avail = Fixed((**f).wrapWidth - leftFloat - rightFloat - g.style.rightIndent) << 16;
    int floats = 0;  // 1 or 2 when this line ends with a left or right float
    Fixed x = indent, trailing = 0;
    long brk = -1, prevBrk = -1;
    Fixed brkX = 0, brkTrail = 0, prevBrkX = 0, prevBrkTrail = 0;
    bool provisional = false;
    int align = -1;
    bool fresh = true, prevTab = false, noBreak = (g.style.face & VEFACE_NOBREAK) != 0;
    short script = FontToScript(g.font);
    uint16_t alt = getalternatespace(script);
    bool hard = false;
    while (off < length) {
      if (off < g.lo || off >= g.hi) {
        vesetmetricsforoffset(f, off);
        fresh = true;
        noBreak = (g.style.face & VEFACE_NOBREAK) != 0;
        script = FontToScript(g.font);
        alt = getalternatespace(script);
      }
      const uint16_t c = vecharat(f, off);
      const long units = veobjectunits(f, off);
      if (fresh && c > 9 && (c != 13 || lm.ascent == 0)) {
        Raise(lm, g.style);
        fresh = false;
      }
      if (provisional && !canbreakbefore(c, script)) {
        brk = prevBrk;
        brkX = prevBrkX;
        brkTrail = prevBrkTrail;
      }
      provisional = false;
      const bool isHard = c == 13 || (c == 10 && lfBreaks);
      Fixed adv;
      if (c == VECHAR_DISABLED) {
        adv = 0;
        if (off == line.start) line.enabled = 0;
      } else if (c >= VECHAR_IMAGE && c <= VECHAR_BULLET && units > 1) {
        adv = ObjectAdvance(f, off);
        if (c == VECHAR_IMAGE) {
          const uint8_t* rec = RecordBytes(f, off);
          lm.ascent = std::max(lm.ascent, LoadInt16(rec + 8));
          if (rec[3] == 1 || rec[3] == 2) {
            // A float ends its line; the lines after it flow beside it.
            floats = rec[3];
            align = floats == 1 ? 0 : 2;
            const int32_t w = LoadInt16(rec + 6) + LoadInt16(rec + 12);
            const int32_t bottom = y + LoadInt16(rec + 8) + 2 * LoadInt16(rec + 14);
            if (floats == 1) {
              leftFloat = w;
              leftBottom = bottom;
            } else {
              rightFloat = w;
              rightBottom = bottom;
            }
            x += adv;
            off += units;
            break;
          }
        }
      } else if ((flags & VEFLAG_PASSWORD) && !isHard) {
        adv = vecharwidth(f, uint8_t(g.passwordChar));
      } else if (c == 9) {
        adv = venewtabpos(f, 0, x, prevTab) - x;
      } else {
        adv = vecharwidth(f, c);
      }
      prevTab = c == 9;
      if (align < 0 && adv != 0) align = AlignOf(g.style);
      if (isHard) {
        trailing += adv;
        x += adv;
        off += units;
        hard = true;
        break;
      }
      x += adv;
      if (wraps && !noBreak) {
        if (c == 32 || c == alt || c == 9) {
          trailing += adv;
          brk = off + units;
          brkX = x;
          brkTrail = trailing;
        } else if (x > avail && off != line.start) {
          if (brk > line.start) {
            off = brk;
            x = brkX;
            trailing = brkTrail;
          } else {
            x -= adv;
            trailing = 0;
          }
          x = std::min(x, avail);
          break;
        } else if ((c == '-' && brk != off) || (c > 255 && canbreakafter(c, script))) {
          prevBrk = brk;
          prevBrkX = brkX;
          prevBrkTrail = brkTrail;
          brk = off + units;
          brkX = x;
          brkTrail = 0;
          trailing = 0;
          provisional = c > 255;
        } else {
          trailing = 0;
        }
      }
      off += units;
    }
    line.hardBreak = hard ? 1 : 0;
    line.align = uint8_t(align < 0 ? AlignOf(g.style) : align);
    const int16_t availPx = Round(avail);
    if (line.align == 0) {
      line.left = 0;
    } else {
      int left = availPx - Round(x - trailing);
      if (line.align == 1) left /= 2;
      line.left = int16_t(left);
    }
    line.right = int16_t(line.left + Round(x));
    line.left = int16_t(line.left + Round(indent));
    if (floats != 1) {
      // Beside a left float (not the float's own line, which starts at the left).
      const int32_t shift = floats == 0 ? leftFloat : 0;
      line.left = int16_t(line.left + shift);
      line.right = int16_t(line.right + shift);
    }
    line.ascent = lm.ascent;
    line.descent = lm.descent;
    line.trailing = Round(trailing);
    line.baseline = y + lm.ascent;
    if (!floats) y += lm.leading + lm.ascent + lm.descent;
    widest = std::max<int32_t>(widest, line.right);
    reinterpret_cast<LINEREC*>(*lines)[n++] = line;
    prevHard = hard;
  }
  veendmeasure();
  SetHandleSize(lines, Size(std::max<long>(n, 1) * sizeof(LINEREC)));
  VEREC& r = **f;
  r.lineCount = int32_t(n);
  if (lastLine) *lastLine = n;
  if (length == 0) r.hScroll = 0, r.vScroll = 0;
  if (r.hUnit == 0) r.hUnit = 16;
  if (!(flags & VEFLAG_SINGLELINE)) widest = std::min<int32_t>(widest, r.wrapWidth);
  const int viewW = r.view.right - r.view.left, viewH = r.view.bottom - r.view.top;
  r.maxHScroll = int16_t(std::max<int>((widest / r.hUnit - viewW / r.hUnit) * r.hUnit, r.hScroll));
  const LINEREC* l = reinterpret_cast<const LINEREC*>(*r.lines);
  if (r.vUnit == 0 && n >= 2) r.vUnit = int8_t((l[1].baseline - l[1].ascent) - (l[0].baseline - l[0].ascent));
  int32_t bottom = 0;
  const bool finalCounts = !list && (n < 2 || l[n - 2].hardBreak);
  for (long i = 0; i < n; ++i)
    if (i < n - 1 || finalCounts) bottom = std::max(bottom, l[i].baseline + l[i].descent);
  if (r.vUnit == 0) {
    r.maxVScroll = 0;
  } else {
    const int u = r.vUnit;
    r.maxVScroll = std::max<int32_t>(((bottom + u - 1) / u - viewH / u) * u, r.vScroll);
  }
  if (r.hBar) setcontrolmaximum32(static_cast<ControlRef>(r.hBar), r.maxHScroll / r.hUnit);
  if (r.vBar) {
    if ((mode & 0x10) && r.vUnit != 0 && r.vScroll > 0) {
      // Keep a view's worth of lines, the final one included, below the top.
      const long u = r.vUnit;
      long first = r.vScroll / u;
      first = std::max<long>(0, std::min<long>(first, n - (viewH / u + 1)));
      r.vScroll = int32_t(first * u);
    }
    setcontrolmaximum32(static_cast<ControlRef>(r.vBar), r.vUnit ? r.maxVScroll / r.vUnit : 0);
    if ((mode & 0x10) && r.vUnit) setcontrolvalue32(static_cast<ControlRef>(r.vBar), r.vScroll / r.vUnit);
  }
  return result;
}

OSErr verecalc(VEHandle field) { return vecalc(field, 0, 0, Field(field) ? (**Field(field)).length : 0, nullptr, nullptr); }

// The text bottom the scroll limits use: the largest baseline + descent.
void vefindline(VEHandle field, long offset, short affinity, long* line, long* inLine) {
  VEHandle f = Field(field);
  const LINEREC* l = velines(f);
  const long n = (**f).lineCount;
  long lo = 0, hi = n - 1;
  while (lo < hi) {
    const long mid = (lo + hi + 1) / 2;
    if (l[mid].start < offset) lo = mid;
    else hi = mid - 1;
  }
  if (lo < n - 1 && offset != 0 && offset == l[lo + 1].start && (affinity == 0 || l[lo].hardBreak)) ++lo;
  *line = lo;
  if (inLine) *inLine = offset - l[lo].start;
}

void vegetlineends(VEHandle field, long line, long* start, long* end) {
  VEHandle f = Field(field);
  const LINEREC* l = velines(f);
  const long n = (**f).lineCount;
  line = std::clamp(line, 0L, n - 1);
  *start = l[line].start;
  *end = line + 1 < n ? l[line + 1].start : (**f).length;
}

// x of offset in its line, in text coordinates, as Fixed.
static Fixed XInLine(VEHandle f, long line, long offset) {
  Globals& g = G();
  const LINEREC l = velines(f)[line];
  vebeginmeasure(f, false);
  Fixed x = Fixed(l.left) << 16;
  bool prevTab = false;
  const uint32_t flags = (**f).flags;
  for (long i = l.start; i < offset && i < (**f).length;) {
    if (i < g.lo || i >= g.hi) vesetmetricsforoffset(f, i);
    const uint16_t c = vecharat(f, i);
    const long units = veobjectunits(f, i);
    if (c >= VECHAR_IMAGE && c <= VECHAR_BULLET && units > 1)
      x += ObjectAdvance(f, i);
    else if ((flags & VEFLAG_PASSWORD) && c != 13)
      x += vecharwidth(f, uint8_t(g.passwordChar));
    else if (c == 9)
      x = venewtabpos(f, Fixed(l.left) << 16, x, prevTab);
    else
      x += vecharwidth(f, c);
    prevTab = c == 9;
    i += units;
  }
  veendmeasure();
  return x;
}

void vegetpossub(VEHandle field, long offset, short affinity, Point* pt, short* top, short* bottom) {
  VEHandle f = Field(field);
  long line = 0;
  vefindline(f, offset, affinity, &line, nullptr);
  const LINEREC l = velines(f)[line];
  const VEREC& r = **f;
  Fixed x = XInLine(f, line, offset) - (Fixed(r.hScroll) << 16);
  x = std::min<Fixed>(x, Fixed(r.wrapWidth - 1) << 16);
  const int32_t v = std::clamp<int32_t>(l.baseline - r.vScroll, -32000, 32000);
  pt->h = int16_t(Round(x) + r.view.left);
  pt->v = int16_t(v + r.view.top);
  if (top) *top = int16_t(pt->v - l.ascent);
  if (bottom) *bottom = int16_t(pt->v + l.descent);
}

void vegetpos(VEHandle field, long offset, short affinity, Point* pt) {
  vegetpossub(field, offset, affinity, pt, nullptr, nullptr);
}

void vegetoffset(VEHandle field, Point pt, Boolean beforeReturn, long* offset, short* affinity, Boolean* onText) {
  Globals& g = G();
  VEHandle f = Field(field);
  const LINEREC* lines = velines(f);
  const VEREC& r0 = **f;
  const long n = r0.lineCount;
  const int32_t px = pt.h - r0.view.left + r0.hScroll, py = pt.v - r0.view.top + r0.vScroll;
  if (affinity) *affinity = 0;
  if (onText) *onText = false;
  if (n == 0 || py < lines[0].baseline - lines[0].ascent) {
    *offset = 0;
    return;
  }
  long best = -1;
  int64_t bestD = INT64_MAX;
  for (long i = 0; i < n; ++i) {
    const LINEREC& l = lines[i];
    const int32_t top = l.baseline - l.ascent, bot = l.baseline + l.descent;
    if (bot < py && i < n - 1 && lines[i + 1].baseline - lines[i + 1].ascent <= py) continue;
    int64_t d = px < l.left ? l.left - px : px > l.right ? px - l.right : 0;
    if (top > py) d += int64_t(top - py) + 0xFFFF;
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  if (best < 0) {
    *offset = r0.length;
    return;
  }
  if (onText) *onText = bestD == 0;
  long start, end;
  vegetlineends(f, best, &start, &end);
  if (beforeReturn && end > start && vecharat(f, end - 1) == 13 && lines[best].hardBreak) --end;
  vebeginmeasure(f, false);
  Fixed x = Fixed(lines[best].left) << 16;
  const Fixed target = Fixed(px) << 16;
  long off = start;
  bool prevTab = false;
  const uint32_t flags = (**f).flags;
  while (off < end) {
    if (off < g.lo || off >= g.hi) vesetmetricsforoffset(f, off);
    const uint16_t c = vecharat(f, off);
    const long units = veobjectunits(f, off);
    Fixed adv;
    if (c >= VECHAR_IMAGE && c <= VECHAR_BULLET && units > 1) adv = ObjectAdvance(f, off);
    else if ((flags & VEFLAG_PASSWORD) && c != 13) adv = vecharwidth(f, uint8_t(g.passwordChar));
    else if (c == 9) adv = venewtabpos(f, Fixed(lines[best].left) << 16, x, prevTab) - x;
    else adv = vecharwidth(f, c);
    prevTab = c == 9;
    if (x + adv > target) {
      // Past the middle of a hot link's character the caret goes after it.
      if (target - x > adv / 2 && off + units < end) {
        VESTYLEREC a, b;
        vegetstyleatpos(f, off, &a, nullptr, nullptr);
        vegetstyleatpos(f, off + units, &b, nullptr, nullptr);
        if (a.linkId >= 0 && a.linkId == b.linkId) off += units;
      }
      break;
    }
    x += adv;
    off += units;
  }
  veendmeasure();
  *offset = off;
  if (affinity) *affinity = off == start ? 0 : 1;
}

void venewlinepos(VEHandle field, long* offset, short* affinity, short direction) {
  Globals& g = G();
  VEHandle f = Field(field);
  long line = 0;
  vefindline(f, *offset, *affinity, &line, nullptr);
  const long target = line + direction, n = (**f).lineCount;
  if (target < 0 || target >= n) {
    vebeep();
    return;
  }
  if ((**f).goalX == -1) (**f).goalX = Round(XInLine(f, line, *offset));
  const Fixed goal = Fixed((**f).goalX) << 16;
  const LINEREC* lines = velines(f);
  if (target == n - 1) {
    *offset = lines[target].start;
    *affinity = 1;
    return;
  }
  long start, end;
  vegetlineends(f, target, &start, &end);
  if (lines[target].hardBreak && end > start) --end;
  vebeginmeasure(f, false);
  Fixed x = Fixed(lines[target].left) << 16;
  long off = start;
  bool prevTab = false;
  while (off < end) {
    if (off < g.lo || off >= g.hi) vesetmetricsforoffset(f, off);
    const uint16_t c = vecharat(f, off);
    const long units = veobjectunits(f, off);
    Fixed adv;
    if (c >= VECHAR_IMAGE && c <= VECHAR_BULLET && units > 1) adv = ObjectAdvance(f, off);
    else if (((**f).flags & VEFLAG_PASSWORD) && c != 13) adv = vecharwidth(f, uint8_t(g.passwordChar));
    else if (c == 9) adv = venewtabpos(f, Fixed(lines[target].left) << 16, x, prevTab) - x;
    else adv = vecharwidth(f, c);
    prevTab = c == 9;
    if (x + adv > goal) {
      if (goal - x > adv / 2 && off + units <= end) {
        VESTYLEREC a, b;
        vegetstyleatpos(f, off, &a, nullptr, nullptr);
        vegetstyleatpos(f, off + units, &b, nullptr, nullptr);
        if (a.linkId == b.linkId) off += units;
      }
      break;
    }
    x += adv;
    off += units;
  }
  veendmeasure();
  *offset = off;
  *affinity = off == start ? 0 : 1;
}
