#pragma once
// Inline members of ImfOp_HueSaturation: the readers the client compares to
// recognise a redone edit.

#include "ImfFilter1/ImfOp_HueSaturation.h"

inline int ImfOp_HueSaturation::hue() const noexcept { return hue_; }
inline int ImfOp_HueSaturation::saturation() const noexcept { return saturation_; }
inline int ImfOp_HueSaturation::lightness() const noexcept { return lightness_; }
