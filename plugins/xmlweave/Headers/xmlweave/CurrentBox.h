// A scoped switch of the current layout and box, restored on destruction.
#pragma once

#include <cstdint>

#include "carbonlite/Quickdraw.h"

class CurrentBox {
 public:
  CurrentBox(short layout, long box);
  ~CurrentBox();
  CurrentBox(const CurrentBox&) = delete;
  CurrentBox& operator=(const CurrentBox&) = delete;
  // Sets the current box; answers the previous one.
  static long SetBoxCur(long box);

 private:
  short mOldLayout = -1;
  long mOldBox = -1;  // -1: unchanged
  GrafPtr mPort = nullptr;
};
