// The dialog field VEdit: the owner of one text-edit field.
#include "xmlweave/VEdit.h"

#include <cstring>
#include <vector>

#include "VEInternal.h"
#include "glue/HostFunctions.h"
#include "carbonlite/Events.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/XMLValidate.h"

long VEdit::gVEInstance = 0;

VEdit::VEdit(long itemId, long engineFlags, short options) : mItemID(itemId), mFlags(engineFlags), mOptions(options) {
  if (gVEInstance++ == 0) {
    VESTYLEREC style{};
    style.linkId = -1;
    veinit(&style);
  }
}

VEdit::~VEdit() {
  mEmptyStr.clear();
  ad::adscreen_4284(0);
  if (--gVEInstance == 0) vedeinit();
}

long VEdit::GetFlags() const { return mField ? long((**mField).flags) : 0; }
void VEdit::SetFlags(long flags) { vesetflags(mField, flags); }
void VEdit::ClearFlags(long flags) { veclearflags(mField, flags); }

void VEdit::SetEditItemEmptyStr(ConstStr255Param s) {
  if (!s) {
    mEmptyStr.clear();
    return;
  }
  mEmptyStr.assign(s, s + 1 + s[0]);
}

const unsigned char* VEdit::GetEditItemEmptyStr() const {
  static const unsigned char kNone[1] = {0};
  return mEmptyStr.empty() ? kNone : mEmptyStr.data();
}

Boolean VEdit::IsListControl() const { return mField && ((**mField).flags & VEFLAG_LIST); }

Boolean VEdit::SwitchKind(bool toList) {
  if (!mField || IsListControl() == toList) return false;
  const bool ownIsList = (mFlags & VEFLAG_LIST) != 0;
  const uint32_t keep = VEFLAG_STYLED | VEFLAG_TWOBYTE | VEFLAG_ACTIVE | VEFLAG_ENABLED;
  uint32_t flags = ownIsList == toList ? uint32_t(mFlags) : toList ? uint32_t(kListFlags) : 0xBD3100u;
  flags = (flags & ~keep) | ((**mField).flags & keep);
  (**mField).flags = flags;
  (**mField).lineCount = 0;
  verecalc(mField);
  veupdate(mField);
  return true;
}

Boolean VEdit::MakeEditControl() { return SwitchKind(false); }
Boolean VEdit::MakeListControl() { return SwitchKind(true); }

void VEdit::AttachField(VEHandle field) {
  mField = field;
  if (field) (**field).owner = this;
}

VEdit* ve::Owner(VEHandle f) { return f ? static_cast<VEdit*>((**f).owner) : nullptr; }

Boolean VEdit::IsXMLChar(VEHandle field, const unsigned char* data, long count) {
  if (!field || !data || count <= 0) return true;
  const uint32_t v = (**field).xmlValidation;
  if (!(v & VEXML_NAME)) return true;
  if ((**field).selStart == 0 && !XMLValidate::isPlatNameStart(char16_t(data[0]))) return false;
  for (long i = 0; i < count; ++i) {
    const char16_t c = data[i];
    if (c == 32) {
      if (!(v & VEXML_SPACE)) return false;
    } else if (XMLValidate::isPlatS(c) && !(v & VEXML_WHITESPACE)) {
      return false;
    }
  }
  return true;
}

namespace {

std::vector<Handle>& Pictures() {
  static std::vector<Handle> pictures;
  return pictures;
}

uint32_t PictureNumber(Handle picture) {
  if (!picture) return 0;
  std::vector<Handle>& p = Pictures();
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i] == picture) return uint32_t(i + 1);
  p.push_back(picture);
  return uint32_t(p.size());
}

// The image record of the object at offset (null when it is none).
imgrec* ImageAt(VEHandle f, long offset) {
  if (!f || offset < 0 || offset >= (**f).length) return nullptr;
  if (vecharat(f, offset) != VECHAR_IMAGE || veobjectunits(f, offset) <= 1) return nullptr;
  const long unit = ((**f).flags & VEFLAG_TWOBYTE) ? 2 : 1;
  return reinterpret_cast<imgrec*>(*(**f).text + (offset + 1) * unit);
}

}  // namespace

