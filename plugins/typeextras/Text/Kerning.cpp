// The word-space kerning keys, caught from the raw key events at idle time,
// and the removal of manual kerning.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/Events.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "typeextras/Commands.h"
#include "typeextras/Markers.h"
#include "typeextras/Typeextras.h"

namespace {

constexpr OSType kITLB = 0x69746C62, kKCHR = 0x4B434852;
// All three keys must be down together; the test in idle_callback masks with this value and
// compares for equality.
constexpr uint16_t kKeyModifiers = cmdKey | shiftKey | controlKey;
constexpr int16_t kKerning = int16_t(65428);
// Kerning is 16.16 fixed point, so this is 500 whole units in either direction.
constexpr Fixed kLimit = 500 * 0x10000;

struct idlerecord {
  ADCallbackHeader header;
  EventRecord* event;
};

// The current text box when there is a document and tool 1 is current.
bool TextBoxAtHand(int32_t* box) {
  // Starts at -1 so that a call which sets nothing reads as no document.
  int16_t doc = -1;
  ad::addoc_507(&doc);
  *box = 0;
  ad::adbox_217(box);
  return doc >= 0 && *box && (ad::adinfo_957(*box) & 0xFF) && ad::adsystem_1886() == 1;
}

}  // namespace

// Works out the character from the key code and the keyboard layout with no modifiers applied,
// because the keys held down would otherwise change it. Returns 0 when the layout is missing or
// too short.
uint8_t mykeyequiv(const void* event) {
  const auto* e = static_cast<const EventRecord*>(event);
  int16_t layout = 0;
  if (Handle itlb = GetResource(kITLB, 0); itlb && *itlb && GetHandleSize(itlb) >= 18) {
    const auto* b = reinterpret_cast<const uint8_t*>(*itlb);
    // Bytes 16 and 17 hold the number of the layout; if the resource is missing or short, layout 0
    // is used.
    layout = int16_t(b[16] << 8 | b[17]);
  }
  Handle kchr = GetResource(kKCHR, layout);
  if (!kchr || !*kchr || GetHandleSize(kchr) < 260) return 0;
  const auto* k = reinterpret_cast<const uint8_t*>(*kchr);
  // A count at byte 258 is followed by tables of 128 bytes each from byte 260. Eight tables need
  // 260 + 1024 = 1284 bytes, and a shorter resource is refused so that KeyTranslate does not read
  // past its end.
  const Size tables = k[258] << 8 | k[259];
  if (GetHandleSize(kchr) < 260 + 128 * tables) return 0;
  // A fresh state for each call keeps a dead key pressed earlier from affecting the result.
  uint32_t state = 0;
  const uint16_t key = uint16_t((e->message >> 8) & 0x7F);
  return uint8_t(KeyTranslate(*kchr, key, &state) & 0xFF);
}

int32_t idle_callback(void* record) {
  startpx = -1;
  EventRecord* e = record ? static_cast<idlerecord*>(record)->event : nullptr;
  // Accepts repeats as well as first presses, so holding the key goes on kerning.
  if (!e || (e->what != keyDown && e->what != autoKey) || (e->modifiers & kKeyModifiers) != kKeyModifiers) return 0;
  const uint8_t c = mykeyequiv(e);
  if (c != keyequivs[0] && c != keyequivs[1] && c != keyequivs[2] && c != keyequivs[3]) return 0;
  int32_t box = 0;
  if (!TextBoxAtHand(&box)) return 0;
  // The first two keys of the table widen and the next two narrow; option selects the fine step.
  dotrackkey(c == keyequivs[0] || c == keyequivs[1], (e->modifiers & optionKey) != 0);
  // Turns the event into a null one so that the key is not handled a second time, even if there
  // was no selection to kern.
  e->what = nullEvent;
  return 0;
}

