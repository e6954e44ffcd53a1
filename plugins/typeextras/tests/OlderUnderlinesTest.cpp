// Older underlines in a document: markers stated as stories in a short
// notation loaded through the host's story dump and read back from it ('{'
// an older start marker, '}d' an older end marker of old index d, '[' a
// current start marker, ']w' a current end marker of width w points, '#n'
// after it the set id n, '|' the selection's ends), and the document's
// older stripe-style slugs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TypeextrasTestKit.h"
#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "typeextras/Commands.h"
#include "typeextras/Markers.h"
#include "vfhost/StoryDump.h"

namespace {

using typeextras_test::TypeextrasTest;

std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += {d[c >> 4], d[c & 15]};
  return out;
}
std::string Be32(int32_t v) {
  const uint32_t u = uint32_t(v);
  return {char(u >> 24), char(u >> 16), char(u >> 8), char(u)};
}
std::string Field(const std::string& s, size_t size) {
  std::string f(size, '\0');
  f[0] = char(s.size());
  f.replace(1, s.size(), s);
  return f;
}
// The 82 bytes of an older end marker: index, width, shade, offset, unit,
// colour name.
std::string OldData(int32_t index, Fixed width, Fixed offset, const std::string& colour) {
  return Be32(index) + Be32(width) + Be32(0x10000) + Be32(offset) + std::string("\0\x6a", 2) + Field(colour, 64);
}
// A 114-byte older stripe style record.
std::string OldStyle(int32_t index, Fixed width, const std::string& colour, const std::string& name) {
  return Be32(index) + Be32(width) + Be32(0x8000) + Be32(0) + std::string("\0\x6a", 2) + Field(colour, 64) +
         Field(name, 32);
}

class OlderUnderlines : public TypeextrasTest {
 protected:
  void SetUp() override {
    TypeextrasTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    layout_ = &Layout();
  }
  std::string Red() {
    unsigned char n[64] = {0};
    ad::adcolor_369(nullptr, 2, 0, 64, n);
    return typeextras_test::P(n);
  }
  // A story of the notation as the host's dump states it, made current
  // with its selection. An older end marker's data: width index + 1
  // points, offset 900 points, red ('}x' one cut to 10 bytes).
  vfhost::Box& Story(const std::string& notation) {
    nlohmann::json d = {{"format", "vfhost story 1"}};
    std::string text;
    nlohmann::json runs = nlohmann::json::array(), items = nlohmann::json::array();
    std::vector<int32_t> bars;
    int32_t full = 0;
    auto marker = [&](const std::string& kind, const std::string& data) {
      runs.push_back({{"offset", text.size()}, {"length", 1}, {"attributes", {{"runkind", kind}}}});
      items.push_back({{"offset", text.size()}, {"kind", kind}, {"data", Hex(data)}});
      text += '\x04';
      full += 1 + int32_t(data.size());
    };
    for (size_t i = 0; i < notation.size(); ++i) {
      const char c = notation[i];
      if (c == '|') {
        bars.push_back(full);
      } else if (c == '{') {
        marker("VlOA", "");
      } else if (c == '}') {
        const char k = notation[++i];
        marker("VlO!", k == 'x' ? std::string(10, '\0') : OldData(k - '0', (k - '0' + 1) << 16, 900 << 16, Red()));
      } else if (c == '[') {
        marker("VLoA", "");
      } else if (c == ']') {
        uint8_t b[20];
        WriteRule(rulerec{-1, Fixed((notation[++i] - '0') << 16), 0x10000, 0, 106, 2}, b);
        marker("VLo!", std::string(reinterpret_cast<char*>(b), 20));
      } else {
        runs.push_back({{"offset", text.size()}, {"length", 1}});
        text += c;
        ++full;
      }
    }
    d["text"] = text;
    d["characterRuns"] = runs;
    d["paragraphRuns"] = nlohmann::json::array({{{"offset", 0}, {"length", text.size()}}});
    d["hiddenItems"] = items;
    vfhost::Box& box = vfhost::LoadStory(*layout_, d.dump());
    box.story->selStart = bars.empty() ? 0 : bars.front();
    box.story->selEnd = bars.empty() ? 0 : bars.back();
    model().makeCurrent(layout_, &box);
    return box;
  }
  std::string Notation(const vfhost::Box& box) {
    const nlohmann::json d = nlohmann::json::parse(vfhost::DumpStory(box));
    const std::string text = d["text"];
    std::map<int32_t, std::pair<std::string, std::string>> items;
    for (const auto& item : d["hiddenItems"]) items[item["offset"]] = {item["kind"], item["data"]};
    std::string out;
    int32_t full = 0;
    auto bar = [&] {
      if (full == box.story->selStart) out += '|';
      if (full == box.story->selEnd && box.story->selEnd != box.story->selStart) out += '|';
    };
    for (size_t i = 0; i < text.size(); ++i) {
      bar();
      if (text[i] != '\x04') {
        out += text[i];
        ++full;
        continue;
      }
      const auto& [kind, data] = items.at(int32_t(i));
      full += 1 + int32_t(data.size() / 2);
      if (kind == "VLoA") {
        out += '[';
      } else if (kind == "VlOA") {
        out += '{';
      } else if (kind == "VlO!") {
        out += '}';
      } else {
        rulerec r{};
        std::vector<uint8_t> b;
        for (size_t k = 0; k + 1 < data.size(); k += 2) b.push_back(uint8_t(std::stoi(data.substr(k, 2), nullptr, 16)));
        ReadRule(b.data(), &r);
        out += ']' + std::to_string(r.width >> 16);
        if (r.id != -1) out += '#' + std::to_string(r.id);
      }
    }
    bar();
    return out;
  }
  std::map<uint32_t, std::string>& DocSlugs() { return *model().slugs(layout_->slugs); }
  // The command run as the plug-in runs it.
  void Convert() { HandleConvertOldULineMenuItem(); }
  vfhost::Layout* layout_ = nullptr;
};

