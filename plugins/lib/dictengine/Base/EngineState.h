// Internals shared by the base layer's sources.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dict::detail {

// calloc, or nullptr while the tests make allocations fail.
void* Allocate(size_t size);
extern int failAfter;
extern int failCount;

// Resolves the last component of path without regard to letter case when
// its exact form is missing (the platform's volumes compared names that
// way). path has room for kExwordSize bytes.
void ResolveCase(char* path);

// Drops the exception block kept from file h (closed or written).
void ForgetBlock(int h);

// Initial values of each source's variables.
void ResetFiles();
void ResetCode();
void ResetExceptions();
void ResetSettings();
void ResetTables();
void ResetFrames();

// Points acod, ctab and ftab back at the module's own empty tables (no
// language is current).
void DefaultCodeTables();

// Sets tad from the markers 0x0E 0x0E t 0x0E in n table bytes.
void ScanMarkers(unsigned char* bytes, int32_t n);

}  // namespace dict::detail
