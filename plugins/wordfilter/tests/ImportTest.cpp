// Word 97-2000 documents imported through the host's filter driver: the
// story's text against antiword and catdoc, and its runs.
#include <filesystem>
#include <string>

#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"

namespace vfhost {
namespace {

const std::string kFixtures = WORD_FIXTURES;

std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << cmd;
  return out;
}

// Text without white space (and the no-break space).
std::string Squeezed(const std::string& utf8) {
  std::string s;
  for (size_t i = 0; i < utf8.size(); ++i) {
    uint8_t c = uint8_t(utf8[i]);
    if (c <= 0x20) continue;
    if (c == 0xC2 && i + 1 < utf8.size() && uint8_t(utf8[i + 1]) == 0xA0) {
      ++i;
      continue;
    }
    s += char(c);
  }
  return s;
}

class WordImport : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.addHooksFirst = true;
    ASSERT_TRUE(load("wordfilter", o).setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  std::string Fixture(const std::string& name) {
    std::string to = disk() + "/Documents/" + name;
    if (!std::filesystem::exists(to)) std::filesystem::copy_file(kFixtures + "/" + name, to);
    return to;
  }
  // The story's text in UTF-8.
  std::string Text() {
    Handle t = box_->story->text;
    std::string s;
    for (Size k = 0; k < GetHandleSize(t); ++k) {
      uint8_t c = uint8_t((*t)[k]);
      if (c < 0x80) {
        s += char(c);
        continue;
      }
      // Mac Roman to UTF-8 through the dump's own decoding.
      s += MacRomanToUtf8(c);
    }
    return s;
  }
  static std::string MacRomanToUtf8(uint8_t c) {
    static const uint16_t k80[128] = {
        0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
        0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
        0x2020, 0xB0, 0xA2, 0xA3, 0xA7, 0x2022, 0xB6, 0xDF, 0xAE, 0xA9, 0x2122, 0xB4, 0xA8, 0x2260, 0xC6, 0xD8,
        0x221E, 0xB1, 0x2264, 0x2265, 0xA5, 0xB5, 0x2202, 0x2211, 0x220F, 0x3C0, 0x222B, 0xAA, 0xBA, 0x3A9, 0xE6, 0xF8,
        0xBF, 0xA1, 0xAC, 0x221A, 0x192, 0x2248, 0x2206, 0xAB, 0xBB, 0x2026, 0xA0, 0xC0, 0xC3, 0xD5, 0x152, 0x153,
        0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0xF7, 0x25CA, 0xFF, 0x178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
        0x2021, 0xB7, 0x201A, 0x201E, 0x2030, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
        0xF8FF, 0xD2, 0xDA, 0xDB, 0xD9, 0x131, 0x2C6, 0x2DC, 0xAF, 0x2D8, 0x2D9, 0x2DA, 0xB8, 0x2DD, 0x2DB, 0x2C7};
    uint32_t u = k80[c - 0x80];
    std::string s;
    if (u < 0x800) {
      s += char(0xC0 | u >> 6);
      s += char(0x80 | (u & 0x3F));
    } else {
      s += char(0xE0 | u >> 12);
      s += char(0x80 | ((u >> 6) & 0x3F));
      s += char(0x80 | (u & 0x3F));
    }
    return s;
  }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
};

TEST_F(WordImport, EveryFixtureImportsAsAntiwordAndCatdocReadIt) {
  for (const char* name : {"plain", "styled", "long", "table0"}) {
    SCOPED_TRACE(name);
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    std::string path = Fixture(std::string(name) + ".doc");
    ImportResult r = importFile(path);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.plugin, "wordfilter");
    std::string ours = Squeezed(Text());
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")));
    EXPECT_EQ(ours, Squeezed(Output("catdoc -d utf-8 '" + path + "'")));
  }
}

TEST_F(WordImport, StyledRunsCarryTheirAttributes) {
  ImportResult r = importFile(Fixture("styled.doc"));
  ASSERT_EQ(r.result, 0);
  std::string dump = DumpStory(*box_);
  std::string text = Text();
  auto at = [&](const std::string& word) { return int32_t(text.find(word)); };
  auto attrs = [&](int32_t offset) {
    int32_t pos = 0;
    for (auto& run : box_->story->charRuns) {
      if (offset < pos + run.second) return layout_->charSets[size_t(run.first)];
      pos += run.second;
    }
    return txtattrib{};
  };
  ASSERT_GE(at("bold"), 0);
  EXPECT_EQ(attrs(at("bold")).face & 1, 1);
  EXPECT_EQ(attrs(at("italic")).face & 2, 2);
  EXPECT_EQ(attrs(at("large")).size, 18 << 16);
  EXPECT_EQ(attrs(at("Some")).face & 3, 0);
  EXPECT_NE(dump.find("Caf"), std::string::npos);
}

}  // namespace
}  // namespace vfhost
