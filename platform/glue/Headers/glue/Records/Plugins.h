// The host's plug-in list (adaddendix 2537). It holds a pointer, so it keeps
// natural alignment; names, order and widths otherwise follow the host's
// 76-byte entry.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry 0 is the host's own; entry k is the plug-in whose reference
// (adaddendix 2516) is k. The entry after the last has a null name.
struct adpluginentry {
  uint8_t host0[10];
  uint8_t flags;  // 0x01: the plug-in runs (accepted at activation, or a host-side fake)
  uint8_t host11;
  const unsigned char* name;  // length-prefixed
  uint8_t host16[60];
};
static_assert(offsetof(adpluginentry, flags) == 10);
static_assert(offsetof(adpluginentry, name) == (sizeof(void*) == 4 ? 12 : 16));
