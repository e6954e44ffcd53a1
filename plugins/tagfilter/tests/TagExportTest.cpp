// The tagged-text export through vfhost's filter driver: stories loaded from
// JSON are exported and the files compared byte for byte with text written
// by hand; the tag writers are driven on their own inside a started export;
// round trips go through the filter's own import.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Script.h"
#include "export/ExportState.h"
#include "glue/HostFunctions.h"
#include "import/ImportState.h"
#include "tagfilter/TagFilter.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

constexpr OSType kText = FourCC("TEXT");
constexpr Fixed kOne = 0x10000;
constexpr int32_t kNoStyles = 0x8000;
const std::string kHeader = "<v6.00><e0>\r";
// Normal's character attributes in the filter's 'STYT' 1.
const std::string kNormal = R"("size":"12","scale":"1","color":"Black","shade":"1")";

class TagExport : public HostTest {
 public:
  void start(const std::string& rsrc = TAGFILTER_RSRC) {
    LoadOptions o;
    o.resourceFile = rsrc;
    o.addHooksFirst = true;
    ASSERT_TRUE(link("tagfilter", ADActivateCallback, o).setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  Box& story(const std::string& json) {
    box_ = &LoadStory(*layout_, json);
    model().makeCurrent(layout_, box_);
    return *box_;
  }
  std::string exportBox(int32_t writeflags = kNoStyles, ExportResult* result = nullptr) {
    std::string path = disk() + "/Documents/out" + std::to_string(++files_);
    ExportOptions o;
    o.writeflags = writeflags;
    int32_t len = box_ ? int32_t(GetHandleSize(box_->story->text)) : 0;
    ExportResult r = exportStory(box_->ref, {0, len}, kText, 0, path, o);
    EXPECT_EQ(r.result, 0);
    if (result) *result = r;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string file(const std::string& contents) {
    std::string path = disk() + "/Documents/in" + std::to_string(++files_);
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  // A fresh box with the import of the text.
  void importText(const std::string& contents) {
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    ImportOptions o;
    o.readflags = 1;
    EXPECT_EQ(importFile(file(contents), o).result, 0);
  }

  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
  int files_ = 0;
};

// One paragraph in Normal, each run with its own attributes (added to
// Normal's) and character style (a name or null).
struct Chunk {
  std::string text, attributes, style = "\"Normal\"";
};

// JSON text of Mac Roman bytes below 128.
std::string Json(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '"' || c == '\\') out += std::string("\\") + c;
    else if (uint8_t(c) < 32) {
      char u[8];
      std::snprintf(u, sizeof u, "\\u%04x", c);
      out += u;
    } else out += c;
  }
  return out;
}

std::string Story(const std::vector<Chunk>& runs, const std::string& extra = "",
                  const std::string& para = "", const std::string& sheets = "") {
  std::string text, cr = "[";
  size_t at = 0;
  for (const Chunk& r : runs) {
    text += Json(r.text);
    if (cr.size() > 1) cr += ",";
    size_t n = r.text.size();
    cr += "{\"offset\":" + std::to_string(at) + ",\"length\":" + std::to_string(n) + ",\"style\":" + r.style +
          ",\"attributes\":{" + kNormal + (r.attributes.empty() ? "" : "," + r.attributes) + "}}";
    at += n;
  }
  cr += "]";
  return "{\"format\":\"vfhost story 1\",\"text\":\"" + text + "\",\"characterRuns\":" + cr +
         ",\"paragraphRuns\":[{\"offset\":0,\"length\":" + std::to_string(at) +
         ",\"style\":\"Normal\",\"attributes\":{" + para + "}}]" + extra +
         (sheets.empty() ? "" : ",\"styleSheets\":" + sheets) + "}";
}

TEST_F(TagExport, HeaderAndTheFirstChunksReferences) {
  start();
  story(Story({{"Hi\r", ""}}));
  ExportResult r;
  EXPECT_EQ(exportBox(kNoStyles | 0x1000, &r), kHeader + "@$:<@$>Hi\r");
  EXPECT_EQ(r.startChunklen, 1);
  EXPECT_EQ(r.chunks, 1);
  bool logged = false;
  for (auto& e : log().entries())
    if (e.name.rfind("adfile 4877 spec out", 0) == 0) {
      logged = true;
      EXPECT_EQ(e.args[2], 24000);
      EXPECT_EQ(e.args[4], int64_t(kText));
    }
  EXPECT_TRUE(logged);
}

TEST_F(TagExport, WithoutVersionTheFileStartsWithTheEncoding) {
  start(TAGFILTER_NOVERS_RSRC);
  story(Story({{"x", ""}}));
  EXPECT_EQ(exportBox(), "<e0>\r@$:<@$>x");
}

TEST_F(TagExport, RunsAndReferences) {
  struct Case {
    const char* what;
    std::vector<Chunk> runs;
    std::string expected;  // after the header and "@$:"
  };
  const std::string sheets =
      R"({"character":[{"name":"A\\B","attributes":{)" + kNormal + R"(}},{"name":"Bold","attributes":{)" + kNormal +
      R"(,"face":1}}]})";
  const Case cases[] = {
      {"plain and non-breaking blank", {{"a b", ""}, {"c d", "\"face\":128"}}, "<@$>a bc<\\!s>d"},
      {"hyphens", {{"a-b", ""}, {"c-d", "\"face\":128"}}, "<@$>a-bc<\\!->d"},
      {"control 17", {{"a\x11" "b", ""}}, "<@$>a<\\#017>b"},
      {"tabs", {{"a\tb", ""}, {"c\td", "\"face\":128"}}, "<@$>a\tbc<\\t>d"},
      {"specials", {{"<>@\x07", ""}}, "<@$><\\<><\\>><\\@><\\n>"},
      {"escaped style name", {{"x", "", "\"A\\\\B\""}}, "<@A\\\\B>x"},
      {"plain type under a bold style goes back to the paragraph style's", {{"x", "\"kern\":\"2\"", "\"Bold\""}}, "<x@Bold><$k2>x"},
      {"Normal differing", {{"x", "\"kern\":\"2\""}}, "<x@$><k2>x"},
      {"bold then plain, nb mark alone", {{"a", "\"face\":1"}, {"b", "\"face\":129"}}, "<x@$><B>ab"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    story(Story(c.runs, "", "", sheets));
    EXPECT_EQ(exportBox(), kHeader + "@$:" + c.expected);
  }
}

TEST_F(TagExport, DecimalCommaIsWrittenAsAPoint) {
  start();
  model().decimalComma = true;
  story(Story({{"x", "\"kern\":\"1.5\""}}));
  EXPECT_EQ(exportBox(), kHeader + "@$:<x@$><k1.5>x");
}

TEST_F(TagExport, ParagraphTagsOnlyAtAParagraphStart) {
  start();
  // Two paragraphs; the second's attributes differ, and a chunk in its
  // middle does too.
  std::string json = R"({"format":"vfhost story 1","text":"ab\rcd\r",
    "characterRuns":[{"offset":0,"length":4,"style":"Normal","attributes":{)" + kNormal + R"(}},
                     {"offset":4,"length":2,"style":"Normal","attributes":{)" + kNormal + R"(,"face":2}}],
    "paragraphRuns":[{"offset":0,"length":3,"style":"Normal","attributes":{}},
                     {"offset":3,"length":3,"style":"Normal","attributes":{"align":7}}]})";
  story(json);
  EXPECT_EQ(exportBox(), kHeader + "@$:<@$>ab\r<*L>c<I>d\r");
}

TEST_F(TagExport, ATabSpecificationOfNoneClearsTheStylesTabs) {
  start();
  std::string sheets = R"({"paragraph":[{"name":"Tabbed","charstyle":"Normal",
      "tabs":[{"kind":0,"position":"36"}],"paragraph":{"tabs":[{"kind":0,"position":"36"}]}}],
      "character":[{"name":"Normal","attributes":{)" + kNormal + "}}]}";
  std::string json = R"({"format":"vfhost story 1","text":"x",
    "characterRuns":[{"offset":0,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(}}],
    "paragraphRuns":[{"offset":0,"length":1,"style":"Tabbed","attributes":{}}],"styleSheets":)" + sheets + "}";
  story(json);
  EXPECT_EQ(exportBox(), kHeader + "@Tabbed:<@$><*t(0,0,\" \")>x");
}

