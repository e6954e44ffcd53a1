// The tagged-text export through vfhost's filter driver: stories loaded from
// JSON are exported and the files compared byte for byte with text written
// by hand; the tag writers are driven on their own inside a started export;
// round trips go through the filter's own import.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Script.h"
#include "Export/ExportState.h"
#include "glue/HostFunctions.h"
#include "Import/ImportState.h"
#include "tagfilter/TagFilter.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"

// Compares the export's bytes with expected tagged text. In TagExport a test calls start first,
// because that links the filter and makes the layout; story then loads JSON into a new current box
// and exportBox writes it to a new file and returns the bytes. TagWriters starts an export in
// SetUp and calls single writers, whose output collects in cmdstr up to csindex until take reads
// and empties it. Several tests change globals of the filter, such as filtervers or useiobuffer,
// or pointers used by the callbacks. The round trips compare dumps of stories as well as files.
extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

constexpr OSType kText = FourCC("TEXT");
constexpr Fixed kOne = 0x10000;
// Without this flag the export also defines Normal in the file, as NormalIsDefinedForEveryTextBox
// shows. Most tests set it, so that their expected text holds references alone.
constexpr int32_t kNoStyles = 0x8000;
// The version part comes from filtervers, which setup reads from the resource file.
const std::string kHeader = "<v6.00><e0>\r";
// Normal's character attributes in the filter's 'STYT' 1.
const std::string kNormal = R"("size":"12","scale":"1","color":"Black","shade":"1")";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TagExport : public HostTest {
 public:
  void start(const std::string& rsrc = TAGFILTER_RSRC) {
    LoadOptions o;
    o.resourceFile = rsrc;
    // The private codes and tagdatacode are then reserved by the time setup runs.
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
  // The whole story of the current box; without a box, the range as
  // given.
  std::string exportBox(int32_t writeflags = kNoStyles, ExportResult* result = nullptr, bool withBox = true,
                        std::pair<int32_t, int32_t> range = {-1, -1}) {
    // A new name per call, so that no export meets the file of an earlier one.
    std::string path = disk() + "/Documents/out" + std::to_string(++files_);
    ExportOptions o;
    o.writeflags = writeflags;
    if (withBox) range = {0, int32_t(GetHandleSize(box_->story->text))};
    // Without a box the reference is 0 and the range stays as the caller gave it, -1 to -1 by
    // default.
    ExportResult r = exportStory(withBox ? box_->ref : 0, range, kText, 0, path, o);
    EXPECT_EQ(r.result, 0);
    if (result) *result = r;
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string file(const std::string& contents) {
    std::string path = disk() + "/Documents/in" + std::to_string(++files_);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before an import opens it.
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  // A fresh box with the import of the text.
  void importText(const std::string& contents, int32_t readflags = 1) {
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    ImportOptions o;
    o.readflags = readflags;
    EXPECT_EQ(importFile(file(contents), o).result, 0);
  }

  // The document's Normal style sheets as the filter's 'STYP' 1 and
  // 'STYT' 1 hold them (vfhost's new document has them empty), so that
  // what "@$:" and "<@$>" stand for is the same on both sides.
  void normalAsTheFilters() {
    txtattrib a{};
    a.size = 12 * 0x10000;
    a.scale = a.shade = 0x10000;
    // Colour 1 is Black, the second entry of the list after White.
    a.color = 1;
    layout_->charStyleSheets[0].attributes = a;
    parastylerec& p = layout_->paraStyleSheets[0].record;
    p.charstyle = 1;
    p.attributes = a;
    p.paragraph.tabindex = -1;
  }

  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
  int files_ = 0;
};

// One paragraph in Normal, each run with its own attributes (added to
// Normal's) and character style (a name or null).
struct Chunk {
  // The style is JSON text, quotes included, so that null can be given without them.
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

// Builds a one-paragraph story from runs laid end to end. extra and sheets are JSON put in as they
// stand, and extra has to bring its own leading comma.
std::string Story(const std::vector<Chunk>& runs, const std::string& extra = "",
                  const std::string& para = "", const std::string& sheets = "") {
  std::string text, cr = "[";
  size_t at = 0;
  for (const Chunk& r : runs) {
    text += Json(r.text);
    if (cr.size() > 1) cr += ",";
    // Offsets count the bytes of the story, not of the JSON: a, 0x11 and b are three, although
    // they take eight characters once escaped.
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
  // The stamp goes on the file the export writes: the host's new file beside
  // the destination, which takes the destination's place at the end.
  bool logged = false;
  // rfind from position 0 is a test for the prefix. The flag is needed because a log without such
  // an entry would otherwise pass.
  for (auto& e : log().entries())
    if (e.name.rfind("adfile 4877 spec vfsave-", 0) == 0) {
      logged = true;
      EXPECT_EQ(e.args[2], 24000);
      EXPECT_EQ(e.args[4], int64_t(kText));
    }
  EXPECT_TRUE(logged);
}

TEST_F(TagExport, TheIOBufferTakesTheOutputInsteadOfTheFile) {
  start();
  story(Story({{"a<b", ""}}));
  filters().ioOutput.clear();
  // With this flag the file stays empty and the same bytes arrive in ioOutput. The character < is
  // written as an escape, since it would open a tag.
  EXPECT_EQ(exportBox(kNoStyles | 0x40000000), "");
  EXPECT_EQ(filters().ioOutput, kHeader + "@$:<@$>a<\\<>b");
}

TEST_F(TagExport, WithoutVersionTheFileStartsWithTheEncoding) {
  start();
  // Set after start, because setup writes filtervers itself.
  filtervers = 0;
  story(Story({{"x", ""}}));
  EXPECT_EQ(exportBox(), "<e0>\r@$:<@$>x");
}

TEST_F(TagExport, WithoutTheNormalRecordsTheStartFails) {
  start(TAGFILTER_NOVERS_RSRC);
  story(Story({{"x", ""}}));
  std::string path = disk() + "/Documents/none";
  // Called directly, since exportBox expects a result of 0. A failed start must reach no chunk and
  // leave the file empty.
  ExportResult r = exportStory(box_->ref, {0, 1}, kText, 0, path);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.chunks, 0);
  EXPECT_EQ(Slurp(path), "");
}

TEST_F(TagExport, RunsAndReferences) {
  struct Case {
    const char* what;
    std::vector<Chunk> runs;
    std::string expected;  // after the header and "@$:"
  };
  // Raw strings keep the JSON escapes: A\\B here is the style name A\B, and the export doubles its
  // backslash again in the tag.
  const std::string sheets =
      R"({"character":[{"name":"A\\B","attributes":{)" + kNormal + R"(}},{"name":"Bold","attributes":{)" + kNormal +
      R"(,"face":1}}]})";
  // A reference reads <@ where the run's attributes equal the style's and <x@ where they differ,
  // with the differences in a tag after it.
  const Case cases[] = {
      {"plain and non-breaking blank", {{"a b", ""}, {"c d", "\"face\":128"}}, "<@$>a bc<\\!s>d"},
      {"hyphens", {{"a-b", ""}, {"c-d", "\"face\":128"}}, "<@$>a-bc<\\!->d"},
      {"control 17", {{"a\x11" "b", ""}}, "<@$>a<\\#017>b"},
      {"tabs", {{"a\tb", ""}, {"c\td", "\"face\":128"}}, "<@$>a\tbc<\\t>d"},
      {"specials", {{"<>@\x07", ""}}, "<@$><\\<><\\>><\\@><\\n>"},
      {"escaped style name", {{"x", "", "\"A\\\\B\""}}, "<@A\\\\B>x"},
      {"plain type under a bold style goes back to the paragraph style's", {{"x", "\"kern\":\"2\"", "\"Bold\""}}, "<x@Bold><$k2>x"},
      {"Normal differing", {{"x", "\"kern\":\"2\""}}, "<x@$><k2>x"},
      {"a NUL with its code, and a NUL ending the chunk", {{std::string("\0\x02x\0", 4), ""}}, "<@$><?c>x"},
      {"bold then plain, nb mark alone", {{"a", "\"face\":1"}, {"b", "\"face\":129"}}, "<x@$><B>ab"},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    story(Story(c.runs, "", "", sheets));
    EXPECT_EQ(exportBox(), kHeader + "@$:" + c.expected);
  }
}

// The paragraph style references: none, and a style whose character style
// the chunk keeps ("$p").
TEST_F(TagExport, ParagraphStyleReferences) {
  start();
  const std::string sheets = R"({"character":[{"name":"Quote","attributes":{)" + kNormal + R"(,"face":2}}],
    "paragraph":[{"name":"Body","charstyle":"Quote"}]})";
  struct Case {
    std::string paraStyle, charStyle, attributes, expected;
  };
  // A null paragraph style gives @: with no name. $p stands for the character style of the
  // paragraph's style sheet and appears only where the chunk uses that one.
  const Case cases[] = {
      {"null", "\"Normal\"", "", "@:<@$>x"},
      {"\"Body\"", "\"Quote\"", ",\"face\":2", "@Body:<@$p>x"},
      {"\"Body\"", "\"Normal\"", "", "@Body:<@$>x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    story(R"({"format":"vfhost story 1","text":"x","characterRuns":[{"offset":0,"length":1,"style":)" + c.charStyle +
          R"(,"attributes":{)" + kNormal + c.attributes + R"(}}],"paragraphRuns":[{"offset":0,"length":1,"style":)" +
          c.paraStyle + R"(,"attributes":{}}],"styleSheets":)" + sheets + "}");
    EXPECT_EQ(exportBox(), kHeader + c.expected);
  }
}

TEST_F(TagExport, DecimalCommaIsWrittenAsAPoint) {
  start();
  // Commas separate the values inside tags such as *p(...), so a decimal comma must not get into
  // the file.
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
  // The second paragraph repeats no @$: because its style is the same. Its alignment is written
  // before c, while d, in the middle of the paragraph, gets the character tag alone.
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
  // An empty list would say nothing about the style's tab at 36, so the export writes a single
  // entry with zeros.
  EXPECT_EQ(exportBox(), kHeader + "@Tabbed:<@$><*t(0,0,\" \")>x");
}

// Hidden runs, kind-1 runs and the runs that follow them.
TEST_F(TagExport, HiddenRunsAndDroppedRuns) {
  start();
  // Bytes by offset: a, the markers and codes 4, 4, 7, then b, the kind-1 byte, z, c, a marker 4
  // and q. The second sum, 113, is the code of q alone.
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

// Stands for the index plug-in: 1 means the record was filled, 0 that there is no entry at this
// offset. Only the mark at offset 1 has one.
int32_t AnswerIndex(indexrequest* r) {
  if (r->offset != 1) return 0;
  // Writes a Pascal string, the length byte first.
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
  // Added before start, because setup looks for the index plug-in once and keeps the answer in
  // indexpresent.
  host().addFake(PLUGINID_INDEX).group({Fake::Word(&AnswerIndex)});
  start();
  std::string json = R"({"format":"vfhost story 1","text":"xabc",
    "characterRuns":[{"offset":0,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":"INDC"}},
      {"offset":1,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":"IND#"}},
      {"offset":2,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":128}},
      {"offset":3,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":"INDc"}}],
    "paragraphRuns":[{"offset":0,"length":4,"style":"Normal","attributes":{}}]})";
  story(json);
  // The entry goes on the closing mark, at offset 1; the opening mark is a bare <XO>. Levels end
  // at the first empty one, so D in the fourth place is not written. The mark at 3 has no entry
  // and becomes a bare <XI>.
  EXPECT_EQ(exportBox(), kHeader + "@$:<@$><XO><XC,\"A\",\"B\",\"\",\"S\",\"\",3,2,\"\"><XI>");
}

// These point at a test's local variables and are null outside it, in which case CustomOwner
// ignores data it is handed.
std::vector<std::pair<bool, std::string>>* gPieces = nullptr;
size_t gNext = 0;
std::string* gHanded = nullptr;

// Plays the owner's side of an export. A call with data delivers bytes of the run; a call without
// asks for the next piece to write, and a datalen of 0 says that there are no more.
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
  // True puts the piece inside the <X tag with escapes, false puts it into the file beside the
  // tag.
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
  // The code exists only after start, which runs the add-hooks step that reserves it.
  host().addFake(FourCC("OWNR")).on(tagdatacode + 1, CustomOwner);
  // The hidden run has seven bytes: OWNR, a zero and pq. Only pq is the owner's data and is handed
  // over.
  std::string json = R"({"format":"vfhost story 1","text":"a\u0004OWNR\u0000pqb",
    "characterRuns":[{"offset":0,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(}},
      {"offset":1,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":353}},
      {"offset":2,"length":7,"style":"Normal","attributes":{)" + kNormal + R"(,"runkind":128}},
      {"offset":9,"length":1,"style":"Normal","attributes":{)" + kNormal + R"(}}],
    "paragraphRuns":[{"offset":0,"length":10,"style":"Normal","attributes":{}}]})";
  story(json);
  // Neighbouring pieces inside the tag share one tag, with > written as its code 62. The piece t
  // closes that tag, and d opens another.
  EXPECT_EQ(exportBox(), kHeader + "@$:<@$>a<X,\"OWNR\",ab\\#062c>t<X,\"OWNR\",d>b");
  EXPECT_EQ(handed, "pq");
  // Cleared because the variables they point to end with this test.
  gPieces = nullptr;
  gHanded = nullptr;
}

// Style sheets and colours the text uses, each once and after what it
// refers to; H&J sets on request.
TEST_F(TagExport, DefinitionsOfWhatTheTextUses) {
  start();
  std::string sheets = R"({"character":[{"name":"Normal","attributes":{)" + kNormal + R"(}},
      {"name":"Base","attributes":{)" + kNormal + R"(,"face":1}},
      {"name":"Derived","basedon":"Base","attributes":{)" + kNormal + R"(,"face":3}}],
    "paragraph":[{"name":"Own","charstyle":-2,"basedon":"Own","nextstyle":"Own","attributes":{)" + kNormal +
                       R"(,"kern":"1"},"paragraph":{"align":1}}]})";
  std::string json = R"({"format":"vfhost story 1","text":"ab\rc",
    "characterRuns":[{"offset":0,"length":1,"style":"Derived","attributes":{)" + kNormal + R"(,"face":3,"color":"Red"}},
      {"offset":1,"length":3,"style":"Normal","attributes":{)" + kNormal + R"(,"color":"Red"}}],
    "paragraphRuns":[{"offset":0,"length":3,"style":"Own","attributes":{"align":1}},
      {"offset":3,"length":1,"style":"Normal","attributes":{}}],
    "colors":[{"name":"Unused","own":{"model":"VRGB","length":7,"host1":0,"components":[65535,0,0,0,0,0]}}],
    "styleSheets":)" + sheets + "}";
  story(json);
  for (auto& c : layout_->colors) c.properties.insert(101);
  const std::string normal = "@Normal=<Ps100t0h100z12k0b0cKf\"Chicago\">\r";
  const std::string para = "*h\"Standard\"*kn0*kt0*ra0*rb0*d0*p(0,0,0,0,0,0,g,\"U.S. English\")";
  EXPECT_EQ(exportBox(0x4000),
            kHeader + "@Red=[C]<\"RGB\",N,P,N,1,0,0>\r" + normal +
                "@Base=<PBs100t0h100z12k0b0cKf\"Chicago\">\r@Derived=[S\"\",\"\",\"\",\"Base\"]<PBI>\r"
                "@Standard=[H]<0,0,0,0,0,0,0,0,100%,0%,100%,0%,100%,0%,0>\r"
                "@Normal=[S\"\",\"\",\"\"]<*L" + para + ">\r"
                "@Own=[S\"Own\",\"Own\"]<*C" + para + "Ps100t0h100z12k1b0cKf\"Chicago\">\r"
                "@Own:<x@Derived><c\"Red\">a<x@$><c\"Red\">b\r@$:<c\"Red\">c");
  // Off, nothing but the colour is defined.
  EXPECT_EQ(exportBox(kNoStyles),
            kHeader + "@Red=[C]<\"RGB\",N,P,N,1,0,0>\r@Own:<x@Derived><c\"Red\">a<x@$><c\"Red\">b\r@$:<c\"Red\">c");
}

TEST_F(TagExport, NormalIsDefinedForEveryTextBox) {
  start();
  story(Story({{"x", ""}}));
  // This story brings no style sheets, so Normal is the document's empty one: its values are 0 and
  // its colour number 0 is White, letter W.
  EXPECT_EQ(exportBox(0),
            kHeader + "@Normal=<Ps0t0h0z0k0b0cWf\"Chicago\">\r@Normal=[S\"\",\"\",\"\"]<*L*h\"Standard\"*kn0*kt0*ra0*rb0*d0"
                      "*p(0,0,0,0,0,0,g,\"U.S. English\")>\r@$:<@$>x");
}

// The block's length is one byte plus two per component, so three components give 7.
colorspec Spec(OSType model, std::vector<uint16_t> c) {
  colorspec s{};
  s.model = model;
  s.block.length = uint8_t(1 + 2 * c.size());
  for (size_t i = 0; i < c.size(); ++i) s.block.component[i] = c[i];
  return s;
}

// Colours without a text box, in list order: library colours, spot
// colours, multi-ink colours with their inks first.
TEST_F(TagExport, ColourDefinitions) {
  start();
  story(Story({{"x", ""}}));
  auto& colors = layout_->colors;
  colors.resize(8);  // the document's own
  colors[5].own = Spec(FourCC("VCMK"), {65535, 0, 0, 0});
  auto add = [&](const char* name) -> Color& {
    Color& c = colors.emplace_back();
    // Colours are referred to by number, which for a new one is its place in the list.
    c.number = int16_t(colors.size() - 1);
    c.name = name;
    return c;
  };
  Color& lib = add("Lib");
  // A library colour is written with its own two numbers followed by the values of the library,
  // here CMYK.
  lib.own = Spec(FourCC("PnPS"), {3, 7});
  lib.library = Spec(FourCC("VCMK"), {0, 65535, 0, 0});
  lib.spot = true;
  lib.halftone[0] = 45;
  Color& third = add("Third");
  third.own = Spec(FourCC("PnPS"), {1, 2});
  // No library values are given here, so the line carries these RGB values instead.
  third.third = Spec(FourCC("VRGB"), {0, 0, 65535});
  Color& broken = add("Broken");
  broken.own = Spec(FourCC("PnPS"), {1, 2});
  // Two components need a length of 5. With 3 the block counts as incomplete, and the colour is
  // written as the plain CMYK of its library values.
  broken.own.block.length = 3;
  broken.library = Spec(FourCC("VCMK"), {0, 0, 65535, 0});
  add("Nothing").own = Spec(FourCC("VRGB"), {1, 2, 3, 4});  // no model of four RGB values: not written
  Color& duo = add("Duo");
  duo.own = Spec(FourCC("VLAB"), {1, 2, 3});
  duo.kind = 2;
  Color& ink = add("Ink");
  ink.own = Spec(FourCC("VRGB"), {0, 32768, 0});
  // Builds one ink record of 28 bytes: the colour's number at byte 2 and the shade, a 16.16
  // number, at byte 4. memcpy is used because the buffer is made of plain bytes.
  auto entry = [&](int16_t colour, Fixed shade) {
    std::vector<uint8_t> e(28, 0);
    std::memcpy(e.data() + 2, &colour, 2);
    std::memcpy(e.data() + 4, &shade, 4);
    return e;
  };
  // Half of colour 5, Cyan, and the full shade of Ink; they come out as 0.5 and 1 in the line of
  // Duo.
  duo.inks = {entry(5, kOne / 2), entry(ink.number, kOne)};
  // Duo comes before its ink in the list: the ink's line is written first.
  std::swap(colors[colors.size() - 1], colors[colors.size() - 2]);
  // With a box, the colour the text uses and its custom ink; the process
  // ink is left to the reader.
  story(Story({{"x", "\"color\":\"Duo\""}}));
  for (auto& c : colors) c.properties.insert(101);
  EXPECT_EQ(exportBox(kNoStyles),
            kHeader + "@Ink=[C]<\"RGB\",N,P,N,0,0.5,0>\r"
                      "@Duo=[C]<\"LAB\",M,P,N,\"Cyan\",\"CMYK\",I,0.5,0,\"Ink\",\"RGB\",C,1>\r@$:<x@$><c\"Duo\">x");
  model().makeCurrent(layout_);  // no current box: every colour of the list
  std::string out = exportBox(kNoStyles, nullptr, false);
  EXPECT_EQ(out, kHeader +
                     "@White=[C]<\"RGB\",N,P,N,1,1,1>\r@Black=[C]<\"RGB\",N,P,N,0,0,0>\r"
                     "@Red=[C]<\"RGB\",N,P,N,1,0,0>\r@Green=[C]<\"RGB\",N,P,N,0,1,0>\r"
                     "@Blue=[C]<\"RGB\",N,P,N,0,0,1>\r@Cyan=[C]<\"CMYK\",N,P,N,1,0,0,0>\r"
                     "@Magenta=[C]<\"RGB\",N,P,N,1,0,1>\r@Yellow=[C]<\"RGB\",N,P,N,1,1,0>\r"
                     "@Lib=[C]<\"ProSim\",N,S,45,B,3,7,\"CMYK\",0,1,0,0>\r"
                     "@Third=[C]<\"ProSim\",N,P,B,1,2,\"RGB\",0,0,1>\r"
                     "@Broken=[C]<\"CMYK\",N,P,N,0,0,1,0>\r"
                     "@Ink=[C]<\"RGB\",N,P,N,0,0.5,0>\r"
                     "@Duo=[C]<\"LAB\",M,P,N,\"Cyan\",\"CMYK\",I,0.5,0,\"Ink\",\"RGB\",C,1>\r");
}

// An owner of custom data on both sides: what the import hands it comes
// back as one custom piece; what the export hands it comes back as one
// piece inside the "<X" tag.
std::string gKept;
// Counts the questions since data last arrived. The first is answered with the kept bytes as one
// piece; on later ones the record is left as it came, which ends the exchange.
int gStep = 0;

// A positive count hands over bytes read from the file; otherwise the filter is asking what to
// insert.
int32_t OwnerImport(void* record) {
  auto* x = static_cast<tagdatarec*>(record);
  if (x->count > 0) {
    gKept.assign(reinterpret_cast<char*>(x->bytes), size_t(x->count));
    gStep = 0;
    return 0;
  }
  if (gStep++ == 0) {
    x->custom = 1;
    x->count = int32_t(gKept.size());
    x->bytes = reinterpret_cast<uint8_t*>(gKept.data());
  }
  return 0;
}

// The export's counterpart, with the same two kinds of call. The data comes back unchanged, so the
// file must show it as it was imported.
int32_t OwnerExport(void* record) {
  auto* x = static_cast<customdatarec*>(record);
  if (x->datalen > 0 && x->data) {
    gKept.assign(reinterpret_cast<char*>(x->data), size_t(x->datalen));
    gStep = 0;
    return 0;
  }
  if (gStep++ == 0) {
    x->inxtag = 1;
    x->datalen = int32_t(gKept.size());
    x->data = reinterpret_cast<uint8_t*>(gKept.data());
  }
  return 0;
}

// An index plug-in on both sides. On import it marks an entry in the text
// (a range with an opening and a closing marker, a point with one) and
// keeps the entry by its last marker's offset; on export it answers the
// entry at an offset. The two records share their layout after the head.
bool gIndexExport = false;
// Keyed by the offset of the entry's last marker, which is the offset the export asks about.
std::map<int32_t, std::vector<uint8_t>> gIndexEntries;
// Bytes 0 to 11 differ between the two records; the rest is copied as one block.
constexpr size_t kEntryHead = 12, kEntryBody = sizeof(indexrequest) - 12;

int32_t IndexBothWays(uint8_t* rec) {
  if (gIndexExport) {
    int32_t offset = 0;
    std::memcpy(&offset, rec + offsetof(indexrequest, offset), 4);
    auto it = gIndexEntries.find(offset);
    // Without an entry the record is left alone, and 0 gives a bare mark.
    if (it == gIndexEntries.end()) return 0;
    std::memcpy(rec + kEntryHead, it->second.data(), kEntryBody);
    return 1;
  }
  int32_t ref = 0, start = 0, end = 0;
  std::memcpy(&ref, rec, 4);
  std::memcpy(&start, rec + 4, 4);
  std::memcpy(&end, rec + 8, 4);
  Box* b = model().box(ref);
  auto& story = *b->story;
  Layout& l = *model().layoutOfStory(story);
  auto mark = [&](int32_t at, OSType kind) {
    // A marker takes the attributes of the character before it, or of the first one at the start
    // of the story. Just the run kind changes, so no attribute tags appear around it.
    int32_t set = Model::charSetAt(story, at > 0 ? at - 1 : 0);
    txtattrib a = l.charSets[size_t(set)];
    a.runkind = int32_t(kind);
    model().insertText(story, at, "\x04", 1, Model::charSet(l, a, l.charStyles[size_t(set)]));
  };
  std::vector<uint8_t> body(rec + kEntryHead, rec + kEntryHead + kEntryBody);
  if (start == end) {
    mark(start, FourCC("INDc"));
    gIndexEntries[start] = body;
    return 1;
  }
  // The end goes in first, because a marker at the start would shift it. For a range from 4 to 10
  // the closing marker lands at 10 and the opening one pushes it to 11, hence the key end + 1.
  mark(end, FourCC("IND#"));
  mark(start, FourCC("INDC"));
  gIndexEntries[end + 1] = body;
  // The return value is the number of markers put into the text, 1 for a point and 2 for a range.
  return 2;
}

// Import, export, import again: the two imports give the same story and
// the two exports the same bytes.
TEST_F(TagExport, RoundTripsOfTaggedFiles) {
  // The index plug-in has to be there before start looks for it; the owner comes after, since its
  // codes are reserved by start.
  host().addFake(PLUGINID_INDEX).group({Fake::Word(&IndexBothWays)});
  start();
  normalAsTheFilters();
  Fake& owner = host().addFake(FourCC("OWNR"));
  owner.on(tagdatacode, OwnerImport);
  owner.on(tagdatacode + 1, OwnerExport);
  for (const char* name : {"index.txt", "definitions.txt", "hidden.txt"}) {
    SCOPED_TRACE(name);
    gIndexExport = false;
    importText(Slurp(std::string(TAGGED_DIR) + "/" + name));
    for (auto& c : layout_->colors) c.properties.insert(101);
    // Dumped before the export, so that the comparison is with the story as it was first imported.
    std::string first = DumpStory(*box_);
    gIndexExport = true;
    std::string once = exportBox(0x4000);
    gIndexExport = false;
    importText(once);
    gIndexExport = true;
    EXPECT_EQ(CompareDumps(first, DumpStory(*box_)), std::vector<std::string>{}) << once;
    // The second import may have added colours, so the property is put on the list again before
    // the last export.
    for (auto& c : layout_->colors) c.properties.insert(101);
    EXPECT_EQ(exportBox(0x4000), once);
    if (std::string(name) == "definitions.txt") {
      EXPECT_NE(once.find("@Duo=[C]<\"LAB\",M,P,N,\"Deep Green\",\"RGB\",C,0.5>\r"), std::string::npos) << once;
      EXPECT_NE(once.find("@Spot1=[C]<\"CMYK\",N,S,45,N,0,1,0.5,0>\r"), std::string::npos);
      EXPECT_NE(once.find("@Lib=[C]<\"ProSim\",N,P,B,3,7,\"CMYK\",0,1,0,0>\r"), std::string::npos) << once;
    } else if (std::string(name) == "index.txt") {
      EXPECT_EQ(once.substr(once.find("@$:")),
                "@$:<@$>See <XO>apples<XC,\"Fruit\",\"Apple\",\"\",\"apple\",\"Quote\",3,2,\"\"> and <XI,\"Pear\","
                "\"\",\"pear\",\"\",2,\"Normal\",\"\">pears<XI,\"X\",\"Y\",\"Z\",\"W\",\"s\",\"\",6,0,\"see also\">.\r");
    } else {
      // The sums can be checked by hand: a to h add up to 804 and xyz to 363. Escape codes are
      // decimal, so \#041 is character 41 and the middle run gives 113 + 41 + 114 = 268.
      EXPECT_NE(once.find("b<A(4,abcdefgh)[804]>c<A(3,\"PL\\\"G\",q\\#041r)[268]><A(xyz)[363]>"), std::string::npos)
          << once;
      EXPECT_NE(once.find("<X,\"OWNR\",payload>tail"), std::string::npos) << once;
    }
  }
}

// A story whose values tagged text states exactly (points on the 1/1000
// grid, whole percentages and units) comes back from its export in every
// field tagged text carries.
TEST_F(TagExport, ExportThenImportGivesTheStoryBack) {
  start();
  normalAsTheFilters();
  const std::string sheets = R"({"character":[{"name":"Quote","attributes":{)" + kNormal + R"(,"face":2,"kern":"3"}}],
    "paragraph":[{"name":"Body","charstyle":"Normal","paragraph":{"align":3,"leftindent":"18","spacebefore":"6",
      "tabs":[{"kind":1,"fill":46,"position":"72.5"}]},"tabs":[{"kind":1,"fill":46,"position":"72.5"}]}]})";
  const std::string json = R"({"format":"vfhost story 1","text":"One two three\rFour five\rSix\r",
    "characterRuns":[
      {"offset":0,"length":4,"style":"Normal","attributes":{)" + kNormal + R"(,"face":5}},
      {"offset":4,"length":4,"style":"Quote","attributes":{)" + kNormal + R"(,"face":2,"kern":"3","size":"10.5"}},
      {"offset":8,"length":6,"style":"Normal","attributes":{)" + kNormal + R"(,"scale":"0.75","shade":"0.5",
        "color":"Red","track":"-3","baseline":"0.25"}},
      {"offset":14,"length":5,"style":"Normal","attributes":{)" + kNormal + R"(,"scale":"1.25","scalevertical":true}},
      {"offset":19,"length":9,"style":"Normal","attributes":{)" + kNormal + R"(,"face":1056}}],
    "paragraphRuns":[
      {"offset":0,"length":14,"style":"Body","attributes":{"align":3,"leftindent":"18","spacebefore":"6",
        "tabs":[{"kind":1,"fill":46,"position":"72.5"}]}},
      {"offset":14,"length":10,"style":"Body","attributes":{"align":1,"leftindent":"18","firstindent":"-9",
        "rightindent":"4.25","leading":"14","spaceafter":"3","hyphlanguage":2,"paraflags":144,"keepstart":2,
        "keepend":3,"tabs":[{"kind":3,"alignchar":1,"fill":32,"position":"36"},{"kind":2,"fill":32,"position":"90"}]}},
      {"offset":24,"length":4,"style":"Normal","attributes":{"paraflags":4,"ruleabove":{"width":"2","color":"Blue",
        "shade":"0.5","left":"3","right":"4","offset":"6"},"tabs":[{"kind":0,"fill":32,"position":"20"}]}}],
    "styleSheets":)" + sheets + "}";
  Box& original = story(json);
  // Taken now because importText changes the current box afterwards.
  std::string dumped = DumpStory(original);
  std::string out = exportBox(kNoStyles | 0x4000);
  // Fields that tagged text does not carry. Another name added here would hide a loss in the
  // export or the import.
  const std::set<std::string> ignored = {"host2", "host10", "host15", "host36", "host40", "host43", "host44",
                                         "host48", "host52", "host90", "region", "script", "properties"};
  // The file the export wrote is tagged text whether or not the import
  // was asked for style sheets.
  for (int32_t readflags : {1, 0}) {
    SCOPED_TRACE(readflags);
    importText(out, readflags);
    EXPECT_EQ(CompareDumps(dumped, DumpStory(*box_), ignored), std::vector<std::string>{}) << out;
  }
}

// Rule styles through export and import, with the host's own line styles
// (0 to 11, 1 dotted and 5 double among them). Each the host has comes back as it was; the host's older numbers
// 128 to 133 of the styles 5 to 10 come back as 5 to 10; any other number
// is written and read as 0.
TEST_F(TagExport, RuleStylesRoundTrip) {
  start();
  normalAsTheFilters();
  // -123 is what 133 becomes as a signed byte; it must come out as 0 like the other unknown
  // numbers, not as style 10.
  struct Case {
    int style, written, back;
  } const cases[] = {{0, 0, 0},     {1, 1, 1},     {2, 2, 2},     {3, 3, 3},     {4, 4, 4},    {5, 5, 5},
                     {6, 6, 6},     {7, 7, 7},     {8, 8, 8},     {9, 9, 9},     {10, 10, 10}, {11, 11, 11},
                     {128, 5, 5},   {130, 7, 7},   {133, 10, 10}, {12, 0, 0},    {127, 0, 0},  {134, 0, 0},
                     {-1, 0, 0},    {-123, 0, 0}};
  std::string text, runs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string style = std::to_string(cases[i].style);
    // Two characters per paragraph, r and a return, so paragraph i starts at offset 2 * i.
    text += "r\\r";
    // The flags 6 are 4 + 2, a rule above and a rule below. The widths 1 and 2 tell the two tags
    // apart in the search further down.
    runs += std::string(i ? "," : "") + "{\"offset\":" + std::to_string(2 * i) +
            ",\"length\":2,\"style\":\"Normal\",\"attributes\":{\"paraflags\":6,\"ruleabove\":{\"width\":\"1\","
            "\"style\":" + style + "},\"rulebelow\":{\"width\":\"2\",\"style\":" + style + "}}}";
  }
  story(R"({"format":"vfhost story 1","text":")" + text + R"(","characterRuns":[{"offset":0,"length":)" +
        std::to_string(2 * std::size(cases)) + R"(,"style":"Normal","attributes":{)" + kNormal +
        R"(}}],"paragraphRuns":[)" + runs + "]}");
  const std::string out = exportBox(kNoStyles | 0x4000);
  importText(out);
  const nlohmann::json d = nlohmann::json::parse(DumpStory(*box_));
  // -1000 stays where no run covered the paragraph, and -2000 marks one whose two rules differ.
  // Neither is an expected style.
  std::vector<int> back(std::size(cases), -1000);
  // Neighbouring paragraphs with equal attributes may share a run, as the styles that come back as
  // 0 can. Each run is therefore spread over its paragraphs in steps of two characters.
  for (const auto& run : d["paragraphRuns"])
    for (int64_t at = run["offset"].get<int64_t>(); at < run["offset"].get<int64_t>() + run["length"].get<int64_t>();
         at += 2) {
      const int above = run["attributes"]["ruleabove"]["style"], below = run["attributes"]["rulebelow"]["style"];
      if (size_t(at / 2) < back.size()) back[size_t(at / 2)] = above == below ? above : -2000;
    }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].style);
    const std::string w = std::to_string(cases[i].written);
    EXPECT_NE(out.find("*ra(1," + w + ","), std::string::npos) << out;
    EXPECT_NE(out.find("*rb(2," + w + ","), std::string::npos) << out;
    EXPECT_EQ(back[i], cases[i].back);
  }
}

