/*
 * Reads the host's packed font list into an array of FontRecords, and spells a file's location as
 * a colon-separated path. The reader walks the locked handle entry by entry with a byte position
 * that ReadName advances, and hands each finished record to the record array. A path takes two
 * steps: Collect climbs the catalogue from the file to the volume, then the reversed names are
 * written out whole or shortened to a width.
 */
#include "fontlink/FontList.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"

using fontlink::FontRecord;

namespace {

// A name of the list at `at`, cut to 63 characters; false when it runs past
// the list.
bool ReadName(const uint8_t* d, size_t n, size_t& at, unsigned char out[64]) {
  if (at >= n || at + 1 + d[at] > n) return false;
  const size_t len = std::min<size_t>(d[at], 63);
  out[0] = uint8_t(len);
  std::memcpy(out + 1, d + at + 1, len);
  // The position moves by the stored length, not the cut one: a 70-character name fills 63
  // characters of `out` but moves `at` by 71.
  at += 1 + size_t(d[at]);
  return true;
}

}  // namespace

int16_t ExtractFontDataToArray(Handle list, fontlink::VArray* array) {
  if (!list || !*list || !array || *array) return -1;
  const SInt8 state = HGetState(list);
  // `d` points into the handle, which the allocations below could move if it were not locked; the
  // caller's own lock state is put back at the end.
  HLock(list);
  const auto* d = reinterpret_cast<const uint8_t*>(*list);
  const size_t n = size_t(GetHandleSize(list));
  int16_t count = 0;
  if (n >= 2) std::memcpy(&count, d, 2);  // the host's own byte order
  int16_t e = 0;
  if (count > 0) {
    // The capacity is only a first size, as VA_AddRecord chains another block when this one is
    // full.
    e = VA_Create(int32_t(count) * int32_t(sizeof(FontRecord) + 4) + 257, 0, array);
    size_t at = 2;
    for (int16_t i = 0; !e && i < count; ++i) {
      if (at + 4 > n) break;  // the entries end with the handle
      FontRecord r{};
      std::memcpy(&r.number, d + at, 2);
      std::memcpy(&r.second, d + at + 2, 2);
      at += 4;
      // A cut-off entry ends the reading without an error, and the records added before it stay in
      // the array.
      if (!ReadName(d, n, at, r.firstName) || !ReadName(d, n, at, r.secondName)) break;
      r.state = fontlink::kFontNew;
      e = VA_AddRecord(*array, &r, int32_t(sizeof r), nullptr);
    }
  }
  HSetState(list, state);
  return e;
}

namespace {

constexpr int16_t kApplFont = 1;
constexpr int16_t kPathSize = 9;
constexpr int16_t kMargin = 30;

std::string Text(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void SetP(unsigned char* out, const std::string& s) {
  const size_t n = std::min<size_t>(s.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}

int32_t Width(const std::string& s) {
  return s.size() > 255 ? INT32_MAX : TextWidth(s.data(), 0, int16_t(s.size()));
}

// The names from the file up to the volume.
OSErr Collect(const FSSpec& spec, std::vector<std::string>& names) {
  names.push_back(Text(spec.name));
  // Such a specification names the volume itself, so the list keeps one name, which FSpGetFilePath
  // turns into fnfErr.
  if (spec.parID == fsRtParID) return 0;
  for (int32_t dir = spec.parID;;) {
    Str255 name;
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    // -1 asks about the directory in ioDrDirID itself and has its name written to `name`.
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioDrDirID = dir;
    if (OSErr e = PBGetCatInfoSync(&pb)) return e;
    names.push_back(Text(name));
    if (pb.dirInfo.ioDrParID == fsRtParID || dir == fsRtDirID) return 0;
    dir = pb.dirInfo.ioDrParID;
  }
}

// Volume, folder A and file f give "V:A:f:", or "V : A : f :" with spacing. A name is not split:
// the first piece that would pass 255 characters and those after it go to `second`, which keeps
// the order.
void WholePath(const std::vector<std::string>& down, unsigned char* first, unsigned char* second, bool spacing) {
  std::string a, b;
  bool overflow = false;
  for (size_t i = 0; i < down.size(); ++i) {
    const bool file = i + 1 == down.size();
    const std::string piece = down[i] + (spacing ? (file ? " :" : " : ") : ":");
    if (!overflow && a.size() + piece.size() <= 255) {
      a += piece;
      continue;
    }
    overflow = true;
    if (b.size() + piece.size() <= 255) b += piece;
  }
  SetP(first, a);
  if (second) SetP(second, b);
}

// Needs at least the volume and the file in `down`. Both are kept even when they alone exceed the
// width, since only added folders are measured.
void ShortPath(const std::vector<std::string>& down, int16_t width, unsigned char* first) {
  const int16_t font = GetPortTextFont(GetQDGlobalsThePort()), size = GetPortTextSize(GetQDGlobalsThePort());
  // TextWidth measures in the port's current font, so the path's font is set for the measuring and
  // the old one restored below.
  TextFont(kApplFont);
  TextSize(kPathSize);
  const int32_t limit = int32_t(width) - kMargin;
  std::string head = down.front() + ":", tail = ":" + down.back();
  // Folders between the volume and the file: the head takes them from the
  // top, the tail from the bottom.
  size_t top = 1, bottom = down.size() - 1;  // the next for the head; one past the next for the tail
  auto fits = [&](const std::string& h, const std::string& t) {
    return Width(h + "..." + t) <= limit && h.size() + t.size() + 3 <= 255;
  };
  // Tail and head take turns, one folder each, until neither can grow. With V, A, B, C, f and room
  // for one folder the tail takes C, giving "V:...:C:f".
  bool tailTurn = true;
  while (top < bottom) {
    bool added = false;
    for (int side = 0; side < 2 && top < bottom; ++side, tailTurn = !tailTurn) {
      if (tailTurn) {
        const std::string t = ":" + down[bottom - 1] + tail;
        if (fits(head, t)) {
          tail = t;
          --bottom;
          added = true;
        }
      } else {
        const std::string h = head + down[top] + ":";
        if (fits(h, tail)) {
          head = h;
          ++top;
          added = true;
        }
      }
    }
    if (!added) break;
  }
  // Once no folder is left out, head and tail both carry the colon between them, so the head drops
  // its own: "V:A:" and ":B:f" become "V:A:B:f".
  if (top < bottom)
    head += "...";
  else
    head.pop_back();
  SetP(first, head + tail);
  TextFont(font);
  TextSize(size);
}

}  // namespace

OSErr FSpGetFilePath(const FSSpec* spec, unsigned char* first, unsigned char* second, Boolean spacing,
                     int16_t width) {
  first[0] = 0;
  if (second) second[0] = 0;
  std::vector<std::string> names;
  OSErr e = Collect(*spec, names);
  if (!e && names.size() < 2) e = fnfErr;
  if (e) {
    SetP(first, "missing:" + Text(spec->name));
    return e;
  }
  const std::vector<std::string> down(names.rbegin(), names.rend());
  // The short form ignores `spacing` and leaves `second` empty.
  if (width <= 0)
    WholePath(down, first, second, spacing != 0);
  else
    ShortPath(down, width, first);
  return 0;
}
