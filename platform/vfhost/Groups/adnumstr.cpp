// The number and string group: length-byte and zero-terminated strings.
#include <algorithm>
#include <cstring>

#include "vfhost/HostFn.h"

VF_HOSTFN(adnumstr, 1091)(const uint8_t* a, const uint8_t* b) {
  return uint8_t(a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0);
}

VF_HOSTFN(adnumstr, 1093)(uint8_t* dst, const uint8_t* src) {
  std::memmove(dst, src, size_t(src[0]) + 1);
  return 0;
}

VF_HOSTFN(adnumstr, 1105)(char* dst, const char* src) {
  std::memmove(dst, src, std::strlen(src) + 1);
  return 0;
}

VF_HOSTFN(adnumstr, 1106)(const char* s) { return int32_t(std::strlen(s)); }

VF_HOSTFN(adnumstr, 1111)(const uint8_t* a, const uint8_t* b) {
  int c = std::memcmp(a + 1, b + 1, std::min(a[0], b[0]));
  if (c == 0) c = int(a[0]) - int(b[0]);
  return int16_t(c < 0 ? -1 : c > 0 ? 1 : 0);
}
