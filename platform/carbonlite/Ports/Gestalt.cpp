#include "carbonlite/Gestalt.h"

#include <map>

namespace {
std::map<OSType, int32_t>& Table() {
  static std::map<OSType, int32_t> table;
  return table;
}
}  // namespace

OSErr Gestalt(OSType selector, int32_t* response) {
  auto it = Table().find(selector);
  if (it == Table().end()) return gestaltUndefSelectorErr;
  if (response) *response = it->second;
  return noErr;
}

namespace cl {
void SetGestaltValue(OSType selector, int32_t value) { Table()[selector] = value; }
void RemoveGestaltValue(OSType selector) { Table().erase(selector); }
}  // namespace cl
