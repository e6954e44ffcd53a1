// What the extended-I/O open (adxio 4088) takes. It holds an FSSpec, so it
// keeps natural alignment; its size word still says 80, the host's size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/Files.h"

struct xioopenrec {
  int32_t size;  // 80
  int16_t mode;  // 1: read
  int32_t zero;
  FSSpec spec;
};
inline constexpr int32_t kXioOpenRecSize = 80;

// What adxio 4100 fills: the Finder type and creator and the full HFS path.
#pragma pack(push, 2)
struct xioinforec {
  int32_t size;  // 302, set by the caller
  uint8_t host4[6];
  OSType type;
  OSType creator;
  uint8_t host18[8];
  unsigned char path[256];  // length-prefixed
  uint8_t host282[20];
};
#pragma pack(pop)
static_assert(sizeof(xioinforec) == 302 && offsetof(xioinforec, type) == 10 && offsetof(xioinforec, path) == 26);
