// How many processors this process may run on now (its affinity, which a
// user may have narrowed): work handed to a thread of its own only pays
// where another processor takes it up; on one, the threads take turns and
// their hand-overs and wake-ups are all that is added.
#pragma once

#include <sched.h>

namespace xmlweave {

inline int ProcessorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 2;  // unknown: as before
  return CPU_COUNT(&set);
}

// Whether a helper thread may shorten the wait.
inline bool HelpersPay() { return ProcessorsAvailable() > 1; }

}  // namespace xmlweave
