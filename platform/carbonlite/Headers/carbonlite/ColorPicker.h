// The standard colour picker. There is no screen: tests script the answers
// (cl::test::ScriptColor), one per call, in order; an unscripted call is
// cancelled.
#pragma once

#include "carbonlite/MacTypes.h"
#include <string>
#include <vector>

#include "carbonlite/Quickdraw.h"

// True with *out set when the user confirms; the prompt and the place are
// recorded for tests.
CL_API Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* in, RGBColor* out);

namespace cl::test {
// The next GetColor confirms with colour (or cancels).
CL_API void ScriptColor(bool confirm, RGBColor colour);
// The prompts of the GetColor calls so far (Mac Roman).
CL_API const std::vector<std::string>& ColorPrompts();
CL_API void ResetColorPicker();
}  // namespace cl::test
