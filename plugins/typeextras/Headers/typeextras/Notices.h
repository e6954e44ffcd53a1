// The records of the host's notices that the plug-in reads. They hold
// pointers, so they keep natural alignment; fields sit at the host's offsets
// where a pointer does not move them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

// 121: a slug to bring into this platform's byte order.
struct tesselswaprec {
  ADCallbackHeader header;
  int32_t size;
  uint32_t slugId;
  void* data;
  int32_t length;  // the size again, where other plug-ins read it
};
static_assert(offsetof(tesselswaprec, size) == 8 && offsetof(tesselswaprec, slugId) == 12 &&
              offsetof(tesselswaprec, data) == 16);

// 952: a layout about to be saved; 66 the older host version.
struct layoutsaveprepvrec {
  ADCallbackHeader header;
  int16_t version;
};
static_assert(offsetof(layoutsaveprepvrec, version) == 8);

// 868: a slug being saved for an older host. On the 32-bit host the kind
// sits at byte 22, inside the 64-bit handle here, so it follows the handle.
struct downsaveslugsrec {
  ADCallbackHeader header;
  uint8_t host8[8];
  Handle data;
  int32_t kind;  // 4: the style sets' form header goes
};
static_assert(offsetof(downsaveslugsrec, data) == 16);

// 22: colour notices. Operation 0 is a colour id in the operand, 1 a handle
// to append to, 2 a table of new ids indexed by old id.
struct colorstuffrec {
  ADCallbackHeader header;
  int32_t operation;
  int32_t host12;
  void* operand;
};
static_assert(offsetof(colorstuffrec, operation) == 8 && offsetof(colorstuffrec, operand) == 16);
