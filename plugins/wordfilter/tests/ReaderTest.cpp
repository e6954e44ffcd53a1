// Reading Word 97-2000 files: the FIB and its refusals, the table stream,
// the piece map against catdoc and antiword, the run maps, and damaged
// documents.
#include <algorithm>
#include <cstring>

#include "WordFileKit.h"

namespace wordtest {
namespace {

const std::string kFixtures = WORD_FIXTURES;

class WordReader : public WordFile {
 protected:
  // A fixture copied to the test's disk.
  std::string Fixture(const std::string& name) {
    std::string to = Documents() + "/" + name;
    if (!std::filesystem::exists(to)) std::filesystem::copy_file(kFixtures + "/" + name, to);
    return to;
  }
};

TEST_F(WordReader, PieceTextOfEveryFixtureIsWhatCatdocAndAntiwordRead) {
  for (const char* name : {"plain", "styled", "unicode", "long", "table0"}) {
    SCOPED_TRACE(name);
    std::string path = Fixture(std::string(name) + ".doc");
    ASSERT_EQ(ReadDocument(path), 0);
    std::string ours = Squeezed(PieceText());
    int st = -1;
    std::string catdoc = Shell("catdoc -d utf-8 '" + path + "'", &st);
    ASSERT_EQ(st, 0);
    std::string antiword = Shell("antiword -m UTF-8.txt -w 0 '" + path + "'", &st);
    ASSERT_EQ(st, 0);
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, Squeezed(catdoc));
    EXPECT_EQ(ours, Squeezed(antiword));
    EXPECT_GT(Characterruns, 0);
    EXPECT_GT(Paragraphruns, 0);
    closeolefile();
  }
}

TEST_F(WordReader, RunMapsOfAFixtureCoverItsTextInOrder) {
  ASSERT_EQ(ReadDocument(Fixture("long.doc")), 0);
  EXPECT_GT(count[0], 1) << "several character pages";
  EXPECT_GT(count[1], 1) << "several paragraph pages";
  auto* pieces = reinterpret_cast<Pcdruns*>(*pcdrunmap);
  for (Handle h : {characterrunmap, paragraphrunmap}) {
    int32_t n = h == characterrunmap ? Characterruns : Paragraphruns;
    auto* r = reinterpret_cast<Runs*>(*h);
    EXPECT_EQ(r[0].fcFirst, pieces[0].fcStart);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_LT(r[i].fcFirst, r[i].fcLim) << i;
      if (i) {
        EXPECT_EQ(r[i].fcFirst, r[i - 1].fcLim) << i;
      }
      if (r[i].grpprl) {
        EXPECT_GT(Get16(Bytes(r[i].grpprl, r[i].grpprl + 2), 0), 0) << i;
      }
    }
  }
  EXPECT_EQ(reinterpret_cast<Runs*>(*characterrunmap)[Characterruns - 1].fcLim,
            reinterpret_cast<Runs*>(*paragraphrunmap)[Paragraphruns - 1].fcLim);
}

