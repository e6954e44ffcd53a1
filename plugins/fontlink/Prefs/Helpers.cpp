/*
 * Checks window positions against the screens, spins a cursor, edits Pascal strings and resolves
 * folders. A window position becomes a rectangle that is tried against the listed screens piece by
 * piece. The cursor functions share the loaded handles, the frame number and the time of the next
 * step, so InitCursors has to run before FastCursor can show the loaded cursors. The string
 * functions cut their results at 255 characters and expect a destination with room for 256 bytes.
 */
#include "fontlink/Helpers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/DateTime.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"

namespace fontlink {
int16_t gNoSpin = 0;
}  // namespace fontlink

namespace {

constexpr int16_t kFirstCursor = 9950;
constexpr int kCursors = 5;
constexpr int kFrames = 4;
constexpr uint32_t kStepTicks = 3;

CursHandle gCursors[kCursors] = {};
int gFrame = 0;
uint32_t gNextStep = 0;

bool Empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Whether the screens from `from` on cover r, each uncovered piece of r
// being tried against the remaining screens.
bool Covered(const Rect& r, const std::vector<Rect>& screens, size_t from) {
  if (Empty(r)) return true;
  if (from == screens.size()) return false;
  const Rect& s = screens[from];
  const Rect in{std::max(r.top, s.top), std::max(r.left, s.left), std::min(r.bottom, s.bottom),
                std::min(r.right, s.right)};
  if (Empty(in)) return Covered(r, screens, from + 1);
  // What s leaves uncovered: full-width strips above and below the overlap, then the parts left
  // and right of it. With r {100, 700, 200, 900} and s {0, 0, 600, 800} only {100, 800, 200, 900}
  // has area and needs a later screen. No piece overlaps s, so s is not tried again.
  const Rect pieces[] = {{r.top, r.left, in.top, r.right},
                         {in.bottom, r.left, r.bottom, r.right},
                         {in.top, r.left, in.bottom, in.left},
                         {in.top, in.right, in.bottom, r.right}};
  for (const Rect& p : pieces)
    if (!Covered(p, screens, from + 1)) return false;
  return true;
}

}  // namespace

Boolean IsRectTotallyOnScreen(const Rect* rect, Boolean local) {
  Rect r = *rect;
  if (local) {
    Point tl{r.top, r.left}, br{r.bottom, r.right};
    LocalToGlobal(&tl);
    LocalToGlobal(&br);
    r = {tl.v, tl.h, br.v, br.h};
  }
  std::vector<Rect> screens;
  for (GDHandle d = GetDeviceList(); d; d = GetNextDevice(d)) {
    Rect s = (*d)->gdRect;
    // The menu bar takes the top of the main screen; a rectangle reaching under it counts as off
    // screen.
    if (d == GetMainDevice()) s.top = int16_t(s.top + GetMBarHeight());
    screens.push_back(s);
  }
  // A rectangle without area is on the screens when its corner is.
  if (Empty(r)) r = {r.top, r.left, int16_t(r.top + 1), int16_t(r.left + 1)};
  return Covered(r, screens, 0);
}

Boolean ValidateWindowLoc(fontlink::WindowLoc* loc) {
  // The sums are formed in 64 bits and then held to a Rect's range, so a stored top of 40000
  // becomes 32767 instead of wrapping to a negative number.
  auto clamp = [](int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); };
  const Rect r{clamp(loc->top), clamp(loc->left), clamp(int64_t(loc->top) + loc->height),
               clamp(int64_t(loc->left) + loc->width)};
  if (IsRectTotallyOnScreen(&r, 0)) return 1;
  loc->left = loc->top = 50;
  return 0;
}

void InitCursors() {
  for (int i = 0; i < kCursors; ++i) {
    gCursors[i] = GetCursor(int16_t(kFirstCursor + i));
    // FastCursor hands on the dereferenced handle, so the block must not move.
    if (gCursors[i]) HLock(reinterpret_cast<Handle>(gCursors[i]));
  }
  gFrame = 0;
  gNextStep = 0;
  fontlink::gNoSpin = 0;
}

