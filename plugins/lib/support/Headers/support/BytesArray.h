// BytesArray: variable-size byte blocks back to back in one movable handle,
// each a 32-bit big-endian length and its bytes. That handle is a stored
// form (tagging rules, cross-reference pools), read back by ArrayFromHandle.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

class BytesArray {
 public:
  BytesArray();
  BytesArray(const BytesArray&) = delete;
  BytesArray& operator=(const BytesArray&) = delete;
  ~BytesArray();

  // Zeroes every field without releasing the handle.
  void InitArray();
  uint16_t GetArraySize() const { return mCount; }
  // 1, or 0 when the handle cannot grow.
  int32_t Add(const void* bytes, int32_t length);
  int32_t Add(Handle h);
  // Extends block index by the bytes; 1, or 0 when the handle cannot grow
  // or the index is invalid.
  int32_t Append(const void* bytes, int32_t length, uint16_t index);
  int32_t Append(Handle h, uint16_t index);
  void RemoveAll();
  // Takes the handle over (the array owns it) and counts its blocks; a last
  // block running past the handle's end is not counted.
  void ArrayFromHandle(Handle h);
  Handle GetCopyDataHandle() const;
  bool SetCurrentOffsetAt(uint16_t index);
  bool SetDataSize(int32_t size);
  // New handles the caller owns; null for an invalid index.
  Handle GetAt(uint16_t index);
  int32_t GetSizeAt(uint16_t index);
  Handle GetFirst();
  Handle GetNext();

  int32_t DataSize() const { return mDataSize; }
  Handle DataHandle() const { return mData; }

 private:
  int32_t LengthAt(int32_t offset) const;
  Handle CopyCurrent() const;

  int32_t mDataSize;
  uint16_t mCount;
  Handle mData;
  uint16_t mCurIndex;
  int32_t mCurOffset;
  int32_t mCurSize;
};
