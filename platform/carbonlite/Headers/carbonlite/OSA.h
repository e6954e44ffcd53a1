// The Open Scripting Architecture as far as one script form: the default
// AppleScript component compiles exactly
//   ignoring application responses
//   open location "<address>"
//   end ignoring
// and runs it by opening the address with cl::OpenURL. Any other text does
// not compile (-1753, with an error message).
#pragma once

#include "carbonlite/AppleEvents.h"

using ComponentInstance = struct ComponentInstanceRecord*;
using OSAID = uint32_t;

inline constexpr OSType kOSAComponentType = FourCC("osa ");
inline constexpr OSType kAppleScriptSubtype = FourCC("ascr");
inline constexpr OSAID kOSANullScript = 0;
inline constexpr OSAID kOSANullMode = 0;
inline constexpr OSErr errOSAScriptError = -1753;
inline constexpr OSType kOSAErrorMessage = FourCC("errs");

// Null for any other type and subtype, or when the component is absent.
CL_API ComponentInstance OpenDefaultComponent(OSType type, OSType subtype);
CL_API OSErr CloseComponent(ComponentInstance instance);
CL_API OSErr OSACompile(ComponentInstance instance, const AEDesc* source, int32_t mode, OSAID* script);
CL_API OSErr OSAExecute(ComponentInstance instance, OSAID script, OSAID context, int32_t mode, OSAID* result);
// The last error's message ('errs') as 'TEXT'.
CL_API OSErr OSAScriptError(ComponentInstance instance, OSType selector, DescType type, AEDesc* result);
CL_API OSErr OSADisplay(ComponentInstance instance, OSAID value, DescType type, int32_t mode, AEDesc* result);
CL_API OSErr OSADispose(ComponentInstance instance, OSAID id);

namespace cl::test {
// Makes the AppleScript component present (the default) or absent.
CL_API void SetScriptingComponent(bool present);
// Components opened and not yet closed.
CL_API int OpenComponents();
}  // namespace cl::test
