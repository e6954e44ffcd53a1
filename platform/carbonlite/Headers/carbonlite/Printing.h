// The Printing Manager as far as a plug-in prepares a job for the host:
// sessions, page formats and print settings (reference-counted objects
// released with PMRelease), their validation, and the job's destination.
// The destination is kept in the session and in the print settings, where
// the host that prints them reads it back (cl::PMDestinationOf).
// PMSessionSetDestination is also what a plug-in finds by name in the
// bundle of the system's printing framework (our own library).
#pragma once

#include <string>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/MacTypes.h"

using PMObject = const void*;
using PMPrintSession = struct OpaquePMPrintSession*;
using PMPageFormat = struct OpaquePMPageFormat*;
using PMPrintSettings = struct OpaquePMPrintSettings*;
using PMDestinationType = uint16_t;

inline constexpr PMDestinationType kPMDestinationPrinter = 1;
inline constexpr PMDestinationType kPMDestinationFile = 2;
inline constexpr OSStatus kPMInvalidParameter = paramErr;
inline constexpr OSStatus kPMInvalidObject = -30879;

// C names: a plug-in finds them in the framework's bundle by name.
extern "C" {
CL_API OSStatus PMCreateSession(PMPrintSession* session);
CL_API OSStatus PMCreatePageFormat(PMPageFormat* format);
CL_API OSStatus PMCreatePrintSettings(PMPrintSettings* settings);
CL_API OSStatus PMSessionValidatePageFormat(PMPrintSession session, PMPageFormat format, Boolean* changed);
CL_API OSStatus PMSessionValidatePrintSettings(PMPrintSession session, PMPrintSettings settings, Boolean* changed);
CL_API OSStatus PMRetain(PMObject object);
CL_API OSStatus PMRelease(PMObject object);
// The format (a MIME type) and the URL are copied.
CL_API OSStatus PMSessionSetDestination(PMPrintSession session, PMPrintSettings settings,
                                        PMDestinationType type, CFStringRef format, CFURLRef location);
}

namespace cl {
struct PMDestination {
  PMDestinationType type = kPMDestinationPrinter;
  std::string format;  // UTF-8
  std::string path;    // POSIX; empty for a printer
};
// What the settings were directed to; false for an object that is no
// print settings.
CL_API bool PMDestinationOf(PMPrintSettings settings, PMDestination* out);
// Objects made and not yet released (tests check nothing leaks).
CL_API int PMLiveObjects();
}  // namespace cl
