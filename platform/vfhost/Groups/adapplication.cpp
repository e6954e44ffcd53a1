// The application group.
#include <cstring>

#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

// The language the calling plug-in was loaded with (LoadOptions::language);
// a test calling directly stands for the last plug-in loaded.
VF_HOSTFN(adapplication, 146)(int16_t* language) {
  vfhost::Plugin* p = vfhost::host().caller();
  if (!p && !vfhost::host().plugins().empty()) p = vfhost::host().plugins().back().get();
  *language = p ? int16_t(p->info.language) : 0;
  return 0;
}

VF_HOSTFN(adapplication, 142)(void* event) {
  if (!event) return int32_t(paramErr);
  std::memcpy(event, &vfhost::model().currentEvent, sizeof(EventRecord));
  return 0;
}
