// Underline markers in text and their drawing: a start marker 'VLoA' (one
// hidden character) before a run and an end marker 'VLo!' (21 characters:
// the marker and the 20-byte rule) after it.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

inline constexpr uint32_t kStartMarker = 0x564C6F41;  // 'VLoA'
inline constexpr uint32_t kEndMarker = 0x564C6F21;    // 'VLo!'

// x where the open run started on the current line; -1 when none is open.
extern Fixed startpx;

// The paste-split record, made on first use and freed at deactivation.
void FreeSplitInfo();

int32_t havail_callback(void* record);
int32_t hleading_callback(void* record);
int32_t hpredraw_callback(void* record);
int32_t hpostdraw_callback(void* record);
int32_t initprint_callback(void* record);