TEST_F(WordReader, FastSavedAndEncryptedDocumentsAreRefusedBeforeTheTable) {
  struct Row {
    const char* file;
    int16_t* error;
    const char* text;
  };
  const Row rows[] = {{"fastsaved.doc", &NoFSaveerror, "This Word document was fast-saved"},
                      {"encrypted.doc", &NoPasswderror, "This Word document is protected"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    fserr = 0;
    int32_t length = 0;
    ASSERT_EQ(initmsoftwrd(Open(Fixture(r.file)), 0, &length), 0);
    EXPECT_GT(length, 0);
    ASSERT_NE(*r.error, 0);
    EXPECT_EQ(decipherFIB(), *r.error);
    EXPECT_EQ(fserr, *r.error);
    EXPECT_EQ(wtablestream, nullptr);
    EXPECT_EQ(vfhost::host().errorTexts()[*r.error].rfind(r.text, 0), 0u);
    // Later steps of the document do nothing.
    EXPECT_EQ(fillpcdrunmap(), *r.error);
    EXPECT_EQ(pcdrunmap, nullptr);
    closeolefile();
  }
  EXPECT_NE(NoFSaveerror, NoPasswderror);
}

TEST_F(WordReader, TheTableStreamIsTheOneTheFibNames) {
  // Each fixture holds only the table stream its flag names.
  for (const char* name : {"plain.doc", "table0.doc"}) {
    fserr = 0;
    ASSERT_EQ(ReadDocument(Fixture(name)), 0) << name;
    EXPECT_NE(wtablestream, nullptr);
    EXPECT_EQ((wdocflags & 0x0200) != 0, std::string(name) == "plain.doc");
    closeolefile();
  }
  // A flag naming the other stream is a damaged file.
  DocBuilder d;
  d.Text("Hello");
  Put16(d.main, 10, 0);
  MakeFile("other.doc", {{"WordDocument", d.main}, {"1Table", d.table}});
  int32_t length = 0;
  ASSERT_EQ(initmsoftwrd(Open(Documents() + "/other.doc"), 0, &length), 0);
  EXPECT_EQ(decipherFIB(), -1);
}

TEST_F(WordReader, WithoutClxTheTextIsOneEightBitPieceAtFcMin) {
  DocBuilder d;
  d.Text("Hello, world.\r");
  MakeFile("noclx.doc", {{"WordDocument", d.main}, {"1Table", Bytes(16, 0)}});
  ASSERT_EQ(ReadDocument(Documents() + "/noclx.doc"), 0);
  ASSERT_EQ(Pcdruncount, 1);
  const Pcdruns& p = reinterpret_cast<Pcdruns*>(*pcdrunmap)[0];
  EXPECT_EQ(p.start, 1024);
  EXPECT_EQ(p.end, 1024 + 14);
  EXPECT_EQ(p.fcStart, 1024);
  EXPECT_EQ(p.fcEnd, 1024 + 14);
  EXPECT_EQ(p.compressed, 1);
  EXPECT_EQ(PieceText(), "Hello, world.\r");
}

TEST_F(WordReader, PiecesOfBothWidthsAfterAPrc) {
  DocBuilder d;
  d.main.resize(2048);
  std::string eight = "Eight ";
  std::memcpy(&d.main[1100], eight.data(), eight.size());
  const char16_t sixteen[] = u"\u03B1\u03B2 wide";  // 7 characters
  for (size_t k = 0; k < 7; ++k) Put16(d.main, 1600 + 2 * k, sixteen[k]);
  Put32(d.main, 76, 13);
  Bytes clx = {1, 3, 0, 0xAA, 0xBB, 0xCC, 2};  // a Prc of three bytes, then the Pcdt
  Put32(clx, clx.size(), 12 * 2 + 4);
  for (uint32_t cp : {0u, 6u, 13u}) Put32(clx, clx.size(), cp);
  for (uint32_t fc : {(1100u * 2) | 0x40000000u, 1600u}) {
    Put16(clx, clx.size(), 0x0011);
    Put32(clx, clx.size(), fc);
    Put16(clx, clx.size(), 0x2233);
  }
  d.TableItem(418, clx);
  MakeFile("pieces.doc", {{"WordDocument", d.main}, {"1Table", d.table}});
  ASSERT_EQ(ReadDocument(Documents() + "/pieces.doc"), 0);
  ASSERT_EQ(Pcdruncount, 2);
  auto* p = reinterpret_cast<Pcdruns*>(*pcdrunmap);
  EXPECT_EQ(p[0].compressed, 1);
  EXPECT_EQ(p[0].fcStart, 1100);
  EXPECT_EQ(p[0].fcEnd, 1106);
  EXPECT_EQ(p[0].start, 1024);
  EXPECT_EQ(p[0].end, 1030);
  EXPECT_EQ(p[0].pcdflags, 0x0011);
  EXPECT_EQ(p[0].fc, (1100u * 2) | 0x40000000u);
  EXPECT_EQ(p[0].prm, 0x2233);
  EXPECT_EQ(p[1].compressed, 0);
  EXPECT_EQ(p[1].fcStart, 1600);
  EXPECT_EQ(p[1].fcEnd, 1614);
  EXPECT_EQ(p[1].start, 1030);
  EXPECT_EQ(p[1].end, 1037);
  EXPECT_EQ(PieceText(), "Eight \u03B1\u03B2 wide");
}

// A document with one paragraph page and one character page of these runs.
struct RunDoc {
  DocBuilder d;
  Bytes papx = Bytes(512, 0), chpx = Bytes(512, 0);
  void Paragraphs(const std::vector<int32_t>& fcs, const std::vector<std::pair<int, Bytes>>& props) {
    int32_t crun = int32_t(fcs.size()) - 1;
    for (size_t i = 0; i < fcs.size(); ++i) Put32(papx, 4 * i, uint32_t(fcs[i]));
    for (int32_t j = 0; j < crun; ++j) {
      papx[size_t(4 * (crun + 1) + 13 * j)] = uint8_t(props[size_t(j)].first);
      std::copy(props[size_t(j)].second.begin(), props[size_t(j)].second.end(), papx.begin() + 2 * props[size_t(j)].first);
    }
    papx[511] = uint8_t(crun);
  }
  void Characters(const std::vector<int32_t>& fcs, const std::vector<std::pair<int, Bytes>>& props) {
    int32_t crun = int32_t(fcs.size()) - 1;
    for (size_t i = 0; i < fcs.size(); ++i) Put32(chpx, 4 * i, uint32_t(fcs[i]));
    for (int32_t j = 0; j < crun; ++j) {
      chpx[size_t(4 * (crun + 1) + j)] = uint8_t(props[size_t(j)].first);
      std::copy(props[size_t(j)].second.begin(), props[size_t(j)].second.end(), chpx.begin() + 2 * props[size_t(j)].first);
    }
    chpx[511] = uint8_t(crun);
  }
  // Bytes of the two pages once in the main stream.
  uint8_t& P(size_t k) { return d.main[size_t(pp) * 512 + k]; }
  uint8_t& C(size_t k) { return d.main[size_t(pc) * 512 + k]; }
  int32_t pc = 0, pp = 0;
  void Finish(int32_t first, int32_t lim) {
    pc = d.Page(chpx);
    pp = d.Page(papx);
    d.TableItem(250, DocBuilder::Bte({first, lim}, {pc}));
    d.TableItem(258, DocBuilder::Bte({first, lim}, {pp}));
  }
};

TEST_F(WordReader, PapxFormsAndCharacterRunsAreRead) {
  RunDoc r;
  r.d.Text("One.\rTwo.\rThree.\r");
  // cb 3: style 0x0102, three property bytes; cb 0 and cb' 3: style 5,
  // four bytes; cb 0 and cb' 1: the style alone.
  r.Paragraphs({1024, 1029, 1034, 1041}, {{100, {3, 0x02, 0x01, 0xA1, 0xA2, 0xA3}},
                                          {110, {0, 3, 0x05, 0x00, 0xB1, 0xB2, 0xB3, 0xB4}},
                                          {120, {0, 1, 0x07, 0x00}}});
  r.Characters({1024, 1027, 1041}, {{0, {}}, {200, {2, 0xC1, 0xC2}}});
  r.Finish(1024, 1041);
  MakeFile("runs.doc", {{"WordDocument", r.d.main}, {"1Table", r.d.table}});
  ASSERT_EQ(ReadDocument(Documents() + "/runs.doc"), 0);
  ASSERT_EQ(Paragraphruns, 3);
  auto* p = reinterpret_cast<Runs*>(*paragraphrunmap);
  auto props = [](const Runs& run) {
    return run.grpprl ? Bytes(run.grpprl + 2, run.grpprl + 2 + Get16(Bytes(run.grpprl, run.grpprl + 2), 0)) : Bytes();
  };
  EXPECT_EQ(p[0].istd, 0x0102);
  EXPECT_EQ(props(p[0]), (Bytes{0xA1, 0xA2, 0xA3}));
  EXPECT_EQ(p[1].istd, 5);
  EXPECT_EQ(props(p[1]), (Bytes{0xB1, 0xB2, 0xB3, 0xB4}));
  EXPECT_EQ(p[2].istd, 7);
  EXPECT_EQ(p[2].grpprl, nullptr);
  EXPECT_EQ(p[2].fcFirst, 1034);
  EXPECT_EQ(p[2].fcLim, 1041);
  ASSERT_EQ(Characterruns, 2);
  auto* c = reinterpret_cast<Runs*>(*characterrunmap);
  EXPECT_EQ(c[0].grpprl, nullptr);
  EXPECT_EQ(c[0].fcLim, 1027);
  EXPECT_EQ(props(c[1]), (Bytes{0xC1, 0xC2}));
}

TEST_F(WordReader, ASingleRunAtZeroStartsAt1024AndTheLastParagraphEndsWithTheText) {
  RunDoc r;
  r.d.Text("Only one run.\r");
  r.Characters({0, 1038}, {{0, {}}});
  r.Paragraphs({1024, 1030}, {{0, {}}});
  r.Finish(0, 1038);
  MakeFile("single.doc", {{"WordDocument", r.d.main}, {"1Table", r.d.table}});
  ASSERT_EQ(ReadDocument(Documents() + "/single.doc"), 0);
  ASSERT_EQ(Characterruns, 1);
  EXPECT_EQ(reinterpret_cast<Runs*>(*characterrunmap)[0].fcFirst, 1024);
  ASSERT_EQ(Paragraphruns, 1);
  EXPECT_EQ(reinterpret_cast<Runs*>(*paragraphrunmap)[0].fcLim, 1038);
}

// Each damage of a sound small document gives -1 with nothing read past
// what the file holds; text lengths the stream cannot hold give the
// damaged-file message.
TEST_F(WordReader, DamagedDocumentsStopWithMinusOne) {
  struct Damage {
    const char* what;
    void (*apply)(RunDoc&);
    bool inWords = false;
  };
  const Damage damages[] = {
      {"crun past the page", [](RunDoc& r) { r.P(511) = 60; }},
      {"character crun past the page", [](RunDoc& r) { r.C(511) = 255; }},
      {"PAPX offset at the page end", [](RunDoc& r) { r.P(4 * 4 + 13) = 255; }},
      {"PAPX longer than the page", [](RunDoc& r) { r.P(220) = 200; }},
      {"PAPX cb' longer than the page", [](RunDoc& r) { r.P(221) = 200; }},
      {"PAPX of one byte", [](RunDoc& r) { r.P(200) = 1; }},
      {"CHPX longer than the page", [](RunDoc& r) { r.C(400) = 200; }},
      {"page past the stream", [](RunDoc& r) { Put32(r.d.table, r.d.table.size() - 4, 5000); }},
      {"negative page", [](RunDoc& r) { Put32(r.d.table, r.d.table.size() - 4, 0xFFFFFFFF); }},
      {"bin table past the table stream", [](RunDoc& r) { r.d.Fib(262, 4000); }},
      {"PAPX with cb and cb' 0", [](RunDoc& r) { r.P(221) = 0; }},
      {"text past the stream", [](RunDoc& r) { r.d.Fib(76, 100000); }, true},
      {"negative note text", [](RunDoc& r) { r.d.Fib(80, 0xFFFFFFFF); }, true},
      {"text lengths whose sum overflows", [](RunDoc& r) {
         for (int at : {84, 88, 92}) r.d.Fib(at, 0x7FFFFFF0);
       }, true},
      {"negative fcMin", [](RunDoc& r) { r.d.Fib(24, 0x80000000); }},
      {"Clx past the table stream", [](RunDoc& r) { r.d.Fib(418, 0); r.d.Fib(422, 5000); }},
      {"Clx of another kind", [](RunDoc& r) { r.d.TableItem(418, Bytes{7, 0, 0, 0, 0}); }},
      {"Prc past the Clx", [](RunDoc& r) { r.d.TableItem(418, Bytes{1, 0xFF, 0x7F}); }},
      {"Pcdt longer than the Clx", [](RunDoc& r) {
         Bytes clx{2};
         Put32(clx, 1, 1000);
         r.d.TableItem(418, clx);
       }},
      {"piece past the stream", [](RunDoc& r) {
         Bytes clx{2};
         Put32(clx, 1, 16);
         Put32(clx, 5, 0);
         Put32(clx, 9, 20);
         Put16(clx, 13, 0);
         Put32(clx, 15, 900000);
         Put16(clx, 19, 0);
         r.d.TableItem(418, clx);
       }},
      {"CPs going back", [](RunDoc& r) {
         Bytes clx{2};
         Put32(clx, 1, 16);
         Put32(clx, 5, 10);
         Put32(clx, 9, 5);
         Put16(clx, 13, 0);
         Put32(clx, 15, 1024);
         Put16(clx, 19, 0);
         r.d.TableItem(418, clx);
       }},
  };
  for (const Damage& dmg : damages) {
    SCOPED_TRACE(dmg.what);
    RunDoc r;
    r.d.Text("One.\rTwo.\rThree.\r");
    r.Paragraphs({1024, 1029, 1034, 1041}, {{100, {3, 0x02, 0x01, 0xA1, 0xA2, 0xA3}},
                                            {110, {0, 3, 0x05, 0x00, 0xB1, 0xB2, 0xB3, 0xB4}},
                                            {0, {}}});
    r.Characters({1024, 1027, 1041}, {{0, {}}, {200, {2, 0xC1, 0xC2}}});
    r.Finish(1024, 1041);
    dmg.apply(r);
    std::string name = "damaged" + std::to_string(&dmg - damages) + ".doc";
    MakeFile(name, {{"WordDocument", r.d.main}, {"1Table", r.d.table}});
    fserr = 0;
    const int16_t want = dmg.inWords ? Damagederror : int16_t(-1);
    ASSERT_NE(want, 0);
    EXPECT_EQ(ReadDocument(Documents() + "/" + name), want);
    EXPECT_EQ(fserr, want);
    if (dmg.inWords) {
      EXPECT_EQ(vfhost::host().errorTexts()[want].rfind("This Word document is damaged", 0), 0u);
    }
    closeolefile();
  }
}

TEST_F(WordReader, ACompoundFileWithoutWordDocumentOrNoCompoundFileAtAll) {
  MakeFile("nodoc.doc", {{"Other", Bytes(10, 1)}});
  EXPECT_EQ(initolestream(Open(Documents() + "/nodoc.doc")), -1);
  EXPECT_EQ(wstream, nullptr);
  closeolefile();
  fserr = 0;
  // Not a compound file: the library answers S_FALSE, the reader -43.
  { std::ofstream(Documents() + "/text.doc") << "Just text."; }
  EXPECT_EQ(initolestream(Open(Documents() + "/text.doc")), -43);
  EXPECT_EQ(wstorage, nullptr);
}

}  // namespace
}  // namespace wordtest

