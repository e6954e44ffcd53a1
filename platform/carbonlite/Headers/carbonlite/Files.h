// File Manager over POSIX.
//
// - Volumes: -1 is the system disk "VFDisk", rooted where the host (or a test)
//   mounts it with cl::MountVolume; other volumes get -2, -3 ...
// - Directory id 2 is a volume's root (its parent is 1); every other folder,
//   and every file, gets an id from 100 up when first seen, stable for the
//   process.
// - Names are Mac Roman, at most 63 bytes; on disk they are UTF-8, a "/" in a
//   Mac name stored as ":". HFS paths ("VFDisk:Docs:a", ":Sub:a", "::")
//   resolve through FSMakeFSSpec; lookups ignore case as HFS did.
// - The data fork is the file; the resource fork is <folder>/.forks/<name>.rsrc
//   and the Finder information (type, creator, flags, location, folder, then
//   a 32-bit creation date) the 20-byte big-endian <folder>/.forks/<name>.finfo.
//   The catalog walk lists a folder in ascending RelString order and never
//   shows dot names (so never .forks).
// - File references are positive 16-bit numbers. A second write open of a
//   fork answers opWrErr and reports the existing reference; writing on a
//   locked volume answers vLckdErr.
#pragma once

#include <string>

#include "carbonlite/MacTypes.h"

inline constexpr OSErr pathTooLongErr = -2110;

struct FSSpec {
  int16_t vRefNum;
  int32_t parID;
  Str63 name;
};
using FSSpecPtr = FSSpec*;

// The platform's FSRef is opaque; ours names a catalog node.
struct FSRef {
  int16_t vRefNum;
  int32_t nodeID;
  uint8_t reserved[72];
};

struct FInfo {
  OSType fdType;
  OSType fdCreator;
  uint16_t fdFlags;
  Point fdLocation;
  int16_t fdFldr;
};

struct DInfo {
  Rect frRect;
  uint16_t frFlags;
  Point frLocation;
  int16_t frView;
};

struct FXInfo {
  int16_t fdIconID;
  int16_t fdReserved[3];
  SInt8 fdScript;
  SInt8 fdXFlags;
  int16_t fdComment;
  int32_t fdPutAway;
};
using DXInfo = FXInfo;

// Finder flags.
enum : uint16_t {
  kIsInvisible = 0x4000,
  kHasCustomIcon = 0x0400,
  kIsAlias = 0x8000,
};

// Catalog attribute bits (ioFlAttrib).
enum : SInt8 {
  kioFlAttribLockedMask = 0x01,
  kioFlAttribDirMask = 0x10,
};

enum : int16_t {
  fsAtMark = 0,
  fsFromStart = 1,
  fsFromLEOF = 2,
  fsFromMark = 3,
};

inline constexpr int32_t fsRtParID = 1;
inline constexpr int32_t fsRtDirID = 2;
// FindFolder's first argument: a volume reference or one of these.
inline constexpr int16_t kOnSystemDisk = -32768;
inline constexpr int16_t kSystemDomain = -32766;
inline constexpr int16_t kLocalDomain = -32765;
inline constexpr int16_t kNetworkDomain = -32764;
inline constexpr int16_t kUserDomain = -32763;
inline constexpr int16_t kClassicDomain = -32762;
inline constexpr Boolean kCreateFolder = 1;
inline constexpr Boolean kDontCreateFolder = 0;
inline constexpr OSType kPreferencesFolderType = FourCC("pref");
inline constexpr OSType kTemporaryFolderType = FourCC("temp");
inline constexpr OSType kSystemFolderType = FourCC("macs");
inline constexpr OSType kVolumeRootFolderType = FourCC("root");
inline constexpr OSType kFontsFolderType = FourCC("font");

// Parameter blocks, as far as the calls below read and write them.
#define CL_PB_HEADER        \
  void* qLink;              \
  int16_t qType;            \
  int16_t ioTrap;           \
  Ptr ioCmdAddr;            \
  void* ioCompletion;       \
  OSErr ioResult;           \
  StringPtr ioNamePtr;      \
  int16_t ioVRefNum;

struct IOParam {
  CL_PB_HEADER
  int16_t ioRefNum;
  SInt8 ioVersNum;
  SInt8 ioPermssn;
  Ptr ioMisc;
  Ptr ioBuffer;
  int32_t ioReqCount;
  int32_t ioActCount;
  int16_t ioPosMode;
  int32_t ioPosOffset;
};

