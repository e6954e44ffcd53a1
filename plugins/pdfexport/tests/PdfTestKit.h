// Tests of the PDF export core: linked into the test program and entered
// through a small entry that does what the shell will (accepts 'FPDF',
// keeps the host information and the resource file, initsetuprecord and
// every group table), with the plug-in's resources compiled for the test.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "vfhost/HostTest.h"

namespace pdftest {

using Names = std::vector<std::string>;

int32_t TestEntry(void* record);

class PdfTest : public vfhost::HostTest {
 protected:
  void Start(vfhost::LoadOptions o = {}) {
    o.resourceFile = PDF_TEST_RESOURCES;
    vfhost::LoadResult r = link("pdfexport", TestEntry, o);
    ASSERT_TRUE(r.setUp());
    // Tests call the core as the plug-in's own code: its file current.
    if (vfhost::Plugin* p = vfhost::host().plugin("pdfexport"); p && p->resFile > 0) UseResFile(p->resFile);
  }
  // A current layout with pages per spread.
  vfhost::Layout& Open(const std::vector<int>& perSpread = {1, 1, 1, 1, 1}) {
    vfhost::Project& p = model().newProject("Project");
    vfhost::Layout& l = model().newLayout(p, "Layout");
    model().addPages(l, perSpread);
    model().makeCurrent(&l);
    return l;
  }
  std::string& Slug(vfhost::Layout& l, uint32_t id) { return (*model().slugs(l.slugs))[id]; }
  bool HasSlug(vfhost::Layout& l, uint32_t id) { return model().slugs(l.slugs)->count(id) != 0; }
};

inline std::string PStr(const std::string& s) { return char(s.size()) + s; }
inline Handle HandleOf(const std::string& bytes) {
  Handle h = nullptr;
  PtrToHand(bytes.data(), &h, Size(bytes.size()));
  return h;
}
inline std::string BytesOf(Handle h) { return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string(); }

}  // namespace pdftest
