/*
 * Keeps a copy of the last cursor set and counts the calls for tests to read; a null cursor
 * changes neither.
 */
#include "carbonlite/Quickdraw.h"

#include <cstring>

namespace {
Cursor gCursor{};
int gCursorSets = 0;
}  // namespace

void SetCursor(const Cursor* c) {
  if (!c) return;
  gCursor = *c;
  ++gCursorSets;
}

namespace cl::test {
const Cursor& CurrentCursor() { return gCursor; }
int CursorSets() { return gCursorSets; }
}  // namespace cl::test
