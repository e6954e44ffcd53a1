// Records of the host's font-activation callbacks: the function a plug-in
// stores for the host to call as documents open (113) with their font
// lists, and the fonts an EPS being written names (66).
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADRecords.h"

// What the host calls as a document opens: the record below and the
// document's window.
using admissingfontsproc = int32_t (*)(void* record, WindowRef window);

// ADCB_MISSINGFONTUPDATE (113): the plug-in stores its function at 8.
struct admissingfontupdaterec {
  ADCallbackHeader header;
  admissingfontsproc proc;
};
static_assert(offsetof(admissingfontupdaterec, proc) == 8);

// The record the stored function gets: the document's font list (its
// packed entries, as adfont 771 gives them) at 20, where the plug-in reads
// it (hence 4-byte packing).
#pragma pack(push, 4)
struct addocfontsrec {
  ADCallbackHeader header;
  int32_t document;  // the document's number
  int32_t host12[2];
  Handle fontList;
};
#pragma pack(pop)
static_assert(offsetof(addocfontsrec, fontList) == 20);

// ADCB_CREATEEPSFONTS (66): a handle of the EPS's font names, a 16-bit
// count, then length-prefixed names.
struct adcreateepsfontsrec {
  ADCallbackHeader header;
  Handle names;
};
static_assert(offsetof(adcreateepsfontsrec, names) == 8);