Handle VEdit::ImagePicture(uint32_t number) {
  const std::vector<Handle>& p = Pictures();
  return number >= 1 && number <= p.size() ? p[number - 1] : nullptr;
}

OSErr VEdit::SetText(Handle text, short kind, Boolean redraw) {
  if (!mField) return paramErr;
  if (!text) {
    ClearText();
    Redraw(true);
    return noErr;
  }
  const uint32_t visible = (**mField).flags & VEFLAG_VISIBLE;
  if (!redraw) (**mField).flags &= ~VEFLAG_VISIBLE;
  const OSErr err = vesettext(mField, reinterpret_cast<const unsigned char*>(*text), GetHandleSize(text), kind);
  (**mField).flags |= visible;
  (**mField).lineCount = 0;
  verecalc(mField);
  if (redraw) Redraw(true);
  return err;
}

OSErr VEdit::SetTextStyle(Handle text, Handle runs, short kind) {
  if (!mField) return paramErr;
  if (!text) {
    ClearText();
    Redraw(true);
    return noErr;
  }
  if (OSErr err = SetText(text, kind, runs == nullptr)) return err;
  if (!runs) return noErr;
  // The runs must cover the text and name styles of the shared list.
  const long count = GetHandleSize(runs) / long(sizeof(VERUNREC));
  const auto* in = reinterpret_cast<const VERUNREC*>(*runs);
  long total = 0;
  for (long i = 0; i < count; ++i) {
    if (in[i].length < 0 || in[i].style < 0 || in[i].style >= venumstyles()) return paramErr;
    total += in[i].length;
  }
  if (total != (**mField).length) return paramErr;
  Handle copy = runs;
  if (HandToHand(&copy) != noErr || !copy) return MemError() ? MemError() : OSErr(memFullErr);
  VEREC& r = **mField;
  if (r.runs) {
    if (!(r.flags & VEFLAG_KEEPSTYLES))
      for (long i = 0; i < r.runCount; ++i) vedeletestyle(ve::Runs(mField)[i].style);
    DisposeHandle(r.runs);
  }
  (**mField).runs = copy;
  (**mField).runCount = int32_t(count);
  for (long i = 0; i < count; ++i) ++ve::Styles()[ve::Runs(mField)[i].style].refs;
  (**mField).lineCount = 0;
  verecalc(mField);
  Redraw(true);
  return noErr;
}

Handle VEdit::GetText() {
  if (!mField || (**mField).length == 0) return nullptr;
  long n = 0;
  vegetchars(mField, 0, (**mField).length, 0, nullptr, &n);
  if (n == 0) return nullptr;
  Handle h = NewHandle(Size(n));
  if (!h) throw int16_t(MemError() ? MemError() : memFullErr);
  vegetchars(mField, 0, (**mField).length, 0, reinterpret_cast<unsigned char*>(*h), &n);
  return h;
}

OSErr VEdit::GetTextStyle(Handle* text, Handle* runs) {
  if (!mField || !text || !*text) return paramErr;
  const VEREC& r = **mField;
  const Size bytes = Size(r.length * (((r.flags & VEFLAG_TWOBYTE) ? 2 : 1)));
  SetHandleSize(*text, bytes);
  if (OSErr err = MemError()) return err;
  std::memcpy(**text, *(**mField).text, size_t(bytes));
  if (runs && *runs) {
    const Size n = Size((**mField).runCount * long(sizeof(VERUNREC)));
    SetHandleSize(*runs, n);
    if (OSErr err = MemError()) return err;
    if (n) std::memcpy(**runs, *(**mField).runs, size_t(n));
  }
  return noErr;
}

OSErr VEdit::PutChars(const unsigned char* data, long count, long at, short kind, Boolean useDefaultStyle,
                      long* inserted) {
  return veputchars(mField, data, count, at, kind, useDefaultStyle, inserted);
}

