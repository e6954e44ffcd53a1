/*
 * Keeps a growable set of bits, 32 to a word, in an inline buffer while they fit and on the heap
 * after that. Setting or clearing past the end grows the set, while reading there gives 0. Bits
 * from mSize upwards stay zero, because isZero and orWith work on whole words without looking at
 * mSize.
 */
#include "xmlweave/BitVector.h"

#include <algorithm>
#include <cstring>

namespace {
int32_t WordsFor(int32_t bits) { return bits > 0 ? (bits + 31) / 32 : 0; }
}  // namespace

BitVector::BitVector(int32_t bits)
    : mWords(nullptr), mWordCount(WordsFor(bits)), mSize(std::max(bits, int32_t(0))) {
  mWords = Allocate(mWordCount);
}

BitVector::BitVector(const BitVector& other)
    : mWords(nullptr), mWordCount(other.mWordCount), mSize(other.mSize) {
  mWords = Allocate(mWordCount);
  std::memcpy(mWords, other.mWords, size_t(mWordCount) * 4);
}

BitVector::~BitVector() { Release(); }

// Zeroed room for `words` words and the spare one.
uint32_t* BitVector::Allocate(int32_t words) {
  if (words + 1 <= kInlineWords) {
    std::fill(mInline, mInline + kInlineWords, 0u);
    return mInline;
  }
  return new uint32_t[size_t(words) + 1]();
}

void BitVector::Release() {
  if (mWords != mInline) delete[] mWords;
}

// More words, the old ones kept and the new ones zero.
void BitVector::Widen(int32_t words) {
  if (mWords == mInline && words + 1 <= kInlineWords) {
    std::fill(mInline + mWordCount, mInline + kInlineWords, 0u);
  } else {
    auto* w = new uint32_t[size_t(words) + 1]();
    // Copied before Release, which may free the old words.
    std::memcpy(w, mWords, size_t(mWordCount) * 4);
    Release();
    mWords = w;
  }
  mWordCount = words;
}

void BitVector::Grow(int32_t i) {
  // In a set of 10 bits, index 40 needs 40 / 32 + 1 = 2 words, so one is added; the bit is number
  // 8 of word 1 and the size becomes 41.
  const int32_t needed = i / 32 + 1;
  if (needed > mWordCount) {
    Widen(needed);
  } else {
    for (int32_t b = mSize; b <= i; ++b) mWords[b / 32] &= ~(uint32_t(1) << (b % 32));
  }
  mSize = i + 1;
}

void BitVector::set(int32_t i) {
  if (i < 0) return;
  if (i >= mSize) Grow(i);
  mWords[i / 32] |= uint32_t(1) << (i % 32);
}

void BitVector::clear(int32_t i) {
  if (i < 0) return;
  if (i >= mSize) Grow(i);
  mWords[i / 32] &= ~(uint32_t(1) << (i % 32));
}

int BitVector::get(int32_t i) const {
  if (i < 0 || i >= mSize) return 0;
  return (mWords[i / 32] >> (i % 32)) & 1;
}

void BitVector::clearAll() { std::fill(mWords, mWords + mWordCount, 0u); }

void BitVector::orWith(const BitVector& other) {
  if (&other == this) return;
  if (other.mWordCount > mWordCount) Widen(other.mWordCount);
  for (int32_t w = 0; w < other.mWordCount; ++w) mWords[w] |= other.mWords[w];
  // Widen changes just the word count, so the size is raised here.
  mSize = std::max(mSize, other.mSize);
}

bool BitVector::isZero() const {
  return std::all_of(mWords, mWords + mWordCount, [](uint32_t w) { return w == 0; });
}
