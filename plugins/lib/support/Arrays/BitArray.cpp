/*
 * Keeps flags in zeroed 32-bit words on the heap; writing a bit past the end, even to clear it,
 * first grows the array, while reading one does not.
 */
#include "support/BitArray.h"

#include <algorithm>

namespace {
size_t WordsFor(uint32_t bits) { return (bits + 31) / 32; }
// Index 33 falls in word 1 with mask 0x40000000.
uint32_t Mask(uint16_t index) { return uint32_t(1) << (31 - index % 32); }
}  // namespace

BitArray::BitArray(uint16_t bits) : mWords(new uint32_t[WordsFor(bits)]()), mSize(bits) {}

BitArray::~BitArray() { delete[] mWords; }

bool BitArray::Resize(uint16_t bits) {
  auto* words = new uint32_t[WordsFor(bits)]();
  std::copy_n(mWords, std::min(WordsFor(mSize), WordsFor(bits)), words);
  delete[] mWords;
  mWords = words;
  mSize = bits;
  return true;
}

int32_t BitArray::GetAt(uint16_t index) const {
  if (index >= mSize) return -1;
  // A set bit 0 comes back as INT32_MIN, so compare with -1 instead of testing the sign.
  return int32_t(mWords[index / 32] & Mask(index));
}

bool BitArray::Cover(uint16_t index) {
  // index + 1 would wrap to 0 here, and Resize(0) would drop the stored flags.
  if (index == 0xFFFF) return false;
  return index < mSize || Resize(uint16_t(index + 1));
}

int32_t BitArray::SetBit(uint16_t index) {
  if (!Cover(index)) return 0;
  mWords[index / 32] |= Mask(index);
  return 1;
}

int32_t BitArray::UnSetBit(uint16_t index) {
  if (!Cover(index)) return 0;
  mWords[index / 32] &= ~Mask(index);
  return 1;
}
