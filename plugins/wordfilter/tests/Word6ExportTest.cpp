// The Word 6/95 export through vfhost: stories from JSON, written as 'W6BN'
// and read back with the compound-file library, the independent readers
// (antiword, catdoc, gsf) and the filter's own Word 6/95 import.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "olestorage/OleStorage.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"

namespace vfhost {
namespace {

constexpr OSType kWord6 = FourCC("W6BN");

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

std::string Squeezed(const std::string& s) {
  std::string out;
  for (char c : s)
    if (uint8_t(c) > 0x20) out += c;
  return out;
}

uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0; }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// A stream of a compound file, empty when missing.
std::vector<uint8_t> Stream(const std::string& path, const char* name, bool* found = nullptr) {
  std::vector<uint8_t> b;
  IStorage* st = nullptr;
  if (found) *found = false;
  if (StgOpenStorage(path.c_str(), nullptr, STGM_PRIORITY | STGM_SHARE_DENY_NONE, nullptr, 0, &st) < 0) return b;
  IStream* s = nullptr;
  if (st->OpenStream(name, nullptr, STGM_SHARE_EXCLUSIVE, 0, &s) >= 0) {
    if (found) *found = true;
    uint8_t buf[4096];
    uint32_t got = 0;
    while (s->Read(buf, sizeof buf, &got) >= 0 && got > 0) b.insert(b.end(), buf, buf + got);
    s->Release();
  }
  st->Release();
  return b;
}

// A story of one paragraph style "Normal" run and character runs given as
// (length, attributes JSON) pairs.
std::string Story(const std::string& text, const std::vector<std::pair<int, std::string>>& chars = {},
                  const std::string& para = "{}") {
  std::string runs;
  int at = 0;
  if (chars.empty()) {
    runs = "{\"offset\": 0, \"length\": " + std::to_string(text.size()) + ", \"attributes\": {\"size\": \"12\", \"color\": 1}}";
  }
  for (auto& [n, a] : chars) {
    if (!runs.empty()) runs += ",";
    runs += "{\"offset\": " + std::to_string(at) + ", \"length\": " + std::to_string(n) + ", \"attributes\": " + a + "}";
    at += n;
  }
  std::string escaped;
  for (char c : text) {
    if (c == '\r') escaped += "\\r";
    else if (c == '"') escaped += "\\\"";
    else if (uint8_t(c) < 32) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", uint8_t(c));
      escaped += u;
    } else escaped += c;
  }
  return "{\"format\": \"vfhost story 1\", \"text\": \"" + escaped + "\", \"characterRuns\": [" + runs +
         "], \"paragraphRuns\": [{\"offset\": 0, \"length\": " + std::to_string(text.size()) +
         ", \"attributes\": " + para + "}]}";
}

class Word6Export : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.addHooksFirst = true;
    ASSERT_TRUE(load("wordfilter", o).setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
  }
  // Exports the story of a dump; the path of the file.
  std::string Export(const std::string& dump, int32_t* result = nullptr) {
    Box& b = LoadStory(*layout_, dump);
    box_ = &b;
    model().makeCurrent(layout_, &b);
    std::string path = disk() + "/Documents/out" + std::to_string(n_++) + ".doc";
    ExportResult r = exportStory(b.ref, {0, int32_t(GetHandleSize(b.story->text))}, kWord6, 0, path);
    if (result) *result = r.result;
    else EXPECT_EQ(r.result, 0);
    return path;
  }
  std::vector<uint8_t> Document(const std::string& path) { return Stream(path, "WordDocument"); }
  // The story the import makes of a file.
  Box& Import(const std::string& path) {
    Box& fresh = model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, &fresh);
    ImportResult r = importFile(path);
    EXPECT_EQ(r.result, 0);
    return fresh;
  }
  std::string Text(const Box& b) { return std::string(*b.story->text, size_t(GetHandleSize(b.story->text))); }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
  int n_ = 0;
};

TEST_F(Word6Export, TheFileAsTheImportAndTheReadersSeeIt) {
  // antiword reads only a main stream of some size.
  std::string text = "The quick brown fox.\rA second paragraph.\r";
  for (int k = 0; k < 40; ++k) text += "Filler text that keeps the main stream large. Filler text, again.\r";
  std::string path = Export(Story(text));
  EXPECT_EQ(Text(Import(path)), text);
  EXPECT_EQ(Squeezed(Output("antiword -w 0 '" + path + "'")), Squeezed(text));
  EXPECT_EQ(Squeezed(Output("catdoc '" + path + "'")), Squeezed(text));
}


