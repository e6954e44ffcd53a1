// Underline drawing state, the trapping adjustment and the extra depth
// that rules hanging below the baseline need in a line.
#include <algorithm>
#include <cstring>

#include "carbonlite/FixMath.h"
#include "glue/ADHelpers.h"
#include "glue/ADRecords.h"
#include "glue/HostFunctions.h"
#include "typeextras/Markers.h"

// The x at which the hidden text of an underline run starts, or -1 while none is remembered; the
// pre-draw callback sets it, print start and idle clear it.
Fixed startpx = -1;

namespace {
// 184: +24 the x at which the hidden text is drawn.
struct hpredrawrec {
  ADCallbackHeader header;
  uint8_t host8[16];
  Fixed x;
};
// The callback casts the host's raw record to this type, so x has to stay at byte 24.
static_assert(offsetof(hpredrawrec, x) == 24);
}  // namespace

int32_t havail_callback(void*) { return 0; }

int32_t hpredraw_callback(void* record) {
  startpx = static_cast<hpredrawrec*>(record)->x;
  return 0;
}

int32_t hpostdraw_callback(void*) { return 0; }

int32_t initprint_callback(void*) {
  startpx = -1;
  return 0;
}

// Grows rect (top, left, bottom, right) by a positive trap or shrinks it by a negative one, in
// place and on all four sides. A knockout or black rule keeps its size unless ruleFlag is set.
void DoTrapping(Fixed* rect, Fixed trap, Boolean trapBit, Boolean colourFlag, Boolean backgroundFlag, Boolean ruleFlag,
                Boolean knockout, Boolean black) {
  (void)backgroundFlag;  // decided on by the caller
  if ((knockout || black) && !ruleFlag) return;
  if (!colourFlag && trapBit) trap = FixDiv(trap, 2 * fixed1);
  Fixed& top = rect[0];
  Fixed& left = rect[1];
  Fixed& bottom = rect[2];
  Fixed& right = rect[3];
  if (trap < 0) {
    const Fixed height = bottom - top, width = right - left;
    // Both sides lose the trap, hence the doubling, in 64 bits so that it can't overflow. A rule
    // 20 by 1 points with trap -0.75 would lose 1.5, so the trap becomes -0.375 and a height of
    // 0.25 remains.
    const int64_t choke = -2 * int64_t(trap);
    if (choke >= height || choke >= width) {
      const Fixed m = height < width ? height : width;
      trap = -FixDiv(m - fixed1 / 4, 2 * fixed1);  // the rule keeps 0.25 point
    }
  }
  if (trap != 0) {
    left -= trap;
    top -= trap;
    right += trap;
    bottom += trap;
  }
}

// Adds to the line's extra depth what the rule needs below the baseline. Either marker of a run
// leads to the same rule, whose values are stored after the end marker; if one of the pair isn't
// found, extra stays as it was.
int32_t hleading_callback(void* record) {
  auto* r = static_cast<hleadingrec*>(record);
  if (r->code != kEndMarker && r->code != kStartMarker) {
    r->answer = 1;
    return 0;
  }
  Handle text = nullptr;
  int32_t length = 0;
  if (ad::adgetsettext_849(r->box, &text, nullptr, nullptr, &length) != 0 || !text) return 0;
  const int32_t from = r->code == kEndMarker ? r->offset - 1 : r->offset + 1;
  const int32_t a = FindMarker(text, from, false, kStartMarker, 0);
  const int32_t b = FindMarker(text, from, true, kEndMarker, length);
  if (a < 0 || b < 0) return 0;
  rulerec rule{};
  readruleinfo(text, b + 1, &rule);
  // In unit 101 the offset is a fraction of the text size, so the run's largest size counts: width
  // 2, offset -0.25 and 12-point text add 2 + 1 + 3 = 6 points.
  if (rule.unit == 101) {
    int32_t count = 0;
    Handle runs = nullptr;
    Fixed largest = 0;
    if (getfetstuff(r->box, &count, &runs) == 0 && runs && *runs) {
      // Pairs of 32-bit values: what gettattribs looks up, then the run's length in characters.
      const auto* w = reinterpret_cast<const int32_t*>(*runs);
      int32_t start = 0;
      for (int32_t i = 0; i < count && Size(8 * (i + 1)) <= GetHandleSize(runs); ++i) {
        const int32_t end = start + w[2 * i + 1];
        if (end > a && start <= b) {  // from the run holding the start marker to the one past the end marker
          txtattrib attributes{};
          int16_t style = 0;
          if (gettattribs(w[2 * i], &attributes, &style) == 0) largest = std::max(largest, attributes.size);
        }
        start = end;
      }
    }
    r->extra += rule.width + fixed1 - FixMul(rule.offset, largest);
  } else {
    r->extra += rule.width - rule.offset + fixed1;
  }
  return 0;
}

Boolean IsRasterized(int32_t box) {
  if (!box) ad::adbox_217(&box);
  if (!box || !(ad::adinfo_957(box) & 0xFF)) return false;
  uint8_t description[128] = {};
  ad::addoc_4127(ad::addoc_4130(box), description);
  return (description[64] & 0x02) == 0;
}

// Fixed polygon: int16 byte size, bounding box (top, left, bottom, right)
// and points, packed; the integer one the same with 16-bit values.
Handle myscalefpoly(Handle fixedPoly) {
  // 18 bytes are the size word and the four 4-byte box values, the least a polygon can have.
  if (!fixedPoly || !*fixedPoly || GetHandleSize(fixedPoly) < 18) return nullptr;
  const auto* in = reinterpret_cast<const uint8_t*>(*fixedPoly);
  int16_t size = 0;
  std::memcpy(&size, in, 2);
  // The smaller of the stated and the real size counts, so no read passes the handle's end; 50
  // bytes give 4 points and a 26-byte result.
  const int32_t n = std::max(0, (std::min<int32_t>(size, int32_t(GetHandleSize(fixedPoly))) - 18) / 8);
  Handle out = NewHandle(Size(4 * n + 10));
  if (!out) return nullptr;
  auto* o = reinterpret_cast<uint8_t*>(*out);
  const int16_t outSize = int16_t(4 * n + 10);
  std::memcpy(o, &outSize, 2);
  for (int32_t i = 0; i < 2 * n + 4; ++i) {
    Fixed v = 0;
    std::memcpy(&v, in + 2 + 4 * i, 4);
    const int16_t w = ad::adnumstr_1089(v);
    std::memcpy(o + 2 + 2 * i, &w, 2);
  }
  int16_t top = 0, bottom = 0;
  std::memcpy(&top, o + 2, 2);
  std::memcpy(&bottom, o + 6, 2);
  // Only the box's top and bottom are put in order; the points stay as converted.
  if (bottom < top) {
    std::memcpy(o + 2, &bottom, 2);
    std::memcpy(o + 6, &top, 2);
  }
  return out;
}
