// The story dump and load: identity of load then dump, the text's decoding
// against iconv, and malformed input.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "vfhost/HostTest.h"
#include "vfhost/MissingFonts.h"
#include "vfhost/StoryDump.h"

#include <nlohmann/json.hpp>

#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"

namespace vfhost {
namespace {

// Runs a command through the shell and returns what it printed. The exit status is dropped and a
// failed popen gives an empty string, so callers assert that the result is not empty.
std::string Output(const std::string& command) {
  std::string out;
  if (std::FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// Every field set to a value of its own.
txtattrib Chars(int k) {
  // k moves only face and size, which makes Chars(0) to Chars(4) distinct sets. Chars(0) has a
  // size of exactly 12.5; Chars(1) is one 65536th more, which the dump has to spell out as
  // 12.5000152587890625.
  txtattrib a{};
  a.font = 21;  // Helvetica
  a.face = uint16_t(0x0101 + k);
  a.size = (12 << 16) + 0x8000 + k;  // 12.5 and a little
  a.scale = 0x18000;
  a.color = 8;  // the test's own colour
  a.styleflags = uint8_t(0x80 | 0x40 | (5 << 3) | 3);
  a.host15 = 0x15;
  a.shade = 0x4000;
  a.kern = -(3 << 16);
  a.track = 1;
  a.baseline = -0x2000;
  a.runkind = 0;
  a.host36 = 36;
  a.host40 = 40;
  a.region = 41;
  a.script = 0;
  a.host43 = 43;
  a.host44[0] = 44;
  a.host44[1] = -46;
  a.host48 = -48;
  a.host52[0] = 52;
  a.host52[1] = 54;
  return a;
}

// The tab list's index is a parameter because it is known only once Model::tabSpec has entered the
// list; rich() passes that result or -1.
paraattrib Para(int16_t tabindex) {
  paraattrib p{};
  p.paraflags = 0x85;
  p.paraflags2 = 0x60;
  p.host2 = 2;
  p.align = 3;
  p.dropcaplines = 2;
  p.dropcapchars = 1;
  p.keepstart = 2;
  p.keepend = 3;
  p.hjindex = 1;
  p.host10 = 10;
  p.hyphlanguage = 11;
  p.leftindent = 12 << 16;
  p.firstindent = -(6 << 16);
  // One and a 65536th, the smallest step of a 16.16 Fixed. A dump that rounded its decimals would
  // lose this bit on the way back.
  p.rightindent = 0x10001;
  p.leading = 14 << 16;
  p.spacebefore = 3 << 16;
  p.spaceafter = 0x8000;
  p.host36 = 36;
  p.ruleabove = {0x10000, 2, 8, 0x8000, 1 << 16, 2 << 16, 3 << 16};
  p.rulebelow = {0x20000, 1, 1, 0x10000, 0, 0, 25};
  p.tabindex = tabindex;
  p.host90 = 90;
  return p;
}

// Gives each test a project with one current layout to add boxes to. layout_ is null until SetUp
// has run, and rich() and the tests dereference it unchecked.
class StoryDump : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    model().makeCurrent(layout_);
  }
  // A story with every field set, two hidden items, three style sheets of
  // its own and a tab list.
  Box& rich() {
    // The steps build on each other: this colour has the number 8 that Chars() uses, tabSpec gives
    // the index Para() takes, and style sheets refer to one another by 1-based number. Normal is 1
    // and the first sheet added is 2, so the order of the addStyle calls fixes what those numbers
    // mean.
    Layout& l = *layout_;
    Color orange;
    orange.number = 8;
    orange.name = "Orange \x8A";  // a with diaeresis
    orange.own.model = FourCC("VCMK");
    orange.own.block.length = 9;
    orange.own.block.component[1] = 0x8000;
    orange.own.block.component[2] = 0xFFFF;
    orange.properties = {101};
    l.colors.push_back(orange);
    hjrec tight{};
    tight.hjbyte1 = 1;
    tight.hjvalue1 = 0x8000;
    tight.hjflags = 1;
    tight.hjpairs[5] = 7 << 16;
    // A Pascal string, the length byte before the characters, unlike the style sheets' names
    // below, which are C strings.
    tight.name[0] = 5;
    std::memcpy(tight.name + 1, "Tight", 5);
    l.hjSets.push_back(tight);
    // The second stop lies a 65536th beyond 144 points, to be found in the dump as
    // 144.0000152587890625.
    int16_t tabs = Model::tabSpec(l, {{0, 0, 0, 36 << 16}, {3, 1, 0x2E2E, (144 << 16) + 1}});
    txtstylerec emph{};
    std::strcpy(reinterpret_cast<char*>(emph.head.name), "Emphasis");
    emph.head.keycode = 'E';
    emph.head.keymods = 0x1200;
    emph.head.hostflags = 0x80;
    emph.head.host76[7] = 7;
    emph.attributes = Chars(1);
    Model::addStyle(l, emph);
    parastylerec body{};
    std::strcpy(reinterpret_cast<char*>(body.head.name), "Body");
    body.head.basedon = 1;
    body.charstyle = 2;  // Emphasis
    body.paragraph = Para(tabs);
    body.attributes = Chars(2);
    Handle h = nullptr;
    const tabentry own[] = {{2, 0, 0x2020, 72 << 16}};
    // The handle belongs to this method: body only borrows it, and it is disposed once addStyle
    // has returned.
    PtrToHand(own, &h, sizeof own);
    body.tabs = {3, 1, h};
    Model::addStyle(l, body);
    DisposeHandle(h);
    parastylerec head{};
    std::strcpy(reinterpret_cast<char*>(head.head.name), "Heading");
    head.head.nextstyle = 2;  // Body
    head.charstyle = -2;
    head.paragraph = Para(-1);
    Model::addStyle(l, head);

    Box& b = model().addTextBox(l, "");
    Story& s = *b.story;
    // Appends at the story's present end, so the order of the calls is the order of the text. The
    // length is passed explicitly, since some pieces hold NUL bytes.
    auto put = [&](const std::string& text, int32_t set) {
      model().insertText(s, GetHandleSize(s.text), text.data(), int32_t(text.size()), set);
    };
    int32_t plain = Model::charSet(l, Chars(0), -1), emphasised = Model::charSet(l, Chars(3), 1);
    put("Title\r", Model::charSet(l, Chars(4), 0));
    put("Body text ", plain);
    // A hidden item is a marker character whose run kind is the item's kind, followed by its data
    // in a run of kind 128. The dump keeps the marker in the text and moves the data to
    // "hiddenItems" as hex: these four bytes become 00015a0d.
    int32_t marker = model().charSetWithRunKind(l, plain, int32_t(FourCC("INDC")));
    put("\x04", marker);
    put(std::string("\x00\x01Z\r", 4), model().charSetWithRunKind(l, marker, 128));
    put("with \xA5 emphasis", emphasised);
    int32_t custom = model().charSetWithRunKind(l, emphasised, 353);
    put("\x04", custom);
    put(std::string("ABCD\0xy", 7), model().charSetWithRunKind(l, custom, 128));
    put("\r", plain);
    // Set last, because the second length comes from the finished text. "Title\r" takes 6 of the
    // 45 bytes and the other run the remaining 39, hidden data included.
    s.paraRuns = {{Model::paraSet(l, Para(-1), 2), 6}, {Model::paraSet(l, Para(tabs), 1), GetHandleSize(s.text) - 6}};
    return b;
  }
  Layout* layout_ = nullptr;
};

TEST_F(StoryDump, LoadThenDumpIsTheIdentity) {
  std::string dump = DumpStory(rich());
  // The dump names what it can and writes Fixed values exactly.
  for (const char* part : {"\"font\": \"Helvetica\"", "\"color\": \"Orange \xC3\xA4\"", "\"size\": \"12.5\"",
                           "\"size\": \"12.5000152587890625\"", "\"kind\": \"INDC\"", "\"kind\": 353",
                           "\"data\": \"00015a0d\"", "\"hjindex\": \"Tight\"", "\"position\": \"144.0000152587890625\"",
                           "\"charstyle\": \"Emphasis\"", "\"nextstyle\": \"Body\"", "\"charstyle\": -2",
                           "\"text\": \"Title\\u000DBody text \\u0004with \xE2\x80\xA2 emphasis\\u0004\\u000D\""})
    EXPECT_NE(dump.find(part), std::string::npos) << part;

  // A second project with none of the first one's colours, H&J sets or style sheets, so whatever
  // the second dump names must have come from the first dump.
  Layout& fresh = model().newLayout(model().newProject("Other"), "Layout 2");
  Box& loaded = LoadStory(fresh, dump);
  EXPECT_EQ(DumpStory(loaded), dump);
  // The size counts hidden data as well, which the dump's "text" leaves out.
  EXPECT_EQ(GetHandleSize(loaded.story->text), GetHandleSize(model().box(layout_->boxes[0])->story->text));
  ASSERT_EQ(fresh.paraStyleSheets.size(), 3u);  // Normal, Body, Heading
  ASSERT_EQ(fresh.paraStyleSheets[1].tabs.size(), 1u);
  EXPECT_EQ(fresh.paraStyleSheets[1].tabs[0].position, 72 << 16);
}

// The dump is written in pieces (the runs one by one, the text in blocks):
// names and text that look like the pieces' places change nothing, and a
// long story's dump is whole JSON that loads back the same.
TEST_F(StoryDump, ADumpWrittenInPiecesIsWholeJson) {
  Box& b = rich();
  Layout& l = *layout_;
  l.colors.back().name = "\x01";
  // Every 97th character is replaced, by 0x8A at even places and a return at odd ones. Both take
  // more than one byte in the dump, so places in the dump's text drift away from places in the
  // story. The tail adds control characters, a backslash and a quote, which need escapes.
  std::string text(200000, 'a');
  for (size_t i = 0; i < text.size(); i += 97) text[i] = i % 2 ? '\r' : '\x8A';
  text += "\x01\x02\x03\\\"";
  // Inserted at 0 with the first run's own set, ahead of what rich() wrote, so the hidden items
  // now lie beyond the long text.
  ASSERT_EQ(model().insertText(*b.story, 0, text.data(), int32_t(text.size()), b.story->charRuns[0].first), 0);
  std::string dump = DumpStory(b);
  std::ostringstream streamed;
  DumpStory(b, streamed);
  EXPECT_EQ(streamed.str(), dump);
  // With false as the third argument a parse error gives a discarded value instead of an
  // exception.
  ASSERT_FALSE(nlohmann::json::parse(dump, nullptr, false).is_discarded());
  EXPECT_NE(dump.find("\"color\": \"\\u0001\""), std::string::npos);
  Layout& fresh = model().newLayout(model().newProject("Other"), "Layout 2");
  EXPECT_EQ(DumpStory(LoadStory(fresh, dump)), dump);
}

TEST_F(StoryDump, TheTextDecodesAsIconvDoes) {
  std::string bytes;
  // All 224 codes from the space up; the control codes below it are left out.
  for (int c = 0x20; c <= 0xFF; ++c) bytes += char(c);
  Box& b = model().addTextBox(*layout_, bytes);
  std::string path = disk() + "/roman.bin";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  // Closed before iconv starts, since until then the bytes may still sit in the stream's buffer.
  std::fclose(f);
  std::string expected = Output("iconv -f MACINTOSH -t UTF-8 '" + path + "'");
  ASSERT_FALSE(expected.empty()) << "iconv";
  std::string dump = DumpStory(b);
  size_t at = dump.find("\"text\": \"");
  ASSERT_NE(at, std::string::npos);
  // Parsed back by the load: the text of a loaded story is the bytes again.
  Box& again = LoadStory(*layout_, dump);
  EXPECT_EQ(std::string(*again.story->text, size_t(GetHandleSize(again.story->text))), bytes);
  // And the dump's text is iconv's, with its three escapes.
  std::string want = expected;
  // The backslash has to come first, or the backslashes that the other two escapes bring in would
  // be doubled. Stepping on by the escape's length keeps a replacement from being matched again.
  for (auto [raw, esc] : {std::pair<std::string, std::string>{"\\", "\\\\"}, {"\"", "\\\""}, {"\x7F", "\\u007F"}})
    for (size_t p = 0; (p = want.find(raw, p)) != std::string::npos; p += esc.size()) want.replace(p, raw.size(), esc);
  // 9 is the length of the searched key with its colon, space and opening quote. Taking one
  // character more than the wanted text checks that the closing quote follows at once.
  EXPECT_EQ(dump.substr(at + 9, want.size() + 1), want + "\"");
}

// Runs of other scripts read as their script's text (iconv the oracle); the
// bytes stay in "macText", from which the dump loads back exactly.
TEST_F(StoryDump, TextIsDecodedByEachRunsScript) {
  struct Run {
    std::string bytes;
    int script;  // the run's script byte; -1: none, the font's script decides
    int16_t font;
    const char* charset;  // iconv's, null for Mac Roman
  } runs[] = {
      {"Caf\x8E ", 0, 21, nullptr},
      {"\x93\xFA\x96\x7B", smJapanese, 21, "SHIFT_JIS"},
      {" \x8A\x9F ", smCentralEuroRoman, 21, "MAC-CENTRALEUROPE"},
      {"\xEA\xEE\xF2", -1, int16_t(16384 + 512 * (smCyrillic - 1)), "MAC-CYRILLIC"},
  };
  // bytes collects the story's raw text and want the same text as each run's script reads it, run
  // by run in step.
  std::string bytes, want;
  for (const Run& r : runs) {
    bytes += r.bytes;
    if (!r.charset) {
      want += cl::RomanToUtf8(r.bytes);
      continue;
    }
    const std::string path = disk() + "/run.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(r.bytes.data(), 1, r.bytes.size(), f);
    std::fclose(f);
    const std::string decoded = Output(std::string("iconv -f ") + r.charset + " -t UTF-8 '" + path + "'");
    ASSERT_FALSE(decoded.empty()) << r.charset;
    want += decoded;
  }
  Box& b = model().addTextBox(*layout_, bytes);
  Story& s = *b.story;
  // The box's own runs give way to one for each table row. Their lengths count bytes, not
  // characters, and add up to the whole text: 5 + 4 + 4 + 3 = 16.
  s.charRuns.clear();
  for (const Run& r : runs) {
    txtattrib a = Chars(0);
    a.font = r.font;
    a.script = uint8_t(r.script < 0 ? 0 : r.script);
    s.charRuns.push_back({Model::charSet(*layout_, a, -1), int32_t(r.bytes.size())});
  }
  // Checks the table's font number before anything rests on it: with smCyrillic being 7, 16384 +
  // 512 * 6 is 19456, in the block of font numbers that belongs to that script.
  ASSERT_EQ(FontToScript(runs[3].font), smCyrillic);
  const std::string dump = DumpStory(b);
  const nlohmann::json d = nlohmann::json::parse(dump);
  EXPECT_EQ(d["text"], want);
  // The same 16 bytes, each read as Mac Roman whatever its run's script. This form can be turned
  // back into bytes without knowing the runs.
  EXPECT_EQ(d["macText"], cl::RomanToUtf8(bytes));
  // The Roman form, for byte-exact comparisons, has no second text.
  const nlohmann::json raw = nlohmann::json::parse(DumpStory(b, DumpText::Roman));
  EXPECT_EQ(raw["text"], cl::RomanToUtf8(bytes));
  EXPECT_FALSE(raw.contains("macText"));
  // What vfhost wrote loads back to the same bytes; a text of other
  // scripts alone does not say its bytes.
  Box& again = LoadStory(*layout_, dump);
  EXPECT_EQ(std::string(*again.story->text, size_t(GetHandleSize(again.story->text))), bytes);
  EXPECT_EQ(DumpStory(again), dump);
  nlohmann::json readable = d;
  // What remains is the decoded text alone, and its Japanese and Cyrillic characters have no Mac
  // Roman byte to go back to.
  readable.erase("macText");
  try {
    LoadStory(*layout_, readable.dump());
    ADD_FAILURE() << "loaded a text Mac Roman lacks";
  } catch (const StoryError& e) {
    EXPECT_EQ(std::string(e.what()), "story: text: not Mac Roman text (a story of other scripts loads from \"macText\")");
  }
}

TEST_F(StoryDump, MalformedInputIsRefusedWithNothingAdded) {
  std::string good = DumpStory(model().addTextBox(*layout_, "Hi\r"));
  // Returns the good dump with the first occurrence of one piece replaced, so a case differs from
  // valid input in a single place. A piece that is not found fails the test, which shows up a case
  // that the dump's format has outgrown.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    return p == std::string::npos ? s : s.replace(p, from.size(), to);
  };
  struct Case {
    std::string input;
    const char* message;
  };
  // Some of the reasons are arithmetic: 0.3 * 65536 is 19660.8, not a whole number; 40000 lies
  // beyond the 32768 limit of a signed 16.16 value; a length of 2 leaves the third character
  // without a run.
  const Case cases[] = {
      {"{ not json", "story: not JSON"},
      {with("vfhost story 1", "vfhost story 2"), "story: format"},
      {with("\"size\": \"0\"", "\"size\": \"0.3\""), "characterRuns[0].attributes.size: \"0.3\" is not a Fixed value"},
      {with("\"size\": \"0\"", "\"size\": 12"), "characterRuns[0].attributes.size: not a Fixed value"},
      {with("\"size\": \"0\"", "\"size\": \"40000\""), "is outside the Fixed range"},
      {with("\"length\": 3", "\"length\": 2"), "characterRuns: runs must cover the text"},
      {with("\"font\": \"Chicago\"", "\"font\": \"Nowhere\""), "no font named \"Nowhere\""},
      {with("\"color\": \"White\"", "\"color\": 1, \"colour\": 1"), "unknown field \"colour\""},
      {with("\"hiddenItems\": []", "\"hiddenItems\": [{\"offset\": 0, \"kind\": 353, \"data\": \"\"}]"),
       "hiddenItems[0]: no marker of that kind"},
      {with("\"script\": 0", "\"script\": 256"), "256 is out of range"},
      {with("\"style\": \"Normal\"", "\"style\": 7"), "characterRuns: a style number beyond the style sheets"},
      {with("\"text\": \"Hi\\u000D\"", "\"text\": \"H\xC5\x82\\u000D\""), "text: not Mac Roman text"},
  };
  // Counted after the good box was added and compared after every case, so a load that fails
  // halfway and leaves a set, box or tab list behind is caught at its own case.
  size_t sets = layout_->charSets.size(), boxes = layout_->boxes.size(), specs = layout_->tabSpecs.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      LoadStory(*layout_, c.input);
      ADD_FAILURE() << "loaded";
    } catch (const StoryError& e) {
      // A substring is enough, because the table gives only the telling part of most messages.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(layout_->charSets.size(), sets);
    EXPECT_EQ(layout_->boxes.size(), boxes);
    EXPECT_EQ(layout_->tabSpecs.size(), specs);
  }
}