void FastCursor() {
  if (fontlink::gNoSpin > 0) return;
  const uint32_t now = TickCount();
  if (now < gNextStep) return;
  gNextStep = now + kStepTicks;
  gFrame = (gFrame + 1) % kFrames;
  CursHandle c = gCursors[gFrame] ? gCursors[gFrame] : GetCursor(watchCursor);
  if (c) SetCursor(*c);
}

void PStringCat(unsigned char* dst, const unsigned char* src) {
  const size_t n = std::min<size_t>(src[0], 255 - dst[0]);
  std::memmove(dst + 1 + dst[0], src + 1, n);
  dst[0] = uint8_t(dst[0] + n);
}

void PStringCpy(unsigned char* dst, const unsigned char* src) {
  // With one buffer for both, emptying dst would empty src as well.
  if (dst == src) return;
  dst[0] = 0;
  PStringCat(dst, src);
}

void PStringInsert(unsigned char* dst, const unsigned char* src) {
  // On overflow the inserted text is cut, not what dst holds: with 250 characters in dst and 10 in
  // src, the first 5 go in.
  const size_t n = std::min<size_t>(src[0], 255 - dst[0]);
  unsigned char front[256];
  std::memcpy(front, src + 1, n);
  std::memmove(dst + 1 + n, dst + 1, dst[0]);
  std::memcpy(dst + 1, front, n);
  dst[0] = uint8_t(dst[0] + n);
}

// Replaces each ^ followed by c: "Use ^0" with c '0' and text "Arial" gives "Use Arial". Inserted
// text is not searched again, and a ^ at the very end stays.
void StuffText(const unsigned char* text, unsigned char* str, char c) {
  unsigned char out[256];
  out[0] = 0;
  auto put = [&](unsigned char ch) {
    if (out[0] < 255) out[++out[0]] = ch;
  };
  for (size_t i = 1; i <= str[0] && out[0] < 255; ++i) {
    if (str[i] == '^' && i < str[0] && str[i + 1] == uint8_t(c)) {
      for (size_t k = 1; k <= text[0]; ++k) put(text[k]);
      ++i;
    } else {
      put(str[i]);
    }
  }
  std::memcpy(str, out, size_t(out[0]) + 1);
}

void StuffLong(int32_t number, unsigned char* str, char c) {
  Str255 digits;
  NumToString(number, digits);
  StuffText(digits, str, c);
}

void FillSpace(void* address, int32_t length, uint8_t value) {
  if (address && length > 0) std::memset(address, value, size_t(length));
}
void ClearSpace(void* address, int32_t length) { FillSpace(address, length, 0); }
void MyClearSpace(void* address, int32_t length) { FillSpace(address, length, 0); }
int32_t MyMAX(int32_t a, int32_t b) { return a > b ? a : b; }

// Turns a spec naming a folder into one for the folder itself. ioDrDirID goes in as the parent's
// ID and comes back as the folder's own; a spec with an empty name is left alone.
OSErr FSpGetDirID(FSSpec* spec) {
  if (!spec->name[0]) return 0;
  CInfoPBRec pb{};
  Str255 name;
  std::memcpy(name, spec->name, size_t(spec->name[0]) + 1);
  pb.dirInfo.ioNamePtr = name;
  pb.dirInfo.ioVRefNum = spec->vRefNum;
  pb.dirInfo.ioDrDirID = spec->parID;
  pb.dirInfo.ioFDirIndex = 0;
  if (OSErr e = PBGetCatInfoSync(&pb)) return e;
  // Bit 0x10 marks a folder, so a file of that name yields dirNFErr.
  if (!(pb.hFileInfo.ioFlAttrib & 0x10)) return dirNFErr;
  spec->parID = pb.dirInfo.ioDrDirID;
  spec->name[0] = 0;
  return 0;
}