// Without a text box and asked for everything: every colour, every H&J
// set, every character style and then every paragraph style.
TEST_F(TagExport, AllDefinitionsWithoutABox) {
  start();
  normalAsTheFilters();
  hjrec tight{};
  tight.hjflag1 = 1;
  tight.hjbyte1 = 2;
  tight.hjbyte4 = 5;
  tight.hjvalue1 = 6 * kOne;
  tight.sethjflag3(true);
  // The first number of a pair is written as a share of the normal width: -1/4 gives 75%, and 0
  // gives the 100% of Standard. The second is written as it is, 1/2 as 50%.
  tight.hjpairs[0] = -kOne / 4;
  tight.hjpairs[1] = kOne / 2;
  tight.hjvalue2 = 12 * kOne;
  tight.name[0] = 7;
  // The characters = and : have a meaning in tagged text, = in a definition and : after a
  // paragraph style, so the name has to come out with both escaped.
  std::memcpy(tight.name + 1, "T=ight:", 7);
  layout_->hjSets.push_back(tight);
  // Leaves White and Black, which keeps the expected list short.
  layout_->colors.resize(2);
  model().makeCurrent(layout_);
  EXPECT_EQ(exportBox(0x4000, nullptr, false),
            kHeader + "@White=[C]<\"RGB\",N,P,N,1,1,1>\r@Black=[C]<\"RGB\",N,P,N,0,0,0>\r"
                      "@Standard=[H]<0,0,0,0,0,0,0,0,100%,0%,100%,0%,100%,0%,0>\r"
                      "@T\\=ight\\:=[H]<1,0,2,0,0,5,6,1,75%,50%,100%,0%,100%,0%,12>\r"
                      "@Normal=<Ps100t0h100z12k0b0cKf\"Chicago\">\r"
                      "@Normal=[S\"\",\"\",\"Normal\"]<*L*h\"Standard\"*kn0*kt0*ra0*rb0*d0"
                      "*p(0,0,0,0,0,0,g,\"U.S. English\")>\r");
}

