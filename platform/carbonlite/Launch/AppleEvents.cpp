/*
 * Builds and reads Apple events and descriptor lists as flat byte runs in Memory Manager handles,
 * and delivers events to handlers registered within the process. An event is a run of entries
 * (keyword, type, size, data), a list the same without the keyword, and lookups walk the run from
 * its start. AECreateAppleEvent stores the attributes as ordinary entries, and AESend reads the
 * address entry back to pick the handler, which SetAppleEventHandler must have registered by then.
 * The handler table, text coercions, return ID counter and idle count are shared by all callers
 * without a lock.
 */
#include "carbonlite/AppleEvents.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Processes.h"

namespace {

// The fields are in the machine's own byte order and data is not padded: entries with 4 and 2
// bytes of data start at 0 and 16, and the run ends at 30.
constexpr size_t kEntryHead = 12;  // keyword, type, size

struct Entry {
  size_t at = 0;  // of the entry's head
  DescType type = 0;
  uint32_t size = 0;
};

// Copies the bytes instead of casting the pointer, because odd-sized data leaves the heads after
// it unaligned.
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
    // The loop condition keeps this subtraction from wrapping, where adding size to at first could
    // overflow. An entry that claims more than the remaining bytes ends the search as not found.
    if (size > n - at - kEntryHead) return false;
    if (Word(b + at) == keyword) {
      out = {at, Word(b + at + 4), size};
      return true;
    }
    at += kEntryHead + size;
  }
  return false;
}

// The size a fixed-size type must have, or -1.
Size FixedSize(DescType type) {
  switch (type) {
    case typeFixedValue:
    case typeType:
    case typeEnumerated: return 4;
    case typeFixedRectangle: return 16;
    case typeBoolean: return 1;
    // No size rule: AECreateDesc then takes any length, zero included.
    default: return -1;
  }
}

// Types that typeChar data may be requested as. The set is built on first use, so code running
// during static initialisation can already call this.
std::set<DescType>& TextCoercions() {
  static std::set<DescType> types;
  return types;
}

// Decides whether stored data may be handed out as `desired`. A text coercion only grants
// permission: the callers still deliver the stored bytes unchanged and report typeChar as their
// type.
OSErr Typed(const Entry& p, DescType desired) {
  if (desired == typeWildCard || desired == p.type) return 0;
  return p.type == typeChar && TextCoercions().count(desired) ? OSErr(0) : errAECoercionFail;
}

}  // namespace

// Copies the data into a new handle that the caller frees with AEDisposeDesc. The result is reset
// first, so a failure leaves a null descriptor; typeNull succeeds without a handle and ignores
// data and size.
OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result) {
  if (!result) return -50;
  AEInitializeDesc(result);
  if (type == typeNull) return 0;
  if (size < 0 || (size && !data)) return -50;
  if (FixedSize(type) >= 0 && size != FixedSize(type)) return -50;
  Handle h = NewHandle(size);
  if (!h) return -108;
  if (size) std::memcpy(*h, data, size_t(size));
  result->descriptorType = type;
  result->dataHandle = h;
  return 0;
}

// Resetting the descriptor drops the freed handle, so disposing of it a second time does nothing
// and returns 0.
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

// Copies at most maximumSize bytes and still returns 0 when the data is longer; AEGetDescDataSize
// gives the full length.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize) {
  if (!desc || maximumSize < 0 || (maximumSize && !dataPtr)) return -50;
  const Size n = std::min(maximumSize, AEGetDescDataSize(desc));
  if (n) std::memcpy(dataPtr, *desc->dataHandle, size_t(n));
  return 0;
}

