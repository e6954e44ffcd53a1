// The recording QuickDraw: regions, the pen, rectangles, text, icons,
// pictures and the windows' places on the screen.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Ports/PortState.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"

using cl::qd::Current;
using cl::qd::Raster;
using cl::qd::RasterOf;

namespace {

// ---- Regions: combine two rectangle lists over the grid of their edges.
template <class Op>
std::vector<Rect> Combine(const std::vector<Rect>& a, const std::vector<Rect>& b, Op op) {
  // The edges of both lists cut the plane into cells that lie wholly inside or outside each input,
  // so testing a cell's top-left corner settles the whole cell. Taking {2,2,8,8} from {0,0,10,10}
  // gives bands 0-2, 2-8 and 8-10, the middle one with two runs: four rectangles.
  std::set<int> ys, xs;
  for (const auto* l : {&a, &b})
    for (const Rect& r : *l) {
      ys.insert(r.top), ys.insert(r.bottom);
      xs.insert(r.left), xs.insert(r.right);
    }
  auto in = [](const std::vector<Rect>& l, int h, int v) {
    for (const Rect& r : l)
      if (v >= r.top && v < r.bottom && h >= r.left && h < r.right) return true;
    return false;
  };
  const std::vector<int> y(ys.begin(), ys.end()), x(xs.begin(), xs.end());
  std::vector<Rect> out;
  // The runs of the last band written and where its rectangles start in out, for joining equal
  // bands.
  std::vector<std::pair<int, int>> prevRuns;
  size_t prevStart = 0;
  for (size_t j = 0; j + 1 < y.size(); ++j) {
    std::vector<std::pair<int, int>> runs;
    for (size_t i = 0; i + 1 < x.size(); ++i)
      if (op(in(a, x[i], y[j]), in(b, x[i], y[j]))) {
        // Neighbouring cells become one run. With the joining of bands this gives one form for a
        // given area, however the inputs were cut up, and EqualRgn relies on that.
        if (!runs.empty() && runs.back().second == x[i])
          runs.back().second = x[i + 1];
        else
          runs.push_back({x[i], x[i + 1]});
      }
    // A band equal to the one above it (and touching it) extends it.
    if (!runs.empty() && runs == prevRuns && out.size() > prevStart && out.back().bottom == y[j]) {
      for (size_t k = prevStart; k < out.size(); ++k) out[k].bottom = int16_t(y[j + 1]);
      continue;
    }
    // An empty band also passes here and clears prevRuns, so bands on either side of a gap stay
    // apart.
    prevStart = out.size();
    for (auto [l, r] : runs) out.push_back({int16_t(y[j]), int16_t(l), int16_t(y[j + 1]), int16_t(r)});
    prevRuns = runs;
  }
  return out;
}

bool Inside(const std::vector<Rect>& l, int h, int v) {
  for (const Rect& r : l)
    if (v >= r.top && v < r.bottom && h >= r.left && h < r.right) return true;
  return false;
}

// ---- Pixels.
uint32_t Rgb(const RGBColor& c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); }

// The pattern is anchored to the port's coordinates, not to the shape, so adjoining fills match
// up. Bit 7 is the leftmost pixel.
bool PatBit(const Pattern& p, int h, int v) { return p.pat[v & 7] >> (7 - (h & 7)) & 1; }

// A pixel must lie in the clip region and also in the visible region; until a visible region has
// been set, the port's bounds stand in for it.
bool Drawable(OpaqueGrafPtr& port, int h, int v) {
  if (!Inside(port.clip.rects, h, v)) return false;
  if (port.visSet) return Inside(port.vis.rects, h, v);
  return v >= port.bounds.top && v < port.bounds.bottom && h >= port.bounds.left && h < port.bounds.right;
}

// The first four follow the low two bits of the transfer modes, so their order must not change.
enum class Xfer { Copy, Or, Xor, Bic, Blend };
// Pattern and source modes share those bits: patXor is 10 and srcXor is 2, and both give 2, Xor.
// The blend mode has to be picked out first, since its low bits would read as Copy.
Xfer XferOf(int16_t mode) { return mode == blend ? Xfer::Blend : Xfer(mode & 3); }

// While pHiliteBit is set, XOR inverts; when it is clear, a XOR fill highlights instead.
uint8_t gHiliteMode = pHiliteBit;
RGBColor gHiliteColor{0x9999, 0xCCCC, 0xFFFF};

// Only Copy writes where the pattern bit is 0, using the background colour; the other modes leave
// such pixels alone.
void Plot(OpaqueGrafPtr& port, Raster& r, int h, int v, bool bit, Xfer x) {
  if (!Drawable(port, h, v)) return;
  uint32_t* p = r.at(h, v);
  if (!p) return;
  switch (x) {
    case Xfer::Copy: *p = bit ? Rgb(port.fore) : Rgb(port.back); break;
    case Xfer::Or:
      if (bit) *p = Rgb(port.fore);
      break;
    case Xfer::Xor:
      // The mask keeps the unused top byte zero, and a second inversion restores the pixel.
      if (bit) *p = ~*p & 0xFFFFFF;
      break;
    case Xfer::Bic:
      if (bit) *p = Rgb(port.back);
      break;
    case Xfer::Blend:
      if (bit) {
        const uint32_t src = Rgb(port.fore), dst = *p;
        const uint16_t w[3] = {port.opColor.red, port.opColor.green, port.opColor.blue};
        uint32_t out = 0;
        for (int k = 0; k < 3; ++k) {
          const int shift = 16 - 8 * k;
          const uint32_t a = src >> shift & 0xFF, b = dst >> shift & 0xFF;
          // Each channel is weighted by its own part of opColor and rounded to nearest. With
          // weight 0x8000, 255 over 0 gives 128; with 0xFFFF the source replaces the pixel
          // entirely.
          out |= ((a * w[k] + b * (65535u - w[k]) + 32767) / 65535) << shift;
        }
        *p = out;
      }
      break;
  }
}