TEST_F(Word6Export, CompoundFileStreams) {
  std::string path = Export(Story("Abc.\r"));
  const uint8_t compobj[92] = {
      0x01, 0x00, 0xFE, 0xFF, 0x02, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x09, 0x02, 0x00, 0x00, 0x00,
      0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46, 0x1C, 0x00, 0x00, 0x00, 'M',  'i',  'c',  'r',
      'o',  's',  'o',  'f',  't',  ' ',  'W',  'o',  'r',  'd',  ' ',  '6',  '.',  '0',  ' ',  'D',  'o',  'c',
      'u',  'm',  'e',  'n',  't',  0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x4E, 0x42, 0x36, 0x57, 0x10, 0x00, 0x00, 0x00,
      'W',  'o',  'r',  'd',  '.',  'D',  'o',  'c',  'u',  'm',  'e',  'n',  't',  '.',  '6',  0x00, 0x00, 0x00,
      0x00, 0x00};
  EXPECT_EQ(Stream(path, "\x01" "CompObj"), std::vector<uint8_t>(compobj, compobj + 92));
  for (const char* name : {"\x05" "SummaryInformation", "\x05" "DocumentSummaryInformation"}) {
    bool found = false;
    EXPECT_TRUE(Stream(path, name, &found).empty());
    EXPECT_TRUE(found) << name + 1;
  }
  // gsf lists the four streams with their sizes.
  std::string list = Output("gsf list '" + path + "'");
  for (const char* line : {"92 \x01" "CompObj", "0 \x05" "SummaryInformation", "0 \x05" "DocumentSummaryInformation",
                           "WordDocument"})
    EXPECT_NE(list.find(line), std::string::npos) << list;
  // Nothing is left beside the document.
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(disk() + "/Documents"))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"out0.doc"});
}

TEST_F(Word6Export, AnEmptyStoryIsOneEmptyParagraph) {
  std::string path = Export("{\"format\": \"vfhost story 1\", \"text\": \"\"}");
  std::vector<uint8_t> d = Document(path);
  ASSERT_GE(d.size(), 1024u);
  struct Field {
    size_t at;
    int width;
    uint32_t value;
  } fields[] = {{0, 2, 0xA5DC}, {2, 2, 104}, {4, 2, 0xE057}, {6, 2, 0x0409}, {12, 2, 101}, {18, 1, 0},
                {20, 2, 256},   {24, 4, 768}, {28, 4, 769},  {52, 4, 1},     {140, 4, 20}, {340, 4, 88},
                {394, 2, 2},    {396, 2, 3},  {398, 2, 1},   {400, 2, 1}};
  for (const Field& f : fields) {
    SCOPED_TRACE(f.at);
    EXPECT_EQ(f.width == 1 ? d[f.at] : f.width == 2 ? U16(d, f.at) : U32(d, f.at), f.value);
  }
  EXPECT_EQ(U32(d, 32), d.size());  // cbMac
  EXPECT_EQ(d[768], 13);
  // The document properties: zero but the default tab width.
  std::vector<uint8_t> dop(d.begin() + U32(d, 336), d.begin() + U32(d, 336) + 88), want(88, 0);
  want[10] = 0xD0;
  want[11] = 0x02;
  EXPECT_EQ(dop, want);
  // The style sheet: the header and 15 slots, 9 + 4 of them empty.
  const size_t st = U32(d, 96);
  const uint32_t header[8] = {14, 15, 8, 1, 75, 15, 0, U16(d, st + 14)};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(U16(d, st + 2 * size_t(k)), header[k]) << k;
  size_t at = st + 16;
  int empty = 0;
  for (int k = 0; k < 15; ++k) {
    empty += U16(d, at) == 0;
    at += 2 + U16(d, at);
  }
  EXPECT_EQ(empty, 13);
  EXPECT_EQ(at, st + U32(d, 100));
}

TEST_F(Word6Export, PagesAndTables) {
  struct Case {
    int length;
    uint32_t chpPage;
  } cases[] = {{256, 3}, {1000, 4}, {100, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text(size_t(c.length - 1), 'a');
    text += '\r';
    std::vector<uint8_t> d = Document(Export(Story(text)));
    // A text ending on a page boundary is followed by a page-sized gap.
    EXPECT_EQ(U16(d, 394), c.chpPage);
    EXPECT_EQ(U16(d, 396), c.chpPage + 1);
    const size_t sed = U32(d, 136);
    std::vector<uint8_t> want = {0, 0, 0, 0, uint8_t(c.length), uint8_t(c.length >> 8), 0, 0, 0, 0,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + long(sed), d.begin() + long(sed) + 20), want);
    // The bin tables: the FCs of the page and its number.
    const size_t chp = U32(d, 184);
    EXPECT_EQ(U32(d, 188), 10u);
    EXPECT_EQ(U32(d, chp), 768u);
    EXPECT_EQ(U32(d, chp + 4), 768u + uint32_t(c.length));
    EXPECT_EQ(U16(d, chp + 8), c.chpPage);
  }
}

}  // namespace
}  // namespace vfhost
