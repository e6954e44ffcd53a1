// What the extended-I/O open (adxio 4088) takes. It holds an FSSpec, so it
// keeps natural alignment; its size word still says 80, the host's size.
#pragma once

#include <cstdint>

#include "carbonlite/Files.h"

struct xioopenrec {
  int32_t size;  // 80
  int16_t mode;  // 1: read
  int32_t zero;
  FSSpec spec;
};
inline constexpr int32_t kXioOpenRecSize = 80;