// XOR in hilite mode swaps the background and highlight colours only.
void PlotHilite(OpaqueGrafPtr& port, Raster& r, int h, int v, bool bit) {
  if (!bit || !Drawable(port, h, v)) return;
  uint32_t* p = r.at(h, v);
  if (!p) return;
  // Pixels of other colours stay as they are, so text survives highlighting, and a second pass
  // swaps the two colours back.
  const uint32_t back = Rgb(port.back), hi = Rgb(gHiliteColor);
  if (*p == back)
    *p = hi;
  else if (*p == hi)
    *p = back;
}

void FillArea(OpaqueGrafPtr& port, const Rect& a, const Pattern& pat, Xfer x) {
  Raster& r = RasterOf(port);
  const bool hilite = x == Xfer::Xor && !(gHiliteMode & pHiliteBit);
  for (int v = a.top; v < a.bottom; ++v)
    for (int h = a.left; h < a.right; ++h) {
      if (hilite)
        PlotHilite(port, r, h, v, PatBit(pat, h, v));
      else
        Plot(port, r, h, v, PatBit(pat, h, v), x);
    }
  // Clearing the bit lasts for one fill: it is set again here whatever the transfer mode was.
  gHiliteMode |= pHiliteBit;
}

bool IsGrey(const Pattern& p) {
  Pattern g;
  GetQDGlobalsGray(&g);
  return std::memcmp(p.pat, g.pat, 8) == 0;
}

// Captures the port's state at the time of the call; callers add the rest through the reference.
// It points into port.ops, so another Record on the same port may invalidate it.
cl::test::QDOp& Record(OpaqueGrafPtr& port, const char* name) {
  cl::test::QDOp op;
  op.op = name;
  op.fore = port.fore;
  op.mode = port.pen.pnMode;
  op.grey = IsGrey(port.pen.pnPat);
  port.ops.push_back(op);
  return port.ops.back();
}

