// Hyphenation methods: the procedure a plug-in installs with a method and
// the records of the level (765) and method information (766) callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"
#include "glue/Records/Project.h"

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

// A method installed without a procedure is called through 712 with this
// record: the plug-in writes up to `breaks`' size in 4-byte entries (the
// host provides 20; the plug-in grows the handle for more) and their count.
struct adhyphenationrec {
  ADCallbackHeader header;
  uint8_t* text;          // holds the word
  int16_t offset;         // of the word's first character in text
  int16_t length;         // characters (bytes)
  int16_t language;       // host language
  int16_t count;          // out: entries written
  Handle breaks;          // adhyphenationbreak entries
  int16_t worstGrade;     // entries graded worse are not returned
};

// One break of a word: characters before it, the kind (0 plain, 1 doubled
// letter, 2 second special kind, 3 c-k) and, for kinds 1-3, the character.
#pragma pack(push, 1)
struct adhyphenationbreak {
  int16_t position;
  uint8_t kind;
  uint8_t character;
};
#pragma pack(pop)
static_assert(sizeof(adhyphenationbreak) == 4);

// An entry of the method lists in 766 and in a down-saved project.
#pragma pack(push, 1)
struct adhyphenationmethodentry {
  uint32_t method;
  int16_t language;
  uint8_t unused6[2];
  uint8_t name[38];  // length-byte string, at most 37 characters
  uint8_t used;      // the method is in use in the project
  uint8_t unused47;
};
#pragma pack(pop)
static_assert(sizeof(adhyphenationmethodentry) == kHyphenationInfoEntrySize);

// 868: the method entries of a project being saved for an older host.
struct adDownsaveSlugNotice {
  ADCallbackHeader header;
  int16_t unused8;
  int16_t version;  // 66: the older host version
  int32_t unusedC;
  Handle methods;   // adhyphenationmethodentry entries
};

// 951 (adProjectSaveCompleteRec): glue/Records/Project.h.
