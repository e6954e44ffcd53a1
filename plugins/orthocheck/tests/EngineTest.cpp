// The spelling engine's definitions, prefix list and dictionary lookup, over
// small files written by each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "dictengine/DhTest.h"
#include "OrthoTestKit.h"
#include "orthocheck/DtEngine.h"

namespace {

class SpellEngine : public OrthoScratch {
 protected:
  void SetUp() override {
    OrthoScratch::SetUp();
    dict::hynr = 1;
  }
  int Lookup(const char* word) {
    std::snprintf(dict::drz, sizeof dict::drz, "%s", word);
    return dict::DTBINW();
  }
};

TEST_F(SpellEngine, DefinitionSections) {
  Write("dtdflt.cfg",
        "DT00 mexsw=2; minkl=7;\n"
        "DT01 mexsw=3; minkl=8;\n"
        "DT00 min=3\n"
        "DT00 bogus=1;\n"
        "short\n");
  ASSERT_EQ(dict::DTDFLT("DT00", 0), 0);
  EXPECT_EQ(dict::mexsw, 2);
  EXPECT_EQ(dict::minkl, 5);  // only the first definition of a general line
  EXPECT_EQ(dict::minwl, 3);  // "min" is the first key that begins with it
  ASSERT_EQ(dict::DTDFLT("DT01", 0), 0);
  EXPECT_EQ(dict::mexsw, 3);
  EXPECT_EQ(dict::minkl, 8);
}

TEST_F(SpellEngine, MissingDefinitionsFail) {
  EXPECT_EQ(dict::DTDFLT("DT00", 0), -1);
  std::ifstream in(dir_ + "/dmessage");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("File  DTDFLT.CFG  not found"), std::string::npos);
}

TEST_F(SpellEngine, PrefixListGivesTheSharedStart) {
  Write("dt01.prl", "* prefixes\nab\nca\n");
  dict::prbs = 1;
  EXPECT_EQ(dict::DTVPRBS(reinterpret_cast<const unsigned char*>("abc")), 2);
  EXPECT_EQ(dict::DTVPRBS(reinterpret_cast<const unsigned char*>("aac")), 1);
  EXPECT_EQ(dict::DTVPRBS(reinterpret_cast<const unsigned char*>("cab")), 2);
  dict::prbs = 0;
  EXPECT_EQ(dict::DTVPRBS(reinterpret_cast<const unsigned char*>("abc")), 99);
}

std::string Be(int v) { return std::string{char(v >> 8), char(v & 0xFF)}; }

// Header, catalogue (the blocks' keys, then ":"), the endings lists and the
// blocks.
std::string Assemble(const std::vector<std::pair<std::string, std::string>>& blocks,
                     const std::string& lists, int msatz = 60) {
  const int mkn = 10;
  std::string cat(3, '\0');
  for (const auto& [key, bytes] : blocks) cat += Be(int(bytes.size())) + key + std::string(1, '\0');
  cat += Be(0) + std::string(":\0", 2);
  const int rma = 50 + int(cat.size());
  const std::string second(3, '\0');
  const int rea = rma + 3;
  const std::string endings = std::string(3, '\0') + lists;
  const int rpa = rea + int(endings.size());
  const int rba = rpa;
  std::string head = Be(mkn) + Be(msatz) + Be(rma) + Be(rea) + Be(rpa) + Be(0) + Be(rba);
  head.resize(50, '\0');
  std::string out = head + cat + second + endings + std::string(3, '\0');
  for (const auto& b : blocks) out += b.second;
  return out;
}

// Blocks "ha" and "ho", an endings list with a level-raising reference.
std::string Dictionary(int msatz = 60) {
  const std::string b1 = std::string("\0hallo#\x01", 8) + std::string("\0halt\x0b\x01", 7) +
                         std::string("\0haus\x01" "e\x02" "n\x02" "s\x01" "tor\x01", 17);
  const std::string b2 = std::string("\0hoch\x01", 6) + std::string("\0hose\x01", 6);
  return Assemble({{"ha", b1}, {"ho", b2}}, std::string("0e1n1\0", 6), msatz);
}

