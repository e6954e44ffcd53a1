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
