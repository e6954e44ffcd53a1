// The memory group.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "vfhost/HostFn.h"

VF_HOSTFN(admemory, 1026)(Handle src, Handle dst) {
  if (!src || !*src || !dst) return int32_t(nilHandleErr);
  Size n = GetHandleSize(src);
  SetHandleSize(dst, n);
  if (OSErr e = MemError()) return int32_t(e);
  std::memcpy(*dst, *src, size_t(n));
  return 0;
}

VF_HOSTFN(admemory, 1027)(const void* a, const void* b, int32_t length) {
  auto* x = static_cast<const uint8_t*>(a);
  auto* y = static_cast<const uint8_t*>(b);
  for (int32_t i = 0; i < length; ++i)
    if (x[i] != y[i]) return int16_t(x[i] < y[i] ? -1 : 1);
  return int16_t(0);
}

VF_HOSTFN(admemory, 1028)(void* block, int32_t length) {
  if (block && length > 0) std::memset(block, 0, size_t(length));
  return 0;
}
