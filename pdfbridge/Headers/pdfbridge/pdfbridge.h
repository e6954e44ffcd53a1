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


// --- PDF documents and page boxes ------------------------------------------

typedef int32_t Fixed;  // 16.16

// An object of the kit's PDF object model (see Kit.h).
typedef struct PdfObject PdfObject;

enum { kCurrentPDFFileSize = 256 };
extern char sCurrentPDFFile[kCurrentPDFFileSize];

PB_API const char* VPDFDocOpen(const char* path);
PB_API int VPDFDocGetNumPages(void);
PB_API int VPDFSave(void);
PB_API int VPDFRestore(void);
PB_API int VPDFDocGetCropBox(short page, Fixed* x0, Fixed* y0, Fixed* x1, Fixed* y1);
PB_API int VPDFDocGetBoundingBox(short page, Fixed* x0, Fixed* y0, Fixed* x1, Fixed* y1);
PB_API int VPDFGetPageSize(short page, Fixed* width, Fixed* height);
int GetInteger(int* value);

// The page-tree walk behind the two box operators; results 0 or a kit error.
enum PdfName { kPdfType, kPdfPages, kPdfKids, kPdfCount, kPdfParent, kPdfMediaBox, kPdfCropBox,
               kPdfRotate, kPdfEmbedded, kPdfNameCount };
PB_API int Vpdfpagedict(PdfObject* file, int page, PdfObject** dict);
PB_API PdfObject* Vpdfdictval(PdfObject* file, PdfObject* dict, int nameIndex);
PB_API PdfObject* Vpdfdictval1(PdfObject* file, PdfObject* dict, const char* name);
PB_API int Vpdfrotate(PdfObject* file, int page, int* rotation);
PB_API int Vpdfcropbox(PdfObject* file, int page, double* x0, double* y0, double* x1, double* y1,
                       const char* firstKey);

// The kit's file page device, as the bridge extends it.
typedef struct FilePageDevice {
  char fileName[256];
  int format;  // 0 sun, 1 tiff, 2 tiffpackbits, 3 tifflzw, 4 tiffg3, 5 tiffg4, 6 jfif, 7 targa, 8 hplj
  double dpi;
  double width, height;  // points
  int bits;
  int rasterFormat;
  int granularity;
  int writeWhite;
} FilePageDevice;
FilePageDevice* filepage_open(const char* options);

// --- Rendering pages into bitmaps ------------------------------------------

// The caller's bitmap, read natively.
typedef struct PDFBitmapRec {
  void* pixels;
  int32_t size;      // bytes
  int16_t depth;     // bits per pixel, 32 or 16
  int16_t rowBytes;
} PDFBitmapRec;

extern uint8_t* gBitmapP;
extern uint8_t* gBitmapEndP;
extern int gBitmapDepth;
extern int gBitmapWidth;   // bytes per bitmap row
extern int gBitmapHeight;  // bitmap rows
extern int gWidth;         // pixels per band row
extern int gBitsPerPixel;

PB_API int VPDFDrawPageContents(int page, Fixed width, Fixed height, Fixed xResolution,
                                Fixed yResolution, int bits, const PDFBitmapRec* bitmap);
PB_API int VEPSDrawPageContents(int flags, Fixed width, Fixed height, Fixed xResolution,
                                Fixed yResolution, int bits, const char* data, int dataLength,
                                const char* prologue, int prologueLength,
                                const PDFBitmapRec* bitmap);
int dll_writeheader(int width, int height, int bitsPerPixel);
int dll_writebits(int firstRow, int lastRow, const void* band);
double FixedToFloat(Fixed value);
PB_API int reverse_bits(int value, ...);
// Bits per pixel of the band raster -> the word the kit is given.
int RasterFormat(int bits);
// Length option text ("8.5", "612u", "-300") -> pixels at dpi.
int LengthToPixels(const char* text, double dpi, int* pixels);

// The band device of a page being rendered.
typedef struct BandDevice {
  uint8_t roll, ignoreBBox, autoBBox, sixteen, reverse;
  int widthPixels, heightPixels;  // from the options, at dpi
  double width, height;           // points
  double dpi;
  int bits;
  int granularity;
  long bandSize, threshold, bufSize, totalSize;  // totalSize 0: unset
  int buffering;
  char temp[256];
  int rasterFormat;
  uint8_t* raster;  // the shared raster buffer
  long rasterSize;
  uint8_t inProgress;
} BandDevice;

// One band as the kit renders it: rows [firstRow, lastRow) counted from the
// page's bottom edge, held top first, 4 bytes per pixel, rows padded to 8.
typedef struct BandSource {
  int width, height, bitsPerPixel;  // of the page, pixels
  int bandRows;                     // rows per band
  // Fills the band buffer with the band's rows; 0 or -1.
  int (*fill)(void* context, int firstRow, int lastRow, uint8_t* band);
  void* context;
} BandSource;

BandDevice* fileband_open(const char* options);
void fileband_close(BandDevice* device);
// The band device left open by the last page, released when the interpreter finishes.
void CloseCurrentBandDevice(void);
int fileband_showpage(BandDevice* device, const BandSource* source);
int fileband_erasepage(BandDevice* device);
int fileband_setmedia(BandDevice* device, double* xResolution, double* yResolution);
int fileband_defaultpagedevice(BandDevice* device, double* width, double* height, double* dpi);

// --- PDF pages to PostScript -------------------------------------------------

typedef struct vpdfPrintConfigRec {
  int32_t size;  // 832
  int32_t version;
  char fileName[512];
  char epsDir[256];
  int32_t reserved;
  int32_t level;
  int32_t page;
  Fixed width;
  Fixed height;
  uint8_t unused[32];
  uint8_t flags1;
  uint8_t flags2;
  uint8_t unused2[2];
} vpdfPrintConfigRec;

PB_API int VPDFPrintPageContents(const char* pdfPath, const vpdfPrintConfigRec* config);
PB_API void SetXLATPrintConfig(const vpdfPrintConfigRec* config);

// --- Colour and font inventories -------------------------------------------

typedef struct jawsColorInfo {
  int16_t kind;  // 0 CMYK, 1 three components, 2 the kit's type 75
  uint8_t zero[6];
  uint16_t components[4];
  char name[128];
} jawsColorInfo;

PB_API const jawsColorInfo* VPDFColorInfoBegin(void);
PB_API const jawsColorInfo* VPDFColorInfoNext(void);
PB_API const jawsColorInfo* VPDFColorInfoEnd(void);
PB_API void VPDFColorInfoClear(void);
PB_API int VPDFColorInfoCount(void);
PB_API int VPDFGetProcessColorFlags(void);
PB_API const char* VPDFFontInfoBegin(void);
PB_API const char* VPDFFontInfoNext(void);
PB_API const char* VPDFFontInfoEnd(void);
PB_API void VPDFFontInfoClear(void);
PB_API int VPDFFontInfoCount(void);
// AddComponents(name, jawsColorInfo): the record by value.
PB_API int AddComponents(const char* name, ...);
PB_API int AddFontInfo(const char* name);
PB_API void SetProcessColorFlags(int bits);
PB_API void InstallDeviceClass(void);
void PSCMYKToVRGB(double c, double m, double y, double k, double* r, double* g, double* b);

#ifdef __cplusplus
}

static_assert(sizeof(vpdfPrintConfigRec) == 832, "vpdfPrintConfigRec is 832 bytes");
static_assert(sizeof(jawsColorInfo) == 144, "jawsColorInfo is 144 bytes");
static_assert(sizeof(PDFDistillSettingsRec) == 24, "PDFDistillSettingsRec is 24 bytes");
#endif