union ParamBlockRec {
  IOParam ioParam;
};
using ParmBlkPtr = ParamBlockRec*;

struct HFileParam {
  CL_PB_HEADER
  int16_t ioFRefNum;
  SInt8 ioFVersNum;
  SInt8 filler1;
  int16_t ioFDirIndex;
  SInt8 ioFlAttrib;
  SInt8 ioFlVersNum;
  FInfo ioFlFndrInfo;
  int32_t ioDirID;
  uint16_t ioFlStBlk;
  int32_t ioFlLgLen;
  int32_t ioFlPyLen;
  uint16_t ioFlRStBlk;
  int32_t ioFlRLgLen;
  int32_t ioFlRPyLen;
  uint32_t ioFlCrDat;
  uint32_t ioFlMdDat;
};

// A folder's access privileges (PBHSetDirAccessSync): ioACAccess holds the
// owner's in its low byte, the group's in the next and everyone's in the
// third, each bit 0 search, bit 1 read, bit 2 write; the top byte and the
// other bits are not kept. On disk they are the folder's POSIX mode bits.
struct HAccessParam {
  CL_PB_HEADER
  int16_t filler3;
  int16_t ioDenyModes;
  int16_t filler4;
  SInt8 filler5;
  SInt8 ioACUser;
  int32_t filler6;
  int32_t ioACOwnID;
  int32_t ioACGrpID;
  int32_t ioACAccess;
  int32_t ioDirID;
};

union HParamBlockRec {
  HFileParam fileParam;
  HAccessParam accessParam;
};
using HParmBlkPtr = HParamBlockRec*;

struct HFileInfo {
  CL_PB_HEADER
  int16_t ioFRefNum;
  SInt8 ioFVersNum;
  SInt8 filler1;
  int16_t ioFDirIndex;
  SInt8 ioFlAttrib;
  SInt8 ioACUser;
  FInfo ioFlFndrInfo;
  int32_t ioDirID;
  uint16_t ioFlStBlk;
  int32_t ioFlLgLen;
  int32_t ioFlPyLen;
  uint16_t ioFlRStBlk;
  int32_t ioFlRLgLen;
  int32_t ioFlRPyLen;
  uint32_t ioFlCrDat;
  uint32_t ioFlMdDat;
  uint32_t ioFlBkDat;
  FXInfo ioFlXFndrInfo;
  int32_t ioFlParID;
  int32_t ioFlClpSiz;
};

struct DirInfo {
  CL_PB_HEADER
  int16_t ioFRefNum;
  SInt8 ioFVersNum;
  SInt8 filler1;
  int16_t ioFDirIndex;
  SInt8 ioFlAttrib;
  SInt8 ioACUser;
  DInfo ioDrUsrWds;
  int32_t ioDrDirID;
  uint16_t ioDrNmFls;
  int16_t filler3[11];  // with natural alignment, keeps ioDrParID where ioFlParID is
  uint32_t ioDrCrDat;
  uint32_t ioDrMdDat;
  uint32_t ioDrBkDat;
  DXInfo ioDrFndrInfo;
  int32_t ioDrParID;
};
#undef CL_PB_HEADER

// A file and a folder entry share their header and place their ids alike.
union CInfoPBRec {
  HFileInfo hFileInfo;
  DirInfo dirInfo;
};
using CInfoPBPtr = CInfoPBRec*;
static_assert(offsetof(HFileInfo, ioDirID) == offsetof(DirInfo, ioDrDirID));
static_assert(offsetof(HFileInfo, ioFlParID) == offsetof(DirInfo, ioDrParID));

CL_API OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec* spec);
CL_API OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, int16_t* refNum);
CL_API OSErr FSpOpenRF(const FSSpec* spec, SInt8 permission, int16_t* refNum);
CL_API OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode script);
CL_API OSErr FSpDirCreate(const FSSpec* spec, ScriptCode script, int32_t* createdDirID);
CL_API OSErr DirCreate(int16_t vRefNum, int32_t parentDirID, ConstStr255Param name,
                       int32_t* createdDirID);