constexpr Pattern kBlack{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// ---- Text.
std::map<int16_t, std::map<std::pair<uint8_t, uint8_t>, Fixed>>& Kerning() {
  static std::map<int16_t, std::map<std::pair<uint8_t, uint8_t>, Fixed>> k;
  return k;
}

// A size of zero or less stands for 12 points.
int16_t SizeOf(const OpaqueGrafPtr& p) { return p.txSize > 0 ? p.txSize : 12; }

bool DoubleByte(int16_t font) {
  ScriptCode s = FontToScript(font);
  return s == smJapanese || s == smTradChinese || s == smKorean || s == smSimpChinese;
}

// Lead bytes run from 0x81 to 0xFE. In Japanese text 0xA0 to 0xDF are single-byte characters and
// are left out.
bool LeadByte(int16_t font, uint8_t c) {
  if (!DoubleByte(font) || c < 0x81 || c == 0xFF) return false;
  return FontToScript(font) != smJapanese || c <= 0x9F || c >= 0xE0;
}

// Widths in 24ths of the font size: at size 12 an 'i' takes 3 pixels, 'a' 6, 'A' 7.5 and 'm' 9.
// The checks for zero are needed because strchr would find the string's terminator.
int Units(uint8_t c) {
  if (c == ' ' || (c && std::strchr("ilj.,;:'!|", c))) return 6;
  if (c && std::strchr("mwMW@", c)) return 18;
  if (c >= 'A' && c <= 'Z') return 15;
  return 12;
}

// The advances of the characters of text (a two-byte character is one entry,
// its second byte gets 0), as Fixed values.
std::vector<Fixed> Advances(const OpaqueGrafPtr& p, const uint8_t* text, size_t n) {
  const int s = SizeOf(p);
  std::vector<Fixed> adv(n, 0);
  const auto kern = Kerning().find(p.txFont);
  for (size_t i = 0; i < n; ++i) {
    // A two-byte character is as wide as the font size and takes neither bold nor kerning. A lead
    // byte at the very end has no partner and is measured as a single byte.
    if (LeadByte(p.txFont, text[i]) && i + 1 < n) {
      adv[i] = Fixed(s) << 16;
      ++i;
      continue;
    }
    // Multiplied in 64 bits and shifted before the division, so the fraction is kept: 12 * 15 / 24
    // is 7.5.
    Fixed a = Fixed((int64_t(s) * Units(text[i]) << 16) / 24);
    if (p.txFace & bold) a += 0x10000;
    // Kerning changes the advance of the first character of a pair, so the last character has
    // none.
    if (kern != Kerning().end() && i + 1 < n) {
      auto k = kern->second.find({text[i], text[i + 1]});
      if (k != kern->second.end()) a += k->second;
    }
    adv[i] = a;
  }
  return adv;
}

int16_t WidthOf(const OpaqueGrafPtr& p, const uint8_t* text, size_t n) {
  int64_t sum = 0;
  for (Fixed a : Advances(p, text, n)) sum += a;
  // Rounded once over the whole sum: two 'A's at size 12 measure 15, not 8 + 8.
  return int16_t((sum + 0x8000) >> 16);
}

// Draws each character as a solid box from ascent to descent and moves the pen to the end of the
// text.
void Text(const uint8_t* text, size_t n) {
  OpaqueGrafPtr& p = *Current();
  cl::test::QDOp& op = Record(p, "DrawText");
  op.text.assign(reinterpret_cast<const char*>(text), n);
  op.from = p.pen.pnLoc;
  const int s = SizeOf(p);
  // Both are rounded up, as in GetFontInfo: size 12 gives 9 above the baseline and 3 below.
  const int asc = (3 * s + 3) / 4, desc = (s + 3) / 4;
  const int base = p.pen.pnLoc.v;
  int64_t x = int64_t(p.pen.pnLoc.h) << 16;
  const std::vector<Fixed> adv = Advances(p, text, n);
  for (size_t i = 0; i < n; ++i) {
    // Box edges are rounded from the running position, so neighbouring boxes meet without gaps and
    // the pen ends where WidthOf says.
    const int l = int((x + 0x8000) >> 16);
    x += adv[i];
    const int r = int((x + 0x8000) >> 16);
    // Spaces only advance, and the second byte of a two-byte character has advance 0, so neither
    // is drawn.
    if (text[i] != ' ' && adv[i]) FillArea(p, {int16_t(base - asc), int16_t(l), int16_t(base + desc), int16_t(r)}, kBlack, Xfer::Or);
  }
  p.pen.pnLoc.h = int16_t((x + 0x8000) >> 16);
  op.to = p.pen.pnLoc;
}

// ---- Icons and pictures: 32-bit pixels scaled into the destination.
// The pixels follow a record of any size: read them unaligned.
void Blit(OpaqueGrafPtr& port, const Rect& dst, const Rect& src, const char* px, size_t count) {
  const int sw = src.right - src.left, sh = src.bottom - src.top;
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  // Nothing is drawn unless the pixels for the whole source are present, which keeps the reads
  // below within the data.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || count < size_t(sw) * size_t(sh)) return;
  Raster& r = RasterOf(port);
  for (int v = 0; v < dh; ++v)
    for (int h = 0; h < dw; ++h) {
      uint32_t c;
      // Takes the nearest source pixel by integer division: a source 2 wide drawn 4 wide uses
      // columns 0, 0, 1, 1.
      std::memcpy(&c, px + 4 * (size_t(v * sh / dh) * size_t(sw) + size_t(h * sw / dw)), 4);
      // A zero top byte marks a transparent pixel; other values of it count as opaque.
      if (!(c >> 24)) continue;
      const int x = dst.left + h, y = dst.top + v;
      if (!Drawable(port, x, y)) continue;
      if (uint32_t* p = r.at(x, y)) *p = c & 0xFFFFFF;
    }
}

int16_t BE16(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
Rect BERect(const uint8_t* p) { return {BE16(p), BE16(p + 2), BE16(p + 4), BE16(p + 6)}; }

// A native header and the pixels after it, from a big-endian body.
template <class Head>
Handle Decode(Handle res, size_t headBytes, Head head, const Rect& frame) {
  // The header's size in the resource, headBytes, is separate from its native size, sizeof(Head).
  // The result is a new handle for the caller to dispose of.
  const size_t size = size_t(GetHandleSize(res));
  const auto* b = reinterpret_cast<const uint8_t*>(*res);
  const size_t n = size_t(std::max(0, frame.bottom - frame.top)) * size_t(std::max(0, frame.right - frame.left));
  const size_t have = size > headBytes ? (size - headBytes) / 4 : 0;
  // A body shorter than its frame is accepted: the missing pixels stay zero from NewHandleClear
  // and so are transparent in Blit.
  const size_t count = std::min(n, have);
  Handle h = NewHandleClear(Size(sizeof(Head) + 4 * n));
  if (!h) return nullptr;
  std::memcpy(*h, &head, sizeof(Head));
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = BE32(b + headBytes + 4 * i);
    std::memcpy(*h + sizeof(Head) + 4 * i, &c, 4);
  }
  return h;
}

}  // namespace

// ---- Pen.
void PenNormal() {
  // The pen's location is left alone.
  PenState& s = Current()->pen;
  s.pnSize = {1, 1};
  s.pnMode = patCopy;
  s.pnPat = kBlack;
}
void PenMode(int16_t mode) { Current()->pen.pnMode = mode; }
void PenPat(const Pattern* pat) { Current()->pen.pnPat = *pat; }
// The size is a Point, which holds the vertical part first, so height precedes width.
void PenSize(int16_t width, int16_t height) { Current()->pen.pnSize = {height, width}; }
void GetPenState(PenState* state) { *state = Current()->pen; }
void SetPenState(const PenState* state) { Current()->pen = *state; }
Pattern* GetQDGlobalsBlack(Pattern* pat) { return *pat = kBlack, pat; }
Pattern* GetQDGlobalsGray(Pattern* pat) {
  for (int i = 0; i < 8; ++i) pat->pat[i] = i & 1 ? 0x55 : 0xAA;
  return pat;
}
Pattern* GetQDGlobalsWhite(Pattern* pat) { return *pat = Pattern{}, pat; }

