// Resource Manager over carbonlite's resource files (format in
// ResourceFile.h).
//
// Open files form the resource chain: GetResource searches from the current
// file back to the first one opened (the host's application file comes
// first, so it is searched last); the Get1 calls search the current file
// only. Changes are kept in memory until UpdateResFile, WriteResource or
// CloseResFile writes the file; writing goes through a temporary file in the
// same folder that replaces the old one only when complete. Every call sets
// the value ResError() answers.
#pragma once

#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacTypes.h"

// Resource attributes (GetResAttrs); resChanged is never stored.
enum : int16_t {
  resSysHeap = 0x40,
  resPurgeable = 0x20,
  resLocked = 0x10,
  resProtected = 0x08,
  resPreload = 0x04,
  resChanged = 0x02,
};

CL_API OSErr ResError();

CL_API int16_t CurResFile();
CL_API void UseResFile(int16_t refNum);
CL_API int16_t HomeResFile(Handle h);
CL_API void CloseResFile(int16_t refNum);
CL_API void UpdateResFile(int16_t refNum);

CL_API Handle GetResource(ResType type, int16_t id);
CL_API Handle Get1Resource(ResType type, int16_t id);
CL_API Handle GetNamedResource(ResType type, ConstStr255Param name);
CL_API Handle Get1NamedResource(ResType type, ConstStr255Param name);
CL_API Handle Get1IndResource(ResType type, int16_t index);  // index 1..Count1Resources
CL_API int16_t Count1Resources(ResType type);
CL_API int16_t Count1Types();
CL_API void Get1IndType(ResType* type, int16_t index);
CL_API int16_t Unique1ID(ResType type);

// Reads an emptied resource handle (EmptyHandle, as purging leaves it) from
// its file again; a loaded one stays as it is. resNotFound for a handle that
// is no resource.
CL_API void LoadResource(Handle h);
CL_API void ReleaseResource(Handle h);
CL_API void DetachResource(Handle h);
CL_API void AddResource(Handle data, ResType type, int16_t id, ConstStr255Param name);
CL_API void ChangedResource(Handle h);
CL_API void WriteResource(Handle h);
CL_API void RemoveResource(Handle h);
CL_API void GetResInfo(Handle h, int16_t* id, ResType* type, Str255 name);
CL_API void SetResInfo(Handle h, int16_t id, ConstStr255Param name);
CL_API int16_t GetResAttrs(Handle h);
CL_API void SetResAttrs(Handle h, int16_t attrs);
CL_API Size GetMaxResourceSize(Handle h);

// String `index` (1..count) of 'STR#' `id`: a 16-bit count, then
// length-byte strings. Any other index, or a missing or short list, gives
// the empty string.
CL_API void GetIndString(Str255 out, int16_t id, int16_t index);

// Files named by specification: the resource fork of the file. Opening a
// file without one answers -1 with eofErr; creating makes the file when it
// is missing and the empty fork (dupFNErr when there is one already).
CL_API int16_t FSpOpenResFile(const FSSpec* spec, SInt8 permission);
CL_API void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode script);
CL_API int16_t HOpenResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName,
                            SInt8 permission);
CL_API void HCreateResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName);
CL_API int16_t OpenRFPerm(ConstStr255Param fileName, int16_t vRefNum, SInt8 permission);

namespace cl {
CL_API void SetResError(OSErr e);
// Opens the resource file at a POSIX path (the same file again gives the
// same reference); -1 on failure, with ResError fnfErr or mapReadErr.
CL_API int16_t OpenResFilePath(const std::string& path, SInt8 permission);
// Makes an empty resource file unless one is there (then dupFNErr).
CL_API OSErr CreateResFilePath(const std::string& path);
// How many resource files have been closed so far. A closing file disposes
// of its resource handles, so a holder of handles that sees this change must
// drop them unread.
CL_API uint32_t ResourceFilesClosed();
}  // namespace cl
