// Drawing fields: lines with their runs, the selection and caret by
// inversion, the caret blink, and activation by window.
#include <algorithm>
#include <cstring>
#include <string>

#include "VEInternal.h"
#include "carbonlite/DateTime.h"
#include "xmlweave/VEdit.h"

using namespace ve;

namespace {

// Draws fields into their ports and keeps selection, caret and active field in step. veredraw
// repaints a range of lines and veupdate whole fields; both go through vedrawline, which collects
// characters into runs and passes embedded objects to DrawObject, and both then have vedrawsel
// invert the selection. vestartdraw and veenddraw bracket the drawing and share one saved clip, so
// they must be paired and not nested. veidle blinks the caret by inverting it again, and
// activation moves the current field between windows.
int16_t RoundFixed(Fixed x) { return int16_t((x + 0x8000) >> 16); }

bool Meets(const Rect& a, const Rect& b) {
  Rect out;
  return SectRect(&a, &b, &out);
}

Rect PortBounds(VEHandle f) {
  Rect b{};
  GetPortBounds((**f).port, &b);
  return b;
}

// The port's baseline of a line.
int32_t Baseline(VEHandle f, long line) {
  // Scrolling moves lines up: view top 100, a line baseline of 30 and vScroll 20 put it at 110.
  const VEREC& r = **f;
  return r.view.top + velines(f)[line].baseline - r.vScroll;
}

void PaintBack(VEHandle f, const Rect& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  Rect copy = r;
  fillback(f, &copy);
}

// Copied byte by byte because a record inside text may start at an odd address.
int16_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The record begins one character after the object's own: for offset 4 that is byte 5, or byte 10
// in two-byte text. The pointer leads into the text handle and is good only while that block stays
// put.
const uint8_t* Record(VEHandle f, long offset) {
  const VEREC& r = **f;
  return reinterpret_cast<const uint8_t*>(*r.text) + ((r.flags & VEFLAG_TWOBYTE) ? (offset + 1) * 2 : offset + 1);
}

// Draws the object at offset with the pen at x on the baseline; end is
// where its advance ends, lineRight the line's right end in the port.
void DrawObject(VEHandle f, long offset, const LINEREC& l, int16_t x, int16_t baseline, int16_t end,
                int16_t lineRight) {
  const uint16_t c = vecharat(f, offset);
  const uint8_t* rec = Record(f, offset);
  const int16_t top = int16_t(baseline - l.ascent);
  PenState pen;
  GetPenState(&pen);
  switch (c) {
    case VECHAR_IMAGE: {
      const int16_t size = Load16(rec), w = Load16(rec + 6), h = Load16(rec + 8), hspace = Load16(rec + 12),
                    vspace = Load16(rec + 14);
      uint32_t number;
      std::memcpy(&number, rec + 20, 4);
      // The record's 32-bit word numbers the picture in the dialog field's
      // table; without one the owner may supply a picture.
      Handle picture = VEdit::ImagePicture(number);
      if (!picture)
        if (VEdit* owner = Owner(f)) picture = reinterpret_cast<Handle>(owner->VEImageHandle());
      Rect r{int16_t(top + vspace), x, int16_t(top + vspace + h), int16_t(x + w)};
      if (l.align == 2) OffsetRect(&r, hspace, 0);
      int16_t border = Load16(rec + 10);
      // Without a picture a frame of at least one pixel still marks the place.
      if (border <= 0 && !picture) border = 1;
      if (border > 0) {
        PenNormal();
        PenSize(border, border);
        FrameRect(&r);
        // The border is drawn inside the box, so the picture's area shrinks by it on each side.
        InsetRect(&r, border, border);
      }
      RgnHandle saved = NewRgn();
      GetClip(saved);
      RgnHandle clip = NewRgn();
      RectRgn(clip, &r);
      // Met with the old clip, so that the picture stays within its box without spilling out of
      // the field.
      SectRgn(clip, saved, clip);
      SetClip(clip);
      if (picture) {
        // The byte at 16 decides how the handle is read: 1 means a PicHandle, anything else a
        // colour icon. Either is drawn at its own size from the top left corner and cut off by the
        // clip, not scaled.
        if (rec[16] == 1) {
          const PicHandle pic = reinterpret_cast<PicHandle>(picture);
          Rect frame = (**pic).picFrame;
          OffsetRect(&frame, int16_t(r.left - frame.left), int16_t(r.top - frame.top));
          DrawPicture(pic, &frame);
        } else {
          const CIconHandle icon = reinterpret_cast<CIconHandle>(picture);
          Rect frame = (**icon).iconPMap.bounds;
          OffsetRect(&frame, int16_t(r.left - frame.left), int16_t(r.top - frame.top));
          PlotCIcon(&frame, icon);
        }
      } else if (size > 24 && rec[24] > 0 && 25 + rec[24] <= size) {
        // The caption: system font, plain, 12 points, centred.
        GrafPtr port;
        // The caption's length is at byte 24 and its text starts at 25, so a record of 30 bytes
        // has room for 5 characters. The port's font, size and face are noted here and put back
        // afterwards.
        GetPort(&port);
        const int16_t font = GetPortTextFont(port), tsize = GetPortTextSize(port);
        const Style face = GetPortTextFace(port);
        TextFont(0);
        TextSize(12);
        TextFace(0);
        FontInfo fi;
        GetFontInfo(&fi);
        const int16_t tw = TextWidth(rec + 25, 0, rec[24]);
        // In a box from 100 to 200 a width of 40 starts at 130. A width of 120 would start at 90,
        // so it is held at 100 and loses its right end instead.
        const int16_t cx = std::max<int16_t>(r.left, int16_t(r.left + (r.right - r.left - tw) / 2));
        // Moves the baseline below the middle by half of ascent minus descent: 12 and 4 give 4
        // pixels.
        const int16_t cy = int16_t((r.top + r.bottom) / 2 + (fi.ascent - fi.descent) / 2);
        MoveTo(cx, cy);
        DrawText(rec + 25, 0, rec[24]);
        TextFont(font);
        TextSize(tsize);
        TextFace(face);
      }
      SetClip(saved);
      DisposeRgn(clip);
      DisposeRgn(saved);
      break;
    }
    case VECHAR_SWATCH: {
      // Off flag clear and on flag set: a box of the record's colour.
      if (rec[2] == 0 && rec[3] != 0) {
        RGBColor color, fore;
        std::memcpy(&color, rec + 4, sizeof color);
        const int16_t w = Load16(rec + 28), h = Load16(rec + 30);
        const int16_t shift = G().entry ? G().entry->baseShift : 0;
        Rect r{int16_t(top + shift), x, int16_t(top + shift + h), int16_t(x + w)};
        GetForeColor(&fore);
        RGBForeColor(&color);
        PenNormal();
        PaintRect(&r);
        RGBForeColor(&fore);
      }
      break;
    }
    case VECHAR_HR: {
      const int16_t thick = std::max<int16_t>(1, Load16(rec + 4));
      PenNormal();
      // A set byte gives a solid bar. Otherwise the rule looks sunken, with a black left and top
      // edge and a white right and bottom one.
      if (rec[9]) {
        Rect r{baseline, x, int16_t(baseline + thick), lineRight};
        PaintRect(&r);
      } else {
        const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
        RGBColor fore;
        GetForeColor(&fore);
        RGBForeColor(&black);
        MoveTo(x, int16_t(baseline + thick - 1));
        LineTo(x, baseline);
        LineTo(int16_t(lineRight - 1), baseline);
        RGBForeColor(&white);
        LineTo(int16_t(lineRight - 1), int16_t(baseline + thick - 1));
        LineTo(int16_t(x + 1), int16_t(baseline + thick - 1));
        RGBForeColor(&fore);
      }
      break;
    }
    case VECHAR_PLUGIN: {
      Rect r{top, x, int16_t(top + Load16(rec + 2)), int16_t(x + Load16(rec + 4))};
      PenNormal();
      FrameRect(&r);
      break;
    }
    case VECHAR_BULLET: {
      const int kind = rec[2];
      if (kind <= 4) {
        uint8_t str[256];
        vebulletstring(kind, uint16_t(Load16(rec + 4)), str);
        // Set flush right against the end of the advance, so that numbers of different widths line
        // up at the text.
        MoveTo(int16_t(end - StringWidth(str)), baseline);
        DrawString(str);
      } else if (kind >= 5 && kind <= 7) {
        const int16_t shift = G().entry ? G().entry->baseShift : 0;
        // A box of 6 by 6 pixels that leaves 5 pixels before the text.
        Rect r{int16_t(baseline + shift - 6), int16_t(end - 11), int16_t(baseline + shift), int16_t(end - 5)};
        PenNormal();
        if (kind == 5)
          PaintOval(&r);
        else if (kind == 6)
          FrameOval(&r);
        else
          FrameRect(&r);
      }
      break;
    }
    default: break;
  }
  SetPenState(&pen);
}

}  // namespace