namespace {
// The polygon OpenPoly started, until ClosePoly.
PolyHandle gOpenPoly = nullptr;

// The handle's size serves as the point count while the polygon is open. If it cannot grow, the
// point is dropped.
void AddPolyPoint(Point pt) {
  const Size size = GetHandleSize(reinterpret_cast<Handle>(gOpenPoly));
  SetHandleSize(reinterpret_cast<Handle>(gOpenPoly), size + Size(sizeof(Point)));
  if (MemError() != noErr) return;
  // The handle is dereferenced only after resizing, since that may move the block.
  std::memcpy(reinterpret_cast<char*>(*gOpenPoly) + size, &pt, sizeof pt);
}
}  // namespace

void MoveTo(int16_t h, int16_t v) {
  Current()->pen.pnLoc = {v, h};
  // A handle of bare header size has no points yet, so this position becomes the polygon's first
  // point.
  if (gOpenPoly && GetHandleSize(reinterpret_cast<Handle>(gOpenPoly)) == Size(offsetof(Polygon, polyPoints)))
    AddPolyPoint({v, h});
}
void Move(int16_t dh, int16_t dv) {
  Point& p = Current()->pen.pnLoc;
  p = {int16_t(p.v + dv), int16_t(p.h + dh)};
}
void GetPen(Point* pt) { *pt = Current()->pen.pnLoc; }

void LineTo(int16_t h, int16_t v) {
  OpaqueGrafPtr& p = *Current();
  const Point a = p.pen.pnLoc, b{v, h};
  // While a polygon is open, lines are collected rather than drawn or recorded. The first line
  // also stores its start if MoveTo has not.
  if (gOpenPoly) {
    if (GetHandleSize(reinterpret_cast<Handle>(gOpenPoly)) == Size(offsetof(Polygon, polyPoints))) AddPolyPoint(a);
    AddPolyPoint(b);
    p.pen.pnLoc = b;
    return;
  }
  cl::test::QDOp& op = Record(p, "Line");
  op.from = a;
  op.to = b;
  // The pen hangs right and down from its position, so the far edges grow by its size: a 1 by 1
  // pen from h 0 to h 10 on row 0 covers {0, 0, 1, 11}.
  const int pw = p.pen.pnSize.h, ph = p.pen.pnSize.v;
  op.rect = {int16_t(std::min(a.v, b.v)), int16_t(std::min(a.h, b.h)), int16_t(std::max(a.v, b.v) + ph),
             int16_t(std::max(a.h, b.h) + pw)};
  // The pen moves even when its size is empty and nothing is drawn.
  p.pen.pnLoc = b;
  if (pw <= 0 || ph <= 0) return;
  // Bresenham over the pen's top-left corner, both ends included.
  int x = a.h, y = a.v;
  // dy is kept negative so that a single error term serves lines of every slope and direction.
  const int dx = std::abs(b.h - a.h), dy = -std::abs(b.v - a.v), sx = a.h < b.h ? 1 : -1, sy = a.v < b.v ? 1 : -1;
  int err = dx + dy;
  Raster& r = RasterOf(p);
  const Xfer x_ = XferOf(p.pen.pnMode);
  std::set<std::pair<int, int>> done;  // XOR must touch a pixel once per line
  for (;;) {
    for (int v2 = y; v2 < y + ph; ++v2)
      for (int h2 = x; h2 < x + pw; ++h2)
        if (done.insert({h2, v2}).second) Plot(p, r, h2, v2, PatBit(p.pen.pnPat, h2, v2), x_);
    // Tested after plotting, so a line of zero length still leaves one pen mark.
    if (x == b.h && y == b.v) break;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x += sx;
    if (e2 <= dx) err += dx, y += sy;
  }
}
void Line(int16_t dh, int16_t dv) {
  const Point p = Current()->pen.pnLoc;
  LineTo(int16_t(p.h + dh), int16_t(p.v + dv));
}

// ---- Rectangles.
void FrameRect(const Rect* r) {
  OpaqueGrafPtr& p = *Current();
  // Recorded before the checks, so empty rectangles appear in the list too.
  Record(p, "FrameRect").rect = *r;
  if (r->bottom <= r->top || r->right <= r->left) return;
  const int16_t pw = p.pen.pnSize.h, ph = p.pen.pnSize.v;
  if (pw <= 0 || ph <= 0) return;
  // The frame as a region, so that XOR touches each pixel once.
  Rect inner{int16_t(r->top + ph), int16_t(r->left + pw), int16_t(r->bottom - ph), int16_t(r->right - pw)};
  std::vector<Rect> in;
  // A rectangle too thin to have an inside is painted whole.
  if (inner.bottom > inner.top && inner.right > inner.left) in.push_back(inner);
  for (const Rect& a : Combine({*r}, in, [](bool x, bool y) { return x && !y; }))
    FillArea(p, a, p.pen.pnPat, XferOf(p.pen.pnMode));
}
void PaintRect(const Rect* r) {
  OpaqueGrafPtr& p = *Current();
  Record(p, "PaintRect").rect = *r;
  FillArea(p, *r, p.pen.pnPat, XferOf(p.pen.pnMode));
}
void EraseRect(const Rect* r) {
  OpaqueGrafPtr& p = *Current();
  Record(p, "EraseRect").rect = *r;
  // Bic with an all-ones pattern puts the background colour on every drawable pixel, whatever the
  // pen is.
  FillArea(p, *r, kBlack, Xfer::Bic);
}
void InvertRect(const Rect* r) {
  OpaqueGrafPtr& p = *Current();
  Record(p, "InvertRect").rect = *r;
  // With the hilite bit cleared beforehand, this swaps the background and highlight colours
  // instead of inverting.
  FillArea(p, *r, kBlack, Xfer::Xor);
}
PolyHandle OpenPoly() {
  // One polygon can be open at a time; a second request gets null and leaves the first untouched.
  if (gOpenPoly) return nullptr;
  gOpenPoly = reinterpret_cast<PolyHandle>(NewHandleClear(Size(offsetof(Polygon, polyPoints))));
  return gOpenPoly;
}

