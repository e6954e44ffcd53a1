// The association record: a string key and two words for its owner, kept in
// a handle block. The words are pointer-sized (they hold pointers or
// handles).
#pragma once

#include <cstdint>

#include "support/VStr.h"

struct VAssoc {
  VStr key;
  uintptr_t owner;  // the owner's; not initialised here
  uintptr_t data;   // the owner's; 0 after VAssocInit
};

// *h = a new block holding an initialised record; the allocation's result.
int16_t VAssocAlloc(Handle* h);
// An empty key and a zero data word; the key string's result.
int16_t VAssocInit(VAssoc* rec);
// Releases the key only: the words belong to the owner.
int16_t VAssocDispose(VAssoc* rec);
// VAssocDispose, then the block; when the key cannot be released its result
// is answered and the block kept.
int16_t VAssocDealloc(Handle* h);
