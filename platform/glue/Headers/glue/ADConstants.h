// Interface constants, result codes and host callback codes of the
// host-interface glue.
//
// Conventions every plug-in follows (they bind the whole plug-in half):
// - Types: the host's 16-bit integers are int16_t/uint16_t, its long and
//   32-bit words int32_t, unsigned long and four-character codes uint32_t
//   (OSType), truth bytes uint8_t. A word that holds an address in any use is
//   pointer-sized (ADWord = uintptr_t, or a pointer type). Host references
//   (documents, boxes, projects, slug collections, plug-in references) are
//   32-bit numbers the host issues, never addresses.
// - Four-character codes are FourCC("VkT\0"), never multi-character literals.
// - Records are native structs with the host's field names and order in
//   glue/Records/; records without pointers use 2-byte packing with their
//   sizes and offsets asserted, records with pointers keep natural alignment.
//   Every callback record starts with the 8-byte header (code, result).
// - Time and randomness come from carbonlite only; plug-in resources are
//   .rtxt sources compiled by resc.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

#ifndef AD_INTERFACE_REVISION
#define AD_INTERFACE_REVISION 78
#endif

namespace ad {

// The three interface revisions, named by their group revision base.
inline constexpr int kMainRevision = 78;
inline constexpr int kRevision181 = 181;
inline constexpr int kRevision186 = 186;
inline constexpr int kRevision = AD_INTERFACE_REVISION;
static_assert(kRevision == kMainRevision || kRevision == kRevision181 || kRevision == kRevision186);

inline constexpr int32_t kInterfaceMajor = 5;

constexpr uint32_t ActivateVersion(int revision) {
  return revision == kRevision181 ? 0x404D0014u : revision == kRevision186 ? 0x40510014u : 0x804E0014u;
}
constexpr uint32_t SetupVersion(int revision) {
  return revision == kRevision181 ? 0x404D0000u : revision == kRevision186 ? 0x40510000u : 0x804E0000u;
}

}  // namespace ad

inline constexpr uint32_t AD_ACTIVATE_VERSION = ad::ActivateVersion(ad::kRevision);
inline constexpr uint32_t AD_SETUP_VERSION = ad::SetupVersion(ad::kRevision);
inline constexpr uint32_t AD_FUNCGROUP_MAGIC = 0x46470000u;  // "FG\0\0"

inline constexpr int32_t ADERR_RCSTATUS = 0x56000400;
inline constexpr int32_t ADERR_FAIL = 0x56000401;
inline constexpr int32_t ADERR_HANDLED = 0x5600040B;
inline constexpr int32_t ADERR_NOTDONE = 0x5600040D;
inline constexpr int32_t ADERR_VERSION = 0x5600040F;
inline constexpr int32_t ADERR_ERROR = 0x56000410;

// Registration modes.
inline constexpr int32_t AD_MODE_ACTIVE = 7;
inline constexpr int32_t AD_MODE_DORMANT = 0;

#define AD_CALLBACK(code, name) inline constexpr int32_t name = code;
#include "glue/Callbacks.def"
#undef AD_CALLBACK