TEST_F(StoryDump, ComparisonsNameTheFieldsThatDiffer) {
  std::string a = DumpStory(model().addTextBox(*layout_, "Hi"));
  Box& b = model().addTextBox(*layout_, "Hi");
  // A copy, so the changes leave set 0 as it is; charSet then gives the number of a set with the
  // changed values.
  txtattrib k = layout_->charSets[0];
  k.kern = 0x8000;
  k.track = 1 << 16;
  b.story->charRuns = {{Model::charSet(*layout_, k, 0), 2}};
  std::string d = DumpStory(b);
  EXPECT_EQ(CompareDumps(a, d), (std::vector<std::string>{
                                     "characterRuns[0].attributes.kern: \"0\" against \"0.5\"",
                                     "characterRuns[0].attributes.track: \"0\" against \"1\""}));
  // The third argument names fields to pass over, by their last name and not by the full path.
  EXPECT_TRUE(CompareDumps(a, d, {"kern", "track"}).empty());
}


// A font the host lacks, entered in the document's font list as a filter
// enters it, keeps its name in the dump, and the dump loads into another
// document, which enters the font as missing under a number of its own; a
// name that no list declares stays an error (the table case above).
TEST_F(StoryDump, AMissingFontKeepsItsNameAndLoadsBack) {
  // Two missing fonts are entered but the text uses only the second, so the dump has to pick the
  // name by number and not by place.
  ASSERT_EQ(AddMissingFont(*layout_, -2, "Nonesuch \x8A"), 0);
  ASSERT_EQ(AddMissingFont(*layout_, -3, "Other"), 0);
  Box& b = model().addTextBox(*layout_, "Hi\r");
  txtattrib k = layout_->charSets[size_t(b.story->charRuns[0].first)];
  k.font = -3;
  b.story->charRuns = {{Model::charSet(*layout_, k, 0), 3}};
  const std::string dump = DumpStory(b);
  EXPECT_NE(dump.find("\"font\": \"Other\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"name\": \"Other\",\n      \"number\": -3"), std::string::npos) << dump;

  Layout& other = model().newLayout(model().newProject("Other book"), "Layout 1");
  // Takes -2 before the load, so that numbers in this document are not all free.
  ASSERT_EQ(AddMissingFont(other, -2, "Taken"), 0);
  Box& again = LoadStory(other, dump);
  // Read through the loaded box's own run, since set and font numbers have meaning only within
  // their document.
  const int16_t font = other.charSets[size_t(again.story->charRuns[0].first)].font;
  EXPECT_EQ(font, -3) << "-2 is the document's own";
  EXPECT_EQ(FontName(other, font), "Other");
  EXPECT_EQ(FontListNumber(other, "Taken"), -2);
  EXPECT_TRUE(CompareDumps(dump, DumpStory(again)).empty());
}

}  // namespace
}  // namespace vfhost
