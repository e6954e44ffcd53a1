// The container format of carbonlite's resource files (big-endian):
//
//   0  "CLRS"
//   4  version 1 (16-bit)
//   6  attributes 0 (16-bit)
//   8  count N (32-bit)
//  12  name-area offset (32-bit)
//  16  data-area offset (32-bit)
//  20  N entries of 20 bytes, sorted by (type, id):
//        type (32-bit), id (signed 16-bit), attributes (16-bit: 0x20
//        purgeable, 0x10 locked, 0x08 protected, 0x04 preload), name offset
//        (signed 32-bit into the name area, -1 for none), data offset
//        (32-bit into the data area), data length (32-bit)
//  names: length-byte strings; data: each resource's data at an even offset.
//
// A file that is short, names another format or whose offsets leave it is
// refused whole (the Resource Manager answers mapReadErr).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "carbonlite/MacTypes.h"

namespace cl::rsrc {

enum : uint16_t {
  kPurgeable = 0x20,
  kLocked = 0x10,
  kProtected = 0x08,
  kPreload = 0x04,
  kStoredAttributes = 0x3C,
};

struct Item {
  ResType type = 0;
  int16_t id = 0;
  uint16_t attributes = 0;
  bool hasName = false;
  std::string name;  // Mac Roman, at most 255 bytes
  std::string data;
};

// Items in any order; duplicates of (type, id) are the caller's fault and
// make a file that Decode refuses.
CL_API std::string Encode(std::vector<Item> items);
// False for a malformed file; items come out sorted by (type, id).
CL_API bool Decode(std::string_view file, std::vector<Item>& items);

// Where an item's data lie in its file.
struct Span {
  uint64_t at = 0, size = 0;
};
// How many of a file's first bytes DecodeMap needs (the header, the entries
// and the names), from at least its first 20 and its size.
CL_API uint64_t MapBytes(std::string_view head, uint64_t fileSize);
// As Decode, from the file's first bytes (MapBytes of them, or the whole
// file when names lie past them) and its size: the items without their
// data, and spans[i] where item i's data lie.
CL_API bool DecodeMap(std::string_view head, uint64_t fileSize, std::vector<Item>& items, std::vector<Span>& spans);

}  // namespace cl::rsrc