// Hidden runs, kind-1 runs and the runs that follow them.
TEST_F(TagExport, HiddenRunsAndDroppedRuns) {
  start();
  std::string json = R"({"format":"vfhost story 1","text":"a\u0004\u0004\u0007b\u0001zc\u0004q",
    "characterRuns":[{"offset":0,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(}},
      {"offset":1,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":"PLUG"}},
      {"offset":2,"length":2,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":128}},
      {"offset":4,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(}},
      {"offset":5,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":1}},
      {"offset":6,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":128}},
      {"offset":7,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(}},
      {"offset":8,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":"PLUG"}},
      {"offset":9,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":128}}],
    "paragraphRuns":[{"offset":0,"length":10,"style":"Normal","attributes":{}}]})";
  story(json);
  // The first chunk of the run (the marker 4) loses its 4; the next keeps
  // it; the sum counts 4 + 7 and the kind-128 run after the kind-1 run is
  // dropped; the run left open closes at the end.
  EXPECT_EQ(exportBox(), kHeader + "@$:<@$>a<A(3,\"PLUG\",\\#004\\#007)[11]>bc<A(3,\"PLUG\",q)[113]>");
}

TEST_F(TagExport, IndexMarksWithoutTheIndexPlugInWriteNothing) {
  start();
  std::string json = R"({"format":"vfhost story 1","text":"ab",
    "characterRuns":[{"offset":0,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":"INDC"}},
      {"offset":1,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(}}],
    "paragraphRuns":[{"offset":0,"length":2,"style":"Normal","attributes":{}}]})";
  story(json);
  EXPECT_EQ(exportBox(), kHeader + "@$:<@$>b") << "the mark's run writes its references, not its text";
}

int32_t AnswerIndex(indexrequest* r) {
  if (r->offset != 1) return 0;
  auto set = [](unsigned char* p, const char* s) {
    p[0] = uint8_t(std::strlen(s));
    std::memcpy(p + 1, s, p[0]);
  };
  set(r->levels[0], "A");
  set(r->levels[1], "B");
  set(r->levels[3], "D");
  set(r->sorttext, "S");
  r->scopekind = 3;
  r->scopevalue = 2;
  return 1;
}

TEST_F(TagExport, IndexMarksAskTheIndexPlugIn) {
  host().addFake(PLUGINID_INDEX).group({Fake::Word(&AnswerIndex)});
  start();
  std::string json = R"({"format":"vfhost story 1","text":"xabc",
    "characterRuns":[{"offset":0,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":"INDC"}},
      {"offset":1,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":"IND#"}},
      {"offset":2,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":128}},
      {"offset":3,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":"INDc"}}],
    "paragraphRuns":[{"offset":0,"length":4,"style":"Normal","attributes":{}}]})";
  story(json);
  EXPECT_EQ(exportBox(), kHeader + "@$:<@$><XO><XC,\"A\",\"B\",\"\",\"S\",\"\",3,2,\"\"><XI>");
}

std::vector<std::pair<bool, std::string>>* gPieces = nullptr;
size_t gNext = 0;
std::string* gHanded = nullptr;

int32_t CustomOwner(void* record) {
  auto* x = static_cast<customdatarec*>(record);
  if (x->datalen && !gPieces) {
    return 0;
  }
  if (x->data && x->datalen) {  // the run's bytes on their way out
    gHanded->append(reinterpret_cast<char*>(x->data), size_t(x->datalen));
    return 0;
  }
  if (gNext >= gPieces->size()) {
    x->datalen = 0;
    return 0;
  }
  auto& p = (*gPieces)[gNext++];
  x->inxtag = p.first;
  x->datalen = int32_t(p.second.size());
  x->data = reinterpret_cast<uint8_t*>(p.second.data());
  return 0;
}

TEST_F(TagExport, CustomDataInPiecesInsideAndOutsideTheTag) {
  std::vector<std::pair<bool, std::string>> pieces = {{true, "ab"}, {true, ">c"}, {false, "t"}, {true, "d"}};
  std::string handed;
  gPieces = &pieces;
  gNext = 0;
  gHanded = &handed;
  start();
  host().addFake(FourCC("OWNR")).on(tagdatacode + 1, CustomOwner);
  std::string json = R"({"format":"vfhost story 1","text":"a\u0004OWNR\u0000pqb",
    "characterRuns":[{"offset":0,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(}},
      {"offset":1,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":353}},
      {"offset":2,"length":7,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":128}},
      {"offset":9,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(}}],
    "paragraphRuns":[{"offset":0,"length":10,"style":"Normal","attributes":{}}]})";
  story(json);
  EXPECT_EQ(exportBox(), kHeader + "@$:<@$>a<X,\"OWNR\",ab\\#062c>t<X,\"OWNR\",d>b");
  EXPECT_EQ(handed, "pq");
  gPieces = nullptr;
  gHanded = nullptr;
}

// The tag writers inside a started export.
class TagWriters : public TagExport {
 public:
  void SetUp() override {
    TagExport::SetUp();
    start();
    ASSERT_EQ(tagexport::initexport(), 0);
    tagexport::csindex = 0;
  }
  void TearDown() override {
    tagexport::deinitexport();
    TagExport::TearDown();
  }
  std::string take() {
    std::string s(reinterpret_cast<char*>(tagexport::cmdstr), size_t(tagexport::csindex));
    tagexport::csindex = 0;
    return s;
  }
};

txtattrib Attr(Fixed size = 12 * kOne) {
  txtattrib t{};
  t.size = size;
  t.scale = kOne;
  t.shade = kOne;
  t.color = 1;
  return t;
}

TEST_F(TagWriters, CharacterTags) {
  struct Case {
    const char* what;
    void (*change)(txtattrib& cur, txtattrib& prev);
    int16_t txtchngd;
    std::string expected;
  };
  const Case cases[] = {
      {"bold off", [](txtattrib& c, txtattrib& p) { p.face = 1; c.face = 0; }, 1, "B"},
      {"super to sub", [](txtattrib& c, txtattrib& p) { p.face = 0x20; c.face = 0x40; }, 1, "-"},
      {"super to neither", [](txtattrib& c, txtattrib& p) { p.face = 0x20; c.face = 0; }, 1, "+"},
      {"underline to word underline", [](txtattrib& c, txtattrib& p) { p.face = 4; c.face = 0x1000; }, 1, "W"},
      {"shade", [](txtattrib& c, txtattrib&) { c.shade = kOne / 2; }, 1, "s50"},
      {"vertical scale", [](txtattrib& c, txtattrib&) { c.scale = 52429 /* 0.8 */; c.setscalevertical(true); }, 1, "y80"},
      {"baseline", [](txtattrib& c, txtattrib&) { c.baseline = kOne / 4; }, 1, "b-3"},
      {"cyan by letter", [](txtattrib& c, txtattrib&) { c.color = 5; }, 1, "cC"},
      {"a named colour", [](txtattrib& c, txtattrib&) { c.color = 8; }, 1, "c\"Deep Green\""},
  };
  Color& green = layout_->colors.emplace_back();
  green.number = 8;
  green.name = "Deep Green";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    txtattrib cur = Attr(), prev = Attr();
    c.change(cur, prev);
    paratext = currtext = Attr(99 * kOne);
    paratext.shade = currtext.shade = 0;
    paratext.face = currtext.face = 0x4000;
    tagexport::txtchngd = c.txtchngd;
    tagexport::tattribtoftag(cur, prev, 1, 0);
    EXPECT_EQ(take(), c.expected);
  }
}

TEST_F(TagWriters, StyleValuesAndTheWholeStyleShortcut) {
  txtattrib cur = Attr(), prev = Attr(10 * kOne);
  paratext = Attr();
  currtext = Attr();
  tagexport::txtchngd = 3;
  tagexport::tattribtoftag(cur, prev, 1, 0);
  EXPECT_EQ(take(), "a$");
  paratext = Attr(14 * kOne);
  tagexport::txtchngd = 1;
  tagexport::tattribtoftag(cur, prev, 1, 0);
  EXPECT_EQ(take(), "z$$");
  paratext = Attr();
  currtext = Attr(14 * kOne);
  tagexport::tattribtoftag(cur, prev, 1, 0);
  EXPECT_EQ(take(), "z$");
}

TEST_F(TagWriters, ADefinitionWritesEverythingAndAnUnknownFontTheSystemFont) {
  txtattrib cur = Attr();
  cur.font = 31000;
  tagexport::tattribtoftag(cur, txtattrib{}, 0, 1);
  Str255 system;
  GetFontName(0, system);
  EXPECT_EQ(take(), "Ps100t0h100z12k0b0cKf\"" + std::string(reinterpret_cast<char*>(system + 1), system[0]) + "\"");
}

TEST_F(TagWriters, ParagraphTags) {
  struct Case {
    const char* what;
    void (*change)(paraattrib& cur, paraattrib& prev);
    std::string expected;
  };
  const Case cases[] = {
      {"align out of range", [](paraattrib& c, paraattrib&) { c.align = 7; }, "*L"},
      {"rule below", [](paraattrib& c, paraattrib&) {
         c.paraflags = 0x02;
         c.paraflags2 = 0x20;
         c.rulebelow = {kOne, 130, 1, kOne, 0, 0, kOne / 2};
       }, "*rb(1,7,K,100,0,0,50%)"},
      {"a rule's length flag alone", [](paraattrib& c, paraattrib& p) {
         c.paraflags = p.paraflags = 0x04;
         c.paraflags |= 0x01;
       }, ""},
      {"negative incremental leading", [](paraattrib& c, paraattrib&) { c.paraflags = 0x20; c.leading = -kOne; },
       "*p(0,0,0,-1,0,0,g,\"U.S. English\")"},
      {"positive incremental leading", [](paraattrib& c, paraattrib&) { c.paraflags = 0x20; c.leading = 2 * kOne; },
       "*p(0,0,0,+2,0,0,g,\"U.S. English\")"},
      {"language of Normal", [](paraattrib& c, paraattrib& p) { c.hyphlanguage = 0xFF; p.hyphlanguage = 2; },
       "*p(0,0,0,0,0,0,g,\"U.S. English\")"},
      {"keep together", [](paraattrib& c, paraattrib&) { c.paraflags = 0x10; c.keepstart = 2; c.keepend = 3; },
       "*kt(2,3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paraattrib cur{}, prev{};
    c.change(cur, prev);
    tagexport::pattribtoftag(cur, prev, 1, 0);
    EXPECT_EQ(take(), c.expected);
  }
}

TEST_F(TagWriters, TabTags) {
  struct Case {
    std::vector<tabentry> tabs;
    std::string expected;
  };
  const Case cases[] = {
      {{{0, 0, 32, 36 * kOne}, {2, 0, 32, 72 * kOne}}, "*t(36,0,\"1  \"72,2,\"1  \")"},
      {{{3, 1, 46, kOne}}, "*t(1,4,\"1..\")"},
      {{{3, '=', 0, kOne}}, "*t(1,\"=\",\"1  \")"},
      {{{3, 2, 0x2E2D, kOne}}, "*t(1,5,\"2.-\")"},
      {{{5, 0, 32, kOne}}, "*t(1,0,\"1  \")"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    tabspec t{};
    t.count = uint16_t(c.tabs.size());
    if (!c.tabs.empty()) PtrToHand(c.tabs.data(), &t.tabs, Size(c.tabs.size() * sizeof(tabentry)));
    tagexport::tabstoftag(t, 0);
    EXPECT_EQ(take(), c.expected);
    if (t.tabs) DisposeHandle(t.tabs);
  }
}

TEST_F(TagWriters, EscapedNamesStayWithin255CharactersAndKeepTheirEscapes) {
  unsigned char name[256];
  name[0] = 255;
  std::memset(name + 1, '"', 255);
  tagexport::escapename(name);
  EXPECT_EQ(name[0], 254);
  for (int i = 1; i <= 254; i += 2) EXPECT_EQ(std::string(reinterpret_cast<char*>(name + i), 2), "\\\"");
}

TEST_F(TagWriters, DefopKeepsASortedListAndRefusesNegatives) {
  Handle list = NewHandle(0);
  for (int16_t v : {5, 1, 3, 5}) EXPECT_TRUE(tagexport::defop(list, v, 1));
  EXPECT_FALSE(tagexport::defop(list, -1, 1));
  EXPECT_EQ(GetHandleSize(list), 6);
  const auto* v = reinterpret_cast<const int16_t*>(*list);
  EXPECT_EQ(std::vector<int16_t>(v, v + 3), (std::vector<int16_t>{1, 3, 5}));
  EXPECT_TRUE(tagexport::defop(list, 3, 2));
  EXPECT_FALSE(tagexport::defop(list, 3, 3));
  EXPECT_TRUE(tagexport::defop(list, 5, 3));
  EXPECT_TRUE(tagexport::IsLibColor(FourCC("PnPS")));
  EXPECT_FALSE(tagexport::IsLibColor(FourCC("VCMK")));
  DisposeHandle(list);
}

}  // namespace
}  // namespace vfhost
