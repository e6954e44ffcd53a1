// A bridge built for the tests: every export the plug-in binds; the memory
// size and the start-up's arguments are kept in rb_log for the test to read,
// and start-up answers RB_STARTUP_RESULT (0 when unset).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define RB_API extern "C" __attribute__((visibility("default")))

extern "C" {
__attribute__((visibility("default"))) char rb_log[8192];
}

namespace {
void Note(const char* text) { std::strncat(rb_log, text, sizeof rb_log - std::strlen(rb_log) - 1); }
}  // namespace

RB_API int postscript_dll_startup(int unused, const char* init, const char* devicePath) {
  char head[64];
  std::snprintf(head, sizeof head, "startup %d ", unused);
  Note(head);
  Note(init ? init : "(null)");
  Note(" ");
  Note(devicePath ? devicePath : "(null)");
  Note("\n");
  const char* r = std::getenv("RB_STARTUP_RESULT");
  return r ? std::atoi(r) : 0;
}

RB_API int VPDFResetJawsVMSize(int megabytes) {
  char line[64];
  std::snprintf(line, sizeof line, "memory %d\n", megabytes);
  Note(line);
  return 0;
}

RB_API int postscript_dll_finish() {
  Note("finish\n");
  return 0;
}

#define RB_EXPORT(name) \
  RB_API int name() { return 0; }
RB_EXPORT(postscript_dll_input)
RB_EXPORT(postscript_dll_eof)
RB_EXPORT(postscript_dll_interrupt)
RB_EXPORT(VPDFStartDistill)
RB_EXPORT(VPDFDocOpen)
RB_EXPORT(VPDFDocGetNumPages)
RB_EXPORT(VPDFGetPageSize)
RB_EXPORT(VPDFDrawPageContents)
RB_EXPORT(VPDFPrintPageContents)
RB_EXPORT(VPDFDocGetCropBox)
RB_EXPORT(VPDFDocGetBoundingBox)
RB_EXPORT(VPDFColorInfoBegin)
RB_EXPORT(VPDFColorInfoNext)
RB_EXPORT(VPDFColorInfoEnd)
RB_EXPORT(VPDFColorInfoClear)
RB_EXPORT(VPDFColorInfoCount)
RB_EXPORT(VPDFGetProcessColorFlags)
RB_EXPORT(VPDFSave)
RB_EXPORT(VPDFRestore)
RB_EXPORT(VPDFFontInfoBegin)
RB_EXPORT(VPDFFontInfoNext)
RB_EXPORT(VPDFFontInfoEnd)
RB_EXPORT(VPDFFontInfoClear)
RB_EXPORT(VPDFFontInfoCount)
