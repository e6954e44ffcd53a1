// The font group, over carbonlite's font table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

VF_HOSTFN(adfont, 766)(int32_t document) {
  model().missingFontReports.push_back(document);
  return 0;
}

VF_HOSTFN(adfont, 775)(int16_t* font, uint8_t* name, int16_t selector, int32_t) {
  if (!font || !name) return uint8_t(0);
  if (selector == 4 || selector == 5) {
    GetFontName(*font, name);
    return uint8_t(name[0] != 0);
  }
  if (selector != 1 && selector != 3) return uint8_t(0);
  int16_t n = 0;
  GetFNum(name, &n);
  Str255 found;
  GetFontName(n, found);
  // GetFNum answers 0 for an unknown name too; the name of what it found decides.
  bool match = selector == 3 ? EqualString(found, name, true, true) : EqualString(found, name, false, true);
  if (!match || name[0] == 0) return uint8_t(0);
  *font = n;
  return uint8_t(1);
}

VF_HOSTFN(adfont, 776)() {
  vfhost::Layout* l = model().layoutByNumber(model().currentDocument);
  if (!l) return Handle(nullptr);
  std::vector<int16_t> fonts;
  for (int32_t ref : l->boxes) {
    vfhost::Box* b = model().box(ref);
    if (!b || !b->story) continue;
    for (const auto& run : b->story->charRuns) {
      if (run.first < 0 || size_t(run.first) >= l->charSets.size()) continue;
      int16_t f = l->charSets[size_t(run.first)].font;
      if (std::find(fonts.begin(), fonts.end(), f) == fonts.end()) fonts.push_back(f);
    }
  }
  std::vector<int16_t> pairs;
  for (int16_t f : fonts) {
    pairs.push_back(f);
    pairs.push_back(int16_t(FontToScript(f)));
  }
  Handle h = NewHandle(Size(pairs.size() * sizeof(int16_t)));
  if (h && !pairs.empty()) std::memcpy(*h, pairs.data(), pairs.size() * sizeof(int16_t));
  return h;
}
