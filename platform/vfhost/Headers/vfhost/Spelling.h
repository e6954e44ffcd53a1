// The host's spell-check service driving an alternative speller: the five
// steps at the 'VFSp' fake's base code + 9 to + 13, fired with their records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vfhost {

// Fields the speller leaves alone keep their starting values: result 0,
// count -1, suspect 2.
struct SpellProposals {
  int16_t result = 0;
  int16_t count = -1;
  std::vector<std::string> words;  // the handle's NUL-terminated texts
  int64_t handleSize = 0;
};
struct SpellCheck {
  int16_t result = 0;
  uint8_t suspect = 2;
};

int16_t SpellOpen(int16_t language);
void SpellClose();
SpellProposals SpellProposalList(const std::string& word, int16_t language);
SpellCheck SpellCheckWord(const std::string& word, int16_t language);
void SpellCleanUp();

}  // namespace vfhost
