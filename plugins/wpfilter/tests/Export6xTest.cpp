// The 6.x export: the document prefix written for a story of the host.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADSetup.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"
#include "wpfilter/Export6x.h"
#include "wpfilter/Import.h"
#include "wpfilter/Records6x.h"
#include "wpfilter/Shell.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

uint16_t LE16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t LE32(const std::string& s, size_t at) { return LE16(s, at) | uint32_t(LE16(s, at + 2)) << 16; }
std::string Words(const std::string& s, size_t at, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && s[at + 2 * i]; i++) out += s[at + 2 * i];
  return out;
}

class WpExport : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.resourceFile = WPFILTER_RSRC;
    o.addHooksFirst = true;
    ASSERT_TRUE(link("wpfilter", ADActivateCallback, o).setUp());
    UseResFile(myadresfnum);  // as during the host's callbacks
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
  }
  void TearDown() override {
    releaseprefix();
    resetchanges();
    HostTest::TearDown();
  }
  // Writes the prefix for the story; the file's bytes.
  std::string prefix(const std::string& json) {
    Box& b = LoadStory(*layout_, json);
    model().makeCurrent(layout_, &b);
    std::string path = disk() + "/Documents/p.wpd";
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    FSpCreate(&spec, FourCC("WPC2"), FourCC(".WP6"), 0);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    EXPECT_EQ(writeprefix(ref, nullptr, nullptr), noErr);
    int32_t at = 0;
    GetFPos(ref, &at);
    EXPECT_EQ(at, wp6x::exppos);
    FSClose(ref);
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Layout* layout_ = nullptr;
};

const char kStory[] =
    R"({"format": "vfhost story 1", "text": "abc",
        "characterRuns": [{"offset": 0, "length": 1, "attributes": {"font": "Times", "size": "12"}},
                          {"offset": 1, "length": 1, "attributes": {"font": "Helvetica", "size": "12"}},
                          {"offset": 2, "length": 1, "attributes": {"font": "Times", "size": "12"}}],
        "paragraphRuns": [{"offset": 0, "length": 3, "attributes": {}}],
        "styleSheets": {"paragraph": [{"name": "Normal"}, {"name": "Heading Number One"}],
                        "character": [{"name": "Normal"}]}})";

TEST_F(WpExport, PrefixPacketsAndHeader) {
  std::string f = prefix(kStory);
  ASSERT_GE(f.size(), 100u + 2 * 140 + 3 * 120);
  EXPECT_EQ(f.substr(0, 4), "\xFFWPC");
  EXPECT_EQ(f[8], 1);
  EXPECT_EQ(f[9], 10);
  EXPECT_EQ(f[10], 2);
  EXPECT_EQ(f[11], 0);
  EXPECT_EQ(f[16], 2);
  EXPECT_EQ(LE32(f, 4), 0u);  // known at the end
  // The index entries: packets 1, 2 paragraph styles, 3 the character
  // style, 4 and 5 the fonts in the order of first use.
  for (int i = 0; i < 3; i++) EXPECT_EQ(uint8_t(f[30 + 14 * i]), 0) << "style entries come at the end";
  EXPECT_EQ(uint8_t(f[30 + 14 * 3 + 1]), 0x55);
  EXPECT_EQ(LE32(f, 30 + 14 * 3 + 10), 100u);
  EXPECT_EQ(LE32(f, 30 + 14 * 4 + 10), 240u);
  EXPECT_EQ(Words(f, 100 + 24, 58), "Times Regular");
  EXPECT_EQ(Words(f, 240 + 24, 58), "Helvetica Regular");
  EXPECT_EQ(uint8_t(f[240 + 22]), 42);
  EXPECT_EQ(LE16(f, 240 + 10), 0);  // not in 'WPFT' 51
  EXPECT_NE(LE16(f, 100 + 10), 0);  // listed there
  // The style packets, from 380, each its head and its codes; the index
  // (complete after the end step) gives their places.
  std::string index(reinterpret_cast<char*>(wp6x::indexbuf), 5 * 14);
  uint32_t at = 380;
  const char* names[3] = {"Normal PP", "Heading Num", "Normal CH"};
  for (int j = 0; j < 3; j++) {
    EXPECT_EQ(uint8_t(index[14 * j]), 0x0B);
    EXPECT_EQ(uint8_t(index[14 * j + 1]), 0x30);
    EXPECT_EQ(LE16(index, 14 * j + 2), 1);
    EXPECT_EQ(LE32(index, 14 * j + 10), at) << j;
    uint32_t len = LE32(index, 14 * j + 6);
    EXPECT_EQ(len, 120 + LE32(f, at + 12)) << j;
    EXPECT_GT(len, 120u) << "the style's codes follow its head";
    EXPECT_EQ(Words(f, at + 34, 12), names[j]);
    EXPECT_EQ(uint8_t(f[at + 28]), j < 2 ? 3 : 2);
    EXPECT_EQ(LE16(f, at + 30), j + 1);
    EXPECT_EQ(Words(f, at + 58, 30), "Imported from Varlo Folian");
    at += len;
  }
  EXPECT_EQ(uint32_t(wp6x::exppos), at);
  EXPECT_EQ(f.size(), at);
  // After the end step the header carries the document's offset and
  // P + C + F + 1 entries.
  std::string header(reinterpret_cast<char*>(wp6x::myprefix), 30);
  EXPECT_EQ(LE32(header, 4), at);
  EXPECT_EQ(LE16(header, 18), 6);
}

