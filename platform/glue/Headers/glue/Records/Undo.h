// The record of the custom undo callbacks 826 (undo), 827 (redo) and 828
// (discard): the plug-in's undo object, which 828 clears.
#pragma once

#include "glue/ADRecords.h"

struct adCustomUndoRec {
  ADCallbackHeader header;
  void* object;
};
static_assert(offsetof(adCustomUndoRec, object) == 8);
