// ADCB_MISSINGFONTS (1041): a document opens with fonts the system lacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADRecords.h"

struct admissingfontsrec {
  ADCallbackHeader header;
  int32_t host8;
  int32_t answer;    // what the host does next, set by the handler
  uint8_t download;  // 1 when the user asked to download the fonts
  uint8_t host17[3];
};
static_assert(sizeof(admissingfontsrec) == 20 && offsetof(admissingfontsrec, answer) == 12);
static_assert(offsetof(admissingfontsrec, download) == 16);
