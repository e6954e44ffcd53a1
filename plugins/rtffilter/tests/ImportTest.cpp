// The RTF filter loaded into vfhost: its registrations, recognition and
// whole imports of small documents, compared on the story's text and runs.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"

namespace vfhost {
namespace {

// Drives the RTF filter through the host as a user's import would. SetUp loads the plug-in and
// makes a layout with a current text box; import() writes the RTF to a file on the test disk and
// has the host import it; text(), charsAt() and paraAt() then read the result back from that box's
// story. Tests that run several documents call newBox() before each, so that one story does not
// run into the next. Later tests compare fixture documents with unrtf's output and stored dumps,
// and RtfShell calls the filter's callbacks directly.
class RtfImport : public HostTest {
 public:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(load("rtffilter").setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    newBox();
  }
  // The import goes to the current box, so box_ and the model's current box must change together;
  // the readers below look at box_ alone.
  void newBox() {
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  std::string file(const std::string& name, const std::string& contents) {
    std::string path = disk() + "/Documents/" + name;
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    // The file type is what the filter registered for, so it must stay "RTF " for the host to
    // offer the file to it.
    FSpCreate(&spec, FourCC("MSWD"), FourCC("RTF "), 0);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    // FSWrite takes the byte count through a pointer and writes back what it wrote, hence a
    // variable and not the size itself.
    int32_t n = int32_t(contents.size());
    FSWrite(ref, &n, contents.data());
    FSClose(ref);
    return path;
  }
  // The story's text in Mac Roman.
  std::string text() const { return std::string(*box_->story->text, size_t(GetHandleSize(box_->story->text))); }
  // The counter gives each import in a test its own file name, so a shorter document never lands
  // in the remains of a longer one.
  ImportResult import(const std::string& rtf, int32_t flags = 0) {
    ImportOptions o;
    o.readflags = flags;
    return importFile(file("in" + std::to_string(n_++) + ".rtf", rtf), o);
  }
  // Runs are pairs of an index into the layout's charSets and a length in characters, so the walk
  // adds up lengths until the offset falls inside a run. With runs of 3 and 2 characters, offset 3
  // is the first character of the second run. An offset past the end gives the last run, and the
  // story must have at least one.
  const txtattrib& charsAt(int32_t offset) const {
    int32_t at = 0;
    for (auto& run : box_->story->charRuns) {
      if (offset < at + run.second) return layout_->charSets[size_t(run.first)];
      at += run.second;
    }
    return layout_->charSets[size_t(box_->story->charRuns.back().first)];
  }
  // The same walk as charsAt over the paragraph runs. Offsets still count characters, not
  // paragraphs.
  const paraattrib& paraAt(int32_t offset) const {
    int32_t at = 0;
    for (auto& run : box_->story->paraRuns) {
      if (offset < at + run.second) return layout_->paraSets[size_t(run.first)];
      at += run.second;
    }
    return layout_->paraSets[size_t(box_->story->paraRuns.back().first)];
  }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
  int n_ = 0;
};

// The new entries are looked for at the back of the host's lists, and the callback codes in any
// order, so other entries ahead of them do no harm.
TEST_F(RtfImport, RegistersItsTypesAndCallbacks) {
  auto& f = filters();
  ASSERT_FALSE(f.imports.empty());
  EXPECT_EQ(f.imports.back().type, FourCC("RTF "));
  EXPECT_EQ(f.imports.back().name, "Rich Text Format");
  EXPECT_EQ(f.exports.back().creator, FourCC("FLN3"));
  ASSERT_FALSE(f.signatures.empty());
  EXPECT_EQ(f.signatures.back().suffix, "RTF");
  std::vector<int32_t> codes;
  for (auto& r : host().plugin("rtffilter")->registrations) codes.push_back(r.code);
  for (int32_t c : {98, 19, 20, 21, 6}) EXPECT_NE(std::find(codes.begin(), codes.end(), c), codes.end()) << c;
}

TEST_F(RtfImport, ImportsText) {
  struct Case {
    const char* what;
    std::string rtf;
    std::string text;
    int32_t result;
  };
  // Expected text is in the Mac encoding of the run's script, and an import that ends normally
  // closes the last paragraph with \r. Result -39 is eofErr: the file ended outside a closed
  // document, and no \r is added. For the negative escape, -1279 + 65536 = 64257, which is U+FB01,
  // the fi ligature, 0xDE in Mac Roman. Literals such as "\xE0" "b" are split because b would
  // otherwise be read as one more hex digit.
  const Case cases[] = {
      {"ANSI, the blank after the header word", "{\\rtf1 text}", "text\r", 0},
      {"a line end after the final brace", "{\\rtf1\\ansi Hello}\r\n", "Hello\r", 0},
      {"bytes after the final brace are read at the top level", "{\\rtf1 a}b", "ab", -39},
      {"cut before the final brace", "{\\rtf1 abc", "abc", -39},
      {"paragraphs", "{\\rtf1 one\\par two}", "one\rtwo\r", 0},
      {"hex escapes of Windows text", "{\\rtf1\\ansi caf\\'e9}", "caf\x8E\r", 0},
      {"Mac text is kept", "{\\rtf1\\mac caf\\'8e}", "caf\x8E\r", 0},
      {"a Unicode escape and its fallback", "{\\rtf1\\ansi\\uc1 \\u8364\\'80 x}", "\xDB x\r", 0},
      {"a negative Unicode escape is taken modulo 65536", "{\\rtf1 \\u-1279?}", "\xDE\r", 0},
      {"symbols", "{\\rtf1 \\{a\\}\\\\\\tab b\\emdash\\~c}", "{a}\\\tb\xD1 c\r", 0},
      {"a starred group is skipped", "{\\rtf1 a{\\*\\zzz {\\b x}}b}", "ab\r", 0},
      {"an unknown word's group is read", "{\\rtf1 a{\\zzz x}b}", "axb\r", 0},
      {"field results are imported", "{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}", "3\r", 0},
      {"an empty header queues nothing", "{\\rtf1 {\\header }x}", "x\r", 0},
      {"a time without its number ends the information group", "{\\rtf1 {\\info{\\creatim\\yr}}x}", "x\r", 0},
      {"the information group is dropped", "{\\rtf1 {\\info{\\title T}{\\creatim\\yr1999\\mo1\\dy2}}x}", "x\r", 0},
      {"cells are separated by tabs, a row ends a paragraph",
       "{\\rtf1 \\trowd\\cellx100\\cellx200\\cellx300 a\\cell\\cell c\\cell\\row d}", "a\t\tc\rd\r", 0},
      {"binary data is skipped by its count",
       "{\\rtf1 a{\\*\\shprslt\\bin6 }{\\x\\}}b}", "ab\r", 0},
      {"binary data inside a picture", "{\\rtf1 a{\\pict\\bin3 {{{}b}", "ab\r", 0},
      {"a table style and its duplicate number leak nothing",
       "{\\rtf1 {\\stylesheet{\\s0 Normal;}{\\*\\ts11\\tsrowd\\snext11 Normal Table;}{\\s1 heading 1;}}x}", "x\r", 0},
      {"a style sheet entry in error ends the sheet alone",
       "{\\rtf1 {\\stylesheet{\\s0 Normal;}{\\s0 Again;}{\\s1 heading 1;}}x}", "x\r", 0},
      {"latent styles and list tables are skipped",
       "{\\rtf1 {\\*\\latentstyles\\lsdstimax371{\\lsdlockedexcept Normal;heading 1;}}"
       "{\\*\\listtable{\\list{\\listlevel{\\leveltext\\'01\\u-3913 ?;}}{\\listname ;}}}x}", "x\r", 0},
      {"Windows-1250 bytes", "{\\rtf1\\ansi\\ansicpg1250 \\'c8l\\'e1nek}", "\x89l\x87nek\r", 0},
      {"a font's character set before the document's",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Times;}{\\f1\\fcharset238 Times CE;}}\\f1 \\'b3\\f0 \\'b3}",
       "\xB8\xB3\r", 0},
      {"a character no script has is the replacement", "{\\rtf1 a\\u1575?b}", "a?b\r", 0},  // Arabic alef
      {"a Hebrew letter is the host's Hebrew (ISO 8859-8)", "{\\rtf1 a\\u1488?b}", "a\xE0" "b\r", 0},
      {"a Word bookmark of its own is no text", "{\\rtf1 {\\*\\bkmkstart _GoBack}x}", "x\r", 0},
      {"tables written without a star are skipped",
       "{\\rtf1 {\\revtbl {Unknown;}{Jane;}}{\\listtable{\\list{\\listname Bullets;}}}"
       "{\\pn\\pnlvlblt{\\pntxtb \\'b7}}{\\pntext \\'b7\\tab}x}", "\xE1\tx\r", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    newBox();
    ImportResult r = import(c.rtf);
    EXPECT_EQ(r.plugin, "rtffilter");
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(text(), c.text);
  }
}

// Offsets in the expected text are a 0, b 1, c 2, d 3, \r 4 and e 5. The character c checks that
// closing the group brings back both the font and the plain face.
TEST_F(RtfImport, CharacterAndParagraphFormatting) {
  import("{\\rtf1{\\fonttbl{\\f0\\froman Times;}{\\f1\\fswiss Helvetica;}}"
         "\\f0 a{\\b\\f1 b}c\\i\\fs40 d\\par\\pard\\qc\\li200\\fi-300\\sl480 e}");
  EXPECT_EQ(text(), "abcd\re\r");
  int16_t times = 0, helvetica = 0;
  // GetFNum takes Pascal strings, so the first byte is the length: 5 for Times, 9 for Helvetica.
  GetFNum(reinterpret_cast<const unsigned char*>("\x05Times"), &times);
  GetFNum(reinterpret_cast<const unsigned char*>("\x09Helvetica"), &helvetica);
  EXPECT_EQ(charsAt(0).font, times);
  EXPECT_EQ(charsAt(0).face, 0);
  EXPECT_EQ(charsAt(1).font, helvetica);
  EXPECT_EQ(charsAt(1).face, 1);
  EXPECT_EQ(charsAt(2).font, times);
  EXPECT_EQ(charsAt(2).face, 0);
  EXPECT_EQ(charsAt(3).face, 2);
  // \fs counts half points, so 40 is 20 points, held as 16.16 fixed point.
  EXPECT_EQ(charsAt(3).size, 20 << 16);
  const paraattrib& p = paraAt(5);
  EXPECT_EQ(p.align, 1);
  EXPECT_EQ(p.leftindent, 10 << 16);
  // \fi-300 is -15 points, but the first line may not start left of the margin: the value stops at
  // minus the left indent, here -10.
  EXPECT_EQ(p.firstindent, -10 << 16);
}

// \brsp spaces the rules by the drawing font's ascent and descent, as the
// export measures them.
TEST_F(RtfImport, BorderSpaceUsesTheDrawingFontsMetrics) {
  // The size belongs to the drawing port, not to the imported text, and must be set before the
  // import, which measures with it.
  TextSize(36);
  FontInfo fi{};
  GetFontInfo(&fi);
  // Keeps the test meaningful: with an ascent of 9, a fixed 9 in place of the measured value could
  // pass unseen.
  ASSERT_NE(fi.ascent, 9);
  import("{\\rtf1 \\pard\\brdrt\\brdrb\\brsp40 x}");
  const paraattrib& p = paraAt(0);
  // \brsp40 is 40 twips, or 2 points; the rule above adds the ascent to it and the rule below the
  // descent.
  EXPECT_EQ(p.ruleabove.offset, (2 << 16) + (int32_t(fi.ascent) << 16));
  EXPECT_EQ(p.rulebelow.offset, (2 << 16) + (int32_t(fi.descent) << 16));
  EXPECT_EQ(p.paraflags2 & 0x60, 0);
  TextSize(12);
}

TEST_F(RtfImport, UndefinedFontEndsTheGroupAndIsRecorded) {
  import("{\\rtf1 {a\\f5 b}c}");
  EXPECT_EQ(text(), "abc\r");
  bool recorded = false;
  // The number packs the control word's parameter into the high word and a message number into the
  // low one: 5 * 65536 + 527 = 328207 for \f5.
  for (auto& p : host().problemReports()) recorded |= p.kind == 107 && p.number == 328207;
  EXPECT_TRUE(recorded);
}

// Notes, headers and bookmarks become labelled text in the one story. The footnote stays on the
// line of its reference, \chftn giving its number, while the header and the bookmark end in
// paragraphs of their own.
TEST_F(RtfImport, DestinationsInTheRunningText) {
  import("{\\rtf1 x{\\footnote \\pard\\plain {\\chftn} Note.}y{\\header \\pard Page top\\par}{\\*\\bkmkstart intro}}");
  EXPECT_EQ(text(), "x1 Note. (end of footnote) yHeader: Page top\rBookmark start: intro\r");
}

TEST_F(RtfImport, PicturesAreReportedOnceAllTogether) {
  // Reports pile up in the host, so only the growth counts: three pictures in two imports must add
  // one.
  size_t before = host().errorReports().size();
  import("{\\rtf1 a{\\pict 0102}b{\\pict 03}}");
  import("{\\rtf1 {\\pict 04}}");
  EXPECT_EQ(host().errorReports().size() - before, 1u);
}

// Both Nonesuch and Other Missing are absent, but \f2 is never selected and so goes unreported;
// \f1 is selected twice and reported once.
TEST_F(RtfImport, MissingFontReportedOnceWhenSelected) {
  size_t before = host().errorReports().size();
  import("{\\rtf1{\\fonttbl{\\f0 Times;}{\\f1 Nonesuch;}{\\f2 Other Missing;}}\\f1 a\\f0 b\\f1 c}");
  EXPECT_EQ(host().errorReports().size() - before, 1u);
  std::vector<std::string> names;
  for (auto& p : host().problemReports())
    if (p.kind == 1000) names.push_back(p.text1);
  EXPECT_EQ(names, (std::vector<std::string>{"Nonesuch"}));
}

TEST_F(RtfImport, StylesWithNextStyles) {
  // Head names style 4 as its next style, so the \par after H must switch the second paragraph to
  // Body without a control word of its own. That is why B, at offset 2, is italic.
  ImportResult r = import(
      "{\\rtf1{\\stylesheet{\\s0 Normal;}{\\s3\\b\\snext4 Head;}{\\s4\\sbasedon0\\i Body;}{\\*\\cs10 Emphasis;}}"
      "\\pard\\s3 H\\par B}",
      1);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(text(), "H\rB\r");
  EXPECT_EQ(charsAt(0).face, 1);
  EXPECT_EQ(charsAt(2).face, 2);
  bool head = false, body = false, emphasis = false;
  for (auto& s : layout_->paraStyleSheets) {
    // Style names are read as zero-terminated strings, unlike the Pascal strings of the font
    // calls.
    std::string n(reinterpret_cast<const char*>(s.record.head.name));
    head |= n == "Head";
    body |= n == "Body";
    emphasis |= n == "Emphasis";
  }
  EXPECT_TRUE(head);
  EXPECT_TRUE(body);
  // \cs10 is a character style and must not turn up among the paragraph styles.
  EXPECT_FALSE(emphasis);
}

// A control word across the 5120-byte piece boundary is read whole.
TEST_F(RtfImport, ControlWordsAcrossPieces) {
  // The ten bytes from \b to the last brace slide over offset 5120 one step at a time. At 5119,
  // for example, the backslash is the last byte of the first piece and the b opens the second.
  for (int at = 5100; at < 5140; ++at) {
    SCOPED_TRACE(at);
    newBox();
    std::string rtf = "{\\rtf1 ";
    rtf += std::string(size_t(at) - rtf.size(), 'a');
    rtf += "\\b b\\b0 c}";
    ASSERT_EQ(import(rtf).result, 0);
    std::string t = text();
    // The header takes 7 bytes and gives no text, so at - 7 filler letters remain, followed by b,
    // c and the closing \r.
    ASSERT_EQ(t.size(), size_t(at - 7 + 3));
    EXPECT_EQ(t.substr(t.size() - 3), "bc\r");
    EXPECT_EQ(charsAt(int32_t(t.size() - 3)).face, 1);
  }
}

// Hostile input ends without a crash, a hang or a read outside a buffer.
TEST_F(RtfImport, HostileInput) {
  // The cases cover deep nesting, numbers too long for an integer, a binary count beyond the file,
  // words cut short, styles based on each other in a circle and words longer than a piece. The
  // string with a zero byte gives its length, 11, since a plain literal would end at the zero.
  const std::string cases[] = {
      "{\\rtf1 " + std::string(100000, '{') + "x",
      "{\\rtf1 \\fs" + std::string(400, '9') + " x}",
      "{\\rtf1 \\u" + std::string(400, '9') + " x}",
      "{\\rtf1 \\bin99999999 x}",
      "{\\rtf1 {\\fonttbl{\\f0",
      "{\\rtf1 \\",
      "{\\rtf1 \\'",
      "{\\rtf1 \\'4",
      std::string("{\\rtf1 a\0b}", 11),
      "{\\rtf1 {\\stylesheet{\\s1\\sbasedon2 A;}{\\s2\\sbasedon1 B;}}x}",
      "{\\rtf1 {\\info{\\creatim\\yr}}}",
      "{\\rtf1 " + std::string(20000, 'z') + "\\" + std::string(6000, 'q') + "}",
  };
  // Only coming to an end is asked for; results and text are left unchecked because they may
  // differ from case to case.
  for (const std::string& c : cases) {
    newBox();
    import(c, 1);
  }
}

}  // namespace
}  // namespace vfhost

