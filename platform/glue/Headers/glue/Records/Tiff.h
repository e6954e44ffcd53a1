// Records of the host's TIFF picture reading that a strip decoder serves:
// the read record of 28 and the line record of the decoder's row code. The
// line record holds pointers: natural alignment, pointer-sized words.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADRecords.h"

// 28: the host starts (finished 0) or ends (finished non-zero) a picture.
struct adtiffreadrec {
  ADCallbackHeader header;
  int32_t host8;
  int32_t startresult;  // out: the start's result
  int32_t rowcode;      // out: the code the host calls for each row, -1 at the end
  uint8_t finished;     // non-zero: the host is done with the picture
  uint8_t host21[3];
};
static_assert(offsetof(adtiffreadrec, startresult) == 0x0C && offsetof(adtiffreadrec, rowcode) == 0x10 &&
              offsetof(adtiffreadrec, finished) == 0x14 && sizeof(adtiffreadrec) == 24);

// The row code's record: one row of decoded bytes into out.
struct adtifflinerec {
  ADCallbackHeader header;
  uint8_t* out;            // where the next decoded byte goes
  int32_t* fileoffset;     // the file offset of the compressed data
  uint8_t** readpos;       // the read position within the input buffer
  uint8_t* bufstart;       // the input buffer (even address)
  int32_t buflen;          // its length in bytes (even)
  int16_t (*refill)();     // refills the buffer: 0 or an error
  int16_t rowresult;       // out: 0, kTiffDecodeFailed or the refill's error
};

// A decoder's answer to a start or a row it cannot do: the tags it needs
// are missing, or the compressed data is damaged.
inline constexpr int16_t kTiffDecodeFailed = 68;
