// The recovery point of an entry point: a fatal stop of the kit throws
// FatalStop from postscript_panic, through the kit's and the bridge's own
// frames only, to the entry point that armed it.
#pragma once

#include <cstddef>

#include "pdfbridge/pdfbridge.h"

namespace pdfbridge {

struct FatalStop {};

class RecoveryPoint {
 public:
  RecoveryPoint() { ++jmpenv; }
  ~RecoveryPoint() { --jmpenv; }
  RecoveryPoint(const RecoveryPoint&) = delete;
  RecoveryPoint& operator=(const RecoveryPoint&) = delete;
};

// The bridge's own allocations (device table, file-name command), with a
// failure that tests can provoke.
void* Allocate(size_t bytes);
void Release(void* block);

}  // namespace pdfbridge