void VEdit::SetSelect(long from, long to, Boolean show) {
  if (!mField) return;
  const long len = (**mField).length;
  if (from < 0 || from > len) from = len;
  if (to < 0 || to > len) to = len;
  if (to < from) to = from;
  if (show) {
    vesetselect(mField, from, to, 0x8000);
    veshowsel(mField, 0);
  } else {
    (**mField).selStart = int32_t(from);
    (**mField).selEnd = int32_t(to);
  }
}

void VEdit::GetSelect(long& from, long& to) const {
  from = mField ? (**mField).selStart : 0;
  to = mField ? (**mField).selEnd : 0;
}

OSErr VEdit::SetStyleAtPos(long from, long to, VESTYLEREC& style, long mask) {
  if (!mField) return paramErr;
  const int32_t s = (**mField).selStart, e = (**mField).selEnd;
  const OSErr err = vesetstylerange(mField, &style, mask, from, to);
  (**mField).selStart = s;
  (**mField).selEnd = e;
  return err;
}

OSErr VEdit::SetStyle(advestylerec* style, long mask) {
  if (!mField || !style) return paramErr;
  VESTYLEREC s;
  advestylerec2vestylerec(style, &s);
  return vesetstyle(mField, &s, mask);
}

void VEdit::GetDefaultStyle(VESTYLEREC* style) const {
  if (mField) *style = (**mField).defStyle;
}

void VEdit::GetStyleAtPos(long offset, VESTYLEREC& style, long& start, long& end) {
  vegetstyleatpos(mField, offset, &style, &start, &end);
}

OSErr VEdit::InsertImage(Handle picture, signed char kind, short width, short height, short hspace, short vspace) {
  if (!mField) return paramErr;
  VESTYLEREC s = (**mField).curStyle;
  s.font = -1;
  s.linkId = -1;
  s.flags = VESF_OBJECT;
  vesetstyle(mField, &s, VEMASK_LINK | VEMASK_FONT | VEMASK_FLAGS);
  (**mField).curStyle.font = -1;
  (**mField).curStyle.linkId = -1;
  (**mField).curStyle.flags = VESF_OBJECT;
  uint8_t bytes[1 + sizeof(imgrec)] = {VECHAR_IMAGE};
  imgrec rec{};
  rec.size = int16_t(sizeof(imgrec));
  rec.b4 = rec.b5 = 1;
  rec.width = width;
  rec.height = height;
  rec.hspace = hspace;
  rec.vspace = vspace;
  rec.picKind = uint8_t(kind);
  rec.picture = PictureNumber(picture);
  std::memcpy(bytes + 1, &rec, sizeof rec);
  // A two-byte store takes the record's bytes as they are.
  if ((**mField).flags & VEFLAG_TWOBYTE) {
    uint16_t units[1 + sizeof(imgrec) / 2];
    units[0] = VECHAR_IMAGE;
    std::memcpy(units + 1, &rec, sizeof rec);
    return vereplacechars(mField, reinterpret_cast<const unsigned char*>(units), long(sizeof units), 2);
  }
  return vereplacechars(mField, bytes, long(sizeof bytes), 0);
}

Boolean VEdit::GetImageAtPos(long offset, Handle* picture, signed char* kind, short* width, short* height,
                             short* hspace, short* vspace) {
  const imgrec* r = ImageAt(mField, offset);
  if (!r) return false;
  if (picture) *picture = ImagePicture(r->picture);
  if (kind) *kind = static_cast<signed char>(r->picKind);
  if (width) *width = r->width;
  if (height) *height = r->height;
  if (hspace) *hspace = r->hspace;
  if (vspace) *vspace = r->vspace;
  return true;
}

