// A growable buffer in a Memory Manager handle, grown and shrunk in whole
// blocks so that appending byte runs costs few reallocations.
#pragma once

#include "carbonlite/MacMemory.h"

// Thrown as these enumeration values; a failed resize throws the Memory
// Manager error as an OSErr and leaves the buffer as it was.
enum VHandleError { kVHandleNoMemory = -108, kVHandleNoHandle = -109 };

class VHandle {
 public:
  VHandle(long initialSize, long blockSize);
  virtual ~VHandle();
  VHandle(const VHandle&) = delete;
  VHandle& operator=(const VHandle&) = delete;

  void VSetHandleSize(long newSize);
  void Append(const void* data, long count);
  void Pack();
  Handle GetHandleOwnership();

  Handle handle() const { return fHandle; }
  long size() const { return fSize; }
  long blocks() const { return fBlocks; }
  bool packed() const { return fPacked != 0; }

 private:
  long BlocksFor(long bytes) const { return (bytes + fBlockSize - 1) / fBlockSize; }

  Handle fHandle = nullptr;
  long fSize = 0;
  long fBlocks = 0;
  long fBlockSize = 1;
  unsigned char fPacked = 0;
};
