// The scripted engine: the entries of DashesCarbonShared answering from the
// test's script (DashesScript.h). An init entry that answers 0 makes its
// language current, as the real engine does.
#include <cstring>

#include "DashesScript.h"

extern "C" {
int16_t hyph_index = 0;
DashesHyphen hyphens[256];
int16_t dashes_currentLang = -1;
}

DashesScript* DashesScriptState() {
  static DashesScript script;
  return &script;
}

namespace {

int16_t Init(const char* name, int16_t language) {
  DashesScript& s = *DashesScriptState();
  s.calls.push_back(std::string(name) + " " + std::to_string(language) + " from " + std::to_string(dashes_currentLang));
  int16_t r = language >= 0 && language < 64 ? s.initResult[language] : int16_t(-1);
  if (r == 0) dashes_currentLang = language;
  return r;
}

}  // namespace

#define DASHES_SCRIPTED_INIT(name, charset, dic) \
  int16_t name(int16_t language) { return Init(#name, language); }
extern "C" {
DASHES_ENTRIES(DASHES_SCRIPTED_INIT)
}

int16_t hyphenate(const uint8_t* first, const uint8_t* last) {
  DashesScript& s = *DashesScriptState();
  s.calls.push_back("hyphenate");
  s.words.emplace_back(first, last + 1);
  hyph_index = s.index;
  std::memcpy(hyphens, s.entries, sizeof hyphens);
  return s.hyphenateResult;
}