TEST_F(SpellEngine, HandAssembledDictionary) {
  Write("dt01.bin", Dictionary());
  unsigned char area[1];
  ASSERT_EQ(dict::DTBINH(area), 0);
  const struct {
    const char* word;
    int result;
  } cases[] = {
      {"halt", 1},    {"halte", 1},  {"halten", 1}, {"haus", 1}, {"hause", 1},
      {"hauses", 1},  {"hausen", 1}, {"haustor", 1}, {"hoch", 1}, {"hose", 1},
      {"hallo", 8},   {"haa", 0},    {"hauser", 0}, {"zz", 0},   {"haus-", 4},
      {"hoc", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Lookup(c.word), c.result) << c.word;
  // A word before the first form of its block: that block alone is read.
  for (const char* w : {"haa", "hoa"}) {
    dict::test::dictionaryBlocks = 0;
    EXPECT_EQ(Lookup(w), 0) << w;
    EXPECT_EQ(dict::test::dictionaryBlocks, 1) << w;
  }
}

// First bytes without blocks of their own ("i", "j" behind "ha"; "y", "z"
// behind "x") have their words in the last block keyed below them.
TEST_F(SpellEngine, BlocksHoldingSeveralFirstLetters) {
  const std::string b1 = std::string("\0haus\x01", 6) + std::string("\0igel\x01", 6) +
                         std::string("\0jod\x01", 5);
  const std::string b2 = std::string("\0kamm\x01", 6);
  const std::string b3 = std::string("\0xenon\x01", 7) + std::string("\0yak\x01", 5) +
                         std::string("\0zoo\x01", 5);
  Write("dt01.bin", Assemble({{"haus", b1}, {"kamm", b2}, {"xenon", b3}}, ""));
  unsigned char area[1];
  ASSERT_EQ(dict::DTBINH(area), 0);
  const struct {
    const char* word;
    int result;
  } cases[] = {
      {"haus", 1}, {"igel", 1}, {"jod", 1}, {"kamm", 1}, {"xenon", 1}, {"yak", 1}, {"zoo", 1},
      {"igelx", 0}, {"ja", 0},  {"lamm", 0}, {"aal", 0},  {"zza", 0},
  };
  for (const auto& c : cases) {
    dict::test::dictionaryBlocks = 0;
    EXPECT_EQ(Lookup(c.word), c.result) << c.word;
    EXPECT_LE(dict::test::dictionaryBlocks, 1) << c.word;
  }
  // Proposals come from the block that holds the first letter's words, and
  // only from those words.
  dict::prbs = 1;
  dict::usuk = 2;
  const struct {
    const char* word;
    const char* proposal;
  } near[] = {{"igxl", "igel"}, {"yxk", "yak"}, {"kxmm", "kamm"}};
  for (const auto& c : near) {
    SCOPED_TRACE(c.word);
    dict::DTCLEARPROPS();
    dict::prbs = 1;
    std::snprintf(dict::drz, sizeof dict::drz, "%s", c.word);
    dict::DTCREP(dict::drz);
    dict::test::dictionaryBlocks = 0;
    dict::DTPROPOSE();
    EXPECT_EQ(dict::test::dictionaryBlocks, 1);
    std::vector<std::string> proposed;
    for (auto& slot : dict::prbuf) {
      if (slot[0]) proposed.push_back(reinterpret_cast<char*>(slot + 1));
    }
    EXPECT_EQ(proposed, std::vector<std::string>{c.proposal});
  }
}

TEST_F(SpellEngine, HostileDictionariesFailTheLoad) {
  unsigned char area[1];
  std::string d = Dictionary();
  Write("dt01.bin", Dictionary(6000));
  EXPECT_EQ(dict::DTBINH(area), -1);  // a block larger than exdspac
  for (size_t cut : {size_t(10), size_t(60), d.size() - 5}) {
    Write("dt01.bin", d.substr(0, cut));
    const int r = dict::DTBINH(area);
    if (r == 0) {
      EXPECT_EQ(Lookup("hose"), 0);
    }
  }
  std::string swapped = d;
  swapped[4] = swapped[6] = 0x7F;  // rma beyond rea and the file
  Write("dt01.bin", swapped);
  EXPECT_EQ(dict::DTBINH(area), -1);
}

}  // namespace
