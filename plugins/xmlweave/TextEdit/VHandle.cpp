// The growable handle buffer.
#include "xmlweave/VHandle.h"

// A block size of zero or less becomes 1, so the allocation below is never multiplied by zero or a
// negative block size.
VHandle::VHandle(long initialSize, long blockSize)
    : fSize(initialSize), fBlockSize(blockSize > 0 ? blockSize : 1) {
  fBlocks = BlocksFor(initialSize);
  fHandle = NewHandle(fBlocks * fBlockSize);
  if (fHandle == nullptr) throw kVHandleNoMemory;
}

VHandle::~VHandle() {
  if (fHandle != nullptr) DisposeHandle(fHandle);
}

// fSize is the length in use, while the handle is sized in whole blocks; a change that needs the
// same number of blocks only updates fSize.
void VHandle::VSetHandleSize(long newSize) {
  if (fHandle == nullptr) throw kVHandleNoHandle;
  if (newSize < 0) throw OSErr(paramErr);
  const long needed = BlocksFor(newSize);
  if (needed != fBlocks) {
    // Growing through the stand-in's amortised path: a buffer of many
    // blocks must not be copied whole for every block it gains.
    if (needed > fBlocks)
      cl::GrowHandle(fHandle, needed * fBlockSize);
    else
      SetHandleSize(fHandle, needed * fBlockSize);
    const OSErr err = MemError();
    // Throwing before fBlocks and fSize are assigned leaves both at their old values after a
    // failed resize.
    if (err != noErr) throw err;
    fBlocks = needed;
  }
  fSize = newSize;
}

void VHandle::Append(const void* data, long count) {
  if (count <= 0) return;
  // The old length is taken first because the resize overwrites fSize.
  const long at = fSize;
  VSetHandleSize(fSize + count);
  BlockMoveData(data, *fHandle + at, count);
}

void VHandle::Pack() {
  if (fHandle == nullptr) throw kVHandleNoHandle;
  if (GetHandleSize(fHandle) != fSize) {
    SetHandleSize(fHandle, fSize);
    const OSErr err = MemError();
    if (err != noErr) throw err;
    fPacked = 1;
  }
}

// The caller must dispose the result: the destructor now skips it, and later resizes or Pack throw
// kVHandleNoHandle.
Handle VHandle::GetHandleOwnership() {
  Handle h = fHandle;
  fHandle = nullptr;
  return h;
}
