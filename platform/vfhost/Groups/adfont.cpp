// The font group, over carbonlite's font table.
#include "carbonlite/Script.h"
#include "vfhost/HostFn.h"

VF_HOSTFN(adfont, 775)(int16_t* font, uint8_t* name, int16_t selector, int32_t) {
  name[0] = 0;
  if (selector != 5 || !font) return uint8_t(0);
  GetFontName(*font, name);
  return uint8_t(name[0] != 0);
}