TEST_F(WpExport, FontUsesCountInTheIndex) {
  prefix(kStory);
  int16_t times = 0, helvetica = 0;
  ASSERT_TRUE(ad::adfont_775(&times, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x05Times")), 3, nullptr));
  ASSERT_TRUE(ad::adfont_775(&helvetica, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("\x09Helvetica")), 3,
                             nullptr));
  EXPECT_EQ(get_pid6x(times), 4);
  EXPECT_EQ(get_pid6x(times), 4);
  EXPECT_EQ(get_pid6x(helvetica), 5);
  EXPECT_EQ(get_pid6x(12345), -1);
  std::string index(reinterpret_cast<char*>(wp6x::indexbuf), 5 * 14);
  EXPECT_EQ(LE16(index, 3 * 14 + 2), 2);
  EXPECT_EQ(LE16(index, 4 * 14 + 2), 1);
  countstyleuse(1, 2);
  countstyleuse(1, 1);
  std::string after(reinterpret_cast<char*>(wp6x::indexbuf), 5 * 14);
  EXPECT_EQ(LE16(after, 14 + 2), 4);
}

using Bytes = std::vector<uint8_t>;
Bytes Face(uint16_t from, uint16_t to, uint8_t underline, int16_t mode = 0) {
  currtext = {};
  currtext.face = from;
  wp6x::underlineison = underline;
  txtattrib t{};
  t.face = to;
  t.size = 12 << 16;
  uint8_t out[64];
  return Bytes(out, out + changeface6x(&t, out, mode));
}
Bytes Und(uint8_t mode) {
  uint8_t out[16];
  return Bytes(out, out + set_und_sp_mode_60(out, mode));
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(WpExport, FaceChanges) {
  struct Row {
    uint16_t from, to;
    uint8_t underline;
    int16_t mode;
    Bytes bytes;
  } rows[] = {
      {0x0002, 0x0001, 0, 0, {0xF2, 0x0C, 0xF2, 0xF3, 0x08, 0xF3}},  // bold on, italic off
      {0x0004, 0x1000, 1, 0, Und(0)},                                 // the state stays on
      {0x1000, 0x0004, 1, 0, Und(1)},                                 // back to every character
      // The mode comes before the attribute, so that a reader has it when
      // the underline turns on.
      {0x0000, 0x0004, 0, 0, Cat(Und(1), {0xF2, 14, 0xF2})},
      {0x0000, 0x1000, 0, 0, Cat(Und(0), {0xF2, 14, 0xF2})},
      {0x0004, 0x0000, 1, 0, Cat(Und(1), {0xF3, 14, 0xF3})},
      {0x0000, 0x0A18, 0, 0, {0xF2, 7, 0xF2, 0xF2, 9, 0xF2, 0xF2, 13, 0xF2, 0xF2, 15, 0xF2}},
      {0x0000, 0x0580, 0, 0, {}},  // no attribute in the format
      {0x0001, 0x0001, 0, 1, Cat({0xF2, 12, 0xF2}, Und(1))},
      {0x0001, 0x1001, 1, 2, Cat(Cat({0xF3, 12, 0xF3}, Und(0)), {0xF3, 14, 0xF3})},
  };
  for (const Row& r : rows) EXPECT_EQ(Face(r.from, r.to, r.underline, r.mode), r.bytes) << r.from << "->" << r.to;
}

TEST_F(WpExport, SuperscriptRaisesTheSize) {
  currtext = {};
  txtattrib t{};
  t.face = 0x0020;
  t.size = 12 << 16;
  uint8_t out[16];
  changeface6x(&t, out, 0);
  EXPECT_EQ(t.size, 0x13FFF8);
}

TEST_F(WpExport, ParagraphValues) {
  uint8_t out[64];
  auto bytes = [&](int32_t n) { return Bytes(out, out + n); };
  paraattrib p{};
  p.align = 3;
  EXPECT_EQ(bytes(changejust6x(&p, out)), Bytes({0xD3, 0x05, 11, 0, 0, 1, 0, 1, 11, 0, 0xD3}));
  for (auto [align, just] : {std::pair{0, 0}, {1, 2}, {2, 3}, {4, 4}, {9, 1}}) {
    p.align = uint8_t(align);
    changejust6x(&p, out);
    EXPECT_EQ(out[7], just) << align;
  }
  txtattrib t{};
  for (auto [track, width] : {std::pair{200, 250}, {-150, -50}, {0, 100}}) {
    t.track = track << 16;
    changetrack6x(&t, out);
    EXPECT_EQ(int16_t(out[7] | out[8] << 8), width) << track;
  }
  // Leading after a line height writes a line height of 0 first.
  p.leading = 18 << 16;
  wp6x::lastleadadj = 1;
  Bytes lead = bytes(changeleading6x(&p, out));
  ASSERT_EQ(lead.size(), 24u);
  EXPECT_EQ(Bytes(lead.begin(), lead.begin() + 12), Bytes({0xD3, 0x00, 12, 0, 0, 2, 0, 0, 0, 12, 0, 0xD3}));
  EXPECT_EQ(lead[19] | lead[20] << 8, 300);
  p.paraflags = 0x20;  // incremental: the adjustment since the last
  lead = bytes(changeleading6x(&p, out));
  ASSERT_EQ(lead.size(), 24u);
  EXPECT_EQ(lead[13], 0x07);
  EXPECT_EQ(lead[19] | lead[20] << 8, 300);
  p.spaceafter = 6 << 16;
  t.size = 12 << 16;
  changeparaspc6x(&p, &t, out);
  EXPECT_EQ(Bytes(out + 7, out + 11), Bytes({0, 0x80, 1, 0}));  // 1.5
}

TEST_F(WpExport, TabSetFromTheTabsInForce) {
  tabentry e[3] = {{0, 0, 0, 36 << 16}, {2, 0, 0x2020, 72 << 16}, {7, 0, 0x2E2E, 108 << 16}};
  wp6x::currtabs.count = 3;
  wp6x::currtabs.tabs = NewHandle(sizeof e);
  std::memcpy(*wp6x::currtabs.tabs, e, sizeof e);
  uint8_t out[64];
  paraattrib p{};
  Bytes b(out, out + changetabsets6x(&p, out));
  EXPECT_EQ(b, Bytes({0xD3, 0x04, 23, 0, 0, 13, 0, 1, 0, 0, 3, 0, 0x58, 0x02, 2, 0xB0, 0x04, 0x13, 0x08, 0x07, 23,
                      0, 0xD3}));
  EXPECT_EQ(wp6x::dotchar, 0x2E2E);
  Bytes d(out, out + changedotleader6x(out));
  EXPECT_EQ(Bytes(d.begin() + 7, d.begin() + 10), Bytes({'.', 0, 0}));
  DisposeHandle(wp6x::currtabs.tabs);
  wp6x::currtabs = {};
  EXPECT_EQ(changetabsets6x(&p, out), 0);
  EXPECT_EQ(wp6x::dotchar, 0x2E2E);  // kept when there are no entries
}

TEST_F(WpExport, ParagraphStyleGroupCloses) {
  prefix(kStory);
  wp6x::oldpstyleid = 2;
  wp6x::needret = 1;
  wp6x::laststyletext = {};
  wp6x::laststyletext.face = 0x0001;
  wp6x::laststylepara = {};
  wp6x::laststylepara.tabindex = -1;
  std::vector<uint8_t> buf(1024);
  uint8_t* end = doparastyle(buf.data(), true);
  Bytes b(buf.data(), end);
  ASSERT_GE(b.size(), 15u + 3 + 10 + 3);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 15), Bytes({0xDD, 0x08, 15, 0, 0x83, 1, 2, 0, 2, 0, 2, 0, 15, 0, 0xDD}));
  EXPECT_EQ(Bytes(b.begin() + 15, b.begin() + 18), Bytes({0x8C, 0xCC, 0x8C}));
  EXPECT_EQ(Bytes(b.end() - 10, b.end()), Bytes({0xDD, 0x09, 10, 0, 3, 0, 0, 10, 0, 0xDD}));
  EXPECT_NE(std::string(b.begin(), b.end()).find("\xF3\x0C\xF3"), std::string::npos);  // bold off
  EXPECT_EQ(wp6x::needret, 0);
  EXPECT_EQ(wp6x::indexbuf[14 + 2], 2);  // one use more
  // Opening adds two.
  currpstyleid = 1;
  wp6x::oldpstyleid = 0;
  end = doparastyle(buf.data(), false);
  EXPECT_EQ(wp6x::indexbuf[2], 3);
  // The faces in force turned off (only the underline mode here), then the
  // group's start.
  EXPECT_EQ(Bytes(buf.data(), buf.data() + 11), Und(1));
  EXPECT_EQ(Bytes(buf.data() + 11, buf.data() + 13), Bytes({0xDD, 0x04}));
  EXPECT_EQ(wp6x::oldpstyleid, 1);
}

}  // namespace
}  // namespace vfhost

