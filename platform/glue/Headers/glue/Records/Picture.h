// Records of picture import by bitmap, picture status, picture information
// and the colour-context event. Pointers and handles are pointer-sized; the
// fields after one sit where natural alignment puts them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

struct fixedrect {
  Fixed top, left, bottom, right;
};
static_assert(sizeof(fixedrect) == 16);

#pragma pack(push, 2)
// 105 and 106; header.result is cleared at the end of the import.
struct bitmapimportrec {
  ADCallbackHeader header;
  OSType filetype;
  int32_t box;
  uint8_t host16[8];
  int32_t getlinecode;  // out: the code the host calls for each line
  int16_t refnum;       // File Manager reference of the picture file
  int16_t err;          // out: the result
  uint8_t host32[2];
  uint8_t quiet;  // non-zero: no alert, the slug left alone
  uint8_t host35;
  Handle xiofile;  // the picture file's extended-I/O handle
};
static_assert(offsetof(bitmapimportrec, getlinecode) == 24 && offsetof(bitmapimportrec, err) == 30 &&
              offsetof(bitmapimportrec, quiet) == 34 && offsetof(bitmapimportrec, xiofile) == 36);

// The line code's record: 4 bytes a pixel into line.
struct bitmapgetlinerec {
  ADCallbackHeader header;
  void* line;
  int16_t err;  // out: 0, or 69 when no line is left
};

// 990.
struct ADPictureSetBoundingBoxRec {
  ADCallbackHeader header;
  Handle xiofile;
  fixedrect* rect;  // out
};

// 878.
struct adPicStatusRec {
  ADCallbackHeader header;
  int32_t box;
  OSType filetype;
  int16_t status;
};
static_assert(sizeof(adPicStatusRec) == 18);

// 724.
struct adPrePicContentDeleteRec {
  ADCallbackHeader header;
  int32_t box;
  int16_t skip;  // non-zero: nothing to do
  uint8_t missing;  // out: 1 when the stored page is gone
  uint8_t host15;
};
static_assert(sizeof(adPrePicContentDeleteRec) == 16);

// 591.
struct PicInfoRec {
  ADCallbackHeader header;
  int32_t box;
  uint8_t host12[4];
  unsigned char label[256];
  unsigned char value[256];
  uint8_t host528[3];
  uint8_t shown;  // out: 1
};
static_assert(offsetof(PicInfoRec, value) == 272 && offsetof(PicInfoRec, shown) == 531);

// 973.
struct ADComparePictureInfoRec {
  ADCallbackHeader header;
  int32_t box1, box2;
  uint8_t differ;
  uint8_t host17;
};
static_assert(sizeof(ADComparePictureInfoRec) == 18);

// 352: the event and its context object.
struct adcxcontextobject {
  int32_t host0;
  int32_t one;   // 1
  int32_t kind;  // 104
  OSType type;   // 'VBOX'
  int32_t box;
};
static_assert(sizeof(adcxcontextobject) == 20);
struct adcxcontextrec {
  ADCallbackHeader header;
  uint8_t host8[4];
  int32_t event;
  adcxcontextobject* object;
};

// 365.
struct adshowingerrorrec {
  ADCallbackHeader header;
  uint8_t host8[4];
  int16_t show;     // out: 0, the host shows nothing
  int16_t handled;  // out: 1
};
static_assert(sizeof(adshowingerrorrec) == 16);
#pragma pack(pop)

// What adeps 5011 fills for (box, 2, 1): the process colours found and two
// handles, the second holding the custom colour names, length-prefixed one
// after the other; the caller disposes of both. 620 and 624 in the host's
// 32-bit layout.
struct adepscolorinfo {
  uint8_t host0;
  uint8_t process;  // 0x20 cyan, 0x10 magenta, 0x08 yellow, 0x04 black
  uint8_t host2[618];
  Handle colors;
  Handle customNames;
};

#pragma pack(push, 2)
// 957.
struct adImportPictColorsRec {
  ADCallbackHeader header;
  uint8_t skip;  // non-zero: the importer's own inventory is not read
  uint8_t host9[3];
  int32_t box;
};
static_assert(sizeof(adImportPictColorsRec) == 16);

// 958.
struct adUpdatePictColorsRec {
  ADCallbackHeader header;
  int32_t box;
  Handle names;   // out: 128 bytes a name
  int32_t count;  // out
};

// 1001.
struct ADUpdateDocPicRec {
  ADCallbackHeader header;
  int32_t box;
};

// 959.
struct adDeleteColorWarningRec {
  ADCallbackHeader header;
  uint8_t host8[8];
  unsigned char text[256];  // out
};
static_assert(sizeof(adDeleteColorWarningRec) == 272);
#pragma pack(pop)

#pragma pack(push, 2)
// A picture's transform (adgeometry 805) and the matrix group's.
struct xform {
  int16_t kind;
  Fixed a, b, c, d, tx, ty;
};
static_assert(sizeof(xform) == 26);
// adcolor 376.
struct colormodelrec {
  OSType model;
  int32_t component;
  uint8_t host8[16];
};
static_assert(sizeof(colormodelrec) == 24);
#pragma pack(pop)

// A shape's path (adshape 1671): the sub-path count at 2, the offset of
// sub-path i at 20 + 4 i; a sub-path's flags at 0 (0x20 Bezier), its point
// count at 2, its points (vertical, horizontal) from 20.
inline constexpr uint16_t kShapeBezier = 0x20;

// Each sub-path of a shape path of `size` bytes at `base`, as
// f(bezier, count, points): `points` holds `count` (vertical, horizontal)
// Fixed pairs, 8 bytes each, unaligned; points that would lie outside the
// block are not counted, and a sub-path whose header lies outside is passed
// over.
template <class F>
void ForEachShapeSubpath(const uint8_t* base, int64_t size, F&& f) {
  auto word = [&](int64_t at) -> int32_t {
    int16_t v = 0;
    if (at + 2 <= size) std::memcpy(&v, base + at, 2);
    return v;
  };
  const int32_t paths = size >= 4 ? word(2) : 0;
  for (int32_t i = 0; i < paths && 24 + 4 * int64_t(i) <= size; ++i) {
    int32_t at = 0;
    std::memcpy(&at, base + 20 + 4 * i, 4);
    if (at < 0 || at + 20 > size) continue;
    const bool bezier = (word(at) & kShapeBezier) != 0;
    const int32_t count = int32_t(std::min<int64_t>(word(at + 2), (size - at - 20) / 8));
    f(bezier, count, base + at + 20);
  }
}
