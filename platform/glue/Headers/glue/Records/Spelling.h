// Records of the host spell-check service's alternative speller: the five
// steps it calls (base code + 9 to + 13) and the language record its first
// function takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

// Open dictionary (+9); close (+10) and clean up (+13) read only the header.
struct adspellopenrec {
  ADCallbackHeader header;
  int16_t language;  // host language id (in)
  int16_t result;    // written only on failure
};

// Proposal list (+11).
struct adspellproposalsrec {
  ADCallbackHeader header;
  const char* word;  // NUL-terminated (in)
  int16_t language;  // host language id (in)
  int16_t count;     // proposals appended (out, only when result is 0)
  Handle proposals;  // grown by each proposal and its NUL
  int16_t result;
};

// Check suspect word (+12).
struct adspellcheckrec {
  ADCallbackHeader header;
  const char* word;
  int16_t language;
  int16_t result;
  uint8_t suspect;  // written only when result is 0
};

// The languages an alternative speller serves, in increasing order.
struct adspelllanguagesrec {
  uint32_t pluginId;
  int16_t* list;
  int16_t count;
  int16_t spare;
};

using adspellregisterproc = int32_t (*)(adspelllanguagesrec* languages);
