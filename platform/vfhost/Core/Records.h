// The record functions vfhost hands to plug-ins.
#pragma once

#include "vfhost/Host.h"

namespace vfhost {

struct Records {
  static void Fill(Plugin& p);
  static int32_t GetHostFunctions(int32_t zero, ADWord* words, int32_t count);
};

}  // namespace vfhost