Boolean VEdit::SetImageAtPos(long offset, Handle* picture, signed char* kind, short* width, short* height,
                             short* hspace, short* vspace) {
  const uint32_t need = VEFLAG_ENABLED | VEFLAG_MODIFIABLE;
  if (!mField || ((**mField).flags & need) != need) return false;
  imgrec* r = ImageAt(mField, offset);
  if (!r) return false;
  auto mod = [&] { (**mField).state |= VESTAT_CONTENTMOD; };
  if (picture) r->picture = PictureNumber(*picture), mod();
  if (kind) r->picKind = uint8_t(*kind), mod();
  if (width) r->width = *width, mod();
  if (height) r->height = *height, mod();
  if (hspace) r->hspace = *hspace, mod();
  if (vspace) r->vspace = *vspace, mod();
  return true;
}

void VEdit::EnableControl(Boolean enable, Boolean) {
  if (!mField) return;
  VEREC& r = **mField;
  if (r.flags & VEFLAG_LIST) {
    if (enable)
      r.flags |= VEFLAG_ENABLED;
    else
      r.flags &= ~VEFLAG_ENABLED;
  } else if (enable) {
    r.flags |= uint32_t(mFlags) & ((r.state & VESTAT_LOCKED) ? 0x380100u : 0x3C0100u);
  } else {
    r.flags &= ~(VEFLAG_EDITABLE | VEFLAG_MODIFIABLE | VEFLAG_ENABLED | VEFLAG_SHOWRANGE | VEFLAG_SHOWCARET);
  }
  if (enable)
    r.state |= VESTAT_ENABLED;
  else
    r.state &= ~VESTAT_ENABLED;
}

void VEdit::LockControl(Boolean lock, Boolean redraw) {
  if (!mField) return;
  VEREC& r = **mField;
  const bool list = (r.flags & VEFLAG_LIST) != 0;
  if (lock) {
    if (!list) r.flags &= ~VEFLAG_MODIFIABLE;
    r.state |= VESTAT_LOCKED;
  } else {
    if (!list && (r.flags & VEFLAG_ENABLED)) r.flags |= VEFLAG_MODIFIABLE;
    r.state &= ~VESTAT_LOCKED;
  }
  if (redraw) Redraw(true);
  if (!lock && ((**mField).flags & VEFLAG_ENABLED)) {
    ad::adfdcore_2131(int32_t(mItemID), 4);
  } else {
    ad::adfdcore_2131(int32_t(mItemID), 2);
    // The text must still scroll.
    if (ControlRef bar = static_cast<ControlRef>((**mField).vBar)) veactivatescroll(bar, true);
  }
}

void VEdit::Redraw(Boolean erase) {
  ad::adfdcore_2084(int32_t(mDialogID));
  const int32_t drawn = ad::adfddev_2399(int32_t(mItemID), erase);
  ad::adfdcore_2085(drawn);
}

void VEdit::GetListItemOffset(long item, long& start, long& end) {
  start = end = 0;
  if (mField && item >= 0 && item < velistgetitemcount(mField)) vegetlineends(mField, item, &start, &end);
}

Handle VEdit::GetListItemText(long item) {
  if (!mField || item < 0 || item >= velistgetitemcount(mField)) return nullptr;
  long start = 0, end = 0;
  vegetlineends(mField, item, &start, &end);
  if (end <= start) return nullptr;
  if (end - start >= 2) {
    const uint16_t last = vecharat(mField, end - 1);
    if (last == 13 || (last == 10 && ((**mField).flags & VEFLAG_LFBREAKS))) --end;
  }
  long n = 0;
  vegetchars(mField, start, end, 0, nullptr, &n);
  if (n == 0) return nullptr;
  Handle h = NewHandle(Size(n));
  if (!h) throw int16_t(MemError() ? MemError() : memFullErr);
  vegetchars(mField, start, end, 0, reinterpret_cast<unsigned char*>(*h), &n);
  return h;
}

void VEdit::SetValidation(uint32_t bit, Boolean on) {
  if (!mField) return;
  if (on)
    (**mField).xmlValidation |= bit;
  else
    (**mField).xmlValidation &= ~bit;
}

void VEdit::EnableXMLSpace(Boolean on) {
  SetValidation(VEXML_SPACE, on);
  SetValidation(VEXML_WHITESPACE, false);
}