// Kerns each space in the selection from its own value, so spaces that differed before still
// differ unless they meet the limit.
Boolean dotrackkey(Boolean widen, Boolean option) {
  int32_t box = 0;
  if (!TextBoxAtHand(&box)) return false;
  Handle text = nullptr;
  int32_t s = 0, e = 0, L = 0;
  ad::adgetsettext_849(box, &text, &s, &e, &L);
  if (!text || s == e) return false;
  // A step is 10 units, or 1 with option.
  const Fixed step = option ? 0x10000 : 10 * 0x10000;
  fesetsel(0, 0, 1);
  ad::adundo_4481(6, 0);
  for (int32_t p = ad::adhidden_927(text, s, 1, 192); p >= 0 && p < e; p = GetNextVisCharOffset(text, p)) {
    char c = 0;
    if (ad::adgetsettext_859(text, p, 1, &c, 0) != 1 || c != ' ') continue;
    fesetsel(p, p + 1, 0);
    Fixed k = 0;
    ad::adgetsettext_856(text, 8, p, &k);
    // The last step is cut to fit: 495 + 10 gives 500, and a space already at 500 only beeps.
    if (widen ? k < kLimit : k > -kLimit)
      fesetattrib(kKerning, widen ? std::min(k + step, kLimit) : std::max(k - step, -kLimit));
    else
      SysBeep(1);
  }
  ad::adundo_4482(0);
  fesetsel(0, 0, 0);
  ad::adtext_1936(1);
  fesetsel(s, e, 0);
  return true;
}

void HandleRemManualKernMenuItem() {
  int32_t box = 0;
  ad::adbox_217(&box);
  if (!box || !(ad::adinfo_957(box) & 0xFF)) return;
  Handle text = nullptr;
  int32_t s = 0, e = 0, L = 0;
  ad::adgetsettext_849(box, &text, &s, &e, &L);
  if (!text) return;
  ad::adundo_4481(gUndoTypeRemoveKerning, 0);
  // At an insertion point only the visible character before it loses its kerning.
  if (s == e) {
    fesetsel(0, 0, 1);
    if (s > 0) fesetsel(GetPrevVisCharOffset(text, s), s, 0);
    fesetattrib(kKerning, 0);
    fesetsel(0, 0, 0);
    ad::adtext_1936(1);
    fesetsel(s, e, 0);
  } else {
    ad::adcursor_427(-1);
    fesetsel(0, 0, 1);
    int32_t count = 0;
    Handle runs = nullptr;
    // The runs as they stand before the kerning changes them (host-owned).
    std::vector<int32_t> lengths;
    // The lengths are copied first because clearing kerning can change the run list during the
    // walk. Each entry is 8 bytes with the length in its second long, and the handle size limits
    // the loop if the count is too high.
    if (adgetfetstuff(box, &count, &runs) == 0 && runs && *runs)
      for (int32_t i = 0; i < count && Size(8 * (i + 1)) <= GetHandleSize(runs); ++i) {
        int32_t pair[2];
        std::memcpy(pair, *runs + 8 * i, 8);
        lengths.push_back(pair[1]);
      }
    int32_t start = 0;
    for (const int32_t length : lengths) {
      const int32_t end = start + length;
      if (start >= e) break;
      // Any run that reaches into the selection is treated whole: a run from 0 to 10 is cleared
      // from 0 to 10 even if only 4 to 6 is selected.
      if (end > s) {
        fesetsel(start, start + 1, 0);
        Fixed k = 0;
        ad::adgetsettext_856(text, 8, start, &k);
        // The value at the start of a run stands for the whole run, so runs without kerning are
        // left untouched.
        if (k != 0)
          for (int32_t c = start; c < end; ++c) {
            fesetsel(c, c + 1, 0);
            fesetattrib(kKerning, 0);
          }
      }
      start = end;
    }
    fesetsel(0, 0, 0);
    ad::adtext_1936(1);
    fesetsel(s, e, 0);
    ad::adcursor_427(0);
  }
  ad::adundo_4482(0);
}