// The tag writers inside a started export.
class TagWriters : public TagExport {
 public:
  void SetUp() override {
    TagExport::SetUp();
    start();
    // The writers need the state of a started export. Whatever starting it left in the buffer is
    // dropped, so that take returns a test's own output.
    ASSERT_EQ(tagexport::initexport(), 0);
    tagexport::csindex = 0;
  }
  void TearDown() override {
    // Runs before the host is taken down. LongChunksAreWrittenInPieces has ended its export by
    // then, so a second call must do no harm.
    tagexport::deinitexport();
    TagExport::TearDown();
  }
  // Uses csindex for the length and sets it back to 0, so each call returns what was written since
  // the last.
  std::string take() {
    std::string s(reinterpret_cast<char*>(tagexport::cmdstr), size_t(tagexport::csindex));
    tagexport::csindex = 0;
    return s;
  }
};

// Plain 12 point text in Black at full scale and shade; the cases change single fields of it.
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
  // Style letters are switches: B turns bold off as well as on, and + ends superscript. Going from
  // super to sub needs - alone, because the one replaces the other.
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
    // Values that no case uses, so that the writer cannot replace a value by a reference to the
    // style and has to write it out.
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
  // With 3 here, attributes that match the style throughout become a$. With 1 the changed value is
  // written by itself.
  tagexport::txtchngd = 3;
  tagexport::tattribtoftag(cur, prev, 1, 0);
  EXPECT_EQ(take(), "a$");
  // The size now equals that of currtext but not that of paratext, which gives z$$. The next step
  // turns the two round and gets z$.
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
  // A number that is expected to have no font. The system font's name is read from the host here
  // rather than spelled out.
  cur.font = 31000;
  // The last argument asks for a definition, which writes the values in full whether or not they
  // differ from the previous ones.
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
         // The old rule style 130 is written as 7, colour 1 as its letter K, and the offset as 50%
         // because of the flag in paraflags2.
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
  // An entry holds kind, alignment character, fill and position. Kind 3 is written as 4 or 5 for
  // the alignment characters 1 and 2, and as the quoted character otherwise; the unknown kind 5
  // becomes 0.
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
    // Copies the entries into a handle that the test owns and disposes of below. An empty list
    // keeps a null handle.
    if (!c.tabs.empty()) PtrToHand(c.tabs.data(), &t.tabs, Size(c.tabs.size() * sizeof(tabentry)));
    tagexport::tabstoftag(t, 0);
    EXPECT_EQ(take(), c.expected);
    if (t.tabs) DisposeHandle(t.tabs);
  }
}

