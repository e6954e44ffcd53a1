#include "Files/RefNums.h"

#include <set>

namespace cl {
namespace {
// Never destroyed: exit handlers (a host quitting at exit) still close
// files after static destruction has begun.
std::set<int16_t>& Used() {
  static auto* used = new std::set<int16_t>;
  return *used;
}
}  // namespace

int16_t NewRefNum() {
  int16_t r = 1;
  for (int16_t u : Used()) {
    if (u != r) break;
    if (r == INT16_MAX) return 0;
    ++r;
  }
  Used().insert(r);
  return r;
}

void FreeRefNum(int16_t ref) { Used().erase(ref); }
}  // namespace cl
