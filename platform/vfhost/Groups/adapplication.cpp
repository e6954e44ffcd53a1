// The application group.
#include "vfhost/HostFn.h"

// The language the calling plug-in was loaded with (LoadOptions::language);
// a test calling directly stands for the last plug-in loaded.
VF_HOSTFN(adapplication, 146)(int16_t* language) {
  vfhost::Plugin* p = vfhost::host().caller();
  if (!p && !vfhost::host().plugins().empty()) p = vfhost::host().plugins().back().get();
  *language = p ? int16_t(p->info.language) : 0;
  return 0;
}
