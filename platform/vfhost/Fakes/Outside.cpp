// The plug-ins the XML plug-in looks up at setup: what it finds of them is
// a base code and groups published one after the other. Their functions are
// not called yet: each word traps, naming the fake and its slot.
#include <vector>

#include "carbonlite/MacTypes.h"
#include "vfhost/Fakes.h"

namespace vfhost::fakes {
namespace {

Fake& Make(uint32_t id, int32_t codes, int groups, int words) {
  Fake& f = host().addFake(id);
  if (f.plugin().codeRuns.empty()) {
    f.codes(codes);
    for (int g = 0; g < groups; ++g) f.group(std::vector<ADWord>(size_t(words), 0));
  }
  return f;
}

}  // namespace

Fake& Placeholder(int groups) { return Make(FourCC("VRPL"), 8, groups, 4); }
Fake& WebTools() { return Make(FourCC("VLoP"), 4, 5, 4); }
Fake& Tables() { return Make(FourCC("FLTA"), 40, 1, 4); }
Fake& Articles() { return Make(FourCC("VLOw"), 2, 1, 4); }

}  // namespace vfhost::fakes
