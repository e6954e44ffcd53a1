// Underline drawing state, the trapping adjustment and the extra depth
// that rules hanging below the baseline need in a line.
#include <algorithm>
#include <cstring>

#include "carbonlite/FixMath.h"
#include "glue/ADHelpers.h"
#include "glue/ADRecords.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Picture.h"
#include "glue/Records/Print.h"
#include "typeextras/Markers.h"
#include "typeextras/Typeextras.h"

// Draws the rule of a marked run of text piece by piece and asks for extra depth in its line.
// hpredraw_callback leaves a piece's starting x in startpx; hpostdraw_callback then finds the
// markers around its offset, reads their rule into drawrule, builds a rectangle and hands it to
// PrintRule or DrawRuleOnScreen. A startpx of -1 means that no piece is open, and nothing is drawn
// until an x is stored. PrintRule takes colour and shade from the shared drawrule, which must be
// complete by then. hleading_callback uses neither variable and works from the text alone.
Fixed startpx = -1;

namespace {
// 184: +24 the x at which the hidden text is drawn.
struct hpredrawrec {
  ADCallbackHeader header;
  uint8_t host8[16];
  Fixed x;
};
static_assert(offsetof(hpredrawrec, x) == 24);
}  // namespace

int32_t havail_callback(void*) { return 0; }

int32_t hpredraw_callback(void* record) {
  startpx = static_cast<hpredrawrec*>(record)->x;
  return 0;
}

namespace {

constexpr int16_t kPostScript = 3;
constexpr Size kPrintVarsSize = 376;

// The attributes of the character style run that holds the offset.
bool RunAttributes(int32_t box, int32_t offset, txtattrib* attributes) {
  int32_t count = 0;
  Handle runs = nullptr;
  if (getfetstuff(box, &count, &runs) != 0 || !runs || !*runs) return false;
  const auto* w = reinterpret_cast<const int32_t*>(*runs);
  int32_t end = 0, run = -1;
  // Both the count and the handle's size bound the walk, at 8 bytes a run. With runs of 5 and 3
  // characters, offset 5 is not in the first (end 5) but in the second (end 8). An offset past the
  // last run keeps that last run; an empty list leaves -1 and gives false.
  for (int32_t i = 0; i < count && Size(8 * (i + 1)) <= GetHandleSize(runs); ++i) {
    run = w[2 * i];
    end += w[2 * i + 1];
    if (end > offset) break;
  }
  int16_t style = 0;
  return run >= 0 && gettattribs(run, attributes, &style) == 0;
}

// A value as the host formats a measure in points, without its unit.
void Measure(Fixed value, uint8_t* text) {
  ad::adnumstr_1116(6106, value, text);
  // Lowering the length byte cuts off the last three characters: a length of 7 becomes 4. A string
  // shorter than three becomes empty instead of wrapping the byte round.
  text[0] = text[0] >= 3 ? uint8_t(text[0] - 3) : 0;
}

void Append(uint8_t* to, const char* s) {
  uint8_t p[256];
  const size_t n = std::min<size_t>(std::strlen(s), 255);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, s, n);
  ad::adnumstr_1095(to, p);
}

