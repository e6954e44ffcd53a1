// Memory areas and their registry.
#include <cstdlib>
#include <cstring>

#include "dictengine/DhBase.h"
#include "dictengine/DhTest.h"
#include "EngineState.h"

namespace dict {

char NULV = 0;
// NULP marks "no area" with the address of an empty string, so it can be read like text but must
// not be freed.
char* const NULP = &NULV;
char* ramptr[kRamSlots];
int ramsw = 0;
int32_t tmem = 0;
char* ptr = NULP;
char* tbptr = NULP;

namespace {

void FillRegistry() {
  for (char*& slot : ramptr) slot = NULP;
  ramsw = 1;
}

}  // namespace

// Size 0 frees the area ptr points to, if it is registered. A positive size gets one try; a
// negative one starts at 39500 and drops by 500 down to 30000, 20 tries at most.
int DHMALL(const char* caller, int32_t size, int mode) {
  if (ramsw == 0) FillRegistry();
  if (size == 0) {
    for (char*& slot : ramptr) {
      if (slot != NULP && slot == ptr) {
        std::free(slot);
        slot = NULP;
        break;
      }
    }
    return 0;
  }
  int32_t want = size > 0 ? size : 39500;
  const int32_t least = size > 0 ? size : 30000;
  char* area = nullptr;
  while (want >= least) {
    area = static_cast<char*>(detail::Allocate(size_t(want)));
    if (area) break;
    want -= 500;
  }
  if (!area) {
    DHERROR(caller, " ", 1, mode);
    return -1;
  }
  ptr = area;
  // tbptr is the last byte of the area, not the one after it.
  tbptr = area + want - 1;
  for (char*& slot : ramptr) {
    if (slot == NULP) {
      slot = area;
      break;
    }
  }
  // Wraps like the 32-bit total it always was; only a statistic.
  tmem = int32_t(uint32_t(tmem) + uint32_t(want));
  return 0;
}

void DHFREEAL() {
  if (ramsw) {
    for (char*& slot : ramptr) {
      if (slot != NULP) std::free(slot);
      slot = NULP;
    }
  }
  tmem = 0;
  // With the switch at 0, the next DHMALL fills the registry afresh.
  ramsw = 0;
}

namespace detail {

int failAfter = -1;
int failCount = 0;

void* Allocate(size_t size) {
  // With after 2 and count 1, two allocations succeed, the third fails and the fourth succeeds
  // again.
  if (failAfter == 0 && failCount > 0) {
    --failCount;
    return nullptr;
  }
  if (failAfter > 0) --failAfter;
  return std::calloc(size, 1);
}

}  // namespace detail

namespace test {

void FailAllocations(int after, int count) {
  detail::failAfter = after;
  detail::failCount = count;
}

}  // namespace test

}  // namespace dict
