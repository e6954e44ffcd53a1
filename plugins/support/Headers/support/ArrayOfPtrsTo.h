// ArrayOfPtrsTo<T>: a growable array of pointers with one built-in cursor,
// an optional ordering (then a sorted array with binary search) and a flag
// saying whether the array owns (deletes) its items.
//
// The cursor is an index: 0..count-1 is on an item, count is the end (no
// current item), -1 is before the first item (reached only by removal by
// index). The end is the current count, so items appended after the cursor
// reached the end make it point at the first of them; any larger value
// behaves as the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class ArrayOfPtrsTo {
 public:
  // Nonzero when the first item orders strictly before the second; lower
  // bounds call it with the item in the array first, upper bounds with the
  // probe first.
  using CompareFn = bool (*)(const T& a, const T& b);

  explicit ArrayOfPtrsTo(uint8_t disposeItems)
      : mDisposeItems(disposeItems) {}
  ArrayOfPtrsTo(const ArrayOfPtrsTo&) = delete;
  ArrayOfPtrsTo& operator=(const ArrayOfPtrsTo&) = delete;
  virtual ~ArrayOfPtrsTo() { Clear(); }

  void Clear() {
    if (mDisposeItems)
      for (T* p = GetFirst(); p; p = GetNext()) delete p;
    if (mItems) mItems->clear();
    mCursor = 0;
  }

  T* GetFirst() {
    mCursor = 0;
    return Count() ? (*mItems)[0] : nullptr;
  }
  // A walk ends with the cursor still on the last item.
  T* GetNext() {
    if (mCursor >= Count() || mCursor + 1 == Count()) return nullptr;
    return (*mItems)[size_t(++mCursor)];
  }
  // Null at the end even when items exist before it.
  T* GetPrev() {
    if (mCursor >= Count() || mCursor <= 0) return nullptr;
    return (*mItems)[size_t(--mCursor)];
  }
  T* GetLast() {
    if (!Count()) return nullptr;
    mCursor = Count() - 1;
    return (*mItems)[size_t(mCursor)];
  }
  T* GetAt(int32_t index) const { return index >= 0 && index < Count() ? (*mItems)[size_t(index)] : nullptr; }
  int32_t CountArrayItems() const { return Count(); }

  void AddArrayItem(T* item) { PtrsOwned().push_back(item); }
  // Room for n items in all at once, for an array filled with a known count.
  void Reserve(int32_t n) {
    if (n > 0) PtrsOwned().reserve(size_t(n));
  }
  // Inserts at index clamped to 0..count (the caller sees the clamped value).
  void AddArrayItem(T* item, int32_t& index, uint8_t makeCurrent) {
    index = std::clamp(index, int32_t(0), Count());
    PtrsOwned().insert(PtrsOwned().begin() + index, item);
    if (makeCurrent) mCursor = index;
  }
  // Shares the other array's pointers (at most one of the two may own them).
  void AppendArrayItems(ArrayOfPtrsTo* other) {
    for (T* p = other->GetFirst(); p; p = other->GetNext()) PtrsOwned().push_back(p);
  }
  void AppendNewArrayItems(ArrayOfPtrsTo& other) {
    for (T* p = other.GetFirst(); p; p = other.GetNext()) PtrsOwned().push_back(new T(*p));
  }

  // Removes the first occurrence; answers the item that followed it (now
  // current), null when it was the last or was not found.
  T* RemoveArrayItem(T* item) {
    for (T* p = GetFirst(); p; p = GetNext()) {
      if (p != item) continue;
      if (mDisposeItems) delete p;
      PtrsOwned().erase(PtrsOwned().begin() + mCursor);
      return GetAt(mCursor);
    }
    return nullptr;
  }
  // Removing the current item makes the one before it current (-1 for the
  // first), so that GetNext answers the one that followed. An index outside
  // the array changes nothing.
  void RemoveArrayItem(int32_t index) {
    if (index < 0 || index >= Count()) return;
    const bool atEnd = mCursor >= Count();
    if (!atEnd && mCursor >= index) --mCursor;
    if (mDisposeItems) delete (*mItems)[size_t(index)];
    PtrsOwned().erase(PtrsOwned().begin() + index);
    if (atEnd) mCursor = Count();
  }
  void RemoveLastItem() {
    if (!Count()) return;
    if (mDisposeItems) delete PtrsOwned().back();
    PtrsOwned().pop_back();
  }

  void SetCompareAddress(CompareFn compare) { mCompare = compare; }
  void SetDisposeItems(uint8_t dispose) { mDisposeItems = dispose; }

  // The first position whose item does not order before the probe.
  int32_t LowerBound(T* probe) const {
    if (!mCompare) return -1;
    auto c = mCompare;
    return int32_t(std::lower_bound(PtrsView().begin(), PtrsView().end(), probe,
                                    [c](T* item, T* p) { return c(*item, *p); }) -
                   PtrsView().begin());
  }
  // The first position whose item the probe orders before.
  int32_t UpperBound(T* probe) const {
    if (!mCompare) return -1;
    auto c = mCompare;
    return int32_t(std::upper_bound(PtrsView().begin(), PtrsView().end(), probe,
                                    [c](T* p, T* item) { return c(*p, *item); }) -
                   PtrsView().begin());
  }
  // The index of the one item equivalent to the probe; -1 for none or several.
  int32_t BinaryFind(T* probe) const {
    const int32_t lower = LowerBound(probe);
    if (lower < 0) return -1;
    return UpperBound(probe) - lower == 1 ? lower : -1;
  }
  uint8_t BinarySearch(T* probe) const {
    if (!mCompare) return 0;
    auto c = mCompare;
    return std::binary_search(PtrsView().begin(), PtrsView().end(), probe,
                              [c](T* a, T* b) { return c(*a, *b); });
  }
  // Before any equal items; the cursor keeps its index.
  uint8_t InsertArrayItemAscending(T* item) {
    const int32_t at = LowerBound(item);
    if (at < 0) return 0;
    PtrsOwned().insert(PtrsOwned().begin() + at, item);
    return 1;
  }

 private:
  int32_t Count() const { return mItems ? int32_t(mItems->size()) : 0; }
  // The vector is made by the first insertion: most arrays (an item's data
  // blocks, for one) stay empty.
  const std::vector<T*>& PtrsView() const {
    static const std::vector<T*> kNone;
    return mItems ? *mItems : kNone;
  }
  std::vector<T*>& PtrsOwned() {
    if (!mItems) mItems = std::make_unique<std::vector<T*>>();
    return *mItems;
  }

  std::unique_ptr<std::vector<T*>> mItems;
  int32_t mCursor = 0;
  CompareFn mCompare = nullptr;
  uint8_t mDisposeItems;
};
