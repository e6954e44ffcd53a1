// Imports of the WordPerfect fixtures through the filter: the whole story,
// or the read steps driven one by one keeping each chunk.
#pragma once

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "vfhost/HostTest.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Fixture(const std::string& name) { return std::string(WP_FIXTURES) + "/" + name; }

struct Chunk {
  std::string text;
  txtattrib t;
  paraattrib p;
  std::vector<tabentry> tabs;
};

class WpImport : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.resourceFile = WPFILTER_RSRC;
    o.addHooksFirst = true;
    ASSERT_TRUE(link("wpfilter", ADActivateCallback, o).setUp());
    UseResFile(myadresfnum);  // as during the host's callbacks
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  std::string file(const std::string& contents) {
    std::string path = disk() + "/Documents/f" + std::to_string(n_++) + ".wpd";
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    FSpCreate(&spec, FourCC("WPC2"), FourCC(".WP6"), 0);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    int32_t n = int32_t(contents.size());
    FSWrite(ref, &n, contents.data());
    FSClose(ref);
    return path;
  }
  std::string story() const { return std::string(*box_->story->text, size_t(GetHandleSize(box_->story->text))); }
  ImportResult import(const std::string& fixture) { return importFile(file(Slurp(Fixture(fixture)))); }

  // The steps driven one by one, as the host does, keeping each chunk.
  std::vector<Chunk> chunks(const std::string& bytes, int32_t flags = 0, const txtattrib& start = {}) {
    std::vector<Chunk> out;
    FSSpec spec{};
    cl::SpecFromPosix(file(bytes), &spec);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    gftype = FourCC(".WP6");
    if (!fileiswp(ref, &wpver)) wpver = 0x0201;
    char buf[256];
    txtattrib ta = start;
    paraattrib pa{};
    adreadrec r{};
    r.readflags = flags;
    r.fileref = ref;
    r.textbuf = buf;
    r.textattr = &ta;
    r.paraattr = &pa;
    int32_t e = inittextread_callback(&r);
    if (e == 0 && r.count > 0) {
      for (int steps = 0; steps < 100000; ++steps) {
        r.count = 0;
        if (readstuff_callback(&r) || r.count <= 0) break;
        Chunk c{std::string(buf, size_t(r.count)), ta, pa, {}};
        if (r.tabs) {
          auto* t = reinterpret_cast<tabentry*>(*r.tabs);
          c.tabs.assign(t, t + GetHandleSize(r.tabs) / Size(sizeof(tabentry)));
        }
        out.push_back(c);
      }
    }
    deinittextread_callback(&r);
    FSClose(ref);
    return out;
  }
  std::vector<Chunk> chunksOf(const std::string& fixture) { return chunks(Slurp(Fixture(fixture))); }
  static std::string Joined(const std::vector<Chunk>& cs) {
    std::string s;
    for (auto& c : cs) s += c.text;
    return s;
  }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
  int n_ = 0;
};

}  // namespace vfhost
