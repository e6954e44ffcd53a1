// The configuration file, table files and language frames.
#include <unistd.h>

#include <cstring>
#include <string>

#include "EngineFixture.h"
#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "dictengine/DhTest.h"

using namespace dict;
using dicttest::Block;
using dicttest::Catalogue;
using dicttest::EngineTest;
using dicttest::LatinCode;
using dicttest::WithTrailer;

namespace {

// A marker is four bytes, 0E 0E t 0E, and the table's own bytes begin right behind it. The offsets
// expected in the tests below count on that length.
const std::string kMarker = "\x0E\x0E";
std::string Marker(int t) { return kMarker + char(t) + "\x0E"; }

// Table pref with two entries ("ab" class +1 with a break after b, "V" class
// -1) and letter table 0.
std::string SampleTable() {
  // The marker of pref takes bytes 0 to 3 and its entries 4 to 7; the second marker takes 8 to 11,
  // so table 0 starts at 12. Its two bytes and the six of the trailer bring the file to 20 bytes.
  return WithTrailer(Marker(pref) + "\xC1\x22" "\x40" "\xFF" + Marker(0) + "\x83\xFF");
}

class DhData : public EngineTest {
 protected:
  std::string Two(int n) const {
    return std::string{char('0' + n / 10 % 10), char('0' + n % 10)};
  }
  // Code and table file of a language.
  void Language(int n) {
    Write("dhco" + Two(n), LatinCode().Text());
    Write("dhta" + Two(n), SampleTable());
  }
  // An exception file pair holding one word (upper case, as the hyphenation
  // engine searches).
  void Exceptions(const std::string& name, const std::string& word) {
    // The single catalogue entry points at offset 0 of the text and is keyed by the word's first
    // two letters.
    Write(name + ".cat", Catalogue({{0, word.substr(0, 2)}}));
    Write(name + ".txt", word + "\r\r");
  }
  // Sets by hand the globals that DHEXS works on. drz is cleared first so that nothing of a longer
  // earlier word stays behind a shorter one. strcpy checks no length, so the word must fit in drz.
  // The tests expect 2 for a word that is found and 0 for one that is not.
  int Search(const std::string& word) {
    std::memset(drz, 0, sizeof drz);
    std::strcpy(drz, word.c_str());
    tpa = eow = int(word.size());
    b1 = 1;
    return DHEXS();
  }
  // A slot of filix is in use from 0 upwards. The tests expect one slot per exception pair, not
  // two.
  int OpenFiles() const {
    int n = 0;
    for (int e = 0; e < 100; ++e) n += filix[e] >= 0;
    return n;
  }
  void Config(const std::string& text) {
    Write("dhdflt.cfg", text);
  }
};

// Both settings start at 2, so a 2 in the table means "not taken". The DH00 rows show that such a
// line yields just its first recognised setting: "vs=3; ns=3;" gives 3 and 2, while the same text
// under DH01 gives 3 and 3. Names in capitals are not recognised.
TEST_F(DhData, ConfigurationSections) {
  const struct {
    const char* text;
    const char* section;
    int vs, ns;
  } cases[] = {
      {"DH00 vs=3; ns=3;\n", "DH00", 3, 2},
      {"DH01 vs=3; ns=3;\n", "DH01", 3, 3},
      {"DH01 VS=5; ns=4;\n", "DH01", 2, 4},
      {"DH00 VS=5; ns=4; vs=6;\n", "DH00", 2, 4},
      {"DH01 vs=3;ns=3;\n", "DH01", 3, 2},      // no blank after ";"
      {"DH01 vs=7\nDH01vs=8\n", "DH01", 7, 2},   // 8 characters: not kept
      {"dh01 vs=7;\nDHx1 vs=7;\nDT01 vs=7;\n", "DH01", 2, 2},
      {"DH02 vs=7;\n", "DH01", 2, 2},
      {"\r\nDH01 vs=5;\r\nDH01 ns=6;\r\n", "DH01", 5, 6},
      {"DH01 vs 5; ns=4;\n", "DH01", 4, 2},    // the "=" after "ns": vs takes its value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Fresh();
    Config(c.text);
    EXPECT_EQ(DHDFLT(c.section), 0);
    EXPECT_EQ(vs, c.vs);
    EXPECT_EQ(ns, c.ns);
  }
}

TEST_F(DhData, ConfigurationValues) {
  const std::string longPath(200, 'p');
  Config("DH01 exfile=+ a b; standexf=dhxx??; mexsw=0; minwl=5;\n"
         "DH01 tabspac=99999999; exdspac=4000; codspac=12;\n"
         "DH01 dhpath=/" + longPath + ";\n"
         "DH02 standexf=averyveryverylongname;\n");
  ASSERT_EQ(DHDFLT("DH99"), 0);  // reads the file
  // The configuration is already in memory, so dhpath may now name another folder. The new value
  // also serves as the known one that the overlong path must not replace.
  std::strcpy(dhpath, "/data/");
  ASSERT_EQ(DHDFLT("DH01"), 0);
  EXPECT_STREQ(exfile, "+ a b");
  EXPECT_STREQ(standexf, "dhxx??");
  EXPECT_EQ(mexsw, 0);
  EXPECT_EQ(minwl, 5);
  EXPECT_EQ(tabspac, 15000);  // out of bounds: kept
  EXPECT_EQ(exdspac, 4000);
  // The 12 asked for is less than the class table needs: 256 classes and an end byte make 257.
  EXPECT_EQ(codspac, 257);
  EXPECT_STREQ(dhpath, "/data/");  // a path that does not fit is refused
  ASSERT_EQ(DHDFLT("DH02"), 0);
  EXPECT_STREQ(standexf, "averyveryverylo");  // cut to its field
  EXPECT_STREQ(exfile, "+ a b");              // another section's values stay
}

// Each line has 72 bytes, so 40 of them make 2880 and the closing "ns=9" lies well behind the part
// that is kept. Its default of 2 shows that it was not read.
TEST_F(DhData, ConfigurationAreaIsBounded) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "DH01 vs=" + std::to_string(i % 10) + "; " + std::string(60, 'x') + "\n";
  text += "DH01 ns=9;\n";
  Config(text);
  ASSERT_EQ(DHDFLT("DH01"), 0);
  EXPECT_LE(dhdfln, kCfgArea);
  EXPECT_EQ(ns, 2);  // beyond the 1500 bytes
  // A missing file changes nothing.
  Fresh();
  EXPECT_EQ(DHDFLT("DH00"), 0);
  EXPECT_EQ(vs, 2);
}

