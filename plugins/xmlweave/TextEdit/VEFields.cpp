// The set of fields, scrolling, list mode, hot-link ranges and the
// conversion to two-byte storage.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "VEInternal.h"
#include "carbonlite/Events.h"
#include "xmlweave/VEdit.h"

using namespace ve;

namespace {

std::vector<VEHandle> PortFields() {
  GrafPtr port;
  GetPort(&port);
  std::vector<VEHandle> out;
  for (VEHandle f : G().fields)
    if ((**f).port == port) out.push_back(f);
  return out;
}

}  // namespace

short vegetfieldindex(VEHandle field) {
  const std::vector<VEHandle> list = PortFields();
  const auto it = std::find(list.begin(), list.end(), Field(field));
  return it == list.end() ? short(-1) : short(it - list.begin());
}

VEHandle vegetfieldbyindex(short index) {
  const std::vector<VEHandle> list = PortFields();
  return index >= 0 && size_t(index) < list.size() ? list[size_t(index)] : nullptr;
}

void vesetflags(VEHandle field, long flags) {
  if (VEHandle f = Field(field)) (**f).flags |= uint32_t(flags);
}

void veclearflags(VEHandle field, long flags) {
  if (VEHandle f = Field(field)) (**f).flags &= ~uint32_t(flags);
}

void vesetscroll(VEHandle field, long h, long v) {
  VEHandle f = Field(field);
  if (!f) return;
  VEREC& r = **f;
  h = std::clamp<long>(h, 0, std::max<long>(0, r.maxHScroll));
  v = std::clamp<long>(v, 0, std::max<long>(0, r.maxVScroll));
  const long dh = h - r.hScroll, dv = v - r.vScroll;
  r.hScroll = int16_t(h);
  r.vScroll = int32_t(v);
  if (r.hBar) setcontrolvalue32(static_cast<ControlRef>(r.hBar), h / std::max<long>(1, r.hUnit));
  if (r.vBar) setcontrolvalue32(static_cast<ControlRef>(r.vBar), v / std::max<long>(1, r.vUnit));
  if ((dh == 0 && dv == 0) || !r.port) return;
  GrafPtr old;
  GetPort(&old);
  SetPort(r.port);
  const Rect view = r.view;
  if (std::labs(dh) < view.right - view.left && std::labs(dv) < view.bottom - view.top &&
      !(r.flags & VEFLAG_DEFERDRAW)) {
    RgnHandle update = NewRgn();
    ScrollRect(&view, int16_t(-dh), int16_t(-dv), update);
    Rect uncovered;
    GetRegionBounds(update, &uncovered);
    InvalRect(&uncovered);
    DisposeRgn(update);
  } else {
    InvalRect(&view);
  }
  SetPort(old);
}

void vescrollby(VEHandle field, long dh, long dv) {
  VEHandle f = Field(field);
  if (f) vesetscroll(f, (**f).hScroll + dh, (**f).vScroll + dv);
}

long velistgetitemcount(VEHandle field) {
  VEHandle f = Field(field);
  if (!f) return 0;
  velines(f);
  return (**f).lineCount - 1;
}

Boolean velistgetitemenable(VEHandle field, long item) {
  VEHandle f = Field(field);
  if (!f || item < 1 || item > velistgetitemcount(f)) return false;
  return velines(f)[item - 1].enabled != 0;
}

long velistgetselection(VEHandle field) {
  VEHandle f = Field(field);
  if (!f || (**f).selStart == (**f).selEnd) return 0;
  long line = 0;
  vefindline(f, (**f).selStart, 0, &line, nullptr);
  return line + 1;
}

void velistsetselection(VEHandle field, long item) {
  VEHandle f = Field(field);
  if (!f) return;
  if (item < 1 || item > velistgetitemcount(f)) {
    vesetselect(f, (**f).selStart, (**f).selStart, 0);
    return;
  }
  long start = 0, end = 0;
  vegetlineends(f, item - 1, &start, &end);
  vesetselect(f, start, end, 1);
  veshowsel(f, 0);
}

Boolean velistkey(GrafPtr port, const EventRecord* event) {
  Globals& g = G();
  if (!event) return false;
  if (!port) GetPort(&port);
  VEHandle f = nullptr;
  VEHandle cur = g.current;
  if (cur && ((**cur).flags & VEFLAG_LIST)) {
    f = cur;
  } else if (!cur || !((**cur).flags & VEFLAG_EDITABLE) || ((**cur).flags & VEFLAG_SINGLELINE)) {
    for (VEHandle o : g.fields) {
      if ((**o).port != port || !((**o).flags & VEFLAG_LIST)) continue;
      if (f) return false;  // several lists: none is meant
      f = o;
    }
  }
  if (!f) return false;
  const uint8_t c = uint8_t(event->message & 0xFF);
  if (vescrollkeys(f, c)) return true;
  if (c != 30 && c != 31) return false;
  const long count = velistgetitemcount(f), sel = velistgetselection(f);
  if (c == 30) {
    for (long i = sel ? sel - 1 : count; i >= 1; --i)
      if (velistgetitemenable(f, i)) {
        velistsetselection(f, i);
        break;
      }
  } else {
    for (long i = sel + 1; i <= count; ++i)
      if (velistgetitemenable(f, i)) {
        velistsetselection(f, i);
        break;
      }
  }
  return true;
}