namespace vfhost {
namespace {

constexpr OSType kWp6Type = FourCC(".WP6");

// Whole exports through the host.
class WpExportStory : public WpExport {
 protected:
  // Exports the story; the file's bytes.
  std::string exportJson(const std::string& json, int32_t* result = nullptr) {
    Box& b = LoadStory(*layout_, json);
    model().makeCurrent(layout_, &b);
    int32_t n = int32_t(GetHandleSize(b.story->text));
    last_ = disk() + "/Documents/out" + std::to_string(n_++) + ".wpd";
    ExportResult r = exportStory(b.ref, {0, n}, kWp6Type, 0, last_);
    if (result) *result = r.result;
    else EXPECT_EQ(r.result, 0);
    std::ifstream in(last_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string body(const std::string& f) { return f.size() < 8 ? "" : f.substr(LE32(f, 4)); }
  std::string tool(const char* name) {
    std::string out;
    if (FILE* p = popen((std::string(name) + " '" + last_ + "' 2>/dev/null").c_str(), "r")) {
      char chunk[4096];
      while (size_t k = std::fread(chunk, 1, sizeof chunk, p)) out.append(chunk, k);
      EXPECT_EQ(pclose(p), 0) << name;
    }
    return out;
  }
  std::string last_;
  int n_ = 0;
};

// A story of one run of n characters.
std::string Story(const std::string& text, size_t n, const std::string& attrs = R"("font": "Times", "size": "12")") {
  return R"({"format": "vfhost story 1", "text": ")" + text + R"(", "characterRuns": [{"offset": 0, "length": )" +
         std::to_string(n) + R"(, "attributes": {)" + attrs + R"(}}], "paragraphRuns": [{"offset": 0, "length": )" +
         std::to_string(n) + R"(, "attributes": {}}]})";
}

TEST_F(WpExportStory, CharactersOfARun) {
  std::string b = body(exportJson(Story("AB CD\\tE", 7)));
  const std::string tab("\xE0\x11\x0A\x00\x00\x00\x00\x0A\x00\xE0", 10);
  EXPECT_EQ(b.substr(b.size() - 16), "AB\x80" "CD" + tab + "E");
  EXPECT_EQ(tool("wpd2text"), "AB CD\tE\n");
}

TEST_F(WpExportStory, ParagraphEndsComeAfterTheNextRunsChanges) {
  const std::string json =
      R"({"format": "vfhost story 1", "text": "AB\rCD\rE",
          "characterRuns": [{"offset": 0, "length": 3, "attributes": {"font": "Times", "size": "12"}},
                            {"offset": 3, "length": 4, "attributes": {"font": "Times", "size": "12", "face": 1}}],
          "paragraphRuns": [{"offset": 0, "length": 3, "attributes": {}}, {"offset": 3, "length": 4, "attributes": {}}]})";
  std::string b = body(exportJson(json));
  size_t ab = b.find("AB");
  ASSERT_NE(ab, std::string::npos);
  EXPECT_EQ(b.substr(ab, 9), "AB\xF2\x0C\xF2\xCC" "CD\xCC");
  EXPECT_EQ(b.substr(ab + 9), "E");
  EXPECT_EQ(tool("wpd2text"), "AB\nCD\nE\n");
  EXPECT_NE(tool("wpd2raw").find("fo:font-weight: bold"), std::string::npos);
}

TEST_F(WpExportStory, KerningAdvancesAfterEveryCharacterAndSpace) {
  std::string b = body(exportJson(Story("A B", 3, R"("font": "Times", "size": "12", "kern": "20")")));
  size_t a = b.find('A');
  ASSERT_NE(a, std::string::npos);
  std::string rest = b.substr(a);
  ASSERT_EQ(rest.size(), 3u + 3 * 13);
  EXPECT_EQ(uint8_t(rest[1]), 0xD4);
  EXPECT_EQ(uint8_t(rest[2]), 0x04);
  EXPECT_EQ(uint8_t(rest[14]), 0x80);
  EXPECT_EQ(uint8_t(rest[15]), 0xD4);
  EXPECT_EQ(rest[28], 'B');
}

// 256 extended characters with kerning, 17 bytes each: flushed at 1908
// bytes, the file holds exactly what was produced, in order.
TEST_F(WpExportStory, LongRunsFlushInOrder) {
  std::string text;
  for (int i = 0; i < 256; i++) text += (i % 2) ? "\u00e9" : "\u00fc";
  std::string b = body(exportJson(Story(text, 256, R"("font": "Times", "size": "12", "kern": "20")")));
  ASSERT_GE(b.size(), 256u * 17);
  std::string chars = b.substr(b.size() - 256 * 17);
  for (int i = 0; i < 256; i++) {
    std::string c = chars.substr(size_t(i) * 17, 17);
    EXPECT_EQ(uint8_t(c[0]), 0xF0) << i;
    EXPECT_EQ(uint8_t(c[1]), (i % 2) ? 41 : 71) << i;  // e acute, u diaeresis
    EXPECT_EQ(uint8_t(c[2]), 1) << i;
    EXPECT_EQ(uint8_t(c[4]), 0xD4) << i;
  }
  std::string want;
  for (int i = 0; i < 256; i++) want += (i % 2) ? "\u00e9" : "\u00fc";
  EXPECT_EQ(tool("wpd2text"), want + "\n");
}

TEST_F(WpExportStory, LibwpdReadsTextAttributesFontsAndTabs) {
  const std::string json =
      R"({"format": "vfhost story 1", "text": "Caf\u00e9 \u00c4rger \u00df\u00f1\t1\r",
          "characterRuns": [{"offset": 0, "length": 5, "attributes": {"font": "Times", "size": "12", "face": 2}},
                            {"offset": 5, "length": 6, "attributes": {"font": "Helvetica", "size": "10", "face": 4}},
                            {"offset": 11, "length": 5, "attributes": {"font": "Times", "size": "12", "face": 1}}],
          "paragraphRuns": [{"offset": 0, "length": 16, "attributes": {"align": 1, "tabs": [{"position": "72"}]}}]})";
  exportJson(json);
  EXPECT_EQ(tool("wpd2text"), "Caf\u00e9 \u00c4rger \u00df\u00f1\t1\n");
  std::string raw = tool("wpd2raw");
  for (const char* want : {"fo:font-style: italic", "style:text-underline-type: single", "fo:font-weight: bold",
                           "style:font-name: Helvetica", "style:font-name: Times",
                           "fo:font-size: 10.0000pt", "fo:text-align: center", "style:position: 1.0000in"})
    EXPECT_NE(raw.find(want), std::string::npos) << want << "\n" << raw;
}

