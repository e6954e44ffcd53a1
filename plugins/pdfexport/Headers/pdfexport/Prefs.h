// The preferences file: the distiller settings and the default export
// settings record, in a resource file the host opens for the plug-in
// (adfile 4151/4152) for each access and closes again. Results are 16-bit
// system codes: 0, paramErr for a missing output, resNotFound for a missing
// resource when the Resource Manager reports nothing, else the error met.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"

extern int32_t gPrefsFileID;      // -1 while not open
extern int16_t gPrefsPermission;  // 2 when opened read-write at the first try, 1 at the second

#pragma pack(push, 2)
// A folder as the host's 68k-aligned specification: volume, directory id
// and an empty name.
struct distfolderspec {
  int16_t vRefNum;
  int32_t parID;
  Str63 name;
};
struct distprefrec {
  distfolderspec folder;  // the watched folder
  uint8_t postscript;     // the export writes PostScript instead of PDF
  uint8_t watched;        // the watched folder is used
  uint32_t megabytes;     // interpreter memory
  uint8_t reserved[3];
  uint8_t naming;  // file-naming mode, 0 to 3
};
#pragma pack(pop)
static_assert(sizeof(distfolderspec) == 70 && sizeof(distprefrec) == 80);
static_assert(offsetof(distprefrec, postscript) == 70 && offsetof(distprefrec, watched) == 71);
static_assert(offsetof(distprefrec, megabytes) == 72 && offsetof(distprefrec, naming) == 79);

// The distiller flags word ('UTIL' 20100); other bits are kept.
enum : uint32_t {
  kDistPostScript = 0x01,
  kDistWatched = 0x04,
  kDistNaming0 = 0x10,
  kDistNaming1 = 0x20,
  kDistNaming2 = 0x40,
  kDistNaming3 = 0x80,
};

OSErr openPrefsFile(int32_t* ref);
OSErr closePrefsFile(int32_t ref);
OSErr getdistillerflags(uint32_t* flags);
OSErr setdistillerflags(uint32_t flags);
OSErr GetDistMemAllocSize(uint32_t* megabytes);
OSErr SetDistMemAllocSize(uint32_t megabytes);
// The folder as volume and directory id with an empty name.
OSErr getwatchedfolderloc(FSSpec* folder);
OSErr setwatchedfolderloc(const FSSpec* folder);  // null removes it
OSErr getdistillerpref(distprefrec* rec);        // the memory size read's result
OSErr setdistillerpref(const distprefrec* rec);
// The stored default export settings (big-endian bytes), the caller's; null
// when there are none.
Handle getdocprefs();
OSErr setdocprefs(Handle settings);

// Published for other plug-ins, inside the extended error frame: the
// frame's result.
int32_t ADGetPDFExportPrefs(FSSpec* folder, unsigned char* postscript, unsigned char* watched);
int32_t ADSetPDFExportPrefs(const FSSpec* folder, const unsigned char* postscript, const unsigned char* watched);
