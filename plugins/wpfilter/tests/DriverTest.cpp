// The import steps in vfhost: the interpreter chosen by the version word,
// the password refusal, the index, the indents and the end step.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "vfhost/HostTest.h"
#include "wpfilter/Import.h"
#include "wpfilter/Shell.h"

// Builds small WordPerfect files byte by byte and runs the filter on them, either as a whole
// import through the host or by calling single steps directly. The fixture links the plug-in, runs
// its setup and makes a text box current, so imported text would show up in story(). The steps
// share their state in the filter's globals; tests that call a step directly therefore set the
// globals it depends on first, and where a loop repeats the calls it resets them or ends the
// import on each pass.
extern "C" int32_t ADActivateCallback(void* record);

namespace vfhost {
namespace {

void LE16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
void LE32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// A header with the version word (first byte high), the document area at
// 30 and the encryption word.
std::string Header(uint16_t version, uint16_t encryption = 0) {
  // The explicit length 4 belongs to the signature alone; with the 26 zeros the header is 30
  // bytes, so the document area begins just where the file ends. The version is stored high byte
  // first, 0x0201 as 02 01, unlike the other words, which are low byte first.
  std::string h("\xFFWPC", 4);
  h += std::string(26, '\0');
  LE32(h, 4, 30);
  h[8] = 1;
  h[9] = 10;
  h[10] = char(version >> 8);
  h[11] = char(version & 0xFF);
  LE16(h, 12, encryption);
  return h;
}

class WpDriver : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.resourceFile = WPFILTER_RSRC;
    // Add-hooks runs before setup here, so the private callback codes are already reserved when
    // setup offers the import.
    o.addHooksFirst = true;
    ASSERT_TRUE(link("wpfilter", ADActivateCallback, o).setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  // Writes the contents under a new numbered name with the given file type, which the host has to
  // go by since the name has no suffix. The file is closed again before its path is returned.
  std::string file(const std::string& contents, OSType type) {
    std::string path = disk() + "/Documents/f" + std::to_string(n_++);
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    FSpCreate(&spec, FourCC("WPC2"), type, 0);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    int32_t n = int32_t(contents.size());
    FSWrite(ref, &n, contents.data());
    FSClose(ref);
    return path;
  }
  // The file stays open for the steps under test; its reference is kept in refs_ so that TearDown
  // closes it even when an assertion ends the test early.
  int16_t open(const std::string& contents) {
    FSSpec spec{};
    cl::SpecFromPosix(file(contents, FourCC(".WP6")), &spec);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    refs_.push_back(ref);
    return ref;
  }
  void TearDown() override {
    // Closed while the host still exists, before the base class takes it down.
    for (int16_t r : refs_) FSClose(r);
    HostTest::TearDown();
  }
  std::string story() const { return std::string(*box_->story->text, size_t(GetHandleSize(box_->story->text))); }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
  int n_ = 0;
  std::vector<int16_t> refs_;
};

TEST_F(WpDriver, VersionWordChoosesTheInterpreter) {
  struct Case {
    OSType type;
    uint16_t version;
    OSType chosen;
    bool accepted;
  };
  // The types x5PW and WPD3 must agree with the version word, while .WP6 and TEXT leave the choice
  // to it: .WP6 with 0x0301 becomes WPD3. A version of 0x0202 is refused, and so is the type RTF
  // even with a version that is otherwise accepted.
  const Case cases[] = {
      {FourCC("x5PW"), 0x0001, FourCC("x5PW"), true},  {FourCC("x5PW"), 0x0201, 0, false},
      {FourCC("WPD3"), 0x0300, FourCC("WPD3"), true},  {FourCC("WPD3"), 0x0001, 0, false},
      {FourCC(".WP6"), 0x0301, FourCC("WPD3"), true},  {FourCC(".WP6"), 0x0000, FourCC("x5PW"), true},
      {FourCC(".WP6"), 0x0201, FourCC(".WP6"), true},  {FourCC("TEXT"), 0x0001, FourCC("x5PW"), true},
      {FourCC("TEXT"), 0x0200, FourCC(".WP6"), true},  {FourCC("TEXT"), 0x0202, 0, false},
      {FourCC("RTF "), 0x0001, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.type));
    std::string h = Header(c.version);
    int16_t ref = open(h);
    // Both globals outlive a call, so a value left by the case before could pass for this one's
    // result.
    gftype = 0;
    fserr = 0;
    int32_t n = initimport(int16_t(c.version), ref, c.type);
    if (!c.accepted) {
      EXPECT_EQ(n, -1);
      EXPECT_EQ(fserr, 69);
      continue;
    }
    EXPECT_EQ(gftype, c.chosen);
    // Only the 5.x document goes on without a prefix.
    EXPECT_EQ(n, c.chosen == FourCC("x5PW") ? int32_t(h.size()) : -1);
    deinitimport(gftype);
  }
}

// Version 0x0001 is shown as "WordPerfect 5.1": the high byte 0 stands for major 5 and the low
// byte is the minor number. The start step succeeds with the 30 bytes of the header, and the
// refusal comes from the one read step.
TEST_F(WpDriver, FiveIsClaimedAndNotRead) {
  ImportResult r = importFile(file(Header(0x0001), FourCC("x5PW")));
  EXPECT_EQ(r.plugin, "wpfilter");
  EXPECT_EQ(r.filterName, "WordPerfect 5.1");
  EXPECT_EQ(r.startCount, 30);
  EXPECT_EQ(r.readSteps, 1);
  EXPECT_EQ(story(), "");
  // The refusal is the filter's own message, registered with the host once.
  ASSERT_GE(r.result, 30000);
  EXPECT_EQ(host().errorTexts()[int16_t(r.result)], "WordPerfect 5.x files are recognised but not read.");
  const size_t registered = host().errorTexts().size();
  // A second 5.x file, this time 5.0 under the 6.x type, must give the same number without adding
  // another text, as the filter keeps the number after the first request.
  EXPECT_EQ(importFile(file(Header(0x0000), FourCC(".WP6"))).result, r.result);
  EXPECT_EQ(host().errorTexts().size(), registered);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives an empty string if the command cannot be started, so a missing tool shows up as a failed
// comparison.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char b[256];
    for (size_t n; (n = fread(b, 1, sizeof b, p)) > 0;) out.append(b, n);
    pclose(p);
  }
  return out;
}

