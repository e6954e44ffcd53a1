// The RTF export through vfhost: stories loaded from dumps, exported, and the
// bytes written compared; the files read back by unrtf and by our import.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/DateTime.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"
#include "RtfTestText.h"

namespace vfhost {
namespace {

constexpr OSType kRtf = FourCC("RTF ");

// The length counts characters of the loaded story, one byte each, not bytes of the C++ literal: a
// bullet written as three UTF-8 bytes counts as 1, and the JSON escape \\r as 1 too. The
// attributes are the inside of a JSON object, without its braces.
struct Run {
  int length;
  std::string attributes;
};

// A story as a dump: character runs as (length, attributes), paragraph runs
// as (length, attributes, style name or empty for none).
struct Para {
  // Paragraph lengths cover the same text as the character runs and include the paragraph's
  // closing return, so "a\\rb" is a paragraph of 2 and one of 1.
  int length;
  std::string attributes;
  // When this is empty, the "style" key is left out of the dump altogether; the export then writes
  // the paragraph as \s222.
  std::string style = "";
};

// The text is pasted into the JSON as it stands, so callers write JSON escapes in it. Extra is
// added after the last array and has to begin with its own comma, as in ", \"fonts\": [...]".
// Lengths are not checked against the text here; the caller keeps the sums right.
std::string Story(const std::string& text, const std::vector<Run>& chars, const std::vector<Para>& paras,
                  const std::string& extra = "") {
  std::string c, p;
  int at = 0;
  for (auto& r : chars) {
    // Offsets are running sums of the lengths: runs of 4, 2 and 6 get offsets 0, 4 and 6. An empty
    // result string marks the first run, which takes no comma before it.
    c += std::string(c.empty() ? "" : ", ") + "{\"offset\": " + std::to_string(at) + ", \"length\": " +
         std::to_string(r.length) + ", \"attributes\": {" + r.attributes + "}}";
    at += r.length;
  }
  // Paragraph runs count from the start of the text again, independently of the character runs.
  at = 0;
  for (auto& r : paras) {
    p += std::string(p.empty() ? "" : ", ") + "{\"offset\": " + std::to_string(at) + ", \"length\": " +
         std::to_string(r.length) + ", \"attributes\": {" + r.attributes + "}" +
         (r.style.empty() ? "" : ", \"style\": \"" + r.style + "\"") + "}";
    at += r.length;
  }
  return "{\"format\": \"vfhost story 1\", \"text\": \"" + text + "\", \"characterRuns\": [" + c +
         "], \"paragraphRuns\": [" + p + "]" + extra + "}";
}

// Each test gets a new host, clock, filter and layout. Derived fixtures change what happens around
// the loading of the filter through beforeLoad and loadFilter and inherit the rest.
class RtfExport : public HostTest {
 public:
  // The order matters. The host comes first because the hooks use disk(), and beforeLoad runs
  // ahead of loadFilter so that a resource file it opens is already in the chain. A filter that
  // fails to load ends the set-up, and the test body does not run.
  void SetUp() override {
    HostTest::SetUp();
    // The export stamps its \revtim from the clock, so a fixed time is what lets the tests compare
    // whole files byte for byte.
    cl::test::UseManualClock(3881313907u, 0);  // 2026-12-28 14:45:07
    beforeLoad();
    ASSERT_TRUE(loadFilter());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
  }
  virtual void beforeLoad() {}
  virtual bool loadFilter() { return load("rtffilter").setUp(); }
  void TearDown() override {
    // The manual clock is process-wide state and would otherwise stay in force for the tests that
    // run next.
    cl::test::UseRealClock();
    HostTest::TearDown();
  }
  // Binary mode keeps the carriage returns that the expectations look for. A file that does not
  // exist reads as an empty string, the same as an empty file.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Exports the story of the dump; the file's bytes.
  std::string exportDump(const std::string& dump, int32_t flags = 0, int32_t* result = nullptr, int32_t cut = 0) {
    Box& b = LoadStory(*layout_, dump);
    model().makeCurrent(layout_, &b);
    // A cut of 1 keeps the last character, the closing paragraph end, out of the exported range
    // while it stays in the story.
    int32_t n = int32_t(GetHandleSize(b.story->text)) - cut;
    // The counter gives every export in a test its own file, so one export never reads back the
    // bytes of the one before.
    std::string path = disk() + "/Documents/out" + std::to_string(n_++) + ".rtf";
    ExportOptions o;
    o.writeflags = flags;
    ExportResult r = exportStory(b.ref, {0, n}, kRtf, 0, path, o);
    // A caller that passes a result pointer takes the code itself, which is how a test can expect
    // a failure; without it any code but 0 fails the test.
    if (result) *result = r.result;
    else EXPECT_EQ(r.result, 0);
    // The path and the box stay available after the call, for tests that hand the file to another
    // reader or dump the story it came from.
    last_ = path;
    lastBox_ = &b;
    return read(path);
  }
  // The body after the header groups.
  static std::string body(const std::string& rtf) {
    // The body starts at the first \pard, the one that opens the first paragraph. Searching from
    // there keeps control words in the style sheet from being taken for those of the text.
    size_t at = rtf.find("\\pard ");
    return at == std::string::npos ? "" : rtf.substr(at);
  }
  Layout* layout_ = nullptr;
  std::string last_;
  Box* lastBox_ = nullptr;
  int n_ = 0;
};

// Twelve points come out as \fs24, since RTF sizes are in half points.
const char kPlain12[] = "\"size\": \"12\", \"font\": \"Chicago\"";

TEST_F(RtfExport, WritesTheHeaderGroups) {
  std::string rtf = exportDump(Story("ab\\r", {{3, kPlain12}}, {{3, "", "Normal"}}));
  // Searching backwards from position 0 can match nowhere but at the start, so this checks how the
  // file begins.
  EXPECT_EQ(rtf.rfind("{\\rtf1\\mac{\\fonttbl", 0), 0u) << rtf;
  EXPECT_EQ(rtf.back(), '}');
  EXPECT_NE(rtf.find("\\fnil\\fcharset77 Chicago;"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\colortbl\r"), std::string::npos) << rtf;
  // The title is the name of the layout that SetUp made.
  EXPECT_NE(rtf.find("{\\info{\\comment rtffilter, version 2.0 (RTF ver. $Revision: 1.3.10.5 $)}{\\title Layout 1}"),
            std::string::npos)
      << rtf;
  EXPECT_NE(rtf.find("{\\revtim\\yr2026\\mo12\\dy28\\hr14\\min45}}\r"), std::string::npos) << rtf;
  // Style 1 is written without \s.
  EXPECT_NE(rtf.find("{\\stylesheet{\\ql \r"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Normal;}\r"), std::string::npos) << rtf;
  // The font and colour numbers are cut out of the output itself and put into the expected string,
  // so everything in the body is fixed except those two. For "\f0 " the blank lies 3 after the
  // backslash, and 3 - 2 leaves the one digit 0. The colour is taken as a single digit.
  EXPECT_EQ(body(rtf), "\\pard \\ql \r\\plain \\f" + rtf.substr(rtf.find("\\f", rtf.find("\\pard ")) + 2,
                                                               rtf.find(' ', rtf.find("\\f", rtf.find("\\pard "))) -
                                                                   rtf.find("\\f", rtf.find("\\pard ")) - 2) +
                           " \\up0 \\fs24 \\cf" + rtf.substr(rtf.find("\\cf", rtf.find("\\pard ")) + 3, 1) +
                           " \rab\\par }");
}

TEST_F(RtfExport, WritesFormattingAndCharacters) {
  struct Case {
    const char* what;
    std::string story;
    // These are looked for in the whole file, the next list in the body alone, because the
    // header's tables can hold the same words.
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::string p = kPlain12;
  const Case cases[] = {
      {"paragraph style 0 is \\s222", Story("a", {{1, p}}, {{1, ""}}), {"\\pard \\s222 \\ql "}, {}},
      {"raised", Story("a", {{1, p + ", \"baseline\": \"-0.25\""}}, {{1, ""}}), {"\\up6 "}, {}},
      {"lowered", Story("a", {{1, p + ", \"baseline\": \"0.25\""}}, {{1, ""}}), {"\\dn6 "}, {}},
      {"12.75 points", Story("a", {{1, "\"size\": \"12.75\""}}, {{1, ""}}), {"\\fs25 "}, {}},
      {"exact leading", Story("a", {{1, p}}, {{1, "\"leading\": \"14\""}}), {"\\sl-280 "}, {}},
      {"incremental leading", Story("a", {{1, p}}, {{1, "\"leading\": \"14\", \"paraflags\": 32"}}), {}, {"\\sl"}},
      {"keeps only with keep-together",
       Story("a", {{1, p}}, {{1, "\"paraflags\": 152"}}), {"\\keep \\keepn "}, {}},
      {"no keeps without keep-together", Story("a", {{1, p}}, {{1, "\"paraflags\": 136"}}), {}, {"\\keep"}},
      {"hairline rule",
       Story("a", {{1, p}},
             {{1, "\"paraflags\": 4, \"paraflags2\": 64, \"ruleabove\": {\"width\": \"1.25\", \"shade\": \"1\"}"}}),
       {"\\brdrt \\brdrhair "}, {"\\brsp"}},
      {"single rule",
       Story("a", {{1, p}},
             {{1, "\"paraflags\": 2, \"paraflags2\": 32, \"rulebelow\": {\"width\": \"1.5\", \"shade\": \"1\"}"}}),
       {"\\brdrb \\brdrs "}, {}},
      {"thick rules, unshaded",
       Story("a", {{1, p}},
             {{1, "\"paraflags\": 6, \"paraflags2\": 96, \"ruleabove\": {\"width\": \"2\"}, \"rulebelow\": "
                  "{\"width\": \"2.5\"}"}}),
       {"\\brdrt \\brdrb \\brdrth \\brdrsh "}, {}},
      {"alignment and lengths",
       Story("a", {{1, p}},
             {{1, "\"align\": 2, \"leftindent\": \"10\", \"firstindent\": \"-5\", \"rightindent\": \"1.5\", "
                  "\"spacebefore\": \"3\", \"spaceafter\": \"0.0625\""}}),
       {"\\qr \\li200 \\fi-100 \\ri30 \\sb60 \\sa1 \r"}, {}},
      {"faces in order", Story("a", {{1, p + ", \"face\": 7807"}}, {{1, ""}}),
       {"\\caps \\scaps \\ulw \\strike \\b \\i \\ul \\outl \\shad \\super \\sub \\fs24 "}, {}},
      {"superior is not written", Story("a", {{1, p + ", \"face\": 256"}}, {{1, ""}}), {"\\up0 \\fs24 "}, {}},
      {"tracking", Story("a", {{1, p + ", \"track\": \"-10.5\""}}, {{1, ""}}), {"\\expnd-11 \r"}, {}},
      {"a brace", Story("a{b}\\\\", {{5, p}}, {{5, ""}}), {"\ra\\{b\\}\\\\"}, {}},
      {"a tab and a letter", Story("\\tx", {{2, p}}, {{2, ""}}), {"\\tab x"}, {}},
      {"a tab that ends its chunk", Story("\\tx", {{1, p}, {1, p + ", \"face\": 1"}}, {{2, ""}}), {"\\tab \\plain"},
       {}},
      {"named and escaped bytes", Story("\xe2\x80\xa2\xc3\x88\\u007f\xe2\x80\x94\xe2\x80\x9c", {{5, p}}, {{5, ""}}),
       {"\\bullet \\'E9\\'7F\\emdash \\ldblquote "}, {}},
      {"control bytes", Story("\\u0002\\u0007\\u000b\\u000c\\u001f\\u0003\\u0005\\u0006", {{8, p}}, {{8, ""}}),
       {"\\chpgn \\line \\column \\page \\-\\chftn \\| "}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rtf = exportDump(c.story);
    for (auto& s : c.present) EXPECT_NE(rtf.find(s), std::string::npos) << s << "\n" << rtf;
    std::string b = body(rtf);
    for (auto& s : c.absent) EXPECT_EQ(b.find(s), std::string::npos) << s << "\n" << rtf;
  }
}

// The export writes \pard and the paragraph's formatting again when it differs from the paragraph
// before, and otherwise lets the earlier formatting run on. Each case changes one property of the
// second paragraph against a left indent of 10.
TEST_F(RtfExport, RestatesAParagraphThatDiffers) {
  const std::string p = kPlain12;
  struct Case {
    const char* what;
    std::string second;
    bool restated;
  };
  const Case cases[] = {
      {"the same", "\"leftindent\": \"10\"", false},
      {"the first-line indent", "\"leftindent\": \"10\", \"firstindent\": \"5\"", true},
      {"the tabs", "\"leftindent\": \"10\", \"tabs\": [{\"kind\": 1, \"fill\": 46, \"position\": \"36\"}]", true},
      {"keep-together", "\"leftindent\": \"10\", \"paraflags\": 16", true},
      {"a rule", "\"leftindent\": \"10\", \"paraflags\": 4, \"ruleabove\": {\"width\": \"1\"}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rtf =
        exportDump(Story("a\\rb", {{3, p}}, {{2, "\"leftindent\": \"10\"", "Normal"}, {1, c.second, "Normal"}}));
    std::string b = body(rtf);
    // The body itself begins with \pard, so the search starts at 1 to find a second one.
    size_t second = b.find("\\pard ", 1);
    EXPECT_EQ(second != std::string::npos, c.restated) << rtf;
    if (c.restated) {
      EXPECT_NE(b.find("\\par \\pard "), std::string::npos) << rtf;
      // As \pard resets paragraph formatting, the unchanged indent has to be written again along
      // with whatever differs: 10 points, \li200.
      EXPECT_NE(b.find("\\li200 ", b.find("\\par \\pard ")), std::string::npos) << rtf;
    } else {
      EXPECT_NE(b.find("\\par \rb}"), std::string::npos) << rtf;
    }
  }
  // Tab positions are in twentieths of a point, 36 giving \tx720 and 72.5 giving \tx1450. Kind and
  // fill go before the position they belong to, since \tx is what closes a tab's description.
  std::string rtf = exportDump(Story(
      "a\\rb", {{3, p}},
      {{2, "", "Normal"}, {1, "\"tabs\": [{\"kind\": 1, \"fill\": 46, \"position\": \"36\"}, {\"kind\": 3, "
                              "\"fill\": 61, \"position\": \"72.5\"}]", "Normal"}}));
  EXPECT_NE(rtf.find("\\tqc \\tldot \\tx720 \\tqdec \\*\\tleq \\tx1450 \r"), std::string::npos) << rtf;
}

TEST_F(RtfExport, WritesColourAndStyleTables) {
  std::string colours;
  // Seventeen colours are one more than two full rows of eight, so the table has to begin a third
  // row. The first component climbs by 4000 to 64000, which keeps the colours distinct and within
  // 16 bits.
  for (int i = 0; i < 17; ++i)
    colours += std::string(i ? ", " : "") + "{\"name\": \"C" + std::to_string(i) +
               "\", \"own\": {\"model\": 1, \"length\": 0, \"host1\": 0, \"components\": [" + std::to_string(i * 4000) +
               ", 0, 65535, 0, 0, 0]}}";
  std::string rtf = exportDump(Story("a", {{1, std::string(kPlain12) + ", \"color\": \"C3\""}}, {{1, ""}},
                                     ", \"colors\": [" + colours + "]"));
  size_t table = rtf.find("{\\colortbl");
  ASSERT_NE(table, std::string::npos);
  // Colour entries hold no braces, so the first closing brace is the end of the table.
  std::string t = rtf.substr(table, rtf.find('}', table) - table);
  // Entries 0, 8 and 16 each follow a carriage return.
  int returns = 0, entries = 0;
  for (char ch : t) returns += ch == '\r', entries += ch == ';';
  // Rounding up gives the number of rows: 17 entries make (17 + 7) / 8 = 3. The formula also holds
  // if the table has entries besides the story's own.
  EXPECT_EQ(returns, (entries + 7) / 8) << t;
  EXPECT_NE(t.find("\r\\red"), std::string::npos) << t;
}

TEST_F(RtfExport, StyleSheetNamesAndReferences) {
  // The styles are numbered from 1 in list order, so "2nd" is \s2 and its references to Normal
  // become 1. The key modifiers 512 come out as \shift.
  std::string sheets =
      ", \"styleSheets\": {\"paragraph\": [{\"name\": \"Normal\"}, {\"name\": \"2nd\", \"basedon\": \"Normal\", "
      "\"nextstyle\": \"Normal\", \"keycode\": 98, \"keymods\": 512, \"paragraph\": {\"align\": 1}}], "
      "\"character\": [{\"name\": \"Normal\"}, {\"name\": \"Em{ph}\", \"attributes\": {\"face\": 2, \"size\": \"12\"}}]}";
  std::string rtf = exportDump(Story("a", {{1, kPlain12}}, {{1, "", "2nd"}}, sheets));
  EXPECT_NE(rtf.find("{\\s2 \\qc \r\\sbasedon1 \\snext1 {\\*\\keycode98 \\shift } 2nd;}\r"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("{\\*\\cs2 \\plain "), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("Em\\{ph\\};}\r"), std::string::npos) << rtf;
  // Normal is listed first in the dump, yet the entry for style 2 stands before it in the file.
  EXPECT_LT(rtf.find("{\\s2 "), rtf.find("{\\ql \r"));
  // The paragraph's own alignment is written, \ql, not the \qc of its style: the style's number
  // alone does not replace the formatting.
  EXPECT_NE(body(rtf).find("\\pard \\s2 \\ql "), std::string::npos) << rtf;
}

TEST_F(RtfExport, ThroughTheIOBufferNothingGoesToTheFile) {
  // Emptied first so that what is checked below comes from this export alone.
  filters().ioOutput.clear();
  // The flag 0x40000000 sends the bytes to the host's buffer, so the file that exportDump reads
  // back gives an empty string.
  std::string rtf = exportDump(Story("ab", {{2, kPlain12}}, {{2, ""}}), 0x40000000);
  EXPECT_EQ(rtf, "");
  EXPECT_EQ(filters().ioOutput.rfind("{\\rtf1\\mac", 0), 0u);
  EXPECT_EQ(filters().ioOutput.back(), '}');
  EXPECT_NE(filters().ioOutput.find("\rab}"), std::string::npos) << filters().ioOutput;
}

// The middle character is a placeholder in a run of kind 1. The export drops it, joins the text on
// both sides and still returns 0.
TEST_F(RtfExport, APictureWritesNothingAndAlertsOnce) {
  std::string story = Story("a\\u0001b", {{1, kPlain12}, {1, std::string(kPlain12) + ", \"runkind\": 1"}, {1, kPlain12}},
                            {{3, ""}});
  size_t before = host().errorReports().size();
  std::string rtf = exportDump(story);
  EXPECT_NE(rtf.find("\rab}"), std::string::npos) << rtf;
  exportDump(story);
  // Two exports under one loaded filter add a single report, so the filter remembers that it has
  // already alerted.
  EXPECT_EQ(host().errorReports().size(), before + 1);
}

}  // namespace
}  // namespace vfhost

namespace vfhost {
namespace {

// The stories of the round trips and the outside readers.
std::vector<std::string> RoundTripStories() {
  const std::string p = kPlain12;
  // What the import sets in every paragraph: the host bits, black rules,
  // a tab specification.
  const std::string q = "\"paraflags2\": 224, \"ruleabove\": {\"color\": \"Black\"}, "
                        "\"rulebelow\": {\"color\": \"Black\"}, ";
  // Each story is written in the form the import gives back, or the comparison of dumps would fail
  // on values the import fills in. Numbers are chosen to survive RTF's units: 14.5 points is
  // exactly \fs29. The tab fills 11822 and 8224 are 46 and 32 repeated in both bytes.
  return {
      Story("Plain text\\r", {{11, p}}, {{11, q + "\"paraflags\": 1, \"tabs\": []", ""}}),
      Story("Bold, italic and underlined.\\rCentred\\r",
            {{4, p + ", \"face\": 1"}, {2, p}, {6, p + ", \"face\": 2"}, {5, p}, {10, p + ", \"face\": 4"},
             {2, p}, {8, "\"font\": \"Chicago\", \"size\": \"14.5\""}},
            {{29, q + "\"paraflags\": 1, \"tabs\": [], \"leftindent\": \"10\", \"firstindent\": \"-5\", \"spacebefore\": \"6\"", ""},
             {8, q + "\"paraflags\": 1, \"tabs\": [], \"align\": 1, \"leading\": \"16\"", ""}}),
      Story("Tabs\\there\\tand\\u0007there\\r", {{20, p}},
            {{20, q + "\"paraflags\": 1, \"tabs\": [{\"kind\": 1, \"fill\": 11822, \"position\": \"36\"}, {\"kind\": 2, \"fill\": 8224, \"position\": \"144\"}]",
              ""}}),
      Story("{braces} and \\\\ caf\xc3\xa9 \xe2\x80\x94 \xe2\x80\x9cquoted\xe2\x80\x9d\\r", {{31, p}}, {{31, q + "\"paraflags\": 1, \"tabs\": []", ""}}),
      Story("up and down\\r",
            {{2, p + ", \"baseline\": \"-0.25\""}, {5, p}, {5, p + ", \"baseline\": \"0.25\", \"track\": \"10\""}},
            {{12, q + "\"tabs\": [], \"align\": 3, \"rightindent\": \"20\", \"spaceafter\": \"4\", \"paraflags\": 25", ""}}),
  };
}

class RtfExportPeers : public RtfExport {
 public:
  // Runs the command through the shell and collects its standard output to the end. A pipe that
  // cannot be opened gives an empty string, and the exit status is not passed on, so callers judge
  // by the output.
  static std::string run(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
      char b[4096];
      size_t n;
      while ((n = fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
      pclose(f);
    }
    return out;
  }
  // The story's text, paragraph ends as line ends.
  static std::string plain(const Box& b) {
    // The handle's size sets the length, since the story's text is not a terminated string.
    std::string roman(*b.story->text, size_t(GetHandleSize(b.story->text)));
    std::string text;
    // Byte 7 is a line break within a paragraph, exported as \line, so it ends a line just as a
    // return does.
    for (char c : roman) text += c == '\r' || c == 7 ? '\n' : c;
    return text;
  }
};

TEST_F(RtfExportPeers, UnrtfReadsTheTextAndFaces) {
  // Without this check a missing unrtf would show up as empty output and puzzling text
  // differences.
  ASSERT_EQ(system("unrtf --version >/dev/null 2>&1"), 0) << "unrtf is not installed (scripts/setup installs it)";
  for (const std::string& story : RoundTripStories()) {
    SCOPED_TRACE(story);
    exportDump(story);
    Box& b = *lastBox_;
    // The story's bytes are Mac Roman and unrtf's output passes through iconv, so both sides are
    // brought to UTF-8 before they are compared.
    std::string want = cl::RomanToUtf8(plain(b));
    // Blanks, tabs and line ends are unrtf's own.
    std::string text = run("unrtf --text '" + last_ + "' 2>/dev/null | sed '/^###/d; /^TITLE:/d; /^-*$/d' | iconv -f latin1 -t utf-8");
    const std::string& got = text;
    // Applied to both sides, so that just the order of the visible characters counts.
    auto squash = [](std::string s) {
      std::string o;
      for (char c : s)
        if (c != '\n' && c != '\t' && c != ' ') o += c;
      return o;
    };
    // unrtf's text output is Latin-1 and leaves out the dashes and quotes
    // written as control words.
    for (const char* dropped : {"\xe2\x80\x94", "\xe2\x80\x9c", "\xe2\x80\x9d"})
      for (size_t at; (at = want.find(dropped)) != std::string::npos;) want.erase(at, 3);
    EXPECT_EQ(squash(got), squash(want));
    // Font, size and colour tags dropped, the face tags remain.
    std::string html = run("unrtf --html '" + last_ + "' 2>/dev/null | sed 's/<\\/\\?font[^>]*>//g'");
    // The dump's own text tells whether this story has the face, so stories without it skip the
    // check.
    if (story.find("\"face\": 1") != std::string::npos) {
      EXPECT_NE(html.find("<b>Bold</b>"), std::string::npos) << html;
    }
    if (story.find("\"face\": 2") != std::string::npos) {
      EXPECT_NE(html.find("<i>italic</i>"), std::string::npos) << html;
    }
    if (story.find("\"face\": 4") != std::string::npos) {
      EXPECT_NE(html.find("<u>underlined</u>"), std::string::npos) << html;
    }
    // This run keeps the font tags, which the one above strips so that the face tags stand right
    // beside their words.
    EXPECT_NE(run("unrtf --html '" + last_ + "' 2>/dev/null").find("<font face=\"Chicago\">"), std::string::npos);
  }
}

// Each story is exported, imported into a new box and dumped again; apart from the ignored fields
// the two dumps have to agree.
TEST_F(RtfExportPeers, ImportOfTheExportGivesTheStory) {
  // Fields RTF does not carry here, and those the host keeps for itself.
  const std::set<std::string> ignored = {"scale", "shade", "kern", "scalevertical", "flag6", "code3", "lowbits",
                                         "region", "script", "host15", "host36", "host40", "host43", "host44",
                                         "host48", "host52", "host2", "host10", "host90", "hjindex",
                                         "dropcaplines", "dropcapchars", "keepstart", "keepend", "hyphlanguage"};
  int kept = 0;
  for (const std::string& story : RoundTripStories()) {
    SCOPED_TRACE(story);
    // The final paragraph end stays out: the import ends its text with one.
    exportDump(story, 0, nullptr, 1);
    // This dump still has the final paragraph end that was cut from the file; the import supplies
    // its own, which makes the two equal.
    std::string before = DumpStory(*lastBox_);
    // make-export-fixtures keeps the files for LibreOffice.
    // The files LibreOffice read (export/*.lo.txt) are these bytes;
    // make-export-fixtures keeps new ones.
    std::string fixture = std::string(RTF_FIXTURES) + "/export/export" + std::to_string(kept++) + ".rtf";
    // With RTF_EXPORT_KEEP set to a directory the export is saved there in place of the
    // comparison. The counter has already moved on in the fixture's name, hence the - 1.
    if (const char* keep = std::getenv("RTF_EXPORT_KEEP")) {
      std::ofstream(std::string(keep) + "/export" + std::to_string(kept - 1) + ".rtf", std::ios::binary) << read(last_);
    } else {
      EXPECT_EQ(read(last_), read(fixture)) << fixture;
    }
    Box& fresh = model().addTextBox(*layout_, "");
    // The import goes into the current box, so the new one has to be made current before the file
    // is read.
    model().makeCurrent(layout_, &fresh);
    ImportResult r = importFile(last_);
    EXPECT_EQ(r.result, 0) << r.plugin;
    std::string after = DumpStory(fresh);
    std::vector<std::string> diff = CompareDumps(before, after, ignored);
    // The differences are joined so that one failure message shows them together.
    std::string all;
    for (auto& d : diff) all += d + "\n";
    EXPECT_TRUE(diff.empty()) << all << "\n" << before << "\n" << after;
  }
}

// A font the host lacks ("Nonesuch Cyr", entered with a negative number)
// and a run of script 7 in it: the font table numbers every font from 0
// with its own name, which unrtf reads without a complaint, and the run
// goes out in its own script, as \uN with code page 1251 fallbacks.
TEST_F(RtfExportPeers, EachFontItsOwnNumberAndEachRunItsScript) {
  // One byte for each of the six letters.
  const std::string ru = rtftest::Encode("Привет", "MAC-CYRILLIC");
  // The Cyrillic bytes are read as if they were Mac Roman to get valid UTF-8 for the dump; loading
  // turns them back into the same bytes. The paragraph is 6 + 6 + 1 = 13 long: "Hello ", the word
  // and the return.
  const std::string story =
      Story("Hello " + cl::RomanToUtf8(ru) + "\\r",
            {{6, kPlain12}, {int(ru.size()), "\"size\": \"12\", \"font\": \"Nonesuch Cyr\", \"script\": 7"}, {1, kPlain12}},
            {{int(ru.size()) + 7, "\"paraflags\": 1, \"tabs\": []"}},
            ", \"fonts\": [{\"number\": -2, \"name\": \"Nonesuch Cyr\"}]");
  const std::string rtf = exportDump(story);
  // The host's number for the font, -2, must not reach the file, where a font is known by its
  // place in the table.
  EXPECT_EQ(rtf.find("\\f-"), std::string::npos) << rtf;
  const size_t table = rtf.find("{\\fonttbl");
  ASSERT_NE(table, std::string::npos);
  const std::string fonts = rtf.substr(table, rtf.find('}', table) - table);
  EXPECT_NE(fonts.find("\\f0\\fnil\\fcharset77 Chicago;"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("\\f1\\fnil\\fcharset77 Nonesuch Cyr;"), std::string::npos) << fonts;
  EXPECT_NE(body(rtf).find("\\f1 "), std::string::npos);
  // П р и в е т: U+041F 0440 0438 0432 0435 0442, 1251's CF F0 E8 E2 E5 F2.
  EXPECT_NE(rtf.find("\\u1055\\'CF\\u1088\\'F0\\u1080\\'E8\\u1074\\'E2\\u1077\\'E5\\u1090\\'F2"), std::string::npos)
      << body(rtf);
  // The order of the redirections counts: standard error goes to the pipe first and then standard
  // output is thrown away, so what comes back is the complaints alone.
  const std::string complaints = run("unrtf --text '" + last_ + "' 2>&1 >/dev/null");
  EXPECT_EQ(complaints.find("font"), std::string::npos) << complaints;
  std::string html = run("unrtf --html '" + last_ + "' 2>/dev/null");
  EXPECT_NE(html.find("Nonesuch Cyr"), std::string::npos) << html;
}

// Text in several scripts, in fonts of those scripts, and a superscript:
// unrtf and LibreOffice read the words back, and so does our import.
TEST_F(RtfExportPeers, MultiScriptStoriesReadBack) {
  // The script picks the charset the piece is encoded in. It is not written into the dump's
  // attributes, so the export has to tell the script from the font.
  struct Piece {
    const char* utf8;
    const char* font;
    int16_t script;
    int face;
  };
  const Piece pieces[] = {{"Czech: ", "Times", 0, 0},           {"Příliš žluťoučký kůň", "Times CE", 29, 0},
                          {" Russian: ", "Times", 0, 0},        {"Широкая электрификация", "Times CY", 7, 0},
                          {" Japanese: ", "Times", 0, 0},       {"日本語の文章", "Osaka", 1, 0},
                          {" Greek: ", "Times", 0, 0},          {"Καλημέρα", "GrTimes", 6, 0},
                          {" E = mc", "Times", 0, 0},           {"2", "Times", 0, 32},
                          {" and café.", "Times", 0, 0}};
  std::string text, utf8;
  std::vector<vfhost::Run> runs;
  for (const Piece& p : pieces) {
    std::string bytes = rtftest::Encode(p.utf8, rtftest::ScriptCharset(p.script));
    // A piece that could not be encoded would shift the runs after it, so the test stops there and
    // names it.
    ASSERT_FALSE(bytes.empty()) << p.utf8;
    text += cl::RomanToUtf8(bytes);
    utf8 += p.utf8;
    // The length is that of the encoded bytes, which in a two-byte script is more than the number
    // of characters.
    runs.push_back({int(bytes.size()), std::string("\"size\": \"12\", \"font\": \"") + p.font + "\"" +
                                           (p.face ? ", \"face\": " + std::to_string(p.face) : "")});
  }
  // The paragraph end added to the text below belongs to the last run.
  runs.back().length += 1;
  int total = 0;
  for (const vfhost::Run& r : runs) total += r.length;
  const std::string story = Story(text + "\\r", runs, {{total, "\"paraflags\": 1, \"tabs\": []"}});
  exportDump(story, 0, nullptr, 1);
  const std::string rtf = read(last_);
  std::string before = DumpStory(*lastBox_);
  // The expected words come from the UTF-8 literals, not from the story, so a mistake in encoding
  // cannot hide on both sides.
  const std::vector<std::string> want = rtftest::Words(utf8);

  // unrtf's HTML has every character (its text output is Latin-1 only).
  std::string html = run("unrtf --html '" + last_ + "' 2>/dev/null | /usr/bin/python3 -c \"import html, re, sys; "
                         "t = sys.stdin.read(); t = t[t.find('<body>'):]; "
                         "print(html.unescape(re.sub(r'<[^>]*>', '', t)))\"");
  // Every word has to be there, in order and with nothing added, whatever script it is in.
  EXPECT_EQ(rtftest::Words(html), want) << html << "\n" << rtf;
  EXPECT_NE(run("unrtf --html '" + last_ + "' 2>/dev/null | sed 's/<\\/\\?font[^>]*>//g'").find("<sup>2</sup>"),
            std::string::npos);

  // LibreOffice's text of these bytes (make-export-fixtures).
  const std::string fixture = std::string(RTF_FIXTURES) + "/export/multiscript.rtf";
  if (const char* keep = std::getenv("RTF_EXPORT_KEEP")) {
    std::ofstream(std::string(keep) + "/multiscript.rtf", std::ios::binary) << rtf;
  } else {
    EXPECT_EQ(rtf, read(fixture));
    EXPECT_EQ(rtftest::Words(read(std::string(RTF_FIXTURES) + "/export/multiscript.lo-text.txt")), want);
  }

  Box& fresh = model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, &fresh);
  ImportResult r = importFile(last_);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(rtftest::Words(rtftest::StoryUtf8(*layout_, fresh)), want);
  // Colours, rules and paraflags2 are left out here as well, because this story does not state the
  // values the import sets for them, as the round trip stories do.
  const std::set<std::string> ignored = {"scale", "shade", "kern", "scalevertical", "flag6", "code3", "lowbits",
                                         "region", "script", "host15", "host36", "host40", "host43", "host44",
                                         "host48", "host52", "host2", "host10", "host90", "hjindex",
                                         "dropcaplines", "dropcapchars", "keepstart", "keepend", "hyphlanguage",
                                         "color", "colors", "ruleabove", "rulebelow", "paraflags2", "hjSets"};
  std::vector<std::string> diff = CompareDumps(before, DumpStory(fresh), ignored);
  std::string all;
  for (auto& d : diff) all += d + "\n";
  EXPECT_TRUE(diff.empty()) << all;
}

}  // namespace
}  // namespace vfhost

namespace vfhost {
namespace {

// A resource file of the test's own, holding one resource; opened before
// the filter is loaded, it lies below the filter's file in the chain.
int16_t WithResource(const std::string& path, ResType type, int16_t id, const std::string& data) {
  // Leaves the file open and returns its reference number; closing it is up to the caller.
  EXPECT_EQ(cl::CreateResFilePath(path), noErr);
  int16_t f = cl::OpenResFilePath(path, fsRdWrPerm);
  EXPECT_GT(f, 0);
  Handle h = nullptr;
  PtrToHand(data.data(), &h, Size(data.size()));
  // The resource goes into the current file, the one just opened. From here the handle belongs to
  // that file and must not be disposed of separately.
  AddResource(h, type, id, reinterpret_cast<const unsigned char*>(""));
  // Writes the resource to disk, so that it is also found when the file is opened again by its
  // path.
  UpdateResFile(f);
  return f;
}

class RtfExportAuthor : public RtfExport {
 public:
  void beforeLoad() override {
    // The string is built with an explicit length because it holds zero bytes, at the first of
    // which the plain constructor would stop. The author's name begins after four bytes and ends
    // at the next zero; what follows must not show up in the export.
    file_ = WithResource(disk() + "/Documents/cust.rsrc", FourCC("CUST"), 0,
                         std::string("\0\0\0\0Ann {A}uthor\0junk", 20));
  }
  int16_t file_ = 0;
};

TEST_F(RtfExportAuthor, AnAuthorFromTheCustomResource) {
  std::string rtf = exportDump(Story("a", {{1, kPlain12}}, {{1, ""}}));
  EXPECT_NE(rtf.find("{\\title Layout 1}{\\author Ann \\{A\\}uthor}{\\revtim"), std::string::npos) << rtf;
  // The filter stays loaded, so the missing author in the second export shows that the resource is
  // looked up at each export and not kept from the first.
  CloseResFile(file_);
  rtf = exportDump(Story("a", {{1, kPlain12}}, {{1, ""}}));
  EXPECT_EQ(rtf.find("\\author"), std::string::npos) << rtf;
}

// The filter linked in, over a resource file without the keyword table.
extern "C" int32_t ADActivateCallback(void* record);
class RtfExportNoTable : public RtfExport {
 public:
  bool loadFilter() override {
    std::string path = disk() + "/Documents/empty.rsrc";
    // The file needs to exist and open as a resource file, but its one resource is of a type
    // chosen to be no use to the filter.
    WithResource(path, FourCC("NONE"), 0, "x");
    LoadOptions o;
    o.resourceFile = path;
    // Loading still has to succeed: the missing table shows itself at the export, not in the
    // set-up.
    return link("rtffilter", ADActivateCallback, o).setUp();
  }
};

TEST_F(RtfExportNoTable, NothingIsWritten) {
  int32_t result = 0;
  std::string rtf = exportDump(Story("a", {{1, kPlain12}}, {{1, ""}}), 0, &result);
  // The Resource Manager's error comes back as the export's result, and no header is written
  // before the table is found to be missing.
  EXPECT_EQ(result, int32_t(resNotFound));
  EXPECT_EQ(rtf, "");
}

TEST_F(RtfExport, AStyleNameBeginningWithADigitFollowsABlank) {
  // One name begins with a digit and one with a letter, so the test shows both that the blank is
  // added and that it is left out where it is not needed.
  std::string sheets = ", \"styleSheets\": {\"paragraph\": [{\"name\": \"Normal\"}, {\"name\": \"1st\"}, {\"name\": \"Body\"}]}";
  std::string rtf = exportDump(Story("a", {{1, kPlain12}}, {{1, "", "1st"}}, sheets));
  EXPECT_NE(rtf.find("\r 1st;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\rBody;}"), std::string::npos) << rtf;
}

}  // namespace
}  // namespace vfhost
