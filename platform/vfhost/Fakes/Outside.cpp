// The plug-ins the XML and PDF export plug-ins look up at setup: what they
// find of them is a base code and groups published one after the other. Their
// functions are not called yet: each word traps, naming the fake and its slot.
#include <set>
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
std::set<int16_t>& WebDocuments() {
  static std::set<int16_t> docs;
  return docs;
}

// Function 28 of the first group tells web documents from layouts.
Fake& WebTools() {
  Fake& f = host().addFake(FourCC("VLoP"));
  if (f.plugin().codeRuns.empty()) {
    f.codes(4);
    std::vector<ADWord> first(29, 0);
    first[28] = Fake::Word(+[](int16_t doc) -> int32_t { return WebDocuments().count(doc) ? 1 : 0; });
    f.group(first);
    for (int g = 1; g < 4; ++g) f.group(std::vector<ADWord>(4, 0));
    std::vector<ADWord> rollover(4, 0);
    rollover[1] = Fake::Word(+[](int32_t box, uint8_t* is) -> int32_t {
      if (is) *is = RolloverBoxes().count(box) ? 1 : 0;
      return 0;
    });
    f.group(rollover);
  }
  return f;
}
std::set<int32_t>& RolloverBoxes() {
  static std::set<int32_t> boxes;
  return boxes;
}
std::set<int32_t>& TableBoxes() {
  static std::set<int32_t> boxes;
  return boxes;
}
Fake& Opi() { return Make(FourCC("FOPI"), 4, 1, 8); }
Fake& Hyperlinks(int groups) { return Make(FourCC("HYP\0"), 4, groups, 8); }
Fake& Tables() {
  Fake& f = host().addFake(FourCC("FLTA"));
  if (f.plugin().codeRuns.empty()) {
    f.codes(40);
    std::vector<ADWord> words(11, 0);
    words[10] = Fake::Word(+[](int32_t box, uint8_t* is) -> int32_t {
      if (is) *is = TableBoxes().count(box) ? 1 : 0;
      return 0;
    });
    f.group(words);
  }
  return f;
}
Fake& Articles() { return Make(FourCC("VLOw"), 2, 1, 4); }

}  // namespace vfhost::fakes
