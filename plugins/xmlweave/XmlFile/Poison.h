// Blocks a pool of the plug-in's own gives back are poisoned under
// AddressSanitizer, so that a use after the give-back still shows.
#pragma once

// A range mapped outside the heap whose objects hold the only pointers to
// heap blocks (names kept among the tree's nodes) is scanned by the leak
// checker as the heap is.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define XW_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define XW_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#define XW_LEAK_ROOT(p, n) __lsan_register_root_region(p, n)
#else
#define XW_POISON(p, n) ((void)(p), (void)(n))
#define XW_UNPOISON(p, n) ((void)(p), (void)(n))
#define XW_LEAK_ROOT(p, n) ((void)(p), (void)(n))
#endif