// Narrows the clip to the field and sets the blend mode. Drawing modes a caller wants must be set
// after this call, as veredraw and veupdate do.
void vestartdraw(VEHandle field, Boolean useDest) {
  Globals& g = G();
  VEHandle f = Field(field);
  if (!f) return;
  if (!g.savedClip) g.savedClip = NewRgn();
  // Overwrites the one saved clip, so a second call before veenddraw would lose the caller's.
  GetClip(g.savedClip);
  RgnHandle clip = NewRgn();
  RectRgn(clip, useDest ? &(**f).dest : &(**f).view);
  SectRgn(clip, g.savedClip, clip);
  SetClip(clip);
  DisposeRgn(clip);
  const Fixed b = (**f).blend;
  // 0x10000 means undimmed and needs no blending. Lower values become a grey weight: 0x8000 mixes
  // text and background about half and half.
  if (b != 0x10000) {
    const uint16_t w = uint16_t(std::clamp<Fixed>(b, 0, 0xFFFF));
    const RGBColor op{w, w, w};
    OpColor(&op);
    PenMode(blend);
    TextMode(blend);
  }
}

void veenddraw(VEHandle /*field*/) {
  Globals& g = G();
  if (g.savedClip) {
    SetClip(g.savedClip);
    DisposeRgn(g.savedClip);
    g.savedClip = nullptr;
  }
  // Pen and text mode go back to fixed defaults, not to what they were before vestartdraw.
  PenNormal();
  TextMode(srcOr);
}

