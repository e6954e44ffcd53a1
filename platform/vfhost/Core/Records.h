// The record functions vfhost hands to plug-ins.
#pragma once

#include "vfhost/Host.h"

namespace vfhost {

struct Records {
  static void Fill(Plugin& p);
  static int32_t GetHostFunctions(int32_t zero, ADWord* words, int32_t count);
  // What the record functions do for a plug-in, shared with the fakes.
  static int16_t RegisterFor(Plugin& p, int32_t code, ADCallback cb, int32_t mode, int32_t order);
  static int32_t ReserveCodesFor(Plugin& p, int32_t count, int32_t* first);
  static int32_t ReserveGroupsFor(Plugin& p, int32_t count, int32_t* first);
};

}  // namespace vfhost
