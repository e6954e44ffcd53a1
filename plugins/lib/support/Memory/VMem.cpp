/*
 * Wraps the handle calls of the Memory Manager and turns their outcome into small result codes.
 */
#include "support/VMem.h"

#include "carbonlite/MacMemory.h"

int16_t VMemAlloc(Handle* h, Size size, uint32_t /*flags*/) {
  const bool inUse = *h != nullptr;
  *h = NewHandle(size);
  if (!*h) return VMemErr_NoMemory;
  return inUse ? VMemErr_InUse : VMemErr_None;
}

int16_t VMemFree(Handle* h) {
  DisposeHandle(*h);
  // Read directly after the disposal, before another Memory Manager call can replace the error.
  const OSErr err = MemError();
  *h = nullptr;
  return err == noErr ? VMemErr_None : VMemErr_System;
}

int16_t VMemRealloc(Handle* h, Size size) {
  SetHandleSize(*h, size);
  const OSErr err = MemError();
  if (err == noErr) return VMemErr_None;
  return err == memFullErr ? VMemErr_NoMemory : VMemErr_System;
}
