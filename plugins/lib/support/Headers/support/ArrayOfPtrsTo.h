// ArrayOfPtrsTo<T>: a growable array of pointers with one built-in cursor,
// an optional ordering (then a sorted array with binary search) and a flag
// saying whether the array owns (deletes) its items.
//
// The cursor is an index: 0..count-1 is on an item, count is the end (no
// current item), -1 is before the first item (reached only by removal by
// index). The end is the current count, so items appended after the cursor
// reached the end make it point at the first of them; any larger value
// behaves as the end.
//
// PtrArrayCore<T> is all of it but the ordering and the virtual destructor:
// 16 bytes, for a caller that keeps very many small unordered arrays and
// gives them a type of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

template <class T>
class PtrArrayCore {
 public:
  explicit PtrArrayCore(uint8_t disposeItems) : mDisposeItems(disposeItems) {}
  PtrArrayCore(const PtrArrayCore&) = delete;
  PtrArrayCore& operator=(const PtrArrayCore&) = delete;

  void Clear() {
    if (mDisposeItems)
      for (T* p = GetFirst(); p; p = GetNext()) delete p;
    SetCount(0);
    mCursor = 0;
  }

  T* GetFirst() {
    mCursor = 0;
    return Count() ? Items()[0] : nullptr;
  }
  // A walk ends with the cursor still on the last item.
  T* GetNext() {
    if (mCursor >= Count() || mCursor + 1 == Count()) return nullptr;
    return Items()[++mCursor];
  }
  // Null at the end even when items exist before it.
  T* GetPrev() {
    if (mCursor >= Count() || mCursor <= 0) return nullptr;
    return Items()[--mCursor];
  }
  T* GetLast() {
    if (!Count()) return nullptr;
    mCursor = Count() - 1;
    return Items()[mCursor];
  }
  T* GetAt(int32_t index) const { return index >= 0 && index < Count() ? Items()[index] : nullptr; }
  int32_t CountArrayItems() const { return Count(); }

  void AddArrayItem(T* item) { Insert(Count(), item); }
  // Room for n items in all at once, for an array filled with a known count.
  void Reserve(int32_t n) {
    if (n > Capacity()) Grow(n);
  }
  // Inserts at index clamped to 0..count (the caller sees the clamped value).
  void AddArrayItem(T* item, int32_t& index, uint8_t makeCurrent) {
    index = std::clamp(index, int32_t(0), Count());
    Insert(index, item);
    if (makeCurrent) mCursor = index;
  }
  // Shares the other array's pointers (at most one of the two may own them).
  void AppendArrayItems(PtrArrayCore* other) {
    for (T* p = other->GetFirst(); p; p = other->GetNext()) AddArrayItem(p);
  }
  void AppendNewArrayItems(PtrArrayCore& other) {
    for (T* p = other.GetFirst(); p; p = other.GetNext()) AddArrayItem(new T(*p));
  }