TEST_F(OlderUnderlines, MoveSelectionMovesTheBoundsAfterTheOffset) {
  struct Case {
    int32_t s, e, offset, delta, s2, e2;
  } cases[] = {
      {5, 9, 5, 21, 5, 30},   // a bound at the offset stays
      {5, 9, 2, 1, 6, 10},    // both after it
      {5, 9, 7, -83, 5, 7},   // a bound inside deleted characters ends at the offset
      {5, 9, 10, 21, 5, 9},   // both before it
  };
  for (const Case& c : cases) {
    int32_t s = c.s, e = c.e;
    MoveSelection(&s, &e, c.offset, c.delta);
    EXPECT_EQ(s, c.s2);
    EXPECT_EQ(e, c.e2);
  }
}

TEST_F(OlderUnderlines, MarkersBecomeCurrentOnes) {
  struct Case {
    const char* what;
    std::string story, expected;
  } cases[] = {
      {"an older run", "a{bc}3d|", "a[bc]4d|"},
      {"a current run starting inside closes the older run before its start", "a{b[c]5d}3e",
       "|a[b]4[c]5[d]4e"},
      {"an older run starting inside a current run", "[a{b]5c}3d", "|[ab]5[c]4d"},
      {"a cut-short end marker goes without a rule", "a{bc}xd", "|a[bcd"},
      {"the caret follows the changes", "a{b}3c|d", "a[b]4c|d"},
      {"a range in the current box collapses", "a|{bc}3|d", "a|[bc]4d"},
  };
  for (const Case& c : cases) {
    vfhost::Box& box = Story(c.story);
    Handle map = NewHandle(0);
    EXPECT_EQ(convertoldhtext(map), 0) << c.what;
    DisposeHandle(map);
    EXPECT_EQ(Notation(box), c.expected) << c.what;
    model().removeBox(box.ref);
  }
}

TEST_F(OlderUnderlines, OlderRulesKeepTheirValuesWithinTheLimits) {
  vfhost::Box& box = Story("{ab}3");
  Handle map = NewHandle(16);
  const int32_t ids[4] = {-1, -1, -1, 7};
  std::memcpy(*map, ids, 16);
  ASSERT_EQ(convertoldhtext(map), 0);
  DisposeHandle(map);
  const nlohmann::json d = nlohmann::json::parse(vfhost::DumpStory(box));
  ASSERT_EQ(d["hiddenItems"].size(), 2u);
  const std::string data = d["hiddenItems"][1]["data"];
  EXPECT_EQ(data, "00000007" "00040000" "00010000" "03600000" "006a" "0002");  // 900 pt offset limited to 864
}