// libwpd reads the fixture's text; the filter recognises it as 5.1 under the
// 6.x type and imports nothing.
TEST_F(WpDriver, FiveFixtureIsRecognisedButNotRead) {
  const std::string fixture = std::string(WP_FIXTURES) + "/five.wp";
  // An independent reader first proves the fixture holds text, so that the empty story further
  // down means a refusal and not an empty document.
  ASSERT_EQ(Output("wpd2text '" + fixture + "'"), "Hello\n");
  ImportResult r = importFile(file(Slurp(fixture), FourCC(".WP6")));
  EXPECT_EQ(r.plugin, "wpfilter");
  EXPECT_EQ(r.filterName, "WordPerfect 5.1");
  EXPECT_EQ(gftype, FourCC("x5PW"));
  EXPECT_EQ(r.result, WpFiveRefusal());
  EXPECT_EQ(host().errorTexts()[int16_t(r.result)], "WordPerfect 5.x files are recognised but not read.");
  EXPECT_EQ(story(), "");
}

// A chunk of length 0 hands back nothing and leaves the indent mode.
TEST_F(WpDriver, EmptyChunkKeepsTheIndentMode) {
  // No start step runs here, so the state it would leave is set by hand; rec.count is 0 from the
  // initialiser.
  gftype = FourCC(".WP6");
  passwordprotected = 0;
  indentflag = 2;
  applyindentNum = 4;
  adreadrec rec{};
  char buf[256];
  txtattrib ta{};
  paraattrib pa{};
  rec.textbuf = buf;
  rec.textattr = &ta;
  rec.paraattr = &pa;
  readstuff_callback(&rec);
  EXPECT_EQ(rec.count, 0);
  EXPECT_EQ(indentflag, 2);
  EXPECT_EQ(applyindentNum, 4);
}

TEST_F(WpDriver, PasswordProtectedIsRefusedAtEveryStep) {
  adsetlanguagerec language{};
  language.header = {ADCB_SETLANGUAGE, 0};
  // The refusal number exists only after this callback has registered the text. Without it
  // currpasserrnum could still be 0 and the comparison below would prove little.
  fire(ADCB_SETLANGUAGE, &language);  // registers the password message
  ImportResult r = importFile(file(Header(0x0001, 0x1234), FourCC("x5PW")));
  ASSERT_NE(currpasserrnum, 0);
  EXPECT_EQ(r.startCount, 0);
  EXPECT_EQ(r.result, currpasserrnum);
  EXPECT_EQ(r.readSteps, 0);
  // The flag is still set after the import, which is what makes the direct calls below answer 69.
  EXPECT_EQ(passwordprotected, 1);
  adreadrec rec{};
  char buf[256];
  txtattrib ta{};
  paraattrib pa{};
  rec.textbuf = buf;
  rec.textattr = &ta;
  rec.paraattr = &pa;
  // Starts at a nonzero count, so that the 0 checked below must come from the step itself.
  rec.count = 5;
  EXPECT_EQ(readstuff_callback(&rec), 69);
  EXPECT_EQ(rec.count, 0);
  EXPECT_EQ(deinittextread_callback(&rec), 69);
  EXPECT_EQ(story(), "");
}

