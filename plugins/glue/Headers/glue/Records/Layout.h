// The layout callbacks' records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glue/ADRecords.h"

#pragma pack(push, 2)
// Code 952: a layout is about to be saved for the host version that will
// read it.
struct adlayoutsaveprerec {
  ADCallbackHeader header;
  int32_t version;
};
#pragma pack(pop)
static_assert(offsetof(adlayoutsaveprerec, version) == 8 && sizeof(adlayoutsaveprerec) == 12);