TEST_F(OlderUnderlines, DocumentWithoutOlderMarkersShowsTheNoticeAndChangesNothing) {
  vfhost::Box& box = Story("[ab]2c");
  DocSlugs()[0x566C4F00] = OldStyle(0, 0x10000, Red(), "Old");
  const size_t undo = model().undo.size();
  vfhost::host().alertAnswers().push_back(1);
  Convert();
  ASSERT_EQ(vfhost::host().alerts().size(), 1u);
  const vfhost::Alert& a = vfhost::host().alerts().back();
  EXPECT_EQ(a.id, 512);
  EXPECT_EQ(a.kind, 1);
  EXPECT_TRUE(a.filtered);
  EXPECT_EQ(a.texts[1], "This document has no old underlines.");
  EXPECT_EQ(Notation(box), "|[ab]2c");
  EXPECT_EQ(DocSlugs().count(0x566C4F00), 1u);
  EXPECT_EQ(model().undo.size(), undo);
}

TEST_F(OlderUnderlines, ConvertingTurnsStylesIntoSetsAndMarkersIntoRuns) {
  vfhost::Box& box = Story("a{bc}3d");
  DocSlugs()[0x566C4F00] = OldStyle(3, 0x20000, Red(), "Old Red");
  DocSlugs()[0x566C4F01] = Be32(4);
  vfhost::host().alertAnswers().push_back(2);  // the warning declined: nothing happens
  Convert();
  EXPECT_EQ(Notation(box), "|a{bc}d");
  EXPECT_EQ(DocSlugs().size(), 2u);

  vfhost::host().alertAnswers().push_back(1);
  Convert();
  ASSERT_EQ(vfhost::host().alerts().size(), 2u);
  EXPECT_EQ(vfhost::host().alerts().back().id, 20400);
  Handle sets = nullptr;
  ASSERT_EQ(ulstyle_loadsets(&sets), 0);  // saved to the project
  ulstylerec set{};
  unsigned char name[32] = "\7Old Red";
  ASSERT_EQ(ulstyle_getsetbyname(sets, name, &set), 0);
  DisposeHandle(sets);
  EXPECT_EQ(set.rule.width, 0x20000);
  EXPECT_EQ(set.rule.colour, 2);
  EXPECT_EQ(Notation(box), "|a[bc]4#" + std::to_string(set.rule.id) + "d");
  EXPECT_TRUE(DocSlugs().empty());
  const std::vector<std::string> tail(model().undo.end() - 2, model().undo.end());
  EXPECT_EQ(tail[0], "step 0 0 0");
  EXPECT_EQ(tail[1].rfind("step end ", 0), 0u);
}

// Whatever allocation fails, the older slugs go only with a complete
// conversion: no older marker is left referring to a style that is gone.
TEST_F(OlderUnderlines, TheOlderSlugsGoOnlyWithACompleteConversion) {
  int complete = 0, kept = 0;
  for (int32_t after = 0; after < 40; ++after) {
    vfhost::Box& box = Story("a{bc}3d{e}0");
    DocSlugs()[0x566C4F00] = OldStyle(3, 0x20000, Red(), "Old Red") + OldStyle(0, 0x30000, Red(), "Old Wide");
    DocSlugs()[0x566C4F01] = Be32(0x7FFFFFFF);  // damaged: asks for no larger map than the records need
    vfhost::host().alertAnswers().push_back(1);
    cl::test::FailAllocations(after, 1);
    Convert();
    cl::test::FailAllocations(0, 0);
    const std::string n = Notation(box);
    if (DocSlugs().empty()) {
      ++complete;
      EXPECT_EQ(n.find_first_of("{}"), std::string::npos) << after;
      EXPECT_EQ(std::count(n.begin(), n.end(), '#'), 2) << after << " " << n;
    } else {
      ++kept;
      EXPECT_EQ(DocSlugs().size(), 2u) << after;
    }
    model().removeBox(box.ref);
    DocSlugs().clear();
  }
  EXPECT_GT(complete, 0);
  EXPECT_GT(kept, 0);
}

}  // namespace
