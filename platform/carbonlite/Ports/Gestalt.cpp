/*
 * Answers selector queries from a table that SetGestaltValue and SetGestaltPointer fill; setting a
 * selector again replaces its entry, whichever kind it was.
 */
#include "carbonlite/Gestalt.h"

#include <cstdint>
#include <map>

namespace {
struct Entry {
  bool address;
  int32_t value;
  void* pointer;
};

std::map<OSType, Entry>& Table() {
  static std::map<OSType, Entry> table;
  return table;
}
}  // namespace

OSErr Gestalt(OSType selector, int32_t* response) {
  auto it = Table().find(selector);
  if (it == Table().end()) return gestaltUndefSelectorErr;
  // A pointer may not fit in 32 bits, so it is refused here and has to be read through
  // GestaltPointer.
  if (it->second.address) return paramErr;
  if (response) *response = it->second.value;
  return noErr;
}

namespace cl {
void SetGestaltValue(OSType selector, int32_t value) { Table()[selector] = {false, value, nullptr}; }
void SetGestaltPointer(OSType selector, void* value) { Table()[selector] = {true, 0, value}; }

OSErr GestaltPointer(OSType selector, void** response) {
  auto it = Table().find(selector);
  if (it == Table().end()) return gestaltUndefSelectorErr;
  // An integer entry is widened without its sign: -1 becomes 0xFFFFFFFF, not an all-ones 64-bit
  // pointer. A null response still tells whether the selector exists.
  if (response)
    *response = it->second.address ? it->second.pointer
                                   : reinterpret_cast<void*>(uintptr_t(uint32_t(it->second.value)));
  return noErr;
}

void RemoveGestaltValue(OSType selector) { Table().erase(selector); }
}  // namespace cl
