// The library's process-wide state, shared by the registry and the walker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/VClt.h"
#include "support/VSL.h"

namespace vsl {

inline constexpr int kStackDepth = 128;
inline constexpr size_t kTextMax = 255;

struct State {
  bool initialised = false;
  VClt registry{};  // VAssoc handles: key the name, data word the description VStr
  Handle counts = nullptr;
  int countTop = 0;
  Handle aligns = nullptr;  // data positions, the starts of the open levels
  int alignTop = 0;
  errorinforec error{};
  bool errorset = false;

  // The record of the conversion in progress; positions are offsets from
  // its start.
  uint8_t* data = nullptr;
  size_t length = 0;
  size_t pos = 0;
  vsl_ConvertID direction = 0;
};

extern State g;

// The description registered under `name`, or false.
bool FindSwap(std::string_view name, std::string_view* description);

// Walks one description level over the record from g.pos.
int16_t WalkText(std::string_view text);
// Applies the description registered under `name` `times` times, each as a
// level of its own. Counts read from the data (`fromData`) are bounded by the
// bytes left.
int16_t SwapName(std::string_view name, int64_t times, bool fromData);

// Fills the diagnostic record unless it holds a failure already.
void NoteFailure(int16_t code, size_t textOffset, std::string_view text);

}  // namespace vsl
