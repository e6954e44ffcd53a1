// A hidden-marker range: opening offset, closing offset (-1 while open) and
// the XML item id.
#pragma once

#include <cstdint>

class styleEntry {
 public:
  styleEntry(int32_t open, int32_t id) : mOpen(open), mClose(-1), mId(id) {}
  int32_t Open() const { return mOpen; }
  int32_t Close() const { return mClose; }
  void Close(int32_t offset) { mClose = offset; }
  int32_t XMLid() const { return mId; }

 private:
  int32_t mOpen, mClose, mId;
};