void fillback(VEHandle field, Rect* r) {
  VEHandle f = Field(field);
  if (!f || !r) return;
  RGBColor oldBack;
  GetBackColor(&oldBack);
  const RGBColor back = (**f).back;
  RGBBackColor(&back);
  EraseRect(r);
  RGBBackColor(&oldBack);
}

// Draws one line from left to right. With a band it also erases the background as it goes; with
// null it draws on what is there.
void vedrawline(VEHandle field, long line, short baselineY, Rect* band) {
  Globals& g = G();
  VEHandle f = Field(field);
  if (!f || line < 0 || line >= (**f).lineCount) return;
  const LINEREC l = velines(f)[line];
  const Rect bounds = PortBounds(f);
  if (baselineY + l.descent <= bounds.top || baselineY - l.ascent >= bounds.bottom) return;
  const uint32_t flags = (**f).flags;
  // A line ends where the next one starts, and the last one at the end of the text.
  const long end = line + 1 < (**f).lineCount ? velines(f)[line + 1].start : (**f).length;
  // Positions are 16.16 fixed point, so that fractional widths add up without drift: view left 20
  // and hScroll 5 give 15 << 16.
  const Fixed origin = Fixed((**f).view.left - (**f).hScroll) << 16;
  Fixed x = origin + (Fixed(l.left) << 16);
  Fixed runX = x;  // where the buffered characters start
  std::string buf;
  bool stopped = false;
  // Erases from the start of the run to the band's right end and then draws the run. Text to the
  // left is already finished and is not touched.
  auto flush = [&]() {
    if (band) {
      Rect r{band->top, RoundFixed(runX), band->bottom, band->right};
      PaintBack(f, r);
      band->left = RoundFixed(x);
    }
    if (!buf.empty()) {
      MoveTo(RoundFixed(runX), baselineY);
      DrawText(buf.data(), 0, int16_t(buf.size()));
      buf.clear();
    }
    runX = x;
  };
  // Set before measuring starts and cleared at the end, as it is shared by all fields.
  g.lineDisabled = l.enabled == 0;
  vebeginmeasure(f, true);
  long runEnd = -1;
  bool prevTab = false, endsWithReturn = false;
  for (long i = l.start; i < end && !stopped;) {
    if (i < g.lo || i >= g.hi) {
      // The metrics hold for offsets from g.lo up to but not including g.hi. What is buffered must
      // be drawn in the old font before the next range is set.
      flush();
      vesetmetricsforoffset(f, i);
      runEnd = g.hi;
    }
    (void)runEnd;
    const uint16_t c = vecharat(f, i);
    const long units = veobjectunits(f, i);
    // A character in this range that takes a single unit has no record behind it, and is treated
    // as text.
    if (c >= VECHAR_IMAGE && c <= VECHAR_BULLET && units > 1) {
      flush();
      const Fixed advance = ObjectAdvance(f, i);
      DrawObject(f, i, l, RoundFixed(x), baselineY, RoundFixed(x + advance),
                 int16_t(origin >> 16) + l.right);
      x += advance;
      runX = x;
    } else if (c == VECHAR_DISABLED) {
      // marks a disabled line; nothing to draw
    } else if (c == 13 || (c == 10 && (flags & VEFLAG_LFBREAKS))) {
      endsWithReturn = true;
    } else if (c == 9 && !(flags & VEFLAG_PASSWORD)) {
      flush();
      // The text before the tab is flushed first, because a run is drawn as one piece and cannot
      // contain the jump.
      x = venewtabpos(f, origin, x, prevTab);
      runX = x;
    } else {
      const uint16_t shown = (flags & VEFLAG_PASSWORD) ? uint8_t(g.passwordChar) : c;
      const Fixed kern = vekernamt(shown);
      if (kern != 0) {
        flush();
        x += kern;
        runX = x;
      }
      if (shown > 0xFF) buf.push_back(char(shown >> 8));
      buf.push_back(char(shown & 0xFF));
      // The width contains the kerning already added above, so it is taken off again: width 8 with
      // kerning 1 moves x by 1 and then by 7.
      x += vecharwidth(f, shown) - kern;
      // Applies to one run, as flush empties the buffer. Past 1023 bytes the rest of the line is
      // left out.
      if (buf.size() > 1023) stopped = true;
    }
    prevTab = c == 9;
    i += units;
  }
  if (!endsWithReturn) {
    // Trailing spaces of a wrapped line are not drawn.
    while (!buf.empty() && buf.back() == ' ') buf.pop_back();
  } else if (flags & VEFLAG_INVISIBLES) {
    buf.push_back(char(0xA6));
  }
  flush();
  if (band) PaintBack(f, Rect{band->top, band->left, band->bottom, band->right});
  g.lineDisabled = false;
  veendmeasure();
}

