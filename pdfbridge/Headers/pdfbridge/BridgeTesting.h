// Test hooks of the bridge.
#pragma once

#include <cstddef>
#include <string>

namespace pdfbridge::testing {

// Makes the bridge's next `n`th allocation fail (1: the next one); 0 never.
void FailAllocation(int n);

// Copies everything the kit hands to the output (and error output) hook
// into `out` (and `err`); null stops it.
void TapOutput(std::string* out, std::string* err);

}  // namespace pdfbridge::testing