namespace wordtest {
namespace {

class WordEmptyName : public vfhost::HostTest, public testing::WithParamInterface<int> {};

// Setup announces the type only with all three names, and a failure after
// the library started leaves it uninitialised.
TEST_P(WordEmptyName, AnEmptyTypeNameFailsSetup) {
  vfhost::LoadOptions o;
  o.addHooksFirst = true;
  o.resourceFile = std::string(EMPTY_NAME_RSRC) + std::to_string(GetParam()) + ".rsrc";
  size_t mark = log().mark();
  EXPECT_EQ(link("wordfilter", &ADActivateCallback, o).setup, ADERR_FAIL);
  std::vector<std::string> n = log().names(mark);
  auto count = [&](const char* s) { return std::count(n.begin(), n.end(), std::string(s)); };
  EXPECT_EQ(count("adfilter 732"), GetParam() == 5 ? 0 : 1);
  EXPECT_EQ(count("adfilter 733"), GetParam() == 1 ? 1 : 0);
  EXPECT_EQ(count("adfilter 734"), 0);
  EXPECT_EQ(gOleInitialized, 0);
}

INSTANTIATE_TEST_SUITE_P(Items, WordEmptyName, testing::Values(1, 4, 5));

// The Word 6/95 half announces 'W6BN' after the Word 97-2000 type: an empty
// item 3 or 2 stops it there and fails the setup.
class WordEmptyName6 : public WordEmptyName {};

TEST_P(WordEmptyName6, AnEmptyWord6NameFailsSetupAndAnnouncesNoMore) {
  vfhost::LoadOptions o;
  o.addHooksFirst = true;
  o.resourceFile = std::string(EMPTY_NAME_RSRC) + std::to_string(GetParam()) + ".rsrc";
  size_t mark = log().mark();
  EXPECT_EQ(link("wordfilter", &ADActivateCallback, o).setup, ADERR_FAIL);
  std::vector<std::string> n = log().names(mark);
  auto count = [&](const char* s) { return std::count(n.begin(), n.end(), std::string(s)); };
  EXPECT_EQ(count("adfilter 732"), GetParam() == 3 ? 1 : 2);
  EXPECT_EQ(count("adfilter 733"), 1);
  EXPECT_EQ(count("adfilter 734"), 1);
}

INSTANTIATE_TEST_SUITE_P(Items, WordEmptyName6, testing::Values(2, 3));

}  // namespace
}  // namespace wordtest