void veredraw(VEHandle field, long firstLine, long lastLine) {
  VEHandle f = Field(field);
  if (!f || !((**f).flags & VEFLAG_VISIBLE) || !(**f).port) return;
  GrafPtr old;
  GetPort(&old);
  SetPort((**f).port);
  const Rect bounds = PortBounds(f);
  if (!Meets((**f).dest, bounds)) {
    SetPort(old);
    return;
  }
  // Lines are laid out on demand; a count of 0 means that has not happened yet.
  if ((**f).lineCount == 0) verecalc(f);
  const long count = (**f).lineCount;
  firstLine = std::clamp<long>(firstLine, 0, count - 1);
  lastLine = std::clamp<long>(lastLine, firstLine, count - 1);
  const Rect view = (**f).view;
  // These fields are not painted here. The lines' area is marked invalid instead, and they appear
  // with the next update.
  if ((**f).flags & (VEFLAG_DEFERDRAW | VEFLAG_NOBACK)) {
    const LINEREC a = velines(f)[firstLine], b = velines(f)[lastLine];
    Rect r{int16_t(std::max<int32_t>(view.top, Baseline(f, firstLine) - a.ascent)), view.left,
           lastLine == count - 1 ? view.bottom : int16_t(Baseline(f, lastLine) + b.descent), view.right};
    InvalRect(&r);
    SetPort(old);
    return;
  }
  vestartdraw(f, false);
  // Must follow vestartdraw, which sets the blend mode for dimmed fields. Copying replaces old
  // pixels, and for that the port's background has to be the field's own.
  if ((**f).blend == 0x10000) TextMode(srcCopy);
  RGBColor oldBack;
  GetBackColor(&oldBack);
  const RGBColor back = (**f).back;
  RGBBackColor(&back);
  for (long i = firstLine; i <= lastLine; ++i) {
    const LINEREC l = velines(f)[i];
    const int32_t base = Baseline(f, i);
    Rect band{int16_t(base - l.ascent), view.left, int16_t(base + l.descent), view.right};
    // The last entry gets no text: its band is stretched to the bottom of the view and filled. The
    // loop in veupdate leaves it out as well.
    if (i == count - 1) {
      band.bottom = view.bottom;
      PaintBack(f, band);
    } else if (Meets(band, bounds)) {
      vedrawline(f, i, int16_t(base), &band);
    }
  }
  RGBBackColor(&oldBack);
  veenddraw(f);
  // Called after veenddraw, because it opens a bracket of its own.
  vedrawsel(f);
  SetPort(old);
}

