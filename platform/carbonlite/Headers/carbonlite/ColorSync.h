// ColorSync: the profiles folder. The folders a test names stand for the
// system's ColorSync profile folders; their files with an ICC header
// ('acsp' at byte 36) are the installed profiles, in name order.
#pragma once

#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacTypes.h"

using CMError = int32_t;

inline constexpr int16_t cmNoProfileBase = 0, cmFileBasedProfile = 1, cmHandleBasedProfile = 2;

struct CMFileLocation {
  FSSpec spec;
};
struct CMHandleLocation {
  Handle h;
};
struct CMProfileLocation {
  int16_t locType;
  union {
    CMFileLocation fileLoc;
    CMHandleLocation handleLoc;
  } u;
};

// What the iteration hands the procedure for one profile.
struct CMProfileIterateData {
  uint32_t dataVersion;
  uint8_t header[128];  // the profile's header as stored (big-endian)
  ScriptCode code;
  Str255 name;
  CMProfileLocation location;
};

using CMProfileIterateUPP = OSErr (*)(CMProfileIterateData* data, void* refCon);

// *count (when given) receives the number of profiles. With a procedure,
// every profile is handed to it in order, unless *seed already equals the
// folders' seed (nothing changed since the caller last iterated); *seed
// then receives the folders' seed. A procedure's nonzero answer stops the
// iteration and is returned.
CL_API CMError CMIterateColorSyncFolder(CMProfileIterateUPP proc, uint32_t* seed, uint32_t* count, void* refCon);

namespace cl::test {
// The ColorSync profile folders (full HFS paths); none by default. Naming
// them changes the seed.
CL_API void SetColorSyncFolders(const std::vector<std::string>& hfsPaths);
}  // namespace cl::test

// The preferred CMM the user chose (0: none), as a test sets it.
CL_API CMError CMGetPreferredCMM(OSType* cmmType, Boolean* preferredCMMNotFound);
namespace cl::test {
CL_API void SetPreferredCMM(OSType cmm);
}  // namespace cl::test

// Profiles and colour worlds, matched by lcms2. A profile is read whole
// when it is opened; its header can be changed for the worlds built from it
// afterwards, but the file or handle it came from is never written.
using CMProfileRef = struct OpaqueCMProfileRef*;
using CMWorldRef = struct OpaqueCMWorldRef*;

inline constexpr CMError cmProfileError = -170, cmMethodError = -171, cmCantConcatenateError = -173,
                         cmRangeOverFlow = -4206, cmParamErr = -50;

// The 128-byte ICC header, native (stored big-endian).
struct CM2Header {
  uint32_t size;
  OSType CMMType;
  uint32_t profileVersion;
  OSType profileClass;
  OSType dataColorSpace;
  OSType profileConnectionSpace;
  uint8_t dateTime[12];
  OSType CS2profileSignature;
  OSType platform;
  uint32_t flags;
  OSType deviceManufacturer;
  uint32_t deviceModel;
  uint32_t deviceAttributes[2];
  uint32_t renderingIntent;
  int32_t white[3];  // s15.16
  OSType creator;
  uint8_t reserved[44];
};
static_assert(sizeof(CM2Header) == 128);

CL_API CMError CMOpenProfile(CMProfileRef* prof, const CMProfileLocation* location);
CL_API CMError CMCloseProfile(CMProfileRef prof);
CL_API CMError CMGetProfileLocation(CMProfileRef prof, CMProfileLocation* location);
CL_API CMError CMGetProfileHeader(CMProfileRef prof, CM2Header* header);
CL_API CMError CMSetProfileHeader(CMProfileRef prof, const CM2Header* header);

// A chain of profiles; the world's transform is keyed on profile keyIndex.
struct CMConcatProfileSet {
  uint16_t keyIndex;
  uint16_t count;
  CMProfileRef profileSet[1];  // count of them
};
// Each profile's rendering intent comes from its header.
CL_API CMError CWConcatColorWorld(CMWorldRef* world, CMConcatProfileSet* set);
CL_API void CWDisposeColorWorld(CMWorldRef world);

// One colour: 16-bit components for up to four, 8-bit for the
// multichannel spaces (five to eight). Lab: L 0..0xFFFF for 0..100, a and
// b with 0x8080 for 0.
union CMColor {
  uint16_t comp[4];
  uint8_t mchan[8];
};
CL_API CMError CWMatchColors(CMWorldRef world, CMColor* colors, uint32_t count);

// Bitmap spaces: the low byte the space, the high byte the packing.
inline constexpr uint32_t cmRGBSpace = 1, cmCMYKSpace = 2, cmLABSpace = 8, cmGraySpace = 10, cmMCFiveSpace = 0x11,
                          cmMCEightSpace = 0x14;
struct CMBitmap {
  char* image;
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  int32_t pixelSize;  // bits per pixel: the space's channels first, 8 bits each
  uint32_t space;
  int32_t user1, user2;
};
// The source's channels, the destination's in their own layout; no progress procedure.
CL_API CMError CWMatchBitmap(CMWorldRef world, CMBitmap* bitmap, void* progressProc, void* refCon, CMBitmap* matched);
namespace cl::test {
// Called with each profile's header as a colour world is built from it.
CL_API void OnConcatColorWorld(void (*watch)(uint16_t index, const CM2Header& header));
}  // namespace cl::test