TEST_F(WpExportStory, OpenStylesCloseAtTheEnd) {
  const std::string json =
      R"({"format": "vfhost story 1", "text": "ab",
          "characterRuns": [{"offset": 0, "length": 2, "style": "Em", "attributes": {"font": "Times", "size": "12"}}],
          "paragraphRuns": [{"offset": 0, "length": 2, "style": "Body", "attributes": {}}],
          "styleSheets": {"paragraph": [{"name": "Normal"}, {"name": "Body"}],
                          "character": [{"name": "Normal"}, {"name": "Em", "attributes": {"face": 2}}]}})";
  std::string f = exportJson(json);
  std::string b = body(f);
  const std::string undo("\xF1\x00\x50\x00\xF1\xF1\x01\x50\x00\xF1", 10);
  ASSERT_GE(b.size(), 20u);
  EXPECT_EQ(b.substr(b.size() - 10), undo);
  EXPECT_NE(b.find(std::string("\xDD\x09\x0A\x00\x03\x00\x00\x0A\x00\xDD", 10) + undo), std::string::npos);
  EXPECT_NE(b.find(std::string("\xDD\x03\x0A\x00\x03\x00\x00\x0A\x00\xDD", 10) + undo), std::string::npos);
  // Header rewritten: entries P + C + F + 1, use counts in the index.
  EXPECT_EQ(LE16(f, 18), 2 + 2 + 1 + 1);
  EXPECT_EQ(LE16(f, 30 + 14 * 1 + 2), 1 + 2 + 1);  // Body: its packet, opened and closed
  EXPECT_EQ(tool("wpd2text"), "ab\n");
  EXPECT_FALSE(tool("wpd2html").empty());
}

// import(export(story)) keeps the text, faces with word underline, fonts by
// name, sizes, alignment per paragraph and tab stops. Not compared: indents
// (outside an indent mode the import's read step sets them to 0).
TEST_F(WpExportStory, RoundTripThroughTheImport) {
  const std::string json =
      R"({"format": "vfhost story 1", "text": "Caf\u00e9 Bold\tTab\rNext",
          "characterRuns": [{"offset": 0, "length": 5, "attributes": {"font": "Times", "size": "12", "face": 2}},
                            {"offset": 5, "length": 4, "attributes": {"font": "Helvetica", "size": "10", "face": 1}},
                            {"offset": 9, "length": 9, "attributes": {"font": "Times", "size": "12", "face": 4096}}],
          "paragraphRuns": [{"offset": 0, "length": 14, "attributes": {"align": 1, "leftindent": "18",
                                                                       "tabs": [{"position": "72"}]}},
                            {"offset": 14, "length": 4, "attributes": {"align": 2, "rightindent": "36"}}]})";
  exportJson(json);
  Box& back = model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, &back);
  ImportResult r = importFile(last_);
  ASSERT_EQ(r.result, 0);
  std::string dump = DumpStory(back);
  EXPECT_NE(dump.find("\"text\": \"Caf\u00e9 Bold\\u0009Tab\\u000DNext\""), std::string::npos) << dump;
  for (const char* want : {"\"font\": \"Helvetica\"", "\"font\": \"Times\"", "\"size\": \"10\"", "\"face\": 1,",
                           "\"face\": 2,", "\"face\": 4096,", "\"align\": 1,", "\"align\": 2,", "\"position\": \"72\""})
    EXPECT_NE(dump.find(want), std::string::npos) << want << "\n" << dump;
}

// Underline and word underline in turns come back as they were: the switch
// between them is only the underline-spaces mode, which the import applies
// to the underline in force.
TEST_F(WpExportStory, UnderlineAndWordUnderlineRoundTrip) {
  const std::string json =
      R"({"format": "vfhost story 1", "text": "under words under plain",
          "characterRuns": [{"offset": 0, "length": 6, "attributes": {"font": "Times", "size": "12", "face": 4}},
                            {"offset": 6, "length": 6, "attributes": {"font": "Times", "size": "12", "face": 4096}},
                            {"offset": 12, "length": 6, "attributes": {"font": "Times", "size": "12", "face": 4}},
                            {"offset": 18, "length": 5, "attributes": {"font": "Times", "size": "12"}}],
          "paragraphRuns": [{"offset": 0, "length": 23, "attributes": {}}]})";
  exportJson(json);
  Box& back = model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, &back);
  ASSERT_EQ(importFile(last_).result, 0);
  std::vector<uint16_t> faces;
  for (auto& run : back.story->charRuns) faces.push_back(layout_->charSets[size_t(run.first)].face);
  EXPECT_EQ(faces, (std::vector<uint16_t>{4, 0x1000, 4, 0})) << DumpStory(back);
}

