// Scope guards that switch the host's current document, current box or the
// current resource file and switch back on every way out; a reference to a
// box that survives changes of the host's box storage; an owned host
// file-information reference.
#pragma once

#include <cstdint>

#include "carbonlite/Quickdraw.h"

using FFileInfoRef = int32_t;

namespace Folian {

template <class T>
class BoxRef {
 public:
  explicit BoxRef(const T& box) { Set(box); }
  // A box of 0 gives the null reference.
  void Set(const T& box);
  bool IsNull() const { return mOwnerKey == -1 || mBoxKey == 0; }
  // The box the host finds for the keys; 0 for the null reference.
  T Get() const;

 private:
  int32_t mOwnerKey = -1;
  int32_t mBoxKey = 0;
};

template <>
void BoxRef<long>::Set(const long& box);
template <>
long BoxRef<long>::Get() const;

}  // namespace Folian

namespace Scope {

class PreserveBoxState {
 public:
  // -1 keeps the current box; another box becomes current for the scope.
  explicit PreserveBoxState(int32_t box);
  PreserveBoxState(const PreserveBoxState&) = delete;
  PreserveBoxState& operator=(const PreserveBoxState&) = delete;
  ~PreserveBoxState();

 private:
  Folian::BoxRef<long>* mBox;
};

class PreserveDocState {
 public:
  // -1 keeps the current document; another number becomes current for the
  // scope (and the previous one current again after it).
  explicit PreserveDocState(int16_t docNumber);
  PreserveDocState(const PreserveDocState&) = delete;
  PreserveDocState& operator=(const PreserveDocState&) = delete;
  ~PreserveDocState();

 private:
  GrafPtr mPort = nullptr;
  int16_t mDoc = -1;
  bool mChanged = false;
  PreserveBoxState mBoxState;
};

}  // namespace Scope

class SetResourceFile {
 public:
  explicit SetResourceFile(int16_t refNum);
  SetResourceFile(const SetResourceFile&) = delete;
  SetResourceFile& operator=(const SetResourceFile&) = delete;
  ~SetResourceFile();

 private:
  int16_t mOld;
};

class AutoFFileInfoRef {
 public:
  AutoFFileInfoRef();
  AutoFFileInfoRef(int16_t vRefNum, int32_t dirID, const uint8_t* name, int32_t value, uint8_t flag1,
                   uint8_t flag2);
  AutoFFileInfoRef(const AutoFFileInfoRef&) = delete;
  AutoFFileInfoRef& operator=(const AutoFFileInfoRef&) = delete;
  ~AutoFFileInfoRef();
  operator FFileInfoRef() const { return mRef; }

 private:
  FFileInfoRef mRef = 0;
};