// Runs the table reader alone, on a buffer of the test's own instead of an area from DMFRAM. The
// buffer matches the default tabspac of 15000, which limits how much is read, so a test here may
// lower tabspac but not raise it.
class DhTables : public DhData {
 protected:
  void SetUp() override {
    DhData::SetUp();
    tballa = buffer_;
    hynr = 1;
  }
  int Read(const std::string& bytes) {
    Write("dhta01", bytes);
    // The table pointers of the previous input must go first; a table absent from the new file
    // would otherwise still seem to be there.
    RESETIT();
    return DHRTAF();
  }
  unsigned char buffer_[15000];
};

TEST_F(DhTables, ChecksumTrailer) {
  const std::string good = SampleTable();
  std::string bad = good;
  // Third from the end is the lowest byte of the stored sum, ahead of the two zero bytes; flipping
  // its last bit makes the sum wrong by one.
  bad[bad.size() - 3] ^= 1;
  std::string unchecked = bad;
  unchecked[unchecked.size() - 2] = 1;
  const struct {
    const char* name;
    std::string bytes;
    bool message;
  } cases[] = {{"good", good, false}, {"wrong sum", bad, true}, {"byte n-2 not 0", unchecked, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Messages pile up in the file, so it is emptied for each case, and error is set back for the
    // same reason.
    Write("dmessage", "");
    error = 0;
    EXPECT_EQ(Read(c.bytes), 0);
    EXPECT_EQ(Messages(), c.message ? "DHRTAF -Error( 4): Checksum error in file:    dhta01 !\n" : "");
    EXPECT_EQ(error, c.message ? 3 : 0);
    EXPECT_EQ(tbalen, int32_t(c.bytes.size()));
    ASSERT_EQ(tad[pref], buffer_ + 4);  // used all the same
    EXPECT_EQ(tad[pref][0], 0xC1);
    EXPECT_EQ(tad[0], buffer_ + 12);
    EXPECT_EQ(tad[1], reinterpret_cast<unsigned char*>(NULP));
  }
  // Signed bytes: 0xFF counts -1.
  EXPECT_EQ(Read(WithTrailer("\xFF\xFF\x01")), 0);
  // The sum is -1 - 1 + 1 = -1, stored as four FF bytes behind the three of the body. Unsigned
  // bytes would give 511, or 00 00 01 FF.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer_) + 3, 4), "\xFF\xFF\xFF\xFF");
}

TEST_F(DhTables, Markers) {
  const struct {
    const char* name;
    std::string bytes;
    int table;
    int at;  // -1: no table
  } cases[] = {
      {"later marker wins", Marker(5) + "\x81\xFF" + Marker(5) + "\x82\xFF", 5, 10},
      {"table 95 ignored", Marker(95) + "\x81\xFF", 95 % kTables, -1},
      {"marker at the very end", std::string("\x81\xFF") + Marker(7), 7, -1},
      {"shorter than a trailer", Marker(3) + "\x81", 3, 4},
      {"marker bytes inside a marker", "\x0E\x0E\x0E\x0E\x0E\x0E\x02\x0E\x81\xFF", 14, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.bytes), 0);
    if (c.at < 0) {
      EXPECT_EQ(tad[c.table], reinterpret_cast<unsigned char*>(NULP));
    } else {
      EXPECT_EQ(tad[c.table], buffer_ + c.at);
    }
  }
  // This looks at what the last row left, so that row must stay last. Its first marker, bytes 0 to
  // 3, names table 14, and the scan goes on behind it at byte 4, where 0E 0E 02 0E opens table 2
  // at 8. Moving on by single bytes would find table 14 again at bytes 1 and 2 and put it at 6.
  EXPECT_EQ(tad[2], buffer_ + 8);
}

