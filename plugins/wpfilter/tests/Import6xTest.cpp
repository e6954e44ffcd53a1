// 6.x documents written by fixtures/make-fixtures, read by libwpd's
// wpd2text as the reference text and imported through the filter: the
// story, and the chunks the read step hands back with their attributes.
#include <iconv.h>

#include <cstdio>
#include <random>
#include <string>
#include <sys/wait.h>

#include "WpImportKit.h"

namespace vfhost {
namespace {

// wpd2text's UTF-8 in Mac Roman, its line ends as returns.
std::string Reference(const std::string& name) {
  std::string out;
  if (FILE* p = popen(("wpd2text '" + Fixture(name) + "'").c_str(), "r")) {
    char b[512];
    for (size_t n; (n = fread(b, 1, sizeof b, p)) > 0;) out.append(b, n);
    pclose(p);
  }
  iconv_t cd = iconv_open("MACINTOSH", "UTF-8");
  std::string mac(out.size(), '\0');
  char* in = out.data();
  char* to = mac.data();
  size_t inLeft = out.size(), outLeft = mac.size();
  iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  mac.resize(mac.size() - outLeft);
  for (char& c : mac)
    if (c == '\n') c = '\r';
  return mac;
}

using Wp6Import = WpImport;

TEST_F(Wp6Import, StoriesMatchWpd2text) {
  for (const char* name :
       {"plain300.wpd", "attrs.wpd", "specials.wpd", "undo.wpd", "tabs.wpd", "fonts.wpd", "styles.wpd", "kern.wpd"}) {
    SCOPED_TRACE(name);
    std::string want = Reference(name);
    ASSERT_FALSE(want.empty());
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    ImportResult r = import(name);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.filterName, "WordPerfect 6.0");
    EXPECT_EQ(story(), want);
  }
}

TEST_F(Wp6Import, PlainTextComesIn256AndTheRest) {
  auto cs = chunksOf("plain300.wpd");
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].text.size(), 256u);
  EXPECT_EQ(cs[1].text.size(), 45u);  // 44 and the return
  EXPECT_EQ(std::memcmp(&cs[0].t, &cs[1].t, sizeof(txtattrib)), 0);
  EXPECT_EQ(cs[0].t.font, 20);  // Times, the initial font
  EXPECT_EQ(cs[0].t.size, 12 << 16);
}

TEST_F(Wp6Import, AttributeChangesEndTheChunk) {
  auto cs = chunksOf("attrs.wpd");
  struct Want {
    const char* text;
    uint16_t face;
    int16_t font;
    Fixed size;
  };
  const Want want[] = {
      {"A", 0, 20, 12 << 16},           {"bold", 1, 20, 12 << 16},  {"still", 1, 22, 12 << 16},
      {"plain\r", 0, 22, 12 << 16},     {"x", 0, 22, 12 << 16},     {"sup", 0x20, 22, Fixed(12 * 0x9999)},
      {"back", 0, 22, 12 << 16},        {"end\r", 0, 20, 12 << 16},
  };
  ASSERT_EQ(cs.size(), std::size(want)) << Joined(cs);
  for (size_t i = 0; i < cs.size(); ++i) {
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(cs[i].text, want[i].text);
    EXPECT_EQ(cs[i].t.face, want[i].face);
    EXPECT_EQ(cs[i].t.font, want[i].font);
    EXPECT_EQ(cs[i].t.size, want[i].size);
  }
}

// Bold that no attribute set (here the document's default character style)
// goes with a font change.
TEST_F(Wp6Import, FontChangeClearsBoldNotSetByAnAttribute) {
  layout_->charStyleSheets[0].attributes.face = 1;
  auto cs = chunksOf("fonts.wpd");
  ASSERT_EQ(cs.size(), 2u) << Joined(cs);
  EXPECT_EQ(cs[0].text, "ny");
  EXPECT_EQ(cs[0].t.face, 1);
  EXPECT_EQ(cs[1].text, "five\r");
  EXPECT_EQ(cs[1].t.face, 0);
}