  // Removes the first occurrence; answers the item that followed it (now
  // current), null when it was the last or was not found.
  T* RemoveArrayItem(T* item) {
    for (T* p = GetFirst(); p; p = GetNext()) {
      if (p != item) continue;
      if (mDisposeItems) delete p;
      Erase(mCursor);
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
    if (mDisposeItems) delete Items()[index];
    Erase(index);
    if (atEnd) mCursor = Count();
  }
  void RemoveLastItem() {
    if (!Count()) return;
    if (mDisposeItems) delete Items()[Count() - 1];
    SetCount(Count() - 1);
  }

  void SetDisposeItems(uint8_t dispose) { mDisposeItems = dispose; }

 protected:
  // Not virtual: a type made of it says whether it is deleted through a base.
  ~PtrArrayCore() {
    Clear();
    if (!mSmall) std::free(mStore.block);
  }

  // Up to one item, the array holds it itself; past one, the count, the
  // room and the pointers are one heap block: most small arrays stay empty
  // or hold one, and one that holds more costs a single block.
  struct Ptrs {
    int32_t size;
    int32_t capacity;
  };
  static_assert(sizeof(Ptrs) % alignof(T*) == 0);
  int32_t Count() const { return mSmall ? mOneCount : mStore.block->size; }
  int32_t Capacity() const { return mSmall ? 1 : mStore.block->capacity; }
  T** Items() const {
    return mSmall ? const_cast<T**>(&mStore.one) : reinterpret_cast<T**>(mStore.block + 1);
  }
  void SetCount(int32_t n) {
    if (mSmall)
      mOneCount = uint8_t(n);
    else
      mStore.block->size = n;
  }
  void Grow(int32_t capacity) {
    if (mSmall) {
      if (capacity <= 1) return;
      void* p = std::malloc(sizeof(Ptrs) + size_t(capacity) * sizeof(T*));
      if (!p) throw std::bad_alloc();
      auto* block = static_cast<Ptrs*>(p);
      block->size = mOneCount;
      block->capacity = capacity;
      if (mOneCount) reinterpret_cast<T**>(block + 1)[0] = mStore.one;
      mStore.block = block;
      mSmall = 0;
      return;
    }
    void* p = std::realloc(mStore.block, sizeof(Ptrs) + size_t(capacity) * sizeof(T*));
    if (!p) throw std::bad_alloc();
    mStore.block = static_cast<Ptrs*>(p);
    mStore.block->capacity = capacity;
  }
  void Insert(int32_t index, T* item) {
    const int32_t n = Count();
    if (n == Capacity()) Grow(2 * n);
    T** items = Items();
    std::memmove(items + index + 1, items + index, size_t(n - index) * sizeof(T*));
    items[index] = item;
    SetCount(n + 1);
  }
  void Erase(int32_t index) {
    T** items = Items();
    std::memmove(items + index, items + index + 1, size_t(Count() - index - 1) * sizeof(T*));
    SetCount(Count() - 1);
  }

  // The small fields last: they share a word with the cursor.
  union Store {
    T* one;
    Ptrs* block;
  } mStore{nullptr};
  int32_t mCursor = 0;
  uint8_t mDisposeItems;
  uint8_t mSmall = 1;     // the item (if any) in mStore.one
  uint8_t mOneCount = 0;  // 0 or 1 while small
};

// The array with its ordering: the searches and the ordered insertion by
// the compare function it is given (without one they answer -1, 0 or
// false).
template <class T>
class ArrayOfPtrsTo : public PtrArrayCore<T> {
  using Base = PtrArrayCore<T>;
  using Base::Count;
  using Base::Insert;
  using Base::Items;

 public:
  // Nonzero when the first item orders strictly before the second; lower
  // bounds call it with the item in the array first, upper bounds with the
  // probe first.
  using CompareFn = bool (*)(const T& a, const T& b);

  explicit ArrayOfPtrsTo(uint8_t disposeItems) : Base(disposeItems) {}
  virtual ~ArrayOfPtrsTo() = default;
  void SetCompareAddress(CompareFn compare) { mCompare = compare; }

  // The first position whose item does not order before the probe.
  int32_t LowerBound(T* probe) const {
    if (!mCompare) return -1;
    auto c = mCompare;
    return int32_t(std::lower_bound(Items(), Items() + Count(), probe, [c](T* item, T* p) { return c(*item, *p); }) -
                   Items());
  }
  // The first position whose item the probe orders before.
  int32_t UpperBound(T* probe) const {
    if (!mCompare) return -1;
    auto c = mCompare;
    return int32_t(std::upper_bound(Items(), Items() + Count(), probe, [c](T* p, T* item) { return c(*p, *item); }) -
                   Items());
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
    return std::binary_search(Items(), Items() + Count(), probe, [c](T* a, T* b) { return c(*a, *b); });
  }
  // Before any equal items; the cursor keeps its index.
  uint8_t InsertArrayItemAscending(T* item) {
    const int32_t at = LowerBound(item);
    if (at < 0) return 0;
    Insert(at, item);
    return 1;
  }

 private:
  CompareFn mCompare = nullptr;
};
