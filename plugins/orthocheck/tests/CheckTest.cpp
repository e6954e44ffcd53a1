// The text scan and word check over a small language built by dictc: a
// table of texts with the error count and the kinds by word.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "dictengine/DhTest.h"
#include "OrthoTestKit.h"
#include "orthocheck/DtEngine.h"

namespace {

class TextCheck : public OrthoScratch {
 protected:
  void SetUp() override {
    OrthoScratch::SetUp();
    if (HasFatalFailure()) return;
    std::string code = "letter-rule off\nstring s\n0x0A 45\n0x20 32\n' 34\n0x2A 35\n, 33\n- 36\n. 40\n/ 47\n";
    for (char c = 'A'; c <= 'Z'; ++c) code += std::string(1, c) + " " + std::to_string(c - 'A' + 1) + "\n";
    for (char c = 'a'; c <= 'z'; ++c)
      code += std::string(1, c) + " " + std::to_string(c - 'a' + 1) + " " + char(c - 32) + "\n";
    Write("code.src", code);
    Write("words.txt", "Bauer\nHaus\nHof\nHof Xeno\nLeitung\nStein\nWald\nbaum\nhaus\nhausen\nhof\nz.\nstein\nweg\n");
    // Capitalised words lose "en" behind "ung"; "ungern" is never cut.
    Write("dt01.cut", ">ungern\n>ung en\n");
    // Forward-only tokens first, at the list's offsets 0, 7 and 13.
    Write("dtexpr.skp", "-._/:0123456789\nhttps:\nhttp:\nwww.\n@\n");
    ASSERT_EQ(Run("code code.src dtco01"), 0);
    ASSERT_EQ(Run("dictionary words.txt dt01.bin"), 0);
    Fresh("");
  }
  void Fresh(const std::string& definitions) {
    dict::DTFORGET();
    dict::test::Reset();
    std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s/", dir_.c_str());
    Write("dtdflt.cfg", "DT00 prbs=0;\nDT01 usuk=0;\n" + definitions);
  }
  int Run(const std::string& args) {
    return std::system((std::string(DICTC) + " " + args + " >/dev/null 2>&1").c_str());
  }
  // Checks text in language 1; the error kinds by record, before mapping,
  // are not kept: the mapped records hold only kind 1.
  int Check(const std::string& text) {
    dict::afc = 0;
    dict::alc = int32_t(text.size());
    return dict::DTECT(1, reinterpret_cast<const unsigned char*>(text.c_str()));
  }
  // Records marked with kind 1 after the mapping.
  int Marked() {
    int n = 0;
    for (int32_t at = 2; at + 4 <= dict::cap; at += 4) n += dict::charr[at + 3] == 1;
    return n;
  }
};

TEST_F(TextCheck, ErrorsOfTexts) {
  const struct {
    const char* definitions;
    const char* text;
    int errm;
    int marked;  // records left with kind 1
  } cases[] = {
      {"", "haus hof baum", 0, 0},
      {"", "haus xyzzy hof", 1, 1},
      {"DT01 minwl=1;\n", "haus q hof", 0, 0},   // one letter and a blank: not checked
      {"DT01 minwl=1;\n", "haus q. hof", 1, 1},  // one letter and a full stop: an abbreviation
      {"DT01 minwl=1;\n", "haus z. hof", 0, 0},
      {"", "hau-\nsen", 0, 0},           // divided word, lower case: without the hyphen
      {"", "hau-\nSen", 1, 1},           // capital: the hyphen stays
      {"", "HAUS", 0, 0},                // capitals behind the first made lower case
      {"DT01 mexsw=5;\n", "haus haus", 1, 0},   // doubled word: kind 4, mapped away
      {"DT01 mexsw=5;\n", "haus  haus", 0, 0},
      {"", "haus,hof", 1, 0},            // glued to a comma: kind 5
      {"DT01 csch=5;\n", "ABC hof", 0, 0},       // three capitals: no lookup
      {"DT01 csch=5;\n", "ABC-hof", 0, 0},       // split: the word behind is checked
      {"DT01 csch=5;\n", "ABC-hxf", 1, 1},
      {"DT01 csch=1;\n", "ABC hof", 1, 1},
      {"DT01 mexsw=2; minkl=5;\n", "Steinbauer", 0, 0},
      {"DT01 mexsw=2; minkl=5;\n", "Waldbauer", 1, 1},
      {"DT01 mexsw=1; minkl=5;\n", "Steinbauer", 1, 1},
      {"", "Steins- hof", 0, 0},         // language 1: the "s" before "- " goes
      {"", "Steinx- hof", 1, 1},
      {"", "Leitungen hof", 0, 0},       // the cut table takes "en" off
      {"", "Leitungern", 1, 1},          // a protected ending is not cut
      {"", "leitungen", 1, 1},           // the group is for capitalised words
      {"", "http://qq.zz/xy haus", 0, 0},  // skipped: forward from the token
      {"", "haus qqq@zzz.org hof", 0, 0},  // skipped: both ways from "@"
      {"", "haus qqq@", 0, 0},
      {"", "a@b hof x@y qqq hof@zz", 1, 1},   // every region, one after the other
      {"", "qqq haus", 1, 1},
      {"DT01 csch=2;\n", "Haus. hof", 1, 0},  // lower case at a sentence start: kind 2
      {"DT01 csch=2;\n", "Haus. Hof", 0, 0},
      {"DT01 csch=2;\n", "hof haus", 1, 0},   // the text's first word
      {"DT01 csch=2; minwl=1;\n", "Hof z. hof", 0, 0},  // behind an abbreviation
      {"DT01 csch=1;\n", "Haus. hof", 0, 0},
      {"", "Haus-Stein", 0, 0},          // a hyphenated compound splits at the hyphen
      {"", "Haus-Steen", 1, 1},
      {"", "Steins-hof", 0, 0},          // a part ending in "s" before a hyphen
      {"", "Steinx-hof", 1, 1},
      {"", "Hof Xeno", 0, 0},            // a known pair clears the second word's error
      {"", "Hof  Xeno", 1, 1},
      {"", "Hof\nXeno", 0, 0},
  };
  for (const auto& c : cases) {
    Fresh(c.definitions);
    ASSERT_EQ(Check(c.text), 0) << c.text;
    EXPECT_EQ(dict::errm, c.errm) << c.text;
    EXPECT_EQ(Marked(), c.marked) << c.text;
    int32_t stored = -1;
    dict::DTSTIC(1, &stored, dict::charr);
    EXPECT_EQ(stored, c.errm) << c.text;
  }
}

TEST_F(TextCheck, ProposalsForAnUnknownWord) {
  Fresh("DT01 prbs=1;\n");
  ASSERT_EQ(Check("hof hauss"), 0);
  EXPECT_EQ(dict::errm, 1);
  EXPECT_EQ(dict::prbs, 1);  // the mode of entry is back
  bool haus = false;
  for (auto& slot : dict::prbuf) haus = haus || std::strcmp(reinterpret_cast<char*>(slot + 1), "haus") == 0;
  EXPECT_TRUE(haus);
}

// Two known words are looked up as a pair only with mexsw bit 8, in
// proposal mode: a refused pair is an error, and when proposals are wanted
// the forms near the pair are rated.
TEST_F(TextCheck, PairsOfKnownWordsUnderBitEight) {
  Write("pairs.txt", "haus\nhaus weg#\nhaus wege\nweg\n");
  ASSERT_EQ(Run("dictionary pairs.txt dt01.bin"), 0);
  const struct {
    const char* definitions;
    int errors;
    bool proposed;
  } cases[] = {
      {"DT01 mexsw=1; prbs=1;\n", 0, false},
      {"DT01 mexsw=9; prbs=0;\n", 1, false},
      {"DT01 mexsw=9; prbs=1;\n", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definitions);
    Fresh(c.definitions);
    ASSERT_EQ(Check("haus weg"), 0);
    EXPECT_EQ(dict::errm, c.errors);
    bool proposed = false;
    for (auto& slot : dict::prbuf)
      proposed = proposed || std::strcmp(reinterpret_cast<char*>(slot + 1), "haus wege") == 0;
    EXPECT_EQ(proposed, c.proposed);
    EXPECT_EQ(dict::prbs, c.definitions[19] - '0');  // the mode of entry is back
  }
}

// Dictionary forms with a marker refuse the word equal to their main form
// (lookup result 8). Refused with an alternative, the word gets the
// alternative ahead of every other form; refused without one, the form is a
// matching prefix entry, handed out as "Wegg***". The refused word itself is
// never proposed.
TEST_F(TextCheck, FormsRefusingTheWord) {
  Write("refusing.txt", "Stand\nStandard\nStandart/Standard#\nStandarts\nWeg\nWege\nWegg#\nhof\n");
  ASSERT_EQ(Run("dictionary refusing.txt dt01.bin"), 0);
  const struct {
    const char* text;
    std::vector<std::string> proposals;
  } cases[] = {
      {"hof Standart", {"Standard", "Standarts"}},  // alone "Standarts" would lead
      {"hof Wegg", {"Wegg***"}},
      {"hof Standxrd", {"Standard"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Fresh("DT01 prbs=1;\n");
    ASSERT_EQ(Check(c.text), 0);
    EXPECT_EQ(dict::errm, 1);
    std::vector<std::string> proposed;
    for (auto& slot : dict::prbuf) {
      if (slot[0]) proposed.push_back(reinterpret_cast<char*>(slot + 1));
    }
    EXPECT_EQ(proposed, c.proposals);
  }
  Fresh("");
  ASSERT_EQ(Check("hof"), 0);
  for (const char* refused : {"Standart", "Wegg"}) {
    std::strcpy(dict::drz, refused);
    EXPECT_EQ(dict::DTBINW(), 8) << refused;
  }
  std::strcpy(dict::drz, "Standard");
  EXPECT_EQ(dict::DTBINW(), 1);
}

// The proposal pass runs the variant ladder again: the forms near each
// variant (here the first letter's case swapped, reaching the lower-case
// forms) are proposed too.
TEST_F(TextCheck, TheProposalPassRatesTheVariants) {
  Fresh("DT01 prbs=1;\n");
  const struct {
    const char* word;
    const char* proposal;
  } cases[] = {{"Baumm", "baum"}, {"BAUMM", "baum"}, {"Hauses", "hausen"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ASSERT_EQ(Check(c.word), 0);
    EXPECT_EQ(dict::errm, 1);
    bool proposed = false;
    for (auto& slot : dict::prbuf) proposed = proposed || std::strcmp(reinterpret_cast<char*>(slot + 1), c.proposal) == 0;
    EXPECT_TRUE(proposed);
  }
}

TEST_F(TextCheck, ExceptionFiles) {
  // A word known from the exceptions, a refused prefix, and one refused with
  // an alternative; listed files in their order, one without its text left out.
  Write("ex.txt", "Xaver\nqqpre*\nyyold/yynew*\nzzpre/zzpra/.\n");
  Write("e1.txt", "Yomp\n");
  Write("e2.txt", "Zorb\n");
  Write("e3.txt", "Quux\n");
  ASSERT_EQ(Run("exceptions code.src ex.txt dtex01"), 0);
  ASSERT_EQ(Run("exceptions code.src e1.txt extra1"), 0);
  ASSERT_EQ(Run("exceptions code.src e2.txt extra2"), 0);
  ASSERT_EQ(Run("exceptions code.src e3.txt missing"), 0);
  std::filesystem::remove(dir_ + "/missing.txt");
  const struct {
    const char* definitions;
    const char* text;
    int errm, marked;
  } cases[] = {
      {"", "Xaver hof", 0, 0},
      {"", "qqprefix", 1, 0},  // kind 6, mapped away
      {"", "zzpre", 1, 0},     // kind 7
      {"", "yyold", 1, 0},
      {"", "yyoldx", 1, 1},    // a refused prefix with an alternative refuses its own length only
      {"", "Yomp", 1, 1},      // listed files are read only with "+" or "="
      {"DT01 exfile=+ extra1 missing extra2;\n", "Yomp Zorb Xaver Quux", 1, 1},
      {"DT01 exfile== extra1 extra2;\n", "Yomp Zorb Xaver", 1, 1},  // "=": not the standard file
  };
  for (const auto& c : cases) {
    Fresh(c.definitions);
    ASSERT_EQ(Check(c.text), 0) << c.text;
    EXPECT_EQ(dict::errm, c.errm) << c.text;
    EXPECT_EQ(Marked(), c.marked) << c.text;
  }
  Fresh("DT01 exfile=+ extra1 missing extra2;\n");
  ASSERT_EQ(Check("Yomp"), 0);
  EXPECT_GE(dict::filstt[0], 0);
  EXPECT_GE(dict::filstt[1], 0);
  EXPECT_GE(dict::filstt[2], 0);
  EXPECT_EQ(dict::filstt[3], -9);
  EXPECT_NE(dict::filstt[1], dict::filstt[2]);

  Fresh("DT01 prbs=1;\n");
  ASSERT_EQ(Check("Xavex"), 0);
  bool xaver = false;
  for (auto& slot : dict::prbuf) xaver = xaver || std::strcmp(reinterpret_cast<char*>(slot + 1), "Xaver") == 0;
  EXPECT_TRUE(xaver);

  // A word refused with an alternative (kind 7) gets the alternative alone,
  // never its refused form; after "." the alternative starts upper case at a
  // sentence start. A word the entry does not refuse gets neither.
  const struct {
    const char* text;
    std::vector<std::string> proposals;
  } alternatives[] = {
      {"hof zzpre", {"zzpra"}},
      {"Hof. zzpre", {"Zzpra"}},
      {"hof yyold", {"yynew"}},
      {"Hof. yyold", {"yynew"}},
      {"hof zzprx", {}},
  };
  for (const auto& c : alternatives) {
    SCOPED_TRACE(c.text);
    Fresh("DT01 prbs=1;\n");
    ASSERT_EQ(Check(c.text), 0);
    EXPECT_EQ(dict::errm, 1);
    std::vector<std::string> proposed;
    for (auto& slot : dict::prbuf) {
      if (slot[0]) proposed.push_back(reinterpret_cast<char*>(slot + 1));
    }
    EXPECT_EQ(proposed, c.proposals);
  }
}

// Language entries stay loaded: switching back re-points without a file.
TEST_F(TextCheck, LanguagesStayLoaded) {
  Write("w40.txt", "Wort\n");
  ASSERT_EQ(Run("code code.src dtco40"), 0);
  ASSERT_EQ(Run("dictionary w40.txt dt40.bin"), 0);
  Write("dt40.cut", "");
  ASSERT_EQ(Check("haus"), 0);
  EXPECT_EQ(dict::errm, 0);
  dict::afc = 0;
  dict::alc = 4;
  ASSERT_EQ(dict::DTECT(40, reinterpret_cast<const unsigned char*>("Wort")), 0);
  EXPECT_EQ(dict::errm, 0);
  for (const char* f : {"dt01.bin", "dtco01", "dt01.cut", "dtdflt.cfg", "dt40.bin", "dtco40", "dt40.cut"})
    std::filesystem::remove(dir_ + "/" + f);
  ASSERT_EQ(Check("haus hxus"), 0);
  EXPECT_EQ(dict::errm, 1);
  EXPECT_EQ(dict::prgno[0], 2);
  EXPECT_EQ(dict::prgno[1], 1);
  EXPECT_EQ(dict::prgno[5], 2);
  EXPECT_EQ(dict::prgno[6], 40);
  EXPECT_EQ(dict::prgno[10], 0);
  // After the open step the files are read afresh; here they are gone.
  dict::DTNEWLANG();
  EXPECT_LT(Check("haus"), 0);
}

// A dictionary index larger than the entry's area (the code tables, 2,000
// bytes and excspac) fails the load with the message, written once.
TEST_F(TextCheck, AnIndexBeyondTheEntryArea) {
  std::string words;
  // Nine words for each first three bytes: each group fills a small block.
  for (int i = 0; i < 6000; ++i) words += std::string{'w', char('a' + i % 26), char('a' + i / 26 % 26), char('a' + i / 676), '\n'};
  Write("many.txt", words);
  ASSERT_EQ(Run("--exdspac 40 dictionary many.txt dt01.bin"), 0);
  ASSERT_GT(std::filesystem::file_size(dir_ + "/dt01.bin"), 6000u);
  EXPECT_LT(Check("waah"), 0);
  EXPECT_LT(Check("waah"), 0);
  std::ifstream messages(dir_ + "/dmessage");
  std::string all((std::istreambuf_iterator<char>(messages)), {});
  const std::string text = "Not enough RAM:  Increase 'excspac' in  DTDFLT.CFG !";
  EXPECT_NE(all.find(text), std::string::npos);
  EXPECT_EQ(all.find(text), all.rfind(text));
  Fresh("DT00 excspac=60000;\nDT00 exdspac=40;\n");
  ASSERT_EQ(Check("waah wdkb wzzz"), 0);
  EXPECT_EQ(dict::errm, 1);
}

TEST_F(TextCheck, TheOpenStepReloadsTheLanguage) {
  ASSERT_EQ(Check("Xylo"), 0);
  EXPECT_EQ(dict::errm, 1);
  Write("more.txt", "Xylo\nhaus\n");
  ASSERT_EQ(Run("dictionary more.txt dt01.bin"), 0);
  ASSERT_EQ(Check("Xylo"), 0);
  EXPECT_EQ(dict::errm, 1);  // still the loaded dictionary
  dict::DTNEWLANG();
  ASSERT_EQ(Check("Xylo"), 0);
  EXPECT_EQ(dict::errm, 0);
}

TEST_F(TextCheck, ShortTermFiles) {
  namespace fs = std::filesystem;
  // usef 0: the first number without a word file.
  for (const char* f : {"dt01tmp.01", "dt01tmp.02", "dt01tmp.03"}) Write(f, "");
  ASSERT_EQ(Check("haus"), 0);
  EXPECT_TRUE(fs::exists(dir_ + "/dt01tmp.04"));
  EXPECT_TRUE(fs::exists(dir_ + "/dt01exc.04"));
  EXPECT_EQ(fs::status(dir_ + "/dt01tmp.04").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(dir_ + "/dt01tmp.05"));

  // usef 7: the files of 07, a chain of records per first letter; a chain
  // that points back ends the lookup.
  auto record = [](uint32_t next, const std::string& word) {
    std::string r(4, '\0');
    for (int i = 0; i < 4; ++i) r[size_t(i)] = char(next >> (24 - 8 * i));
    return r + word + "\n";
  };
  const std::string first = record(0, "Zorn"), second = record(0, "Wuxi");
  const uint32_t third = uint32_t(first.size() + second.size() + 10);
  std::string words = record(third, "Quarz") + first;
  words += record(uint32_t(words.size()), "Wuxi");  // points at itself
  words += record(0, "Quelle");
  Write("dt01tmp.07", words);
  Fresh("DT01 usef=7;\n");
  ASSERT_EQ(Check("Quarz Quelle Zorn Quarz. Wand"), 0);
  EXPECT_EQ(dict::errm, 1);
  EXPECT_TRUE(fs::exists(dir_ + "/dt01exc.07"));

  // No free number up to 999: the language loads without short-term files
  // and the message is written once.
  for (int n = 1; n <= 999; ++n) Write("dt01tmp." + std::string(n < 10 ? "0" : "") + std::to_string(n), "");
  Fresh("");
  ASSERT_EQ(Check("haus"), 0);
  EXPECT_EQ(dict::errm, 0);
  dict::DTNEWLANG();
  ASSERT_EQ(Check("haus hxus"), 0);
  EXPECT_EQ(dict::errm, 1);
  std::ifstream messages(dir_ + "/dmessage");
  std::string all((std::istreambuf_iterator<char>(messages)), {});
  size_t count = 0;
  for (size_t at = 0; (at = all.find("Maximum of 999 short-/medium-term files in use !", at)) != std::string::npos; ++at)
    ++count;
  EXPECT_EQ(count, 1u);

  // ftmp above 3: the word file goes at clean-up.
  Fresh("DT01 usef=9; ftmp=6;\n");
  ASSERT_EQ(Check("haus"), 0);
  EXPECT_TRUE(fs::exists(dir_ + "/dt01tmp.09"));
  dict::DTCLEANUP();
  EXPECT_FALSE(fs::exists(dir_ + "/dt01tmp.09"));
  EXPECT_TRUE(fs::exists(dir_ + "/dt01exc.09"));
}

// A window that ends inside a word widens by the next byte, but only when
// the caller's text holds it.
TEST_F(TextCheck, TheWindowWidensOnlyWithinTheCallersBytes) {
  const struct {
    const char* text;
    int32_t alc, alx, errors;
  } cases[] = {
      {"hausen", 5, 6, 0},   // "hausen"
      {"hausen", 5, 5, 1},   // "hause": the caller's bytes end at the window
      {"hausen", 5, -1, 1},  // unknown bytes: no widening
      {"hausen x", 5, 8, 0}, // by one byte only
      {"hause n", 5, 7, 1},  // a blank behind the window: no widening
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.alx));
    // Exactly the caller's bytes, with nothing behind them.
    const std::vector<unsigned char> bytes(c.text, c.text + (c.alx > 0 ? c.alx : c.alc));
    dict::afc = 0;
    dict::alc = c.alc;
    dict::alx = c.alx;
    ASSERT_EQ(dict::DTECT(1, bytes.data()), 0);
    EXPECT_EQ(dict::errm, c.errors);
  }
}

// Records behind the first 15,000 bytes of a word file are read from the
// file: a first letter whose chain starts there, a chain that goes on there,
// and a record cut by the kept bytes' end.
TEST_F(TextCheck, ShortTermRecordsBehindTheKeptBytes) {
  auto record = [](uint32_t next, const std::string& word) {
    std::string r(4, '\0');
    for (int i = 0; i < 4; ++i) r[size_t(i)] = char(next >> (24 - 8 * i));
    return r + word + "\n";
  };
  std::string words = record(0, "Zorn");  // its next offset is patched below
  const std::string filler = record(0, "xfiller");
  while (words.size() + filler.size() + 7 < 14995) words += filler;
  words += record(0, "x" + std::string(14995 - words.size() - 6, 'p'));
  words += record(0, "Vakuum");  // bytes 14,995 to 15,005
  ASSERT_GT(words.size(), 15000u);
  while (words.size() < 40000) words += filler;  // beyond a 15-bit position
  const uint32_t zebu = uint32_t(words.size());
  for (int i = 0; i < 4; ++i) words[size_t(i)] = char(zebu >> (24 - 8 * i));
  words += record(0, "Zebu") + record(0, "Quarz");
  Write("dt01tmp.07", words);
  Fresh("DT01 usef=7;\n");
  const struct {
    const char* text;
    int errors;
  } cases[] = {{"Zorn", 0}, {"Zebu", 0}, {"Quarz", 0}, {"Vakuum", 0}, {"Quarz.", 0}, {"Zebra Quark", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Check(c.text), 0);
    EXPECT_EQ(dict::errm, c.errors);
  }
}

// A window whose words overflow the record table is checked over several
// calls, each going on with the word that did not fit.
TEST_F(TextCheck, AFullRecordTableEndsTheCallAtAWordStart) {
  Fresh("DT00 charm=200;\n");
  std::string text;
  for (int i = 0; i < 60; ++i) text += i == 37 ? "hxus " : "haus ";
  dict::afc = 0;
  dict::alc = int32_t(text.size());
  int calls = 0, errors = 0;
  while (dict::afc < dict::alc && calls < 100) {
    const int32_t from = dict::afc;
    ASSERT_EQ(dict::DTECT(1, reinterpret_cast<const unsigned char*>(text.c_str())), 0);
    ASSERT_GT(dict::afc, from);
    if (dict::afc < dict::alc) {
      EXPECT_EQ(text[size_t(dict::afc)], 'h');
    }
    errors += dict::errm;
    ++calls;
  }
  EXPECT_GT(calls, 1);
  EXPECT_EQ(errors, 1);
}

TEST_F(TextCheck, AWordOfAHundredLettersEndsTheScan) {
  const std::string text = std::string(100, 'a') + " xyzzy";
  ASSERT_EQ(Check(text), 0);
  EXPECT_EQ(dict::errm, 0);
  EXPECT_LT(dict::afc, int32_t(text.size()));
}

TEST_F(TextCheck, MissingDefinitionsFailTheLanguage) {
  std::filesystem::remove(dir_ + "/dtdflt.cfg");
  EXPECT_LT(Check("haus"), 0);
}

TEST_F(TextCheck, BigEndianAccessors) {
  unsigned char b[4];
  int32_t v = 0x1234;
  dict::DTSTIC(0, &v, b);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  v = 0x01020304;
  dict::DTSTIC4(0, &v, b);
  int32_t back = 0;
  dict::DTSTIC4(1, &back, b);
  EXPECT_EQ(back, 0x01020304);
  EXPECT_EQ(b[0], 1);
}

}  // namespace
