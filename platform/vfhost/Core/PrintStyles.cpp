#include "vfhost/PrintStyles.h"

#include <algorithm>

#include "glue/Records/Bleed.h"
#include "vfhost/Host.h"

namespace vfhost {

int32_t CreatePrintStyle(const std::string& name) {
  int32_t id = 1;
  for (const PrintStyle& s : model().printStyles) id = std::max(id, s.id + 1);
  PrintStyle s;
  s.id = id;
  s.name = name;
  model().printStyles.push_back(s);
  adcreateprintstylerec r{{ADCB_CREATEPRINTSTYLE, 0}, id, 0};
  host().fire(ADCB_CREATEPRINTSTYLE, &r);
  return id;
}

PrintStyle* FindPrintStyle(int32_t id) {
  for (PrintStyle& s : model().printStyles)
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace vfhost
