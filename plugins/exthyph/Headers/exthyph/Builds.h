// The three builds of the outside-engine hyphenation plug-in differ only by
// this table; EXTHYPH_BUILD (1, 2 or 3) picks the row.
#pragma once

#include <cstdint>

#include "carbonlite/MacTypes.h"

namespace exthyph {

// A method installed at setup when bit `bit` of flag byte `byte` is set.
struct InstallRow {
  uint8_t byte, bit;
  uint32_t method;
  int16_t language;
};

struct Build {
  uint32_t pluginId;
  uint32_t methods[15];  // hyphidarr, in its order
  int methodCount;
  const char* libraryPath;  // from the main bundle
  bool allInitEntries;      // else BokInit and SweInit alone
  int16_t nameItem;         // of 'STR#' 20000 + language
  int16_t valueFor7And12;   // the method value accepted for host languages 7 and 12
  InstallRow installs[10];
  int installCount;
};

inline constexpr Build kBuild2 = {
    FourCC("VSS7"),
    {FourCC("VSS3"), FourCC("VSS5"), FourCC("VSS6"), FourCC("VSS8"), FourCC("VSS9"), FourCC("VSSa"),
     FourCC("VSSb"), FourCC("VSSc"), FourCC("VSSd"), FourCC("VSSe"), FourCC("VSSf"), FourCC("VSSg"),
     FourCC("VSSj"), FourCC("VSSh"), FourCC("VSS7")},
    15,
    "../Addendix/exthyph2.adx/Contents/MacOs/DashesCarbonShared.cfm",
    true,
    2,
    20,
    {{0, 0x02, FourCC("VSS5"), 7},
     {1, 0x20, FourCC("VSS6"), 12},
     {0, 0x40, FourCC("VSS7"), 1},
     {0, 0x10, FourCC("VSS8"), 3},
     {0, 0x08, FourCC("VSS9"), 4},
     {0, 0x04, FourCC("VSSa"), 5},
     {0, 0x01, FourCC("VSSb"), 8},
     {1, 0x80, FourCC("VSSc"), 9},
     {1, 0x01, FourCC("VSSd"), 19},
     {3, 0x80, FourCC("VSSj"), 70}},
    10,
};

inline constexpr Build kBuild3 = {
    FourCC("VSSk"),
    {FourCC("VSSk")},
    1,
    "../Addendix/exthyph3.adx/Contents/MacOs/DashesCarbonShared.cfm",
    true,
    3,
    20,
    {{0, 0x08, FourCC("VSSk"), 4}},
    1,
};

inline constexpr Build kBuild1 = {
    FourCC("VSS2"),
    {FourCC("VSS4"), FourCC("VSS2")},
    2,
    "../Addendix/exthyph1.adx/Contents/MacOs/DashesCarbonShared 53.cfm",
    false,
    1,
    0,
    {{0, 0x02, FourCC("VSS4"), 7}, {1, 0x20, FourCC("VSS2"), 12}},
    2,
};

// The plug-in's own build names its row; another target (a test) that
// includes this header sees the three rows alone.
#if !defined(EXTHYPH_BUILD)
#elif EXTHYPH_BUILD == 1
inline constexpr const Build& kBuild = kBuild1;
#elif EXTHYPH_BUILD == 2
inline constexpr const Build& kBuild = kBuild2;
#elif EXTHYPH_BUILD == 3
inline constexpr const Build& kBuild = kBuild3;
#else
#error "EXTHYPH_BUILD must be 1, 2 or 3"
#endif

}  // namespace exthyph