// Escapes of a chunk longer than the buffers go out in pieces.
TEST_F(TagWriters, LongChunksAreWrittenInPieces) {
  useiobuffer = true;
  filters().ioOutput.clear();
  std::string bytes(1000, '\x11');
  txtattrib a = Attr();
  adwriterec rec{};
  rec.chunk = bytes.data();
  rec.chunklen = int32_t(bytes.size());
  rec.chunkattr = &a;
  EXPECT_EQ(tagexport::foliantexttotag(&rec), 0);
  std::string expected;
  for (int i = 0; i < 1000; ++i) expected += "<\\#017>";
  EXPECT_EQ(filters().ioOutput, expected);
  filters().ioOutput.clear();
  a.runkind = int32_t(FourCC("PLUG"));
  // The new bytes fit the 1000 that the string already holds, which rec.chunk relies on since it
  // is not set again.
  bytes.assign(1000, '\xC8');
  EXPECT_EQ(tagexport::foliantexttotag(&rec), 0);
  expected = "<A(3,\"PLUG\",";
  for (int i = 0; i < 1000; ++i) expected += "\\#200";
  EXPECT_EQ(filters().ioOutput, expected);
  // 200000 is 3 x 65536 + 3392, so the sum reads 3392 at this point.
  EXPECT_EQ(tagexport::h_csum, int16_t(200000 % 65536));
  // The sum wraps as a signed 16-bit number: 1170 x 200 = 234000.
  filters().ioOutput.clear();
  bytes.assign(170, '\xC8');
  // The run is still open, so these bytes carry on the same tag and the same sum.
  rec.chunklen = 170;
  EXPECT_EQ(tagexport::foliantexttotag(&rec), 0);
  tagexport::deinitexport();  // closes the run left open
  const std::string close = ")[" + std::to_string(int16_t(uint16_t(234000 % 65536))) + "]>";
  EXPECT_EQ(close, ")[-28144]>");
  EXPECT_EQ(filters().ioOutput.substr(filters().ioOutput.size() - close.size()), close);
  // A global of the filter: left on, it would send the output of later tests to the buffer.
  useiobuffer = false;
}

