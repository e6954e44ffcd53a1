// Layout characters turned into characters an XML document may hold.
#pragma once

#include "carbonlite/MacMemory.h"

class DynamicContent {
 public:
  // 1 replaced, 0 unchanged, -1 to be removed.
  static short ConvertVFLChar(unsigned short& character);
  static long ConvertVFLContent(Handle text, long count, short font, long offset);
};

// Converts count bytes from offset in place and answers how many were kept;
// the handle is not resized. In a two-byte script the second byte of a
// two-byte character is kept as it is.
long ConvertVFLContentCore(Handle text, long count, short font, long offset);
