// A growable set of non-negative integers (content-model positions): bit i
// in word i / 32 at 1 << (i % 32).
#pragma once

#include <cstdint>

class BitVector {
 public:
  explicit BitVector(int32_t bits);
  BitVector(const BitVector& other);
  BitVector& operator=(const BitVector&) = delete;
  ~BitVector();

  // Both grow the set first when i lies at or past its size.
  void set(int32_t i);
  void clear(int32_t i);
  // 0 outside 0..size-1.
  int get(int32_t i) const;
  void clearAll();
  // The result keeps the longer of the two sizes.
  void orWith(const BitVector& other);
  bool isZero() const;
  int32_t size() const { return mSize; }
  // The words, for walks over the members: bit i is in word i / 32.
  const uint32_t* words() const { return mWords; }
  int32_t wordCount() const { return mWordCount; }

 private:
  void Grow(int32_t i);
  uint32_t* Allocate(int32_t words);
  void Release();
  void Widen(int32_t words);

  uint32_t* mWords;
  int32_t mWordCount;
  int32_t mSize;
  // Sets of the small models most DTDs have live here, not on the heap (a
  // spare word past the last, as on the heap).
  static constexpr int32_t kInlineWords = 3;
  uint32_t mInline[kInlineWords];
};