TEST_F(TagWriters, EscapedNamesStayWithin255CharactersAndKeepTheirEscapes) {
  unsigned char name[256];
  name[0] = 255;
  std::memset(name + 1, '"', 255);
  tagexport::escapename(name);
  // Each quote takes two characters, so 127 of them make 254. The one place left would hold a
  // backslash without its quote, and is not used.
  EXPECT_EQ(name[0], 254);
  for (int i = 1; i <= 254; i += 2) EXPECT_EQ(std::string(reinterpret_cast<char*>(name + i), 2), "\\\"");
}

// References go out at once; a missing style writes nothing and leaves
// the attributes in force.
TEST_F(TagWriters, StyleReferences) {
  useiobuffer = true;
  filters().ioOutput.clear();
  txtattrib a = Attr();
  paratext = a;
  currtext = txtattrib{};
  // -2 stands for the character style of the paragraph's style and writes <@$p>; it also makes the
  // given attributes the current ones.
  tagexport::writetextstyle(-2, &a);
  EXPECT_EQ(currtext.size, a.size);
  tagexport::writeparastyle(0);
  tagexport::writetextstyle(0, &a);
  // Style 5 does not exist. Neither call adds to the output, and the last check shows that the
  // size in force stays.
  tagexport::writeparastyle(5);
  tagexport::writetextstyle(5, &a);
  EXPECT_EQ(filters().ioOutput, "<@$p>@:<@>");
  EXPECT_EQ(take(), "");
  EXPECT_EQ(currtext.size, a.size);
  useiobuffer = false;
}