void ClosePoly() {
  if (!gOpenPoly) return;
  Polygon& poly = **gOpenPoly;
  const Size size = GetHandleSize(reinterpret_cast<Handle>(gOpenPoly));
  // The count comes from the handle's size, because polySize is filled in only here.
  const size_t n = size_t(size - Size(offsetof(Polygon, polyPoints))) / sizeof(Point);
  poly.polySize = int16_t(size);
  poly.polyBBox = {0, 0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    Point pt;
    std::memcpy(&pt, reinterpret_cast<const char*>(&poly) + offsetof(Polygon, polyPoints) + i * sizeof pt, sizeof pt);
    Rect& b = poly.polyBBox;
    // The box starts from the first point; starting from zero would stretch it to the origin.
    if (i == 0) b = {pt.v, pt.h, pt.v, pt.h};
    b = {std::min(b.top, pt.v), std::min(b.left, pt.h), std::max(b.bottom, pt.v), std::max(b.right, pt.h)};
  }
  // Ends the collecting only; the handle stays with the caller until KillPoly.
  gOpenPoly = nullptr;
}

void KillPoly(PolyHandle poly) {
  // Forgetting an open polygon keeps later MoveTo and LineTo calls from using the disposed handle.
  if (poly == gOpenPoly) gOpenPoly = nullptr;
  DisposeHandle(reinterpret_cast<Handle>(poly));
}

void PaintPoly(PolyHandle poly) {
  OpaqueGrafPtr& p = *Current();
  if (!poly || !*poly) return;
  // polySize is read as unsigned, so sizes above 32767 survive its 16-bit field, and the handle's
  // real size caps it so that the copy stays inside the block.
  const Size size = std::min<Size>(GetHandleSize(reinterpret_cast<Handle>(poly)), uint16_t((*poly)->polySize));
  if (size < Size(offsetof(Polygon, polyPoints))) return;
  const Rect box = (*poly)->polyBBox;
  Record(p, "PaintPoly").rect = box;
  std::vector<Point> pts(size_t(size - Size(offsetof(Polygon, polyPoints))) / sizeof(Point));
  std::memcpy(pts.data(), reinterpret_cast<const char*>(*poly) + offsetof(Polygon, polyPoints), pts.size() * sizeof(Point));
  // Fewer than three points enclose no area, though the call has been recorded.
  if (pts.size() < 3) return;
  Raster& r = RasterOf(p);
  const Xfer x = XferOf(p.pen.pnMode);
  // Even-odd over the pixel centres: crossings of the closed outline
  // left of the centre.
  for (int v = box.top; v < box.bottom; ++v)
    for (int h = box.left; h < box.right; ++h) {
      const double cy = v + 0.5, cx = h + 0.5;
      bool inside = false;
      // j starts at the last point, which closes the outline without a repeated first point.
      for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const double yi = pts[i].v, yj = pts[j].v, xi = pts[i].h, xj = pts[j].h;
        // The first test holds only when the edge's ends lie on opposite sides of the centre's
        // row, so yj - yi is never zero in the division.
        if ((yi > cy) != (yj > cy) && cx < xi + (cy - yi) * (xj - xi) / (yj - yi)) inside = !inside;
      }
      if (inside) Plot(p, r, h, v, PatBit(p.pen.pnPat, h, v), x);
    }
  gHiliteMode |= pHiliteBit;
}

namespace {
// Whether a pixel's centre lies inside the oval of r.
bool InOval(const Rect& r, int h, int v) {
  // Scales the offset from the centre by the radii, so the oval becomes a circle of radius 1.
  // Empty or reversed rectangles contain nothing.
  const double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
  if (rx <= 0 || ry <= 0) return false;
  const double dx = (h + 0.5 - (r.left + rx)) / rx, dy = (v + 0.5 - (r.top + ry)) / ry;
  return dx * dx + dy * dy <= 1.0;
}
void OvalArea(OpaqueGrafPtr& p, const Rect& r, bool frame) {
  Raster& raster = RasterOf(p);
  // When the pen is too thick to leave an inside, InOval is false for every pixel of this
  // rectangle and the whole oval is painted.
  const Rect inner{int16_t(r.top + p.pen.pnSize.v), int16_t(r.left + p.pen.pnSize.h), int16_t(r.bottom - p.pen.pnSize.v),
                   int16_t(r.right - p.pen.pnSize.h)};
  for (int v = r.top; v < r.bottom; ++v)
    for (int h = r.left; h < r.right; ++h)
      if (InOval(r, h, v) && !(frame && InOval(inner, h, v)))
        Plot(p, raster, h, v, PatBit(p.pen.pnPat, h, v), XferOf(p.pen.pnMode));
  gHiliteMode |= pHiliteBit;
}
}  // namespace

void FrameOval(const Rect* r) {
  OpaqueGrafPtr& p = *Current();
  Record(p, "FrameOval").rect = *r;
  OvalArea(p, *r, true);
}
void PaintOval(const Rect* r) {
  OpaqueGrafPtr& p = *Current();
  Record(p, "PaintOval").rect = *r;
  OvalArea(p, *r, false);
}

