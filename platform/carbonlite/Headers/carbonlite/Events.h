// Event Manager: the mouse. There is no pointer device: tests place the
// mouse and its button (cl::test::SetMouse); at first it is up at 0, 0.
#pragma once

#include "carbonlite/MacTypes.h"

// The mouse position in the current port's coordinates.
CL_API void GetMouse(Point* pt);
CL_API Boolean Button();

namespace cl::test {
// The mouse at a global position, its button down or up.
CL_API void SetMouse(Point global, bool down);
}  // namespace cl::test
