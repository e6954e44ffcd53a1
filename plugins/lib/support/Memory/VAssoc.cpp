#include "support/VAssoc.h"

int16_t VAssocAlloc(Handle* h) {
  *h = nullptr;
  if (int16_t r = VMemAlloc(h, sizeof(VAssoc), 0)) return r;
  // A record without its key could never be released through
  // VAssocDealloc, so a failed key takes the block with it.
  if (int16_t r = VAssocInit(reinterpret_cast<VAssoc*>(**h))) {
    VMemFree(h);
    return r;
  }
  return VMemErr_None;
}

int16_t VAssocInit(VAssoc* rec) {
  rec->data = 0;
  return VStrInit(&rec->key);
}

int16_t VAssocDispose(VAssoc* rec) { return VStrDispose(&rec->key); }

int16_t VAssocDealloc(Handle* h) {
  if (!*h) return VMemFree(h);
  if (int16_t r = VAssocDispose(reinterpret_cast<VAssoc*>(**h))) return r;
  return VMemFree(h);
}
