// The Word 6/95 export through vfhost: stories from JSON, written as 'W6BN'
// and read back with the compound-file library, the independent readers
// (antiword, catdoc, gsf) and the filter's own Word 6/95 import.
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "olestorage/OleStorage.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"

namespace vfhost {
namespace {

constexpr OSType kWord6 = FourCC("W6BN");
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


// The runs of a document's FKPs: FCs and the exception bytes (a CHPX's
// count byte and sprms, a PAPX's word count and 2 x that many bytes).
struct FkpRun {
  uint32_t first, limit;
  std::vector<uint8_t> bytes;
  uint32_t offset;  // of the exception on its page
};
std::vector<FkpRun> Runs(const std::vector<uint8_t>& d, bool para) {
  std::vector<FkpRun> out;
  const size_t bin = U32(d, para ? 192 : 184), pages = (U32(d, para ? 196 : 188) - 4) / 6;
  for (size_t p = 0; p < pages; ++p) {
    const size_t page = 512 * U16(d, bin + 4 * (pages + 1) + 2 * p);
    if (page + 512 > d.size()) break;
    const size_t n = d[page + 511], entry = para ? 7 : 1;
    for (size_t k = 0; k < n; ++k) {
      FkpRun r{U32(d, page + 4 * k), U32(d, page + 4 * k + 4), {}, 0};
      r.offset = 2u * d[page + 4 * (n + 1) + entry * k];
      if (r.offset) {
        const size_t at = page + r.offset, len = para ? 1 + 2 * size_t(d[at]) : 1 + size_t(d[at]);
        r.bytes.assign(d.begin() + long(at), d.begin() + long(std::min(at + len, d.size())));
      }
      out.push_back(r);
    }
  }
  return out;
}


// The slots of a document's style sheet: (offset of cbStd, its bytes after cbStd).
std::vector<std::pair<size_t, std::vector<uint8_t>>> Slots(const std::vector<uint8_t>& d) {
  std::vector<std::pair<size_t, std::vector<uint8_t>>> out;
  const size_t st = U32(d, 96), end = st + U32(d, 100);
  for (size_t at = st + 16; at + 2 <= end && out.size() < U16(d, st + 2);) {
    const size_t n = U16(d, at);
    out.push_back({at, std::vector<uint8_t>(d.begin() + long(at) + 2, d.begin() + long(std::min(at + 2 + n, end)))});
    at += 2 + n;
  }
  return out;
}
std::string SlotName(const std::vector<uint8_t>& slot) {
  return slot.size() > 8 ? std::string(slot.begin() + 9, slot.begin() + 9 + slot[8]) : "";
}

// A story of one paragraph style "Normal" run and character runs given as
// (length, attributes JSON) pairs.
std::string Story(const std::string& text, const std::vector<std::pair<int, std::string>>& chars = {},
                  const std::string& para = "{}") {
  std::string runs;
  int at = 0;
  // The story's length counts characters; the text is UTF-8.
  const size_t length = size_t(std::count_if(text.begin(), text.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
  if (chars.empty()) {
    runs = "{\"offset\": 0, \"length\": " + std::to_string(length) + ", \"attributes\": {\"size\": \"12\", \"color\": 1}}";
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
         "], \"paragraphRuns\": [{\"offset\": 0, \"length\": " + std::to_string(length) +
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
  std::string Export(const std::string& dump, int32_t* result = nullptr, OSType type = kWord6) {
    Box& b = LoadStory(*layout_, dump);
    box_ = &b;
    model().makeCurrent(layout_, &b);
    std::string path = disk() + "/Documents/out" + std::to_string(n_++) + ".doc";
    ExportResult r = exportStory(b.ref, {0, int32_t(GetHandleSize(b.story->text))}, type, 0, path);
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
                {20, 2, 0},     {24, 4, 768}, {28, 4, 769},  {52, 4, 1},     {140, 4, 20}, {340, 4, 88},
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

TEST_F(Word6Export, RunsAndExceptions) {
  const std::string plain = "{\"size\": \"12\", \"color\": 1}", bold = "{\"size\": \"12\", \"color\": 1, \"face\": 1}";
  // Five letters and a return: one run each, a PAPX of its style index alone.
  std::vector<uint8_t> d = Document(Export(Story("abcde\r")));
  std::vector<FkpRun> c = Runs(d, false), p = Runs(d, true);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(c[0].limit - c[0].first, 6u);
  EXPECT_EQ(p[0].limit - p[0].first, 6u);
  EXPECT_EQ(p[0].bytes.size(), 3u);
  EXPECT_EQ(p[0].bytes[0], 1);
  // A story without a final return gets one.
  Box* first = nullptr;
  d = Document(Export(Story("abc")));
  first = box_;
  (void)first;
  EXPECT_EQ(U32(d, 28), 772u);
  EXPECT_EQ(d[771], 13);
  // Two runs of one attribute set, apart, share one exception on the page.
  d = Document(Export(Story("aa bb cc\r", {{3, bold}, {3, plain}, {3, bold}})));
  c = Runs(d, false);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].offset, c[2].offset);
  EXPECT_NE(c[0].offset, 0u);
  const std::vector<uint8_t> boldOn = {85, 1};
  EXPECT_NE(std::search(c[0].bytes.begin(), c[0].bytes.end(), boldOn.begin(), boldOn.end()), c[0].bytes.end());
  EXPECT_NE(c[1].offset, c[0].offset);
}

TEST_F(Word6Export, ATabAddedToTheParagraph) {
  std::string dump = Story("a\tb\r", {}, "{\"tabs\": [{\"kind\": 1, \"position\": \"72\"}]}");
  std::vector<uint8_t> d = Document(Export(dump));
  std::vector<FkpRun> p = Runs(d, true);
  ASSERT_EQ(p.size(), 1u);
  const std::vector<uint8_t> sprm = {15, 5, 0, 1, 0xA0, 0x05, 0x41};
  EXPECT_NE(std::search(p[0].bytes.begin(), p[0].bytes.end(), sprm.begin(), sprm.end()), p[0].bytes.end());
}

TEST_F(Word6Export, ADropCapIsAParagraphOfItsOwn) {
  std::string dump = Story("Drop the cap.\r", {}, "{\"dropcapchars\": 2, \"dropcaplines\": 3}");
  std::vector<uint8_t> d = Document(Export(dump));
  std::vector<FkpRun> p = Runs(d, true), c = Runs(d, false);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].limit - p[0].first, 3u);  // "Dr" and a return
  EXPECT_EQ(d[770], 13);
  const std::vector<uint8_t> wrap = {37, 2, 46, 0x19, 0};
  EXPECT_NE(std::search(p[0].bytes.begin(), p[0].bytes.end(), wrap.begin(), wrap.end()), p[0].bytes.end());
  EXPECT_EQ(std::search(p[1].bytes.begin(), p[1].bytes.end(), wrap.begin(), wrap.end()), p[1].bytes.end());
  ASSERT_GE(c.size(), 2u);
  const std::vector<uint8_t> size = {99, 72, 0};  // 12 points, 3 lines
  EXPECT_NE(std::search(c[0].bytes.begin(), c[0].bytes.end(), size.begin(), size.end()), c[0].bytes.end());
}

TEST_F(Word6Export, APageHoldsTheRunsItsRoomAllows) {
  // 300 runs of alternating bold: a character page holds 97 runs (505
  // bytes: 4, two placed exceptions of 8 bytes and 5 for each run), a
  // paragraph page 44 (499: 4, one PAPX placed in 4 bytes and 11 each).
  std::string text;
  std::vector<std::pair<int, std::string>> runs;
  for (int k = 0; k < 300; ++k) {
    text += k % 2 ? "b\r" : "a\r";
    runs.push_back({2, k % 2 ? "{\"size\": \"12\", \"color\": 1, \"face\": 1}" : "{\"size\": \"12\", \"color\": 1}"});
  }
  std::vector<uint8_t> d = Document(Export(Story(text, runs)));
  EXPECT_EQ(Runs(d, false).size(), 300u);
  EXPECT_EQ(Runs(d, true).size(), 300u);
  EXPECT_EQ(U16(d, 398), 4u);
  EXPECT_EQ(U16(d, 400), 7u);
}

TEST_F(Word6Export, AFileOfTheTemporaryNameSurvives) {
  std::ofstream(disk() + "/Documents/tmpolefile.exp") << "mine";
  std::string path = Export(Story("Abc.\r"));
  std::ifstream in(disk() + "/Documents/tmpolefile.exp");
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "mine");
  EXPECT_EQ(Text(Import(path)), "Abc.\r");
}

TEST_F(Word6Export, ImportOfTheExportGivesTheStory) {
  const std::string styled[] = {
      Story("Bold and italic.\r", {{5, "{\"size\": \"12\", \"color\": 1, \"face\": 1}"},
                                   {12, "{\"size\": \"14.5\", \"color\": 2, \"face\": 2}"}},
            "{\"paraflags\": 8}"),
      Story("Centred, indented.\r", {},
            "{\"paraflags\": 8, \"align\": 1, \"leftindent\": \"18\", \"firstindent\": \"9\", \"rightindent\": \"36\", "
            "\"spacebefore\": \"6\", \"spaceafter\": \"3\"}"),
      Story("Justified.\r", {}, "{\"paraflags\": 136, \"align\": 3}"),
      Story("Forced.\r", {}, "{\"paraflags\": 24, \"align\": 4}"),
      Story("Up, under, small.\r", {{3, "{\"size\": \"12\", \"color\": 1, \"baseline\": \"-0.25\"}"},
                                     {7, "{\"size\": \"12\", \"color\": 1, \"face\": 4}"},
                                     {8, "{\"size\": \"12\", \"color\": 3, \"face\": 2080}"}},
            "{\"paraflags\": 152, \"leading\": \"14\", \"tabs\": [{\"kind\": 2, \"position\": \"144\", "
            "\"fill\": 11822}, {\"position\": \"36.5\"}]}"),
  };
  // Besides what the host keeps for itself: the rules' look and the second
  // flags, which Word 6/95 does not carry (and the colours list, which names
  // the rules' colours), and an empty tab list.
  const std::set<std::string> ignored = {"colors", "ruleabove", "rulebelow", "paraflags2", "tabs", "scale", "shade", "kern", "host15", "host36", "host40", "host43", "host44",
                                         "host48", "host52", "host2", "host10", "host90", "hjindex", "region",
                                         "script", "fonts", "font", "styleSheets", "style", "hyphlanguage",
                                         "keepstart", "keepend"};
  for (std::string story : styled) {
    SCOPED_TRACE(story);
    std::string path = Export(story);
    std::string before = DumpStory(*box_);
    // Forced justification comes back as justification.
    if (size_t at = before.find("\"align\": 4"); at != std::string::npos) before.replace(at, 10, "\"align\": 3");
    std::string after = DumpStory(Import(path));
    std::vector<std::string> diff = CompareDumps(before, after, ignored);
    std::string all;
    for (auto& f : diff) all += f + "\n";
    EXPECT_TRUE(diff.empty()) << all << before << "\n" << after;
  }
}

TEST_F(Word6Export, TheStyleSheetHoldsTheStylesTheTextUses) {
  const std::string dump =
      "{\"format\": \"vfhost story 1\", \"text\": \"plain em\\r\", \"characterRuns\": ["
      "{\"offset\": 0, \"length\": 6, \"attributes\": {\"size\": \"12\", \"color\": 1}},"
      "{\"offset\": 6, \"length\": 3, \"style\": \"Emphasis\", \"attributes\": {\"size\": \"12\", \"color\": 1, "
      "\"face\": 3}}], \"paragraphRuns\": [{\"offset\": 0, \"length\": 9, \"style\": \"Quote\", \"attributes\": "
      "{\"align\": 1}}], \"styleSheets\": {\"paragraph\": [{\"name\": \"Quote\", \"nextstyle\": \"Quote\", "
      "\"charstyle\": -2, \"paragraph\": {\"align\": 1}, \"attributes\": {\"size\": \"12\", \"color\": 1}}], "
      "\"character\": [{\"name\": \"Strong\", \"attributes\": {\"size\": \"12\", \"color\": 1, \"face\": 1}}, "
      "{\"name\": \"Emphasis\", \"basedon\": \"Strong\", \"attributes\": {\"size\": \"12\", \"color\": 1, "
      "\"face\": 3}}]}}";
  std::vector<uint8_t> d = Document(Export(dump));
  auto slots = Slots(d);
  ASSERT_EQ(slots.size(), 18u);
  // The first chunk's paragraph style, then the second's character style
  // after its base, which has the lower index.
  EXPECT_EQ(SlotName(slots[16].second), "Strong");
  EXPECT_EQ(SlotName(slots[17].second), "Emphasis");
  EXPECT_EQ(U16(slots[17].second, 2), 2u + 16 * 16);  // sgc 2, istdBase 16
  EXPECT_EQ(U16(slots[17].second, 4), 1u + 16 * 17);  // one record, istdNext itself
  // A paragraph style whose next style is itself.
  const auto& quote = slots[15].second;
  EXPECT_EQ(SlotName(quote), "Quote");
  EXPECT_EQ(U16(quote, 0), 0x4FFEu);
  EXPECT_EQ(U16(quote, 2), 1u + 16 * 0xFFF);
  EXPECT_EQ(U16(quote, 4), 2u + 16 * 15);
  EXPECT_EQ(U16(quote, 6), quote.size());
  // Its odd name: a filler byte, then the paragraph record (its index and
  // the centring).
  const size_t upx = 9 + 5 + 1;
  EXPECT_EQ(quote[upx], 0);
  EXPECT_EQ(U16(quote, upx + 1), 4u);
  EXPECT_EQ(std::vector<uint8_t>(quote.begin() + upx + 3, quote.begin() + upx + 7),
            (std::vector<uint8_t>{15, 0, 5, 1}));
  // The runs name them: the paragraph's index, the character style sprm.
  std::vector<FkpRun> p = Runs(d, true), c = Runs(d, false);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(U16(p[0].bytes, 1), 15u);
  ASSERT_EQ(c.size(), 2u);
  const std::vector<uint8_t> style = {80, 17, 0};
  EXPECT_NE(std::search(c[1].bytes.begin(), c[1].bytes.end(), style.begin(), style.end()), c[1].bytes.end());
}

TEST_F(Word6Export, WithoutAHostNormalSlotZeroHoldsNoSprms) {
  std::vector<uint8_t> d = Document(Export(Story("a\r")));
  auto slots = Slots(d);
  ASSERT_EQ(slots.size(), 15u);
  const auto& normal = slots[0].second;
  EXPECT_EQ(SlotName(normal), "Normal");
  EXPECT_EQ(U16(normal, 0), 0x4000u);
  // "Normal" is even: 9 + 6 + 1 = 16, no filler; the paragraph record is the
  // two zero bytes and the index, the character record the language alone.
  const std::vector<uint8_t> records = {4, 0, 0, 0, 0, 0, 3, 0, 97, 0x09, 0x04, 0};
  EXPECT_EQ(std::vector<uint8_t>(normal.begin() + 16, normal.end()), records);
  EXPECT_EQ(SlotName(slots[10].second), "Default Paragraph Font");
  EXPECT_EQ(U16(slots[10].second, 0), 0x4041u);
}

TEST_F(Word6Export, PictureChunksContributeNothing) {
  const std::string text = "{\"size\": \"12\", \"color\": 1}", picture = "{\"size\": \"12\", \"color\": 1, \"runkind\": 5}";
  struct Case {
    const char* what;
    std::string story;
    std::string written;
  } cases[] = {
      {"inside the text", Story("ab\x01" "cd\r", {{2, text}, {1, picture}, {3, text}}), "abcd\r"},
      {"as the last chunk", Story("ab\x01", {{2, text}, {1, picture}}), "ab\r"},
      {"alone", Story("\x01", {{1, picture}}), "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> d = Document(Export(c.story));
    const uint32_t fcMac = U32(d, 28);
    ASSERT_EQ(fcMac, 768 + c.written.size());
    EXPECT_EQ(std::string(d.begin() + 768, d.begin() + long(fcMac)), c.written);
    EXPECT_EQ(Runs(d, true).size(), 1u);
  }
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Stories the readers and LibreOffice are given (make-word6-export-fixtures
// keeps their files).
std::vector<std::string> ReaderStories() {
  const std::string plain = "{\"size\": \"12\", \"color\": 1}", bold = "{\"size\": \"12\", \"color\": 1, \"face\": 1}",
                    italic = "{\"size\": \"12\", \"color\": 1, \"face\": 2}";
  std::string filler;
  for (int k = 0; k < 40; ++k) filler += "Filler text that keeps the main stream large, line " + std::to_string(k) + ".\r";
  const std::string head = "A plain paragraph.\rBold words and italic words.\r";
  return {
      Story(head + filler, {{19, plain}, {10, bold}, {5, plain}, {12, italic}, {int(filler.size()) + 2, plain}}),
      Story("Caf\u00E9 cr\u00E8me, na\u00EFve.\r" + filler),
      Story("Centred title.\r" + filler, {}, "{\"paraflags\": 8, \"align\": 1}"),
      // Mac Roman punctuation that sits elsewhere in the Windows set.
      Story("Le format d\u2019indexation \u201Cpropre\u201D \u2013 d\u00E9j\u00E0 \u2014 fini\u2026\r" + filler),
  };
}

TEST_F(Word6Export, TheReadersGiveTheStoriesText) {
  const char* keep = std::getenv("WORD6_EXPORT_KEEP");
  int k = 0;
  for (const std::string& story : ReaderStories()) {
    SCOPED_TRACE(k);
    std::string path = Export(story);
    const std::string mac = Text(*box_);
    std::string utf8;
    for (char c : mac) utf8 += c == '\r' ? std::string("\n") : cl::RomanToUtf8(std::string(1, c));
    const std::string want = Squeezed(utf8);
    EXPECT_EQ(Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")), want);
    // The text is in the Windows character set the file declares, which
    // every reader reads, the accented story too.
    EXPECT_EQ(Squeezed(Output("wvWare --charset=utf-8 -x /usr/share/wv/wvText.xml '" + path + "' 2>/dev/null")), want);
    EXPECT_EQ(Squeezed(Output("catdoc -d utf-8 '" + path + "'")), want);
    const std::string fixture = kFixtures + "/export6/export" + std::to_string(k);
    if (keep) {
      std::filesystem::copy_file(path, std::string(keep) + "/export" + std::to_string(k) + ".doc",
                                 std::filesystem::copy_options::overwrite_existing);
    } else {
      // The bytes LibreOffice read, and what it read of them: the
      // paragraphs (in Word's Normal), their alignment and the spans.
      EXPECT_EQ(Slurp(path), Slurp(fixture + ".doc"));
      std::istringstream lo(Slurp(fixture + ".lo.txt"));
      std::vector<std::string> paragraphs, spans;
      for (std::string line; std::getline(lo, line);) {
        if (line.rfind("paragraph Standard ", 0) == 0) paragraphs.push_back(line.substr(19));
        else spans.push_back(line);
      }
      std::vector<std::string> want;
      std::istringstream lines(cl::RomanToUtf8(mac));
      const std::string align = k == 2 ? "center " : "- ";
      for (std::string line; std::getline(lines, line, '\r');) want.push_back(align + line);
      EXPECT_EQ(paragraphs, want);
      const std::vector<std::string> formatted = {"bold Bold words", "italic italic words"};
      EXPECT_EQ(spans, k == 0 ? formatted : std::vector<std::string>());
    }
    // The same story gives the same bytes.
    std::string again = Export(story);
    std::ifstream a(path, std::ios::binary), b(again, std::ios::binary);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    EXPECT_EQ(sa.str(), sb.str());
    ++k;
  }
}

TEST_F(Word6Export, TheImportFixturesComeBackAsTheyWent) {
  // What Word 6/95 carries of a story and the host keeps: the fields left
  // out are the host's own, those the format has no place for, and the
  // lists the dump derives from them.
  const std::set<std::string> ignored = {"ruleabove", "rulebelow", "paraflags2", "tabs", "scale", "shade", "kern",
                                         "host15", "host36", "host40", "host43", "host44", "host48", "host52",
                                         "host2", "host10", "host90", "hjindex", "region", "script", "colors",
                                         "fonts", "hyphlanguage", "keepstart", "keepend", "hostflags", "host68",
                                         "host76", "host86", "host87", "keycode", "keymods", "hiddenItems"};
  // (The breaks fixture is left out: the export writes a box or column
  // break as a paragraph end.)
  for (const char* name : {"w6plain", "w6props", "w6indents", "w6dropcap", "w6accentmac", "w6accent", "w6notes"}) {
    SCOPED_TRACE(name);
    const std::string from = disk() + "/Documents/" + name + ".doc";
    std::filesystem::copy_file(kFixtures + "/" + name + ".doc", from);
    Box& first = Import(from);
    const std::string before = DumpStory(first);
    box_ = &first;
    const std::string path = disk() + "/Documents/again-" + name + ".doc";
    ExportResult r = exportStory(first.ref, {0, int32_t(GetHandleSize(first.story->text))}, kWord6, 0, path);
    ASSERT_EQ(r.result, 0);
    const std::string after = DumpStory(Import(path));
    std::vector<std::string> diff = CompareDumps(before, after, ignored);
    std::string all;
    for (auto& f : diff) all += f + "\n";
    EXPECT_TRUE(diff.empty()) << all;
  }
}


std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An export over a file that holds a document, with a write failing at
// each place in turn: the file keeps its bytes after every failure, no file
// is left beside it, and once no write fails it holds the export. With the
// file handed over as it is, the filter's own copy into it is what fails;
// otherwise the host's new file beside it.
TEST_F(Word6Export, AFailedWriteLeavesTheOldFileAsItWas) {
  std::string text;
  // Large enough for a copy of several writes.
  for (int k = 0; k < 6000; ++k) text += "A paragraph of the new story.\r";
  const std::string dir = disk() + "/Documents/";
  const std::string wanted = ReadFile(Export(Story(text)));
  std::string old(5000, 'o');
  for (size_t k = 0; k < old.size(); ++k) old[k] = char('a' + k % 26);
  for (bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "handed over as it is" : "a new file beside it");
    const std::string path = dir + "precious.doc";
    int failures = 0;
    for (int after = 0;; ++after) {
      SCOPED_TRACE(after);
      std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
      // A full disk stays full; a file handed over takes one failing write
      // (its old bytes are written back).
      cl::test::FailWrites(after, kept ? 1 : 1000000);
      ExportOptions o;
      o.keepContents = kept;
      Box& b = LoadStory(*layout_, Story(text));
      ExportResult r = exportStory(b.ref, {0, int32_t(GetHandleSize(b.story->text))}, kWord6, 0, path, o);
      cl::test::FailWrites(0, 0);
      std::vector<std::string> names;
      for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"out0.doc", "precious.doc"}));
      if (r.result == 0) {
        EXPECT_TRUE(ReadFile(path) == wanted) << "not the export";
        break;
      }
      ++failures;
      ASSERT_TRUE(ReadFile(path) == old) << "the old file changed";
      ASSERT_LT(after, 10000);
    }
    EXPECT_GT(failures, 3);
  }
}


// A story in four scripts: each run goes out in its font's Windows code page
// and that font's entry names the character set. The export is the bytes
// LibreOffice read (its text committed beside them), and the import gives
// the story back.
// A long story (the readers want a large main stream) whose Japanese run
// makes the text wide: wvWare and catdoc still give its Roman lines.
// (antiword takes the 16-bit form but counts its text in bytes, and so
// reads half of it; LibreOffice counts characters, as the file does.)
TEST_F(Word6Export, TheReadersReadWideText) {
  const std::string ja = "\x93\xFA\x96\x7B\x8C\xEA\x81\x42\r";  // 日本語。
  std::string filler;
  for (int k = 0; k < 40; ++k) filler += "Filler text that keeps the main stream large, line " + std::to_string(k) + ".\r";
  const std::string font = "{\"font\": \"Osaka\", \"size\": \"12\", \"color\": 1}";
  const std::string plain = "{\"font\": \"Times\", \"size\": \"12\", \"color\": 1}";
  std::string path = Export(Story(cl::RomanToUtf8(ja + filler), {{int(ja.size()), font}, {int(filler.size()), plain}}));
  EXPECT_EQ(U16(Document(path), 10) & 0x1000, 0x1000u);
  if (const char* keep = std::getenv("WORD6_EXPORT_KEEP"))
    std::filesystem::copy_file(path, std::string(keep) + "/wide.doc", std::filesystem::copy_options::overwrite_existing);
  std::string utf8;
  for (char c : filler) utf8 += c == '\r' ? '\n' : c;
  const std::string want = Squeezed(utf8);
  for (const std::string& cmd : {"wvWare --charset=utf-8 -x /usr/share/wv/wvText.xml '" + path + "' 2>/dev/null",
                                 "catdoc -d utf-8 '" + path + "'"}) {
    SCOPED_TRACE(cmd);
    EXPECT_NE(Squeezed(Output(cmd)).find(want), std::string::npos) << Output(cmd);
  }
  EXPECT_EQ(Text(Import(path)), ja + filler);
}

// Greek and Russian words in the host's Greek and Cyrillic fonts, written
// as Word 6/95 (each in its font's Windows code page, 1253 and 1251) and
// as Word 97-2000 (UTF-16): LibreOffice reads both, antiword the Word
// 97-2000 one (it reads a Word 6/95 file in one code page), and each comes
// back through the import.
TEST_F(Word6Export, GreekAndRussianReadBackInBothFormats) {
  // Ελληνικά Άλφα. in the host's Greek (ISO 8859-7 here), Русский язык. in Mac Cyrillic.
  const std::string gr = "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC \xB6\xEB\xF6\xE1. ";
  const std::string ru = "\x90\xF3\xF1\xF1\xEA\xE8\xE9 \xDF\xE7\xFB\xEA.\r";
  std::string filler;
  for (int k = 0; k < 60; ++k) filler += "Filler text that keeps the main stream large, line " + std::to_string(k) + ".\r";
  auto attributes = [](const char* font) {
    return std::string("{\"font\": \"") + font + "\", \"size\": \"12\", \"color\": 1}";
  };
  const std::string story = Story(cl::RomanToUtf8(gr + ru + filler), {{int(gr.size()), attributes("GrTimes")},
                                                                      {int(ru.size()), attributes("Times CY")},
                                                                      {int(filler.size()), attributes("Times")}});
  const std::string words = "Ελληνικά Άλφα. Русский язык.";
  const char* keep = std::getenv("WORD6_EXPORT_KEEP");
  for (auto [type, name] : {std::pair<OSType, const char*>{kWord6, "greek6"}, {FourCC("W8BN"), "greek8"}}) {
    SCOPED_TRACE(name);
    const std::string path = Export(story, nullptr, type);
    if (type == kWord6) {
      const std::vector<uint8_t> d = Document(path);
      EXPECT_EQ(std::string(d.begin() + 768, d.begin() + 768 + long(gr.size())),
                "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC \xA2\xEB\xF6\xE1. ");  // code page 1253
    } else {
      EXPECT_EQ(Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")).rfind(Squeezed(words), 0), 0u);
    }
    const std::string fixture = kFixtures + "/export6/" + name;
    if (keep) {
      std::filesystem::copy_file(path, std::string(keep) + "/" + name + ".doc",
                                 std::filesystem::copy_options::overwrite_existing);
    } else {
      EXPECT_TRUE(Slurp(path) == Slurp(fixture + ".doc")) << "not the bytes LibreOffice read";
      const std::string lo = Slurp(fixture + ".lo.txt");
      EXPECT_NE(lo.find(words + "\n"), std::string::npos) << lo;
    }
    EXPECT_EQ(Text(Import(path)), gr + ru + filler);
  }
}

// A Japanese paragraph longer than a chunk, one byte off the pairs: the
// host cuts it inside a character, which still goes out as one unit.
TEST_F(Word6Export, ACharacterCutBetweenChunksIsOneUnit) {
  std::string ja = "a";
  for (int k = 0; k < 300; ++k) ja += "\x93\xFA";  // 日
  ja += "\r";
  const std::string osaka = "{\"font\": \"Osaka\", \"size\": \"12\", \"color\": 1}";
  const std::string path = Export(Story(cl::RomanToUtf8(ja), {{int(ja.size()), osaka}}));
  const std::vector<uint8_t> d = Document(path);
  std::string want = std::string{'a', '\0'};
  for (int k = 0; k < 300; ++k) want += "\xFA\x93";
  want += std::string{'\r', '\0'};
  EXPECT_EQ(std::string(d.begin() + 768, d.begin() + 768 + long(want.size())), want);
  EXPECT_EQ(U32(d, 52), 302u);
  EXPECT_EQ(Text(Import(path)), ja);
}

// あ is 82 A0 and □ 81 A0 in Shift-JIS: inside a character 0xA0 is a trail
// byte, not the Windows no-break space at which the import cuts its chunks.
TEST_F(Word6Export, ATrailByteA0EndsNoChunk) {
  const std::string ja = "\x82\xA0\x81\xA0 \x82\xA0\xB1\r";  // あ□ あ and a half-width ｱ
  const std::string osaka = "{\"font\": \"Osaka\", \"size\": \"12\", \"color\": 1}";
  const std::string path = Export(Story(cl::RomanToUtf8(ja), {{int(ja.size()), osaka}}));
  EXPECT_EQ(Text(Import(path)), ja);
}

// The font table's entries: name and character set.
std::vector<std::pair<std::string, int>> FontEntries(const std::vector<uint8_t>& d) {
  const std::vector<uint8_t>& table = d;
  std::vector<std::pair<std::string, int>> out;
  const size_t fc = U32(d, 208), lcb = U32(d, 212);
  if (fc + lcb > table.size() || lcb < 2) return out;
  for (size_t at = fc + 2; at + 6 < fc + lcb;) {
    const size_t n = table[at] + 1u;
    out.push_back({std::string(reinterpret_cast<const char*>(table.data() + at + 6)), table[at + 4]});
    at += n;
  }
  return out;
}

// A run's script decides its character set, whatever its font: a font the
// host lacks takes an entry of the run's set, and the import reads the run
// back in its script.
TEST_F(Word6Export, EachRunInItsScriptsCharacterSet) {
  struct Case {
    const char* what;
    std::string bytes;  // the host's, of the script
    const char* font;
    int script;  // 0: the font's own
    int charset;
    const char* utf8;
  } cases[] = {
      {"Cyrillic in a missing font", "\x8F\xF0\xE8\xE2\xE5\xF2", "Nonesuch Cyr", 7, 204, "Привет"},
      {"Hebrew in a missing font", "\xF9\xEC\xE5\xED", "David", 5, 177, "שלום"},
      {"simplified Chinese", "\xC4\xE3\xBA\xC3", "Song", 0, 134, "你好"},
      {"traditional Chinese", "\xA7\x41\xA6\x6E", "Apple LiSung Light", 0, 136, "你好"},
      {"Korean", "\xBE\xC8\xB3\xE7", "AppleGothic", 0, 129, "안녕"},
      {"Korean in a missing font", "\xBE\xC8\xB3\xE7", "Batang", 3, 129, "안녕"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "Hello " + c.bytes + " world\r";
    std::string font = std::string("{\"font\": \"") + c.font + "\", \"size\": \"12\", \"color\": 1";
    if (c.script) font += ", \"script\": " + std::to_string(c.script);
    font += "}";
    const std::string times = "{\"font\": \"Times\", \"size\": \"12\", \"color\": 1}";
    std::string story = Story(cl::RomanToUtf8(text), {{6, times}, {int(c.bytes.size()), font}, {7, times}});
    if (c.script) story.insert(story.size() - 1, std::string(", \"fonts\": [{\"number\": -2, \"name\": \"") + c.font + "\"}]");
    const std::string path = Export(story);
    const std::vector<uint8_t> d = Document(path);
    const auto entries = FontEntries(d);
    EXPECT_NE(std::find(entries.begin(), entries.end(), std::pair<std::string, int>{c.font, c.charset}), entries.end());
    Box& back = Import(path);
    EXPECT_EQ(Text(back), text);
    const std::string dump = DumpStory(back);
    EXPECT_NE(dump.find(std::string("Hello ") + c.utf8 + " world"), std::string::npos) << dump;
  }
}

TEST_F(Word6Export, EachScriptInItsCodePage) {
  // The host's text is each script's Mac encoding: Cyrillic, Central
  // European, Japanese (Shift-JIS: kanji, hiragana, katakana) and Roman.
  const std::string ru = "\x90\xF3\xF1\xF1\xEA\xE8\xE9 \xF2\xE5\xEA\xF1\xF2. ";  // Русский текст.
  const std::string cz = "\x89l\x87nek \x8B" "esk\xF9. ";                          // Článek český.
  // 日本語の文章とカタカナ。
  const std::string ja = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x95\xB6\x8F\xCD\x82\xC6\x83\x4A\x83\x5E\x83\x4A\x83\x69\x81\x42";
  const std::string en = "Plain d\xD5indexation.\r";                                     // d’indexation
  auto runs = [](std::initializer_list<std::pair<const std::string*, const char*>> l) {
    std::vector<std::pair<int, std::string>> out;
    for (auto& [t, font] : l)
      out.push_back({int(t->size()), std::string("{\"font\": \"") + font + "\", \"size\": \"12\", \"color\": 1}"});
    return out;
  };
  // Story() counts UTF-8 characters: give it the bytes as Mac Roman text.
  const std::string bytes = ru + cz + ja + en;
  std::string path = Export(Story(cl::RomanToUtf8(bytes),
                                  runs({{&ru, "Times CY"}, {&cz, "Times CE"}, {&ja, "Osaka"}, {&en, "Times"}})));
  const std::vector<uint8_t> d = Document(path);
  // Double-byte text goes out in the extended-character form (fExtChar):
  // every character a 16-bit unit, a Shift-JIS pair as lead * 256 + trail.
  EXPECT_EQ(U16(d, 10) & 0x1000, 0x1000u);
  const std::string windows = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9 \xF2\xE5\xEA\xF1\xF2. "  // code page 1251
                              "\xC8l\xE1nek \xE8" "esk\xFD. ";                     // 1250
  std::string want;
  for (char c : windows) want += std::string{c, '\0'};
  for (size_t k = 0; k + 1 < ja.size(); k += 2) want += std::string{ja[k + 1], ja[k]};  // 932
  for (char c : std::string("Plain d\x92indexation.\r")) want += std::string{c, '\0'};  // 1252
  EXPECT_EQ(std::string(d.begin() + 768, d.begin() + 768 + long(want.size())), want);
  const uint32_t chars = uint32_t(ru.size() + cz.size() + ja.size() / 2 + en.size());
  EXPECT_EQ(U32(d, 52), chars);                // ccpText
  EXPECT_EQ(U32(d, 28), 768 + 2 * chars);      // fcMac
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  for (const FkpRun& r : Runs(d, false)) spans.push_back({r.first, r.limit});
  const uint32_t a = 768 + 2 * uint32_t(ru.size()), b = a + 2 * uint32_t(cz.size()), c = b + uint32_t(ja.size());
  EXPECT_EQ(spans, (std::vector<std::pair<uint32_t, uint32_t>>{{768, a}, {a, b}, {b, c}, {c, 768 + 2 * chars}}));
  const char* keep = std::getenv("WORD6_EXPORT_KEEP");
  const std::string fixture = kFixtures + "/export6/scripts";
  if (keep) {
    std::filesystem::copy_file(path, std::string(keep) + "/scripts.doc", std::filesystem::copy_options::overwrite_existing);
  } else {
    EXPECT_TRUE(Slurp(path) == Slurp(fixture + ".doc")) << "not the bytes LibreOffice read";
    // LibreOffice reads each run in its font's code page, the Japanese
    // one too: its text is the story's, word for word.
    std::string lo = Slurp(fixture + ".lo.txt");
    if (lo.rfind("\xEF\xBB\xBF", 0) == 0) lo.erase(0, 3);
    while (!lo.empty() && (lo.back() == '\n' || lo.back() == '\r')) lo.pop_back();
    EXPECT_EQ(lo, "Русский текст. Článek český. 日本語の文章とカタカナ。Plain d’indexation.");
  }
  EXPECT_EQ(Text(Import(path)), bytes);
}

}  // namespace
}  // namespace vfhost