// Adds a parameter, replacing one with the same keyword, so that an event holds at most one entry
// per keyword. A null descriptor becomes an empty event here, which is how AECreateAppleEvent
// starts one.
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
    // With entries at 0 (4 data bytes) and 16 (2 data bytes), replacing the first moves the last
    // 14 bytes to 0 and shrinks the handle to 14; the new entry then goes in at 14. A replaced
    // parameter thus moves to the end.
    const size_t n = size_t(GetHandleSize(event->dataHandle)), end = old.at + kEntryHead + old.size;
    std::memmove(b + old.at, b + end, n - end);
    SetHandleSize(event->dataHandle, Size(n - (end - old.at)));
  }
  const Size n = GetHandleSize(event->dataHandle);
  SetHandleSize(event->dataHandle, n + Size(kEntryHead) + size);
  if (MemError()) return -108;
  // Dereferenced again only after the resize, because growing a handle may move its block.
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
  // The copy keeps the stored type, which differs from `desired` after a wildcard or a text
  // coercion.
  return AECreateDesc(p.type, *event->dataHandle + p.at + kEntryHead, Size(p.size), result);
}

// Copies a parameter into the caller's buffer, cut to maximumSize without an error. A maximumSize
// of 0 with a null dataPtr just asks for type and size.
OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desired, DescType* typeCode, void* dataPtr,
                    Size maximumSize, Size* actualSize) {
  if (maximumSize < 0 || (maximumSize && !dataPtr)) return -50;
  Entry p;
  if (!Find(event, keyword, p)) return errAEDescNotFound;
  if (OSErr e = Typed(p, desired)) return e;
  if (typeCode) *typeCode = p.type;
  // This is the stored size, not the copied one: 10 bytes read into a buffer of 4 copy 4 and
  // report 10, which is how a caller notices the cut.
  if (actualSize) *actualSize = Size(p.size);
  const size_t n = std::min(size_t(maximumSize), size_t(p.size));
  if (n) std::memcpy(dataPtr, *event->dataHandle + p.at + kEntryHead, n);
  return 0;
}

// Converts between type and enumerated codes and from enumerated to Boolean; other changes of type
// fail, and the text coercions are not consulted. The result must be a different descriptor from
// the source, since it is cleared before the source is read.
OSErr AECoerceDesc(const AEDesc* desc, DescType desired, AEDesc* result) {
  if (!desc || !result) return -50;
  AEInitializeDesc(result);
  const Size size = desc->dataHandle ? GetHandleSize(desc->dataHandle) : 0;
  const char* data = desc->dataHandle ? *desc->dataHandle : nullptr;
  const DescType from = desc->descriptorType;
  if (desired == from || desired == typeWildCard) return AECreateDesc(from, data, size, result);
  const bool codes = (from == typeType && desired == typeEnumerated) || (from == typeEnumerated && desired == typeType);
  if (codes && size == 4) return AECreateDesc(desired, data, size, result);
  if (from == typeEnumerated && desired == typeBoolean && size == 4) {
    const uint32_t code = Word(data);
    // Only these two codes have a truth value, so another code fails instead of counting as false.
    if (code != FourCC("true") && code != FourCC("fals")) return errAECoercionFail;
    const uint8_t truth = code == FourCC("true") ? 1 : 0;
    return AECreateDesc(typeBoolean, &truth, 1, result);
  }
  return errAECoercionFail;
}

namespace {

// List items carry no keyword, so the size sits at offset 4 here and not at 8 as in an event
// entry.
constexpr size_t kItemHead = 8;  // type, size

struct Item {
  size_t at = 0;
  DescType type = 0;
  uint32_t size = 0;
};

// The items of a list, bounded by its data.
std::vector<Item> Items(const AEDescList* list) {
  std::vector<Item> out;
  if (!list || list->descriptorType != typeAEList || !list->dataHandle) return out;
  const char* b = *list->dataHandle;
  const size_t n = size_t(GetHandleSize(list->dataHandle));
  for (size_t at = 0; at + kItemHead <= n;) {
    const uint32_t size = Word(b + at + 4);
    // A damaged item ends the list at this point; the items before it still count.
    if (size > n - at - kItemHead) break;
    out.push_back({at, Word(b + at), size});
    at += kItemHead + size;
  }
  return out;
}

struct Target {
  AEEventHandlerProcPtr handler;
  void* refCon;
};

// Keyed by the low half of the process serial number. AESend therefore requires the high half to
// be 0 before it uses a match.
std::map<uint32_t, Target>& Handlers() {
  static std::map<uint32_t, Target> handlers;
  return handlers;
}

int gIdleCalls = 0;
int16_t gNextReturnID = 1;

}  // namespace

