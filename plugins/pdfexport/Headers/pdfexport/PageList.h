// The page list of an export: the ranges of page sequence numbers the user
// chose, as typed, and what they become: one exported range per PDF page
// (a page, or the chosen pages of one spread) with that page's dimensions.
// gPageList lives from load to unload.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"

// The host's fixed-point point: vertical first.
struct fixedpoint {
  Fixed v;
  Fixed h;
};

class SinglePageRange {
 public:
  void setPageRange(int16_t page) { first_ = last_ = page; }
  // In the order given: a descending range holds no page.
  void setPageRange(int16_t first, int16_t last) {
    first_ = first;
    last_ = last;
  }
  int16_t getFirstPage() const { return first_; }
  int16_t getLastPage() const { return last_; }
  bool pageInRange(int16_t page) const { return first_ <= page && page <= last_; }

 private:
  int16_t first_ = 0, last_ = 0;
};

// Height before width, as the PDF page sizes are kept.
class PageDimension {
 public:
  PageDimension() = default;
  PageDimension(int32_t width, int32_t height) : height_(height), width_(width) {}
  Fixed height() const { return height_; }
  Fixed width() const { return width_; }
  fixedpoint getDim() const { return {height_, width_}; }

 private:
  Fixed height_ = 0;
  Fixed width_ = 0;
};

// A growable array that reallocates to the exact count at every insertion
// (lists are small). Storage comes from the Memory Manager, so an
// allocation failure leaves the array as it was and answers null.
template <class T>
class Array {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  Array() = default;
  Array(const Array& other) { *this = other; }
  virtual ~Array() { Free(); }
  // An index past the end inserts at the end.
  virtual T* insertAt(const T& element, int32_t index);
  virtual T* insertEqual(const T& element, int32_t index) { return insertAt(element, index); }
  T* insertAtEnd(const T& element) { return insertAt(element, count_); }
  T* element(int32_t i) { return storage_ + i; }
  const T* element(int32_t i) const { return storage_ + i; }
  int32_t size() const { return count_; }
  Array& operator=(const Array& other);
  // Takes the other array's storage (no allocation).
  void swap(Array& other) {
    std::swap(storage_, other.storage_);
    std::swap(count_, other.count_);
  }

 private:
  void Free() {
    if (storage_) DisposePtr(reinterpret_cast<Ptr>(storage_));
    storage_ = nullptr;
    count_ = 0;
  }

  T* storage_ = nullptr;
  int32_t count_ = 0;
};

template <class T>
T* Array<T>::insertAt(const T& element, int32_t index) {
  if (index < 0 || index > count_) index = count_;
  auto* grown = reinterpret_cast<T*>(NewPtr(Size(sizeof(T)) * (count_ + 1)));
  if (!grown) return nullptr;
  for (int32_t i = 0; i < index; ++i) grown[i] = storage_[i];
  for (int32_t i = index; i < count_; ++i) grown[i + 1] = storage_[i];
  grown[index] = element;
  int32_t count = count_ + 1;
  Free();
  storage_ = grown;
  count_ = count;
  return storage_ + index;
}

template <class T>
Array<T>& Array<T>::operator=(const Array& other) {
  if (this == &other) return *this;
  Free();
  if (other.count_) {
    storage_ = reinterpret_cast<T*>(NewPtr(Size(sizeof(T)) * other.count_));
    if (!storage_) return *this;  // empty: the copy could not be had
    for (int32_t i = 0; i < other.count_; ++i) storage_[i] = other.storage_[i];
    count_ = other.count_;
  }
  return *this;
}

// Keeps elements in the order inserted, equal ones too.
template <class T>
class SortedArray : public Array<T> {
 public:
  void setDuplicates(uint8_t duplicates) { duplicates_ = duplicates; }

 private:
  uint8_t duplicates_ = 0;
};

class PageList {
 public:
  // The text as the host's page names and separators give it: 1 when it
  // was parsed and replaced the ranges; 0 leaves them.
  int16_t setPageRange(const unsigned char* text);
  // 1 when 1 <= first <= last <= the page count: the one range.
  int16_t setPageRange(int16_t first, int16_t last);
  int32_t getNumRanges() const { return ranges_.size(); }
  const SinglePageRange* getRange(int32_t i) const { return ranges_.element(i); }

 protected:
  Array<SinglePageRange> ranges_;
};

class ExportedPageList : public PageList {
 public:
  int16_t setPageRange(const unsigned char* text, uint8_t spreads);
  int16_t setPageRange(int16_t first, int16_t last, uint8_t spreads);
  // Rebuilds the exported ranges and their dimensions from the ranges: 1,
  // or 0 when memory ran out (the lists as they were).
  int16_t setExportedPageRange(uint8_t spreads);
  // Of the 1-based PDF page n; zero outside the list.
  PageDimension getPageDimensions(int16_t n) const;
  fixedpoint getLargestPageDimensions() const;
  // The 1-based PDF page of the last exported range holding the page, 0
  // for none.
  int16_t getExportedPage(int16_t page) const;
  bool isLastExportedPage(int16_t page) const;
  bool IsDestinationInPageRange(int16_t n) const;
  // The host's print range block (machine order): n, 0, then each range's
  // first and last page; the caller's. Null without memory.
  Handle createPrintRangeHndl() const;
  uint8_t isSpreads() const { return spreads_; }
  void SetSpreads(uint8_t spreads) { spreads_ = spreads; }
  int32_t getNumExportedRanges() const { return exported_.size(); }
  const SinglePageRange* getExportedRange(int32_t i) const { return exported_.element(i); }

 private:
  Array<SinglePageRange> exported_;
  Array<PageDimension> dimensions_;
  uint8_t spreads_ = 0;
};

extern ExportedPageList gPageList;
