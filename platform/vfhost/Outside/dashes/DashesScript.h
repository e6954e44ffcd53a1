// The scripted build of DashesCarbonShared (tests only): every call is
// recorded, and what the entries answer comes from the test, which reaches
// this state through the library's DashesScriptState().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DashesEntries.h"

struct DashesScript {
  int16_t initResult[64] = {};  // by the engine language an init entry gets
  int16_t hyphenateResult = 0;
  int16_t index = 0;              // hyph_index after hyphenate
  DashesHyphen entries[256] = {};  // hyphens after hyphenate
  // "EngInit 0 from -1" (entry, language, dashes_currentLang on entry),
  // "hyphenate" (its word in words).
  std::vector<std::string> calls;
  std::vector<std::vector<uint8_t>> words;
};

extern "C" DashesScript* DashesScriptState();
