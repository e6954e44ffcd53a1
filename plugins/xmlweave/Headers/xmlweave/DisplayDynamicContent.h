// Linked text drawn in the highlight colours in layout windows.
#pragma once

#include <cstdint>

#include "xmlweave/CBList.h"

class DisplayDynamicContent final : public TextScreenColor {
 public:
  DisplayDynamicContent();
  ~DisplayDynamicContent();
  DisplayDynamicContent(const DisplayDynamicContent&) = delete;
  DisplayDynamicContent& operator=(const DisplayDynamicContent&) = delete;

  // The colour of one character of a box while highlighting is on.
  int32_t ADTextScreenColor(textscreencolorrec* record) override;
  // Has the front layout drawn again in the current colours.
  static void RedrawVfd();

  static DisplayDynamicContent* thisOne;
};