void VEdit::DisableXMLNameValidation() {
  if (mField) (**mField).xmlValidation &= ~uint32_t(VEXML_NAME | VEXML_NAMECHAR | VEXML_WHITESPACE | VEXML_SPACE);
}

void VEdit::SetContentModify(Boolean on) {
  if (!mField) return;
  if (on)
    (**mField).state |= VESTAT_CONTENTMOD;
  else
    (**mField).state &= ~VESTAT_CONTENTMOD;
}

void VEdit::SetStyleModify(Boolean on) {
  if (!mField) return;
  if (on)
    (**mField).state |= VESTAT_STYLEMOD;
  else
    (**mField).state &= ~VESTAT_STYLEMOD;
}

void VEdit::DrawFocusFrame() {
  if (!(mOptions & kFocusFrame) || !mPort) return;
  GrafPtr old;
  GetPort(&old);
  SetPort(mPort);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  PenSize(2, 2);
  Rect r = mItemRect;
  InsetRect(&r, -3, -3);
  FrameRect(&r);
  SetPenState(&pen);
  SetPort(old);
}

void VEdit::ResizeControl(Rect* rect, Boolean redraw) {
  if (!mField || !rect) return;
  if (rect->top == mItemRect.top && rect->left == mItemRect.left && rect->bottom == mItemRect.bottom &&
      rect->right == mItemRect.right)
    return;
  if (redraw) {
    if ((**mField).hBar) InvalRect(&mHBarRect);
    if ((**mField).vBar) InvalRect(&mVBarRect);
  }
  mItemRect = *rect;
  Rect dest;
  LayOut(&dest);
  Rect view = dest;
  InsetRect(&view, 1, 1);
  (**mField).dest = dest;
  (**mField).view = view;
  (**mField).wrapWidth = int16_t(view.right - view.left);
  (**mField).itemRect = mItemRect;
  ad::adfdcore_2135(int32_t(mItemID), &mItemRect, redraw);
  auto place = [](void* bar, const Rect& r) {
    if (!bar) return;
    MoveControl(static_cast<ControlRef>(bar), r.left, r.top);
    SizeControl(static_cast<ControlRef>(bar), int16_t(r.right - r.left), int16_t(r.bottom - r.top));
  };
  place((**mField).hBar, mHBarRect);
  place((**mField).vBar, mVBarRect);
  vecalc(mField, 0x10, 0, (**mField).length, nullptr, nullptr);
}

void VEdit::LayOut(Rect* dest) {
  const bool newHost = MainAD::thisOne && MainAD::thisOne->GetHostVersion() >= 0x05000000u;
  const int16_t w = (mOptions & kSmallBars) ? (newHost ? 11 : 12) : (newHost ? 16 : 15);
  Rect rest = mItemRect;
  if (mOptions & kVScroll) {
    mVBarRect = Rect{mItemRect.top, int16_t(mItemRect.right - w - 1), mItemRect.bottom, mItemRect.right};
    rest.right = mVBarRect.left;
  }
  if (mOptions & kHScroll) {
    mHBarRect = Rect{int16_t(mItemRect.bottom - w), mItemRect.left, mItemRect.bottom, rest.right};
    rest.bottom = mHBarRect.top;
  }
  InsetRect(&rest, 1, 1);
  *dest = rest;
}

void VEdit::ShutDown() { vefreestyles(); }

long VEdit::DoMessage(fdwapparamrec& rec) {
  switch (uint32_t(rec.message)) {
    case 0x80000002u: VECreate(&rec); break;
    case 0: CreateVEControl(); break;
    case 22: veidle(); break;
    case 0x48000000u: VEDispose(); break;
    default: break;
  }
  return 1;
}

