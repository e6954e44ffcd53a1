// File helpers and the export file-name suffixes.
#include <algorithm>
#include <cstring>

#include <xercesc/util/XMLString.hpp>

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/Globals.h"

// Each row is a length byte followed by up to four characters, without a terminator; a
// three-letter suffix is stored as 3 and its letters.
uint8_t expFileType[2][5] = {};

// On success the file stays open and the caller must close refNum. A failure after the open closes
// it here, but refNum keeps the stale number, so callers must go by the result.
OSErr OpenRWAndCheckVLock(const FSSpec* spec, int16_t* refNum) {
  *refNum = 0;
  if (OSErr e = FSpOpenDF(spec, fsRdWrPerm, refNum)) return e;
  Str255 name;
  std::memcpy(name, spec->name, size_t(spec->name[0]) + 1);
  HParamBlockRec info{};
  info.fileParam.ioNamePtr = name;
  info.fileParam.ioVRefNum = spec->vRefNum;
  info.fileParam.ioDirID = spec->parID;
  info.fileParam.ioFDirIndex = 0;
  if (OSErr e = PBHGetFInfoSync(&info)) {
    FSClose(*refNum);
    return e;
  }
  // Rewrite the first byte (none for an empty file): only a real write
  // proves that a locked volume or file refuses it.
  uint8_t byte = 0;
  int32_t count = 1;
  FSRead(*refNum, &count, &byte);
  // The read moved the mark past the first byte; without going back, the write would land on the
  // second.
  SetFPos(*refNum, fsFromStart, 0);
  OSErr answer = FSWrite(*refNum, &count, &byte);
  ParamBlockRec flush{};
  flush.ioParam.ioRefNum = *refNum;
  PBFlushFileSync(&flush);
  FlushVol(nullptr, spec->vRefNum);
  info.fileParam.ioNamePtr = name;
  info.fileParam.ioVRefNum = spec->vRefNum;
  info.fileParam.ioDirID = spec->parID;  // the Get call may have changed it
  PBHSetFInfoSync(&info);                // dates and Finder information as before
  PBFlushFileSync(&flush);
  FlushVol(nullptr, spec->vRefNum);
  if (answer) FSClose(*refNum);
  return answer;
}

bool GetDirIdFromParent(int16_t vRefNum, const uint8_t* name, int32_t parentID, int32_t& dirID) {
  for (int16_t index = 1;; ++index) {
    Str255 entry = {0};
    // The block is rebuilt on each pass because the call overwrites ioDirID with the id of the
    // entry it found, and the next index must again count within parentID. An error, which
    // includes running past the last entry, ends the search and leaves dirID untouched.
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = entry;
    pb.hFileInfo.ioVRefNum = vRefNum;
    pb.hFileInfo.ioFDirIndex = index;
    pb.hFileInfo.ioDirID = parentID;
    if (PBGetCatInfoSync(&pb) != noErr) return false;
    if (!(pb.hFileInfo.ioFlAttrib & 0x10)) continue;          // not a folder
    if (pb.dirInfo.ioDrUsrWds.frFlags & 0x4000) continue;    // invisible
    if (!ad::adnumstr_1091(entry, name)) continue;
    dirID = pb.dirInfo.ioDrDirID;
    return true;
  }
}

// Keeps what follows the last separator of a Pascal string, in place: for "HD:Docs:a.xml", 13
// long, k is 8, five bytes move down and the length becomes 5. A path ending in a separator
// becomes empty.
void myextractflname(uint8_t* path) {
  int k = 0;
  for (int i = path[0]; i >= 1 && !k; --i)
    if (path[i] == ':' || path[i] == '\\') k = i;
  if (!k) return;
  std::memmove(path + 1, path + k + 1, size_t(path[0] - k));
  path[0] = uint8_t(path[0] - k);
}

void StoreFileTypeExtension() {
  Str255 s;
  const int16_t lists[2] = {int16_t(21000 + langid), 20000};
  const int16_t items[2] = {6, 7};
  for (int slot = 0; slot < 2; ++slot) {
    GetIndString(s, lists[slot], items[slot]);
    const uint8_t n = std::min<uint8_t>(s[0], 4);  // a slot holds 4 characters
    expFileType[slot][0] = n;
    std::memcpy(expFileType[slot] + 1, s + 1, n);
  }
}

XMLSize_t WIDELEN(const XMLCh* s) { return xercesc::XMLString::stringLen(s); }
int WIDECMP(const XMLCh* a, const XMLCh* b) { return xercesc::XMLString::compareString(a, b); }
// The copy has no bound, so dst must have room for src and its terminator.
void WIDECPY(XMLCh* dst, const XMLCh* src) { xercesc::XMLString::copyString(dst, src); }
