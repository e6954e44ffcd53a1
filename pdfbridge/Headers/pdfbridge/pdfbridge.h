// The exports of pdfbridge.so and the hooks its PostScript kit calls back.
//
// One interpreter per process, driven from the host's main thread only; no
// export is re-entrant. Every export that calls into the kit arms a
// recovery point first, so that a fatal stop of the kit returns from the
// export with a code instead of unwinding into the caller.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define PB_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// --- Entry points and interpreter life cycle --------------------------------

PB_API int postscript_dll_startup(int unused, const char* unusedInit, const char* devicePath);
PB_API int postscript_dll_input(const char* data, int length);
PB_API int postscript_dll_eof(void);
PB_API int postscript_dll_interrupt(const void* kind);
PB_API int postscript_dll_finish(void);
PB_API int VPDFResetJawsVMSize(int megabytes);

// Hooks the kit calls.
PB_API int dps_macosx_allocsize(void);
PB_API int postscript_output(const char* data, int length);
PB_API int postscript_stderr(const char* data, int length);
PB_API void postscript_panic(const char* message);
PB_API int postscript_state(int state);
PB_API int postscript_codetick(void);
PB_API int postscript_rendertick(void);

// Process-wide state (not exported from the library).
extern int initialised;
extern int finalised;
extern int panicked;
// Recovery points armed by the entry points now running; the fatal-stop
// hook unwinds to the innermost one.
extern int jmpenv;
extern int gJawsState;
extern int gAllocateMemSize;
extern uint8_t jawsVMError;
extern uint8_t gJawsInvalidFontError;
enum { kOutputMessageSize = 2048 };
extern char outputMessage[kOutputMessageSize];
extern int count;

// --- Device path string and procedure-set libraries -------------------------

// A file system of the kit, named by the entry's type character.
typedef struct pb_filesystem {
  const char* name;
} pb_filesystem;
extern const pb_filesystem kRomFileSystem;       // built-in, read-only
extern const pb_filesystem kEmulatedFileSystem;  // "+": files kept under a host folder
extern const pb_filesystem kRamFileSystem;       // "!"
extern const pb_filesystem kHostFileSystem;      // any other type character

// One entry of the kit's device table; the table ends with an all-zero entry.
typedef struct filedevice {
  const char* name;  // with both percent signs
  const char* root;
  void* kitWord1;    // owned by the kit
  void* kitWord2;
  const pb_filesystem* fileSystem;
} filedevice;

extern filedevice* filedevicetab;
// Roots of the kit's built-in read-only file system: the rendering,
// distilling and translation libraries, then the font and resource roots.
extern const char* const romDirs[5];

int parsedevices(const char* path);
int SwitchRomLib(const char* root);
int SwitchToRip(void);
int SwitchToDist(void);
int SwitchToXlat(void);
PB_API const char* GetDevicePathStr(void);
PB_API void SetDevicePathStr(const char* path);

// --- Distilling PostScript into PDF ----------------------------------------

// Page size and resolution of a distil, as the PDF export plug-in fills it.
typedef struct PDFDistillSettingsRec {
  int32_t unused;
  int32_t height;       // Fixed 16.16 points
  int32_t width;        // Fixed 16.16 points
  int32_t xResolution;  // Fixed 16.16 dots per inch
  int32_t yResolution;
  uint8_t opi;          // non-zero: wrap the file in the OPI start and stop
  uint8_t unused2[3];
} PDFDistillSettingsRec;

int OutputDefinition(int kind, int32_t a, int32_t b, char* buffer, size_t size);
PB_API int VPDFStartDistill(const char* psPath, const char* pdfPath,
                            const PDFDistillSettingsRec* settings);
int Distill(int opi, const char* psPath);
PB_API char* CopyIntoPostscriptString(char* out, const char* text);
char* strcatPS(char* out, const char* text);
PB_API int RestartRIP(void);

#ifdef __cplusplus
}

static_assert(sizeof(PDFDistillSettingsRec) == 24, "PDFDistillSettingsRec is 24 bytes");
#endif
