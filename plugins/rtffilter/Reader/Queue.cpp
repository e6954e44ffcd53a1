// The item queue: text and formatting parsed ahead of the host, handed over
// from the front. The current attributes are the last attribute items.
#include <algorithm>
#include <cstring>
#include <new>

#include "rtffilter/Reader.h"

namespace {
// Longest piece of text one item takes, without its terminating 0. addtext splits longer text, so
// 120 bytes become items of 55, 55 and 10.
constexpr size_t kTextMost = 55;
}

// A failed allocation leaves items null; the add methods then return 0 and the searches find
// nothing.
CBuffer::CBuffer() { items = new (std::nothrow) CItem[size_t(capacity)]; }

CBuffer::~CBuffer() { delete[] items; }

// Makes room for one more item at index count and returns 0 when memory runs out, leaving the old
// array as it was. The live items are those from first to count - 1. Pointers into items do not
// survive a call that copies them.
int CBuffer::ExpandBuffer() {
  if (!items) return 0;
  if (count < capacity) return 1;
  // When more than half of the slots belong to items already handed over, moving the rest down is
  // enough. With capacity and count at 8, first = 5 keeps 8 slots for 3 items, while first = 4
  // grows to 16.
  int32_t grown = first > capacity / 2 ? capacity : capacity * 2;
  CItem* fresh = new (std::nothrow) CItem[size_t(grown)];
  if (!fresh) return 0;
  std::copy(items + first, items + count, fresh);
  count -= first;
  first = 0;
  capacity = grown;
  delete[] items;
  items = fresh;
  return 1;
}

// The returned pointer holds until the next append, which may move the array.
CItem* CBuffer::append(int16_t kind) {
  if (!ExpandBuffer()) return nullptr;
  CItem* it = &items[count++];
  *it = CItem();
  it->kind = kind;
  return it;
}

int CBuffer::addtext(const char* text) {
  size_t n = std::strlen(text);
  // The body runs before the test, so empty text still queues one empty item. If memory runs out
  // midway, the pieces already added stay queued.
  do {
    size_t k = std::min(n, kTextMost);
    CItem* it = append(1);
    if (!it) return 0;
    std::memcpy(it->text, text, k);
    it->text[k] = 0;
    text += k;
    n -= k;
  } while (n > 0);
  return 1;
}

int CBuffer::addstyleid(int16_t id) {
  CItem* it = append(3);
  if (!it) return 0;
  it->styleid = id;
  return 1;
}

int CBuffer::addtextattributes(const txtattrib* a) {
  txtattrib copy = *a;  // a may point into the slots that growth moves
  CItem* it = append(4);
  if (!it) return 0;
  it->chars = copy;
  return 1;
}

int CBuffer::addparagraphattributes(const paraattrib* a) {
  paraattrib copy = *a;
  CItem* it = append(5);
  if (!it) return 0;
  it->para = copy;
  return 1;
}

// Hands over at most maximum bytes, without a terminating 0, and returns how many. With "abcdef"
// queued and maximum 4, one call gives "abcd" and leaves "ef" at the front for the next.
int16_t CBuffer::gettext(char* out, int16_t maximum) {
  if (count == 0 || !istextnext()) return 0;
  CItem& it = items[first];
  size_t len = std::strlen(it.text);
  size_t n = std::min(len, size_t(std::max<int16_t>(maximum, 0)));
  std::memcpy(out, it.text, n);
  if (n < len) {
    // The extra byte carries the terminating 0 along. The two ranges may overlap, so memcpy would
    // not do.
    std::memmove(it.text, it.text + n, len - n + 1);
  } else {
    RemoveFirstItem();
  }
  return int16_t(n);
}

void* CBuffer::getpicture() { return nullptr; }

int CBuffer::getstyleid(int16_t* out) {
  if (!isstyleidnext()) return 0;
  *out = items[first].styleid;
  RemoveFirstItem();
  return 1;
}

int CBuffer::gettextattributes(txtattrib* out) {
  if (!istextattributesnext()) return 0;
  *out = items[first].chars;
  RemoveFirstItem();
  return 1;
}

int CBuffer::getparagraphattributes(paraattrib* out) {
  if (!isparagraphattributesnext()) return 0;
  *out = items[first].para;
  RemoveFirstItem();
  return 1;
}

