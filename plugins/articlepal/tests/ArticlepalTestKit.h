// The articles plug-in's core linked into the test program (its globals are
// the test's), started through vfhost with its resources compiled beside the
// test; a layout made current with a list of its own.
#pragma once

#include <string>
#include <vector>

#include "articlepal/Articles.h"
#include "articlepal/Globals.h"
#include "vfhost/HostTest.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace articlepal_test {

inline std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
inline void ToP(const std::string& s, unsigned char* out) {
  out[0] = uint8_t(s.size());
  s.copy(reinterpret_cast<char*>(out + 1), s.size());
}

class ArticlesTest : public vfhost::HostTest {
 protected:
  vfhost::LoadResult Start(uint32_t version = 0x06500000u) {
    vfhost::LoadOptions o;
    o.hostVersion = version;
    o.resourceFile = ARTICLEPAL_TEST_RESOURCES;
    o.addHooksFirst = true;  // the private codes come before setup registers them
    return link("articlepal", ADActivateCallback, o);
  }
  // A current layout with an empty article list.
  vfhost::Layout& Layout() {
    vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
    model().makeCurrent(&l);
    docArticles->CreateNewArticles(l.number);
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
  Articles* List() { return docArticles->GetCurArticles(); }
  // The entries' current box numbers of an article.
  std::vector<int32_t> Boxes(const Article* a) {
    std::vector<int32_t> out;
    for (ArticleBox* e : a->Boxes()) out.push_back(e->GetBoxID());
    return out;
  }
};

}  // namespace articlepal_test