// Makes an empty list, which has a zero-length handle, as AEPutPtr refuses a list without one.
// Records are refused, and the factoring arguments are ignored.
OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* result) {
  if (!result) return -50;
  AEInitializeDesc(result);
  if (isRecord) return -50;
  result->dataHandle = NewHandle(0);
  if (!result->dataHandle) return -108;
  result->descriptorType = typeAEList;
  return 0;
}

OSErr AECountItems(const AEDescList* list, int32_t* count) {
  if (!list || !count || list->descriptorType != typeAEList) return errAEWrongDataType;
  *count = int32_t(Items(list).size());
  return 0;
}

// Stores an item at a 1-based index: 0 or count + 1 appends, an existing index replaces that item,
// and anything else is errAEIllegalIndex.
OSErr AEPutPtr(AEDescList* list, int32_t index, DescType type, const void* data, Size size) {
  if (!list || list->descriptorType != typeAEList || !list->dataHandle) return errAEWrongDataType;
  if (size < 0 || (size && !data)) return -50;
  const std::vector<Item> items = Items(list);
  if (index < 0 || size_t(index) > items.size() + 1) return errAEIllegalIndex;
  if (index == 0) index = int32_t(items.size()) + 1;
  // The new contents are put together in a copy and written back only once the resize has
  // succeeded.
  std::vector<char> bytes(*list->dataHandle, *list->dataHandle + GetHandleSize(list->dataHandle));
  size_t at = bytes.size(), end = at;
  if (size_t(index) <= items.size()) {
    at = items[size_t(index) - 1].at;
    end = at + kItemHead + items[size_t(index) - 1].size;
  }
  std::vector<char> item(kItemHead + size_t(size));
  const uint32_t head[2] = {type, uint32_t(size)};
  std::memcpy(item.data(), head, kItemHead);
  if (size) std::memcpy(item.data() + kItemHead, data, size_t(size));
  // With items of 4 and 2 data bytes (22 in all), putting 1 byte at index 1 erases bytes 0 to 11
  // and inserts 9, giving 19. When appending, at equals end and nothing is erased.
  bytes.erase(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(end));
  bytes.insert(bytes.begin() + ptrdiff_t(at), item.begin(), item.end());
  SetHandleSize(list->dataHandle, Size(bytes.size()));
  if (MemError()) return -108;
  std::memcpy(*list->dataHandle, bytes.data(), bytes.size());
  return 0;
}

OSErr AEPutDesc(AEDescList* list, int32_t index, const AEDesc* desc) {
  if (!desc) return -50;
  const Size n = AEGetDescDataSize(desc);
  return AEPutPtr(list, index, desc->descriptorType, n ? *desc->dataHandle : nullptr, n);
}

OSErr AEGetNthPtr(const AEDescList* list, int32_t index, DescType desired, AEKeyword* keyword, DescType* typeCode,
                  void* dataPtr, Size maximumSize, Size* actualSize) {
  if (!list || list->descriptorType != typeAEList) return errAEWrongDataType;
  if (maximumSize < 0 || (maximumSize && !dataPtr)) return -50;
  const std::vector<Item> items = Items(list);
  if (index < 1 || size_t(index) > items.size()) return errAEIllegalIndex;
  const Item& it = items[size_t(index) - 1];
  // Typed looks only at the type, so the item is passed as an entry with a dummy offset.
  if (OSErr e = Typed({0, it.type, it.size}, desired)) return e;
  if (keyword) *keyword = 0;
  if (typeCode) *typeCode = it.type;
  if (actualSize) *actualSize = Size(it.size);
  const size_t n = std::min(size_t(maximumSize), size_t(it.size));
  if (n) std::memcpy(dataPtr, *list->dataHandle + it.at + kItemHead, n);
  return 0;
}

OSErr AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc) {
  if (!desc) return -50;
  const Size n = AEGetDescDataSize(desc);
  return AEPutParamPtr(event, keyword, desc->descriptorType, n ? *desc->dataHandle : nullptr, n);
}