bool CBuffer::hastextorpicture() const {
  if (!items) return false;
  for (int32_t i = first; i < count; ++i)
    if (items[i].kind == 1 || items[i].kind == 2) return true;
  return false;
}

// Moves first past the item without shifting the others; the slot is regained when ExpandBuffer
// next copies the items down.
void CBuffer::RemoveFirstItem() {
  if (first < count) items[first] = CItem();
  if (first < capacity) ++first;
}

// Searches from the newest item back. If an item is found, textafter tells whether text was queued
// behind it; if none is found, textafter is left untouched.
int32_t CBuffer::getlastofbuffertype(int16_t kind, uint8_t* textafter) const {
  if (!items) return -1;
  bool text = false;
  for (int32_t i = count - 1; i >= first; --i) {
    if (items[i].kind == kind) {
      if (textafter) *textafter = text;
      return i;
    }
    if (items[i].kind == 1) text = true;
  }
  return -1;
}

txtattrib* CBuffer::getlasttextattributes(txtattrib* base) {
  int32_t i = getlastofbuffertype(4, nullptr);
  return i < 0 ? base : &items[i].chars;
}

paraattrib* CBuffer::getlastparagraphattributes(paraattrib* base) {
  int32_t i = getlastofbuffertype(5, nullptr);
  return i < 0 ? base : &items[i].para;
}

// Queued text must keep the attributes it was queued with. If text follows the last attribute
// item, a copy is appended and changed; otherwise that item is edited in place, so successive
// changes share one item.
void CBuffer::changetextattributes(txtattrib* base, int16_t type, int32_t value) {
  uint8_t after = 0;
  int32_t i = getlastofbuffertype(4, &after);
  txtattrib* a;
  if (i < 0 || after) {
    if (!addtextattributes(i < 0 ? base : &items[i].chars)) return;
    // Taken from the end of the queue after the append, because growth may have moved the array.
    a = &items[count - 1].chars;
  } else {
    a = &items[i].chars;
  }
  switch (type) {
    case 0: a->font = int16_t(value); break;
    case 1: a->face = uint16_t(value); break;
    case 2: a->size = value; break;
    case 3: a->color = int16_t(value); break;
    case 4: a->shade = value; break;
    case 5: a->track = value; break;
    case 6: a->baseline = value; break;
    case 7: a->runkind = value; break;
    case 8: a->region = uint8_t(ConvertWinLangToMacLang(int16_t(value))); break;
    default: break;
  }
}

void CBuffer::changeparagraphattributes(paraattrib* base, int16_t type, int32_t value) {
  uint8_t after = 0;
  int32_t i = getlastofbuffertype(5, &after);
  paraattrib* p;
  if (i < 0 || after) {
    if (!addparagraphattributes(i < 0 ? base : &items[i].para)) return;
    p = &items[count - 1].para;
  } else {
    p = &items[i].para;
  }
  // A nonzero value sets the bit and 0 clears it, leaving the others alone: 0xA0 with bit 0x20 and
  // value 0 becomes 0x80.
  auto flag = [value](uint8_t& field, uint8_t bit) { field = uint8_t(value ? field | bit : field & ~bit); };
  switch (type) {
    case 0: flag(p->paraflags, 0x80); break;
    case 1: flag(p->paraflags, 0x20); break;
    case 2: flag(p->paraflags, 0x10); break;
    case 3: flag(p->paraflags, 0x08); break;
    case 4: flag(p->paraflags, 0x04); break;
    case 5: flag(p->paraflags, 0x02); break;
    case 6: flag(p->paraflags2, 0x40); break;
    case 7: flag(p->paraflags2, 0x20); break;
    case 8: p->align = uint8_t(value); break;
    case 9: p->leftindent = value; break;
    case 10: p->firstindent = value; break;
    case 11: p->rightindent = value; break;
    case 12: p->leading = value; break;
    case 13: p->spacebefore = value; break;
    case 14: p->spaceafter = value; break;
    case 15: p->ruleabove.width = value; break;
    case 16: p->ruleabove.style = int16_t(value); break;
    case 17: p->ruleabove.shade = value; break;
    case 18: p->ruleabove.offset = value; break;
    case 19: p->rulebelow.width = value; break;
    case 20: p->rulebelow.style = int16_t(value); break;
    case 21: p->rulebelow.shade = value; break;
    case 22: p->rulebelow.offset = value; break;
    default: break;
  }
}
