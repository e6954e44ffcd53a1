// Gestalt over a table the host fills.
#pragma once

#include "carbonlite/MacTypes.h"

// gestaltUndefSelectorErr for a selector the table lacks; paramErr, with the
// response left alone, for a selector that holds an address (a 32-bit word
// cannot hold it here: read it with cl::GestaltPointer).
CL_API OSErr Gestalt(OSType selector, int32_t* response);

namespace cl {
CL_API void SetGestaltValue(OSType selector, int32_t value);
// A selector whose value is an address (a function the caller calls).
CL_API void SetGestaltPointer(OSType selector, void* value);
// The value of any selector as a pointer-sized word: an address as set, a
// 32-bit value as the unsigned word it is on a 32-bit machine.
CL_API OSErr GestaltPointer(OSType selector, void** response);
CL_API void RemoveGestaltValue(OSType selector);
}  // namespace cl
