// Underlines of the plug-in's older form in a document: stripe styles in
// two document slugs and runs marked by 'VlOA' and 'VlO!' (83 characters:
// the marker and 82 bytes of rule) turned into style sets and current
// markers.
#include <algorithm>
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "typeextras/Commands.h"
#include "typeextras/Markers.h"
#include "typeextras/Typeextras.h"

namespace {

constexpr uint32_t kOldStart = 0x566C4F41, kOldEnd = 0x566C4F21;  // 'VlOA' 'VlO!'
constexpr uint32_t kOldStylesSlug = 0x566C4F00, kOldCountSlug = 0x566C4F01;
constexpr int32_t kOldEndLength = 83, kOldData = 82, kEndLength = 21;
constexpr Fixed kMaxLength = 864 << 16;

int32_t Get32(const uint8_t* p) { return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]); }

// The current rule for an older end marker's data: the set standing for its
// old index (an index the map does not hold stands for none), the colour by
// its name.
rulerec RuleOf(const uint8_t* data, Handle map, Handle colours) {
  rulerec r{};
  const int32_t index = Get32(data);
  r.id = -1;
  if (index >= 0 && map && Size(index) < GetHandleSize(map) / 4) std::memcpy(&r.id, *map + 4 * index, 4);
  r.width = std::min(Get32(data + 4), kMaxLength);
  r.shade = Get32(data + 8);
  r.offset = std::clamp(Get32(data + 12), -kMaxLength, kMaxLength);
  r.unit = int16_t(uint16_t(data[16] << 8 | data[17]));
  unsigned char name[64];
  name[0] = std::min<uint8_t>(data[18], 63);
  std::memcpy(name + 1, data + 19, name[0]);
  const int16_t found = ad::adcolor_363(colours, name, 0);
  r.colour = found == -4 || !ad::adcolor_356(colours, found) ? 1 : found;
  return r;
}

// The characters of the hidden item at m: its marker and its data.
int32_t ItemLength(Handle text, int32_t m) { return ad::adhidden_927(text, m + 1, 1, 128) - m; }

// Whether a story of the current document holds a marker of the code; stops
// at the first story that is not a text box.
bool StoriesHold(uint32_t code) {
  for (int32_t box = ad::adstory_1832(0); box; box = ad::adstory_1832(box)) {
    if (!(ad::adinfo_957(box) & 0xFF)) break;
    Handle text = nullptr;
    int32_t s = 0, e = 0, length = 0;
    if (ad::adgetsettext_849(box, &text, &s, &e, &length) != 0 || !text) continue;
    if (FindMarker(text, 0, true, code, int32_t(GetHandleSize(text))) >= 0) return true;
  }
  return false;
}

// A copy of an older document slug: 0, resNotFound when the document has
// none, or the error that kept the copy from being made.
int32_t OlderSlug(uint32_t id, Handle* copy) {
  *copy = nullptr;
  const int32_t e = ad::adbox_4837(GetSlugCollection(0, 4, id), id, copy);
  if (e && *copy) {
    DisposeHandle(*copy);
    *copy = nullptr;
  }
  return e ? e : *copy ? 0 : int32_t(memFullErr);
}

void NoOldULineAlert() {
  static const unsigned char kEmpty[1] = {0};
  Str255 text;
  GetTypeString(20000, 29, text);
  ParamText(kEmpty, text, kEmpty, kEmpty);
  void* filter = reinterpret_cast<void*>((*adfilter_funchndl)[ad::SlotOf<ad::G_adfilter, 737, ad::kRevision>()]);
  ad::aderror_624(1, 512, filter);
}

}  // namespace

void MoveSelection(int32_t* start, int32_t* end, int32_t offset, int32_t delta) {
  // A bound inside deleted characters ends where they were.
  for (int32_t* bound : {start, end})
    if (*bound > offset) *bound = std::max(*bound + delta, offset);
}

