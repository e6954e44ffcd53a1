// The record of the screen-colour callback 617: the host asks, character by
// character, whether a plug-in draws a character of a box in another colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/Quickdraw.h"
#include "glue/ADRecords.h"

#pragma pack(push, 2)
struct textscreencolorrec {
  ADCallbackHeader header;
  int32_t box;
  int32_t offset;  // in the box's story
  int32_t host16;
  RGBColor color;  // left alone unless a plug-in recolours the character
};
#pragma pack(pop)
static_assert(offsetof(textscreencolorrec, box) == 8);
static_assert(offsetof(textscreencolorrec, offset) == 12);
static_assert(offsetof(textscreencolorrec, color) == 20);
static_assert(sizeof(textscreencolorrec) == 26);