Boolean VEdit::VECreate(fdwapparamrec*) {
  constexpr int32_t kControlClass = 1147;
  ad::adfddev_2362(&mDialogWindow);
  const ADWord handler = reinterpret_cast<ADWord>(&MessageHandler);
  ADWord context = 0, block = 0;
  void* address = nullptr;
  int32_t definition = 0;
  bool ok = ad::adfddev_2349(handler, kControlClass) == 0;
  ok = ok && ad::adfdcore_2119(int32_t(GetCaretTime() * 50 / 3), reinterpret_cast<ADWord>(mField), &mTimerID) == 0;
  ok = ok && ad::adfdcore_2105(&context) == 0 && ad::adsamm_1533(context, int32_t(sizeof(VEHandle*)), &block, &address) == 0;
  if (ok) {
    // The block holds the address of the field slot: a pointer's size here.
    VEHandle* slot = &mField;
    std::memcpy(address, &slot, sizeof slot);
  }
  ok = ok && ad::adfddev_2391(handler, block, &definition) == 0 && ad::adfddev_2409(definition, int32_t(mItemID)) == 0;
  if (!ok) return true;
  return ad::adfddev_2413(int32_t(mItemID)) != 0;
}

Boolean VEdit::CreateVEControl() {
  GetPort(&mPort);
  int32_t dialog = 0;
  ad::adfdcore_2089(&dialog);
  mDialogID = dialog;
  ad::adfddev_2362(&mDialogWindow);
  ad::adfdcore_2133(int32_t(mItemID), &mItemRect);
  Rect dest;
  LayOut(&dest);
  Rect view = dest;
  InsetRect(&view, 1, 1);
  VESTYLEREC style{};
  style.linkId = -1;
  style.font = ad::addialog_483();
  style.face = 0;
  style.size = (mOptions & kSmallFont) ? 9 : 12;
  mDefaultFont = style.font;
  RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  VEHandle f = nullptr;
  mCreated = venew(&f, &view, &dest, int16_t(view.right - view.left), &white, mFlags, &style, 0) == noErr && f;
  if (!mCreated) return false;
  AttachField(f);
  (**f).itemRect = mItemRect;
  vescrollbars(f, (mOptions & kHScroll) ? &mHBarRect : nullptr, -1, (mOptions & kVScroll) ? &mVBarRect : nullptr,
               -1);
  if ((**f).hBar) setcontrolmaximum32(static_cast<ControlRef>((**f).hBar), 0);
  if ((**f).vBar) setcontrolmaximum32(static_cast<ControlRef>((**f).vBar), 0);
  return true;
}

void VEdit::VEDispose() {
  if (mTimerID) ad::adfdcore_2120(mTimerID);
  mTimerID = 0;
  if (mField) vedispose(&mField);
  mField = nullptr;
  mCreated = 0;
}

int32_t VEdit::KeyDown(const EventRecord& e) {
  VEHandle f = mField;
  const uint32_t flags = (**f).flags;
  const uint8_t c = uint8_t(e.message & 0xFF);
  EventRecord ev = e;
  if (e.modifiers & cmdKey) {
    OSErr err = noErr;
    switch (c) {
      case 'A':
      case 'a':
        if (!(flags & VEFLAG_SHOWRANGE)) return 0;
        vesetselect(f, 0, (**f).length, 1);
        return 1;
      case 'C':
      case 'c':
        if (!(flags & VEFLAG_EDITABLE) || (flags & VEFLAG_NOCOPY)) return 0;
        err = vecopy();
        break;
      case 'V':
      case 'v':
        if (!(flags & VEFLAG_MODIFIABLE)) return 0;
        err = vepaste();
        break;
      case 'X':
      case 'x':
        if (!(flags & VEFLAG_MODIFIABLE)) return 0;
        err = vecut();
        break;
      default: return 0;
    }
    ad::aderror_637(err);
    return 1;
  }
  Boolean handled = false;
  if ((c >= 28 && c <= 31) || c == 11 || c == 12 || c == 1 || c == 4) {
    handled = velistkey(mPort, &ev);
    if (!handled) vekey(&ev, &handled);
  }
  if (!handled && (c == 13 || c == 3 || (c == 9 && (flags & VEFLAG_TABINSERTS)))) {
    handled = velistkey(mPort, &ev);
    if (!handled) vekey(&ev, &handled);
  }
  return handled ? 1 : 0;
}