CL_API OSErr FSpDelete(const FSSpec* spec);
// The file of (vRefNum, dirID, fileName) as FSMakeFSSpec names it: its data
// fork opened, or the file deleted, as FSpOpenDF and FSpDelete do.
CL_API OSErr HOpen(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, SInt8 permission, int16_t* refNum);
CL_API OSErr HDelete(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName);
CL_API OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName);
// Swaps the data forks of two closed files of one volume (names, Finder
// information and ids stay), as a safe save wants.
CL_API OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest);
CL_API OSErr FSpGetFInfo(const FSSpec* spec, FInfo* info);
CL_API OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* info);

CL_API OSErr FSRead(int16_t refNum, int32_t* count, void* buffer);
CL_API OSErr FSWrite(int16_t refNum, int32_t* count, const void* buffer);
CL_API OSErr SetFPos(int16_t refNum, int16_t posMode, int32_t offset);
CL_API OSErr GetFPos(int16_t refNum, int32_t* offset);
CL_API OSErr GetEOF(int16_t refNum, int32_t* eof);
CL_API OSErr SetEOF(int16_t refNum, int32_t eof);
CL_API OSErr FSClose(int16_t refNum);
CL_API OSErr PBFlushFileSync(ParmBlkPtr pb);
CL_API OSErr FlushVol(ConstStr63Param volName, int16_t vRefNum);

CL_API OSErr PBHGetFInfoSync(HParmBlkPtr pb);
// A file's Finder information; volume 0 and folder 0 take a full HFS path.
CL_API OSErr HGetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FInfo* fndrInfo);
CL_API OSErr PBHSetFInfoSync(HParmBlkPtr pb);
CL_API OSErr PBGetCatInfoSync(CInfoPBPtr pb);
// The folder named by (ioVRefNum, ioDirID, ioNamePtr) gets the access of
// ioACAccess; dirNFErr for a file.
CL_API OSErr PBHSetDirAccessSync(HParmBlkPtr pb);

CL_API OSErr HGetVol(StringPtr volName, int16_t* vRefNum, int32_t* dirID);
CL_API OSErr HSetVol(ConstStr63Param volName, int16_t vRefNum, int32_t dirID);
// The system disk and the system and Classic domains have the system
// disk's folders; a volume reference its volume's. The local, network and
// user domains have none (fnfErr) but those a test names.
CL_API OSErr FindFolder(int16_t vRefNum, OSType folderType, Boolean createFolder,
                        int16_t* foundVRefNum, int32_t* foundDirID);
// An empty name names the folder parID itself.
CL_API OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref);
// The POSIX path (UTF-8) of a node; pathTooLongErr when it does not fit.
CL_API OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);

namespace cl {

// Mounts (or mounts again) a volume rooted at a POSIX folder; "VFDisk" is
// the system disk, -1. Answers the volume reference.
CL_API int16_t MountVolume(const std::string& name, const std::string& root, bool locked);
// The same for a user's own folder: Finder information of its files lives
// for the process only, and a resource fork left empty is not kept, so the
// folder gains nothing but the files written into it.
CL_API int16_t MountPlainVolume(const std::string& name, const std::string& root);
CL_API void UnmountVolume(int16_t vRefNum);
// Sets a folder's Finder flags (0x4000 invisible), which PBGetCatInfoSync
// answers in ioDrUsrWds.frFlags; dirNFErr for a file.
CL_API OSErr SetFolderFlags(const FSSpec& spec, uint16_t frFlags);

// The POSIX path of a specification (which need not exist).
CL_API std::string PosixPath(const FSSpec& spec);
// The specification of a POSIX path under a mounted volume: noErr, fnfErr
// when only its folder exists, else dirNFErr or nsvErr.
CL_API OSErr SpecFromPosix(const std::string& path, FSSpec* spec);
// The file an open fork (data or resource) belongs to, as the platform's
// file-control-block information gives it; rfNumErr when refNum is not an
// open fork.
CL_API OSErr SpecOfOpenFork(int16_t refNum, FSSpec* spec);
// The POSIX paths of a file's forks.
CL_API std::string ResourceForkPath(const FSSpec& spec);
CL_API std::string FinderInfoPath(const FSSpec& spec);

}  // namespace cl

namespace cl::test {
// Names the folder (a full HFS path, "VFDisk:Library:Fonts") that FindFolder
// answers for a domain and folder type; an empty path takes the name back.
CL_API void SetDomainFolder(int16_t domain, OSType folderType, const std::string& hfsPath);
// After `after` more successful FSWrite calls, the next `count` answer
// dskFulErr (-34) and write nothing; (0, 0) ends it.
CL_API void FailWrites(int after, int count);
}  // namespace cl::test