int16_t convertoldhtext(Handle map) {
  int32_t current = 0;
  ad::adbox_217(&current);
  Handle colours = ad::adcolor_343();
  bool insideOld = false, newOpen = false;
  int16_t result = 0;
  for (int32_t box = ad::adstory_1832(0); box; box = ad::adstory_1832(box)) {
    ad::adbox_210(box);
    Handle text = nullptr;
    int32_t s = 0, e = 0, length = 0;
    if (ad::adgetsettext_849(box, &text, &s, &e, &length) != 0 || !text) continue;
    if (box == current && s != e) e = s;
    // A change the host did not make leaves the result short of complete.
    auto took = [&](Size before, int32_t delta) {
      if (GetHandleSize(text) != before + delta) result = memFullErr;
    };
    auto insertEnd = [&](int32_t at, const rulerec& r) {
      const Size before = GetHandleSize(text);
      insertunderlineend(text, at, &r, true);
      took(before, kEndLength);
      MoveSelection(&s, &e, at, kEndLength);
    };
    auto insertStart = [&](int32_t at) {
      const Size before = GetHandleSize(text);
      insertunderlinestart(text, at);
      took(before, 1);
      MoveSelection(&s, &e, at, 1);
    };
    auto remove = [&](int32_t at, int32_t n) {
      const Size before = GetHandleSize(text);
      fedelchars(box, at, at + n);
      took(before, -n);
      MoveSelection(&s, &e, at, -n);
    };
    auto oldData = [&](int32_t m, uint8_t* data) {
      if (ItemLength(text, m) < kOldEndLength) return false;
      return ad::adhidden_924(text, m + 1, kOldData, data) == 0;
    };
    // The length is read again at every step: each change moves the end.
    for (int32_t at = 0;;) {
      uint32_t code = 0;
      int32_t m = at;
      if (!ad::adhidden_928(text, &m, 1, 0, &code, int32_t(GetHandleSize(text)))) break;
      uint8_t data[kOldData];
      if (code == kEndMarker) {
        at = m + kEndLength;
        if (insideOld) {
          insertStart(at);
          at += 1;
        }
        newOpen = false;
      } else if (code == kStartMarker) {
        if (insideOld) {
          const int32_t oldEnd = FindMarker(text, m, true, kOldEnd, int32_t(GetHandleSize(text)));
          if (oldEnd >= 0 && oldData(oldEnd, data)) {
            insertEnd(m, RuleOf(data, map, colours));
            m += kEndLength;
          }
        }
        at = m + 1;
        newOpen = true;
      } else if (code == kOldEnd) {
        if (!oldData(m, data)) {  // cut short: no rule to keep
          remove(m, std::min(ItemLength(text, m), kOldEndLength));
        } else {
          if (!newOpen) {
            insertEnd(m, RuleOf(data, map, colours));
            m += kEndLength;
          }
          remove(m, kOldEndLength);
        }
        at = m;
        insideOld = false;
      } else if (code == kOldStart) {
        remove(m, 1);
        insideOld = true;
        at = m;
        if (!newOpen) {
          insertStart(m);
          at = m + 1;
        }
      } else {
        at = m + 1;  // another plug-in's hidden text
      }
    }
    ad::adtext_1936(1);
    const int32_t n = int32_t(GetHandleSize(text));
    fesetsel(std::min(s, n), std::min(e, n), 0);
  }
  if (current) ad::adbox_210(current);
  return result;
}

Boolean HasOldULine() { return StoriesHold(kOldStart); }

void HandleConvertOldULineMenuItem() {
  if (!HasOldULine()) {
    NoOldULineAlert();
    return;
  }
  Handle map = NewHandle(4);
  if (!map) {
    ad::aderror_637(memFullErr);
    return;
  }
  std::memset(*map, 0xFF, 4);
  if (givewarning(20000, 21, int16_t(20400 + language)) != 1) {
    DisposeHandle(map);
    return;
  }
  Handle styles = nullptr, count = nullptr;
  int32_t e1 = OlderSlug(kOldStylesSlug, &styles), e2 = OlderSlug(kOldCountSlug, &count);
  const int32_t step = ad::adundo_4477(0, 0, 0);
  Handle sets = nullptr;
  // A slug that is there but could not be read is no slug left out.
  int16_t status = e1 && e1 != resNotFound ? int16_t(e1) : e2 && e2 != resNotFound ? int16_t(e2) : 0;
  if (status == 0) status = ulstyle_loadsets(&sets);
  if (status == 0 && !sets) status = 3;
  if (status == 0 && styles && count) {
    int32_t oldCount = GetHandleSize(count) >= 4 ? Get32(reinterpret_cast<const uint8_t*>(*count)) : 0;
    // Indexes past the records' own stand for no style anyway: a damaged
    // count asks for no larger map.
    int32_t highest = -1;
    for (Size at = 0; at + 114 <= GetHandleSize(styles); at += 114)
      highest = std::max(highest, Get32(reinterpret_cast<const uint8_t*>(*styles) + at));
    oldCount = std::min(oldCount, highest + 1);
    status = convertoldstripestyles(sets, styles, oldCount, map);
    if (status == 2) status = 0;
  }
  if (styles) DisposeHandle(styles);
  if (count) DisposeHandle(count);
  // The older slugs go only once nothing refers to them: styles that could
  // not be carried over leave the document as it was.
  if (status == 0) status = ulstyle_savesets(sets);
  if (status == 0) {
    updateulinemenus(sets);
    if (convertoldhtext(map) == 0 && !StoriesHold(kOldStart) && !StoriesHold(kOldEnd)) {
      setslug(0, 4, kOldStylesSlug, nullptr);
      setslug(0, 4, kOldCountSlug, nullptr);
    }
  } else if (status < 0) {
    ad::aderror_637(status);
  }
  ad::adundo_4478(step);
  if (sets) DisposeHandle(sets);
  DisposeHandle(map);
}
