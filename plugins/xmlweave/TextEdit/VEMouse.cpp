// The mouse: which field a point is in, clicks with double clicks, drags,
// hot links and autoscroll, and the cursor.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "VEInternal.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Events.h"
#include "glue/HostFunctions.h"
#include "xmlweave/VEdit.h"

using namespace ve;

namespace {

constexpr int32_t kStyleClick = 0x20000004;

// Runs f with the field's port current.
template <class F>
auto InPort(VEHandle f, F fn) {
  GrafPtr old;
  GetPort(&old);
  SetPort((**f).port);
  // The destructor puts the old port back on each way out of fn, early returns included. It keeps
  // its own copy of the port, so restoring it doesn't read the field again.
  struct Restore {
    GrafPtr p;
    ~Restore() { SetPort(p); }
  } restore{old};
  return fn();
}

// A null bar gives an all-zero rectangle, which holds no point; vewhichfield still tests the bar
// itself before it trusts a hit.
Rect BarRect(void* bar) {
  Rect r{};
  if (bar) GetControlBounds(static_cast<ControlRef>(bar), &r);
  return r;
}

// Link ids start at 0 and a negative id means no link, so a style filled with zeros counts as
// linked. That is why veinit sets the default style's linkId to -1.
bool Linked(const VESTYLEREC& s) { return s.linkId >= 0; }

// The run under an offset: the character after it, or before it at the end.
void RunAt(VEHandle f, long offset, VESTYLEREC* s, long* start, long* end) {
  // With a length of 5, offset 5 looks at character 4, so a click after the last character still
  // finds its run. In an empty field the offset stays 0 and vegetstyleatpos answers the field's
  // current style.
  const long at = offset >= (**f).length && offset > 0 ? offset - 1 : offset;
  vegetstyleatpos(f, at, s, start, end);
}

void MarkVisited(VEHandle f, long from, long to) {
  const long s = (**f).selStart, e = (**f).selEnd;
  // Only the visited face bit is in the mask, so the zeros in the other fields of this record are
  // not copied over the run's font, size or link.
  VESTYLEREC visited{};
  visited.face = int16_t(VEFACE_VISITED);
  vesetstylerange(f, &visited, long(VEFACE_VISITED) | VEMASK_NORECALC, from, to);
  (**f).selStart = int32_t(s);
  (**f).selEnd = int32_t(e);
  // The style was set without a recalculation, so redrawing is left to this function: it finds the
  // lines that hold both ends of the link and redraws that span.
  long first = 0, last = 0;
  vefindline(f, from, 0, &first, nullptr);
  vefindline(f, to, 1, &last, nullptr);
  veredraw(f, first, last);
}

// Clicks in a list field: selects the item and reports clicks on runs.
void ListClick(VEHandle f, long offset, short affinity) {
  long line = 0;
  vefindline(f, offset, affinity, &line, nullptr);
  // Lines count from 0 and items from 1. A click below the last item stands for the item already
  // selected, and a disabled item clears the selection.
  long item = line + 1;
  if (item > velistgetitemcount(f)) item = velistgetselection(f);
  velistsetselection(f, item > 0 && velistgetitemenable(f, item) ? item : 0);
  if (item <= 0) return;
  VESTYLEREC s;
  long rs = 0, re = 0;
  RunAt(f, offset, &s, &rs, &re);
  // The flags are read as signed: with the top bit set the value is negative and the run reports
  // no clicks.
  if (int32_t(s.flags) < 0) return;
  if (s.flags & VESF_EDITITEM) {
    veenteredititem(f, rs, re, item);
    return;
  }
  // Lists report the item counted from 0, while ClickText passes the text offset in the same
  // argument.
  SendStyleClick(f, s, rs, re, item - 1);
}

// Tracks the mouse from a click at offset anchor until the button goes up.
void Track(VEHandle f, Point pt, long anchor, bool word, bool pastEnd, long linkStart, long linkEnd) {
  Globals& g = G();
  const uint32_t flags = (**f).flags;
  const bool list = (flags & VEFLAG_LIST) != 0;
  g.tracking = true;
  if ((**f).selStart == (**f).selEnd && !g.caretShown) {
    g.caretShown = true;
    vedrawsel(f);
  }
  // The caret is saved because the link flash below moves the selection to the link's range and
  // has to put it back with the same affinity.
  const long caret = (**f).selStart;
  const short caretAff = (**f).affinity;
  long mouse = anchor;
  // The first step is at the click itself, so that a click whose button is
  // already up still extends or selects.
  bool first = true;
  while (first || StillDown()) {
    const uint32_t stepStart = TickCount();
    if (!first) GetMouse(&pt);
    first = false;
    long off = 0;
    short aff = 0;
    Boolean onText = false;
    vegetoffset(f, pt, list, &off, &aff, &onText);
    // While a link is held, a step only watches the mouse enter or leave the link's range. The
    // continue skips both selecting and autoscroll.
    if (g.linkField == f) {
      const bool over = onText && off >= linkStart && off < linkEnd;
      if (over != g.overLink) {
        // A flash of the link's range.
        vesetselect(f, linkStart, linkEnd, 1);
        vesetselect(f, caret, caret, caretAff);
        g.overLink = over;
      }
      continue;
    }
    if (list) {
      long line = 0;
      vefindline(f, off, aff, &line, nullptr);
      if (line + 1 <= velistgetitemcount(f) && velistgetitemenable(f, line + 1) &&
          velistgetselection(f) != line + 1)
        velistsetselection(f, line + 1);
    } else {
      // A click beyond a line's end can resolve to either side of the return. With the anchor at
      // 12 and a return there, an offset of 13 is pulled back to 12, so that a still click doesn't
      // select the return.
      if (pastEnd && off == anchor + 1 && vecharat(f, anchor) == 13) off = anchor;
      // While an item is being edited, the drag may not leave its run: if the run spans 20 to 26,
      // an offset of 31 becomes 26.
      if (g.editItem) {
        VESTYLEREC s;
        long rs = 0, re = 0;
        vegetstyleatpos(f, g.editStart, &s, &rs, &re);
        off = std::clamp(off, rs, re);
      }
      mouse = off;
      // The selection needs its ends in order, whichever way the drag goes. Dragging from 10 back
      // to 4 selects 4 to 10, and anchorAtEnd then records that the fixed end is the later one.
      const long a = std::min(anchor, off), b = std::max(anchor, off);
      if (word)
        vesetwordselect(f, a, b, aff);
      else
        vesetselect(f, a, b, a == b ? short(aff) : short(1));
    }
    // The right and bottom edges lie outside a Rect, so a mouse exactly on them already scrolls.
    const Rect view = (**f).view;
    long dh = 0, dv = 0;
    if (pt.h < view.left) dh = -(**f).hUnit;
    else if (pt.h >= view.right) dh = (**f).hUnit;
    if (!(flags & VEFLAG_SINGLELINE)) {
      if (pt.v < view.top) dv = -(**f).vUnit;
      else if (pt.v >= view.bottom) dv = (**f).vUnit;
    }
    if (dh || dv) {
      vescrollby(f, dh, dv);
      UpdateWindow(f);
      // Autoscroll is held to one step per 10 ticks, about six a second, counted from the start of
      // the step so that slow drawing isn't added to the wait.
      while (TickCount() - stepStart < 10) {
        uint32_t t = 0;
        Delay(1, &t);
      }
    } else {
      // Updates the queue holds are drawn now, so the window keeps up with
      // the selection while the mouse stays inside.
      EventRecord update{};
      bool pending = false;
      while (GetNextEvent(updateMask, &update)) pending = true;
      if (pending) UpdateWindow(f);
    }
  }
  // The link is marked visited only if the button went up over it. The link state is cleared in
  // either case, so the next click starts without a held link.
  if (g.linkField == f) {
    if (g.overLink) MarkVisited(f, linkStart, linkEnd);
    g.linkField = nullptr;
    g.linkId = -1;
    g.overLink = false;
  } else if (list) {
    veshowsel(f, 0);
  } else {
    (**f).anchorAtEnd = anchor > mouse ? 1 : 0;
  }
  g.tracking = false;
}

// A click in the text of a field; answers whether it was a double click.
bool ClickText(VEHandle f, const EventRecord& e, Point pt) {
  Globals& g = G();
  const uint32_t flags = (**f).flags;
  const bool editable = (flags & VEFLAG_EDITABLE) != 0, list = (flags & VEFLAG_LIST) != 0;
  const bool shift = editable && (e.modifiers & shiftKey);
  bool dbl = false;
  // The click that makes a text field current is neither half of a double click. Later clicks pair
  // if they are within GetDblTime and 3 pixels on each axis: (10,10) and (13,7) pair, (10,10) and
  // (14,10) don't. A completed pair is forgotten, so a third quick click starts a new one.
  if (f != g.current && !list) {
    vesetcurrentfield(f);
    g.clickKept = false;
  } else if (g.clickKept && e.when - g.clickTime <= GetDblTime() && std::abs(pt.h - g.clickPt.h) <= 3 &&
             std::abs(pt.v - g.clickPt.v) <= 3) {
    dbl = true;
    g.clickKept = false;
  } else {
    g.clickKept = true;
    g.clickTime = e.when;
    g.clickPt = pt;
  }
  long anchor = 0, linkStart = 0, linkEnd = 0;
  bool pastEnd = false;
  if (!shift || list || dbl) {
    long before = 0, after = 0;
    short affBefore = 0, affAfter = 0;
    vegetoffset(f, pt, true, &before, &affBefore, nullptr);
    vegetoffset(f, pt, false, &after, &affAfter, nullptr);
    pastEnd = after != before;
    if (list) {
      ListClick(f, before, affBefore);
      // ListClick may have opened the item for editing; no drag may follow then, nor in a list
      // that isn't editable.
      if (g.editItem || !editable) return dbl;
    } else {
      vesetselect(f, before, before, affBefore);
      anchor = before;
      VESTYLEREC s;
      long rs = 0, re = 0;
      RunAt(f, before, &s, &rs, &re);
      if (Linked(s)) {
        g.linkField = f;
        g.linkId = s.linkId;
        // The button went down on the link, so tracking starts inside it and a click without
        // movement counts as a visit.
        g.overLink = true;
        vegethotlinkrange(f, s.linkId, &linkStart, &linkEnd);
      } else if (g.editItem && !(s.flags & VESF_EDITITEM)) {
        veresetedititem(f);
        return ClickText(f, e, pt);
      } else if (int32_t(s.flags) > 0) {
        if (!g.editItem || !(s.flags & VESF_EDITITEM)) {
          SendStyleClick(f, s, rs, re, before);
        } else if (VEdit* owner = Owner(f); owner && owner->GetEditItemEmpty()) {
          // A click in an item still marked empty deletes the whole run and clears the mark, so
          // typing replaces that text. No drag follows, since the run's offsets no longer hold.
          vesetselect(f, rs, re, 1);
          vedelete(f);
          owner->SetEditItemEmpty(false);
          return dbl;
        }
      }
      if (dbl) vesetwordselect(f, before, before, affBefore);
    }
  } else {
    // A shift click keeps the fixed end that Track recorded: after a drag from 10 back to 4 the
    // anchor is selEnd, 10.
    anchor = (**f).anchorAtEnd ? (**f).selEnd : (**f).selStart;
  }
  if (editable) Track(f, pt, anchor, dbl, pastEnd, linkStart, linkEnd);
  return dbl;
}

}  // namespace

