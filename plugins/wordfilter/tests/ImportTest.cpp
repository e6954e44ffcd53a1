// Word 97-2000 documents imported through the host's filter driver: the
// story's text against antiword and catdoc, and its runs.
#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"

namespace vfhost {
namespace {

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

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text without white space (and the no-break space).
std::string Squeezed(const std::string& utf8) {
  std::string s;
  for (size_t i = 0; i < utf8.size(); ++i) {
    uint8_t c = uint8_t(utf8[i]);
    if (c <= 0x20) continue;
    if (c == 0xC2 && i + 1 < utf8.size() && uint8_t(utf8[i + 1]) == 0xA0) {
      ++i;
      continue;
    }
    s += char(c);
  }
  return s;
}

class WordImport : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    LoadOptions o;
    o.addHooksFirst = true;
    ASSERT_TRUE(load("wordfilter", o).setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
  }
  std::string Fixture(const std::string& name) {
    std::string to = disk() + "/Documents/" + name;
    if (!std::filesystem::exists(to)) std::filesystem::copy_file(kFixtures + "/" + name, to);
    return to;
  }
  // The story's text in UTF-8, each character run decoded in its script's
  // character set as the host's multilingual text holds it.
  std::string Text() {
    Handle t = box_->story->text;
    std::string s;
    int32_t at = 0;
    for (auto& run : box_->story->charRuns) {
      uint8_t script = layout_->charSets[size_t(run.first)].script;
      const char* cs = script == 6 ? "ISO-8859-7" : script == 7 ? "MAC-CYRILLIC" : script == 29 ? "MAC-CENTRALEUROPE"
                                                                                                : "MACINTOSH";
      iconv_t cd = iconv_open("UTF-8", cs);
      std::string in(*t + at, size_t(run.second));
      std::string out(in.size() * 4 + 4, '\0');
      char* ip = in.data();
      char* op = out.data();
      size_t il = in.size(), ol = out.size();
      iconv(cd, &ip, &il, &op, &ol);
      iconv_close(cd);
      s.append(out.data(), size_t(op - out.data()));
      at += run.second;
    }
    return s;
  }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
};

TEST_F(WordImport, EveryFixtureImportsAsAntiwordAndCatdocReadIt) {
  for (const char* name : {"plain", "styled", "long", "table0", "unicode", "fields", "breaks", "formats", "fonts", "based",
                           "dropcap"}) {
    SCOPED_TRACE(name);
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    std::string path = Fixture(std::string(name) + ".doc");
    ImportResult r = importFile(path);
    ASSERT_EQ(r.result, 0);
    ASSERT_EQ(r.plugin, "wordfilter");
    std::string ours = Squeezed(Text());
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")));
    // catdoc shows field codes beside their results.
    if (std::string(name) != "fields") {
      EXPECT_EQ(ours, Squeezed(Output("catdoc -d utf-8 '" + path + "'")));
    }
  }
}

// A document with an embedded object keeps it in a storage of its own
// beside the streams: recognition and import look for the streams a Word
// file needs and pass the rest over.
TEST_F(WordImport, ExtraStoragesOfTheCompoundFileAreIgnored) {
  std::string plain;
  {
    ImportResult r = importFile(Fixture("plain.doc"));
    ASSERT_EQ(r.result, 0);
    plain = Text();
  }
  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  const std::string path = Fixture("storages.doc");
  ImportResult r = importFile(path);
  ASSERT_EQ(r.result, 0);
  EXPECT_EQ(r.plugin, "wordfilter");
  EXPECT_EQ(r.filterName, "Microsoft Word 97/98/2000");
  EXPECT_EQ(Text(), plain);
  EXPECT_EQ(Squeezed(Text()), Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")));
}

// Found by fuzzing: text lengths whose sum overflows refuse the file in words.
TEST_F(WordImport, TextLengthsTheFileCannotHoldRefuseIt) {
  ImportResult r = importFile(Fixture("ccpsum.doc"));
  ASSERT_NE(r.result, 0);
  EXPECT_EQ(host().errorTexts()[int16_t(r.result)].rfind("This Word document is damaged", 0), 0u);
  EXPECT_TRUE(Text().empty());
}

TEST_F(WordImport, StyledRunsCarryTheirAttributes) {
  ImportResult r = importFile(Fixture("styled.doc"));
  ASSERT_EQ(r.result, 0);
  std::string dump = DumpStory(*box_);
  std::string text = Text();
  auto at = [&](const std::string& word) { return int32_t(text.find(word)); };
  auto attrs = [&](int32_t offset) {
    int32_t pos = 0;
    for (auto& run : box_->story->charRuns) {
      if (offset < pos + run.second) return layout_->charSets[size_t(run.first)];
      pos += run.second;
    }
    return txtattrib{};
  };
  ASSERT_GE(at("bold"), 0);
  EXPECT_EQ(attrs(at("bold")).face & 1, 1);
  EXPECT_EQ(attrs(at("italic")).face & 2, 2);
  EXPECT_EQ(attrs(at("large")).size, 18 << 16);
  EXPECT_EQ(attrs(at("Some")).face & 3, 0);
  EXPECT_NE(dump.find("Caf"), std::string::npos);

  // LibreOffice's fonts are not installed here: each has a negative id and
  // an entry of the document's font list.
  int16_t font = attrs(at("bold")).font;
  EXPECT_LT(font, -1);
  ASSERT_NE(layout_->fontList, nullptr);
  // Entries packed: number, host value, two length-prefixed names.
  bool listed = false;
  const auto* b = reinterpret_cast<const uint8_t*>(*layout_->fontList);
  size_t size = size_t(GetHandleSize(layout_->fontList)), pos = 2;
  int16_t n = 0;
  std::memcpy(&n, b, 2);
  for (int16_t k = 0; k < n && pos + 6 <= size; ++k) {
    int16_t number = 0;
    std::memcpy(&number, b + pos, 2);
    listed = listed || number == font;
    pos += 4;
    pos += 1 + b[pos];
    pos += 1 + b[pos];
  }
  EXPECT_TRUE(listed);
}

// The text of each fixture as the filter delivers it: note numbers in place
// of their marks, fields by their results, a tab after each table cell.
TEST_F(WordImport, NotesFieldsBreaksAndTablesAsTheHostGetsThem) {
  struct Case {
    const char* name;
    std::string starts;
    std::string ends;
  } cases[] = {
      // The notes follow the main text after one more paragraph mark.
      {"notes", "Main text with a footnote1 and a second2, then an endnotei.\r",
       " \r\r1\tThe first footnote.\r2\tThe second footnote.\r\ri\tThe endnote.\r\r"},
      {"fields", "Page 1 of this document.\rAfter the field.\r", " \r"},
      {"breaks", "Before the page break.\rAfter the page break.\r", " \r"},
      {"table", "A1\tB1\t\rA2\tB2\t\rAfter the table.\r", " \r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    std::string path = Fixture(std::string(c.name) + ".doc");
    ASSERT_EQ(importFile(path).result, 0);
    std::string text = Text();
    EXPECT_EQ(text.substr(0, c.starts.size()), c.starts);
    std::string filler = "keeps the main stream large.";
    size_t end = text.rfind(filler);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(text.substr(end + filler.size()), c.ends);
  }
}

TEST_F(WordImport, ColoursIndentsSpacingAndTabsOfAFixture) {
  ASSERT_EQ(importFile(Fixture("formats.doc")).result, 0);
  std::string text = Text();
  auto attrs = [&](const std::string& word) {
    int32_t offset = int32_t(text.find(word)), pos = 0;
    for (auto& run : box_->story->charRuns) {
      if (offset < pos + run.second) return layout_->charSets[size_t(run.first)];
      pos += run.second;
    }
    return txtattrib{};
  };
  auto para = [&](const std::string& word) {
    int32_t offset = int32_t(text.find(word)), pos = 0;
    for (auto& run : box_->story->paraRuns) {
      if (offset < pos + run.second) return layout_->paraSets[size_t(run.first)];
      pos += run.second;
    }
    return paraattrib{};
  };
  EXPECT_EQ(attrs("red").color, 2) << "the host's red";
  // LibreOffice writes a colour outside Word's sixteen as the nearest of
  // them (here black), with that colour's own value.
  EXPECT_EQ(attrs("blue-grey").color, 1);
  EXPECT_EQ(attrs("Some").color, 1);
  paraattrib p = para("Indented");
  EXPECT_EQ(p.leftindent, 72 << 16);
  EXPECT_EQ(p.firstindent, -(18 << 16));
  EXPECT_EQ(p.spacebefore, 6 << 16);
  EXPECT_EQ(p.spaceafter, 3 << 16);
  ASSERT_GE(p.tabindex, 0);
  const std::vector<tabentry>& tabs = layout_->tabSpecs[size_t(p.tabindex)];
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].position, 216 << 16);
  EXPECT_EQ(tabs[0].kind, 0);
  EXPECT_EQ(tabs[0].fill & 0xFF, '.');
  EXPECT_EQ(tabs[1].kind, 2);
  EXPECT_LT(tabs[0].position, tabs[1].position);
}

// The font a dump names by number: the document's missing fonts have
// negative ids, named by the document's font list.
std::string FontName(const Layout& layout, int16_t font) {
  if (!layout.fontList) return {};
  const auto* b = reinterpret_cast<const uint8_t*>(*layout.fontList);
  size_t size = size_t(GetHandleSize(layout.fontList)), pos = 2;
  int16_t n = 0;
  std::memcpy(&n, b, 2);
  for (int16_t k = 0; k < n && pos + 6 <= size; ++k) {
    int16_t number = 0;
    std::memcpy(&number, b + pos, 2);
    pos += 4;
    if (number == font) return std::string(reinterpret_cast<const char*>(b + pos + 1), b[pos]);
    pos += 1 + b[pos];
    pos += 1 + b[pos];
  }
  return {};
}

// A box's story as JSON, fonts the document lists as missing by name.
nlohmann::json Dump(const Box& box) {
  // The stories the generator wrote hold the bytes read as Mac Roman.
  nlohmann::json d = nlohmann::json::parse(DumpStory(box, DumpText::Roman));
  const Layout* layout = model().layoutOfStory(*box.story);
  for (auto& run : d["characterRuns"]) {
    nlohmann::json& font = run["attributes"]["font"];
    if (font.is_number() && layout) font = FontName(*layout, font.get<int16_t>());
  }
  return d;
}

// Where the import's dump differs from the fields the expected story states
// (its text, every run's offset and length, and the attributes named).
void Differences(const nlohmann::json& want, const nlohmann::json& got, const std::string& at,
                 std::vector<std::string>& out) {
  if (want.is_object() && got.is_object()) {
    for (auto it = want.begin(); it != want.end(); ++it) {
      if (!got.contains(it.key())) out.push_back(at + "." + it.key() + ": missing");
      else Differences(*it, got[it.key()], at + "." + it.key(), out);
    }
  } else if (want.is_array() && got.is_array()) {
    if (want.size() != got.size())
      out.push_back(at + ": " + std::to_string(want.size()) + " entries expected, got " + std::to_string(got.size()));
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i)
      Differences(want[i], got[i], at + "[" + std::to_string(i) + "]", out);
  } else if (want != got) {
    out.push_back(at + ": " + want.dump() + " expected, got " + got.dump().substr(0, 200));
  }
}