TEST_F(Wp6Import, SpecialCodesGoThroughTheTables) {
  auto cs = chunksOf("specials.wpd");
  std::string s = Joined(cs);
  // 0x01..0x20 in Windows 1252, then through 'CONV' 1.
  const uint8_t cp1252[32] = {0xE5, 0xC5, 0xE6, 0xC6, 0xE4, 0xC4, 0xE1, 0xE0, 0xE2, 0xE3, 0xC3,
                              0xE7, 0xC7, 0xEB, 0xE9, 0xC9, 0xE8, 0xEA, 0xED, 0xF1, 0xD1, 0xF8,
                              0xD8, 0xF5, 0xD5, 0xF6, 0xD6, 0xFC, 0xDC, 0xFA, 0xF9, 0xDF};
  iconv_t cd = iconv_open("MACINTOSH", "CP1252");
  std::string want;
  for (uint8_t c : cp1252) {
    char in[1] = {char(c)}, out[4];
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = 4;
    iconv(cd, &ip, &il, &op, &ol);
    want.append(out, size_t(4 - ol));
  }
  iconv_close(cd);
  ASSERT_EQ(want.size(), 32u);
  EXPECT_EQ(s.substr(0, 32), want);
  EXPECT_EQ(uint8_t(s[31]), 0xA7) << "0x20 is sharp s";
  EXPECT_EQ(s[32], ' ') << "0x80 is the space";
  EXPECT_EQ(s.substr(33), "\x87\xD5\xB1\r");  // á, ’, ± in Mac Roman
}

TEST_F(Wp6Import, UndoRegionIsLeftOut) { EXPECT_EQ(Joined(chunksOf("undo.wpd")), "keepagain\r"); }

TEST_F(Wp6Import, HiddenTextKeepsFunctionSpacesReturnsAndTabs) {
  // libwpd shows hidden text; the filter drops its plain characters.
  ASSERT_EQ(Reference("hidden.wpd"), "seensecret x\ty\rafter\r");
  EXPECT_EQ(Joined(chunksOf("hidden.wpd")), "seen \t\rafter\r");
}

TEST_F(Wp6Import, TabSetWithRepeatedEntries) {
  auto cs = chunksOf("tabs.wpd");
  ASSERT_FALSE(cs.empty());
  const Fixed at[] = {72 << 16, 108 << 16, 144 << 16, 180 << 16};
  ASSERT_EQ(cs[0].tabs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cs[0].tabs[i].position, at[i]);
    EXPECT_EQ(cs[0].tabs[i].kind, 0);
    EXPECT_EQ(cs[0].tabs[i].fill, 0);
  }
  EXPECT_EQ(Joined(cs), "a\tb\r");
}

// Each paragraph's tab set replaces the one before; every list the import
// made goes when it ends (the leak check at the end of the test sees one
// that does not).
TEST_F(Wp6Import, EachTabSetReplacesTheOneBefore) {
  auto cs = chunksOf("tabsets.wpd");
  ASSERT_EQ(cs.size(), 5u);
  for (size_t k = 0; k < cs.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(cs[k].text, "a\tb\r");
    ASSERT_EQ(cs[k].tabs.size(), 1u);
    EXPECT_EQ(cs[k].tabs[0].position, Fixed((1200 + 100 * int64_t(k)) * 72 * 65536 / 1200));  // 1200 units an inch
  }
  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  EXPECT_EQ(import("tabsets.wpd").result, 0);
  EXPECT_EQ(story(), Reference("tabsets.wpd"));
}

TEST_F(Wp6Import, FontNamesAreShortenedAtMostThreeTimes) {
  auto cs = chunksOf("fonts.wpd");
  ASSERT_EQ(cs.size(), 2u);
  EXPECT_EQ(cs[0].t.font, 2) << "New York Bold Italic is New York";
  EXPECT_EQ(cs[0].t.size, 24 << 16);
  EXPECT_EQ(cs[1].t.font, -2) << "Times A B C D is never tried as Times";
  EXPECT_TRUE(model().missingFontReports.size() == 1);
}

