/*
 * Packs byte blocks into one handle and finds them again by walking their length words from the
 * start. mDataSize, not the handle's own size, marks where the counted blocks end. The cursor
 * (index, offset and size of one block) is shared state: Add, Append and the lookups by index move
 * it, and GetNext steps on from it. A walk starts with GetFirst, since loading a handle leaves the
 * cursor's size at 0.
 */
#include "support/BytesArray.h"

#include <cstring>

#include "carbonlite/MacMemory.h"

namespace {

int32_t ReadBE32(const char* p) {
  auto* b = reinterpret_cast<const uint8_t*>(p);
  return int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
}

void WriteBE32(char* p, int32_t v) {
  auto u = uint32_t(v);
  for (int k = 0; k < 4; ++k) p[k] = char(u >> (24 - 8 * k));
}

// Locks a handle for a copy out of it and restores its state.
class Locked {
 public:
  // An unlocked block may move when memory is allocated, leaving *h dangling during the copy.
  // Restoring the saved state keeps a handle locked if the caller had already locked it.
  explicit Locked(Handle h) : h_(h), state_(HGetState(h)) { HLock(h); }
  ~Locked() { HSetState(h_, state_); }

 private:
  Handle h_;
  SInt8 state_;
};

}  // namespace

BytesArray::BytesArray() : mData(nullptr) { InitArray(); }

BytesArray::~BytesArray() {
  if (mData) DisposeHandle(mData);
}

void BytesArray::InitArray() {
  mDataSize = 0;
  mCount = 0;
  mData = nullptr;
  mCurIndex = 0;
  mCurOffset = 0;
  mCurSize = 0;
}

// The length word at offset, -1 when it does not lie within the data.
int32_t BytesArray::LengthAt(int32_t offset) const {
  if (!mData || offset < 0 || int64_t(offset) + 4 > mDataSize) return -1;
  return ReadBE32(*mData + offset);
}

bool BytesArray::SetDataSize(int32_t size) {
  if (size < 0) return false;
  if (!mData) {
    mData = NewHandle(size);
    return mData != nullptr && MemError() == noErr;
  }
  SetHandleSize(mData, size);
  return MemError() == noErr;
}

int32_t BytesArray::Add(const void* bytes, int32_t length) {
  if (length < 0 || mCount == 0xFFFF || int64_t(mDataSize) + length + 4 > INT32_MAX) return 0;
  if (!SetDataSize(mDataSize + length + 4)) return 0;
  // Growing may have moved the block, so *mData is read only now. In an empty array, 3 bytes fill
  // offsets 0 to 6 and the next block's length goes to offset 7.
  WriteBE32(*mData + mDataSize, length);
  if (length) std::memcpy(*mData + mDataSize + 4, bytes, size_t(length));
  mCurIndex = mCount;
  mCurOffset = mDataSize;
  mCurSize = length;
  mDataSize += length + 4;
  ++mCount;
  return 1;
}

int32_t BytesArray::Add(Handle h) {
  if (!h || !*h) return 0;
  Locked lock(h);
  return Add(*h, int32_t(GetHandleSize(h)));
}

int32_t BytesArray::Append(const void* bytes, int32_t length, uint16_t index) {
  if (length < 0 || int64_t(mDataSize) + length > INT32_MAX) return 0;
  if (!SetDataSize(mDataSize + length) || !SetCurrentOffsetAt(index)) return 0;
  const int32_t end = mCurOffset + mCurSize + 4;  // just behind block index
  char* d = *mData;
  // With blocks of 3 and 2 bytes, appending 4 to block 0 gives end = 7: the 6 bytes at 7 move to
  // 11, an overlap that memcpy could not handle.
  std::memmove(d + end + length, d + end, size_t(mDataSize - end));
  if (length) std::memcpy(d + end, bytes, size_t(length));
  WriteBE32(d + mCurOffset, mCurSize + length);
  mDataSize += length;
  mCurSize += length;
  return 1;
}

int32_t BytesArray::Append(Handle h, uint16_t index) {
  if (!h || !*h) return 0;
  Locked lock(h);
  return Append(*h, int32_t(GetHandleSize(h)), index);
}

void BytesArray::RemoveAll() {
  if (mData) DisposeHandle(mData);
  InitArray();
}

void BytesArray::ArrayFromHandle(Handle h) {
  // Disposes the old handle first, so h must not be the array's own DataHandle().
  RemoveAll();
  if (!h) return;
  mData = h;
  const int64_t size = *h ? GetHandleSize(h) : 0;
  // Only whole blocks count; the data ends behind the last of them, so that
  // a damaged tail is never read as a length.
  int64_t offset = 0;
  while (offset + 4 <= size && mCount < 0xFFFF) {
    const int32_t length = ReadBE32(*h + offset);
    // In 13 bytes with lengths 3 and 9, the second block has only 13 - 7 - 4 = 2 bytes left, so
    // one block counts and mDataSize becomes 7.
    if (length < 0 || length > size - offset - 4) break;
    offset += int64_t(length) + 4;
    ++mCount;
  }
  mDataSize = int32_t(offset);
}

Handle BytesArray::GetCopyDataHandle() const {
  if (!mData) return nullptr;
  // HandToHand overwrites its argument with the duplicate, so it gets a local and mData stays.
  Handle copy = mData;
  return HandToHand(&copy) == noErr ? copy : nullptr;
}

bool BytesArray::SetCurrentOffsetAt(uint16_t index) {
  // A refused index leaves the cursor where it was.
  if (!mData || index >= mCount) return false;
  Locked lock(mData);
  int32_t offset = 0;
  int32_t size = LengthAt(0);
  for (uint16_t i = 0; i < index; ++i) {
    offset += size + 4;
    size = LengthAt(offset);
  }
  mCurIndex = index;
  mCurOffset = offset;
  mCurSize = size;
  return true;
}

// A new handle with the current block's bytes; null for a block that does
// not lie within the data.
Handle BytesArray::CopyCurrent() const {
  if (!mData || mCurOffset < 0 || mCurSize < 0 || int64_t(mCurOffset) + 4 + mCurSize > mDataSize) return nullptr;
  Handle h = NewHandle(mCurSize);
  if (h && MemError() == noErr && mCurSize) std::memcpy(*h, *mData + mCurOffset + 4, size_t(mCurSize));
  return h;
}

Handle BytesArray::GetAt(uint16_t index) { return SetCurrentOffsetAt(index) ? CopyCurrent() : nullptr; }

int32_t BytesArray::GetSizeAt(uint16_t index) { return SetCurrentOffsetAt(index) ? mCurSize : -1; }

Handle BytesArray::GetFirst() { return GetAt(0); }

Handle BytesArray::GetNext() {
  if (mCurIndex < mCount) ++mCurIndex;  // stays past the end: later calls answer null too
  if (mCurIndex >= mCount) return nullptr;
  // Steps over the current block by its cached size, which is why Append updates mCurSize too.
  mCurOffset += mCurSize + 4;
  mCurSize = LengthAt(mCurOffset);
  return CopyCurrent();
}