// A story of Roman, Czech, Russian and Japanese runs, each in its script's
// Mac bytes, and the text a reader should make of it: the Japanese katakana
// in the half-width forms the character sets hold, the full-width letters
// as plain ones, and the two kanji, which have no place, as the bullet.
struct ScriptStory {
  std::string json, reads;
};
ScriptStory ScriptsStory() {
  struct Run {
    std::string bytes;
    int script;
    const char* reads;
  } const runs[] = {
      {"Caf\x8E na\x95ve ", smRoman, "Caf\u00e9 na\u00efve "},
      {"P\xDE\x92li\xE4 \xEClu\xE9ou\x8Bk\xF9 k\xF3\xCB \x9Cp\x9El \x93\x87" "belsk\x8E \x97" "dy ", smCentralEuroRoman,
       "P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148 \u00fap\u011bl \u010f\u00e1belsk\u00e9 \u00f3dy "},
      {"\x91\xFA\xE5\xF8\xFC \xE6\xE5 \xE5\xF9\xDE \xFD\xF2\xE8\xF5 \xEC\xDF\xE3\xEA\xE8\xF5 "
       "\xF4\xF0\xE0\xED\xF6\xF3\xE7\xF1\xEA\xE8\xF5 \xE1\xF3\xEB\xEE\xEA ",
       smCyrillic,
       "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445 "
       "\u043c\u044f\u0433\u043a\u0438\u0445 \u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445 "
       "\u0431\u0443\u043b\u043e\u043a "},
      {"\x83J\x83^\x83J\x83i \x83K\x83" "C\x83h \x82`\x82" "a\x82" "b \x93\xFA\x96{\xB1", smJapanese,
       "\uff76\uff80\uff76\uff85 \uff76\uff9e\uff72\uff84\uff9e ABC \u2022\u2022\uff71"},
  };
  nlohmann::json d = {{"format", "vfhost story 1"}};
  std::string bytes, reads;
  nlohmann::json chars = nlohmann::json::array();
  for (const Run& r : runs) {
    chars.push_back({{"offset", bytes.size()},
                     {"length", r.bytes.size()},
                     {"attributes", {{"font", "Times"}, {"size", "12"}, {"script", r.script}}}});
    bytes += r.bytes;
    reads += r.reads;
  }
  d["text"] = reads;
  d["macText"] = cl::RomanToUtf8(bytes);
  d["characterRuns"] = chars;
  d["paragraphRuns"] = {{{"offset", 0}, {"length", bytes.size()}, {"attributes", nlohmann::json::object()}}};
  return {d.dump(), reads};
}

// Runs of other scripts go out as the characters of WordPerfect's sets that
// hold their letters, not as Mac Roman: wpd2text reads the story back.
TEST_F(WpExportStory, RunsOfOtherScriptsInTheirCharacterSets) {
  const ScriptStory story = ScriptsStory();
  exportJson(story.json);
  EXPECT_EQ(tool("wpd2text"), story.reads + "\n");
}

// After a Symbol run (β), a run in a font the host lacks: its font change
// is written with the font's name, so readers leave Symbol there and read
// the letters as letters.
TEST_F(WpExportStory, EachRunsFontChangeIsWrittenMissingFontOrNot) {
  nlohmann::json d = {{"format", "vfhost story 1"}, {"text", "b and more\r"}};
  d["characterRuns"] = {{{"offset", 0}, {"length", 1}, {"attributes", {{"font", "Symbol"}, {"size", "12"}}}},
                        {{"offset", 1}, {"length", 10}, {"attributes", {{"font", "Nonesuch Sans"}, {"size", "12"}}}}};
  d["paragraphRuns"] = {{{"offset", 0}, {"length", 11}, {"attributes", nlohmann::json::object()}}};
  d["fonts"] = {{{"number", -2}, {"name", "Nonesuch Sans"}}};
  exportJson(d.dump());
  EXPECT_EQ(tool("wpd2text"), "\u03b2 and more\n");
  EXPECT_NE(tool("wpd2html").find("Nonesuch Sans"), std::string::npos);
}

// A lead byte without its trail byte (the next run is of another script,
// or the story ends) is written as the replacement, and what follows as
// it is.
TEST_F(WpExportStory, LeadByteWithoutTrailIsReplaced) {
  struct Case {
    std::vector<std::pair<std::string, int>> runs;
    const char* reads;
  } const cases[] = {
      {{{"a\x83", smJapanese}, {"ok", smRoman}}, "a\u2022ok\n"},
      {{{"a\x83", smJapanese}}, "a\u2022\n"},
      {{{"a\x83", smJapanese}, {"\x8A", smCentralEuroRoman}}, "a\u2022\u00e4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reads);
    std::string bytes;
    nlohmann::json chars = nlohmann::json::array();
    for (const auto& [b, script] : c.runs) {
      chars.push_back({{"offset", bytes.size()},
                       {"length", b.size()},
                       {"attributes", {{"font", "Times"}, {"size", "12"}, {"script", script}}}});
      bytes += b;
    }
    nlohmann::json d = {{"format", "vfhost story 1"}, {"text", ""}, {"macText", cl::RomanToUtf8(bytes)},
                        {"characterRuns", chars},
                        {"paragraphRuns", {{{"offset", 0}, {"length", bytes.size()}, {"attributes", nlohmann::json::object()}}}}};
    exportJson(d.dump());
    EXPECT_EQ(tool("wpd2text"), c.reads);
  }
}

// The import reads such an export back into runs of each script: the
// dump's text is the story's (the katakana in the half-width forms the
// file holds), and each stretch carries its script.
TEST_F(WpExportStory, OtherScriptsRoundTripThroughTheImport) {
  const ScriptStory story = ScriptsStory();
  exportJson(story.json);
  Box& back = model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, &back);
  ImportResult r = importFile(last_);
  ASSERT_EQ(r.result, 0);
  const nlohmann::json d = nlohmann::json::parse(DumpStory(back));
  EXPECT_EQ(d["text"], story.reads);
  std::set<int> scripts;
  for (const auto& run : d["characterRuns"])
    if (run["attributes"].contains("script")) scripts.insert(run["attributes"]["script"].get<int>());
  EXPECT_EQ(scripts, (std::set<int>{smRoman, smJapanese, smCyrillic, smCentralEuroRoman})) << d.dump();
}

