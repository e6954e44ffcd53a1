// The highlighting of linked text in layout windows: the workspace list
// owns the one instance.
#pragma once

#include "xmlweave/CBList.h"

class DisplayDynamicContent final : public TextScreenColor {
 public:
  DisplayDynamicContent() { thisOne = this; }
  ~DisplayDynamicContent() {
    if (thisOne == this) thisOne = nullptr;
  }
  // Linked text keeps the layout's colours until highlighting is built.
  int32_t ADTextScreenColor(textscreencolorrec*) override { return 0; }
  static inline DisplayDynamicContent* thisOne = nullptr;
};
