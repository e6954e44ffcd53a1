// The swap-list library: records described by a short text (a swap
// description), registered by name and converted in place between the
// little-endian (Windows) and big-endian (Mac) forms.
//
// The conversions are bounded: they take the record's length, and an item
// that would read or write past the end fails with vslErr_Overrun, the data
// converted before it staying converted. Counts read from the data are
// bounded by what the rest of the record can hold before anything is
// repeated. Process-wide state, main thread only; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"

using vsl_ConvertID = uint32_t;

enum : vsl_ConvertID {
  vslConvert_MacToWin = 1,
  vslConvert_WinToMac = 2,  // wins for strings and character sets when both are set
  vslConvert_NoTargetCharset = 4,
  vslConvert_NoSourceCharset = 8,
};

enum : int16_t {
  vslErr_None = 0,
  vslErr_Syntax = 1,
  vslErr_UnknownName = 2,
  vslErr_CountStackFull = 3,
  vslErr_CountStackEmpty = 4,
  vslErr_AlignStackFull = 5,
  vslErr_AlignStackEmpty = 6,
  vslErr_BadIntTag = 7,
  vslErr_RepeatFailed = 8,
  vslErr_NoStringDirection = 9,
  vslErr_NoCharsetDirection = 10,
  vslErr_BadPrimitive = 11,
  vslErr_BadBitfield = 12,
  vslErr_NoCharsetMap = 13,
  vslErr_Overrun = 14,
  vslErr_NameConflict = 15,
};

// The first failure of the latest outermost conversion.
struct errorinforec {
  int16_t result;
  int32_t dataOffset;   // of the failing position from the outermost record's start
  int32_t alignOffset;  // of that position from the innermost level's start
  int32_t textOffset;   // in the failing description, just past the failing item
  char name[64];        // the named description entered last
  char text[256];       // the failing description, '_' before textOffset
};

int16_t VSLInit();
int16_t VSLDeinit();
// Names and descriptions of more than 255 characters fail with vslErr_Syntax.
int16_t VSLAddSwap(const char* name, const char* description);
// Converts the `length` bytes at `data` by the named description. *end (when
// end is not null) receives the position after the record, or where the
// conversion stopped.
int16_t VSLSwap(void* data, size_t length, void** end, const char* name, vsl_ConvertID direction);
// As VSLSwap with the description given as text; it keeps the diagnostic
// record of an earlier failure.
int16_t VSLSwapImmediate(void* data, size_t length, void** end, const char* description,
                         vsl_ConvertID direction);
// A copy of the diagnostic record; true when it holds a failure.
Boolean VSLGetErrorInfo(errorinforec* info);
