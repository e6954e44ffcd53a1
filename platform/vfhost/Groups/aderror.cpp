// The error group: registered message texts and the reports, kept for tests
// (Host::errorReports).
#include "carbonlite/MacMemory.h"
#include "vfhost/HostFn.h"

using vfhost::host;

VF_HOSTFN(aderror, 637)(int16_t number) {
  auto it = host().errorTexts().find(number);
  host().errorReports().push_back({number, it == host().errorTexts().end() ? std::string() : it->second});
  return 0;
}

VF_HOSTFN(aderror, 641)(uint8_t* text) {
  auto& texts = host().errorTexts();
  int16_t number = int16_t(30000 + int(texts.size()));
  texts[number] = std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  DisposePtr(reinterpret_cast<Ptr>(text));  // the block is the host's now; it keeps the text
  return number;
}
