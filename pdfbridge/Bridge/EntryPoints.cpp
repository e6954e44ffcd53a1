// Start-up, input, end of input, interrupt and finish of the one interpreter
// of the process.
#include "Bridge/Recovery.h"
#include "pdfbridge/Kit.h"

extern "C" {
int initialised = 0;
int finalised = 0;
// Set by postscript_panic; input, end of input and interrupt then answer -1 until start-up or
// RestartRIP clears it.
int panicked = 0;
// The number of live RecoveryPoints; postscript_panic throws only while it is above 0, since
// otherwise nothing would catch FatalStop.
int jmpenv = 0;
int gJawsState = 0;
// In megabytes; 0 makes dps_macosx_allocsize answer its default of 314572800 bytes.
int gAllocateMemSize = 0;
}

namespace {

using pdfbridge::CurrentKit;
using pdfbridge::FatalStop;
using pdfbridge::RecoveryPoint;

const char kDefaultDevicePath[] =
    "%os%=;%font%+/jaws2.4/font;%resource%+/jaws2.4/resource;%lib%+/jaws2.4/lib;"
    "%temp%=/temp;%atmfont%=/psfonts;%ttfont%=/windows/system;%default%+/jaws2.4/default";

// The tests every call into a running interpreter makes (-1 when it fails).
bool Running() { return initialised && !finalised && CurrentKit().alive(); }

}  // namespace

extern "C" {

// Gives -2 when already started, -1 when finished and not reset, -3 for a device path that cannot
// be used, -4 when the kit gets no memory and -5 after a fatal stop.
int postscript_dll_startup(int, const char*, const char* devicePath) {
  panicked = 0;
  RecoveryPoint recovery;
  try {
    if (initialised == 1) return -2;
    if (finalised) return -1;  // finished until VPDFResetJawsVMSize
    const char* path = devicePath && *devicePath ? devicePath : kDefaultDevicePath;
    if (!parsedevices(path)) return -3;
    pdfbridge::Kit& kit = CurrentKit();
    if (kit.initmem() < 0) return -4;
    // Set before startup() runs, so that postscript_dll_finish can still close down after a fatal
    // stop in the lines below.
    initialised = 1;
    kit.startup();
    kit.input("", 0);  // runs its initialisation until it waits for input
    return 0;
  } catch (const FatalStop&) {
    return -5;
  }
}

int postscript_dll_input(const char* data, int length) {
  if (panicked) return -1;
  RecoveryPoint recovery;
  try {
    if (!Running()) return -1;
    if (length < 0 || (length > 0 && !data)) return -1;
    if (gJawsState == 5) return -9;
    CurrentKit().input(data ? data : "", length);
    return 0;
  } catch (const FatalStop&) {
    return -1;
  }
}

int postscript_dll_eof(void) {
  if (panicked) return -1;
  RecoveryPoint recovery;
  try {
    if (!Running()) return -1;
    CurrentKit().eof();
    return 0;
  } catch (const FatalStop&) {
    return -1;
  }
}

int postscript_dll_interrupt(const void* kind) {
  if (panicked) return -1;
  RecoveryPoint recovery;
  try {
    if (!Running()) return -1;
    CurrentKit().setPendingError(kind ? 178 : 58);  // timeout : interrupt
    return 0;
  } catch (const FatalStop&) {
    return -1;
  }
}

int postscript_dll_finish(void) {
  RecoveryPoint recovery;
  try {
    // panicked is not tested here, so an interpreter that stopped fatally can still be finished.
    if (!initialised || finalised) return -1;
    pdfbridge::Kit& kit = CurrentKit();
    if (kit.alive()) kit.halt(0, 1);
    CloseCurrentBandDevice();
    finalised = 1;
    initialised = 0;
    return 0;
  } catch (const FatalStop&) {
    return -1;
  }
}

int VPDFResetJawsVMSize(int megabytes) {
  // The upper bound keeps the size in bytes within an int: 1024 * 1048576 is 1073741824, while
  // 2048 would overflow.
  if (megabytes < 32 || megabytes > 1024) return -6;
  gAllocateMemSize = megabytes;
  // Lets postscript_dll_startup run again after a finish.
  finalised = 0;
  return 0;
}

}  // extern "C"
