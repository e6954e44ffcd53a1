// The colour-conversion group: pixel packings. The host's pixels are
// interleaved (layout 2), samples of 8 or 16 bits (16-bit in the machine's
// order), rows without padding; an extra channel is a plane of one byte per
// pixel after the rows.
#include <cstring>

#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

namespace vfhost {
// Works out the sizes and offsets of a pixel buffer, compares two such packings and converts
// pixels from one to the other. The packing record links the steps: 441 fills in its sizes and 444
// walks both buffers by them, so these must be set before a conversion. The other two functions
// report the context stack depth and pass colour components through unchanged.
int ModelComponents(OSType model);  // the colour-model group's answer
}  // namespace vfhost

namespace {
constexpr int64_t kLimit = int64_t(1) << 31;
}  // namespace

VF_HOSTFN(adcx, 441)(cxpackingrec* target, const cxpackingrec*, const void*) {
  if (!target || target->width <= 0 || target->height <= 0) return int32_t(paramErr);
  if (target->bitsPerSample != 8 && target->bitsPerSample != 16) return int32_t(paramErr);
  // An answer of 0 leaves the caller's own channel count in place; if that is 0 too, the call is
  // refused.
  if (const int n = vfhost::ModelComponents(target->model)) target->channels = uint8_t(n);
  if (!target->channels) return int32_t(paramErr);
  target->layout = 2;
  const int64_t pixel = int64_t(target->channels) * (target->bitsPerSample / 8);
  const int64_t row = pixel * target->width;
  const int64_t plane = row * target->height;
  const int64_t extra = target->hasExtra ? int64_t(target->width) * target->height : 0;
  // For 100 by 50 pixels with 3 channels of 16 bits and an extra channel: 6 bytes a pixel, 600 a
  // row, the extra plane at offset 30000 with 5000 bytes, 35000 in total. A total of 2^31 or more
  // would not fit the 32-bit fields.
  if (plane + extra >= kLimit) return int32_t(paramErr);
  target->bytesPerPixel = int32_t(pixel);
  target->bytesPerRow = int32_t(row);
  target->extraOffset = target->hasExtra ? int32_t(plane) : 0;
  target->extraLength = int32_t(extra);
  target->totalBytes = int32_t(plane + extra);
  return int32_t(0);
}

VF_HOSTFN(adcx, 442)(const cxpackingrec* a, const cxpackingrec* b) {
  // The answer 1 means different, so a null record never counts as a match.
  if (!a || !b) return uint8_t(1);
  return uint8_t(a->bitsPerSample != b->bitsPerSample || a->channels != b->channels || a->layout != b->layout ||
                 a->bytesPerPixel != b->bytesPerPixel || a->bytesPerRow != b->bytesPerRow ||
                 a->width != b->width || a->height != b->height);
}

VF_HOSTFN(adcx, 444)(const cxpackingrec* source, const void* from, const cxpackingrec* target, void* to) {
  if (!source || !target || !from || !to || source->channels != target->channels ||
      source->width != target->width || source->height != target->height)
    return int32_t(paramErr);
  const uint8_t* in = static_cast<const uint8_t*>(from);
  uint8_t* out = static_cast<uint8_t*>(to);
  const int n = source->channels, bi = source->bitsPerSample / 8, bo = target->bitsPerSample / 8;
  for (int32_t y = 0; y < source->height; ++y) {
    const uint8_t* s = in + int64_t(y) * source->bytesPerRow;
    uint8_t* d = out + int64_t(y) * target->bytesPerRow;
    for (int32_t x = 0; x < source->width; ++x, s += source->bytesPerPixel, d += target->bytesPerPixel)
      for (int c = 0; c < n; ++c) {
        uint32_t v;
        if (bi == 2) {
          uint16_t w;
          std::memcpy(&w, s + 2 * c, 2);
          v = w;
        } else {
          // Multiplying by 257 spreads 0-255 exactly over 0-65535: 128 becomes 32896, which the
          // rounded division below turns back into 128.
          v = s[c] * 257u;
        }
        if (bo == 2) {
          const uint16_t w = uint16_t(v);
          std::memcpy(d + 2 * c, &w, 2);
        } else {
          d[c] = uint8_t((v * 255 + 32767) / 65535);
        }
      }
  }
  // The extra plane is copied byte for byte, with no sample conversion, so both lengths must
  // agree.
  if (source->hasExtra && target->hasExtra && source->extraLength == target->extraLength)
    std::memcpy(out + target->extraOffset, in + source->extraOffset, size_t(source->extraLength));
  return int32_t(0);
}

// Context information: only the stack depth is kept.
VF_HOSTFN(adcx, 438)(int32_t which, void* info) {
  if (which != 3 || !info) return int32_t(paramErr);
  // The caller's record must hold 28 bytes; the depth fills the last four.
  std::memset(info, 0, 28);
  const int32_t depth = vfhost::model().cxStackDepth;
  std::memcpy(static_cast<uint8_t*>(info) + 24, &depth, sizeof depth);
  return int32_t(0);
}

// The host's conversion between kinds of use within one model leaves the
// components as they are.
VF_HOSTFN(adcx, 440)(OSType model, const uint16_t* work, int32_t, int32_t, int32_t, OSType model2, int32_t,
                     uint16_t* out) {
  if (!work || !out || model != model2 || !vfhost::ModelComponents(model)) return int32_t(paramErr);
  // Six components are copied whatever the model's count, so both arrays need room for six;
  // memmove lets them overlap.
  std::memmove(out, work, 6 * sizeof(uint16_t));
  return int32_t(0);
}