void FillRect(const Rect* r, const Pattern* pat) {
  OpaqueGrafPtr& p = *Current();
  cl::test::QDOp& op = Record(p, "FillRect");
  op.rect = *r;
  // Replaces the pen's greyness noted by Record with that of the pattern actually used. The fill
  // copies, whatever the pen's mode.
  op.grey = IsGrey(*pat);
  FillArea(p, *r, *pat, Xfer::Copy);
}

void ScrollRect(const Rect* r, int16_t dh, int16_t dv, RgnHandle updateRgn) {
  OpaqueGrafPtr& p = *Current();
  cl::test::QDOp& op = Record(p, "ScrollRect");
  op.rect = *r;
  op.to = {dv, dh};
  Raster& ras = RasterOf(p);
  // Source and destination overlap, so pixels are read from a copy; reading the live raster would
  // pick up pixels already moved.
  const Raster before = ras;
  Rect moved = *r;
  OffsetRect(&moved, dh, dv);
  Rect kept;
  // The part of r whose new pixels come from inside r. Scrolling rows 0-100 by dv = -10 keeps rows
  // 0-90 and uncovers 90-100.
  SectRect(&moved, r, &kept);
  for (int v = r->top; v < r->bottom; ++v)
    for (int h = r->left; h < r->right; ++h) {
      if (!Drawable(p, h, v)) continue;
      uint32_t* dst = ras.at(h, v);
      if (!dst) continue;
      // Looks back by the shift to find the pixel that lands here. Positions outside the kept part
      // take the background colour.
      const uint32_t* src = const_cast<Raster&>(before).at(h - dh, v - dv);
      const bool inKept = v >= kept.top && v < kept.bottom && h >= kept.left && h < kept.right;
      *dst = inKept && src ? *src : Rgb(p.back);
    }
  if (updateRgn) {
    std::vector<Rect> k;
    if (!EmptyRect(&kept)) k.push_back(kept);
    // The uncovered strips go to the caller as the area to redraw; with both dh and dv this can be
    // an L shape.
    updateRgn->rects = Combine({*r}, k, [](bool a, bool b) { return a && !b; });
  }
}

// Only records the request; no pixels change and no update area is kept here.
void InvalRect(const Rect* r) { Record(*Current(), "InvalRect").rect = *r; }

void OffsetRect(Rect* r, int16_t dh, int16_t dv) {
  r->top = int16_t(r->top + dv), r->bottom = int16_t(r->bottom + dv);
  r->left = int16_t(r->left + dh), r->right = int16_t(r->right + dh);
}
// Negative amounts enlarge the rectangle. One that collapses becomes all zeros.
void InsetRect(Rect* r, int16_t dh, int16_t dv) {
  r->top = int16_t(r->top + dv), r->bottom = int16_t(r->bottom - dv);
  r->left = int16_t(r->left + dh), r->right = int16_t(r->right - dh);
  if (EmptyRect(r)) *r = {0, 0, 0, 0};
}
Boolean SectRect(const Rect* a, const Rect* b, Rect* out) {
  // The result is built apart from the inputs, so out may be the same rectangle as a or b.
  Rect s{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
         std::min(a->right, b->right)};
  if (EmptyRect(&s)) s = {0, 0, 0, 0};
  *out = s;
  return !EmptyRect(out);
}
Boolean PtInRect(Point pt, const Rect* r) {
  // The right and bottom edges are excluded, so adjoining rectangles never share a point.
  return pt.v >= r->top && pt.v < r->bottom && pt.h >= r->left && pt.h < r->right;
}
Boolean EmptyRect(const Rect* r) { return r->bottom <= r->top || r->right <= r->left; }

// ---- Colours.
namespace {
// Another name for gHiliteColor, so setting it also changes what PlotHilite swaps.
RGBColor& gHilite = gHiliteColor;
}
void RGBForeColor(const RGBColor* c) { Current()->fore = *c; }
void RGBBackColor(const RGBColor* c) { Current()->back = *c; }
void GetForeColor(RGBColor* c) { *c = Current()->fore; }
void GetBackColor(RGBColor* c) { *c = Current()->back; }
void LMGetHiliteRGB(RGBColor* c) { *c = gHilite; }
uint8_t LMGetHiliteMode() { return gHiliteMode; }
// Clear pHiliteBit just before the XOR fill that should highlight; the fill sets it again.
void LMSetHiliteMode(uint8_t mode) { gHiliteMode = mode; }
void OpColor(const RGBColor* c) { Current()->opColor = *c; }
void TextMode(int16_t mode) { Current()->txMode = mode; }
int16_t GetPortTextMode(CGrafPtr port) { return port->txMode; }
// Has no effect: Advances keeps fractional widths in either case.
void SetFractEnable(Boolean) {}

