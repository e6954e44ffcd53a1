// The records of a document's font list. The list itself is a handle: a
// 16-bit entry count, then per entry, packed, the int16 font number, an
// int16 host value and two length-prefixed names. 767 unpacks an entry into
// a fontlistentry and 768 packs one; the details 768 takes go to the
// document's second font-usage handle (772).
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 2)

// An entry as 767 reads it and 768 appends it (516 bytes).
struct fontlistentry {
  int16_t number;  // negative: a font the document names and the system lacks
  uint8_t flag;    // the entry's host value (0 in entries a filter builds)
  unsigned char name[256];     // length-prefixed
  unsigned char altname[256];  // length-prefixed; the name again in entries a filter builds
};

// The details 768 takes with an entry (782 bytes).
struct fontlistdetail {
  int16_t number;
  int32_t host2[2];        // 0
  uint8_t flags[4];        // 1 each in details a filter builds
  unsigned char names[3][256];  // length-prefixed, empty in details a filter builds
};

#pragma pack(pop)

static_assert(sizeof(fontlistentry) == 516 && offsetof(fontlistentry, name) == 3);
static_assert(offsetof(fontlistentry, altname) == 259);
static_assert(sizeof(fontlistdetail) == 782 && offsetof(fontlistdetail, flags) == 10);
static_assert(offsetof(fontlistdetail, names) == 14);
