// Underline markers in text.
#include "carbonlite/MacMemory.h"
#include "typeextras/Markers.h"

namespace {
Ptr splitInfoPtr = nullptr;
}  // namespace

void FreeSplitInfo() {
  if (splitInfoPtr) DisposePtr(splitInfoPtr);
  splitInfoPtr = nullptr;
}