// A Japanese run longer than the pieces the run step writes keeps each
// two-byte character whole where a piece ends.
TEST_F(WpExportStory, LongJapaneseRunsSplitBetweenCharacters) {
  // One ASCII letter first, so that a piece boundary falls inside a pair.
  std::string bytes = "x", reads = "x";
  for (int i = 0; i < 200; i++) {
    bytes += "\x83J";
    reads += "\uff76";
  }
  nlohmann::json d = {{"format", "vfhost story 1"},
                      {"text", reads},
                      {"macText", cl::RomanToUtf8(bytes)},
                      {"characterRuns", {{{"offset", 0}, {"length", bytes.size()},
                                          {"attributes", {{"font", "Times"}, {"size", "12"}, {"script", smJapanese}}}}}},
                      {"paragraphRuns", {{{"offset", 0}, {"length", bytes.size()}, {"attributes", nlohmann::json::object()}}}}};
  exportJson(d.dump());
  EXPECT_EQ(tool("wpd2text"), reads + "\n");
}

// A story of simplified Chinese (GB 2312), traditional Chinese (Big5) and
// Korean (EUC-KR) runs, and the text a reader should make of it: the
// ideographs and Hangul, which no character set holds, as the bullet; the
// full-width letters as plain ones, the ideographic space as a space; the
// Greek and Cyrillic letters, the katakana (half-width) and the fraction in
// the sets that hold them. The Big5 alpha has the trail byte 0x5C.
ScriptStory CjkStory() {
  struct Run {
    std::string bytes;
    int script;
    const char* reads;
  } const runs[] = {
      {"\xD6\xD0\xCE\xC4 \xA3\xC1\xA3\xC2\xA3\xC3 \xA6\xC1\xA6\xC2\xA6\xC3 \xA7\xA8\xA7\xD8\xA3\xBA", smSimpChinese,
       "\u2022\u2022 ABC \u03b1\u03b2\u03b3 \u0416\u0436:"},
      {"\xA4\xA4\xA4\xE5 \xA2\xCF\xA2\xD0 \xA3\x5C\xA3\x5D\xA1\x40\xA3\x5B", smTradChinese,
       "\u2022\u2022 AB \u03b1\u03b2 \u03a9"},
      {"\xC7\xD1\xB1\xB9\xBE\xEE \xA3\xC1\xA3\xC2 \xA5\xE1\xA5\xE2 \xAB\xAB\xAB\xBF \xAC\xA8\xAC\xD8 \xA8\xF6",
       smKorean, "\u2022\u2022\u2022 AB \u03b1\u03b2 \uff76\uff80 \u0416\u0436 \u00bd"},
  };
  nlohmann::json d = {{"format", "vfhost story 1"}};
  std::string bytes, reads;
  nlohmann::json chars = nlohmann::json::array();
  for (const Run& r : runs) {
    chars.push_back({{"offset", bytes.size()},
                     {"length", r.bytes.size()},
                     {"attributes", {{"font", "Times"}, {"size", "12"}, {"script", r.script}}}});
    bytes += r.bytes;
    reads += r.reads;
  }
  d["text"] = reads;
  d["macText"] = cl::RomanToUtf8(bytes);
  d["characterRuns"] = chars;
  d["paragraphRuns"] = {{{"offset", 0}, {"length", bytes.size()}, {"attributes", nlohmann::json::object()}}};
  return {d.dump(), reads};
}

// Chinese and Korean runs go out in the character sets too, never as Mac
// bytes read as other letters; and the import gives back what the file
// holds, each character in a run of a script that has it.
TEST_F(WpExportStory, ChineseAndKoreanRunsInTheCharacterSets) {
  const ScriptStory story = CjkStory();
  exportJson(story.json);
  EXPECT_EQ(tool("wpd2text"), story.reads + "\n");
  Box& back = model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, &back);
  ASSERT_EQ(importFile(last_).result, 0);
  const nlohmann::json d = nlohmann::json::parse(DumpStory(back));
  EXPECT_EQ(d["text"], story.reads) << d.dump();
}

// The letters of Mac Roman that the Windows code page lacks go out as the
// characters of the sets that hold them, not as the bullet, and come back.
TEST_F(WpExportStory, MacRomanLettersBeyondTheWindowsCodePage) {
  // pi, Omega, n-ary sum, not equal, fi ligature, dotless i, ring, ogonek, caron
  const std::string mac = "\xB9\xBD\xB7\xAD\xDE\xF5\xFB\xFE\xFF";
  const std::string reads = "\u03c0\u03a9\u2211\u2260\ufb01\u0131\u02da\u02db\u02c7";
  nlohmann::json d = {{"format", "vfhost story 1"},
                      {"text", reads},
                      {"macText", cl::RomanToUtf8(mac)},
                      {"characterRuns", {{{"offset", 0}, {"length", mac.size()}, {"attributes", {{"font", "Times"}, {"size", "12"}}}}}},
                      {"paragraphRuns", {{{"offset", 0}, {"length", mac.size()}, {"attributes", nlohmann::json::object()}}}}};
  exportJson(d.dump());
  EXPECT_EQ(tool("wpd2text"), reads + "\n");
  Box& back = model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, &back);
  ASSERT_EQ(importFile(last_).result, 0);
  const nlohmann::json got = nlohmann::json::parse(DumpStory(back));
  EXPECT_EQ(got["text"], reads);
  for (const auto& run : got["characterRuns"]) EXPECT_EQ(run["attributes"]["script"], smRoman) << got.dump();
}