// Every LibreOffice fixture against the story its generator wrote beside it.
TEST_F(WordImport, FixturesImportAsTheStoriesTheirGeneratorWrote) {
  for (const char* name : {"plain", "styled", "unicode", "hebrew", "long", "notes", "fields", "breaks", "table",
                           "formats", "fonts", "based", "dropcap", "header"}) {
    SCOPED_TRACE(name);
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    ASSERT_EQ(importFile(Fixture(std::string(name) + ".doc")).result, 0);
    nlohmann::json got = Dump(*box_);
    std::ifstream in(kFixtures + "/" + name + ".story.json");
    nlohmann::json want = nlohmann::json::parse(in);
    std::vector<std::string> diff;
    Differences(want, got, "", diff);
    EXPECT_EQ(diff, std::vector<std::string>{});
  }
}

// The append step (base + 3) on a document: its paragraph and character
// styles, bases applied (List on Text Body, on Normal). The can-read answer
// refuses an append request; the host's append of the file runs the step
// beside the import steps, and gives the same styles.
TEST_F(WordImport, AppendingHandsOverTheDocumentsStyles) {
  const std::string path = Fixture("based.doc");
  AppendResult appended = appendStyles(path);
  EXPECT_EQ(appended.result, 0);
  EXPECT_EQ(appended.plugin, "wordfilter");
  std::set<std::string> names;
  for (const ParaStyleSheet& p : appended.paraStyles) names.insert(reinterpret_cast<const char*>(p.record.head.name));
  for (const char* name : {"Normal", "Heading", "Text Body", "List", "Caption", "Index"}) EXPECT_EQ(names.count(name), 1u) << name;
  ImportOptions o;
  int32_t base = 0;
  o.afterStart = [&](Plugin&, const adcanreadrec& answer, adreadrec&) { base = answer.initcode; };
  ASSERT_EQ(importFile(path, o).result, 0);
  ASSERT_NE(base, 0);
  FSSpec spec{};
  ASSERT_EQ(cl::SpecFromPosix(path, &spec), noErr);
  int16_t ref = 0;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
  AppendResult r = RunAppend(*host().plugin("wordfilter"), base + 3, ref);
  FSClose(ref);
  ASSERT_EQ(r.result, 0);
  std::map<std::string, const parastylerec*> paras;
  for (const ParaStyleSheet& p : r.paraStyles) paras[reinterpret_cast<const char*>(p.record.head.name)] = &p.record;
  for (const char* name : {"Normal", "Heading", "Text Body", "List", "Caption", "Index"}) EXPECT_EQ(paras.count(name), 1u) << name;
  ASSERT_EQ(paras.count("List"), 1u);
  EXPECT_EQ(paras["List"]->paragraph.spaceafter, Fixed(7 << 16)) << "from Text Body";
  EXPECT_EQ(paras["List"]->attributes.size, Fixed(12 << 16)) << "from Normal";
  EXPECT_EQ(paras["Normal"]->paragraph.spaceafter, 0);
  EXPECT_TRUE(r.charStyles.empty()) << "LibreOffice wrote no character style";
}

