// The host's hyphenation methods: what adhandj 922 installs (kept in
// Model::hyphenationMethods in install order) and the host's side of using
// them: hyphenating one word with a method's procedure, the level callback
// (765) and the method information callback (766).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glue/Records/Hyphenation.h"

namespace vfhost {

struct HyphenationMethod {
  std::string plugin;  // the installing plug-in's name
  uint32_t id = 0;
  int16_t value = 0, value2 = 0;
  std::string name;  // Mac Roman
  uint32_t languages[4] = {0, 0, 0, 0};  // language c is bit c % 32 of word c / 32
  adhyphenationproc procedure = nullptr;
  bool serves(int16_t language) const {
    return language >= 0 && language < 128 && (languages[language / 32] >> (language % 32) & 1);
  }
};

// Hyphenates a Mac Roman word of a host language with the first installed
// method that serves the language (or with the method of that identifier):
// the word is copied into a buffer with two bytes of slack and the
// procedure gets (0, length, language, the method's value, buffer). Answers
// the n + 2 bytes the procedure left, or nothing when no method (or one
// without a procedure) was found.
std::vector<uint8_t> Hyphenate(const std::string& word, int16_t language, uint32_t method = 0);

// A method installed without a procedure: fires 712 with the word in a
// text of its own, a handle with room for 20 break entries and the worst
// grade, and answers the entries the plug-in wrote (its result in
// `result` when given).
std::vector<adhyphenationbreak> HyphenateEntries(const std::string& word, int16_t language, int16_t worstGrade = 7,
                                                 int32_t* result = nullptr);

// Fires 765 with the method and level; answers the fire's result.
int32_t SetHyphenationLevel(uint32_t method, int16_t level);

struct HyphenationInfoEntry {
  uint32_t id = 0;
  uint8_t bytes4to7[4] = {0, 0, 0, 0};
  std::string name;  // the length-byte name at byte 8, Mac Roman
};
// Fires 766 with a new handle that holds one host entry ('VFH0', bytes 4-7
// 0xA5, name "Host") and answers every entry, the host's first; `grown`
// (if given) takes how many bytes the plug-ins added.
std::vector<HyphenationInfoEntry> HyphenationInfo(int64_t* grown = nullptr);

}  // namespace vfhost
