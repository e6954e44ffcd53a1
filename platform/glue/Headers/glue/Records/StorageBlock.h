// The request the host hands a plug-in's swap routine for one item of a
// storage block (adsdb 1563) written in the other byte order. It holds a
// handle, so it keeps natural alignment; names, order and widths otherwise
// follow the host's record.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

struct SDBSwapTag {
  int32_t reserved0[2];
  Handle block;
  int16_t reserved1;
  int16_t kind;  // the item's kind
  int32_t reserved2;
  int32_t offset;       // the item's byte offset in the block
  uint8_t swapNumbers;  // the item's numbers are in the other byte order
  uint8_t cStrings;     // its strings are zero-terminated, to become length-prefixed
  uint8_t reserved3[2];
};

using SDBSwapProc = int32_t (*)(SDBSwapTag* tag);
