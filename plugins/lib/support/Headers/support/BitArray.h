// BitArray: numbered flags in 32-bit words; bit 0 is the top bit of word 0.
#pragma once

#include <cstdint>

class BitArray {
 public:
  explicit BitArray(uint16_t bits);
  BitArray(const BitArray&) = delete;
  BitArray& operator=(const BitArray&) = delete;
  ~BitArray();

  // ceil(n / 32) words; the common words are kept, the others zero.
  bool Resize(uint16_t bits);
  // 0 when clear, the bit's mask when set, -1 at or beyond the size.
  int32_t GetAt(uint16_t index) const;
  // Grow to index + 1 bits when needed; 0 when that cannot be done (index
  // 65535 would need 65536 bits, more than the size holds).
  int32_t SetBit(uint16_t index);
  int32_t UnSetBit(uint16_t index);

  uint16_t Size() const { return mSize; }
  const uint32_t* Words() const { return mWords; }

 private:
  bool Cover(uint16_t index);

  uint32_t* mWords;
  uint16_t mSize;
};
