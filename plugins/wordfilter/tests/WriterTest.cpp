// Writing Word 97-2000 files: the export file and its five streams, the
// layout of a small document written through the writer's pieces (read
// back by olefile, catdoc and our own reader), and FKP packing.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "WordFileKit.h"
#include "carbonlite/Resources.h"
#include "wordfilter/Export.h"

namespace wordtest {
namespace {

// What olefile lists and reads of a compound file: name -> bytes.
std::map<std::string, Bytes> Olefile(const std::string& path, const std::string& out) {
  // The script leaves one file per stream in this folder, named by the stream's position in the
  // listing, and prints one line per stream after a first line with the isOleFile answer.
  std::filesystem::create_directories(out);
  int st = -1;
  std::istringstream lines(Shell("/usr/bin/python3 " OLEFILE_DUMP " '" + path + "' '" + out + "'", &st));
  EXPECT_EQ(st, 0);
  std::map<std::string, Bytes> streams;
  std::string line;
  // The answer line has to be taken before the loop, so that i starts at 0 with the first stream
  // and matches the dumped file names.
  std::getline(lines, line);
  EXPECT_EQ(line, "1") << "isOleFile";
  for (size_t i = 0; std::getline(lines, line); ++i) {
    std::istringstream f(line);
    std::string hex, name;
    size_t size = 0;
    f >> hex >> size;
    // Names come as hex because they may start with a control character: "0143" gives byte 1 and
    // then 'C'. An odd last digit would be dropped.
    for (size_t k = 0; k + 1 < hex.size(); k += 2) name += char(std::stoi(hex.substr(k, 2), nullptr, 16));
    // ReadFile gives empty bytes when a dump file cannot be opened, so the size check below also
    // catches a missing dump of a stream that has content.
    streams[name] = ReadFile(out + "/" + std::to_string(i));
    EXPECT_EQ(streams[name].size(), size) << name;
  }
  return streams;
}

// The 106 bytes of a Word document's "\x01CompObj", field by field.
Bytes CompObj() {
  // Put16 and Put32 grow the vector as they write, so the fields must be added in order: the later
  // push_back and insert calls rely on the size being the next free offset.
  Bytes b;
  Put16(b, 0, 1);
  Put16(b, 2, 0xFFFE);
  Put32(b, 4, 0x00000A03);
  Put32(b, 8, 0xFFFFFFFF);
  // {00020906-0000-0000-C000-000000000046}
  Put32(b, 12, 0x00020906);
  Put16(b, 16, 0);
  Put16(b, 18, 0);
  // The last eight bytes of the class ID are kept in written order, unlike the three fields before
  // them, which are little-endian numbers. They end at offset 28.
  for (uint8_t c : {0xC0, 0, 0, 0, 0, 0, 0, 0x46}) b.push_back(c);
  for (std::string s : {"Microsoft Word Document", "MSWordDoc", "Word.Document.8"}) {
    // The length counts the closing zero: 24, 10 and 16 for these three, so the strings end at 56,
    // 70 and 90.
    Put32(b, b.size(), uint32_t(s.size() + 1));
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  Put32(b, b.size(), 0x71B239F4);
  // The marker ends at 94, and twelve zero bytes complete the 106.
  b.resize(106, 0);
  return b;
}

// Gives every test a fresh writer position: file name and folder in oleFileFsp, text starting at
// 1024 behind the room kept for the FIB, and an empty table stream. These are the writer's
// globals, so values left by an earlier test would shift the offsets checked here.
class WordWriter : public WordFile {
 protected:
  void SetUp() override {
    WordFile::SetUp();
    FSSpec spec{};
    // Out.doc does not exist yet, so the result is not checked; the volume and folder in the spec
    // are still filled in, as MakeFile relies on too.
    cl::SpecFromPosix(Documents() + "/Out.doc", &spec);
    oleFileFsp = spec;
    currfileloc = 1024;
    currtableloc = 0;
    totaltextsize = 0;
  }
  std::string Temp(const std::string& name = "tmpolefile.exp") { return Documents() + "/" + name; }
};

TEST_F(WordWriter, TheExportFileHoldsTheFiveStreamsAndItsFinderInformation) {
  ASSERT_EQ(createolefile(), 0);
  // tmpstr is a Pascal string: byte 0 is the length and the characters follow it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tmpstr) + 1, tmpstr[0]), "tmpolefile.exp");
  ASSERT_EQ(closeolefile(), 0);
  // TearDown calls closeolefile again, so the first close has to leave these pointers null.
  EXPECT_EQ(wstorage, nullptr);
  EXPECT_EQ(wstream, nullptr);
  EXPECT_EQ(tablestream, nullptr);

  FSSpec spec{};
  ASSERT_EQ(cl::SpecFromPosix(Temp(), &spec), noErr);
  FInfo info{};
  ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
  EXPECT_EQ(info.fdCreator, FourCC("MSWD"));
  EXPECT_EQ(info.fdType, FourCC("W8BN"));

  std::map<std::string, Bytes> s = Olefile(Temp(), disk() + "/olefile");
  ASSERT_EQ(s.size(), 5u);
  // The literal is split because a hex escape takes all hex digits that follow, and the 'C' of
  // CompObj would become part of the number.
  EXPECT_EQ(s["\x01" "CompObj"], CompObj());
  for (const char* name : {"WordDocument", "1Table", "\x05" "DocumentSummaryInformation", "\x05" "SummaryInformation"})
    EXPECT_TRUE(s.count(name) && s[name].empty()) << name;

  int st = -1;
  std::string gsf = Shell("gsf list '" + Temp() + "'", &st);
  ASSERT_EQ(st, 0);
  for (const char* name : {"WordDocument", "1Table", "CompObj", "DocumentSummaryInformation", "SummaryInformation"})
    EXPECT_NE(gsf.find(name), std::string::npos) << gsf;
  // 106 is the size of the CompObj stream, the one stream with content at this point.
  EXPECT_NE(gsf.find("106"), std::string::npos) << gsf;
}

TEST_F(WordWriter, TheExportFileNeverGoesOverAFileOrLinkAlreadyThere) {
  std::string target = disk() + "/Documents/precious.txt";
  { std::ofstream(target) << "keep me"; }
  // The first name is taken by a link and the second by a plain file, so the export has to settle
  // on the third. The unchanged text of precious.txt shows that the link was not written through.
  ASSERT_EQ(::symlink(target.c_str(), Temp().c_str()), 0);
  { std::ofstream(Temp("tmpolefile 2.exp")) << "mine"; }
  ASSERT_EQ(createolefile(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(tmpstr) + 1, tmpstr[0]), "tmpolefile 3.exp");
  closeolefile();
  EXPECT_EQ(ReadFile(target), (Bytes{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
  EXPECT_EQ(ReadFile(Temp("tmpolefile 2.exp")), (Bytes{'m', 'i', 'n', 'e'}));
  EXPECT_EQ(Olefile(Temp("tmpolefile 3.exp"), disk() + "/olefile").size(), 5u);
}

TEST_F(WordWriter, AFolderThatIsNotThereFailsWithMinusOne) {
  // A folder ID that does not exist on the test's disk makes the creation fail before there is any
  // storage.
  oleFileFsp.parID = 999999;
  EXPECT_EQ(createolefile(), -1);
  EXPECT_EQ(fserr, -1);
  EXPECT_EQ(wstorage, nullptr);
  // The writes that follow fail the same way, touching nothing.
  EXPECT_EQ(setdata8(3, "abc"), -1);
  EXPECT_EQ(settabledata8(3, "abc"), -1);
  // Closing with nothing open counts as success, which TearDown depends on after a failed
  // creation.
  EXPECT_EQ(closeolefile(), 0);
}

// A document written as the writer lays one out.
struct Written {
  // What WriteDocument chose, for the tests to compare with. fcMac, sepx and cbMac are byte
  // offsets in the main stream, while lvcPage is a number of 512-byte pages. The runs hold bare
  // pointers to the constants below, which outlive any copy of this struct.
  std::string text;
  int32_t fcMac = 0, sepx = 0, lvcPage = 0, cbMac = 0;
  std::vector<fkprun> chars, paras;
};

// The first byte counts the bytes after it: a two-byte code, low byte first, and its one-byte
// operand.
const Bytes kBold = {3, 0x35, 0x08, 0x01};          // CHPX: sprmCFBold 1
const Bytes kItalic = {3, 0x36, 0x08, 0x01};        // sprmCFItalic 1
// With a first byte of 0 the second one counts 16-bit words, here the single word of the style
// number.
const Bytes kStyleOnly = {0, 1, 0x00, 0x00};        // PAPX: cb 0, cb' 1, istd 0
// A first byte of 3 means 2 * 3 - 1 = 5 bytes follow: two of style number, two of code and one
// operand.
const Bytes kCentred = {3, 0x01, 0x00, 0x03, 0x24, 0x01};  // cb 3: istd 1, sprmPJc 1

// Keeps the order the format needs: text, character and paragraph pages, line-version page and
// SEPX in the main stream, then the table stream's pieces, which refer to those places. The FIB
// comes last because it records where each table piece landed.
Written WriteDocument() {
  Written w;
  std::string first = "Hello Word. ";
  // 12 characters, 120 times 35 and a return make 4213, so the first paragraph is longer than
  // several pages; with the second paragraph's 28 the text has 4241 characters.
  for (int k = 0; k < 120; ++k) first += "More words of the first paragraph. ";
  first += "\r";
  w.text = first + "A centred second paragraph.\r";
  int32_t n = int32_t(w.text.size());
  EXPECT_EQ(createolefile(), 0);
  EXPECT_EQ(seekfile8(0, 1024), 0);
  EXPECT_EQ(setdata8(n, w.text.data()), 0);
  EXPECT_EQ(addtoclxtable(0, 1024, true), 0);
  // setdata8 is not relied on to move currfileloc, so the writer's position is advanced by hand
  // after each direct write.
  currfileloc += n;
  totaltextsize = n;
  w.fcMac = 1024 + n;
  // Text ending at 5265 needs 367 blanks to reach 5632, the start of page 11. The outer remainder
  // turns 512 into 0 when the position is already on a boundary.
  writeblanks8((512 - currfileloc % 512) % 512);
  int32_t p1 = 1024 + int32_t(first.size());
  // The third run repeats the first one's properties to test sharing within the page, and the last
  // has none, to test the zero offset.
  w.chars = {{1024, 1030, kBold.data(), int32_t(kBold.size())},
             {1030, 1040, kItalic.data(), int32_t(kItalic.size())},
             {1040, 1050, kBold.data(), int32_t(kBold.size())},
             {1050, w.fcMac, nullptr, 0}};
  w.paras = {{1024, p1, kStyleOnly.data(), int32_t(kStyleOnly.size())},
             {p1, w.fcMac, kCentred.data(), int32_t(kCentred.size())}};
  EXPECT_EQ(writeoutFKPs(w.chars.data(), int32_t(w.chars.size()), false), 0);
  EXPECT_EQ(writeoutFKPs(w.paras.data(), int32_t(w.paras.size()), true), 0);
  // The line-version page.
  writeblanks8((512 - currfileloc % 512) % 512);
  w.lvcPage = currfileloc / 512;
  // Two positions bound the one entry of this page, and the last byte holds the entry count, as on
  // the FKP pages.
  Bytes lvc(512, 0);
  Put32(lvc, 0, 1024);
  Put32(lvc, 4, uint32_t(w.fcMac));
  lvc[511] = 1;
  EXPECT_EQ(setdata8(512, lvc.data()), 0);
  currfileloc += 512;
  w.sepx = currfileloc;
  EXPECT_EQ(writeoutSEPX(), 512);
  w.cbMac = currfileloc;
  // The results are byte counts. Here two 4-byte character positions and a 12-byte section
  // descriptor make 20; each bin table below has two positions and one page number, 12.
  EXPECT_EQ(writeoutSED(0, totaltextsize, w.sepx), 20);
  EXPECT_EQ(writeoutBIN(0), 12);
  EXPECT_EQ(writeoutBIN(1), 12);
  EXPECT_EQ(writeoutlvc(1024, w.fcMac, w.lvcPage), 12);
  // A type byte, a 4-byte length, two character positions and one 8-byte piece descriptor.
  EXPECT_EQ(writeoutclx(totaltextsize), 1 + 4 + 8 + 8);
  EXPECT_EQ(writeoutdop(), 500);
  EXPECT_EQ(writeoutFIB(w.fcMac, w.cbMac), 1024);
  EXPECT_EQ(fserr, 0);
  closeolefile();
  // The bin tables are global lists that writeoutBIN has now used up; left in place, their pages
  // would be mixed with those of a later document.
  freebintables();
  return w;
}

TEST_F(WordWriter, TheLayoutOfAWrittenDocument) {
  Written w = WriteDocument();
  std::map<std::string, Bytes> s = Olefile(Temp(), disk() + "/olefile");
  const Bytes& m = s["WordDocument"];
  const Bytes& t = s["1Table"];
  ASSERT_EQ(int32_t(m.size()), w.cbMac);
  EXPECT_EQ(m.size() % 512, 0u);

  // The FIB.
  EXPECT_EQ(Get16(m, 0), 0xA5EC);
  EXPECT_EQ(Get16(m, 2), 193);
  EXPECT_EQ(Get16(m, 4), 0x0047);
  EXPECT_EQ(Get16(m, 6), 0x0409);
  EXPECT_EQ(Get16(m, 8), 0);
  EXPECT_EQ(Get16(m, 10), 0x1200);
  EXPECT_EQ(Get16(m, 12), 191);
  EXPECT_EQ(m[18], 0);
  EXPECT_EQ(m[19], 0x10);
  EXPECT_EQ(Get32(m, 24), 1024u);
  EXPECT_EQ(Get32(m, 28), uint32_t(w.fcMac));
  EXPECT_EQ(Get16(m, 32), 14);
  EXPECT_EQ(Get16(m, 62), 22);
  EXPECT_EQ(Get32(m, 64), uint32_t(w.cbMac));
  EXPECT_EQ(Get32(m, 76), uint32_t(w.text.size()));
  for (size_t at : {108, 120, 132}) EXPECT_EQ(Get32(m, at), 0x000FFFFFu) << at;
  EXPECT_EQ(Get16(m, 152), 93);
  // The counts checked above fix where the FIB ends: 14 words from 34 reach 62, 22 longs from 64
  // reach 152, and 93 pairs of 8 bytes from 154 reach 898.
  for (size_t at = 898; at < 1024; ++at) ASSERT_EQ(m[at], 0) << at;
  EXPECT_EQ(std::string(m.begin() + 1024, m.begin() + 1024 + ptrdiff_t(w.text.size())), w.text);

  // The bin tables: pages after the text, on boundaries, the last position
  // one less than the last run's limit.
  auto pair = [&](size_t at) { return std::make_pair(Get32(m, at), Get32(m, at + 4)); };
  auto [fcChpx, lcbChpx] = pair(250);
  auto [fcPapx, lcbPapx] = pair(258);
  ASSERT_EQ(lcbChpx, 12u);
  ASSERT_EQ(lcbPapx, 12u);
  EXPECT_EQ(Get32(t, fcChpx), 1024u);
  EXPECT_EQ(Get32(t, fcChpx + 4), uint32_t(w.fcMac - 1));
  EXPECT_EQ(Get32(t, fcPapx + 4), uint32_t(w.fcMac - 1));
  uint32_t chpPage = Get32(t, fcChpx + 8), papPage = Get32(t, fcPapx + 8);
  EXPECT_GE(chpPage * 512, uint32_t(w.fcMac));
  EXPECT_EQ(papPage, chpPage + 1);
  EXPECT_EQ(uint32_t(w.lvcPage), papPage + 1);
  EXPECT_EQ(w.sepx % 512, 0);
  EXPECT_EQ(uint32_t(w.sepx), (papPage + 2) * 512);

  // The character page: the third run shares the first run's CHPX.
  const uint8_t* cp = &m[chpPage * 512];
  // Four runs have five positions, 20 bytes, so the runs' offset bytes are at 20 to 23.
  ASSERT_EQ(cp[511], 4);
  EXPECT_EQ(cp[20], cp[22]);
  EXPECT_NE(cp[20], cp[21]);
  EXPECT_EQ(cp[23], 0);
  // Offsets count 16-bit words from the page start, which is why they are doubled and why the
  // copies start on even bytes.
  EXPECT_EQ(Bytes(cp + 2 * cp[20], cp + 2 * cp[20] + 4), kBold);
  EXPECT_EQ(Bytes(cp + 2 * cp[21], cp + 2 * cp[21] + 4), kItalic);
  // The paragraph page: BXs of an offset byte and 12 zero bytes.
  const uint8_t* pp = &m[papPage * 512];
  // Three positions take 12 bytes and each BX takes 13, which puts the two offset bytes at 12 and
  // 25.
  ASSERT_EQ(pp[511], 2);
  EXPECT_EQ(Bytes(pp + 2 * pp[12], pp + 2 * pp[12] + 4), kStyleOnly);
  EXPECT_EQ(Bytes(pp + 2 * pp[25], pp + 2 * pp[25] + 6), kCentred);
  for (int k = 1; k < 13; ++k) EXPECT_EQ(pp[12 + k], 0) << k;

  // The SEPX, then zeros to the end.
  const uint8_t* sx = &m[size_t(w.sepx)];
  Bytes sepx(sx, sx + 30);
  // The count leaves out its own two bytes: seven codes with 2-byte operands are 28.
  EXPECT_EQ(Get16(sepx, 0), 28);
  const uint16_t want[7][2] = {{0xB01F, 11760}, {0xB020, 15840}, {0xB021, 1800}, {0xB022, 1800},
                               {0x9023, 1440},  {0x9024, 1440},  {0xB025, 0}};
  for (size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(Get16(sepx, 2 + 4 * k), want[k][0]) << k;
    EXPECT_EQ(Get16(sepx, 4 + 4 * k), want[k][1]) << k;
  }
  for (size_t at = size_t(w.sepx) + 30; at < m.size(); ++at) ASSERT_EQ(m[at], 0) << at;

  // The table stream's pieces.
  auto [fcSed, lcbSed] = pair(202);
  ASSERT_EQ(lcbSed, 20u);
  // Section positions count characters from 0, whereas the bin tables above hold file offsets from
  // 1024.
  EXPECT_EQ(Get32(t, fcSed), 0u);
  EXPECT_EQ(Get32(t, fcSed + 4), uint32_t(w.text.size()));
  EXPECT_EQ(Get16(t, fcSed + 8), 0);
  EXPECT_EQ(Get32(t, fcSed + 10), uint32_t(w.sepx));
  EXPECT_EQ(Get16(t, fcSed + 14), 0);
  EXPECT_EQ(Get32(t, fcSed + 16), 0xFFFFFFFFu);
  auto [fcLvc, lcbLvc] = pair(842);
  ASSERT_EQ(lcbLvc, 12u);
  EXPECT_EQ(Get32(t, fcLvc), 1024u);
  EXPECT_EQ(Get32(t, fcLvc + 4), uint32_t(w.fcMac - 1));
  EXPECT_EQ(Get32(t, fcLvc + 8), uint32_t(w.lvcPage));
  auto [fcClx, lcbClx] = pair(418);
  ASSERT_EQ(lcbClx, 21u);
  EXPECT_EQ(t[fcClx], 2);
  EXPECT_EQ(Get32(t, fcClx + 1), 16u);
  EXPECT_EQ(Get32(t, fcClx + 5), 0u);
  EXPECT_EQ(Get32(t, fcClx + 9), uint32_t(w.text.size()));
  EXPECT_EQ(Get16(t, fcClx + 13), 0);
  // An 8-bit piece stores its offset doubled, with bit 0x40000000 set: 1024 becomes 0x40000800.
  EXPECT_EQ(Get32(t, fcClx + 15), (1024u * 2) | 0x40000000u);
  EXPECT_EQ(Get16(t, fcClx + 19), 0);
  auto [fcDop, lcbDop] = pair(402);
  ASSERT_EQ(lcbDop, 500u);
  // The document properties are written last, so they must end exactly where the table stream
  // ends.
  ASSERT_EQ(fcDop + lcbDop, t.size());
  for (size_t k = 0; k < 500; ++k) EXPECT_EQ(t[fcDop + k], k == 10 ? 0xD0 : k == 11 ? 0x02 : 0) << k;
}

TEST_F(WordWriter, AWrittenDocumentReadsBackThroughOurReaderAndCatdoc) {
  Written w = WriteDocument();
  std::string path = Documents() + "/written.doc";
  std::filesystem::rename(Temp(), path);
  int st = -1;
  std::string catdoc = Shell("catdoc -d utf-8 '" + path + "'", &st);
  ASSERT_EQ(st, 0);
  // White space is left out of the comparison because catdoc breaks lines in its own way.
  EXPECT_EQ(Squeezed(catdoc), Squeezed(w.text));
  // antiword is left out: without the style sheet and font table, which
  // this document lacks, it reads memory it never filled.

  ASSERT_EQ(ReadDocument(path), 0);
  EXPECT_EQ(PieceText(), w.text);
  ASSERT_EQ(Characterruns, int32_t(w.chars.size()));
  auto* c = reinterpret_cast<Runs*>(*characterrunmap);
  for (size_t i = 0; i < w.chars.size(); ++i) {
    EXPECT_EQ(c[i].fcFirst, w.chars[i].fcFirst) << i;
    EXPECT_EQ(c[i].fcLim, w.chars[i].fcLim) << i;
    // The two sides have different headers: the written bytes start with one count byte, while the
    // reader's grpprl has two bytes before the properties, the length in the first.
    Bytes want = w.chars[i].props ? Bytes(w.chars[i].props + 1, w.chars[i].props + w.chars[i].propslen) : Bytes();
    Bytes got = c[i].grpprl ? Bytes(c[i].grpprl + 2, c[i].grpprl + 2 + uint8_t(c[i].grpprl[0])) : Bytes();
    EXPECT_EQ(got, want) << i;
  }
  ASSERT_EQ(Paragraphruns, 2);
  auto* p = reinterpret_cast<Runs*>(*paragraphrunmap);
  EXPECT_EQ(p[0].istd, 0);
  // The first paragraph has a style number and nothing more, so the reader keeps istd and no
  // property list.
  EXPECT_EQ(p[0].grpprl, nullptr);
  EXPECT_EQ(p[1].istd, 1);
  ASSERT_NE(p[1].grpprl, nullptr);
  EXPECT_EQ(Bytes(p[1].grpprl + 2, p[1].grpprl + 5), (Bytes{0x03, 0x24, 0x01}));
}

TEST_F(WordWriter, PagesHoldAtMost510BytesAndRunsContinueOnTheNext) {
  ASSERT_EQ(createolefile(), 0);
  // 300 runs, each with property bytes of its own and every fourth with
  // its predecessor's: several pages, the page's own copies shared.
  std::vector<Bytes> props;
  std::vector<fkprun> runs;
  for (int i = 0; i < 300; ++i) {
    // The run number in the second and third bytes makes the other lists unique. Each list is 5
    // bytes long whatever its first byte says, so the writer must go by propslen.
    if (i % 4 == 3) props.push_back(props.back());
    else props.push_back(Bytes{uint8_t(2 + i % 3), uint8_t(i), uint8_t(i >> 8), 1, 2});
  }
  for (int i = 0; i < 300; ++i)
    runs.push_back({1024 + 2 * i, 1026 + 2 * i, props[size_t(i)].data(), int32_t(props[size_t(i)].size())});
  for (bool para : {false, true}) {
    SCOPED_TRACE(para);
    // Both passes write from the same place; the second may overwrite the first, whose pages have
    // been checked by then.
    currfileloc = 1024;
    ASSERT_EQ(writeoutFKPs(runs.data(), int32_t(runs.size()), para), 0);
    int32_t entry = para ? 13 : 1;
    int pages = 0, covered = 0;
    int32_t expectFirst = 1024;
    for (binnode* b = para ? parabintable : charbintable; b; b = b->next, ++pages) {
      Bytes page(512);
      getdata8(b->page * 512, 512, page.data());
      int32_t crun = page[511];
      ASSERT_GT(crun, 0);
      // Each page must begin where the one before it stopped, with no gap or overlap in the
      // positions.
      EXPECT_EQ(b->fcFirst, expectFirst);
      EXPECT_EQ(int32_t(Get32(page, 0)), b->fcFirst);
      EXPECT_EQ(int32_t(Get32(page, size_t(4 * crun))), b->fcLim);
      expectFirst = b->fcLim;
      // Used: the positions and entries from the start, the copies from the end.
      int32_t low = 511;
      std::map<int, Bytes> copies;
      for (int32_t j = 0; j < crun; ++j) {
        int32_t off = page[size_t(4 * (crun + 1) + entry * j)];
        ASSERT_NE(off, 0);
        const Bytes& want = props[size_t(covered + j)];
        EXPECT_EQ(Bytes(page.begin() + 2 * off, page.begin() + 2 * off + ptrdiff_t(want.size())), want);
        copies[off] = want;
        low = std::min(low, 2 * off);
      }
      // The count byte is not included in this sum, so 510 leaves one byte of the 512 over.
      int32_t used = 4 * (crun + 1) + entry * crun + (511 - low);
      EXPECT_LE(used, 510);
      EXPECT_LE(4 * (crun + 1) + entry * crun, low);
      covered += crun;
      // Runs sharing bytes within a page share one copy.
      size_t distinct = 0;
      // A run with i % 4 == 3 adds no copy unless it opens the page: if run 51 comes first, run
      // 50's bytes are on the page before and it needs its own. covered already includes this
      // page, hence the subtraction.
      for (int32_t j = 0; j < crun; ++j) distinct += (covered - crun + j) % 4 != 3 || j == 0;
      EXPECT_EQ(copies.size(), distinct);
    }
    EXPECT_EQ(covered, 300);
    EXPECT_GT(pages, para ? 5 : 2);
    EXPECT_EQ(expectFirst, 1024 + 600);
    freebintables();
  }
  // A run whose bytes fit no page.
  Bytes huge(600, 1);
  fkprun big{1024, 1030, huge.data(), int32_t(huge.size())};
  EXPECT_EQ(writeoutFKPs(&big, 1, false), -1);
}

// The three steps a piece's bytes take before they are written, each
// against values written out by hand.
TEST_F(WordWriter, APiecesBytesTakeTheWindowsCharacterSetAndWordsSpecialCharacters) {
  int16_t own = 0;
  ad::adresource_1523(&own);
  // Resource lookups start at the current file, so the plug-in's own file is made current before
  // the conversion.
  UseResFile(own);
  // Mac Roman to Windows-1252: e acute, a acute, left double quote, bullet,
  // en dash; ASCII stays.
  uint8_t roman[] = {0x8E, 0x87, 0xD2, 0xA5, 0xD0, 'A', 'z', ' '};
  const uint8_t windows[] = {0xE9, 0xE1, 0x93, 0x95, 0x96, 'A', 'z', ' '};
  ConvertCharsToNonNative(roman, int32_t(sizeof roman));
  EXPECT_EQ(Bytes(roman, roman + sizeof roman), Bytes(windows, windows + sizeof windows));

  uint8_t special[] = {7, 11, 12, 15, 16, 13, 9, 'x', 0x8E};
  const uint8_t word[] = {11, 13, 13, ' ', ' ', 13, 9, 'x', 0x8E};
  // Each byte is replaced once: 7 becomes 11 and stays 11, although an 11 in the input becomes 13.
  // Bytes from 0x80 up pass unchanged.
  ProcessSpecialCharacters(special, int32_t(sizeof special));
  EXPECT_EQ(Bytes(special, special + sizeof special), Bytes(word, word + sizeof word));

  const uint8_t ascii[] = {'a', 0x7F, 0};
  const uint8_t accented[] = {'a', 0x80};
  EXPECT_FALSE(CheckIfExtended(ascii, int32_t(sizeof ascii)));
  EXPECT_TRUE(CheckIfExtended(accented, int32_t(sizeof accented)));
  EXPECT_FALSE(CheckIfExtended(accented, 1));  // only the count is looked at
}

}  // namespace
}  // namespace wordtest