void ve::SendStyleClick(VEHandle f, const VESTYLEREC& style, long runStart, long runEnd, long value) {
  VEdit* owner = Owner(f);
  if (!owner) return;
  // The record lives on this stack frame, so its address is good only until the call returns.
  StyleClickRec rec{style, int32_t(runStart), int32_t(runEnd), int32_t(value)};
  ad::adfdcore_2092(int32_t(owner->GetDlgID()), kStyleClick, int32_t(owner->GetDlgItemID()), 0, 0, &rec);
}

void vewhichfield(EventRecord* event, VEHandle* field, short* part) {
  *field = nullptr;
  *part = 0;
  if (!event) return;
  WindowRef window = nullptr;
  if (FindWindow(event->where, &window) != inContent || !window) return;
  CGrafPtr port = GetWindowPort(window);
  GrafPtr old;
  GetPort(&old);
  SetPort(port);
  Point pt = event->where;
  GlobalToLocal(&pt);
  SetPort(old);
  // Both bits have to be set: a hidden or disabled field takes no clicks and no cursor.
  const uint32_t need = VEFLAG_VISIBLE | VEFLAG_ENABLED;
  // The first match in list order wins, which is the order of creation, and within a field the
  // text view is tested before the bars.
  for (VEHandle f : G().fields) {
    if ((**f).port != port || ((**f).flags & need) != need) continue;
    const Rect view = (**f).view, h = BarRect((**f).hBar), v = BarRect((**f).vBar);
    short hit = PtInRect(pt, &view) ? 1 : (**f).hBar && PtInRect(pt, &h) ? 2 : (**f).vBar && PtInRect(pt, &v) ? 3 : 0;
    if (hit) {
      *field = f;
      *part = hit;
      return;
    }
  }
}

