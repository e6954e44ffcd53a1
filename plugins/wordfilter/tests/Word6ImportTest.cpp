// Word 6/95 documents imported through the host's filter driver: the story
// against antiword and catdoc, chunking, breaks and the character set.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "carbonlite/Files.h"
#include "vfhost/HostTest.h"

namespace vfhost {
namespace {

const std::string kFixtures = WORD_FIXTURES;
// The last paragraph of most fixtures, which keeps the main stream large.
const std::string kFiller =
    "Filler text that keeps the main stream large. Filler text that keeps the main stream large. "
    "Filler text that keeps the main stream large. \r";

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

class Word6Import : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.addHooksFirst = true;
    ASSERT_TRUE(load("wordfilter", o).setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    NewBox();
  }
  void NewBox() {
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  std::string Fixture(const std::string& name) {
    std::string to = disk() + "/Documents/" + name + ".doc";
    if (!std::filesystem::exists(to)) std::filesystem::copy_file(kFixtures + "/" + name + ".doc", to);
    return to;
  }
  // The story's bytes as the host holds them (Mac Roman).
  std::string Text() {
    Handle t = box_->story->text;
    return t ? std::string(*t, size_t(GetHandleSize(t))) : std::string();
  }
  std::string Utf8(const std::string& mac) {
    std::string out;
    for (char c : mac) {
      uint8_t b = uint8_t(c);
      if (b == 0x8E) out += "\xC3\xA9";       // é
      else if (b == 0x8F) out += "\xC3\xA8";  // è
      else out += c;
    }
    return out;
  }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
};

TEST_F(Word6Import, StoriesAsAntiwordAndCatdocReadThem) {
  for (const char* name : {"w6plain", "w6long", "w6accent", "w6header", "w6indents"}) {
    SCOPED_TRACE(name);
    NewBox();
    std::string path = Fixture(name);
    ImportResult r = importFile(path);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.plugin, "wordfilter");
    std::string ours = Squeezed(Utf8(Text()));
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")));
    // catdoc shows the header text as well.
    if (std::string(name) != "w6header") {
      EXPECT_EQ(ours, Squeezed(Output("catdoc -d utf-8 '" + path + "'")));
    }
  }
}

TEST_F(Word6Import, ExactStories) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"w6plain", "The quick brown fox jumps over the lazy dog.\rA second paragraph, bold in the middle.\r" + kFiller},
      // Breaks stay, the non-breaking characters become a space and a
      // hyphen, the field shows its result only.
      {"w6breaks", "abc\fdef\rnon breaking and non-hyphen\rghi\fA field 1 shown.\r" + kFiller},
      // The same in 16-bit characters, with a Japanese run between: 日本語 in
      // Shift-JIS, and 0xE9 of the Windows set.
      {"w6wide", "abc\fdef\rnon breaking and non-hyphen\r\x93\xFA\x96\x7B\x8C\xEA and \x8E\rghi\fA field 1 shown.\r" + kFiller},
      // The header part is left out, its last paragraph too.
      {"w6header", "Main text.\r" + kFiller},
      // 0xE9 and 0xE8 of the Windows set as Mac Roman; a Macintosh document keeps its bytes.
      {"w6accent", "Caf\x8E cr\x8Fme.\r" + kFiller},
      {"w6accentmac", "Caf\xE9 cr\xE8me.\r" + kFiller},
      // The notes after the main text behind one return, numbered in both parts.
      {"w6notes", "Main text1 and2.\r" + kFiller + "\r1 First note.\r2 Second note.\r"},
      // The drop cap's return goes: the letter runs into the body.
      {"w6dropcap", "The body text.\r" + kFiller},
      // Runs of field codes alone are dropped whole (the sanitizer's leak
      // check catches a tab list made for one and never handed over).
      {"w6fieldruns", "Page 7 of 9.\r" + kFiller},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewBox();
    ASSERT_EQ(importFile(Fixture(c.name)).result, 0);
    EXPECT_EQ(Text(), c.text);
  }
}

TEST_F(Word6Import, ALongRunArrivesInChunksOf256) {
  ImportResult r = importFile(Fixture("w6long"));
  ASSERT_EQ(r.result, 0);
  // 256, 256 and 88 of the first paragraph, the kFiller, then the end.
  EXPECT_EQ(r.readSteps, 5);
  EXPECT_EQ(Text().substr(0, 600), std::string(599, 'x') + "\r");
}

