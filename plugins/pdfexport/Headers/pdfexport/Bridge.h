// pdfbridge loaded by path at setup and bound by name; never linked. The
// function types come from the bridge's public header.
#pragma once

#include <cstdint>
#include <string>

#include "pdfbridge/pdfbridge.h"

struct mach_header;

#define PDF_BRIDGE_EXPORTS(X)                                                                            \
  X(postscript_dll_startup) X(postscript_dll_finish) X(postscript_dll_input) X(postscript_dll_eof)      \
  X(postscript_dll_interrupt) X(VPDFStartDistill) X(VPDFDocOpen) X(VPDFDocGetNumPages)                 \
  X(VPDFGetPageSize) X(VPDFDrawPageContents) X(VPDFPrintPageContents) X(VPDFDocGetCropBox)             \
  X(VPDFDocGetBoundingBox) X(VPDFColorInfoBegin) X(VPDFColorInfoNext) X(VPDFColorInfoEnd)              \
  X(VPDFColorInfoClear) X(VPDFColorInfoCount) X(VPDFGetProcessColorFlags) X(VPDFSave) X(VPDFRestore)  \
  X(VPDFResetJawsVMSize) X(VPDFFontInfoBegin) X(VPDFFontInfoNext) X(VPDFFontInfoEnd)                   \
  X(VPDFFontInfoClear) X(VPDFFontInfoCount)

// One pointer per bound export, named after it; null until bound.
namespace pdfb {
#define PDF_BRIDGE_DECLARE(name) extern decltype(&::name) name;
PDF_BRIDGE_EXPORTS(PDF_BRIDGE_DECLARE)
#undef PDF_BRIDGE_DECLARE
}  // namespace pdfb

extern const mach_header* sJawsLibHinst;
extern void* gJawsModuleName;
extern uint8_t gInitedLibrary;

// Where the library is looked for (empty without a main bundle).
std::string VPDFLibraryPath();
bool LoadVPDFLibrary();
// Binds the 27 exports in order; false when any is missing.
bool BindVPDFLibrary();
void UnloadVPDFLibrary();

// The POSIX path of an existing item: its length in bytes; written into
// out only when it fits (length < size), so a caller grows to length + 1.
// -1 when the item does not resolve.
struct FSSpec;
int FSSpecToUnixPath(const FSSpec* spec, char* out, int size, uint32_t outputEncoding);

// "%os%=;" + fontPart + "%temp%=" + app + "/jaws/temp;" + "%default%+" +
// app + "/jaws/default;" + "%ram%!".
std::string MakeDevicePath(const std::string& app, const std::string& fontPart);
unsigned long GetJawsDevicePathLen(unsigned long pathLength);
// The set-up steps after binding: the font device, the temporary folder,
// the device path, memory, start-up. false when the application folder has
// no path.
bool StartVPDFLibrary();
