// The colour and colour-model records the colour groups hand out and take.
// Pointer-free, 2-byte packed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"

#pragma pack(push, 2)

// A colour model's specification block: a length byte counting what
// follows it, so that a length-prefixed string copy copies the block whole,
// then the model's 16-bit components ('VRGB', 'VHSB', 'VLAB', 'VXYZ' three,
// 'VCMK' four).
struct colorblock {
  uint8_t length;  // 1 + 2 x the model's component count
  uint8_t host1;
  uint16_t component[6];
};

// A colour's own or library specification: its model and block.
struct colorspec {
  OSType model;  // 0: none
  colorblock block;
};

// Red, green and blue, 16 bits each.
struct rgbrec {
  uint16_t red, green, blue;
};

#pragma pack(pop)

static_assert(sizeof(colorblock) == 14 && offsetof(colorblock, component) == 2);
static_assert(sizeof(colorspec) == 18 && offsetof(colorspec, block) == 4);
static_assert(sizeof(rgbrec) == 6);