namespace vfhost {
namespace {

// Binary mode keeps \r and \n as they are in the file. A file that cannot be opened gives an empty
// string, not a failure.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Blanks, tabs and line ends collapsed into one blank, ends trimmed.
std::string Words(const std::string& s) {
  std::string out;
  for (char c : s) {
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank) {
      // A blank is added only after a non-blank character, which drops leading blanks and folds
      // runs: "a \r\n b" becomes "a b".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// unrtf's text (Latin-1, '?' for what it lacks) after its header lines.
std::string Unrtf(const std::string& path) {
  // The path stands between single quotes in a shell command, so it must not contain one itself.
  std::string cmd = "unrtf --text '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::string out;
  char b[4096];
  for (size_t n; p && (n = fread(b, 1, sizeof b, p)) > 0;) out.append(b, n);
  if (p) {
    EXPECT_EQ(pclose(p), 0) << "unrtf is installed by scripts/setup";
  }
  size_t at = out.find("-----------------\n");
  // 18 is the length of the separator line with its newline. Without a separator the whole output
  // is kept.
  std::string text = at == std::string::npos ? out : out.substr(at + 18);
  std::string utf8;
  // A Latin-1 byte is its own code point; the cast through uint8_t keeps 0xE9 from turning into a
  // negative char.
  for (char c : text) cl::AppendUtf8(utf8, char32_t(uint8_t(c)));
  return utf8;
}

// Our text as unrtf would write it: UTF-8, '?' beyond Latin-1 and for the
// characters of fonts of other scripts.
std::string AsUnrtf(const std::string& roman, const std::function<int16_t(int32_t)>& scriptAt) {
  std::string out;
  for (size_t i = 0; i < roman.size(); ++i) {
    // Bytes below 0x80 are taken as ASCII whatever the font. A higher byte means its Mac Roman
    // character only in script 0, so 0x8E is é in a Roman font and '?' in a Greek one.
    char32_t u = uint8_t(roman[i]) < 0x80 || scriptAt(int32_t(i)) == 0 ? cl::RomanToUnicode(uint8_t(roman[i])) : U'?';
    cl::AppendUtf8(out, u < 256 ? u : U'?');
  }
  return out;
}

TEST_F(RtfImport, LibreOfficeStyledDocument) {
  const std::string path = std::string(RTF_FIXTURES) + "/styled.rtf";
  ImportResult r = import(ReadFile(path), 1);
  ASSERT_EQ(r.result, 0);
  // Line breaks and spacing of the two outputs need not agree, so both sides are reduced to words
  // first.
  EXPECT_EQ(Words(AsUnrtf(text(), [this](int32_t i) { return FontToScript(charsAt(i).font); })), Words(Unrtf(path)));
  std::string t = text();
  // Finds a run by its text rather than by a fixed offset; the string must occur in the story, and
  // its first occurrence counts.
  auto at = [&t](const std::string& s) { return int32_t(t.find(s)); };
  EXPECT_EQ(charsAt(at("bold")).face, 1);
  EXPECT_EQ(charsAt(at("Plain")).face, 0);
  EXPECT_EQ(charsAt(at("red italic")).face, 2);
  EXPECT_EQ(layout_->colors.size() > size_t(charsAt(at("red italic")).color), true);
  EXPECT_EQ(charsAt(at("big")).size, 20 << 16);
  EXPECT_EQ(charsAt(at("A title")).size, 18 << 16);
  EXPECT_EQ(charsAt(at("A title")).face, 1);
  EXPECT_EQ(paraAt(at("A title")).align, 1);
  EXPECT_EQ(paraAt(at("Plain")).leftindent, 36 << 16);
  // 7.2 points has no exact fixed-point value: 7.2 * 65536 = 471859.2, and the added half rounds
  // it to 471859.
  EXPECT_EQ(paraAt(at("Plain")).spacebefore, Fixed(7.2 * 65536 + 0.5));
  const paraattrib& tabbed = paraAt(at("Tabs"));
  EXPECT_EQ(tabbed.align, 2);
  EXPECT_EQ(tabbed.firstindent, 0);  // \fi-360 comes after \li0: not below -leftindent
  // A negative index means no tab stops, so this must hold before tabSpecs is indexed.
  ASSERT_GE(tabbed.tabindex, 0);
  auto& stops = layout_->tabSpecs[size_t(tabbed.tabindex)];
  ASSERT_EQ(stops.size(), 2u);
  EXPECT_EQ(stops[0].position, 72 << 16);
  EXPECT_EQ(stops[1].position, 216 << 16);
  EXPECT_EQ(stops[1].kind, 2);
  // "Café crème" takes 10 bytes, so 13 past its start lies in the text that follows, which must
  // have been given a Greek font.
  EXPECT_EQ(FontToScript(charsAt(at("Caf") + 13).font), smGreek);
  EXPECT_EQ(t.substr(size_t(at("Caf")), 10), "Caf\x8E cr\x8Fme");
  bool missing = false;
  for (auto& p : host().problemReports()) missing |= p.kind == 1000 && p.text1 == "Nonesuch Sans";
  EXPECT_TRUE(missing);
  std::string dump = DumpStory(*box_);
  const std::string expected = std::string(RTF_FIXTURES) + "/styled.dump.json";
  // With RTF_WRITE_DUMPS set, the expected file is replaced by this run's dump. The temporary
  // stream closes at the end of the statement, so the comparison below reads the new file and
  // agrees; look over the changed dump before keeping it.
  if (getenv("RTF_WRITE_DUMPS")) std::ofstream(expected) << dump;
  EXPECT_EQ(CompareDumps(ReadFile(expected), dump), std::vector<std::string>{});
}

// The text checks come ahead of the dump comparison and print the whole story on failure, which
// shows a lost destination more plainly than a list of differences.
TEST_F(RtfImport, LibreOfficeDestinations) {
  const std::string path = std::string(RTF_FIXTURES) + "/destinations.rtf";
  ImportResult r = import(ReadFile(path), 1);
  ASSERT_EQ(r.result, 0);
  std::string t = text();
  EXPECT_NE(t.find("Header: Page top"), std::string::npos) << t;
  EXPECT_NE(t.find("A note."), std::string::npos) << t;
  EXPECT_NE(t.find("a link"), std::string::npos) << t;
  EXPECT_NE(t.find("Bookmark start: intro"), std::string::npos) << t;
  std::string dump = DumpStory(*box_);
  const std::string expected = std::string(RTF_FIXTURES) + "/destinations.dump.json";
  if (getenv("RTF_WRITE_DUMPS")) std::ofstream(expected) << dump;
  EXPECT_EQ(CompareDumps(ReadFile(expected), dump), std::vector<std::string>{});
}

// Every prefix of the fixtures, and the fixtures with bytes changed, import
// to an end (a bounded sweep).
TEST_F(RtfImport, PrefixesAndChangedBytes) {
  for (const char* name : {"styled.rtf", "destinations.rtf", "../corpus/bin.rtf", "../corpus/word-932.rtf",
                           "../corpus/word-stylesheet.rtf", "../corpus/fcharset-fonts.rtf"}) {
    SCOPED_TRACE(name);
    const std::string rtf = ReadFile(std::string(RTF_FIXTURES) + "/" + name);
    // A step of 97 bytes samples the cut points to keep the run short; the first prefix is the
    // empty file.
    for (size_t n = 0; n < rtf.size(); n += 97) {
      newBox();
      import(rtf.substr(0, n), 1);
    }
    // A fixed seed makes the same changes on each run, so a failure can be repeated. It is set
    // anew for each fixture and carries on through the 40 variants.
    uint32_t seed = 12345;
    for (int k = 0; k < 40; ++k) {
      std::string bad = rtf;
      for (int j = 0; j < 8; ++j) {
        seed = seed * 1103515245 + 12345;
        // One value supplies both the place, from its upper 24 bits modulo the size, and the new
        // byte, from its top 8. The fixture must not be empty.
        bad[(seed >> 8) % bad.size()] = char(seed >> 24);
      }
      newBox();
      import(bad, 1);
    }
  }
}

}  // namespace
}  // namespace vfhost

namespace vfhost {
namespace {

// Does not load the filter in SetUp, so that a test can first change how the host answers its
// registrations.
class RtfShell : public HostTest {};

bool Has(Plugin* p, int32_t code) {
  for (auto& r : p->registrations)
    if (r.code == code) return true;
  return false;
}

TEST_F(RtfShell, ARefusedImportTypeRegistersNoImportSteps) {
  // Must come before the load, because the filter registers its import type while it is being set
  // up.
  filters().refuseImport.insert(FourCC("RTF "));
  ASSERT_TRUE(load("rtffilter").setUp());
  Plugin* p = host().plugin("rtffilter");
  EXPECT_FALSE(Has(p, 98));
  // Codes from 10000 up are the private ones for the import steps; with the type refused, none may
  // be registered, while the shared callbacks stay.
  for (auto& r : p->registrations) EXPECT_LT(r.code, 10000) << "no private code";
  for (int32_t c : {19, 20, 21, 6}) EXPECT_TRUE(Has(p, c)) << c;
}

TEST_F(RtfShell, RecognitionAndTexts) {
  ASSERT_TRUE(load("rtffilter").setUp());
  model().makeCurrent(&model().newLayout(model().newProject("Book"), "Layout 1"), nullptr);
  struct Case {
    std::string contents;
    int32_t result;
    uint8_t canread;
  };
  // Recognition needs the five bytes "{\rtf". Four bytes are too few and give eofErr; "{\rtx1" is
  // long enough but differs, which is no error, only a file that cannot be read.
  const Case cases[] = {{"{\\rtf1 x}", 0, 1}, {"{\\rtf", 0, 1}, {"{\\rt", eofErr, 0}, {"{\\rtx1", 0, 0}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    std::string path = disk() + "/Documents/r" + std::to_string(k++);
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    FSpCreate(&spec, FourCC("ttxt"), FourCC("RTF "), 0);
    int16_t ref = 0;
    FSpOpenDF(&spec, fsRdWrPerm, &ref);
    int32_t n = int32_t(c.contents.size());
    FSWrite(ref, &n, c.contents.data());
    // Writing leaves the file mark at the end, and the callback gets the open file, so the mark
    // goes back to the start first.
    SetFPos(ref, fsFromStart, 0);
    unsigned char name[256] = {};
    adcanreadrec r{};
    r.header.code = 98;
    r.filetype = FourCC("RTF ");
    r.fileref = ref;
    r.filtername = name;
    EXPECT_EQ(fire(98, &r), c.result);
    EXPECT_EQ(r.canread, c.canread);
    if (c.canread) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Rich Text Format");
      // The filter hands back two private codes in a row, the first to begin an import and the
      // next to read.
      EXPECT_EQ(r.readcode, r.initcode + 1);
    } else {
      // A file that is not recognised must leave the record's code and the name buffer as they
      // were, zero.
      EXPECT_EQ(r.initcode, 0);
      EXPECT_EQ(name[0], 0);
    }
    FSClose(ref);
  }
}

TEST_F(RtfShell, LanguageRegistersTheMessages) {
  ASSERT_TRUE(load("rtffilter").setUp());
  adsetlanguagerec r{};
  r.header.code = 6;
  // Language 1 is French in the Mac's numbering.
  r.language = 1;
  fire(6, &r);
  std::vector<std::string> texts;
  for (auto& [number, text] : host().errorTexts()) texts.push_back(text);
  ASSERT_EQ(texts.size(), 3u);
  std::string french;
  // The literal is UTF-8 and the registered messages are Mac Roman, so it is converted before
  // comparing.
  ASSERT_TRUE(cl::Utf8ToRoman("Les images des fichiers RTF ne sont pas importées.", french));
  EXPECT_EQ(texts[2], french);
}

}  // namespace
}  // namespace vfhost

namespace vfhost {
namespace {

std::vector<std::string> StyleNames(const Layout& l) {
  std::vector<std::string> out;
  for (auto& s : l.paraStyleSheets) out.emplace_back(reinterpret_cast<const char*>(s.record.head.name));
  return out;
}

// Kind 107 reports carry the packed number: 3 * 65536 + 529 for \cf3, and -65008 = -1 * 65536 +
// 528 for a style whose base is not defined.
bool Reported(Host& h, int32_t number) {
  for (auto& p : h.problemReports())
    if (p.kind == 107 && p.number == number) return true;
  return false;
}

TEST_F(RtfImport, ControlWords) {
  struct Case {
    const char* what;
    std::string body;  // after "{\rtf1"
    std::string text;
    std::function<void(RtfImport&)> check;
  };
  // Lengths are in twips, 20 to the point. \sl480 is 24 points, and less 14.4, which is 120% of
  // 12, leaves 9.6 as incremental leading; \sl240 falls below 14.4 and becomes automatic.
  const Case cases[] = {
      {"exact leading", "\\sl-360 x", "x\r", [](RtfImport& t) {
         EXPECT_EQ(t.paraAt(0).leading, 18 << 16);
         EXPECT_EQ(t.paraAt(0).paraflags & 0x20, 0);
       }},
      {"automatic leading", "\\sl1000 x", "x\r", [](RtfImport& t) { EXPECT_EQ(t.paraAt(0).leading, 0); }},
      {"automatic at 12 points", "\\sl240 x", "x\r", [](RtfImport& t) { EXPECT_EQ(t.paraAt(0).leading, 0); }},
      {"incremental at 12 points", "\\sl480 x", "x\r", [](RtfImport& t) {
         EXPECT_EQ(t.paraAt(0).leading, 629146);  // 9.6 points
         EXPECT_EQ(t.paraAt(0).paraflags & 0x20, 0x20);
       }},
      {"indents", "\\li-100\\fi200 x", "x\r", [](RtfImport& t) {
         EXPECT_EQ(t.paraAt(0).leftindent, 0);
         EXPECT_EQ(t.paraAt(0).firstindent, 10 << 16);
       }},
      {"a non-breaking blank", "a\\~b", "a b\r", [](RtfImport& t) {
         // The non-breaking blank is an ordinary blank in the text and differs only by this bit in
         // its face.
         EXPECT_EQ(t.charsAt(1).face, 0x80);
         EXPECT_EQ(t.charsAt(2).face, 0);
       }},
      {"a language", "\\lang1031 x", "x\r", [](RtfImport& t) { EXPECT_EQ(t.charsAt(0).region, 3); }},
      {"an unbraced font table", "{\\fonttbl\\f0\\froman Times;\\f1\\fswiss Helvetica;}\\f1 x", "x\r",
       [](RtfImport& t) {
         int16_t helvetica = 0;
         GetFNum(reinterpret_cast<const unsigned char*>("\x09Helvetica"), &helvetica);
         EXPECT_EQ(t.charsAt(0).font, helvetica);
       }},
      {"a Mac hex escape", "\\mac \\'e9abc", "\xE9" "abc\r", nullptr},
      {"a colour near red", "{\\colortbl;\\red255\\green0\\blue0;}\\cf1 x", "x\r", [](RtfImport& t) {
         EXPECT_EQ(t.layout_->colors[size_t(t.charsAt(0).color)].name, "Red");
       }},
      {"a colour added", "{\\colortbl;\\red18\\green0\\blue0;}\\cf1 x", "x\r", [](RtfImport& t) {
         // The name holds the components in hexadecimal: 18 is 12.
         EXPECT_EQ(t.layout_->colors[size_t(t.charsAt(0).color)].name, "RTF R(12)G(0)B(0)");
       }},
      {"an undefined colour ends its group", "{\\cf3 x}y", "xy\r", [](RtfImport&) { EXPECT_TRUE(Reported(host(), 3 * 65536 + 529)); }},
      {"tab stops in order", "\\tqdec\\tldot\\tx1440\\tx720 x", "x\r", [](RtfImport& t) {
         const paraattrib& p = t.paraAt(0);
         ASSERT_GE(p.tabindex, 0);
         auto& stops = t.layout_->tabSpecs[size_t(p.tabindex)];
         ASSERT_EQ(stops.size(), 2u);
         // The stops are sorted by position, so \tx720 comes first although written last. \tqdec
         // and \tldot apply to the next \tx alone, which leaves this one plain and gives \tx1440
         // the decimal kind and the dots.
         EXPECT_EQ(stops[0].position, 36 << 16);
         EXPECT_EQ(stops[0].kind, 0);
         EXPECT_EQ(stops[1].kind, 3);
         EXPECT_EQ(stops[1].alignchar, 1);
         EXPECT_EQ(stops[1].fill >> 8, '.');
       }},
      {"a style stays after its group, the attributes return",
       "{\\stylesheet{\\s2\\b Two;}}{\\s2 text}\\par x", "text\rx\r", [](RtfImport& t) {
         EXPECT_EQ(t.charsAt(0).face, 1);
         EXPECT_EQ(t.charsAt(5).face, 0);
         EXPECT_EQ(t.layout_->paraStyles[size_t(t.box_->story->paraRuns.back().first)] >= 0, true);
       }},
      {"same names, different formatting", "{\\stylesheet{\\s1\\b Name;}{\\s2\\i Name;}{\\s3 ;}}x", "x\r",
       [](RtfImport& t) {
         auto names = StyleNames(*t.layout_);
         EXPECT_NE(std::find(names.begin(), names.end(), "Name"), names.end());
         // A second style with a name already taken but other formatting gets a star in front, so
         // neither replaces the other.
         EXPECT_NE(std::find(names.begin(), names.end(), "*Name"), names.end());
         EXPECT_NE(std::find(names.begin(), names.end(), "Unnamed style"), names.end());
       }},
      {"based on a later style, and on none", "{\\stylesheet{\\s1\\sbasedon2 Later;}{\\s2 Base;}{\\s3\\sbasedon9 Lost;}}x",
       "x\r", [](RtfImport& t) {
         auto names = StyleNames(*t.layout_);
         EXPECT_NE(std::find(names.begin(), names.end(), "Later"), names.end());
         // A base may be defined later in the sheet, but a style whose base never appears is
         // dropped and reported.
         EXPECT_EQ(std::find(names.begin(), names.end(), "Lost"), names.end());
         EXPECT_TRUE(Reported(host(), -65008));
       }},
  };
  // Bodies get a blank after "{\rtf1", except those starting with \mac, which follow the header
  // word directly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    newBox();
    import("{\\rtf1" + std::string(c.body[0] == '\\' && c.body.rfind("\\mac", 0) == 0 ? "" : " ") + c.body + "}", 1);
    EXPECT_EQ(text(), c.text);
    // A case without a check holds an empty function, and calling that would throw.
    if (c.check) c.check(*this);
  }
}

}  // namespace
}  // namespace vfhost