TEST_F(Wp6Import, NotesFollowTheTextAfterOneReturn) {
  auto cs = chunksOf("notes.wpd");
  std::string body = "Body text\r";
  std::string note1;
  for (int i = 0; i < 3000; ++i) note1 += char('a' + i % 26);
  note1 += '\r';
  EXPECT_EQ(Joined(cs), body + "\r" + note1 + "second note\r");
  // The text's chunks, then the return alone.
  size_t at = 0, i = 0;
  for (; i < cs.size() && at < body.size(); ++i) at += cs[i].text.size();
  ASSERT_LT(i, cs.size());
  EXPECT_EQ(cs[i].text, "\r");
}

// A note met again (its own text refers to it, or two notes refer to each
// other) is read once, and the import ends; a note met in a note's text
// follows after one return, as the text's notes do.
TEST_F(Wp6Import, ANoteIsReadOnceWhateverRefersToIt) {
  EXPECT_EQ(Joined(chunksOf("selfnote.wpd")), "Body and\r\rsee again\rone\r\rtwo\r");
}

// The kerned character comes alone, with kern 10 x (20 x 36 / 12) limited
// to 500; a font without width information kerns and tracks nothing.
TEST_F(Wp6Import, KerningTakesThreeSteps) {
  txtattrib times{};
  times.font = 20;
  times.size = 12 << 16;
  EXPECT_EQ(get_em_size(times), 12 << 16);
  times.font = 3;
  EXPECT_EQ(get_em_size(times), 0) << "Geneva has no widths";
  times.font = 999;
  EXPECT_EQ(get_em_size(times), 0) << "no family record";
  auto cs = chunksOf("kern.wpd");
  ASSERT_EQ(Reference("kern.wpd"), "ABCD\r");
  ASSERT_EQ(cs.size(), 4u) << Joined(cs);
  EXPECT_EQ(cs[0].text, "A");
  EXPECT_EQ(cs[0].t.kern, 0);
  EXPECT_EQ(cs[1].text, "B");
  EXPECT_EQ(cs[1].t.kern, 500 << 16);
  EXPECT_EQ(cs[2].text, "C");
  EXPECT_EQ(cs[2].t.kern, 0);
  EXPECT_EQ(cs[3].text, "D\r");
  EXPECT_EQ(cs[3].t.font, 3);
  EXPECT_EQ(cs[3].t.track, 0);
}

// Every prefix of each fixture, and each with bytes changed, imports to an
// end (ASan watches the reads).
TEST_F(Wp6Import, DamagedDocumentsEndCleanly) {
  std::mt19937 random(7);
  // Damaged styles meet the ones imported before: keep or duplicate in turn.
  for (int k = 0; k < 20000; ++k) host().alertAnswers().push_back(1 + k % 2);
  for (const char* name : {"attrs.wpd", "specials.wpd", "undo.wpd", "hidden.wpd", "tabs.wpd", "fonts.wpd", "notes.wpd",
                           "styles.wpd", "kern.wpd"}) {
    SCOPED_TRACE(name);
    std::string bytes = Slurp(Fixture(name));
    for (int32_t flags : {0, 1}) {
      for (size_t n = 0; n < bytes.size(); n += bytes.size() > 600 ? 37 : 3) chunks(bytes.substr(0, n), flags);
      for (int k = 0; k < 40; ++k) {
        std::string b = bytes;
        for (int j = 0; j < 4; ++j) b[random() % b.size()] = char(random());
        chunks(b, flags);
      }
    }
  }
}


// The program imports a document of many tab sets with no leak report.
TEST(WpProgram, ImportsTabSetsWithoutALeak) {
  const std::string dump = ::testing::TempDir() + "/wp-program.json";
  std::string out;
  FILE* p = ::popen((std::string(VFHOST_PROGRAM) + " import '" + Fixture("tabsets.wpd") + "' --dump '" + dump +
                     "' --plugin wpfilter 2>&1").c_str(), "r");
  ASSERT_TRUE(p);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
}

}  // namespace
}  // namespace vfhost
