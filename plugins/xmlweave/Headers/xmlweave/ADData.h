// Data other plug-ins attach to a workspace, a tree or an item, kept by id
// (by convention the attaching plug-in's four-character id) in the order
// first set. Entries of flags 1 go into the workspace file.
#pragma once

#include <cstdint>
#include <cstring>

#include "korlanAD/korlanAD.h"
#include "support/ArrayOfPtrsTo.h"

class ADDataContent {
 public:
  ADDataContent() = default;
  ADDataContent(const ADDataContent&) = delete;
  ADDataContent& operator=(const ADDataContent&) = delete;
  ~ADDataContent() { delete[] mData; }

  // Copies size bytes of data (a new array, also for size 0).
  void SetDataContent(unsigned long id, const char* data, long size, korlanAD::addata_t flags);
  unsigned long GetDataId() const { return mId; }
  korlanAD::addata_t GetDataFlags() const { return mFlags; }
  long GetDataContentSize() const { return mSize; }
  char* GetDataContent() const { return mData; }
  void SetDataFlags(korlanAD::addata_t flags) { mFlags = flags; }

 private:
  unsigned long mId = 0;
  korlanAD::addata_t mFlags = 0;
  long mSize = 0;
  char* mData = nullptr;
};

// Lookups move the array's cursor: never look up inside a walk of the same
// store.
class ADData : public ArrayOfPtrsTo<ADDataContent> {
 public:
  ADData() : ArrayOfPtrsTo<ADDataContent>(1) {}
  ~ADData() override = default;

  ADDataContent* GetADDataContentById(unsigned long id);
  long GetADDataSize(unsigned long id);  // -1 for none
  char* GetADData(unsigned long id);     // null for none
  // 1 when stored, 0 when an entry existed and replace was 0.
  uint8_t SetADData(unsigned long id, const char* data, long size, korlanAD::addata_t flags, uint8_t replace);
  uint8_t RemoveADData(unsigned long id);
  korlanAD::addata_t GetADDataFlags(unsigned long id);  // 2 for none
  uint8_t SetADDataFlags(unsigned long id, korlanAD::addata_t flags);
};

// The same store for objects made by the hundred thousand (a tree's items),
// most of which never get an entry: the store (a Store, an ADData with
// whatever else such objects seldom have) is made when first needed, so an
// object without any costs one word. The owner may keep a pointer of its
// own in that word (Aside) while there is no store, or another (Second)
// while it keeps no first one; the store, which then needs members `aside`
// and `second`, keeps them once made (and is made when both are kept). The
// owner's pointers have at least 4-byte alignment.
template <class Store = ADData>
class ADDataHolder {
 public:
  ADDataHolder() = default;
  ADDataHolder(const ADDataHolder&) = delete;
  ADDataHolder& operator=(const ADDataHolder&) = delete;
  ~ADDataHolder() { delete ExistingStore(); }

  ADDataContent* GetADDataContentById(unsigned long id) {
    Store* s = ExistingStore();
    return s ? s->GetADDataContentById(id) : nullptr;
  }
  long GetADDataSize(unsigned long id) {
    Store* s = ExistingStore();
    return s ? s->GetADDataSize(id) : -1;
  }
  char* GetADData(unsigned long id) {
    Store* s = ExistingStore();
    return s ? s->GetADData(id) : nullptr;
  }
  uint8_t SetADData(unsigned long id, const char* data, long size, korlanAD::addata_t flags, uint8_t replace) {
    return MadeStore().SetADData(id, data, size, flags, replace);
  }
  uint8_t RemoveADData(unsigned long id) {
    Store* s = ExistingStore();
    return s ? s->RemoveADData(id) : 0;
  }
  korlanAD::addata_t GetADDataFlags(unsigned long id) {
    Store* s = ExistingStore();
    return s ? s->GetADDataFlags(id) : 2;
  }
  uint8_t SetADDataFlags(unsigned long id, korlanAD::addata_t flags) {
    Store* s = ExistingStore();
    return s ? s->SetADDataFlags(id, flags) : 0;
  }

 protected:
  Store* ExistingStore() const {
    return (Word() & kTags) == kStored ? reinterpret_cast<Store*>(Word() & ~kTags) : nullptr;
  }
  Store& MadeStore() {
    if ((Word() & kTags) != kStored) {
      Store* s = new Store;
      if constexpr (requires { s->aside; }) {
        if (Word() & kSecond)
          s->second = reinterpret_cast<void*>(Word() & ~kTags);
        else
          s->aside = reinterpret_cast<void*>(Word());
      }
      SetWord(reinterpret_cast<uintptr_t>(s) | kStored);
    }
    return *ExistingStore();
  }
  void* Aside() const {
    if (Store* s = ExistingStore()) return s->aside;
    return Word() & kSecond ? nullptr : reinterpret_cast<void*>(Word());
  }
  void SetAside(void* p) {
    if (Store* s = ExistingStore())
      s->aside = p;
    else if (!(Word() & kSecond))
      SetWord(reinterpret_cast<uintptr_t>(p));
    else if (p)
      MadeStore().aside = p;
  }
  void* Second() const {
    if (Store* s = ExistingStore()) return s->second;
    return Word() & kSecond ? reinterpret_cast<void*>(Word() & ~kTags) : nullptr;
  }
  void SetSecond(void* p) {
    if (Store* s = ExistingStore())
      s->second = p;
    else if (!Word() || (Word() & kSecond))
      SetWord(p ? reinterpret_cast<uintptr_t>(p) | kSecond : 0);
    else if (p)
      MadeStore().second = p;
  }

 private:
  static constexpr uintptr_t kStored = 1, kSecond = 2, kTags = 3;
  // In two halves: an owner of 4-byte words only keeps its 4-byte
  // alignment (a tree's item is 36 bytes, not 40).
  uintptr_t Word() const {
    uintptr_t w;
    std::memcpy(&w, mWord, sizeof w);
    return w;
  }
  void SetWord(uintptr_t w) { std::memcpy(mWord, &w, sizeof w); }
  uint32_t mWord[sizeof(uintptr_t) / 4] = {};
};
