#include "carbonlite/AppleEvents.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"

namespace {

constexpr size_t kEntryHead = 12;  // keyword, type, size

struct Entry {
  size_t at = 0;  // of the entry's head
  DescType type = 0;
  uint32_t size = 0;
};

uint32_t Word(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The entry of `keyword` in an event's data; false when absent or the data
// is no event.
bool Find(const AppleEvent* e, AEKeyword keyword, Entry& out) {
  if (!e || e->descriptorType != typeAppleEvent || !e->dataHandle) return false;
  const char* b = *e->dataHandle;
  const size_t n = size_t(GetHandleSize(e->dataHandle));
  for (size_t at = 0; at + kEntryHead <= n;) {
    const uint32_t size = Word(b + at + 8);
    if (size > n - at - kEntryHead) return false;
    if (Word(b + at) == keyword) {
      out = {at, Word(b + at + 4), size};
      return true;
    }
    at += kEntryHead + size;
  }
  return false;
}

OSErr Typed(const Entry& p, DescType desired) {
  return desired == typeWildCard || desired == p.type ? OSErr(0) : errAECoercionFail;
}

}  // namespace

OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result) {
  if (!result) return -50;
  AEInitializeDesc(result);
  if (type == typeNull) return 0;
  if (size < 0 || (size && !data)) return -50;
  Handle h = NewHandle(size);
  if (!h) return -108;
  if (size) std::memcpy(*h, data, size_t(size));
  result->descriptorType = type;
  result->dataHandle = h;
  return 0;
}

OSErr AEDisposeDesc(AEDesc* desc) {
  if (!desc) return -50;
  if (desc->dataHandle) DisposeHandle(desc->dataHandle);
  AEInitializeDesc(desc);
  return 0;
}

void AEInitializeDesc(AEDesc* desc) {
  desc->descriptorType = typeNull;
  desc->dataHandle = nullptr;
}

Size AEGetDescDataSize(const AEDesc* desc) {
  return desc && desc->dataHandle ? GetHandleSize(desc->dataHandle) : 0;
}

OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize) {
  if (!desc || maximumSize < 0 || (maximumSize && !dataPtr)) return -50;
  const Size n = std::min(maximumSize, AEGetDescDataSize(desc));
  if (n) std::memcpy(dataPtr, *desc->dataHandle, size_t(n));
  return 0;
}

OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data, Size size) {
  if (!event || size < 0 || (size && !data)) return -50;
  if (event->descriptorType == typeNull && !event->dataHandle) {
    event->descriptorType = typeAppleEvent;
    event->dataHandle = NewHandle(0);
    if (!event->dataHandle) return -108;
  }
  if (event->descriptorType != typeAppleEvent || !event->dataHandle) return -50;
  Entry old;
  if (Find(event, keyword, old)) {
    // Out with the old entry, then append the new one.
    char* b = *event->dataHandle;
    const size_t n = size_t(GetHandleSize(event->dataHandle)), end = old.at + kEntryHead + old.size;
    std::memmove(b + old.at, b + end, n - end);
    SetHandleSize(event->dataHandle, Size(n - (end - old.at)));
  }
  const Size n = GetHandleSize(event->dataHandle);
  SetHandleSize(event->dataHandle, n + Size(kEntryHead) + size);
  if (MemError()) return -108;
  char* b = *event->dataHandle + n;
  const uint32_t head[3] = {keyword, type, uint32_t(size)};
  std::memcpy(b, head, kEntryHead);
  if (size) std::memcpy(b + kEntryHead, data, size_t(size));
  return 0;
}

OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desired, AEDesc* result) {
  if (!result) return -50;
  AEInitializeDesc(result);
  Entry p;
  if (!Find(event, keyword, p)) return errAEDescNotFound;
  if (OSErr e = Typed(p, desired)) return e;
  return AECreateDesc(p.type, *event->dataHandle + p.at + kEntryHead, Size(p.size), result);
}

OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desired, DescType* typeCode, void* dataPtr,
                    Size maximumSize, Size* actualSize) {
  if (maximumSize < 0 || (maximumSize && !dataPtr)) return -50;
  Entry p;
  if (!Find(event, keyword, p)) return errAEDescNotFound;
  if (OSErr e = Typed(p, desired)) return e;
  if (typeCode) *typeCode = p.type;
  if (actualSize) *actualSize = Size(p.size);
  const size_t n = std::min(size_t(maximumSize), size_t(p.size));
  if (n) std::memcpy(dataPtr, *event->dataHandle + p.at + kEntryHead, n);
  return 0;
}