TEST_F(Word6Import, RefusedFiles) {
  // The shell's check already refuses a storage without the stream; a
  // fast-saved file fails the start step.
  for (const char* name : {"w6nostream", "w6fastsaved"}) {
    SCOPED_TRACE(name);
    NewBox();
    ImportResult r = importFile(Fixture(name));
    EXPECT_NE(r.result, 0);
    EXPECT_TRUE(Text().empty());
  }
}

TEST_F(Word6Import, FontsColoursAndFacesOfTheRuns) {
  ASSERT_EQ(importFile(Fixture("w6props")).result, 0);
  std::string text = Text();
  auto attrs = [&](const std::string& word) {
    int32_t offset = int32_t(text.find(word)), pos = 0;
    for (auto& run : box_->story->charRuns) {
      if (offset < pos + run.second) return layout_->charSets[size_t(run.first)];
      pos += run.second;
    }
    return txtattrib{};
  };
  // Neither font is installed: the first two placeholders, reported at the end.
  EXPECT_EQ(attrs("Times").font, -2);
  EXPECT_EQ(attrs("Arial").font, -3);
  EXPECT_EQ(model().missingFontReports.size(), 1u);
  // Word's teal, which the document lacked, made under its name.
  int16_t teal = attrs("teal").color;
  const Color* made = nullptr;
  for (const Color& c : layout_->colors)
    if (c.number == teal) made = &c;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name, "Teal");
  EXPECT_EQ(attrs("Times").color, 1);

  NewBox();
  ASSERT_EQ(importFile(Fixture("w6plain")).result, 0);
  text = Text();
  EXPECT_EQ(attrs("bold").face & 1, 1);
  EXPECT_EQ(attrs("A second").face & 1, 0);
  EXPECT_EQ(attrs("A second").size, 10 << 16);
}

TEST_F(Word6Import, ADropCapLetterTakesTheBodysSize) {
  ASSERT_EQ(importFile(Fixture("w6dropcap")).result, 0);
  std::string text = Text();
  auto chars = [&](int32_t offset) {
    int32_t pos = 0;
    for (auto& run : box_->story->charRuns) {
      if (offset < pos + run.second) return layout_->charSets[size_t(run.first)];
      pos += run.second;
    }
    return txtattrib{};
  };
  auto para = [&](int32_t offset) {
    int32_t pos = 0;
    for (auto& run : box_->story->paraRuns) {
      if (offset < pos + run.second) return layout_->paraSets[size_t(run.first)];
      pos += run.second;
    }
    return paraattrib{};
  };
  EXPECT_EQ(chars(0).size, 12 << 16);
  EXPECT_EQ(chars(1).size, 12 << 16);
  EXPECT_EQ(para(1).dropcapchars, 1);
  EXPECT_EQ(para(1).dropcaplines, 3);
  EXPECT_EQ(para(int32_t(text.find("Filler"))).dropcapchars, 0);
}


// A run's bold toggles against its paragraph style; through a character
// style bold and bold make not bold, as Word shows them.
TEST_F(Word6Import, FacesToggleAgainstTheParagraphStyle) {
  ASSERT_EQ(importFile(Fixture("w6toggles")).result, 0);
  std::string text = Text();
  auto face = [&](const std::string& word) {
    int32_t offset = int32_t(text.find(word)), pos = 0;
    EXPECT_GE(offset, 0) << word;
    for (auto& run : box_->story->charRuns) {
      if (offset < pos + run.second) return layout_->charSets[size_t(run.first)].face;
      pos += run.second;
    }
    return uint16_t(0xFFFF);
  };
  EXPECT_EQ(face("plain") & 1, 1) << "the style's bold";
  EXPECT_EQ(face("inverted") & 1, 0) << "operand 129 under a bold style";
  EXPECT_EQ(face("kept") & 1, 1) << "operand 128 leaves it";
  EXPECT_EQ(face("emph") & 1, 0) << "bold character style in a bold paragraph style";
  EXPECT_EQ(face("lone") & 1, 1) << "bold character style in a plain paragraph style";
}