void vegethotlinkrange(VEHandle field, short linkId, long* start, long* end) {
  *start = *end = 0;
  VEHandle f = Field(field);
  if (!f || !(**f).runs) return;
  bool found = false;
  long pos = 0;
  for (long i = 0; i < (**f).runCount; ++i) {
    const VERUNREC run = Runs(f)[i];
    if (Styles()[run.style].style.linkId == linkId && linkId >= 0) {
      if (!found) *start = pos;
      found = true;
      *end = pos + run.length;
    }
    pos += run.length;
  }
}

OSErr veconvertto2byte(VEHandle field) {
  VEHandle f = Field(field);
  if (!f) return paramErr;
  if ((**f).flags & VEFLAG_TWOBYTE) return noErr;
  const long len = (**f).length;
  Handle text = (**f).text;
  SetHandleSize(text, Size(len * 2));
  if (OSErr err = MemError()) return err;
  auto* b = reinterpret_cast<uint8_t*>(*text);
  // Walk backwards so that nothing is overwritten before it is read. Objects
  // keep their record bytes and take half as many units.
  std::vector<uint8_t> copy(b, b + len);
  std::vector<long> unitOf(size_t(len) + 1, 0);
  long u = 0;
  for (long i = 0; i < len;) {
    const uint8_t c = copy[size_t(i)];
    unitOf[size_t(i)] = u;
    long units = 1, bytes = 0;
    if (c >= VECHAR_IMAGE && c <= VECHAR_BULLET && i + 2 < len) {
      int16_t size;
      std::memcpy(&size, &copy[size_t(i) + 1], 2);
      if (size > 0 && i + size < len) bytes = size;
    }
    const uint16_t w = c;
    std::memcpy(b + 2 * u, &w, 2);
    if (bytes) {
      std::memset(b + 2 * (u + 1), 0, size_t((bytes + 1) / 2 * 2));
      std::memcpy(b + 2 * (u + 1), &copy[size_t(i) + 1], size_t(bytes));
      units = 1 + (bytes + 1) / 2;
      for (long k = 1; k <= bytes; ++k) unitOf[size_t(i + k)] = u + 1 + (k - 1) / 2;
    }
    u += units;
    i += 1 + bytes;
  }
  unitOf[size_t(len)] = u;
  SetHandleSize(text, Size(u * 2));
  VEREC& r = **f;
  long pos = 0;
  for (long i = 0; i < r.runCount; ++i) {
    const long a = unitOf[size_t(pos)];
    pos += Runs(f)[i].length;
    Runs(f)[i].length = int32_t(unitOf[size_t(pos)] - a);
  }
  r.selStart = int32_t(unitOf[size_t(r.selStart)]);
  r.selEnd = int32_t(unitOf[size_t(r.selEnd)]);
  r.length = int32_t(u);
  r.flags |= VEFLAG_TWOBYTE;
  r.lineCount = 0;
  return verecalc(f);
}

void ve::veenteredititem(VEHandle f, long runStart, long runEnd, long item) {
  Globals& g = G();
  VESTYLEREC s;
  vegetstyleatpos(f, runStart, &s, nullptr, nullptr);
  g.savedFlags = (**f).flags;
  g.editItem = true;
  g.editStart = runStart;
  g.lastEditRun = runStart;  // the item's first character starts a name
  if (VEdit* owner = Owner(f)) owner->MakeEditControl();
  (**f).flags |= VEFLAG_SINGLELINE | VEFLAG_MODIFIABLE;
  vesetcurrentfield(f);
  vesetselect(f, runStart, runEnd, 1);
  SendStyleClick(f, s, runStart, runEnd, item - 1);
}

Boolean veisedititem() { return G().editItem; }

void veresetedititem(VEHandle field) {
  Globals& g = G();
  VEHandle f = Field(field);
  if (!f || !g.editItem) return;
  g.editItem = false;
  g.lastEditRun = -1;
  VEdit* owner = Owner(f);
  VESTYLEREC s;
  long rs = 0, re = 0;
  vegetstyleatpos(f, g.editStart, &s, &rs, &re);
  const bool empty = !(s.flags & VESF_EDITITEM) || rs != g.editStart || re == rs || (**f).length == 0;
  if (empty && owner) {
    const unsigned char* text = owner->GetEditItemEmptyStr();
    VESTYLEREC st = (**f).defStyle;
    st.font = owner->GetDefaultFont();
    st.face = int16_t(VEFACE_NOBREAK);
    st.flags = VESF_EDITITEM;
    const VESTYLEREC typing = (**f).curStyle;
    (**f).curStyle = st;
    veputchars(f, text + 1, text[0], g.editStart, 0, false, nullptr);
    (**f).curStyle = typing;
    owner->SetEditItemEmpty(true);
  }
  if (owner) owner->MakeListControl();
  (**f).flags = g.savedFlags;
  (**f).lineCount = 0;
  verecalc(f);
}