TEST_F(WpDriver, IndexIsReadAndConverted) {
  // The word at 14 gives the index position, and values under 16 mean 16: 0 and 5 are both read at
  // 16, while 40 is taken as it stands.
  for (uint16_t at : {0, 5, 16, 40}) {
    SCOPED_TRACE(at);
    uint16_t where = at < 16 ? 16 : at;
    std::string f = Header(0x0201);
    f.resize(where + 3 * 14, '\0');
    LE16(f, 14, at);
    // Entries are 14 bytes long. Entry 0 carries the number of entries, itself included, so 3
    // leaves two packets, of which the first is filled in. The bytes within each longer value
    // differ, so a wrong byte order would show.
    LE16(f, where + 2, 3);
    f[where + 14 + 1] = 0x55;
    LE16(f, where + 14 + 2, 7);
    LE16(f, where + 14 + 4, 0x0102);
    LE32(f, where + 14 + 6, 0x11223344);
    LE32(f, where + 14 + 10, 0x0A0B0C0D);
    ASSERT_TRUE(init_index_6x(open(f)));
    ASSERT_EQ(WpIndexCount(), 3);
    WpIndexEntry e = WpIndex(1);
    EXPECT_EQ(e.type, 0x55);
    EXPECT_EQ(e.count, 7);
    EXPECT_EQ(e.count2, 0x0102);
    EXPECT_EQ(e.datasize, 0x11223344u);
    EXPECT_EQ(e.dataoffset, 0x0A0B0C0Du);
    deinitimport(FourCC(".WP6"));
  }
  std::string shortIndex = Header(0x0201);
  shortIndex.resize(16 + 14, '\0');
  LE16(shortIndex, 16 + 2, 4);  // four entries announced, one there
  EXPECT_FALSE(init_index_6x(open(shortIndex)));
}

// Mode 1 indents the left side, mode 2 also pulls the first line back by the same amount, mode 3
// indents both sides and leaves the first line alone, and mode 0 clears all three values. Without
// tab stops a level is 36 points, so three levels in mode 1 give 108. In mode 3 the right indent
// of 100 is the box width of 300 less the stop at 200; without both tabs and a box it falls back
// to 36.
TEST_F(WpDriver, IndentModes) {
  struct Case {
    uint8_t flag;
    bool withTabs, withBox;
    Fixed left, first, right;
  };
  // Tabs at 50 and 200 points, a box 300 points wide.
  const Case cases[] = {
      {1, true, false, 50 << 16, 0, 0},         {1, false, false, 3 * (36 << 16), 0, 0},
      {2, true, false, 50 << 16, -(50 << 16), 0}, {2, false, false, 36 << 16, -(36 << 16), 0},
      {3, true, true, 50 << 16, 7 << 16, 100 << 16}, {3, true, false, 36 << 16, 7 << 16, 36 << 16},
      {3, false, true, 36 << 16, 7 << 16, 36 << 16}, {0, true, true, 0, 0, 0},
  };
  box_->frame[0] = 0;
  // The width comes from elements 1 and 3: 320 less 20 is 300 points.
  box_->frame[1] = 20 << 16;
  box_->frame[2] = 400 << 16;
  box_->frame[3] = 320 << 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flag) + (c.withTabs ? " tabs" : "") + (c.withBox ? " box" : ""));
    if (!c.withBox) model().makeCurrent(layout_, nullptr);
    else model().makeCurrent(layout_, box_);
    const tabentry t[2] = {{0, 0, 0, 50 << 16}, {0, 0, 0, 200 << 16}};
    tabs = nullptr;
    oldtabs = nullptr;
    Handle h = nullptr;
    if (c.withTabs) {
      h = NewHandle(sizeof t);
      std::memcpy(*h, t, sizeof t);
      tabs = h;
    }
    indentflag = c.flag;
    applyindentNum = 3;
    para = {};
    // Starting from 7 tells a value that was left alone from one that was set to 0.
    para.leftindent = para.firstindent = para.rightindent = 7 << 16;
    processindent();
    EXPECT_EQ(para.leftindent, c.left);
    EXPECT_EQ(para.firstindent, c.first);
    EXPECT_EQ(para.rightindent, c.right);
    if (h) DisposeHandle(h);
    // The handle has just been disposed of, so the global must not go on pointing at it.
    tabs = nullptr;
  }
}

TEST_F(WpDriver, EndStepReportsMissingFonts) {
  ImportResult r = importFile(file(Header(0x0001), FourCC("x5PW")));
  // An import that misses no font must not report any; only then is the flag raised by hand.
  EXPECT_TRUE(model().missingFontReports.empty());
  missingfont = 1;
  adreadrec rec{};
  // The end step has to report once, clear the flag so that the next import starts without it, and
  // have the layout recalculated.
  EXPECT_EQ(deinittextread_callback(&rec), 0);
  EXPECT_EQ(missingfont, 0);
  EXPECT_EQ(model().missingFontReports.size(), 1u);
  EXPECT_EQ(layout_->recalculations, std::vector<int16_t>{1});
  (void)r;
}

}  // namespace
}  // namespace vfhost
