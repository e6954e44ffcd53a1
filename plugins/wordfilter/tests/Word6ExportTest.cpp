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
  for (int k = 0; k < 6; ++k) text += "Filler text that keeps the main stream large. Filler text, again.\r";
  std::string path = Export(Story(text));
  EXPECT_EQ(Text(Import(path)), text);
  EXPECT_EQ(Squeezed(Output("antiword -w 0 '" + path + "'")), Squeezed(text));
  EXPECT_EQ(Squeezed(Output("catdoc '" + path + "'")), Squeezed(text));
}

}  // namespace
}  // namespace vfhost