// The rule's rectangle (top, left, bottom, right) as PostScript: filled
// between its corners, in the host's coordinates.
int32_t WriteRule(const Fixed* rect) {
  uint8_t top[256], left[256], bottom[256], right[256], line[256];
  Measure(rect[0], top);
  Measure(rect[2], bottom);
  Measure(rect[1], left);
  Measure(rect[3], right);
  // The leading byte 0E is the Pascal length of the 14 characters behind it, so the two must
  // change together.
  static const uint8_t kStart[] = "\x0Egsave newpath ";
  ad::adnumstr_1093(line, kStart);
  // PostScript wants x before y, while the rectangle starts with top. Top 10, left 20, bottom 12,
  // right 90 gives 20 10, 20 12, 90 12 and 90 10.
  const uint8_t* corners[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
  const char* ops[4] = {" moveto ", " lineto ", " lineto ", " lineto "};
  for (int i = 0; i < 4; ++i) {
    ad::adnumstr_1095(line, corners[i][0]);
    Append(line, " ");
    ad::adnumstr_1095(line, corners[i][1]);
    Append(line, ops[i]);
  }
  Append(line, "closepath eofill grestore");
  return ad::adutility_2030(line);
}

// The PostScript path: the rule is left out where this plate or the
// trapping says so; its rectangle is trapped first.
int32_t PrintRule(int32_t box, Fixed* rect) {
  const rulerec& rule = drawrule;
  adtextstaterec state{};
  ad::adtext_1951(&state);
  // The rule's colour and shade replace those of the text state only while adtraps_2011 answers.
  // They are put back before skip is tested, so that neither way on leaves the state changed.
  int16_t savedColour = state.colour;
  Fixed savedShade = state.shade;
  state.colour = rule.colour;
  state.shade = rule.shade;
  ad::adtext_1952(&state);
  uint8_t skip = 0;
  ad::adtraps_2011(box, 1, 0, &skip);
  state.colour = savedColour;
  state.shade = savedShade;
  ad::adtext_1952(&state);
  if (skip) return 0;

  Ptr vars = NewPtrClear(kPrintVarsSize);
  if (!vars) return MemError() ? MemError() : int32_t(memFullErr);
  adget_docpvars(vars);
  const bool trapBit = (uint8_t(vars[8]) & 0x40) != 0;
  DisposePtr(vars);
  const bool black = rule.colour == 1;

  ad::adtext_1951(&state);
  // Has to be worked out before the state takes the rule's colour below; after that the two
  // colours would be equal and knockout could not be true.
  const bool knockout = state.colour != rule.colour && rule.colour != 1;
  savedColour = state.colour;
  savedShade = state.shade;
  state.colour = rule.colour;
  state.shade = rule.shade;
  ad::adtext_1952(&state);
  // From here on the text state carries the rule's colour and shade, so each return must call this
  // first.
  auto restore = [&] {
    state.colour = savedColour;
    state.shade = savedShade;
    ad::adtext_1952(&state);
  };

  const auto* background = static_cast<const uint8_t*>(ad::adadbox_4640(0, box, 0));
  bool hasBackground = false;
  int16_t backgroundColour = 0;
  Fixed backgroundShade = 0;
  if (background) {
    // A set top bit in byte 4 means no background. Colour and shade are copied out either way, but
    // the two flags below use them only with hasBackground.
    hasBackground = int8_t(background[4]) >= 0;
    std::memcpy(&backgroundColour, background + 6, 2);
    std::memcpy(&backgroundShade, background + 8, 4);
  }
  const bool colourFlag = (hasBackground && ad::adcolor_384(nullptr, backgroundColour, 1)) ||
                          ad::adcolor_384(nullptr, rule.colour, 1);
  const bool ruleFlag = ad::adcolor_319(rule.colour, rule.shade) != 0;
  const bool backgroundFlag = hasBackground && ad::adcolor_319(backgroundColour, backgroundShade) != 0;
  // With trapBit set, a rule in colour 1 is left out over a flagged background, or when neither
  // its own flag nor a background colour is set. backgroundColour is also 0 when there is no
  // background record.
  if (black && (backgroundFlag || (!ruleFlag && backgroundColour == 0)) && trapBit) {
    restore();
    return 0;
  }
  uint8_t flag = 0;
  const Fixed trap = trapBit ? ad::adtraps_2011(box, 1, 2, &flag) : 0;
  // Changes rect in place, so it must come before WriteRule. Without trapBit the trap is 0 and the
  // rectangle stays as it is.
  DoTrapping(rect, trap, trapBit, colourFlag, backgroundFlag, ruleFlag, knockout, black);
  restore();
  return WriteRule(rect);
}

// On screen: the rectangle through the box's transformation, a line where
// it is thinner than a pixel.
int32_t DrawRuleOnScreen(int32_t box, const Fixed* rect) {
  int32_t unused = 0;
  ad::addoc_509(&unused);
  xform transform{};
  ad::adgeometry_802(box, &transform);
  Handle fixedPoly = ad::adgeometry_796(rect[0], rect[1], rect[2], rect[3], &transform);
  if (!fixedPoly) return int32_t(memFullErr);
  Handle poly = myscalefpoly(fixedPoly);
  DisposeHandle(fixedPoly);
  if (!poly) return int32_t(memFullErr);
  // 10 bytes of size and bounding box, then four points of 4 bytes: 26 in all. A shorter polygon
  // draws nothing and still returns 0.
  if (GetHandleSize(poly) >= 10 + 4 * 4) {
    Point corner[4];
    std::memcpy(corner, *poly + 10, sizeof corner);
    auto same = [](Point a, Point b) { return a.h == b.h && a.v == b.v; };
    // Once two neighbouring corners share a pixel, the shape has no thickness there and PaintPoly
    // could leave nothing visible, so the edge from corner 0 to corner 1 is drawn as a line.
    if (same(corner[0], corner[3]) || same(corner[1], corner[2])) {
      MoveTo(corner[0].h, corner[0].v);
      LineTo(corner[1].h, corner[1].v);
    } else {
      PaintPoly(reinterpret_cast<PolyHandle>(poly));
    }
  }
  DisposeHandle(poly);
  return 0;
}

}  // namespace