// Every letter of Mac Roman in a Roman run reads back as itself in
// wpd2text, through the Windows code page's table or a set of the format's
// own (the no-break space as the hard space); iconv's Mac Roman is the
// reference. The letters no set holds read as the replacement or a near
// twin, never as another letter.
TEST_F(WpExportStory, EveryMacRomanLetterReadsAsItself) {
  const std::map<int, std::string> twins = {
      {0xAB, "\u2032"},  // acute accent: prime
      {0xDA, "\u2022"},  // fraction slash
      {0xF8, "\u2022"},  // macron
      {0xF9, "\u2022"},  // breve
      {0xFA, "\u2022"},  // dot above
      {0xFC, "\u0327"},  // cedilla: the combining one
      {0xFD, "\u201d"},  // double acute: double quote
  };
  std::string mac;
  for (int c = 0x80; c <= 0xFF; ++c)
    if (c != 0xF0) mac += char(c), mac += '|';  // not the Apple logo
  iconv_t cd = iconv_open("UTF-8", "MACINTOSH");
  ASSERT_NE(cd, iconv_t(-1));
  std::string want(mac.size() * 4, '\0');
  char* ip = mac.data();
  char* op = want.data();
  size_t il = mac.size(), ol = want.size();
  ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), size_t(-1));
  iconv_close(cd);
  want.resize(want.size() - ol);
  nlohmann::json d = {{"format", "vfhost story 1"},
                      {"text", ""},
                      {"macText", cl::RomanToUtf8(mac)},
                      {"characterRuns", {{{"offset", 0}, {"length", mac.size()}, {"attributes", {{"font", "Times"}, {"size", "12"}}}}}},
                      {"paragraphRuns", {{{"offset", 0}, {"length", mac.size()}, {"attributes", nlohmann::json::object()}}}}};
  exportJson(d.dump());
  const std::string got = tool("wpd2text");
  // Letter by letter, so that a failure names the letter.
  auto split = [](const std::string& s) {
    std::vector<std::string> out(1);
    for (char c : s)
      if (c == '|') out.emplace_back();
      else if (c != '\n') out.back() += c;
    return out;
  };
  const std::vector<std::string> w = split(want), g = split(got);
  ASSERT_EQ(g.size(), w.size()) << got;
  for (size_t i = 0; i + 1 < w.size(); ++i) {  // the last is what follows the last '|'
    const int c = uint8_t(mac[2 * i]);
    SCOPED_TRACE(c);
    EXPECT_EQ(g[i], twins.count(c) ? twins.at(c) : w[i]);
  }
}

// Each double-byte script: a lead byte that ends a run of the script,
// followed by a run of another script, is the replacement; a character
// of two bytes split by the run step's pieces stays whole.
TEST_F(WpExportStory, DoubleByteCharactersAtRunAndPieceEnds) {
  struct Case {
    int script;
    std::string pair;   // a character of two bytes
    const char* reads;  // what it reads as
  } const cases[] = {
      {smJapanese, "\x83J", "\uff76"},
      {smSimpChinese, "\xA3\xC1", "A"},
      {smTradChinese, "\xA3\x5C", "\u03b1"},
      {smKorean, "\xA5\xE1", "\u03b1"},
  };
  auto story = [](const std::vector<std::pair<std::string, int>>& runs) {
    std::string bytes;
    nlohmann::json chars = nlohmann::json::array();
    for (const auto& [b, script] : runs) {
      chars.push_back({{"offset", bytes.size()},
                       {"length", b.size()},
                       {"attributes", {{"font", "Times"}, {"size", "12"}, {"script", script}}}});
      bytes += b;
    }
    nlohmann::json d = {{"format", "vfhost story 1"}, {"text", ""}, {"macText", cl::RomanToUtf8(bytes)},
                        {"characterRuns", chars},
                        {"paragraphRuns", {{{"offset", 0}, {"length", bytes.size()}, {"attributes", nlohmann::json::object()}}}}};
    return d.dump();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    exportJson(story({{"a" + c.pair.substr(0, 1), c.script}, {"ok", smRoman}}));
    EXPECT_EQ(tool("wpd2text"), "a\u2022ok\n");
    // One letter first, so that a piece boundary falls inside a pair.
    std::string bytes = "x", reads = "x";
    for (int i = 0; i < 200; i++) {
      bytes += c.pair;
      reads += c.reads;
    }
    exportJson(story({{bytes, c.script}}));
    EXPECT_EQ(tool("wpd2text"), reads + "\n");
  }
}