void veclick(EventRecord* event, short* part, VEHandle* field) {
  *part = 0;
  VEHandle f = nullptr;
  short which = 0;
  vewhichfield(event, &f, &which);
  if (field) *field = f;
  // A null event also ends here, since vewhichfield then finds no field; below this line the event
  // can be read.
  if (!f) return;
  *part = 1;
  InPort(f, [&] {
    Point pt = event->where;
    GlobalToLocal(&pt);
    if (which == 1) {
      if (ClickText(f, *event, pt)) *part = 2;
      return;
    }
    ControlRef bar = static_cast<ControlRef>(which == 2 ? (**f).hBar : (**f).vBar);
    if (const short p = TestControl(bar, pt)) vehandlescroll(f, bar, p, pt);
  });
}

void vecursor(EventRecord* event, Boolean* inField, short* linkId) {
  Globals& g = G();
  *inField = false;
  if (linkId) *linkId = -1;
  VEHandle f = nullptr;
  short which = 0;
  vewhichfield(event, &f, &which);
  int16_t cursor = 0;
  if (f) {
    *inField = true;
    const uint32_t flags = (**f).flags;
    if (which == 1 && !(flags & VEFLAG_LIST)) {
      Point pt = event->where;
      InPort(f, [&] { GlobalToLocal(&pt); });
      long off = 0;
      vegetoffset(f, pt, true, &off, nullptr, nullptr);
      VESTYLEREC s;
      RunAt(f, off, &s, nullptr, nullptr);
      // During an item edit the text cursor shows only over the item, and links are neither shown
      // nor reported.
      if (g.editItem) {
        cursor = (s.flags & VESF_EDITITEM) ? 1 : 0;
      } else if (Linked(s)) {
        cursor = 26;
        if (linkId) *linkId = s.linkId;
      } else if (int32_t(s.flags) <= 0) {
        cursor = f == g.current && (flags & VEFLAG_EDITABLE) ? 1 : 0;
      }
    }
  }
  ad::adcursor_427(cursor);
}