// ---- Regions.
RgnHandle NewRgn() { return new OpaqueRgnHandle; }
void DisposeRgn(RgnHandle rgn) { delete rgn; }
void RectRgn(RgnHandle rgn, const Rect* r) {
  rgn->rects.clear();
  if (!EmptyRect(r)) rgn->rects.push_back(*r);
}
void SetEmptyRgn(RgnHandle rgn) { rgn->rects.clear(); }
void CopyRgn(RgnHandle src, RgnHandle dst) { dst->rects = src->rects; }
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  // Combine returns a fresh list before the assignment, so dst may be one of the inputs.
  dst->rects = Combine(a->rects, b->rects, [](bool x, bool y) { return x || y; });
}
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  dst->rects = Combine(a->rects, b->rects, [](bool x, bool y) { return x && !y; });
}
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  dst->rects = Combine(a->rects, b->rects, [](bool x, bool y) { return x && y; });
}
Boolean EmptyRgn(RgnHandle rgn) { return rgn->rects.empty(); }
Boolean EqualRgn(RgnHandle a, RgnHandle b) {
  // Compares the lists in order, which is enough because Combine and RectRgn give equal areas the
  // same list.
  return std::equal(a->rects.begin(), a->rects.end(), b->rects.begin(), b->rects.end(), [](const Rect& x, const Rect& y) {
    return x.top == y.top && x.left == y.left && x.bottom == y.bottom && x.right == y.right;
  });
}
Boolean PtInRgn(Point pt, RgnHandle rgn) { return Inside(rgn->rects, pt.h, pt.v); }
Rect* GetRegionBounds(RgnHandle rgn, Rect* b) {
  if (rgn->rects.empty()) return *b = {0, 0, 0, 0}, b;
  *b = rgn->rects[0];
  for (const Rect& r : rgn->rects) {
    b->top = std::min(b->top, r.top), b->left = std::min(b->left, r.left);
    b->bottom = std::max(b->bottom, r.bottom), b->right = std::max(b->right, r.right);
  }
  return b;
}
void GetClip(RgnHandle rgn) { rgn->rects = Current()->clip.rects; }
// Copies the rectangles, so later changes to rgn do not affect the port.
void SetClip(RgnHandle rgn) { Current()->clip.rects = rgn->rects; }
void ClipRect(const Rect* r) { RectRgn(&Current()->clip, r); }
RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle rgn) {
  if (port->visSet)
    rgn->rects = port->vis.rects;
  else
    RectRgn(rgn, &port->bounds);
  return rgn;
}
void SetPortVisibleRegion(CGrafPtr port, RgnHandle rgn) {
  port->vis.rects = rgn->rects;
  // From here on this region replaces the bounds as the drawing limit, and an empty one hides
  // everything.
  port->visSet = true;
}
RgnHandle GetGrayRgn() {
  // One shared region that callers must not dispose of. Its top of 20 leaves out the strip
  // FindWindow reports as the menu bar.
  static OpaqueRgnHandle gray{{{20, 0, 768, 1024}}};
  return &gray;
}

// ---- Text.
void TextFont(int16_t font) { Current()->txFont = font; }
void TextSize(int16_t size) { Current()->txSize = size; }
void TextFace(Style face) { Current()->txFace = face; }
int16_t GetPortTextFont(CGrafPtr port) { return port->txFont; }
int16_t GetPortTextSize(CGrafPtr port) { return port->txSize; }
Style GetPortTextFace(CGrafPtr port) { return port->txFace; }
// The first byte of a Pascal string is its length.
void DrawString(ConstStr255Param s) { Text(s + 1, s[0]); }
void DrawText(const void* text, int16_t first, int16_t count) {
  if (count > 0) Text(static_cast<const uint8_t*>(text) + first, size_t(count));
}
void DrawChar(char c) {
  const uint8_t b = uint8_t(c);
  Text(&b, 1);
}
int16_t StringWidth(ConstStr255Param s) { return WidthOf(*Current(), s + 1, s[0]); }
int16_t TextWidth(const void* text, int16_t first, int16_t count) {
  return count > 0 ? WidthOf(*Current(), static_cast<const uint8_t*>(text) + first, size_t(count)) : 0;
}
void GetFontInfo(FontInfo* info) {
  // Uses Text's rounding, so the reported heights match the boxes drawn. Size 12 gives ascent 9,
  // descent 3, leading 2 and widest character 9.
  const int s = SizeOf(*Current());
  info->ascent = int16_t((3 * s + 3) / 4);
  info->descent = int16_t((s + 3) / 4);
  info->leading = int16_t((s + 9) / 10);
  info->widMax = int16_t(s * 18 / 24);
}
void FontMetrics(FMetricRec* m) {
  FontInfo f;
  GetFontInfo(&f);
  const int s = SizeOf(*Current());
  m->ascent = Fixed(f.ascent) << 16;
  m->descent = Fixed(f.descent) << 16;
  m->leading = Fixed(f.leading) << 16;
  m->widMax = Fixed((int64_t(s) * 18 << 16) / 24);
  // One table serves all calls and stays allocated, so callers must not dispose of it, and each
  // call overwrites the widths of the one before.
  static Handle table = NewHandle(256 * sizeof(Fixed));
  auto* w = reinterpret_cast<Fixed*>(*table);
  for (int c = 0; c < 256; ++c) {
    const uint8_t ch = uint8_t(c);
    // The same formula as in Advances, without kerning, which depends on pairs.
    w[c] = Fixed((int64_t(s) * Units(ch) << 16) / 24);
    if (Current()->txFace & bold) w[c] += 0x10000;
  }
  m->wTabHandle = table;
}