TEST_F(TagWriters, WithoutStyleDefinitionsStylesCountAsDefined) {
  // With definitions off, a style that exists is only entered in the list of defined ones and
  // nothing is written; defop with 3 then finds it there.
  tagexport::exportstyledefs = false;
  tagexport::tstylsdefd = NewHandle(0);
  tagexport::pstylsdefd = NewHandle(0);
  EXPECT_TRUE(tagexport::writetextstyledata(1));
  EXPECT_TRUE(tagexport::writeparastyledata(1));
  EXPECT_FALSE(tagexport::writetextstyledata(9)) << "a missing style";
  EXPECT_TRUE(tagexport::defop(tagexport::tstylsdefd, 1, 3));
  EXPECT_TRUE(tagexport::defop(tagexport::pstylsdefd, 1, 3));
  EXPECT_EQ(take(), "");
  DisposeHandle(tagexport::tstylsdefd);
  DisposeHandle(tagexport::pstylsdefd);
  // Set to null after disposal, so that deinitexport in TearDown meets no handle that is already
  // gone.
  tagexport::tstylsdefd = tagexport::pstylsdefd = nullptr;
  tagexport::exportstyledefs = true;
}

TEST_F(TagWriters, DefopKeepsASortedListAndRefusesNegatives) {
  Handle list = NewHandle(0);
  // The operations are 1 to add, 2 to remove and 3 to look up. Adding 5 a second time succeeds
  // without a second entry: three numbers of two bytes make the size 6.
  for (int16_t v : {5, 1, 3, 5}) EXPECT_TRUE(tagexport::defop(list, v, 1));
  EXPECT_FALSE(tagexport::defop(list, -1, 1));
  EXPECT_EQ(GetHandleSize(list), 6);
  const auto* v = reinterpret_cast<const int16_t*>(*list);
  // Copied out before the next defop, because changing the list may move its block and leave v
  // pointing at the old place.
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