// The start step over files the can-read check would have turned away: a
// storage without the text stream answers -1, a file that is no storage
// -43 (the host's not-found); the end step then leaves nothing open.
TEST_F(Word6Import, TheStartStepRefusesWhatIsNoWord6Storage) {
  ImportResult ok = importFile(Fixture("w6plain"));
  ASSERT_EQ(ok.result, 0);
  Plugin* word = host().plugin("wordfilter");
  ASSERT_NE(word, nullptr);
  const std::string plain = disk() + "/Documents/plain.txt";
  {
    FSSpec spec{};
    cl::SpecFromPosix(plain, &spec);
    ASSERT_EQ(FSpCreate(&spec, FourCC("ttxt"), FourCC("TEXT"), 0), noErr);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    const char text[] = "Not a compound file at all, only text; long enough for a header's worth of bytes.";
    int32_t n = int32_t(sizeof text);
    FSWrite(ref, &n, text);
    FSClose(ref);
  }
  struct Case {
    std::string path;
    int32_t start;
  } const cases[] = {{Fixture("w6nostream"), -1}, {plain, -43}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FSSpec spec{};
    cl::SpecFromPosix(c.path, &spec);
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    char buf[512];
    txtattrib ta{};
    paraattrib pa{};
    int32_t textend = 0;
    adreadrec rec{};
    rec.fileref = ref;
    rec.textbuf = buf;
    rec.textattr = &ta;
    rec.paraattr = &pa;
    rec.textend = &textend;
    EXPECT_EQ(host().fire(ok.answer.initcode, &rec, Fire::All, word), c.start);
    host().fire(ok.answer.deinitcode, &rec, Fire::All, word);
    EXPECT_EQ(FSClose(ref), noErr);
  }
  // A good file still reads after both refusals.
  NewBox();
  EXPECT_EQ(importFile(Fixture("w6plain")).result, 0);
  EXPECT_FALSE(Text().empty());
}


// Damaged files found by fuzzing end: a run that reaches past the text is
// read to the text's end; one that starts outside it ends the walk; text
// lengths beyond the stream refuse the file in words.
TEST_F(Word6Import, DamagedRunsAndLengthsEndTheImport) {
  struct Case {
    const char* name;
    bool refused;
    std::string text;
  } const cases[] = {{"w6runpast", false, "Good text.\r" + kFiller}, {"w6negrun", false, ""}, {"w6ccp", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewBox();
    ImportResult r = importFile(Fixture(c.name));
    EXPECT_EQ(Text(), c.text);
    EXPECT_LE(r.readSteps, 4);
    if (!c.refused) {
      EXPECT_EQ(r.result, 0);
      continue;
    }
    ASSERT_NE(r.result, 0);
    EXPECT_EQ(host().errorTexts()[int16_t(r.result)].rfind("This Word document is damaged", 0), 0u);
  }
}

// A double-byte character whose trail byte is the no-break space (あ, 82 A0)
// once sent the import round without end: whatever it makes of the
// character, it ends, and never with more text than the file can hold.
TEST_F(Word6Import, AnImportNeverHandsOverMoreThanTheFileHolds) {
  const std::string path = Fixture("w6trail");
  ImportResult r = importFile(path);
  const auto bytes = int64_t(std::filesystem::file_size(path));
  EXPECT_LE(int64_t(Text().size()), 8 * bytes + 4096);
  if (r.result == 0) {
    EXPECT_EQ(Text().substr(0, 3), "\x82\xA0\r");
  } else {
    EXPECT_EQ(host().errorTexts()[int16_t(r.result)].rfind("This Word document is damaged", 0), 0u);
  }
}

// The host's append of a Word 6/95 document: the filter refuses the append
// request, and its append step (beside its import steps) runs on the file
// that the start step opened; it hands over the document's styles.
TEST_F(Word6Import, TheHostAppendsTheDocumentsStyles) {
  AppendResult r = appendStyles(Fixture("w6props"));
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.plugin, "wordfilter");
  ASSERT_EQ(r.paraStyles.size(), 1u);
  // The name as the host keeps it, zero-terminated (the file's length byte
  // is not part of it).
  const std::string name(reinterpret_cast<const char*>(r.paraStyles[0].record.head.name));
  EXPECT_EQ(name, "Normal");
}

}  // namespace
}  // namespace vfhost