// ---- Icons and pictures.
CIconHandle GetCIcon(int16_t id) {
  Handle res = GetResource(FourCC("cicn"), id);
  if (!res || GetHandleSize(res) < 8) return nullptr;
  const Rect frame = BERect(reinterpret_cast<const uint8_t*>(*res));
  // The resource is an 8-byte frame followed by 32-bit pixels; the one frame fills both rectangles
  // of the native header.
  return reinterpret_cast<CIconHandle>(Decode(res, 8, CIcon{{frame}, {frame}}, frame));
}
void PlotCIcon(const Rect* r, CIconHandle icon) {
  OpaqueGrafPtr& p = *Current();
  Record(p, "PlotCIcon").rect = *r;
  if (!icon) return;
  const Rect src = (**icon).iconPMap.bounds;
  // Counted from the handle's real size, so Blit can refuse an icon whose pixels do not fill its
  // bounds.
  const size_t n = (size_t(GetHandleSize(reinterpret_cast<Handle>(icon))) - sizeof(CIcon)) / 4;
  Blit(p, *r, src, *reinterpret_cast<Handle>(icon) + sizeof(CIcon), n);
}
void DisposeCIcon(CIconHandle icon) { DisposeHandle(reinterpret_cast<Handle>(icon)); }

PicHandle GetPicture(int16_t id) {
  Handle res = GetResource(FourCC("PICT"), id);
  if (!res || GetHandleSize(res) < 10) return nullptr;
  const auto* b = reinterpret_cast<const uint8_t*>(*res);
  // The frame follows a 16-bit field, which makes the header 10 bytes; the pixels come after it.
  const Rect frame = BERect(b + 2);
  return reinterpret_cast<PicHandle>(Decode(res, 10, Picture{BE16(b), frame}, frame));
}
void DrawPicture(PicHandle pic, const Rect* r) {
  OpaqueGrafPtr& p = *Current();
  Record(p, "DrawPicture").rect = *r;
  if (!pic) return;
  const size_t n = (size_t(GetHandleSize(reinterpret_cast<Handle>(pic))) - sizeof(Picture)) / 4;
  Blit(p, *r, (**pic).picFrame, *reinterpret_cast<Handle>(pic) + sizeof(Picture), n);
}
void KillPicture(PicHandle pic) { DisposeHandle(reinterpret_cast<Handle>(pic)); }

OSStatus DrawThemeFocusRect(const Rect* r, Boolean hasFocus) {
  OpaqueGrafPtr& p = *Current();
  cl::test::QDOp& op = Record(p, hasFocus ? "FocusRect" : "FocusRectOff");
  op.rect = *r;
  const RGBColor fore = p.fore;
  // Or draws in the foreground colour, so it is swapped for the ring and restored afterwards.
  // Without focus the ring is painted in the background colour, which removes it.
  p.fore = hasFocus ? gHilite : p.back;
  Rect outer = *r;
  // The ring is two pixels wide and lies outside r, so the contents are not touched.
  InsetRect(&outer, -2, -2);
  for (const Rect& a : Combine({outer}, {*r}, [](bool x, bool y) { return x && !y; })) FillArea(p, a, kBlack, Xfer::Or);
  p.fore = fore;
  return 0;
}

// ---- Windows.
void MoveWindow(WindowRef window, int16_t h, int16_t v, Boolean front) {
  if (!window) return;
  window->origin = {v, h};
  if (front) {
    auto& ws = cl::qd::Windows();
    // The last entry is the frontmost window. Removing the window first keeps it in the list only
    // once.
    ws.erase(std::remove(ws.begin(), ws.end(), window), ws.end());
    ws.push_back(window);
  }
}

int16_t FindWindow(Point g, WindowRef* window) {
  if (window) *window = nullptr;
  const auto& ws = cl::qd::Windows();
  // Goes from front to back, so where windows overlap the front one gets the point.
  for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
    const OpaqueWindowPtr* w = *it;
    const int l = w->origin.h, t = w->origin.v;
    const int r = l + w->port.bounds.right - w->port.bounds.left, b = t + w->port.bounds.bottom - w->port.bounds.top;
    if (g.h < l || g.h >= r) continue;
    if (g.v >= t && g.v < b) return *window = *it, inContent;
    // The 20 pixels above the content act as the title bar: with content from v = 100, rows 80 to
    // 99 drag.
    if (g.v >= t - 20 && g.v < t) return *window = *it, inDrag;
  }
  // Reached only when no window claims the point, so a window over the menu bar strip takes
  // precedence.
  if (g.v >= 0 && g.v < 20) return inMenuBar;
  return inDesk;
}

// ---- Test hooks.
namespace cl::test {
const std::vector<QDOp>& Ops(CGrafPtr port) { return port->ops; }
void ClearOps(CGrafPtr port) { port->ops.clear(); }
uint32_t Pixel(CGrafPtr port, Point local) {
  const uint32_t* p = RasterOf(*port).at(local.h, local.v);
  // A point outside the raster reads as 0, the same as black.
  return p ? *p : 0;
}
std::vector<uint32_t> Raster(CGrafPtr port) { return RasterOf(*port).all(); }
void ClearRaster(CGrafPtr port, uint32_t rgb) {
  // Writes the whole raster regardless of clip and visible region, and adds nothing to the
  // recorded operations.
  auto& px = RasterOf(*port).all();
  std::fill(px.begin(), px.end(), rgb);
}
std::vector<Rect> RegionRects(RgnHandle rgn) { return rgn->rects; }
// Replaces the font's whole table, so pairs set earlier for it are gone.
void SetKerning(int16_t font, std::map<std::pair<uint8_t, uint8_t>, Fixed> pairs) { Kerning()[font] = std::move(pairs); }
void SetHiliteColor(const RGBColor& c) { gHilite = c; }
}  // namespace cl::test