TEST_F(DhTables, MissingOrLongTableFiles) {
  hynr = 2;
  EXPECT_EQ(DHRTAF(), -2);
  EXPECT_EQ(Messages(), "DHRTAF -Error( 0): Can't open file:    dhta02 !\n");
  hynr = 1;
  tabspac = 100;
  // The file has 504 bytes, and reading stops at the 100 that tabspac allows without counting as a
  // failure.
  EXPECT_EQ(Read(Marker(1) + std::string(500, '\x81')), 0);
  EXPECT_EQ(tbalen, 100);
  // Planted values, so that the zeros below can only come from RESETIT. tad[1] was set by the
  // marker just read.
  tiz[3] = 4;
  tix[2][0] = 1;
  RESETIT();
  EXPECT_EQ(tad[1], reinterpret_cast<unsigned char*>(NULP));
  EXPECT_EQ(tiz[3], 0);
  EXPECT_EQ(tix[2][0], 0);
}

TEST_F(DhData, FramesHoldTheLanguagesFiles) {
  Language(1);
  Exceptions("dhex01", "HAUS");
  Exceptions("a", "BAUM");
  Exceptions("b", "MAUS");
  const struct {
    const char* config;
    int files;
  } cases[] = {{"DH00 exfile=+ a b\n", 3}, {"DH00 exfile=# a b\n", 1}, {"", 1}, {"DH00 exfile== b\n", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Fresh();
    Config(c.config);
    ASSERT_EQ(DMFRAM(1, 1), 0);
    // prgno has five numbers per loaded language: the first is 0 while the entry is free, the
    // second is the language and the third its count of exception files. Index 5 + 1 is thus the
    // language of the second entry.
    EXPECT_EQ(prgno[2], c.files);
    for (int j = 0; j < c.files; ++j) EXPECT_GE(filstt[j], 0) << j;
    // -9 closes the list of files; a language without exception files has it in place 0.
    EXPECT_EQ(filstt[c.files], -9);
    EXPECT_EQ(OpenFiles(), c.files);
    // With "=" the standard file still takes place 0 and is opened, but it is not searched: the
    // count is 2 for "= b", yet "haus" gives 0 and "maus" 2.
    EXPECT_EQ(Search("haus"), exfile[0] == '=' ? 0 : 2);
    EXPECT_EQ(Search("maus"), c.files > 1 ? 2 : 0);
    EXPECT_EQ(Search("baum"), c.files == 3 ? 2 : 0);
  }
  // The frames: the class table, the case table, the strings; the table
  // file with its big-endian length.
  const unsigned char* code = reinterpret_cast<unsigned char*>(arrad[0]);
  EXPECT_EQ(acod, code);
  EXPECT_EQ(ctab, code + 257);
  EXPECT_EQ(code[256], 255);
  const std::string table = SampleTable();
  const unsigned char* tf = reinterpret_cast<unsigned char*>(arrad[1]);
  EXPECT_EQ(tf[0] * 256 + tf[1], int(table.size()));
  EXPECT_EQ(std::memcmp(tf + 2, table.data(), table.size()), 0);
  EXPECT_EQ(tad[pref], tf + 2 + 4);
  EXPECT_EQ(Messages(), "");
}

TEST_F(DhData, MissingExceptionFilesAreLeftOut) {
  Language(1);
  Exceptions("dhex01", "HAUS");
  Exceptions("a", "BAUM");
  Exceptions("b", "MAUS");
  // Just half of the pair goes. Without its text the catalogue is of no use, so the whole pair is
  // left out, "b" moves up and two files stay open.
  unlink(Path("a.txt").c_str());
  Config("DH00 exfile=+ a b\n");
  ASSERT_EQ(DMFRAM(1, 1), 0);
  EXPECT_EQ(prgno[2], 2);
  EXPECT_EQ(Search("maus"), 2);
  EXPECT_EQ(Search("baum"), 0);
  EXPECT_EQ(OpenFiles(), 2);

  // Mode "=" without a standard file: file 0 is a skipped place.
  Fresh();
  unlink(Path("dhex01.cat").c_str());
  Config("DH00 exfile== b\n");
  ASSERT_EQ(DMFRAM(1, 1), 0);
  EXPECT_EQ(prgno[2], 2);
  EXPECT_EQ(filstt[0], -1);
  EXPECT_EQ(Search("maus"), 2);
  EXPECT_EQ(Messages(), "");
}

TEST_F(DhData, MissingCodeOrTableFileFailsTheLoad) {
  Language(1);
  unlink(Path("dhta01").c_str());
  EXPECT_EQ(DMFRAM(1, 1), -1);
  EXPECT_EQ(prgno[0], 0);
  hynr = 1;
  EXPECT_EQ(RCOFRTAF(), -1);
  Language(1);
  EXPECT_EQ(RCOFRTAF(), 0);
  unlink(Path("dhco02").c_str());
  EXPECT_EQ(DMFRAM(1, 2), -1);
  EXPECT_EQ(prgno[5], 0);
  EXPECT_EQ(DMFRAM(2, 1), -1);  // the spelling program is not built here
}

TEST_F(DhData, MakingALanguageCurrentAgainReadsNothing) {
  Language(1);
  Exceptions("dhex01", "HAUS");
  Write("dhco02", LatinCode().Text());
  Write("dhta02", WithTrailer(Marker(pref) + "\x81\xFF"));
  ASSERT_EQ(DMFRAM(1, 1), 0);
  ASSERT_EQ(DMFRAM(1, 2), 0);
  EXPECT_EQ(tad[pref][0], 0x81);
  // From here on language 1 can only come from memory. Its exception text is not deleted, as the
  // search still reads from it.
  for (const char* f : {"dhco01", "dhta01", "dhex01.cat", "dhdflt.cfg"}) unlink(Path(f).c_str());
  const int open = OpenFiles();
  ASSERT_EQ(DMFRAM(1, 1), 0);
  EXPECT_EQ(OpenFiles(), open);
  EXPECT_EQ(tad[pref][0], 0xC1);
  EXPECT_EQ(tad[0], reinterpret_cast<unsigned char*>(arrad[1]) + 2 + 12);
  EXPECT_EQ(Search("haus"), 2);
  ASSERT_EQ(DMFRAM(1, 2), 0);
  EXPECT_EQ(filstt[0], -9);
  EXPECT_EQ(Search("haus"), 0);
}

TEST_F(DhData, The51stLanguageFindsNoEntry) {
  for (int n = 0; n <= 50; ++n) Language(n);
  // Language 0 counts too, so 0 to 49 fill all 50 entries. The next one is refused without
  // evicting any, and language 49 stays usable.
  for (int n = 0; n < 50; ++n) ASSERT_EQ(DMFRAM(1, n), 0) << n;
  EXPECT_EQ(DMFRAM(1, 50), -1);
  EXPECT_EQ(Messages(), "DMFRAM -Error:  Fatal progr.-error.  'lano'-definition too small !\n");
  EXPECT_EQ(DMFRAM(1, 49), 0);
}

TEST_F(DhData, AFullAreaEvictsTheNearestEarlierLanguage) {
  for (int n = 1; n <= 4; ++n) {
    Language(n);
    Exceptions("dhex" + Two(n), "WORT");
  }
  // Allocations: the configuration area, the block buffer, then one area per
  // language; the third language's fails once.
  test::FailAllocations(4, 1);
  ASSERT_EQ(DMFRAM(1, 1), 0);
  ASSERT_EQ(DMFRAM(1, 2), 0);
  ASSERT_EQ(DMFRAM(1, 3), 0);
  const std::string overlay = "DMFRAM -Error:  Not enough RAM to hold tables permanently. Overlay !\n";
  EXPECT_EQ(Messages(), "DMFRAM -Error( 1): Unsufficient memory allocation.    !\n" + overlay);
  EXPECT_EQ(OpenFiles(), 2);  // language 2's text file was closed
  EXPECT_EQ(prgno[5 + 1], 3);         // language 3 took its place
  EXPECT_EQ(prgno[10], 0);
  EXPECT_EQ(Search("wort"), 2);

  // Language 2 is loaded again when needed; a later overlay writes no
  // second message.
  ASSERT_EQ(DMFRAM(1, 2), 0);
  EXPECT_EQ(prgno[10 + 1], 2);
  test::FailAllocations(0, 1);
  ASSERT_EQ(DMFRAM(1, 4), 0);
  EXPECT_EQ(prgno[10 + 1], 4);
  const std::string m = Messages();
  // The first and the last place found are the same, so the text occurs once.
  EXPECT_EQ(m.find(overlay), m.rfind(overlay));
  ASSERT_EQ(DMFRAM(1, 1), 0);
  EXPECT_EQ(Search("wort"), 2);
}

// The area holds the code frame (257 + 53 + 101 bytes), the table frame
// (2 + 20 + 1) and then, with tabspac 79 and excspac 98, exactly five
// catalogues of 98 bytes: a sixth does not fit and nothing may be written
// for it.
TEST_F(DhData, CataloguesThatFillTheAreaExactly) {
  Language(1);
  std::string names;
  for (const char* n : {"dhex01", "a", "b", "c", "d", "e"}) {
    std::string cat = Catalogue({{0, "WO"}});
    // The catalogue proper has 14 bytes; zeros fill it up to excspac, so that each file takes its
    // full 98 bytes of the area.
    cat.resize(98, '\0');
    Write(std::string(n) + ".cat", cat);
    Write(std::string(n) + ".txt", "WORT\r\r");
    if (std::string(n) != "dhex01") names += std::string(" ") + n;
  }
  ASSERT_EQ(SampleTable().size(), 20u);
  // The two sizes stand on lines of their own because a DH00 line gives one setting only. Five
  // files, the standard one and a to d, need 411 + 23 + 490 = 924 bytes.
  Config("DH00 tabspac=79;\nDH00 excspac=98;\nDH01 exfile=+ a b c d;\n");
  ASSERT_EQ(DMFRAM(1, 1), 0);
  EXPECT_EQ(prgno[2], 5);
  Fresh();
  Config("DH00 tabspac=79;\nDH00 excspac=98;\nDH01 exfile=+" + names + ";\n");
  EXPECT_EQ(DMFRAM(1, 1), -1);
  EXPECT_EQ(Messages(), "DMFRAM -Error:  Not enough RAM to hold tables permanently. Overlay !\n");
  // The files opened before the room ran out are closed again when the load fails.
  EXPECT_EQ(OpenFiles(), 0);
}

TEST_F(DhData, NothingToEvict) {
  Language(1);
  // The configuration area and the block buffer pass and the first language's area fails. With no
  // other language to give way the load fails, but its entry stays free and the next try succeeds.
  test::FailAllocations(2, 1);
  EXPECT_EQ(DMFRAM(1, 1), -1);
  EXPECT_EQ(prgno[0], 0);
  EXPECT_EQ(DMFRAM(1, 1), 0);
}

}  // namespace