// Builds an event from its five attributes. On failure the partly built event is disposed of and
// the result is a null descriptor.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result) {
  if (!result || !target) return -50;
  AEInitializeDesc(result);
  if (returnID == kAutoGenerateReturnID) {
    returnID = gNextReturnID;
    // Generated IDs run from 1 to 0x7FFF and start over at 1, so they are never 0 or negative.
    gNextReturnID = gNextReturnID == 0x7FFF ? 1 : int16_t(gNextReturnID + 1);
  }
  OSErr e = AEPutParamPtr(result, keyEventClassAttr, typeType, &eventClass, 4);
  if (!e) e = AEPutParamPtr(result, keyEventIDAttr, typeType, &eventID, 4);
  if (!e) e = AEPutParamDesc(result, keyAddressAttr, target);
  if (!e) e = AEPutParamPtr(result, keyReturnIDAttr, typeSInt16, &returnID, 2);
  if (!e) e = AEPutParamPtr(result, keyTransactionIDAttr, typeSInt32, &transactionID, 4);
  if (e) AEDisposeDesc(result);
  return e;
}

// Attributes share one entry list with the parameters, so reading them is the same lookup.
OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desired, DescType* typeCode,
                        void* dataPtr, Size maximumSize, Size* actualSize) {
  return AEGetParamPtr(event, keyword, desired, typeCode, dataPtr, maximumSize, actualSize);
}

// Calls the target's handler directly, before returning. The timeout and priority are ignored, and
// a handler's error reaches the sender only through the reply.
OSErr AESend(const AppleEvent* event, AppleEvent* reply, AESendMode sendMode, AESendPriority, int32_t,
             AEIdleProcPtr idleProc, void*) {
  if (reply) AEInitializeDesc(reply);
  ProcessSerialNumber psn{};
  Size n = 0;
  DescType type = 0;
  if (AEGetParamPtr(event, keyAddressAttr, typeWildCard, &type, &psn, sizeof psn, &n) || type != typeProcessSerialNumber ||
      n != Size(sizeof psn))
    return -50;
  ProcessInfoRec info{};
  info.processInfoLength = sizeof info;
  if (GetProcessInformation(&psn, &info)) return procNotFound;
  // A running process without a handler gives connectionInvalid, where one that does not exist
  // gave procNotFound above.
  const auto h = Handlers().find(psn.lowLongOfPSN);
  if (psn.highLongOfPSN != 0 || h == Handlers().end()) return connectionInvalid;
  const bool wait = (sendMode & 0x3) == kAEWaitReply;
  if (wait && !reply) return -50;
  AppleEvent answer;
  AEInitializeDesc(&answer);
  if (wait) {
    // The idle procedure runs once, with a null event, before the handler starts.
    if (idleProc) {
      ++gIdleCalls;
      int32_t sleep = 0;
      OpaqueRgnHandle* region = nullptr;
      idleProc(nullptr, &sleep, &region);
    }
    answer.dataHandle = NewHandle(0);
    if (!answer.dataHandle) return -108;
    answer.descriptorType = typeAppleEvent;
  }
  const OSErr handled = h->second.handler(event, wait ? &answer : nullptr, h->second.refCon);
  // Without a wait the handler's result is dropped, and a reply passed in stays a null descriptor.
  if (!wait) return 0;
  if (handled) {
    Entry e;
    // An error number the handler put in the reply itself takes precedence over its return value.
    if (!Find(&answer, keyErrorNumber, e)) AEPutParamPtr(&answer, keyErrorNumber, typeSInt16, &handled, 2);
  }
  *reply = answer;
  return 0;
}

namespace cl {
// A null handler removes the registration; a second handler for the same process replaces the
// first.
void SetAppleEventHandler(const ProcessSerialNumber& target, AEEventHandlerProcPtr handler, void* refCon) {
  if (handler)
    Handlers()[target.lowLongOfPSN] = {handler, refCon};
  else
    Handlers().erase(target.lowLongOfPSN);
}
}  // namespace cl

namespace cl::test {
void SetTextCoercion(DescType type, bool on) {
  if (on)
    TextCoercions().insert(type);
  else
    TextCoercions().erase(type);
}
int IdleCalls() { return gIdleCalls; }
}  // namespace cl::test