void veupdate(VEHandle field) {
  std::vector<VEHandle> list;
  if (field) {
    list.push_back(field);
  } else {
    GrafPtr port;
    GetPort(&port);
    // Without a field, those of the current port are collected first and then drawn.
    for (VEHandle f : G().fields)
      if ((**f).port == port) list.push_back(f);
  }
  for (VEHandle f : list) {
    if (!((**f).flags & VEFLAG_VISIBLE) || !(**f).port) continue;
    GrafPtr old;
    GetPort(&old);
    SetPort((**f).port);
    const Rect bounds = PortBounds(f);
    if (Meets((**f).dest, bounds)) {
      if ((**f).lineCount == 0) verecalc(f);
      if (!((**f).flags & VEFLAG_NOBACK)) {
        Rect dest = (**f).dest;
        fillback(f, &dest);
      }
      Rect area{};
      SectRect(&(**f).view, &(**f).dest, &area);
      // What can show is the part common to view, dest and port; lines outside it are skipped
      // below.
      SectRect(&area, &bounds, &area);
      vestartdraw(f, false);
      // The background is already filled, or is not to be painted at all, so the text is laid over
      // it instead of replacing it.
      if ((**f).blend == 0x10000) TextMode(srcOr);
      const Fixed origin = (**f).view.left - (**f).hScroll;
      for (long i = 0; i + 1 < (**f).lineCount; ++i) {
        const LINEREC l = velines(f)[i];
        const int32_t base = Baseline(f, i);
        const Rect own{int16_t(base - l.ascent), int16_t(origin + l.left), int16_t(base + l.descent),
                       int16_t(origin + l.right)};
        if (own.bottom > area.top && own.top < area.bottom && own.right >= area.left && own.left <= area.right)
          vedrawline(f, i, int16_t(base), nullptr);
      }
      veenddraw(f);
      // A field with deferred drawing shows a selection here but not a mere caret.
      if (!(((**f).flags & VEFLAG_DEFERDRAW) && (**f).selStart == (**f).selEnd)) vedrawsel(f);
    }
    SetPort(old);
  }
}

