// Hyphenation methods: the procedure a plug-in installs with a method and
// the records of the level (765) and method information (766) callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

// (word offset, word length, host language, method value, text): writes the
// outcome over the word's bytes, t[o + k] = 1 for a permitted hyphen before
// character k, n + 2 bytes in all.
using adhyphenationproc = void (*)(int16_t offset, int16_t length, int16_t language, int16_t method,
                                   uint8_t* text);

struct adsethyphenationlevelrec {
  ADCallbackHeader header;
  uint32_t method;
  int16_t level;
};
static_assert(offsetof(adsethyphenationlevelrec, method) == 8);
static_assert(offsetof(adsethyphenationlevelrec, level) == 12);

// The handle collects 48-byte entries from every plug-in: bytes 0-3 the
// method identifier, from byte 8 its name as a length-byte string.
struct adhyphenationinforec {
  ADCallbackHeader header;
  Handle entries;
};
static_assert(offsetof(adhyphenationinforec, entries) == 8);
inline constexpr int32_t kHyphenationInfoEntrySize = 48;