int32_t hpostdraw_callback(void* record) {
  const auto* r = static_cast<const adhiddendrawrec*>(record);
  int16_t output = 0;
  ad::adprint_1462(&output);
  uint8_t kind = 0, shape = 0;
  ad::adadbox_2494(r->box, &kind, &shape);
  const int shapeCode = shape & 0x3F;
  if (kind != 3 || (shapeCode >= 1 && shapeCode <= 4) || !IsRasterized(r->box)) return 0;
  Handle text = nullptr;
  int32_t length = 0;
  if (ad::adgetsettext_849(r->box, &text, nullptr, nullptr, &length) != 0 || !text) return 0;
  if (startpx == -1) return 0;
  const int32_t o = r->offset;
  if (o > length) return 0;
  // The run around the offset: its start before it, its end at or after it
  // (an end before it closed an earlier run, which this drawing is not in).
  const int32_t a = o > 0 ? FindMarker(text, o - 1, false, kStartMarker, 0) : -1;
  const int32_t b = a >= 0 ? FindMarker(text, a + 1, true, kEndMarker, length) : -1;
  if (a < 0 || b < o) {
    startpx = -1;
    return 0;
  }
  readruleinfo(text, b + 1, &drawrule);
  // An id other than -1 refers to a stored set, whose present values replace those in the marker.
  // If the set can't be loaded or found, the marker's own values are used and the id is dropped.
  if (drawrule.id != -1) {
    Handle sets = nullptr;
    ulstylerec set{};
    if (ulstyle_loadsets(&sets) == 0 && ulstyle_getsetbyid(sets, drawrule.id, &set) == 0)
      copyruleinfo(&set.rule, &drawrule);
    else
      drawrule.id = -1;
    if (sets) DisposeHandle(sets);
  }
  Fixed d = drawrule.offset;
  if (drawrule.unit == 101 || output != kPostScript) {
    txtattrib attributes{};
    const bool found = RunAttributes(r->box, o, &attributes);
    // Unit 101 makes the offset a multiple of the type size: 0.1 at 24 points gives 2.4. Without
    // attributes the rule falls on the baseline.
    if (drawrule.unit == 101) d = found ? FixMul(drawrule.offset, attributes.size) : 0;
  }
  Fixed rect[4];
  // v grows downwards, so a positive offset raises the rule. With v 100, offset -2 and width 1 it
  // runs from 102 to 103.
  const Fixed top = r->v - d;
  ad::adfixedrect_748(rect, startpx, top, r->h, top + drawrule.width);
  // An end marker right at the offset closes the run; otherwise the next piece may go on from this
  // right edge.
  startpx = b == o ? -1 : r->h;

  int16_t colour = drawrule.colour;
  if (Handle list = ad::adcolor_343(); list && !ad::adcolor_356(list, colour)) colour = 1;
  // PrintRule reads the colour from drawrule and not from the local, so the fallback to colour 1
  // has to be stored there too.
  drawrule.colour = colour;
  ad::adcolor_320(0, colour, drawrule.shade);
  const int32_t result = output == kPostScript ? PrintRule(r->box, rect) : DrawRuleOnScreen(r->box, rect);
  ad::adcolor_321(0);
  return result;
}

// Drops an x left over from earlier drawing, which would otherwise become the left edge of the
// first printed rule.
int32_t initprint_callback(void*) {
  startpx = -1;
  return 0;
}

