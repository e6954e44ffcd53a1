// The guide manager's core linked into the test program (its globals are the
// test's), started through vfhost with its resources compiled beside it.
#pragma once

#include <string>
#include <vector>

#include "glue/ADRecords.h"
#include "guidekit/Guidekit.h"
#include "vfhost/HostTest.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace guidekit_test {

inline std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

class GuidesTest : public vfhost::HostTest {
 protected:
  vfhost::LoadResult Start() {
    vfhost::LoadOptions o;
    o.hostVersion = 0x06500000u;
    o.resourceFile = GUIDEKIT_TEST_RESOURCES;
    o.addHooksFirst = true;  // the private codes come before setup registers them
    return link("guidekit", ADActivateCallback, o);
  }
  void SetLanguage(int16_t l) {
    adsetlanguagerec r{};
    r.language = l;
    fire(ADCB_SETLANGUAGE, &r);
  }
  // A current layout of letter pages, `perSpread` pages in each spread.
  vfhost::Layout& Layout(const std::vector<int>& perSpread = {1}) {
    vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
    model().addPages(l, perSpread);
    for (vfhost::Page& p : l.pages) p.label = p.name;  // displayed as typed
    model().makeCurrent(&l);
    return l;
  }
  // (code) of every registration since the mark, in order.
  std::vector<int32_t> Registrations(size_t mark) {
    std::vector<int32_t> out;
    const std::string prefix = "rec registerCallback ";
    const auto& e = log().entries();
    for (size_t i = mark; i < e.size(); ++i)
      if (e[i].name.rfind(prefix, 0) == 0) out.push_back(std::stoi(e[i].name.substr(prefix.size())));
    return out;
  }
};

}  // namespace guidekit_test