// LibreOffice's reading of four exports, made by fixtures/make-export-oracles
// and committed beside the files it read: the files must still be what this
// export writes, and the documents hold the text, faces, fonts and styles.
TEST_F(WpExportStory, LibreOfficeReadsTheExports) {
  struct Case {
    const char* name;
    std::string json;
    std::vector<std::string> want;  // in LibreOffice's flat ODF
  } const cases[] = {
      {"attrs",
       R"({"format": "vfhost story 1", "text": "Caf\u00e9 \u00c4rger \u00df\u00f1\t1\rwords under\r",
          "characterRuns": [{"offset": 0, "length": 5, "attributes": {"font": "Times", "size": "12", "face": 2, "color": 1, "shade": "1"}},
                            {"offset": 5, "length": 6, "attributes": {"font": "Helvetica", "size": "10", "face": 4, "color": 1, "shade": "1"}},
                            {"offset": 11, "length": 5, "attributes": {"font": "Times", "size": "12", "face": 1, "color": 1, "shade": "1"}},
                            {"offset": 16, "length": 12, "attributes": {"font": "Times", "size": "12", "face": 4096, "color": 1, "shade": "1"}}],
          "paragraphRuns": [{"offset": 0, "length": 16, "attributes": {"align": 1, "tabs": [{"position": "72"}]}},
                            {"offset": 16, "length": 12, "attributes": {"align": 2}}]})",
       {"Caf\u00e9 ", "\u00c4rger", "\u00df\u00f1", "words under", "fo:font-style=\"italic\"",
        "fo:font-weight=\"bold\"", "style:text-underline-style=\"solid\"",
        "style:font-name=\"Helvetica\"", "style:font-name=\"Times\"", "fo:font-size=\"10pt\"",
        "fo:text-align=\"center\"", "fo:text-align=\"end\"", "style:position=\"1in\""}},
      {"styles",
       R"({"format": "vfhost story 1", "text": "Heading\rBody with emphasis.\r",
          "characterRuns": [{"offset": 0, "length": 8, "attributes": {"font": "Times", "size": "12", "color": 1, "shade": "1", "face": 1}},
                            {"offset": 8, "length": 10, "attributes": {"font": "Times", "size": "12", "color": 1, "shade": "1"}},
                            {"offset": 18, "length": 8, "style": "Em", "attributes": {"font": "Times", "size": "12", "color": 1, "shade": "1", "face": 2}},
                            {"offset": 26, "length": 2, "attributes": {"font": "Times", "size": "12", "color": 1, "shade": "1"}}],
          "paragraphRuns": [{"offset": 0, "length": 8, "style": "Heading", "attributes": {"align": 1}},
                            {"offset": 8, "length": 20, "style": "Body", "attributes": {}}],
          "styleSheets": {"paragraph": [{"name": "Normal", "attributes": {"color": 1, "shade": "1"}},
                                        {"name": "Heading", "attributes": {"face": 1, "color": 1, "shade": "1"}, "paragraph": {"align": 1}},
                                        {"name": "Body", "attributes": {"color": 1, "shade": "1"}}],
                          "character": [{"name": "Normal", "attributes": {"color": 1, "shade": "1"}},
                                        {"name": "Em", "attributes": {"face": 2, "color": 1, "shade": "1"}}]}})",
       {">Heading<", "Body with ", ">emphasis<", "fo:font-weight=\"bold\"", "fo:font-style=\"italic\"",
        "fo:text-align=\"center\"", "fo:color=\"#000000\""}},

      // Czech, Russian and Japanese runs (the document's words).
      {"scripts", ScriptsStory().json,
       {"P\u0159\u00edli\u0161 \u017elu\u0165ou\u010dk\u00fd k\u016f\u0148 \u00fap\u011bl \u010f\u00e1belsk\u00e9 \u00f3dy",
        "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 \u044d\u0442\u0438\u0445",
        "\u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445 \u0431\u0443\u043b\u043e\u043a",
        "\uff76\uff80\uff76\uff85 \uff76\uff9e\uff72\uff84\uff9e ABC", "Caf\u00e9 na\u00efve"}},
      // Simplified and traditional Chinese and Korean runs.
      {"cjk", CjkStory().json,
       {"\u2022\u2022 ABC \u03b1\u03b2\u03b3 \u0416\u0436:\u2022\u2022 AB \u03b1\u03b2 \u03a9\u2022\u2022\u2022 AB",
        "\uff76\uff80 \u0416\u0436 \u00bd"}},
  };
  const std::string fixtures = std::string(WP_FIXTURES) + "/export/";
  const char* write = std::getenv("WP_WRITE_EXPORT_FIXTURES");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ours = exportJson(c.json);
    if (write) {
      std::ofstream(std::string(write) + "/" + c.name + ".wpd", std::ios::binary) << ours;
      continue;
    }
    auto slurp = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    };
    EXPECT_EQ(ours, slurp(fixtures + c.name + ".wpd")) << "run fixtures/make-export-oracles again";
    const std::string odf = slurp(fixtures + c.name + ".fodt");
    ASSERT_FALSE(odf.empty());
    for (const std::string& w : c.want) EXPECT_NE(odf.find(w), std::string::npos) << w;
  }
}

// A paragraph that differs only in its tab list still gets its tab set.
TEST_F(WpExportStory, TabOnlyChangeWritesTheTabSet) {
  const std::string json =
      R"({"format": "vfhost story 1", "text": "a\tb\rc\td",
          "characterRuns": [{"offset": 0, "length": 7, "attributes": {"font": "Times", "size": "12"}}],
          "paragraphRuns": [{"offset": 0, "length": 4, "attributes": {"tabs": [{"position": "36"}]}},
                            {"offset": 4, "length": 3, "attributes": {"tabs": [{"position": "108"}]}}]})";
  std::string b = body(exportJson(json));
  size_t first = b.find("\xD3\x04"), second = b.find("\xD3\x04", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(LE16(b, first + 12), 600);
  EXPECT_EQ(LE16(b, second + 12), 1800);
  EXPECT_LT(b.find('b'), second);
  std::string raw = tool("wpd2raw");
  EXPECT_NE(raw.find("style:position: 1.5000in"), std::string::npos) << raw;
}

// 'CONV' 2 takes every byte above 0x7F into the range vfl2wp_special covers.
TEST_F(WpExport, ConversionTableStaysInRange) {
  Handle h = Get1Resource(FourCC("CONV"), 2);
  ASSERT_TRUE(h);
  ASSERT_EQ(GetHandleSize(h), 256);
  const uint8_t* t = reinterpret_cast<const uint8_t*>(*h);
  for (int c = 0x80; c <= 0xFF; c++) EXPECT_GE(t[c], 0x81) << c;
  EXPECT_EQ(t[0x8E], 0xE9);  // e acute
  EXPECT_EQ(t[0xA7], 0xDF);  // sharp s
}


// An export over a file the user has, with a full disk from each write on in
// turn: the file keeps its bytes after every failure and nothing is left
// beside it; once no write fails it holds the export.
TEST_F(WpExportStory, AFailedWriteLeavesTheOldFileAsItWas) {
  std::string text;
  for (int k = 0; k < 20; ++k) text += "A paragraph of the new story.\\r";
  const std::string json = Story(text, 20 * 30);
  const std::string wanted = exportJson(json);
  const std::string dir = disk() + "/Documents/", path = dir + "precious.wpd";
  const std::string old(4000, 'o');
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  int failures = 0;
  for (int after = 0; after < 10000; ++after) {
    SCOPED_TRACE(after);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
    Box& b = LoadStory(*layout_, json);
    cl::test::FailWrites(after, 1000000);
    ExportResult r = exportStory(b.ref, {0, int32_t(GetHandleSize(b.story->text))}, kWp6Type, 0, path);
    cl::test::FailWrites(0, 0);
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) files += e.path().filename().string()[0] != '.';
    EXPECT_EQ(files, 2u) << "out0.wpd and precious.wpd";
    if (r.result == 0) {
      const std::string got = read();
      EXPECT_EQ(got.size(), wanted.size());
      size_t at = 0;
      while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
      EXPECT_TRUE(got == wanted) << "not the export from byte " << at;
      break;
    }
    ++failures;
    ASSERT_TRUE(read() == old) << "the old file changed";
  }
  EXPECT_GT(failures, 3);
}

}  // namespace
}  // namespace vfhost