void DoTrapping(Fixed* rect, Fixed trap, Boolean trapBit, Boolean colourFlag, Boolean backgroundFlag, Boolean ruleFlag,
                Boolean knockout, Boolean black) {
  (void)backgroundFlag;  // decided on by the caller
  if ((knockout || black) && !ruleFlag) return;
  // Halved when neither the rule's nor the background's colour is flagged: a trap of 0.5 becomes
  // 0.25.
  if (!colourFlag && trapBit) trap = FixDiv(trap, 2 * fixed1);
  Fixed& top = rect[0];
  Fixed& left = rect[1];
  Fixed& bottom = rect[2];
  Fixed& right = rect[3];
  if (trap < 0) {
    const Fixed height = bottom - top, width = right - left;
    // A negative trap moves both opposite sides inwards, so it takes twice its size from height
    // and width. The 64-bit product can't overflow.
    const int64_t choke = -2 * int64_t(trap);
    if (choke >= height || choke >= width) {
      // Height 1 with trap -0.6 would lose 1.2, so the trap becomes -(1 - 0.25) / 2 = -0.375 and
      // 0.25 remains. For a side already under 0.25 the result is positive and the rule grows to
      // 0.25.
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

int32_t hleading_callback(void* record) {
  auto* r = static_cast<hleadingrec*>(record);
  if (r->code != kEndMarker && r->code != kStartMarker) {
    r->answer = 1;
    return 0;
  }
  Handle text = nullptr;
  int32_t length = 0;
  if (ad::adgetsettext_849(r->box, &text, nullptr, nullptr, &length) != 0 || !text) return 0;
  // Starting one character inside the run lets the backward search meet its start marker and the
  // forward search its end marker, whichever of the two the host asked about.
  const int32_t from = r->code == kEndMarker ? r->offset - 1 : r->offset + 1;
  const int32_t a = FindMarker(text, from, false, kStartMarker, 0);
  const int32_t b = FindMarker(text, from, true, kEndMarker, length);
  if (a < 0 || b < 0) return 0;
  rulerec rule{};
  readruleinfo(text, b + 1, &rule);
  if (rule.unit == 101) {
    int32_t count = 0;
    Handle runs = nullptr;
    Fixed largest = 0;
    if (getfetstuff(r->box, &count, &runs) == 0 && runs && *runs) {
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
    // The largest type size in the run decides, since an offset below the baseline scales with it.
    // Width 1, offset -0.2 and size 24 add 1 + 1 + 4.8 = 6.8 points.
    r->extra += rule.width + fixed1 - FixMul(rule.offset, largest);
  } else {
    // Width 1 and offset -3 add 5 points: the drop, the rule and one point of clearance. A
    // positive offset lowers the sum.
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
  if (!fixedPoly || !*fixedPoly || GetHandleSize(fixedPoly) < 18) return nullptr;
  const auto* in = reinterpret_cast<const uint8_t*>(*fixedPoly);
  int16_t size = 0;
  std::memcpy(&size, in, 2);
  // The smaller of the stored size and the handle's size counts, less 18 bytes of header, at 8
  // bytes a point. A size of 50 gives 4 points and an output of 26 bytes; one below 18 gives none.
  const int32_t n = std::max(0, (std::min<int32_t>(size, int32_t(GetHandleSize(fixedPoly))) - 18) / 8);
  Handle out = NewHandle(Size(4 * n + 10));
  if (!out) return nullptr;
  auto* o = reinterpret_cast<uint8_t*>(*out);
  const int16_t outSize = int16_t(4 * n + 10);
  std::memcpy(o, &outSize, 2);
  // The four values of the bounding box and the two of each point are converted alike, so one loop
  // covers them: 12 values for 4 points.
  for (int32_t i = 0; i < 2 * n + 4; ++i) {
    Fixed v = 0;
    std::memcpy(&v, in + 2 + 4 * i, 4);
    const int16_t w = ad::adnumstr_1089(v);
    std::memcpy(o + 2 + 2 * i, &w, 2);
  }
  int16_t top = 0, bottom = 0;
  std::memcpy(&top, o + 2, 2);
  std::memcpy(&bottom, o + 6, 2);
  // Only the bounding box is put in order, top above bottom; the points keep their sequence. The
  // caller disposes of both handles.
  if (bottom < top) {
    std::memcpy(o + 2, &bottom, 2);
    std::memcpy(o + 6, &top, 2);
  }
  return out;
}
