// Blocks a pool of the plug-in's own gives back are poisoned under
// AddressSanitizer, so that a use after the give-back still shows.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define XW_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define XW_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define XW_POISON(p, n) ((void)(p), (void)(n))
#define XW_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
