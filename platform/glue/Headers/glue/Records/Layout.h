// The layout callbacks' records (codes 952 and 121).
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

// Code 121: a slug that arrived in the other byte order, as the host read
// it; the plug-in that owns the slug converts its bytes in place.
struct adslugbyteswaprec {
  ADCallbackHeader header;
  int32_t size;  // of the slug's bytes
  uint32_t slugId;
  void* data;
};
static_assert(offsetof(adslugbyteswaprec, size) == 8 && offsetof(adslugbyteswaprec, slugId) == 12);
static_assert(offsetof(adslugbyteswaprec, data) == 16);
