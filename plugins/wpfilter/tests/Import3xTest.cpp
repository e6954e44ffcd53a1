// 3.x documents written by fixtures/make-fixtures, imported through the
// filter. No packaged tool reads WordPerfect 3.x, so the expectations are
// the format's own: chunks, attributes, styles and notes.
#include <random>

#include "WpImportKit.h"

namespace vfhost {
namespace {

class Wp3Import : public WpImport {
 protected:
  // The host's attributes at the start: Geneva 12 with a kern of 3 points.
  static txtattrib Start() {
    txtattrib t{};
    t.font = 3;
    t.size = 12 << 16;
    t.kern = 3 << 16;
    return t;
  }
  std::vector<Chunk> read(const std::string& fixture, int32_t flags = 0) {
    return chunks(Slurp(Fixture(fixture)), flags, Start());
  }
  size_t lookups(size_t since) {
    size_t n = 0;
    for (const std::string& s : log().names(since)) n += s == "adfont 775";
    return n;
  }
  int paraStyle(const std::string& name) {
    for (size_t i = 0; i < layout_->paraStyleSheets.size(); ++i) {
      const auto& h = layout_->paraStyleSheets[i].record.head;
      if (std::string(reinterpret_cast<const char*>(h.name)) == name) return int(i);
    }
    return -1;
  }
};

TEST_F(Wp3Import, TheTextAndItsClosingReturnComeInChunksOf256) {
  auto cs = read("plain3.wp");
  ASSERT_EQ(cs.size(), 3u) << Joined(cs);
  EXPECT_EQ(cs[0].text.size(), 256u);
  EXPECT_EQ(cs[1].text.size(), 45u);  // 44 and the document's return
  EXPECT_EQ(cs[2].text, "\r");        // then the stretch's own return, then 0
  EXPECT_EQ(cs[0].t.font, 3) << "the host's attributes stay";
}

// One font name used twice gives one list entry and one lookup; a name
// known by a shorter form takes two.
TEST_F(Wp3Import, AttributesFontsAndSizes) {
  const size_t mark = log().mark();
  auto cs = read("attrs3.wp");
  EXPECT_EQ(lookups(mark), 3u);
  struct Want {
    const char* text;
    uint16_t face;
    int16_t font;
    Fixed size;
  };
  const Want want[] = {
      {"ab", 0, 20, 12 << 16},
      {"bold", 1, 20, 12 << 16},  // a font change keeps bold set by an attribute
      {"x", 1, 20, 12 << 16},
      {"s", 0, 20, 10 << 16},
      {"large", 0, 20, 12 << 16},  // size 15 at 10 points: 10 x 1.2, whole points
      {"n", 0, 20, 10 << 16},
      {"sup", 0x20, 20, 9 << 16},  // superscript at 12 points: 0.75
      {"m", 0, 20, 12 << 16},
      {"wu", 0x1000, 20, 12 << 16},  // spaces not underlined: word underline
      {"end\r", 0, 2, 12 << 16},     // "New York Bold" is New York
      {"\r", 0, 2, 12 << 16},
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

// Indents end with their paragraph; tab positions count from the left
// margin (an inch) unless the set says otherwise; repeated entries follow
// the tab before them.
TEST_F(Wp3Import, IndentsTabsAndAlignment) {
  auto cs = read("layout3.wp");
  ASSERT_EQ(cs.size(), 5u) << Joined(cs);
  EXPECT_EQ(cs[0].text, "ind\r");
  EXPECT_EQ(cs[0].p.leftindent, 36 << 16);
  EXPECT_EQ(cs[0].p.rightindent, 36 << 16);
  EXPECT_EQ(cs[1].text, "next\r");
  EXPECT_EQ(cs[1].p.leftindent, 0);
  EXPECT_EQ(cs[1].p.rightindent, 0);
  EXPECT_EQ(cs[2].text, "step\r");
  EXPECT_EQ(cs[2].p.leftindent, 72 << 16) << "one step: the first tab";
  ASSERT_EQ(cs[2].tabs.size(), 4u);
  const Fixed at[] = {72 << 16, 144 << 16, 180 << 16, 216 << 16};
  const uint8_t kind[] = {0, 1, 1, 1};
  const uint16_t fill[] = {0, 0x2E20, 0x2E20, 0x2E20};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cs[2].tabs[i].position, at[i]);
    EXPECT_EQ(cs[2].tabs[i].kind, kind[i]);
    EXPECT_EQ(cs[2].tabs[i].fill, fill[i]);
  }
  EXPECT_EQ(cs[3].text, "mid\r");
  EXPECT_EQ(cs[3].p.align, 1);
  EXPECT_EQ(cs[3].p.leftindent, 0);
}

// Each note follows the text and ends with its own return; a note longer
// than a block is read to its end.
TEST_F(Wp3Import, NotesFollowTheTextEachEndingWithOneReturn) {
  auto cs = read("notes3.wp");
  std::string longNote;
  for (int i = 0; i < 3000; ++i) longNote += char('a' + i % 26);
  EXPECT_EQ(Joined(cs), "Bodymore\r\rNote one\r" + longNote + "\r");
  ASSERT_GE(cs.size(), 4u);
  EXPECT_EQ(cs[0].text, "Body");
  EXPECT_EQ(cs[2].text, "\r");
}

TEST_F(Wp3Import, LiteralTextThatDoesNotFitOpensTheNextChunk) {
  auto cs = read("literal3.wp");
  ASSERT_GE(cs.size(), 2u);
  EXPECT_EQ(cs[0].text, std::string(250, 'x'));
  EXPECT_EQ(cs[1].text, std::string(20, 'L') + "tail\r");
}

// The kerned character comes alone with 10 x (20 x 36 / 12) limited to 500;
// a font without width information keeps the kern it had.
TEST_F(Wp3Import, KerningTakesThreeStepsAndKeepsTheKernWithoutAnEm) {
  auto cs = read("kern3.wp");
  struct Want {
    const char* text;
    Fixed kern;
  } const want[] = {{"A", 3 << 16}, {"B", 500 << 16}, {"CD", 3 << 16}, {"E", 3 << 16}, {"F\r", 3 << 16}, {"\r", 3 << 16}};
  ASSERT_EQ(cs.size(), std::size(want)) << Joined(cs);
  for (size_t i = 0; i < cs.size(); ++i) {
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(cs[i].text, want[i].text);
    EXPECT_EQ(cs[i].t.kern, want[i].kern);
  }
  EXPECT_EQ(cs[3].t.font, 3);
}

// Styles of the resource map: "{WP}" names and resources not marked for
// import stay out; a second import of the same styles adds nothing.
TEST_F(Wp3Import, StylesComeFromTheResourceMap) {
  const size_t before = layout_->paraStyleSheets.size();
  auto cs = read("styles3.wp", 1);
  const int heading = paraStyle("Heading"), tabbed = paraStyle("Tabbed");
  ASSERT_GE(heading, 0);
  ASSERT_GE(tabbed, 0);
  EXPECT_EQ(paraStyle("{WP}Internal"), -1);
  EXPECT_EQ(paraStyle("Skipped"), -1);
  EXPECT_EQ(layout_->paraStyleSheets.size(), before + 2);
  const ParaStyleSheet& h = layout_->paraStyleSheets[size_t(heading)];
  EXPECT_EQ(h.record.attributes.face, 1);
  EXPECT_EQ(h.record.paragraph.align, 1);
  EXPECT_EQ(h.record.charstyle, -2);
  const ParaStyleSheet& t = layout_->paraStyleSheets[size_t(tabbed)];
  ASSERT_EQ(t.tabs.size(), 1u);
  EXPECT_EQ(t.tabs[0].position, 108 << 16) << "taken as it is";
  ASSERT_EQ(cs.size(), 4u) << Joined(cs);
  EXPECT_EQ(cs[0].text, "Title\r");
  EXPECT_EQ(cs[0].t.face, 1);
  EXPECT_EQ(cs[0].p.align, 1);
  EXPECT_EQ(cs[1].text, "body\r");
  EXPECT_EQ(cs[1].p.align, 0) << "style off: the paragraph of style 0";
  EXPECT_TRUE(cs[0].tabs.empty()) << "a style's tabs stay with the style";
  // Again: the same names with the same definitions.
  read("styles3.wp", 1);
  EXPECT_EQ(layout_->paraStyleSheets.size(), before + 2);
}

TEST_F(Wp3Import, TheResourceAreaIsReadOnlyForStyles) {
  const size_t before = layout_->paraStyleSheets.size();
  EXPECT_EQ(Joined(read("nostyl3.wp", 1)), "text\r\r") << "no 'Styl': no styles, still read";
  EXPECT_EQ(layout_->paraStyleSheets.size(), before);
  EXPECT_TRUE(read("badres3.wp", 1).empty()) << "a map past the file refuses the document";
  EXPECT_EQ(Joined(read("badres3.wp", 0)), "text\r\r");
  // Offsets past the map and a length past the file are passed over.
  EXPECT_EQ(Joined(read("hostile3.wp", 1)), "ok\r\r");
  EXPECT_GE(paraStyle("Good"), 0);
  EXPECT_EQ(paraStyle("Huge"), -1);
  EXPECT_EQ(paraStyle("Far"), -1);
}

TEST_F(Wp3Import, StoriesThroughTheHost) {
  ImportResult r = import("attrs3.wp");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(story(), "abboldxslargensupmwuend\r\r");
}

// Found by fuzzing: indents and tab positions whose sums pass the 32-bit
// range refuse the file ("the WordPerfect filter cannot read this file")
// where they stand.
TEST_F(Wp3Import, MeasurementsPastAnyPageRefuseTheFile) {
  for (const char* name : {"indents3.wp", "tabs3.wp"}) {
    SCOPED_TRACE(name);
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    ImportResult r = import(name);
    EXPECT_EQ(r.result, kWpCantRead);
    EXPECT_EQ(story().find("far"), std::string::npos);
  }
  // A sound file reads after them.
  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  EXPECT_EQ(import("attrs3.wp").result, 0);
  EXPECT_EQ(story(), "abboldxslargensupmwuend\r\r");
}

// Every prefix of each fixture, and each with bytes changed, imports to an
// end (ASan watches the reads).
TEST_F(Wp3Import, DamagedDocumentsEndCleanly) {
  std::mt19937 random(3);
  for (int k = 0; k < 20000; ++k) host().alertAnswers().push_back(1 + k % 2);
  for (const char* name : {"plain3.wp", "attrs3.wp", "layout3.wp", "notes3.wp", "literal3.wp", "kern3.wp",
                           "styles3.wp", "hostile3.wp"}) {
    SCOPED_TRACE(name);
    std::string bytes = Slurp(Fixture(name));
    for (int32_t flags : {0, 1}) {
      for (size_t n = 0; n < bytes.size(); n += bytes.size() > 600 ? 37 : 3) chunks(bytes.substr(0, n), flags);
      for (int k = 0; k < 40; ++k) {
        std::string b = bytes;
        for (int j = 0; j < 4; ++j) b[16 + random() % (b.size() - 16)] = char(random());
        chunks(b, flags);
      }
    }
  }
}

}  // namespace
}  // namespace vfhost