class WordExport : public WordImport {
 protected:
  // Exports the box's story as a Word 97-2000 document; the result.
  int32_t Export(Box& box, const std::string& path, const ExportOptions& o = {}) {
    Handle t = box.story->text;
    ExportResult r = exportStory(box.ref, {0, int32_t(GetHandleSize(t))}, FourCC("W8BN"), FourCC("MSWD"), path, o);
    EXPECT_EQ(r.plugin, "wordfilter");
    return r.result;
  }
};

TEST_F(WordExport, AnExportReadsBackInAntiwordCatdocOlefileAndOurReader) {
  std::string story = "Hello Word.\rCaf\x8E cr\x8Fme and na\x95ve text.\rA third paragraph without its mark";
  for (int k = 0; k < 40; ++k) story += " and more words";
  Box& box = model().addTextBox(*layout_, story);
  std::string path = disk() + "/Documents/out.doc";
  ASSERT_EQ(Export(box, path), 0);
  std::string want = "HelloWord.Caf\xC3\xA9" "cr\xC3\xA8meandna\xC3\xAFvetext.Athirdparagraphwithoutitsmark";
  for (int k = 0; k < 40; ++k) want += "andmorewords";
  EXPECT_EQ(Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")), want);
  EXPECT_EQ(Squeezed(Output("catdoc -d utf-8 '" + path + "'")), want);
  std::string list = Output("/usr/bin/python3 -c \"import olefile,sys; print(sorted('/'.join(e) for e in "
                            "olefile.OleFileIO(sys.argv[1]).listdir()))\" '" + path + "'");
  for (const char* stream : {"WordDocument", "1Table", "\\x01CompObj", "\\x05DocumentSummaryInformation",
                             "\\x05SummaryInformation"})
    EXPECT_NE(list.find(stream), std::string::npos) << stream << " in " << list;
  // gsf names each stream on a line of its own, after its kind and size.
  std::string gsf = Output("gsf list '" + path + "'");
  for (const char* stream : {"WordDocument", "1Table", "\x01" "CompObj", "\x05" "DocumentSummaryInformation",
                             "\x05" "SummaryInformation"})
    EXPECT_NE(gsf.find(" " + std::string(stream) + "\n"), std::string::npos) << "gsf lists " << stream;

  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  ASSERT_EQ(importFile(path).result, 0);
  EXPECT_EQ(Squeezed(Text()), want);
  std::string text(*box_->story->text, size_t(GetHandleSize(box_->story->text)));
  EXPECT_EQ(text.back(), '\r') << "the text ends with a paragraph mark";
}

TEST_F(WordExport, RunsAndParagraphsComeBackFromTheirChpxAndPapx) {
  // antiword reads no "WordDocument" shorter than 4096 bytes: a long last paragraph.
  std::string text = "Plain bold italic large red\rA centred paragraph.";
  for (int k = 0; k < 60; ++k) text += " Filler words.";
  text += "\r";
  Box& box = model().addTextBox(*layout_, text);
  txtattrib plain{};
  plain.font = 20;  // Times
  plain.size = 12 << 16;
  plain.scale = 1 << 16;
  plain.color = 1;
  plain.shade = 1 << 16;
  auto set = [&](const txtattrib& a) {
    layout_->charSets.push_back(a);
    layout_->charStyles.push_back(-1);
    return int32_t(layout_->charSets.size() - 1);
  };
  txtattrib bold = plain, italic = plain, large = plain, red = plain;
  bold.face = 0x0001;
  italic.face = 0x0002;
  large.size = 18 << 16;
  red.color = 2;
  box.story->charRuns = {{set(plain), 6}, {set(bold), 5}, {set(italic), 7}, {set(large), 6}, {set(red), 4},
                         {set(plain), int32_t(text.size()) - 28}};
  paraattrib left{}, centred{};
  left.tabindex = centred.tabindex = -1;
  centred.align = 1;
  layout_->paraSets.push_back(left);
  layout_->paraStyles.push_back(0);
  layout_->paraSets.push_back(centred);
  layout_->paraStyles.push_back(0);
  int32_t p0 = int32_t(layout_->paraSets.size() - 2);
  box.story->paraRuns = {{p0, 28}, {p0 + 1, int32_t(text.size()) - 28}};
  std::string path = disk() + "/Documents/styled-out.doc";
  ASSERT_EQ(Export(box, path), 0);
  EXPECT_EQ(Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")), Squeezed(text));

  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  ASSERT_EQ(importFile(path).result, 0);
  std::string back = Text();
  ASSERT_EQ(back, text);
  auto attrs = [&](int32_t offset) {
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
  EXPECT_EQ(attrs(0).face, 0);
  EXPECT_EQ(attrs(0).size, 12 << 16);
  EXPECT_EQ(attrs(6).face, 0x0001);
  EXPECT_EQ(attrs(11).face, 0x0002);
  EXPECT_EQ(attrs(18).size, 18 << 16);
  EXPECT_EQ(attrs(24).color, 2);
  EXPECT_EQ(para(0).align, 0);
  EXPECT_EQ(para(30).align, 1);
  EXPECT_EQ(attrs(int32_t(text.size()) - 2).face, 0);
}

TEST_F(WordExport, AsciiAndAccentedRunsLandInAnEightAndASixteenBitPiece) {
  std::string text = "Plain words.";
  for (int k = 0; k < 80; ++k) text += " Filler.";
  size_t ascii = text.size();
  text += " Caf\x8E au lait.\r";
  Box& box = model().addTextBox(*layout_, text);
  txtattrib a{}, b{};
  a.size = b.size = 12 << 16;
  a.color = b.color = 1;
  b.face = 0x0002;
  layout_->charSets.push_back(a);
  layout_->charStyles.push_back(-1);
  layout_->charSets.push_back(b);
  layout_->charStyles.push_back(-1);
  int32_t n = int32_t(layout_->charSets.size());
  box.story->charRuns = {{n - 2, int32_t(ascii)}, {n - 1, int32_t(text.size() - ascii)}};
  std::string path = disk() + "/Documents/pieces.doc";
  ASSERT_EQ(Export(box, path), 0);
  // The piece table: CP, then fc with its compressed bit, of each piece.
  std::string pieces = Output("/usr/bin/python3 -c \"import olefile,struct,sys\n"
                              "o=olefile.OleFileIO(sys.argv[1]); w=o.openstream('WordDocument').read()\n"
                              "t=o.openstream('1Table').read(); fc,lcb=struct.unpack_from('<II',w,418)\n"
                              "c=t[fc:fc+lcb]; n=(struct.unpack_from('<I',c,1)[0]-4)//12\n"
                              "cps=struct.unpack_from('<%dI'%(n+1),c,5)\n"
                              "for k in range(n):\n"
                              " f=struct.unpack_from('<I',c,5+4*(n+1)+8*k+2)[0]\n"
                              " z=f>>30&1; print(cps[k], z, (f&0x3FFFFFFF)//2 if z else f)\" '" + path + "'");
  std::istringstream in(pieces);
  int32_t cp[2], compressed[2], fc[2];
  for (int k = 0; k < 2; ++k) ASSERT_TRUE(in >> cp[k] >> compressed[k] >> fc[k]) << pieces;
  int32_t more = 0;
  EXPECT_FALSE(in >> more) << "two pieces: " << pieces;
  EXPECT_EQ(cp[0], 0);
  EXPECT_EQ(compressed[0], 1);
  EXPECT_EQ(fc[0], 1024);
  EXPECT_EQ(cp[1], int32_t(ascii));
  EXPECT_EQ(compressed[1], 0);
  EXPECT_EQ(fc[1] % 512, 0);
  EXPECT_GT(fc[1], 1024 + int32_t(ascii));
  std::string want = Squeezed(text.substr(0, ascii)) + "Caf\xC3\xA9" "aulait.";
  // catdoc reads the text from fcMin to fcMac as one piece, which a file of
  // two kinds of piece is not; antiword follows the piece table.
  EXPECT_EQ(Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")), want);
}

TEST_F(WordExport, ADropCapOfTwoLettersOverThreeLinesBecomesItsOwnParagraph) {
  std::string text = "Drop cap paragraph.";
  for (int k = 0; k < 80; ++k) text += " Filler.";
  text += "\r";
  Box& box = model().addTextBox(*layout_, text);
  txtattrib a{};
  a.size = 12 << 16;
  a.color = 1;
  layout_->charSets.push_back(a);
  layout_->charStyles.push_back(-1);
  box.story->charRuns = {{int32_t(layout_->charSets.size() - 1), int32_t(text.size())}};
  paraattrib p{};
  p.tabindex = -1;
  p.dropcapchars = 2;
  p.dropcaplines = 3;
  layout_->paraSets.push_back(p);
  layout_->paraStyles.push_back(0);
  box.story->paraRuns = {{int32_t(layout_->paraSets.size() - 1), int32_t(text.size())}};
  std::string path = disk() + "/Documents/dropcap.doc";
  ASSERT_EQ(Export(box, path), 0);
  EXPECT_EQ(Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")), Squeezed(text));

  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  ASSERT_EQ(importFile(path).result, 0);
  // In again, the letters run into their paragraph, which carries the counts.
  std::string back = Text();
  EXPECT_EQ(back.size(), text.size());
  EXPECT_EQ(back.substr(0, 30), text.substr(0, 30));
  EXPECT_EQ(back.substr(back.size() - 20), text.substr(text.size() - 20));
  const auto& runs = box_->story->charRuns;
  ASSERT_GE(runs.size(), 1u);
  EXPECT_EQ(layout_->charSets[size_t(runs[0].first)].size, 12 << 16) << "the size of the text they begin";
  ASSERT_EQ(box_->story->paraRuns.size(), 1u);
  const paraattrib& pa = layout_->paraSets[size_t(box_->story->paraRuns[0].first)];
  EXPECT_EQ(pa.dropcapchars, 2);
  EXPECT_EQ(pa.dropcaplines, 3);
}

TEST_F(WordExport, SymbolTextKeepsItsCodesWithoutTheCharacterSetTable) {
  // In Times the host's 0xA5 is a bullet, U+2022; in Symbol every code
  // stays the font's own, written in Word's symbol range U+F0xx.
  for (int16_t font : {int16_t(20), int16_t(23)}) {
    SCOPED_TRACE(font);
    std::string text = "ab\xA5";
    for (int k = 0; k < 60; ++k) text += " Filler.";
    text += "\r";
    Box& box = model().addTextBox(*layout_, text);
    txtattrib a{};
    a.font = font;
    a.size = 12 << 16;
    a.color = 1;
    layout_->charSets.push_back(a);
    layout_->charStyles.push_back(-1);
    box.story->charRuns = {{int32_t(layout_->charSets.size() - 1), int32_t(text.size())}};
    std::string path = disk() + "/Documents/symbol" + std::to_string(font) + ".doc";
    ASSERT_EQ(Export(box, path), 0);
    std::string found = Output("/usr/bin/python3 -c \"import olefile,sys\n"
                               "w=olefile.OleFileIO(sys.argv[1]).openstream('WordDocument').read()\n"
                               "print(w[1024:1030].hex())\" '" + path + "'");
    EXPECT_EQ(found, font == 23 ? "61f062f0a5f0\n" : "610062002220\n");
  }
}

TEST_F(WordExport, AnEmptyTextBoxGivesADocumentOfOneParagraphMark) {
  Box& box = model().addTextBox(*layout_, "");
  std::string path = disk() + "/Documents/empty.doc";
  ASSERT_EQ(Export(box, path), 0);
  EXPECT_EQ(Squeezed(Output("catdoc -d utf-8 '" + path + "'")), "");
  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  ASSERT_EQ(importFile(path).result, 0);
  EXPECT_EQ(std::string(*box_->story->text, size_t(GetHandleSize(box_->story->text))), "\r");
}

TEST_F(WordExport, SymbolTextComesBackInSymbol) {
  std::string text = "ab\xA5\xE0 ";
  for (int k = 0; k < 60; ++k) text += " Filler.";
  text += "\r";
  Box& box = model().addTextBox(*layout_, text);
  txtattrib a{};
  a.font = 23;
  a.size = 12 << 16;
  a.color = 1;
  layout_->charSets.push_back(a);
  layout_->charStyles.push_back(-1);
  box.story->charRuns = {{int32_t(layout_->charSets.size() - 1), int32_t(text.size())}};
  std::string path = disk() + "/Documents/symbol-back.doc";
  ASSERT_EQ(Export(box, path), 0);
  box_ = &model().addTextBox(*layout_, "");
  model().makeCurrent(layout_, box_);
  ASSERT_EQ(importFile(path).result, 0);
  std::string back(*box_->story->text, size_t(GetHandleSize(box_->story->text)));
  EXPECT_EQ(back, text);
  for (auto& run : box_->story->charRuns) EXPECT_EQ(layout_->charSets[size_t(run.first)].font, 23);
}

// The copy into an export file that already holds a document: blocks of
// the largest free block give the same file as one block; a write failing
// midway fails the export and leaves the old file as it was; the temporary
// file goes in every case.
TEST_F(WordExport, ACopyThatFailsLeavesTheOldFileAsItWas) {
  std::string text = "A story copied over an older file.";
  for (int k = 0; k < 300; ++k) text += " Filler.";
  text += "\r";
  Box& box = model().addTextBox(*layout_, text);
  const std::string dir = disk() + "/Documents/";
  ASSERT_EQ(Export(box, dir + "whole.doc"), 0);
  const std::string whole = ReadAll(dir + "whole.doc");
  ASSERT_GT(whole.size(), 2 * 4096u) << "a copy of three blocks";
  const std::string old(1000, 'o');
  struct Case {
    const char* name;
    int failAfter;  // writes before one fails; -1 none
    int32_t result;
  } cases[] = {{"blocks of the largest free block", -1, 0}, {"a write fails midway", 1, dskFulErr}};
  ExportOptions keep;
  keep.keepContents = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "over.doc";
    std::ofstream(path, std::ios::binary) << old;
    cl::test::LimitLargestBlock(4096);
    if (c.failAfter >= 0) cl::test::FailWrites(c.failAfter, 1);
    int32_t r = Export(box, path, keep);
    cl::test::LimitLargestBlock(-1);
    cl::test::FailWrites(0, 0);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(ReadAll(path), c.result ? old : whole);
    EXPECT_FALSE(std::filesystem::exists(dir + "tmpolefile.exp"));
  }
}

// Each fixture's story exported and imported again is the same story, and
// antiword reads the export with the story's text. (The notes' marks take
// this host's character style Normal, whose attributes are all 0: Word
// carries no such scale and shade.)
TEST_F(WordExport, FixtureStoriesComeBackFromTheirExport) {
  for (const char* name : {"plain", "styled", "unicode", "formats", "fonts", "table", "based", "header", "dropcap",
                           "fields", "breaks", "long"}) {
    SCOPED_TRACE(name);
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    ASSERT_EQ(importFile(Fixture(std::string(name) + ".doc")).result, 0);
    Box& first = *box_;
    const nlohmann::json before = Dump(first);
    const std::string text = Squeezed(Text());
    const std::string path = disk() + "/Documents/" + name + "-again.doc";
    ASSERT_EQ(Export(first, path), 0);
    // The exports for check-exports-lo, which compares LibreOffice's reading
    // of each with its reading of the fixture.
    if (const char* keep = std::getenv("WORD_EXPORT_KEEP"))
      std::filesystem::copy_file(path, std::string(keep) + "/" + name + ".doc",
                                 std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(Squeezed(Output("antiword -m UTF-8.txt -w 0 '" + path + "'")), text);
    // catdoc reads the text as one piece: a document of 8-bit text only.
    Handle t = first.story->text;
    if (std::none_of(*t, *t + GetHandleSize(t), [](char c) { return uint8_t(c) >= 128; })) {
      EXPECT_EQ(Squeezed(Output("catdoc -d utf-8 '" + path + "'")), text);
    }
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    ASSERT_EQ(importFile(path).result, 0);
    std::vector<std::string> diff;
    Differences(before, Dump(*box_), "", diff);
    EXPECT_EQ(diff, std::vector<std::string>{});
  }
}


// The dump of an import that names fonts the host lacks keeps their names,
// loads into another document and exports: the export's font table names
// them again, and their import gives the same story.
TEST_F(WordExport, ADumpOfAnImportWithMissingFontsLoadsAndExports) {
  ASSERT_EQ(importFile(Fixture("fonts.doc")).result, 0);
  const std::string dump = DumpStory(*box_);
  for (const char* name : {"\"Nonesuch Sans\"", "\"DejaVu Sans\""}) EXPECT_NE(dump.find(name), std::string::npos) << name;
  EXPECT_EQ(dump.find("\"name\": \"\""), std::string::npos) << dump;
  Layout& other = model().newLayout(model().newProject("Other"), "Layout 1");
  model().makeCurrent(&other);
  Box& loaded = LoadStory(other, dump);
  const std::string path = disk() + "/Documents/fonts-again.doc";
  ASSERT_EQ(Export(loaded, path), 0);
  Layout& third = model().newLayout(model().newProject("Third"), "Layout 1");
  box_ = &model().addTextBox(third, "");
  model().makeCurrent(&third, box_);
  ASSERT_EQ(importFile(path).result, 0);
  // (A missing font's number is its document's own.)
  for (const std::string& d : CompareDumps(dump, DumpStory(*box_), {"number"})) ADD_FAILURE() << d;
}

}  // namespace
}  // namespace vfhost
