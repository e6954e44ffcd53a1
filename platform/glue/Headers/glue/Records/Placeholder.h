// The request records of the placeholder plug-in's base and text groups.
// Each starts with its own size; the plug-in's records carry pointers, so
// the size is the native one.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"

// Base 0: a placeholder over a whole box.
struct PHBoxCreateRec {
  int32_t size;
  int32_t box;
  const unsigned char* name;  // length-prefixed
  Handle auxData;             // the plug-in keeps a copy
  uint32_t id;                // out
  int32_t kind;               // 2
};

// Text 1: a placeholder over [start, end) of a story.
struct PHTextCreateRec {
  int32_t size;
  Handle story;
  int32_t start, end;
  const unsigned char* name;
  Handle auxData;
  uint8_t flags;  // top bit cleared
  uint8_t reserved[3];
  uint32_t id;  // out
};

// Base 1, 2 and 12: delete a placeholder or replace its auxiliary data.
struct PHEditRec {
  int32_t size;
  Handle auxData;  // null for a deletion
  int32_t collection;
  uint32_t id;
};

// Base 3: the scope of a find-contained request (1 box, 3 layout, 4 project).
struct PHScopeRec {
  int32_t size;
  int32_t scope;
  int32_t object;
  int32_t reserved;
};