// Works by inversion: drawing the same range twice removes it. Callers must therefore know what is
// on screen, and the caret's state is kept in g.caretShown.
void vedrawselrange(VEHandle field, long from, long to, Boolean fromAffinity, Boolean toAffinity) {
  Globals& g = G();
  VEHandle f = Field(field);
  if (!f || !(**f).port) return;
  const uint32_t flags = (**f).flags;
  // Selections show in the current field only, unless the field is set to keep its own.
  if (g.current != f && !(flags & VEFLAG_KEEPSELECTION)) return;
  if ((**f).lineCount == 0) verecalc(f);
  if (from > to) std::swap(from, to);
  GrafPtr old;
  GetPort(&old);
  SetPort((**f).port);
  PenState pen;
  GetPenState(&pen);
  vestartdraw(f, false);
  const Rect view = (**f).view;
  if (from == to) {
    if (flags & VEFLAG_SHOWCARET) {
      Point pt{};
      short top = 0, bottom = 0;
      vegetpossub(f, from, fromAffinity, &pt, &top, &bottom);
      PenNormal();
      PenMode(patXor);
      MoveTo(pt.h, top);
      // The end point is drawn too, so a caret from 10 to 22 covers rows 10 to 21.
      LineTo(pt.h, int16_t(bottom - 1));
    }
  } else if (flags & (VEFLAG_EDITABLE | VEFLAG_SHOWRANGE)) {
    const bool list = (flags & VEFLAG_LIST) != 0, full = (flags & VEFLAG_FULLWIDTHSEL) != 0;
    long first = 0, last = 0, inLast = 0;
    vefindline(f, from, fromAffinity, &first, nullptr);
    vefindline(f, to, toAffinity, &last, &inLast);
    const int16_t wrap = (**f).wrapWidth, hs = (**f).hScroll;
    for (long i = first; i <= last; ++i) {
      const LINEREC l = velines(f)[i];
      const int32_t base = Baseline(f, i);
      Rect r{int16_t(base - l.ascent), 0, int16_t(base + l.descent), 0};
      if (r.bottom <= view.top || r.top >= view.bottom) continue;
      int32_t left = 0, right = 0;
      if (i == first) {
        Point pt{};
        vegetpossub(f, from, fromAffinity, &pt, nullptr, nullptr);
        // In a list the inversion starts at the row's left edge, wherever in the row the selection
        // begins.
        left = list ? view.left - hs : pt.h;
      } else {
        left = view.left + (full ? 0 : l.left) - hs;
      }
      if (i == last) {
        Point pt{};
        vegetpossub(f, to, toAffinity, &pt, nullptr, nullptr);
        // A list row is inverted in full only if the selection reaches into it. When it ends right
        // at the start of the next row, that one stops at the caret position.
        right = list && (first == last || inLast > 0) ? view.left + wrap - hs : pt.h;
      } else {
        right = view.left + (full ? wrap : l.right) - hs;
      }
      r.left = int16_t(left);
      r.right = int16_t(right);
      // Adds the area to the next update instead of inverting it, provided the field's port was
      // already current.
      if ((flags & VEFLAG_DEFERDRAW) && old == (**f).port) {
        InvalRect(&r);
      } else {
        PenNormal();
        PenMode(patXor);
        // Undimmed fields with a background highlight in the highlight colour.
        const bool hilite = !(flags & VEFLAG_NOBACK) && (**f).blend == 0x10000;
        RGBColor oldBack;
        GetBackColor(&oldBack);
        if (hilite) {
          const RGBColor back = (**f).back;
          RGBBackColor(&back);
          // QuickDraw sets this bit again after each drawing call, so it has to be cleared for
          // each rectangle. The highlight swaps with the background colour, which is why that is
          // set first.
          LMSetHiliteMode(uint8_t(LMGetHiliteMode() & ~pHiliteBit));
        }
        PaintRect(&r);
        RGBBackColor(&oldBack);
      }
    }
  }
  veenddraw(f);
  SetPenState(&pen);
  SetPort(old);
}

// A range is drawn regardless of the blink, a caret only in its visible phase; otherwise the
// inversion would put it out of step with g.caretShown.
void vedrawsel(VEHandle field) {
  VEHandle f = Field(field);
  if (!f) return;
  const VEREC& r = **f;
  if (r.selStart != r.selEnd)
    vedrawselrange(f, r.selStart, r.selEnd, 0, 1);
  else if (G().caretShown)
    vedrawselrange(f, r.selStart, r.selEnd, r.affinity, r.affinity);
}

// Each call flips the caret without looking at the time, so the caller sets the pace. It does
// nothing while text is selected or one of the three flags is missing.
void veidle() {
  Globals& g = G();
  VEHandle f = g.current;
  if (!f) return;
  const uint32_t need = VEFLAG_VISIBLE | VEFLAG_MODIFIABLE | VEFLAG_ENABLED;
  if (((**f).flags & need) != need || (**f).selStart != (**f).selEnd) return;
  vedrawselrange(f, (**f).selStart, (**f).selEnd, (**f).affinity, (**f).affinity);
  g.caretShown = !g.caretShown;
  g.blinkTime = TickCount();
}

void vedeactivate(GrafPtr port) {
  Globals& g = G();
  if (!port) port = g.activePort;
  // Only the active port can be deactivated, so a repeated call for another one changes nothing.
  if (!port || port != g.activePort) return;
  if (g.current && (**g.current).port == port) {
    (**g.current).flags |= VEFLAG_WASACTIVE;
    // The flag is set before this, while g.current still names the field; veactivate finds the
    // field again by it.
    vesetcurrentfield(nullptr);
  }
  g.activePort = nullptr;
}

void veactivate(GrafPtr port) {
  Globals& g = G();
  if (!port) GetPort(&port);
  // Comes before the new port is stored, as vedeactivate compares with g.activePort and clears it.
  if (g.activePort && g.activePort != port) vedeactivate(g.activePort);
  g.activePort = port;
  for (VEHandle f : g.fields)
    if ((**f).port == port && ((**f).flags & VEFLAG_WASACTIVE)) {
      (**f).flags &= ~VEFLAG_WASACTIVE;
      vesetcurrentfield(f);
      break;
    }
}