int32_t VEdit::MessageHandler(fcparamsrec* rec) {
  rec->result = 0;
  void* address = nullptr;
  VEHandle* slot = nullptr;
  if (ad::adsamm_1536(ADWord(uint32_t(rec->block)), rec->id, &address) == 0 && address)
    std::memcpy(&slot, address, sizeof slot);
  VEHandle f = slot ? *slot : nullptr;
  VEdit* self = ve::Owner(f);
  if (!f || !self) return 0;
  const uint32_t flags = (**f).flags;
  const bool visible = (flags & VEFLAG_VISIBLE) != 0, editable = (flags & VEFLAG_EDITABLE) != 0;
  const bool current = vecurrentfield() == f;
  // Clicks, keys and the cursor carry an event; 0x24 carries a value word.
  const uint32_t message = uint32_t(rec->message);
  const bool hasEvent = message == 0xC4 || message == 0xE0 || message == 0x25 || message == 0x2C;
  const EventRecord* event = hasEvent ? static_cast<const EventRecord*>(rec->event) : nullptr;
  EventRecord e = event ? *event : EventRecord{};
  switch (message) {
    case 0x80:
      if (!visible) break;
      ad::adfddev_2355(rec->drawing);
      veupdate(f);
      ad::adfddev_2356(rec->drawing);
      rec->result = 1;
      break;
    case 0xA0: {
      if (!visible) break;
      ad::adfddev_2355(rec->drawing);
      PenState pen;
      RGBColor fore, back;
      GetPenState(&pen);
      GetForeColor(&fore);
      GetBackColor(&back);
      PenNormal();
      if (flags & VEFLAG_FRAMED) {
        const RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        FrameRect(&self->mItemRect);
      }
      if (flags & VEFLAG_ACTIVE) self->DrawFocusFrame();
      SetPenState(&pen);
      RGBForeColor(&fore);
      RGBBackColor(&back);
      ad::adfddev_2356(rec->drawing);
      break;
    }
    case 0xC4: {
      Boolean in = false;
      short link = -1;
      vecursor(&e, &in, &link);
      rec->result = in ? 1 : 0;
      break;
    }
    case 0xE0: {
      if (!visible || !editable) break;
      short part = 0;
      VEHandle hit = nullptr;
      veclick(&e, &part, &hit);
      rec->result = part != 0;
      break;
    }
    case 0x160: {
      if (!current) break;
      int32_t answer = 0;
      ad::adfdcore_2092(int32_t(self->mDialogID), 2, int32_t(self->mItemID), 1, 1, &answer);
      rec->result = answer == 2 ? 1 : 0;
      break;
    }
    case 0x20:
    case 0x21:
      rec->result = visible && editable;
      break;
    case 0x23:
      if (current || !visible || !editable) break;
      veactivate(self->mPort);
      vesetcurrentfield(f);
      self->DrawFocusFrame();
      rec->result = 1;
      break;
    case 0x24:
      if (!visible || !editable) break;
      ad::adfddev_2412(int32_t(self->mItemID), int32_t(reinterpret_cast<intptr_t>(rec->event)));
      rec->result = 1;
      break;
    case 0x22:
    case 0x27:
      if (!current) break;
      veresetedititem(f);
      vedeactivate(self->mPort);
      vesetcurrentfield(nullptr);
      self->EraseFocusFrame();
      rec->result = 1;
      break;
    case 0x25: {
      const bool skip = self->mKeyHandled != 0;
      self->mKeyHandled = 0;
      const uint32_t need = VEFLAG_ACTIVE | VEFLAG_MODIFIABLE;
      if (!current || (flags & need) != need || skip || !event) break;
      Boolean handled = velistkey(self->mPort, &e);
      if (!handled) vekey(&e, &handled);
      rec->result = handled ? 1 : 0;
      break;
    }
    case 0x2C:
      self->mKeyHandled = 0;
      if (!current || !(flags & VEFLAG_ACTIVE) || !event) break;
      rec->result = self->KeyDown(e);
      self->mKeyHandled = uint8_t(rec->result);
      break;
    default: break;
  }
  return 0;
}
