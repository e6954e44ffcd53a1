/*
 * Keeps the show flags and preset answers of four warnings, and stores, finds and removes data
 * items hidden in the text of the current text box. An item is a marker followed by a hidden run
 * that holds a four-byte owner code, a 0 byte and the data. The item functions look up the current
 * box anew on every call and return kNoTextBox without one. Offsets tie them together:
 * findcustominfo leaves the marker's offset, removecustominfo takes it, and removeallcustominfo
 * alternates the two.
 */
#include "tagfilter/FunctionGroups.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

warnstatusrec warnstatus = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};

// Only the show flags go back to 1; an answer stored by an earlier call stays in the record.
void restoreallmessages() {
  for (warnpair* w : {&warnstatus.ea, &warnstatus.version, &warnstatus.missing, &warnstatus.corrupt}) w->show = 1;
}

void supressallmessages(uint8_t answer) {
  for (warnpair* w : {&warnstatus.ea, &warnstatus.version, &warnstatus.missing, &warnstatus.corrupt}) *w = {0, answer};
}

void supressEAnonEAWarn(uint8_t answer) { warnstatus.ea = {0, answer}; }
void supressVersionWarn(uint8_t answer) { warnstatus.version = {0, answer}; }
void supressNoADWarning() { warnstatus.missing.show = 0; }
void supressCorruptWarn() { warnstatus.corrupt.show = 0; }

namespace {

constexpr int32_t kMarkerKind = 353;
constexpr int32_t kContentKind = 128;
constexpr int32_t kAttrRunKind = 11;
constexpr int32_t kHead = 5;  // owner code and the 0 byte

enum : int32_t { kDone = 0, kNoTextBox = 1, kOutside = 2, kNearEnd = 3, kNoMemory = 4, kOtherOwner = 5, kNone = -1 };

struct TextBox {
  int32_t box = 0;
  Handle text = nullptr;
  int32_t start = 0, end = 0, length = 0;
};

// The current text box's story and selection; false without one.
bool Current(TextBox& t) {
  t = {};
  ad::adbox_217(&t.box);
  if (!t.box || !ad::adinfo_957(t.box)) return false;
  return ad::adgetsettext_849(t.box, &t.text, &t.start, &t.end, &t.length) == 0 && t.text;
}

uint32_t OwnerAt(Handle text, int32_t at) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (ad::adhidden_924(text, at, 4, b)) return 0;
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// The end of the hidden run after a marker.
int32_t ItemEnd(Handle text, int32_t marker) { return ad::adhidden_927(text, marker + 1, 1, kContentKind); }

// The marker of kind 353 nearest to `from` in the direction, -1 when none.
int32_t NextMarker(Handle text, int32_t from, bool forward, int32_t length) {
  int32_t at = from;
  if (forward)
    return from <= length && ad::adhidden_928(text, &at, 1, kMarkerKind, nullptr, GetHandleSize(text)) ? at : -1;
  return ad::adhidden_928(text, &at, 0, kMarkerKind, nullptr, 0) ? at : -1;
}

}  // namespace

int32_t insertcustominfo(uint32_t owner, int32_t offset, int32_t length, const uint8_t* data) {
  TextBox t;
  if (!Current(t)) return kNoTextBox;
  if (offset < 0 || offset > t.length) return kOutside;
  // The upper bound keeps length + kHead from overflowing. A null data pointer is accepted only
  // with length 0, which stores an item of just the five head bytes.
  if (length < 0 || (length && !data) || length > INT32_MAX - kHead) return kNoMemory;  // no such block
  Ptr block = NewPtr(length + kHead);
  if (!block) return kNoMemory;
  // High byte first, the order OwnerAt reads back: 0x01020304 is stored as 1, 2, 3, 4.
  for (int i = 0; i < 4; ++i) block[i] = char(owner >> (24 - 8 * i));
  block[4] = 0;
  if (length) std::memcpy(block + kHead, data, size_t(length));
  int32_t r = ad::adhidden_932(t.text, offset, kMarkerKind, length + kHead, block, nullptr);
  DisposePtr(block);
  if (r) return r;
  ad::adtext_1936(0);
  return kDone;
}

// On kDone *offset is the marker of the match, and the caller owns the block put in *data and
// frees it with DisposePtr. With a null data only the position is reported. When no match is left
// *offset becomes -1.
int32_t findcustominfo(uint32_t owner, Boolean forward, int32_t* offset, uint8_t** data) {
  TextBox t;
  if (!Current(t)) return kNoTextBox;
  if (!offset || *offset < 0 || *offset > t.length) return kOutside;
  for (;;) {
    int32_t marker = NextMarker(t.text, *offset, forward, t.length);
    if (marker < 0) {
      *offset = -1;
      return kNone;
    }
    if (marker > t.length - 3) {
      *offset = -1;
      return kNearEnd;
    }
    int32_t end = ItemEnd(t.text, marker);
    if (end - (marker + 1) >= kHead && OwnerAt(t.text, marker + 1) == owner) {
      *offset = marker;
      if (data) {
        // With the marker at 10 and the run ending at 18, the owner is at 11 to 14, the 0 byte at
        // 15 and the data at 16 and 17, so n = 18 - 16 = 2.
        int32_t n = end - (marker + 1 + kHead);
        Ptr block = NewPtr(n);
        if (!block) return kNoMemory;
        if (int32_t r = ad::adhidden_924(t.text, marker + 1 + kHead, n, block)) {
          DisposePtr(block);
          return r;
        }
        *data = reinterpret_cast<uint8_t*>(block);
      }
      return kDone;
    }
    // Past this one, in the search's direction.
    if (forward) {
      *offset = marker + 1;
    } else if (marker == 0) {
      *offset = -1;
      return kNone;
    } else {
      *offset = marker - 1;
    }
  }
}

int32_t removecustominfo(uint32_t owner, int32_t offset) {
  TextBox t;
  if (!Current(t)) return kNoTextBox;
  int32_t selStart = t.start, selEnd = t.end;
  int32_t result = kDone;
  // The run kind is asked for without an offset, so the character is selected first. That disturbs
  // the user's selection, which is why the later branches set a result instead of returning.
  if (offset < 0 || offset >= t.length) {
    result = kOutside;
  } else if (fesetsel(offset, offset + 1, 0), ad::adgetsettext_856(t.text, kAttrRunKind, 0, nullptr) != kMarkerKind) {
    result = kNone;
  } else if (offset > t.length - 3) {
    result = kNearEnd;
  } else {
    int32_t end = ItemEnd(t.text, offset);
    int32_t n = end - offset;
    if (end - (offset + 1) < kHead) {
      result = kNearEnd;
    } else if (OwnerAt(t.text, offset + 1) != owner) {
      result = kOtherOwner;
    } else if ((result = fedelchars(t.box, offset, offset + n)) == kDone) {
      ad::adtext_1936(0);
      // Moves a selection end back over the deleted text. With offset 10 and n = 8, 25 becomes 17,
      // 14 lands on 10, and 10 or less stays.
      auto back = [&](int32_t e) { return e > offset ? std::max(offset, e - n) : e; };
      selStart = back(selStart);
      selEnd = back(selEnd);
    }
  }
  fesetsel(selStart, selEnd, 0);
  return result;
}

int32_t removeallcustominfo(uint32_t owner) {
  TextBox t;
  if (!Current(t)) return kNoTextBox;
  int32_t offset = 0;
  // The offset is not advanced after a removal, because the following text has moved up to it.
  while (findcustominfo(owner, true, &offset, nullptr) == kDone && removecustominfo(owner, offset) == kDone) {
  }
  return kDone;
}
