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

 private:
  void Grow(int32_t i);

  uint32_t* mWords;
  int32_t mWordCount;
  int32_t mSize;
};
